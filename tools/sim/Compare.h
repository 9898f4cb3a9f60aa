// Two runs side by side (any policies): `clutch-sim compare DIR_A DIR_B --out DIR`
// writes DIR/report.html with the curves of both overlaid with their bands, and the key
// moments and the end of the runs side by side with the difference and its interval.
#pragma once

#include <string>
#include <vector>

namespace clutch::sim {

// The words after "compare" on the command line; the exit code.
int runCompare(const std::vector<std::string>& args, const std::vector<std::string>& command);

} // namespace clutch::sim

/*
 * Stores lines in memory and, if the file opened, appends them there, flushing each so that a
 * later crash of the program does not lose it.
 */
#include "platform/DebugLog.h"

#include <algorithm>

namespace clutch {

DebugLog::DebugLog(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    file_ = std::fopen(file.c_str(), "a");
}

DebugLog::~DebugLog() {
    if (file_) std::fclose(file_);
}

void DebugLog::line(std::string_view text) {
    lines_.emplace_back(text);
    if (file_) {
        std::fwrite(text.data(), 1, text.size(), file_);
        std::fputc('\n', file_);
        std::fflush(file_);
    }
}

// Matches a whole line, not a part of one.
bool DebugLog::contains(std::string_view text) const {
    return std::find(lines_.begin(), lines_.end(), text) != lines_.end();
}

} // namespace clutch

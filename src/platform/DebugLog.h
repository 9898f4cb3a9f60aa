// The debug log: the only trace the game leaves of what went on behind the player's back
// (replies of the score server, dinosaur finds, advertising events, damaged save files).
// Every line is kept in memory, where tests and the headless dump read it, and, when a
// file is given, appended to that file as well.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace clutch {

class DebugLog {
  public:
    DebugLog() = default;
    explicit DebugLog(const std::filesystem::path& file);
    ~DebugLog();
    DebugLog(const DebugLog&) = delete;
    DebugLog& operator=(const DebugLog&) = delete;

    void line(std::string_view text);
    const std::vector<std::string>& lines() const { return lines_; }
    bool contains(std::string_view text) const;
    void clear() { lines_.clear(); }

  private:
    std::vector<std::string> lines_;
    std::FILE* file_ = nullptr;
};

} // namespace clutch

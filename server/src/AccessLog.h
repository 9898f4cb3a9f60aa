// The access log: one line a request, written by a background thread so no request waits on the disk.
#pragma once

#include <clutch/BackgroundWorker.h>

#include <cstdio>
#include <memory>
#include <string>

namespace clutch::scores {

class AccessLog {
  public:
    // "-" is standard error; anything else a file, appended to. Throws std::runtime_error.
    static std::unique_ptr<AccessLog> open(const std::string& target);
    ~AccessLog(); // writes what is left

    // Adds one line (without its newline). Never blocks on the output.
    void write(std::string_view line);

    AccessLog(const AccessLog&) = delete;
    AccessLog& operator=(const AccessLog&) = delete;

  private:
    AccessLog(std::FILE* out, bool owned);
    void flushLoop();

    std::FILE* out_;
    bool owned_;
    std::string pending_; // under the flusher's lock, as is dropped_
    size_t dropped_ = 0;
    BackgroundWorker flusher_;
};

} // namespace clutch::scores

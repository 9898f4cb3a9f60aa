// The access log: one line a request, written by a background thread so no request waits on the disk.
#pragma once

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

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
    std::mutex mutex_;
    std::condition_variable wake_;
    std::string pending_;
    size_t dropped_ = 0;
    bool stopping_ = false;
    std::thread flusher_;
};

} // namespace clutch::scores

// A fresh folder under the system's temporary folder for one test or benchmark, removed with
// everything in it when the TempDir goes. Each one in a process gets a name of its own.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace clutch {

struct TempDir {
    std::filesystem::path path;

    explicit TempDir(const std::string& what = "clutch") {
        static int made = 0;
        path = std::filesystem::temp_directory_path() /
               (what + "-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

} // namespace clutch

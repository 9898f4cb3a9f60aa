#include "platform/FolderLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace clutch {

namespace {
std::string cannotUse(const std::filesystem::path& what, int err) {
    return "cannot use the save folder " + what.string() + ": " + std::strerror(err);
}
} // namespace

Result<std::unique_ptr<FolderLock>> FolderLock::take(const std::filesystem::path& dir) {
    // Saves are written beside the old file and renamed over it: the folder itself must be
    // writable, even where the lock file is left from an earlier run.
    if (::access(dir.c_str(), R_OK | W_OK | X_OK) != 0) {
        return Failure{cannotUse(dir, errno)};
    }
    const int fd = ::open((dir / kFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return Failure{cannotUse(dir, errno)};
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        return Failure{err == EWOULDBLOCK ? "another Clutch is using " + dir.string() : cannotUse(dir, err)};
    }
    // The files already there are read at the start and replaced later: both must work.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        if (::access(entry.path().c_str(), R_OK | W_OK) != 0) {
            const int err = errno;
            ::close(fd);
            return Failure{cannotUse(dir, err) + " (" + entry.path().filename().string() + ")"};
        }
    }
    if (ec) {
        ::close(fd);
        return Failure{cannotUse(dir, ec.value())};
    }
    return std::unique_ptr<FolderLock>(new FolderLock(fd));
}

FolderLock::~FolderLock() {
    ::close(fd_);
}

} // namespace clutch

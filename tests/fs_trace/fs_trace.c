// A recorder of what a process does to the files of one folder, loaded with LD_PRELOAD: every
// open, write, sync, rename, removal and folder made under CLUTCH_TRACE_DIR is written, one
// line each, to the file CLUTCH_TRACE_FILE, in the order the process made them. The crash
// checker (tests/save_crash_test.cpp) builds from it every state a crash may leave on a disk.
//
// Lines (paths relative to the folder, "." for the folder itself; data in hex):
//   open FD PATH CREATE TRUNCATE    write FD OFFSET HEX    fsync FD    close FD
//   rename FROM TO                  unlink PATH            mkdir PATH
//   other WHAT PATH-OR-FD           (a change the checker does not model)
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#define MAX_FDS 4096

// Guards the set-up, the marks in traced that opened writes, and the order of the trace lines.
// setUp, line and emit take no lock themselves, so their callers hold it. It isn't recursive:
// nothing run under it may enter a wrapper that takes it again.
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
// Stays -1 when a variable is missing, the folder name is too long or the trace can't be opened;
// calls then pass through unrecorded.
static int traceFd = -1;
static char folder[4096];
static size_t folderLen;
static char traced[MAX_FDS]; // the descriptors opened under the folder

// Runs on the first recorded path, not at load. done is set before the work, so a failed set-up is
// not tried again. write and onFd needn't call it, since a descriptor is marked only in opened,
// after set-up.
static void setUp(void) {
    static int done;
    if (done) return;
    done = 1;
    const char* dir = getenv("CLUTCH_TRACE_DIR");
    const char* file = getenv("CLUTCH_TRACE_FILE");
    if (!dir || !file || strlen(dir) >= sizeof folder) return;
    strcpy(folder, dir);
    folderLen = strlen(folder);
    while (folderLen > 1 && folder[folderLen - 1] == '/') folder[--folderLen] = '\0';
    // The raw system call goes around the openat below, which would wait for the lock this thread
    // already holds. O_APPEND keeps lines already in the file.
    traceFd = (int)syscall(SYS_openat, AT_FDCWD, file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

// Loops because a write may take only part of the text; on an error or a zero result the rest is
// dropped.
static void emit(const char* text, size_t n) {
    while (n > 0) {
        const ssize_t w = syscall(SYS_write, traceFd, text, n);
        if (w <= 0) return;
        text += w;
        n -= (size_t)w;
    }
}

// The path relative to the folder, or NULL when it lies outside it.
static const char* inside(const char* path, char* buf, size_t size) {
    char whole[8192];
    if (!path) return NULL;
    if (path[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) return NULL;
        // Paths are compared as text, with no "..", "." or symbolic link resolved, so
        // CLUTCH_TRACE_DIR must be spelled as callers or getcwd spell it.
        snprintf(whole, sizeof whole, "%s/%s", cwd, path);
    } else {
        snprintf(whole, sizeof whole, "%s", path);
    }
    if (strncmp(whole, folder, folderLen) != 0) return NULL;
    // With the folder /tmp/s, "/tmp/s" gives "." and "/tmp/s/a.ini" gives "a.ini", while
    // "/tmp/save" leaves "ave" here and is refused for lacking the slash.
    const char* rest = whole + folderLen;
    if (*rest == '\0') return snprintf(buf, size, "."), buf;
    if (*rest != '/') return NULL;
    while (*rest == '/') ++rest;
    snprintf(buf, size, "%s", *rest ? rest : ".");
    return buf;
}

static void line(const char* format, ...) {
    char text[16384];
    va_list ap;
    va_start(ap, format);
    const int n = vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    // vsnprintf returns the length the full text needs, so a longer line is cut to the 16383
    // characters that fit.
    if (n > 0) emit(text, (size_t)n < sizeof text ? (size_t)n : sizeof text - 1);
}

// RTLD_NEXT searches past this library; a plain lookup could find the wrapper itself and recurse.
// The pointer is looked up once per wrapper and kept.
#define REAL(name)                                                                                           \
    static __typeof__(name)* real_##name;                                                                    \
    if (!real_##name) real_##name = (__typeof__(name)*)dlsym(RTLD_NEXT, #name)

static int tracedFd(int fd) {
    return fd >= 0 && fd < MAX_FDS && traced[fd];
}

static void opened(int fd, const char* path, int flags) {
    char rel[4096];
    if (fd < 0 || fd >= MAX_FDS) return;
    pthread_mutex_lock(&lock);
    setUp();
    // Descriptor numbers are reused, so an old mark is cleared before the new path is judged.
    traced[fd] = 0;
    if (traceFd >= 0 && inside(path, rel, sizeof rel)) {
        traced[fd] = 1;
        line("open %d %s %d %d\n", fd, rel, (flags & O_CREAT) != 0, (flags & O_TRUNC) != 0);
    }
    pthread_mutex_unlock(&lock);
}

static void onPath(const char* what, const char* path) {
    char rel[4096];
    pthread_mutex_lock(&lock);
    setUp();
    if (traceFd >= 0 && inside(path, rel, sizeof rel)) line("%s %s\n", what, rel);
    pthread_mutex_unlock(&lock);
}

static void onFd(const char* what, int fd) {
    pthread_mutex_lock(&lock);
    if (traceFd >= 0 && tracedFd(fd)) line("%s %d\n", what, fd);
    pthread_mutex_unlock(&lock);
}

static mode_t modeOf(int flags, va_list ap) {
    // The mode argument exists only with these flags; reading it otherwise is undefined.
    return (flags & O_CREAT) || (flags & __O_TMPFILE) == __O_TMPFILE ? (mode_t)va_arg(ap, int) : 0;
}

int open(const char* path, int flags, ...) {
    REAL(open);
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeOf(flags, ap);
    va_end(ap);
    const int fd = real_open(path, flags, mode);
    opened(fd, path, flags);
    return fd;
}

int openat(int dirfd, const char* path, int flags, ...) {
    REAL(openat);
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeOf(flags, ap);
    va_end(ap);
    const int fd = real_openat(dirfd, path, flags, mode);
    // Only these paths can be resolved by inside, which knows the working directory but not dirfd.
    if (dirfd == AT_FDCWD || path[0] == '/')
        opened(fd, path, flags);
    else
        onPath("other openat", path);
    return fd;
}

// On a 64-bit system the 64 forms are the same calls.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));
int openat64(int dirfd, const char* path, int flags, ...) __attribute__((alias("openat")));

// Fortified glibc headers turn some open calls into this one; going through open records them too.
int __open_2(const char* path, int flags) {
    return open(path, flags);
}

int __open64_2(const char* path, int flags) {
    return open(path, flags);
}

ssize_t write(int fd, const void* data, size_t n) {
    REAL(write);
    if (!tracedFd(fd)) return real_write(fd, data, n);
    pthread_mutex_lock(&lock);
    // Taken before the write, which moves the offset. The lock stops another traced write from
    // moving it in between.
    const off_t at = lseek(fd, 0, SEEK_CUR);
    const ssize_t w = real_write(fd, data, n);
    // Records the w bytes really written, not the n asked for; a failed write leaves no line.
    if (w > 0 && traceFd >= 0) {
        line("write %d %lld ", fd, (long long)at);
        static const char digits[] = "0123456789abcdef";
        // Data goes out in pieces of 4096 bytes, two digits each (0x4f becomes "4f"), because line
        // would cut a long write. h grows by two, so it meets the even buffer size exactly.
        char hex[8192];
        size_t h = 0;
        for (ssize_t i = 0; i < w; ++i) {
            const unsigned char c = ((const unsigned char*)data)[i];
            hex[h++] = digits[c >> 4];
            hex[h++] = digits[c & 15];
            if (h == sizeof hex) emit(hex, h), h = 0;
        }
        emit(hex, h);
        emit("\n", 1);
    }
    pthread_mutex_unlock(&lock);
    return w;
}

int fsync(int fd) {
    REAL(fsync);
    const int r = real_fsync(fd);
    // Only a sync that succeeded may count as having made data durable.
    if (r == 0) onFd("fsync", fd);
    return r;
}

int fdatasync(int fd) {
    REAL(fdatasync);
    const int r = real_fdatasync(fd);
    // Recorded as a plain fsync, so the trace has one kind of sync.
    if (r == 0) onFd("fsync", fd);
    return r;
}

int close(int fd) {
    REAL(close);
    // Recorded and unmarked before the real close: once that returns, another thread's open may
    // get the same number, and its mark would be wiped.
    onFd("close", fd);
    if (fd >= 0 && fd < MAX_FDS) traced[fd] = 0;
    return real_close(fd);
}

int rename(const char* from, const char* to) {
    REAL(rename);
    const int r = real_rename(from, to);
    if (r == 0) {
        char a[4096], b[4096];
        pthread_mutex_lock(&lock);
        setUp();
        // A move across the folder's edge has only one path inside, so it is recorded as "other
        // rename" with that path.
        const char* ra = traceFd >= 0 ? inside(from, a, sizeof a) : NULL;
        const char* rb = traceFd >= 0 ? inside(to, b, sizeof b) : NULL;
        if (ra && rb)
            line("rename %s %s\n", ra, rb);
        else if (ra || rb)
            line("other rename %s\n", ra ? ra : rb);
        pthread_mutex_unlock(&lock);
    }
    return r;
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    REAL(renameat);
    // rename does the recording here, so the move gets one line.
    if (fromDir == AT_FDCWD && toDir == AT_FDCWD) return rename(from, to);
    onPath("other renameat", from);
    return real_renameat(fromDir, from, toDir, to);
}

int unlink(const char* path) {
    REAL(unlink);
    const int r = real_unlink(path);
    if (r == 0) onPath("unlink", path);
    return r;
}

int unlinkat(int dirfd, const char* path, int flags) {
    REAL(unlinkat);
    const int r = real_unlinkat(dirfd, path, flags);
    if (r == 0) {
        if (dirfd != AT_FDCWD && path[0] != '/')
            onPath("other unlinkat", path);
        else
            onPath(flags & AT_REMOVEDIR ? "other rmdir" : "unlink", path);
    }
    return r;
}

int remove(const char* path) {
    REAL(remove);
    struct stat st;
    // Asked before the removal, while the entry still exists. lstat doesn't follow links, so a
    // link to a folder counts as an unlink.
    const int isDir = lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
    const int r = real_remove(path);
    if (r == 0) onPath(isDir ? "other rmdir" : "unlink", path);
    return r;
}

int rmdir(const char* path) {
    REAL(rmdir);
    const int r = real_rmdir(path);
    if (r == 0) onPath("other rmdir", path);
    return r;
}

int mkdir(const char* path, mode_t mode) {
    REAL(mkdir);
    const int r = real_mkdir(path, mode);
    if (r == 0) onPath("mkdir", path);
    return r;
}

int ftruncate(int fd, off_t length) {
    REAL(ftruncate);
    // Recorded before the call and whatever its result, as are the other unmodelled changes below,
    // unlike the modelled ones, which wait for success.
    onFd("other ftruncate", fd);
    return real_ftruncate(fd, length);
}

ssize_t pwrite(int fd, const void* data, size_t n, off_t at) {
    REAL(pwrite);
    onFd("other pwrite", fd);
    return real_pwrite(fd, data, n, at);
}

ssize_t sendfile(int out, int in, off_t* offset, size_t n) {
    REAL(sendfile);
    // Only the output descriptor matters, as reading from a traced file changes nothing.
    onFd("other sendfile", out);
    return real_sendfile(out, in, offset, n);
}

ssize_t copy_file_range(int in, off_t* inAt, int out, off_t* outAt, size_t n, unsigned flags) {
    REAL(copy_file_range);
    onFd("other copy_file_range", out);
    return real_copy_file_range(in, inAt, out, outAt, n, flags);
}

int link(const char* from, const char* to) {
    REAL(link);
    onPath("other link", to);
    return real_link(from, to);
}

int symlink(const char* from, const char* to) {
    REAL(symlink);
    // The new name is what changes the folder; from is just the text stored in the link.
    onPath("other symlink", to);
    return real_symlink(from, to);
}

// Loaded with LD_PRELOAD in front of a program: every fsync and fdatasync is logged
// and may be made slow, like a USB stick or a network share.
//   MOXU_SYNC_LOG=FILE       appends "CALL DEV INODE SIZE PATH" per call, once it returned
//   MOXU_SYNC_DELAY_MS=N     each call takes N ms longer
//   MOXU_SYNC_SKIP=1         calls return at once without syncing: what the syncs cost
//                            is then the difference to a run without it
//   MOXU_SYNC_SLOW_PATH=P    only calls on files whose path starts with P are slowed
//                            (read at each call, so a program may set it once it knows)
// The inode identifies a result that was synced under a temporary name and renamed.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using SyncCall = int (*)(int);

std::mutex &logLock() {
    static std::mutex lock;
    return lock;
}

void pause(const char *target) {
    static const long delayMs = [] {
        const char *text = std::getenv("MOXU_SYNC_DELAY_MS");
        return text ? std::strtol(text, nullptr, 10) : 0L;
    }();
    if (delayMs <= 0)
        return;
    const char *prefix = std::getenv("MOXU_SYNC_SLOW_PATH");
    if (prefix && *prefix && std::strncmp(target, prefix, std::strlen(prefix)) != 0)
        return;
    timespec left{delayMs / 1000, (delayMs % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void pathOf(int fd, char (&target)[4096]) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, target, sizeof target - 1);
    target[length > 0 ? length : 0] = '\0';
}

void logCall(const char *call, int fd, const char *target) {
    static const char *path = std::getenv("MOXU_SYNC_LOG");
    if (!path || !*path)
        return;
    struct stat info {};
    if (fstat(fd, &info) != 0)
        return;
    char line[4300];
    const int size = std::snprintf(
        line, sizeof line, "%s %llu %llu %lld %s\n", call, static_cast<unsigned long long>(info.st_dev),
        static_cast<unsigned long long>(info.st_ino), static_cast<long long>(info.st_size), target);
    std::lock_guard<std::mutex> guard(logLock());
    const int out = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (out < 0)
        return;
    if (write(out, line, size_t(size)) < 0) {
        // Nothing to do: the log is the test's, and a lost line fails it.
    }
    close(out);
}

int interposed(const char *name, int fd) {
    static SyncCall realFsync = reinterpret_cast<SyncCall>(dlsym(RTLD_NEXT, "fsync"));
    static SyncCall realFdatasync = reinterpret_cast<SyncCall>(dlsym(RTLD_NEXT, "fdatasync"));
    const SyncCall real = std::strcmp(name, "fsync") == 0 ? realFsync : realFdatasync;
    static const bool skip = [] {
        const char *text = std::getenv("MOXU_SYNC_SKIP");
        return text && std::strcmp(text, "1") == 0;
    }();
    const int result = real && !skip ? real(fd) : 0;
    const int saved = errno;
    char target[4096];
    pathOf(fd, target);
    pause(target);
    if (result == 0)
        logCall(name, fd, target);
    errno = saved;
    return result;
}
} // namespace

extern "C" {
int fsync(int fd) {
    return interposed("fsync", fd);
}
int fdatasync(int fd) {
    return interposed("fdatasync", fd);
}
}

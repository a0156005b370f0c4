// slowshare: shows a folder read-only through FUSE as a file server on a slow link would: every
// request waits a fixed delay, and the bytes read share one link of a given rate. While it
// runs, a control socket switches it to stop answering (every request waits) or to fail every
// request with EHOSTDOWN after a given time, and back; it also counts the bytes read.
//
//   slowshare SOURCE MOUNTPOINT --control SOCKET [--rate BYTES_PER_S] [--delay-us MICROS]
//             [--ready-fd FD] [--log FILE]
//
// --log FILE writes one line per read request: the path, offset and size.
//   slowshare --send SOCKET COMMAND...
//
// Commands, one per connection, each answered with one line once it applies:
//   rate N     link rate in bytes/s (0: no limit)
//   delay N    per-request delay in microseconds
//   silent     every request waits until "answer"
//   fail N     every request waits, and fails with EHOSTDOWN N ms after it came
//   answer     answers again; waiting requests go on
//   stats      "bytes B requests R": file bytes read and read requests since "reset"
//   reset      zeroes the statistics
#define FUSE_USE_VERSION 35
#include <fuse3/fuse.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <signal.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

enum class Mode
{
    Answering,
    Silent,
    Failing
};

struct Share
{
    std::string source;
    std::mutex mutex;
    std::condition_variable changed;
    double rate = 0; // bytes per second; 0: unlimited
    std::chrono::microseconds delay{0};
    Mode mode = Mode::Answering;
    std::chrono::milliseconds failAfter{0};
    Clock::time_point modeSince = Clock::now();
    Clock::time_point linkFree = Clock::now();
    bool quitting = false;
    std::atomic<long long> bytesRead{0};
    std::atomic<long long> readRequests{0};
    int readyFd = -1;
    FILE* log = nullptr;
};

Share g_share;

std::string sourcePath(const char* path)
{
    return g_share.source + path;
}

// Waits as the server would before answering: through silence (or until the failure time),
// then the request's delay, then the link for `bytes`. Returns 0 or -EHOSTDOWN.
int serve(long long bytes)
{
    const Clock::time_point came = Clock::now();
    std::unique_lock lock(g_share.mutex);
    while (g_share.mode != Mode::Answering && !g_share.quitting) {
        if (g_share.mode == Mode::Failing) {
            const auto deadline = std::max(came, g_share.modeSince) + g_share.failAfter;
            if (Clock::now() >= deadline)
                return -EHOSTDOWN;
            g_share.changed.wait_until(lock, deadline);
        } else {
            g_share.changed.wait(lock);
        }
    }
    if (g_share.quitting)
        return -EHOSTDOWN;
    const Clock::time_point asked = Clock::now() + g_share.delay;
    Clock::time_point done = asked;
    if (bytes > 0 && g_share.rate > 0) {
        const auto begin = std::max(asked, g_share.linkFree);
        done = begin + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(double(bytes) / g_share.rate));
        g_share.linkFree = done;
    }
    lock.unlock();
    std::this_thread::sleep_until(done);
    return 0;
}

void* shareInit(fuse_conn_info* conn, fuse_config* cfg)
{
    // Nothing cached in the kernel: every stat and every open asks the server, as the tests
    // that silence it need.
    cfg->entry_timeout = 0;
    cfg->attr_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->use_ino = 1;
    cfg->kernel_cache = 0;
    (void)conn;
    if (g_share.readyFd >= 0) {
        const char ready[] = "ready\n";
        (void)!write(g_share.readyFd, ready, sizeof ready - 1);
        if (g_share.readyFd > 2)
            close(g_share.readyFd);
        g_share.readyFd = -1;
    }
    return nullptr;
}

int shareGetattr(const char* path, struct stat* st, fuse_file_info* fi)
{
    if (const int r = serve(0))
        return r;
    const int rc = fi ? fstat(int(fi->fh), st) : lstat(sourcePath(path).c_str(), st);
    if (rc != 0)
        return -errno;
    st->st_mode &= ~(S_IWUSR | S_IWGRP | S_IWOTH);
    return 0;
}

int shareOpen(const char* path, fuse_file_info* fi)
{
    if (const int r = serve(0))
        return r;
    if ((fi->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    const int fd = open(sourcePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    fi->fh = uint64_t(fd);
    return 0;
}

int shareRead(const char* path, char* buf, size_t size, off_t offset, fuse_file_info* fi)
{
    if (g_share.log)
        std::fprintf(g_share.log, "%s %lld %zu\n", path, static_cast<long long>(offset), size);
    const ssize_t n = pread(int(fi->fh), buf, size, offset);
    if (n < 0)
        return -errno;
    if (const int r = serve(n))
        return r;
    g_share.bytesRead += n;
    ++g_share.readRequests;
    return int(n);
}

int shareRelease(const char*, fuse_file_info* fi)
{
    close(int(fi->fh));
    return 0;
}

int shareReaddir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*,
                 fuse_readdir_flags)
{
    if (const int r = serve(0))
        return r;
    DIR* dir = opendir(sourcePath(path).c_str());
    if (!dir)
        return -errno;
    while (const dirent* e = readdir(dir)) {
        struct stat st = {};
        st.st_ino = e->d_ino;
        st.st_mode = mode_t(e->d_type) << 12;
        if (fill(buf, e->d_name, &st, 0, fuse_fill_dir_flags(0)))
            break;
    }
    closedir(dir);
    return 0;
}

int shareStatfs(const char* path, struct statvfs* st)
{
    if (const int r = serve(0))
        return r;
    return statvfs(sourcePath(path).c_str(), st) == 0 ? 0 : -errno;
}

int shareAccess(const char* path, int mask)
{
    if (const int r = serve(0))
        return r;
    if (mask & W_OK)
        return -EROFS;
    return access(sourcePath(path).c_str(), mask) == 0 ? 0 : -errno;
}

std::string command(const std::string& line)
{
    char word[32] = {};
    long long value = 0;
    const int fields = std::sscanf(line.c_str(), "%31s %lld", word, &value);
    const std::string verb = fields >= 1 ? word : "";
    std::lock_guard lock(g_share.mutex);
    if (verb == "rate" && fields == 2 && value >= 0)
        g_share.rate = double(value);
    else if (verb == "delay" && fields == 2 && value >= 0)
        g_share.delay = std::chrono::microseconds(value);
    else if (verb == "silent")
        g_share.mode = Mode::Silent, g_share.modeSince = Clock::now();
    else if (verb == "fail" && fields == 2 && value >= 0)
        g_share.mode = Mode::Failing, g_share.failAfter = std::chrono::milliseconds(value),
        g_share.modeSince = Clock::now();
    else if (verb == "answer")
        g_share.mode = Mode::Answering;
    else if (verb == "reset")
        g_share.bytesRead = 0, g_share.readRequests = 0;
    else if (verb == "stats")
        return "bytes " + std::to_string(g_share.bytesRead.load()) + " requests " +
               std::to_string(g_share.readRequests.load()) + "\n";
    else
        return "error unknown command\n";
    g_share.changed.notify_all();
    return "ok\n";
}

void controlLoop(int listener)
{
    for (;;) {
        const int c = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        std::string line;
        char ch;
        while (read(c, &ch, 1) == 1 && ch != '\n')
            line += ch;
        const std::string reply = command(line);
        (void)!write(c, reply.data(), reply.size());
        close(c);
    }
}

int listenOn(const std::string& path)
{
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path)
        return -1;
    std::strcpy(addr.sun_path, path.c_str());
    unlink(path.c_str());
    const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(s, 8) != 0)
        return -1;
    return s;
}

int send(const std::string& path, const std::string& line)
{
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path)
        return 2;
    std::strcpy(addr.sun_path, path.c_str());
    const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0 || connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        std::perror("slowshare: control socket");
        return 2;
    }
    const std::string out = line + "\n";
    (void)!write(s, out.data(), out.size());
    char buf[256];
    ssize_t n;
    std::string reply;
    while ((n = read(s, buf, sizeof buf)) > 0)
        reply.append(buf, size_t(n));
    close(s);
    std::fputs(reply.c_str(), stdout);
    return reply.rfind("error", 0) == 0 ? 1 : 0;
}

int usage()
{
    std::fputs("usage: slowshare SOURCE MOUNTPOINT --control SOCKET [--rate BYTES_PER_S] "
               "[--delay-us MICROS] [--ready-fd FD] [--log FILE]\n"
               "       slowshare --send SOCKET COMMAND [VALUE]\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 2 && args[0] == "--send") {
        std::string line;
        for (size_t i = 2; i < args.size(); ++i)
            line += (i > 2 ? " " : "") + args[i];
        return send(args[1], line);
    }
    std::vector<std::string> paths;
    std::string control;
    for (size_t i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--control" && hasValue)
            control = args[++i];
        else if (args[i] == "--rate" && hasValue)
            g_share.rate = std::atof(args[++i].c_str());
        else if (args[i] == "--delay-us" && hasValue)
            g_share.delay = std::chrono::microseconds(std::atoll(args[++i].c_str()));
        else if (args[i] == "--log" && hasValue) {
            g_share.log = std::fopen(args[++i].c_str(), "we");
            if (!g_share.log) {
                std::perror("slowshare: log");
                return 2;
            }
            std::setvbuf(g_share.log, nullptr, _IOLBF, 0);
        } else if (args[i] == "--ready-fd" && hasValue)
            g_share.readyFd = std::atoi(args[++i].c_str());
        else if (args[i].rfind("--", 0) == 0)
            return usage();
        else
            paths.push_back(args[i]);
    }
    if (paths.size() != 2 || control.empty())
        return usage();
    char* source = realpath(paths[0].c_str(), nullptr);
    if (!source) {
        std::perror("slowshare: source folder");
        return 2;
    }
    g_share.source = source;
    std::free(source);
    // Ends with whoever started it, so a test that crashes leaves no mount behind.
    prctl(PR_SET_PDEATHSIG, SIGTERM);

    const int listener = listenOn(control);
    if (listener < 0) {
        std::perror("slowshare: control socket");
        return 2;
    }
    std::thread(controlLoop, listener).detach();

    fuse_operations ops = {};
    ops.init = shareInit;
    ops.getattr = shareGetattr;
    ops.open = shareOpen;
    ops.read = shareRead;
    ops.release = shareRelease;
    ops.readdir = shareReaddir;
    ops.statfs = shareStatfs;
    ops.access = shareAccess;

    std::vector<std::string> fuseArgs = {"slowshare", "-f", "-o", "ro,fsname=slowshare,subtype=slowshare",
                                         paths[1]};
    std::vector<char*> fuseArgv;
    for (auto& a : fuseArgs)
        fuseArgv.push_back(a.data());
    const int rc = fuse_main(int(fuseArgv.size()), fuseArgv.data(), &ops, nullptr);
    {
        std::lock_guard lock(g_share.mutex);
        g_share.quitting = true;
        g_share.changed.notify_all();
    }
    unlink(control.c_str());
    return rc;
}

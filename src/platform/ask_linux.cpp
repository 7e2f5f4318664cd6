// The terminal a question is asked on, the file a plan is edited in and
// the editor started on it.
#include "platform/platform.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

static int LinuxAskOpen(int* fd)
{
    *fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    return *fd < 0 ? -errno : 0;
}

static int LinuxAskRows(int fd)
{
    struct winsize size;
    if (ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_row;
}

static int LinuxAskWrite(int fd, const char* text, size_t len)
{
    while (len > 0) {
        ssize_t n = write(fd, text, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? -errno : PERR_INVALID;
        text += n;
        len -= static_cast<size_t>(n);
    }
    return 0;
}

// Stop signals restart reads (SA_RESTART), so the wait is a poll that
// looks at stopped() between short sleeps: a Ctrl-C at the question ends
// the wait at once instead of at the next line the user types.
static int LinuxAskReadLine(int fd, char* buf, int size, bool (*stopped)())
{
    int used = 0;
    for (;;) {
        if (stopped()) return PERR_INTERRUPTED;
        struct pollfd wait = {fd, POLLIN, 0};
        int ready = poll(&wait, 1, 100);
        if (ready < 0 && errno != EINTR) return -errno;
        if (ready <= 0) continue;
        char c;
        ssize_t n = read(fd, &c, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) return -errno;
        // The end of input; a line begun without its line feed is no answer.
        if (n == 0) return -1;
        if (c == '\n') break;
        if (used < size - 1) buf[used++] = c;
    }
    buf[used] = '\0';
    return used;
}

static int LinuxAskClose(int fd) { return close(fd) != 0 ? -errno : 0; }

const AskOps linuxAskOps = {LinuxAskOpen, LinuxAskRows, LinuxAskWrite, LinuxAskReadLine, LinuxAskClose};

static int LinuxEditCreate(const char* prefix, const char* text, size_t len, char* path, int size)
{
    const char* dir = getenv("TMPDIR");
    if (!dir || dir[0] != '/') dir = "/tmp";
    int n = snprintf(path, static_cast<size_t>(size), "%s/%sXXXXXX", dir, prefix);
    if (n < 0 || n >= size) {
        path[0] = '\0';
        return PERR_NAME_TOO_LONG;
    }
    // mkstemp makes the file with O_EXCL and mode 0600.
    int fd = mkostemp(path, O_CLOEXEC);
    if (fd < 0) {
        int err = -errno;
        path[0] = '\0';
        return err;
    }
    int err = LinuxAskWrite(fd, text, len);
    if (close(fd) != 0 && err == 0) err = -errno;
    if (err != 0) {
        unlink(path);
        path[0] = '\0';
    }
    return err;
}

static int LinuxEditRead(const char* path, char** text, size_t* len)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -errno;
    std::string data;
    char block[65536];
    int err = 0;
    for (;;) {
        ssize_t n = read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = -errno;
        if (n <= 0) break;
        data.append(block, static_cast<size_t>(n));
    }
    close(fd);
    if (err != 0) return err;
    *text = static_cast<char*>(malloc(data.size() + 1));
    if (!*text) return PERR_NO_MEMORY;
    memcpy(*text, data.data(), data.size());
    (*text)[data.size()] = '\0';
    *len = data.size();
    return 0;
}

static int LinuxEditRemove(const char* path) { return unlink(path) != 0 ? -errno : 0; }

static int LinuxRunEditor(const char* command, const char* file)
{
    // As git starts an editor: the command is shell text, the file only
    // ever an argument.
    std::string script = std::string(command) + " \"$@\"";
    const char* argv[] = {"sh", "-c", script.c_str(), command, file, nullptr};
    // A Ctrl-C typed in the editor is the editor's: this process lets it
    // pass while it waits, as git does, and the editor gets the default.
    struct sigaction ignore, oldInt, oldQuit;
    memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    if (oldInt.sa_handler != SIG_IGN) sigaddset(&defaults, SIGINT);
    if (oldQuit.sa_handler != SIG_IGN) sigaddset(&defaults, SIGQUIT);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid;
    int err = posix_spawn(&pid, "/bin/sh", nullptr, &attr, const_cast<char**>(argv), environ);
    posix_spawnattr_destroy(&attr);
    int status = 0;
    if (err == 0) {
        while (waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) {
                err = errno;
                break;
            }
        }
    }
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    if (err != 0) return -err;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

const EditOps linuxEditOps = {LinuxEditCreate, LinuxEditRead, LinuxEditRemove, LinuxRunEditor};

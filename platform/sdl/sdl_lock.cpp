// The one-copy lock.
//
// One copy per user on this machine, whatever the environment says: the lock
// is a listening socket in Linux's abstract Unix socket namespace named
// "zentrovar-<uid>". There is no file: no runtime folder, path, link or mode
// can move the lock, void it or fake it, and the kernel drops it when the
// process ends, however it ends (kill -9 included). Binding the name is
// atomic: of two copies starting at the same moment, exactly one gets it.
// Abstract names belong to a network namespace; programs in different network
// namespaces never see each other's.
//
// Any user may bind any abstract name, so the name's holder is told by the
// credentials that the kernel gives for a connection to it: a copy of this
// user's ends the newcomer; another user's program, or one that does not
// answer, lets the game start unchecked, with one line that says so.
//
// The holder accepts and drops every connection at once, on a thread of its
// own that does nothing else and never gives up, so nobody can fill its
// backlog and make it look like someone else's for long.
#include "sdl_internal.h"

#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// How long a name that is taken but does not answer (a backlog that a flood
// of connections keeps full, a copy between its bind and its listen) is
// asked again before the game starts unchecked.
const int kAskMillis = 1500;
const int kAskPauseMillis = 10;

int g_lockFd = -1;
bool g_acceptInLoop = false;  // no thread of its own: LockServe accepts

socklen_t LockAddress(sockaddr_un& addr, char* name, size_t nameSize) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    int n = std::snprintf(name, nameSize, "zentrovar-%lu", static_cast<unsigned long>(getuid()));
    std::memcpy(addr.sun_path + 1, name, static_cast<size_t>(n));  // sun_path[0] = 0: abstract
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<size_t>(n));
}

void Pause(long ms) {
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// Accepts and drops every connection. An error that may pass (no file
// descriptors or memory left for the moment) is waited out, never taken as
// the end.
void AcceptForever(int fd) {
    for (;;) {
        int c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0)
            close(c);
        else if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN)
            Pause(50);
    }
}

enum class Answer { Mine, Others, None };

// Who holds the name: a copy of this user's, another user's program, or a
// holder that does not answer (bound without listening, or a full backlog).
Answer AskHolder(const sockaddr_un& addr, socklen_t len) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return Answer::None;
    Answer answer = Answer::None;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), len) == 0) {
        // The credentials of the process that listens, as the kernel saw
        // them when it called listen().
        struct ucred cred;
        socklen_t credLen = sizeof cred;
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &credLen) == 0)
            answer = cred.uid == getuid() ? Answer::Mine : Answer::Others;
    }
    close(fd);
    return answer;
}

void StartAnyway(const char* why) {
    std::fprintf(stderr, "zentrovar: cannot check for another copy of the game (%s); starting anyway\n", why);
}

}  // namespace

namespace zv {

bool TakeInstanceLock() {
    if (g_lockFd >= 0) return true;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        StartAnyway(std::strerror(errno));
        return true;
    }
    sockaddr_un addr;
    char name[64];
    socklen_t len = LockAddress(addr, name, sizeof name);
    char why[160];
    // A name that does not answer is asked again for a while: the holder may
    // be a copy between its bind and its listen, or one whose backlog a flood
    // of connections keeps full. The name may also come free meanwhile.
    for (int waited = 0;; waited += kAskPauseMillis) {
        if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), len) == 0) break;
        if (errno != EADDRINUSE) {
            std::snprintf(why, sizeof why, "its lock %s cannot be bound: %s", name, std::strerror(errno));
            StartAnyway(why);
            close(fd);
            return true;
        }
        Answer answer = AskHolder(addr, len);
        if (answer == Answer::Mine) {
            close(fd);
            return false;
        }
        if (answer == Answer::Others || waited >= kAskMillis) {
            std::snprintf(why, sizeof why,
                          "its lock %s is held by another user's program, or by one that does not answer", name);
            StartAnyway(why);
            close(fd);
            return true;
        }
        Pause(kAskPauseMillis);
    }
    if (listen(fd, SOMAXCONN) != 0) {
        std::snprintf(why, sizeof why, "cannot listen on its lock %s: %s", name, std::strerror(errno));
        StartAnyway(why);
        close(fd);
        return true;
    }
    g_lockFd = fd;
    try {
        std::thread(AcceptForever, fd).detach();
    } catch (...) {
        // No thread: the main loop accepts instead, once a frame.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        g_acceptInLoop = true;
    }
    return true;
}

void LockServe() {
    if (!g_acceptInLoop) return;
    int c;
    while ((c = accept4(g_lockFd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0) close(c);
}

}  // namespace zv

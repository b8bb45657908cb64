// A write to a socket whose peer has gone raises SIGPIPE, which ends a
// process that keeps the default disposition (this test program does, as
// most C and C++ applications do). TLS writes are OpenSSL's own, without
// MSG_NOSIGNAL: while SigpipeHeld lives the write fails instead, and the
// signal it raised is never delivered.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

bool sigpipePendingOrBlocked(bool* blocked) {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    *blocked = sigismember(&mask, SIGPIPE) == 1;
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, SIGPIPE) == 1;
}

TEST(SigpipeHeld, AWriteToAClosedPeerFailsAndNoSignalIsLeft) {
    ASSERT_EQ(signal(SIGPIPE, SIG_DFL), SIG_DFL) << "the test needs the default disposition";
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    close(ends[1]);
    ssize_t written = 0;
    int error = 0;
    {
        plexor::platform::SigpipeHeld held;
        written = write(ends[0], "x", 1);  // without the guard, the process would end here
        error = errno;
    }
    close(ends[0]);
    EXPECT_EQ(written, -1);
    EXPECT_EQ(error, EPIPE);
    bool blocked = true;
    EXPECT_FALSE(sigpipePendingOrBlocked(&blocked)) << "the signal was taken away";
    EXPECT_FALSE(blocked) << "the thread's mask is as before";
}

// An application that blocks SIGPIPE itself keeps it blocked, and a SIGPIPE
// it had pending before stays its own.
TEST(SigpipeHeld, LeavesAnApplicationsOwnMaskAndPendingSignal) {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &pipe, &before);
    raise(SIGPIPE);
    { plexor::platform::SigpipeHeld held; }
    bool blocked = false;
    EXPECT_TRUE(sigpipePendingOrBlocked(&blocked));
    EXPECT_TRUE(blocked);
    const timespec noWait{0, 0};
    sigtimedwait(&pipe, nullptr, &noWait);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

// The stop signals as the frame loop hears them. The signals here are sent to this thread
// alone (pthread_kill), which the blocked mask and the descriptor cover, so that another
// thread of the test process cannot take them.
#include "frontend/loop/StopSignals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <pthread.h>

namespace {

bool blocked(int sig) {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, sig) == 1;
}

} // namespace

TEST(StopSignals, ARunThatEndsByItselfGetsItsMaskBack) {
    ASSERT_FALSE(blocked(SIGTERM));
    {
        nimbrel::frontend::StopSignals stop;
        EXPECT_TRUE(blocked(SIGTERM));
        EXPECT_FALSE(stop.raised());
    }
    EXPECT_FALSE(blocked(SIGTERM));
    EXPECT_FALSE(blocked(SIGINT));
}

// `timeout` signals its child and then the child's whole group: the second stop comes while
// the first one's shutdown is under way, and must not end it with the signal's status.
TEST(StopSignals, ASecondStopDuringTheShutdownIsNotDelivered) {
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, nullptr, &before);
    {
        nimbrel::frontend::StopSignals stop;
        pthread_kill(pthread_self(), SIGTERM);
        EXPECT_TRUE(stop.raised());
        pthread_kill(pthread_self(), SIGTERM);
    }
    // Still running: the second stop waits, blocked, for the process's end.
    EXPECT_TRUE(blocked(SIGTERM));
    sigset_t pending, term;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGTERM), 1);
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    int sig = 0;
    if (sigismember(&pending, SIGTERM) == 1) sigwait(&term, &sig);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

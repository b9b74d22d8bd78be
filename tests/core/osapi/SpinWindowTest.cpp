// The bounded look a receiving thread makes before it sleeps.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "core/osapi/thread/Futex.h"

namespace {

// A window on a machine with a CPU free, whatever this one's load.
bool cpuFree() { return true; }
bool noCpuFree() { return false; }

}  // namespace

TEST(SpinWindow, LooksOnlyAfterAMessageForTheLimitThenStaysShut) {
    OVXOsapiSpinWindow window(true, cpuFree);
    EXPECT_FALSE(window.lookAgain()) << "nothing handled yet: sleep at once";

    // Read the clock before the window does, so the window's own start is
    // never later than ours.
    const std::int64_t start = OVXOsapi_monotonicNs();
    window.open();
    ASSERT_TRUE(window.isOpen());
    // Bounded: the window must shut well within a second.
    while (window.lookAgain(4) && OVXOsapi_monotonicNs() - start < 1000000000) {
    }
    EXPECT_FALSE(window.isOpen());
    EXPECT_GE(OVXOsapi_monotonicNs() - start, OVX_OSAPI_SPIN_LIMIT_NS);
    EXPECT_FALSE(window.lookAgain()) << "a look that ran out stays shut";

    window.open();
    EXPECT_TRUE(window.lookAgain()) << "the next message opens it again";
    window.shut();
    EXPECT_FALSE(window.lookAgain());
}

TEST(SpinWindow, NeverOpensWhereLookingCannotPay) {
    for (OVXOsapiSpinWindow window : {OVXOsapiSpinWindow(false, cpuFree), OVXOsapiSpinWindow(true, noCpuFree)}) {
        window.open();
        EXPECT_FALSE(window.isOpen());
        EXPECT_FALSE(window.lookAgain());
    }
}

// A process that may run on one CPU never knows one free: the one it has
// runs the caller itself.
TEST(SpinWindow, NoCpuIsKnownFreeToAProcessOfOneCpu) {
    const pid_t child = fork();
    if (child == 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        if (sched_setaffinity(0, sizeof(one), &one) != 0) {
            _exit(2);
        }
        // Past the parent's last look, which the answer keeps meanwhile.
        usleep(static_cast<useconds_t>(2 * OVX_OSAPI_IDLE_CPU_CHECK_NS / 1000));
        _exit(OVXOsapi_idleCpuKnown() ? 3 : 0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no affinity; 3: a CPU known free";
}

// A message that woke the thread from a long sleep comes from a quiet
// source: nothing is looked for after it, while one found awake or after a
// short sleep (a conversation) still opens the look.
TEST(SpinWindow, AMessageAfterALongSleepOpensNoLook) {
    OVXOsapiSpinWindow window(true, cpuFree);
    const struct {
        std::int64_t sleptNs;
        bool opens;
    } rows[] = {
        {0, true},
        {OVX_OSAPI_SPIN_LIMIT_NS, true},
        {OVX_OSAPI_QUIET_AFTER_NS + 1, false},
        {0, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.sleptNs);
        window.slept(row.sleptNs);
        window.open();
        EXPECT_EQ(window.isOpen(), row.opens);
        window.shut();
    }
}

// A receive thread looks after a message only when its handler said an
// answer may come (user data); after any other (discovery's, which comes
// at random) it sleeps at once. The word is the thread's own, and one
// message's only.
TEST(SpinWindow, LooksAfterAMessageOnlyWhenItsHandlerExpectsAnAnswer) {
    OVXOsapiSpinWindow window(true, cpuFree);
    OVXOsapiSpinWindow_takeExpectedAnswer();  // nothing left by an earlier test

    window.openIfAnswered();
    EXPECT_FALSE(window.isOpen()) << "no answer expected";

    OVXOsapiSpinWindow_expectAnswer();
    window.openIfAnswered();
    EXPECT_TRUE(window.isOpen());
    window.shut();
    window.openIfAnswered();
    EXPECT_FALSE(window.isOpen()) << "the word covers one message";

    std::thread([] { OVXOsapiSpinWindow_expectAnswer(); }).join();
    window.openIfAnswered();
    EXPECT_FALSE(window.isOpen()) << "another thread's word";

    OVXOsapiSpinWindow quiet(false);
    OVXOsapiSpinWindow_expectAnswer();
    quiet.openIfAnswered();
    EXPECT_FALSE(quiet.isOpen()) << "never where looking cannot pay";
}

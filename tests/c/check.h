/* The one check macro of the C test programs: a failed check is reported
 * and counted; main returns non-zero when any failed. */
#ifndef dds_c_tests_check_h
#define dds_c_tests_check_h

#include <stdio.h>
#include <time.h>

static int failures = 0;

#define CHECK(cond)                                                                  \
    do {                                                                             \
        if (!(cond)) {                                                               \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                              \
        }                                                                            \
    } while (0)

static inline void sleep_ms(long ms) {
    struct timespec t;
    t.tv_sec = ms / 1000;
    t.tv_nsec = (ms % 1000) * 1000000L;
    nanosleep(&t, NULL);
}

/* Waits until done(arg) holds, looking every few milliseconds, for at most
 * deadline_ms; whether it held. */
static inline int wait_until(int (*done)(void *), void *arg, long deadline_ms) {
    long waited = 0;
    while (!done(arg)) {
        if (waited >= deadline_ms) {
            return 0;
        }
        sleep_ms(5);
        waited += 5;
    }
    return 1;
}

#endif

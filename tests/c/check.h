/* The one check macro of the C test programs: a failed check is reported
 * and counted; main returns non-zero when any failed. */
#ifndef dds_c_tests_check_h
#define dds_c_tests_check_h

#include <stdio.h>

static int failures = 0;

#define CHECK(cond)                                                       \
    do {                                                                  \
        if (!(cond)) {                                                    \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__,        \
                    __LINE__, #cond);                                     \
            ++failures;                                                   \
        }                                                                 \
    } while (0)

#endif

/* What the other implementation's benchmark processes share: a clock, the
 * lines they print, and writing and taking the octets type its IDL
 * compiler generated. */
#ifndef BENCH_PEER_SIDE_H
#define BENCH_PEER_SIDE_H

#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include "AroundTypes.h"
#include "dds/dds.h"

#define PEER_MAX_TAKE 1024
/* A peer never outlives this, nor its driver, whatever happens to the run. */
#define PEER_LIFETIME_S 600

static inline long long mono_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

/* A line to the driver, at once. */
static void say(const char *format, ...) __attribute__((format(printf, 1, 2), unused));
static void say(const char *format, ...) {
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    fflush(stdout);
}

static inline int failed(const char *what) {
    say("FAILED %s\n", what);
    return 2;
}

static inline int write_octets(dds_entity_t w, unsigned char *payload, int size) {
    AroundBench_Octets sample;
    memset(&sample, 0, sizeof sample);
    sample.value._length = sample.value._maximum = (uint32_t)size;
    sample.value._buffer = payload;
    return dds_write(w, &sample) == DDS_RETCODE_OK;
}

/* Takes what there is on loan; the valid samples taken. */
static inline int take(dds_entity_t r) {
    static void *samples[PEER_MAX_TAKE];
    static dds_sample_info_t infos[PEER_MAX_TAKE];
    samples[0] = NULL; /* asks for a loan */
    const int n = dds_take(r, samples, infos, PEER_MAX_TAKE, PEER_MAX_TAKE);
    int valid = 0;
    for (int i = 0; i < n; i++)
        valid += infos[i].valid_data ? 1 : 0;
    if (n > 0)
        dds_return_loan(r, samples, n);
    return valid;
}

static inline int compare_doubles(const void *a, const void *b) {
    const double x = *(const double *)a, y = *(const double *)b;
    return x < y ? -1 : x > y;
}

/* The numbers after a role's name on the command line, 0 where absent. */
#define PEER_ARGS 5

/* A role a peer plays, run with its numbers once the participant is made. */
typedef struct {
    const char *name;
    int (*run)(const int args[PEER_ARGS]);
} peer_role;

/* A peer's whole run, bounded in time and tied to its driver: the role
 * named on the command line, among count, played on a participant of the
 * default domain (made into *participant); 1 when no role is named. */
static inline int peer_main(int argc, char **argv, dds_entity_t *participant, const peer_role *roles, size_t count) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    alarm(PEER_LIFETIME_S);
    if (argc < 2) {
        fprintf(stderr, "usage: %s ROLE ARGS...\n", argv[0]);
        return 1;
    }
    int args[PEER_ARGS] = {0};
    for (int i = 0; i < PEER_ARGS && i + 2 < argc; i++)
        args[i] = atoi(argv[i + 2]);
    for (size_t i = 0; i < count; i++) {
        if (strcmp(argv[1], roles[i].name) != 0)
            continue;
        *participant = dds_create_participant(DDS_DOMAIN_DEFAULT, NULL, NULL);
        if (*participant < 0)
            return failed("participant");
        const int rc = roles[i].run(args);
        dds_delete(*participant);
        return rc;
    }
    fprintf(stderr, "unknown role %s\n", argv[1]);
    return 1;
}

#endif

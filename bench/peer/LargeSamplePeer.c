/* The other C implementation's side of the large-sample figures: the same
 * roles, arguments and lines as ours in bench/LargeSampleBench.cpp (see
 * there), written against the peer's public C API only, with the type its
 * own IDL compiler generated, default QoS and transports throughout.
 *
 *   write SIZE COUNT   a writer and no reader; "WRITE <ns per write>"
 *   local SIZE MS      a writer and a reader of one participant, write then
 *                      take for MS; "RATE <samples per second>"
 *   pub SIZE PERIOD_US writes until its input closes: back to back
 *                      (PERIOD_US 0) or a sample each PERIOD_US
 *   sub RELIABLE       counts what a reader (reliable when RELIABLE is 1,
 *                      else of the default QoS) takes; "READY" once made,
 *                      and "COUNT <samples> <mono_ns>" for each line of input
 *   camsub DELAY_MS    a reliable KEEP_LAST 1 viewer spending DELAY_MS on each
 *                      image; "READY", then "CAM <images> <median age ms>"
 *                      for each line of input
 *   campub SIZE VIEWERS HZ SECONDS   once VIEWERS readers match, an image at
 *                      HZ for SECONDS; "SENT <images>"
 *
 * Every process ends by itself: parent-death signal and a bounded lifetime.
 */
#define _GNU_SOURCE
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include "PeerSide.h"

/* 1 when a line came (its text in line), 0 when none within wait_ms, -1
 * once the input closed. */
static int input_line(int wait_ms, char *line, int size) {
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, wait_ms) <= 0)
        return 0;
    return fgets(line, size, stdin) != NULL ? 1 : -1;
}

static dds_entity_t participant;

static dds_entity_t topic(void) {
    return dds_create_topic(participant, &AroundBench_Octets_desc, "LargeSamples", NULL, NULL);
}

static int write_cost(int size, int count) {
    const dds_entity_t w = dds_create_writer(participant, topic(), NULL, NULL);
    if (w < 0)
        return failed("entities");
    unsigned char *payload = calloc((size_t)size + 1, 1);
    for (int i = 0; i < 3; i++)
        write_octets(w, payload, size);
    const long long start = mono_ns();
    for (int i = 0; i < count; i++) {
        payload[0] = (unsigned char)i;
        write_octets(w, payload, size);
    }
    say("WRITE %.0f\n", (double)(mono_ns() - start) / count);
    free(payload);
    return 0;
}

static int local(int size, int ms) {
    const dds_entity_t t = topic();
    const dds_entity_t w = dds_create_writer(participant, t, NULL, NULL);
    const dds_entity_t r = dds_create_reader(participant, t, NULL, NULL);
    if (w < 0 || r < 0)
        return failed("entities");
    unsigned char *payload = calloc((size_t)size + 1, 1);
    write_octets(w, payload, size);
    take(r);
    long long taken = 0;
    const long long start = mono_ns(), until = start + (long long)ms * 1000000LL;
    long long now = start;
    for (int i = 0; now < until; i++) {
        payload[0] = (unsigned char)i;
        write_octets(w, payload, size);
        taken += take(r);
        now = mono_ns();
    }
    say("RATE %.2f\n", (double)taken * 1e9 / (double)(now - start));
    free(payload);
    return 0;
}

static int pub(int size, int period_us) {
    const dds_entity_t w = dds_create_writer(participant, topic(), NULL, NULL);
    if (w < 0)
        return failed("entities");
    unsigned char *payload = calloc((size_t)size + 1, 1);
    char line[64];
    long long at = mono_ns();
    for (int i = 0; input_line(0, line, sizeof line) >= 0; i++) {
        payload[0] = (unsigned char)i;
        if (!write_octets(w, payload, size))
            sleep(0);
        at += period_us * 1000LL;
        const long long wait = at - mono_ns();
        if (period_us > 0 && wait > 0)
            usleep((useconds_t)(wait / 1000));
    }
    free(payload);
    return 0;
}

/* A reader of the default QoS (best effort, KEEP_LAST 1), or reliable. */
static dds_entity_t reader(int reliable) {
    dds_qos_t *q = dds_create_qos();
    if (reliable)
        dds_qset_reliability(q, DDS_RELIABILITY_RELIABLE, DDS_SECS(10));
    dds_qset_history(q, DDS_HISTORY_KEEP_LAST, 1);
    const dds_entity_t r = dds_create_reader(participant, topic(), q, NULL);
    dds_delete_qos(q);
    return r;
}

static int sub(int reliable) {
    const dds_entity_t r = reader(reliable);
    const dds_entity_t c =
        r < 0 ? r
              : dds_create_readcondition(r, DDS_NOT_READ_SAMPLE_STATE | DDS_ANY_VIEW_STATE | DDS_ANY_INSTANCE_STATE);
    const dds_entity_t ws = dds_create_waitset(participant);
    if (c < 0 || ws < 0 || dds_waitset_attach(ws, c, 0) != DDS_RETCODE_OK)
        return failed("entities");
    say("READY\n");
    long long count = 0;
    char line[64];
    for (;;) {
        if (dds_waitset_wait(ws, NULL, 0, DDS_MSECS(20)) > 0)
            count += take(r);
        const int in = input_line(0, line, sizeof line);
        if (in < 0)
            return 0;
        if (in > 0)
            say("COUNT %lld %lld\n", count, mono_ns());
    }
}

static int cam_sub(int delay_ms) {
    const dds_entity_t r = reader(1);
    if (r < 0)
        return failed("entities");
    say("READY\n");
    size_t count = 0, capacity = 1024;
    double *ages = malloc(capacity * sizeof *ages);
    char line[64];
    for (;;) {
        static void *samples[PEER_MAX_TAKE];
        static dds_sample_info_t infos[PEER_MAX_TAKE];
        samples[0] = NULL;
        const int n = dds_take(r, samples, infos, PEER_MAX_TAKE, PEER_MAX_TAKE);
        if (n > 0) {
            const dds_time_t now = dds_time();
            for (int i = 0; i < n; i++) {
                if (infos[i].valid_data && count < capacity)
                    ages[count++] = (double)(now - infos[i].source_timestamp) / 1e6;
            }
            dds_return_loan(r, samples, n);
            if (delay_ms > 0)
                usleep((useconds_t)delay_ms * 1000);
        }
        const int in = input_line(delay_ms > 0 ? 0 : 1, line, sizeof line);
        if (in < 0) {
            free(ages);
            return 0;
        }
        if (in > 0) {
            double *sorted = malloc((count + 1) * sizeof *sorted);
            memcpy(sorted, ages, count * sizeof *sorted);
            qsort(sorted, count, sizeof *sorted, compare_doubles);
            say("CAM %zu %.1f\n", count, count > 0 ? sorted[count / 2] : 0.0);
            free(sorted);
        }
    }
}

static int cam_pub(int size, int viewers, int hz, int seconds) {
    const dds_entity_t w = dds_create_writer(participant, topic(), NULL, NULL);
    if (w < 0)
        return failed("entities");
    const long long until = mono_ns() + 60000000000LL;
    dds_publication_matched_status_t matched;
    while (dds_get_publication_matched_status(w, &matched) == DDS_RETCODE_OK && (int)matched.current_count < viewers) {
        if (mono_ns() > until)
            return failed("not matched");
        usleep(10000);
    }
    unsigned char *payload = calloc((size_t)size + 1, 1);
    const long long period = 1000000000LL / hz, start = mono_ns();
    int sent = 0;
    for (long long at = start; at < start + seconds * 1000000000LL; at += period) {
        const long long wait = at - mono_ns();
        if (wait > 0)
            usleep((useconds_t)(wait / 1000));
        payload[0] = (unsigned char)sent;
        sent += write_octets(w, payload, size);
    }
    say("SENT %d\n", sent);
    char line[64];
    while (input_line(-1, line, sizeof line) >= 0) {
    }
    free(payload);
    return 0;
}

static int role_write(const int a[PEER_ARGS]) { return write_cost(a[0], a[1] > 0 ? a[1] : 1); }
static int role_local(const int a[PEER_ARGS]) { return local(a[0], a[1]); }
static int role_pub(const int a[PEER_ARGS]) { return pub(a[0], a[1]); }
static int role_sub(const int a[PEER_ARGS]) { return sub(a[0]); }
static int role_cam_sub(const int a[PEER_ARGS]) { return cam_sub(a[0]); }
static int role_cam_pub(const int a[PEER_ARGS]) { return cam_pub(a[0], a[1], a[2] > 0 ? a[2] : 1, a[3]); }

int main(int argc, char **argv) {
    static const peer_role roles[] = {{"write", role_write}, {"local", role_local},    {"pub", role_pub},
                                      {"sub", role_sub},     {"camsub", role_cam_sub}, {"campub", role_cam_pub}};
    return peer_main(argc, argv, &participant, roles, sizeof roles / sizeof roles[0]);
}

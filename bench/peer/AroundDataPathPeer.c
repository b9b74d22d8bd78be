/* The other C implementation's side of the figures around the data path:
 * the same roles, arguments and lines as bench/AroundDataPath.cpp (see
 * there), written against the peer's public C API only, with the type its
 * own IDL compiler generated. scripts/bench-around.py runs both alike.
 * The peer has no transport switch here: its default (UDP) is what runs.
 */
#define _GNU_SOURCE
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include "PeerSide.h"

/* Bounds each wait for discovery at 180 seconds, in nanoseconds so that it can be added to
   mono_ns(). */
#define MATCH_TIMEOUT_NS (180LL * 1000000000LL)

/* User plus system time of all the process's threads, so the middleware's own threads count too.
   Seconds and microseconds are summed before scaling: 1.25 s user and 0.05 s system give 1,300,000
   us, then 1,300,000,000 ns. */
static long long cpu_ns(void) {
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return ((long long)(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000LL + u.ru_utime.tv_usec + u.ru_stime.tv_usec) *
           1000LL;
}

/* Reads the resident size from the kernel's status text, which gives it in kB. The result is 0
   when the file cannot be opened or has no such line. */
static long long rss_bytes(void) {
    FILE *f = fopen("/proc/self/status", "r");
    long long kb = 0;
    char line[256];
    while (f != NULL && fgets(line, sizeof line, f) != NULL) {
        if (sscanf(line, "VmRSS: %lld kB", &kb) == 1)
            break;
    }
    if (f != NULL)
        fclose(f);
    return kb * 1024;
}

/* uordblks is what is in use in the malloc arenas; hblkhd adds the large blocks that malloc maps
   separately, which the first figure leaves out. */
static long long heap_bytes(void) {
    const struct mallinfo2 m = mallinfo2();
    return (long long)(m.uordblks + m.hblkhd);
}

/* Split in two because tv_nsec must stay below one second: 1500 ms becomes 1 s and 500,000,000 ns. */
static void sleep_ms(int ms) {
    const struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, NULL);
}

/* One request of the driver, waiting at most wait_ms; 0 once the input
 * closed. A request other than STAT goes to other (when not NULL). */
static int serve_request(int wait_ms, void (*other)(const char *line)) {
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    char line[64];
    /* A timeout, or a poll cut short, counts as "still open", so the callers' loops go on. A
       closed input makes poll return at once, and fgets below then sees the end. */
    if (poll(&p, 1, wait_ms) <= 0)
        return 1;
    if (fgets(line, sizeof line, stdin) == NULL)
        return 0;
    /* Compares a prefix because fgets leaves the newline in the line. */
    if (strncmp(line, "STAT", 4) == 0)
        say("STAT %lld\n", cpu_ns());
    else if (other != NULL)
        other(line);
    return 1;
}

/* For roles that answer STAT alone; any other line is read and dropped. */
static int serve_once(int wait_ms) { return serve_request(wait_ms, NULL); }

/* The value at share q (0..1) of count sorted values. */
static double percentile(const double *sorted, size_t count, double q) {
    /* The values must be sorted in ascending order. The index is cut down, not rounded: of 1000
       values, q = 0.99 picks index 990. A share of 1 would index past the end, so it is held to
       the last value. */
    if (count == 0)
        return 0;
    size_t at = (size_t)(q * (double)count);
    return sorted[at < count ? at : count - 1];
}

/* Takes an absolute time on the monotonic clock, so a loop's own work does not add to its period.
   A time already past returns at once, which lets a late loop catch up. */
static void sleep_until(long long at) {
    const struct timespec t = {(time_t)(at / 1000000000LL), (long)(at % 1000000000LL)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, NULL);
}

/* Sleeps until a request or the end of the input: a process measured idle
 * wakes for nothing of ours (its lifetime is bounded by the alarm). */
static void serve(void) {
    while (serve_once(-1)) {
    }
}

/* ------------------------------------------------------------- entities */

static dds_entity_t participant;

/* A failed creation gives a negative handle, which endpoint() passes on, so callers check only the
   endpoint. */
static dds_entity_t topic(const char *name) {
    return dds_create_topic(participant, &AroundBench_Octets_desc, name, NULL, NULL);
}

/* depth 0: the default QoS; else reliable, keeping the last depth, or all
 * (depth negative) with the default resource limits and blocking time. */
static dds_qos_t *qos(int depth) {
    /* A NULL QoS makes the create calls use the defaults. */
    if (depth == 0)
        return NULL;
    dds_qos_t *q = dds_create_qos();
    /* The second value is how long a write may block when there is no room. The 100 ms used with
       KEEP_ALL lets flood() see a full writer as a timeout instead of hanging. */
    dds_qset_reliability(q, DDS_RELIABILITY_RELIABLE, depth > 0 ? DDS_SECS(10) : DDS_MSECS(100));
    /* The depth has no meaning with KEEP_ALL, so a plain 1 stands in for the negative value. */
    dds_qset_history(q, depth > 0 ? DDS_HISTORY_KEEP_LAST : DDS_HISTORY_KEEP_ALL, depth > 0 ? depth : 1);
    return q;
}

static dds_entity_t endpoint(int is_writer, dds_entity_t t, int depth) {
    if (t < 0)
        return t;
    dds_qos_t *q = qos(depth);
    const dds_entity_t e =
        is_writer ? dds_create_writer(participant, t, q, NULL) : dds_create_reader(participant, t, q, NULL);
    /* The entity keeps its own settings, so the QoS object can go as soon as the creation returns,
       whether it succeeded or not. */
    if (q != NULL)
        dds_delete_qos(q);
    return e;
}

/* A failed status call counts as no match, so the waiting loops simply try again until their
   deadline. */
static int reader_matches(dds_entity_t r) {
    dds_subscription_matched_status_t s;
    return dds_get_subscription_matched_status(r, &s) == DDS_RETCODE_OK ? (int)s.current_count : 0;
}

static int writer_matches(dds_entity_t w) {
    dds_publication_matched_status_t s;
    return dds_get_publication_matched_status(w, &s) == DDS_RETCODE_OK ? (int)s.current_count : 0;
}

/* The waitset wakes while the reader holds samples not yet read. Taking them removes them, so the
   next wait blocks until new ones arrive. */
static dds_entity_t data_wait(dds_entity_t r) {
    const dds_entity_t c =
        dds_create_readcondition(r, DDS_NOT_READ_SAMPLE_STATE | DDS_ANY_VIEW_STATE | DDS_ANY_INSTANCE_STATE);
    const dds_entity_t ws = dds_create_waitset(participant);
    if (c < 0 || ws < 0 || dds_waitset_attach(ws, c, 0) != DDS_RETCODE_OK)
        return -1;
    return ws;
}

/* ---------------------------------------------------------------- roles */

static int scale(int pairs, int expected) {
    /* At least one element, so that zero pairs still gets a real allocation. */
    dds_entity_t *readers = calloc((size_t)(pairs > 0 ? pairs : 1), sizeof *readers);
    for (int i = 0; i < pairs; i++) {
        char name[32];
        snprintf(name, sizeof name, "Scale%d", i);
        const dds_entity_t t = topic(name);
        readers[i] = endpoint(0, t, 0);
        if (endpoint(1, t, 0) < 0 || readers[i] < 0)
            return failed("entities");
    }
    const long long until = mono_ns() + MATCH_TIMEOUT_NS;
    int done = 0; /* the readers before it match all */
    /* Readers are checked in order, and one that has matched is not looked at again. The loop
       sleeps only when the current reader still lacks matches, so many ready readers are passed in
       one sweep. */
    while (done < pairs) {
        if (reader_matches(readers[done]) >= expected) {
            done++;
            continue;
        }
        if (mono_ns() > until) {
            say("FAILED %d of %d readers matched\n", done, pairs);
            return 2;
        }
        sleep_ms(5);
    }
    free(readers);
    /* Gives the moment of the last match and the CPU time used to get there. The process then
       stays up, so later STAT requests can show what the matched state costs. */
    say("MATCHED %lld %lld\n", mono_ns(), cpu_ns());
    serve();
    return 0;
}

/* The handles are not kept: the entities live until their participant goes, so their memory is
   still held when triples() measures it. */
static int one_triple(const char *name) {
    const dds_entity_t t = topic(name);
    return endpoint(1, t, 0) >= 0 && endpoint(0, t, 0) >= 0;
}

static int triples(int n) {
    /* The first one pays for what every later one shares. */
    if (!one_triple("TripleWarm"))
        return failed("entities");
    const long long rss = rss_bytes(), heap = heap_bytes();
    for (int i = 0; i < n; i++) {
        char name[32];
        snprintf(name, sizeof name, "Triple%d", i);
        if (!one_triple(name))
            return failed("entities");
    }
    /* Growth since the warm-up divided by n, which the role wrapper keeps at 1 or more: 2,000,000
       heap bytes over 100 triples give 20,000 each. */
    say("TRIPLE %lld %lld\n", (rss_bytes() - rss) / n, (heap_bytes() - heap) / n);
    return 0;
}

static int pub(int size) {
    const dds_entity_t w = endpoint(1, topic("First"), 0);
    if (w < 0)
        return failed("entities");
    /* One octet more than asked, so that size 0 still yields a buffer. */
    unsigned char *payload = calloc((size_t)size + 1, 1);
    /* Does not wait for a reader: it writes about once a millisecond until the input closes, so a
       reader that appears late soon gets a sample. */
    do {
        write_octets(w, payload, size);
    } while (serve_once(1));
    free(payload);
    return 0;
}

static int sub(void) {
    const dds_entity_t r = endpoint(0, topic("First"), 0);
    if (r < 0)
        return failed("entities");
    const long long until = mono_ns() + MATCH_TIMEOUT_NS;
    /* Polls every millisecond, so the time reported below can lag the arrival by about that much. */
    while (take(r) == 0) {
        if (mono_ns() > until)
            return failed("no sample");
        sleep_ms(1);
    }
    say("FIRST %lld\n", mono_ns());
    serve();
    return 0;
}

/* ping writes "Ping" and reads "Pong"; pong the reverse. A round trip
 * starts every period_us (0: as soon as the last one came back). */
static int ping_pong(int ping, int size, int count, int period_us) {
    /* The two sides cross their topics: ping writes what pong reads. Depth 1 means reliable
       delivery that keeps only the newest sample. */
    const dds_entity_t w = endpoint(1, topic(ping ? "Ping" : "Pong"), 1);
    const dds_entity_t r = endpoint(0, topic(ping ? "Pong" : "Ping"), 1);
    const dds_entity_t ws = r < 0 ? -1 : data_wait(r);
    if (w < 0 || r < 0 || ws < 0)
        return failed("entities");
    unsigned char *payload = calloc((size_t)size + 1, 1);
    if (!ping) {
        /* The input is looked at only when nothing came for a while. */
        while (1) {
            if (dds_waitset_wait(ws, NULL, 0, DDS_MSECS(100)) > 0) {
                /* One reply for each take that found something, however many samples it returned. */
                if (take(r) > 0)
                    write_octets(w, payload, size);
            } else if (!serve_once(0)) {
                free(payload);
                return 0;
            }
        }
    }
    const long long until = mono_ns() + MATCH_TIMEOUT_NS;
    /* Both directions must match first, or the early requests or replies would have nowhere to go. */
    while (writer_matches(w) < 1 || reader_matches(r) < 1) {
        if (mono_ns() > until)
            return failed("not matched");
        sleep_ms(5);
    }
    /* A reply not back in a second is asked for again (the other side may
     * not know this reader yet); the time runs from the first ask. */
    const int warm_up = 200;
    double *us = calloc((size_t)count, sizeof *us);
    const long long first = mono_ns();
    for (int i = 0; i < warm_up + count; i++) {
        /* Each start is counted from the first, not from the previous round: at 1000 us, round 5
           starts 5 ms after the first. The cast comes before the multiplication, so a long run
           does not overflow int. */
        if (period_us > 0)
            sleep_until(first + (long long)i * period_us * 1000LL);
        const long long start = mono_ns();
        int back = 0;
        /* At most 30 asks of one second each, so a lost partner ends the run after about half a
           minute. */
        for (int ask = 0; ask < 30 && !back; ask++) {
            write_octets(w, payload, size);
            const long long give = mono_ns() + 1000000000LL;
            while (!back && mono_ns() < give)
                back = dds_waitset_wait(ws, NULL, 0, DDS_MSECS(100)) > 0 && take(r) > 0;
        }
        if (!back)
            return failed("no reply");
        /* The first 200 rounds, while the path settles, leave no figure; round 200 fills index 0. */
        if (i >= warm_up)
            us[i - warm_up] = (double)(mono_ns() - start) / 1e3;
    }
    /* percentile() and the maximum at count - 1 both rely on this order. The line below gives the
       median, maximum, 90th, 99th and 99.9th percentiles, in that order. */
    qsort(us, (size_t)count, sizeof *us, compare_doubles);
    say("RT %.2f %.2f %.2f %.2f %.2f\n", percentile(us, (size_t)count, 0.5), us[count - 1],
        percentile(us, (size_t)count, 0.9), percentile(us, (size_t)count, 0.99), percentile(us, (size_t)count, 0.999));
    free(us);
    free(payload);
    return 0;
}

/* Writer and reader share one participant and one thread, so the figure is the cost of a write and
   a take without a process switch. */
static int write_take(int size, int depth, int count) {
    const dds_entity_t t = topic("WriteTake");
    const dds_entity_t w = endpoint(1, t, depth);
    const dds_entity_t r = endpoint(0, t, depth);
    if (w < 0 || r < 0)
        return failed("entities");
    const long long until = mono_ns() + MATCH_TIMEOUT_NS;
    while (writer_matches(w) < 1) {
        if (mono_ns() > until)
            return failed("not matched");
        sleep_ms(1);
    }
    unsigned char *payload = calloc((size_t)size + 1, 1);
    /* The writer's history full first: every timed write replaces its oldest. */
    for (int i = 0; i < depth; i++)
        write_octets(w, payload, size);
    /* Empties the reader, so that leftovers from the filling are not counted among the timed
       samples. */
    while (take(r) > 0) {
    }
    const long long start = mono_ns();
    int taken = 0;
    for (int i = 0; i < count; i++) {
        payload[0] = (unsigned char)i;
        write_octets(w, payload, size);
        /* Takes right after the write without waiting, so the sample must already be in the
           reader's cache. A miss shows up as a total different from count below. */
        taken += take(r);
    }
    const long long elapsed = mono_ns() - start;
    free(payload);
    if (taken != count) {
        say("FAILED took %d of %d\n", taken, count);
        return 2;
    }
    say("WT %.1f\n", (double)elapsed / count);
    return 0;
}

/* ------------------------------------------ one writer, many readers */

/* The write time and index a stamped sample starts with. */
typedef struct {
    /* Monotonic time on the writer's side. The reader subtracts it from its own clock, which makes
       sense only for processes on the same host. */
    long long written_ns;
    int index;
} stamp_t;

static int wait_matched(dds_entity_t e, int is_writer, int count) {
    const long long until = mono_ns() + MATCH_TIMEOUT_NS;
    while ((is_writer ? writer_matches(e) : reader_matches(e)) < count) {
        if (mono_ns() > until)
            return 0;
        sleep_ms(5);
    }
    return 1;
}

static int stamped(int rate, int size, int depth, int seconds, int readers) {
    const dds_entity_t w = endpoint(1, topic("Stamped"), depth);
    /* The payload must have room for the stamp that is copied to its start. */
    if (w < 0 || size < (int)sizeof(stamp_t))
        return failed("entities");
    if (!wait_matched(w, 1, readers))
        return failed("not matched");
    sleep_ms(500); /* the readers' side of the match settles too */
    unsigned char *payload = calloc((size_t)size, 1);
    const long long start = mono_ns();
    say("START %lld\n", start);
    const long long count = (long long)rate * seconds;
    for (long long i = 0; i < count; i++) {
        /* Multiplies before dividing, so rounding does not build up: at 3000 per second, sample 1
           is due after 333,333 ns and sample 3000 after exactly one second. */
        sleep_until(start + i * 1000000000LL / rate);
        /* Stamped at the write itself, not at the planned time, so a late wake-up of this process
           does not count as latency. */
        const stamp_t s = {mono_ns(), (int)i};
        memcpy(payload, &s, sizeof s);
        write_octets(w, payload, size);
    }
    free(payload);
    say("DONE\n");
    serve();
    return 0;
}

/* What a stamp reader got: when each sample was written, and its latency. */
static long long *got_written, *got_latency;
/* Both arrays share one index and grow together; got_count entries are filled out of got_capacity. */
static size_t got_count, got_capacity;

static void answer_latency(const char *line) {
    long long from = 0, to = 0;
    if (sscanf(line, "LAT %lld %lld", &from, &to) != 2)
        return;
    double *us = calloc(got_count + 1, sizeof *us);
    size_t n = 0;
    for (size_t i = 0; i < got_count; i++) {
        /* The window includes from but not to, so windows that follow one another count no sample
           twice. */
        if (got_written[i] >= from && got_written[i] < to)
            us[n++] = (double)got_latency[i] / 1e3;
    }
    qsort(us, n, sizeof *us, compare_doubles);
    /* With no sample in the window, the count and all three figures are 0. */
    say("LAT %zu %.2f %.2f %.2f\n", n, percentile(us, n, 0.5), percentile(us, n, 0.99), n > 0 ? us[n - 1] : 0.0);
    free(us);
}

static int stamp_reader(int depth) {
    const dds_entity_t r = endpoint(0, topic("Stamped"), depth);
    const dds_entity_t ws = r < 0 ? -1 : data_wait(r);
    if (r < 0 || ws < 0)
        return failed("entities");
    if (!wait_matched(r, 0, 1))
        return failed("not matched");
    say("READY\n");
    static void *samples[PEER_MAX_TAKE];
    static dds_sample_info_t infos[PEER_MAX_TAKE];
    do {
        /* In a do-while loop, continue jumps to the condition, so the driver's requests are still
           answered while no data comes. */
        if (dds_waitset_wait(ws, NULL, 0, DDS_MSECS(20)) <= 0)
            continue;
        /* A NULL first pointer asks the middleware to lend its own buffers, which must be handed
           back below. */
        samples[0] = NULL;
        const int n = dds_take(r, samples, infos, PEER_MAX_TAKE, PEER_MAX_TAKE);
        /* One time for the whole batch, read after the take, so a sample's wait in the reader's
           cache is part of its latency. */
        const long long now = mono_ns();
        for (int i = 0; i < n; i++) {
            const AroundBench_Octets *o = samples[i];
            /* A sample without valid data only reports a change of instance state and has no
               payload to read. */
            if (!infos[i].valid_data || o->value._length < sizeof(stamp_t))
                continue;
            /* Doubling keeps the copying rare: 65,536 entries first, then 131,072 and so on. */
            if (got_count == got_capacity) {
                got_capacity = got_capacity ? 2 * got_capacity : 65536;
                got_written = realloc(got_written, got_capacity * sizeof *got_written);
                got_latency = realloc(got_latency, got_capacity * sizeof *got_latency);
            }
            stamp_t s;
            /* Copied out because an octet buffer need not be aligned for a long long. */
            memcpy(&s, o->value._buffer, sizeof s);
            got_written[got_count] = s.written_ns;
            got_latency[got_count++] = now - s.written_ns;
        }
        /* Only after the loop, since the payload pointers reach into the lent buffers. */
        if (n > 0)
            dds_return_loan(r, samples, n);
    } while (serve_request(0, answer_latency));
    return 0;
}

/* -------------------------------------- a writer ahead of its reader */

static int flood(int size, int seconds) {
    const dds_entity_t w = endpoint(1, topic("Flood"), -1);
    if (w < 0)
        return failed("entities");
    if (!wait_matched(w, 1, 1))
        return failed("not matched");
    sleep_ms(500);
    unsigned char *payload = calloc((size_t)size + 1, 1);
    const long long end = mono_ns() + seconds * 1000000000LL;
    long long written = 0, timeouts = 0, peak = rss_bytes(), next_look = 0;
    for (long long now = mono_ns(); now < end; now = mono_ns()) {
        if (write_octets(w, payload, size))
            written++;
        else
            timeouts++;
        /* Reading the status file is slow beside a write, so memory is looked at no more than once
           every 10 ms. next_look starts at 0, which makes the first pass look at once. */
        if (now >= next_look) {
            const long long rss = rss_bytes();
            peak = rss > peak ? rss : peak;
            next_look = now + 10000000LL;
        }
    }
    const long long rss = rss_bytes();
    /* One last look catches growth since the latest one in the loop. */
    peak = rss > peak ? rss : peak;
    free(payload);
    say("FLOOD %lld %lld %lld\n", written, timeouts, peak);
    serve();
    return 0;
}

static int drain(int writers, int seconds) {
    const dds_entity_t r = endpoint(0, topic("Flood"), -1);
    const dds_entity_t ws = r < 0 ? -1 : data_wait(r);
    if (r < 0 || ws < 0)
        return failed("entities");
    /* Waits for every writer, so the rate is not measured while some have yet to join. */
    if (!wait_matched(r, 0, writers))
        return failed("not matched");
    say("READY\n");
    long long count = 0, first = 0;
    int told = 0;
    do {
        const int n = dds_waitset_wait(ws, NULL, 0, DDS_MSECS(20)) > 0 ? take(r) : 0;
        const long long now = mono_ns();
        /* The first batch only starts the clock and is not counted, as it arrived before the
           measured span. If 500 samples follow it over 2 seconds, the rate is 250 per second. */
        if (n > 0 && first == 0)
            first = now;
        else if (first != 0 && !told)
            count += n;
        /* The wait above ends within 20 ms even without data, so the span closes on time if the
           writers fall silent. The rate uses the time that really passed, not the seconds asked
           for. */
        if (first != 0 && !told && now - first >= seconds * 1000000000LL) {
            /* Told once, but the loop goes on taking until the input closes, so the writers are
               not left blocked by a full history. */
            told = 1;
            say("DRAINED %lld %.0f\n", count, (double)count * 1e9 / (double)(now - first));
        }
    } while (serve_once(0));
    return 0;
}

/* Keeps counts that serve as divisors, depths or array sizes at 1 or more. The argument is
   evaluated twice, so it must have no side effects. */
#define AT_LEAST_1(x) ((x) > 0 ? (x) : 1)
static int role_scale(const int a[PEER_ARGS]) { return scale(a[0], a[1]); }
static int role_triples(const int a[PEER_ARGS]) { return triples(AT_LEAST_1(a[0])); }
static int role_pub(const int a[PEER_ARGS]) { return pub(a[0]); }
static int role_sub(const int a[PEER_ARGS]) {
    (void)a;
    return sub();
}
static int role_ping(const int a[PEER_ARGS]) { return ping_pong(1, a[0], AT_LEAST_1(a[1]), a[2]); }
/* Accepts the same arguments as ping so both can be started alike; the replying side uses only the
   size. */
static int role_pong(const int a[PEER_ARGS]) { return ping_pong(0, a[0], AT_LEAST_1(a[1]), a[2]); }
static int role_stamped(const int a[PEER_ARGS]) {
    return stamped(AT_LEAST_1(a[0]), a[1], AT_LEAST_1(a[2]), a[3], AT_LEAST_1(a[4]));
}
static int role_stamp_reader(const int a[PEER_ARGS]) { return stamp_reader(AT_LEAST_1(a[0])); }
static int role_flood(const int a[PEER_ARGS]) { return flood(a[0], a[1]); }
static int role_drain(const int a[PEER_ARGS]) { return drain(AT_LEAST_1(a[0]), a[1]); }
static int role_write_take(const int a[PEER_ARGS]) { return write_take(a[0], AT_LEAST_1(a[1]), AT_LEAST_1(a[2])); }

int main(int argc, char **argv) {
    static const peer_role roles[] = {{"scale", role_scale},
                                      {"triples", role_triples},
                                      {"pub", role_pub},
                                      {"sub", role_sub},
                                      {"ping", role_ping},
                                      {"pong", role_pong},
                                      {"writetake", role_write_take},
                                      {"stamped", role_stamped},
                                      {"stampreader", role_stamp_reader},
                                      {"flood", role_flood},
                                      {"drain", role_drain}};
    /* The participant goes by address so that it can be filled in; topic() and the endpoints need
       it set before a role runs. */
    return peer_main(argc, argv, &participant, roles, sizeof roles / sizeof roles[0]);
}

/* The other vendor's side of the interoperability runs: a writer or a reader
 * written against the peer's public C API only, with the types its own IDL
 * compiler generated. It takes the same key=value arguments and prints the
 * same lines as our roles (tests/interop/OursRoles.cpp), so that the harness
 * treats both vendors alike:
 *
 *   READY                    entities created
 *   MATCHED                  the first remote endpoint matched
 *   UNMATCHED                a matched remote endpoint went
 *   INCOMPATIBLE POLICY      an incompatible-QoS status named POLICY
 *   GOT KEY X LENGTH ok|bad  a valid sample (LENGTH: blob bytes; bad: content)
 *   STATE KEY DISPOSED|NO_WRITERS  a sample without data
 *   PUB|SUB TOPIC TYPE RELIABILITY DURABILITY  a discovered remote endpoint
 *   SENT N                   the writer wrote N samples
 *   HELD N                   expire=: the most samples held before the wait
 *   TAKE N                   coherent=: one take gave N samples (their GOT
 *                            and STATE lines follow)
 *   NOGO                     go=1 and no GO came (see await_go)
 *   DONE
 */
#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "InteropTypes.h"
#include "dds/dds.h"

/* Exported by the library, declared in a header that does not stand alone. */
extern const dds_typeid_t *ddsi_typeinfo_complete_typeid(const dds_typeinfo_t *typeinfo);

#define MAX_TOPICS 64
#define MAX_ENDED 16

typedef struct options {
    const char *role, *type, *topic, *key, *partition, *iface, *peer, *sizes, *repartition, *leave;
    int deadline, latency, after, demote;
    int topics, reliable, durable, keepall, depth, xcdr, filter, count, period, lifecycle, lease, wait, slow, builtin,
        lookup, expect, states, hold, match, linger, delay, exclusive, delete_first, unmatch, go, coherent, tagtopic,
        lifespan, expire, settle, autodispose, bysource, stale, purge;
} options;

static options parse(int argc, char **argv) {
    options o = {.role = "reader",
                 .type = "shape",
                 .topic = "Square",
                 .key = "BLUE",
                 .partition = "",
                 .repartition = "",
                 .leave = "",
                 .after = 1500,
                 .demote = -1,
                 .iface = "lo",
                 .peer = "127.0.0.1",
                 .topics = 1,
                 .depth = 100,
                 .filter = -1,
                 .count = 1,
                 .wait = 5000,
                 .match = 1,
                 .linger = 300};
    for (int i = 1; i < argc; i++) {
        char *eq = strchr(argv[i], '=');
        if (eq == NULL)
            continue;
        *eq = '\0';
        const char *k = argv[i], *v = eq + 1;
        int n = atoi(v);
        if (!strcmp(k, "role"))
            o.role = v;
        else if (!strcmp(k, "type"))
            o.type = v;
        else if (!strcmp(k, "topic"))
            o.topic = v;
        else if (!strcmp(k, "key"))
            o.key = v;
        else if (!strcmp(k, "partition"))
            o.partition = v;
        else if (!strcmp(k, "repartition"))
            o.repartition = v;
        else if (!strcmp(k, "leave"))
            o.leave = v;
        else if (!strcmp(k, "deadline"))
            o.deadline = n;
        else if (!strcmp(k, "latency"))
            o.latency = n;
        else if (!strcmp(k, "after"))
            o.after = n;
        else if (!strcmp(k, "demote"))
            o.demote = n;
        else if (!strcmp(k, "iface"))
            o.iface = v;
        else if (!strcmp(k, "peer"))
            o.peer = v;
        else if (!strcmp(k, "topics"))
            o.topics = n < 1 ? 1 : (n > MAX_TOPICS ? MAX_TOPICS : n);
        else if (!strcmp(k, "reliable"))
            o.reliable = n;
        else if (!strcmp(k, "durable"))
            o.durable = n;
        else if (!strcmp(k, "keepall"))
            o.keepall = n;
        else if (!strcmp(k, "depth"))
            o.depth = n;
        else if (!strcmp(k, "xcdr"))
            o.xcdr = n;
        else if (!strcmp(k, "filter"))
            o.filter = n;
        else if (!strcmp(k, "count"))
            o.count = n;
        else if (!strcmp(k, "size"))
            o.sizes = v;
        else if (!strcmp(k, "period"))
            o.period = n;
        else if (!strcmp(k, "lifecycle"))
            o.lifecycle = n;
        else if (!strcmp(k, "lease"))
            o.lease = n;
        else if (!strcmp(k, "wait"))
            o.wait = n;
        else if (!strcmp(k, "slow"))
            o.slow = n;
        else if (!strcmp(k, "builtin"))
            o.builtin = n;
        else if (!strcmp(k, "lookup"))
            o.lookup = n;
        else if (!strcmp(k, "expect"))
            o.expect = n;
        else if (!strcmp(k, "states"))
            o.states = n;
        else if (!strcmp(k, "hold"))
            o.hold = n;
        else if (!strcmp(k, "delay"))
            o.delay = n;
        else if (!strcmp(k, "match"))
            o.match = n;
        else if (!strcmp(k, "linger"))
            o.linger = n;
        else if (!strcmp(k, "exclusive"))
            o.exclusive = n;
        else if (!strcmp(k, "delete"))
            o.delete_first = n;
        else if (!strcmp(k, "unmatch"))
            o.unmatch = n;
        else if (!strcmp(k, "go"))
            o.go = n;
        else if (!strcmp(k, "coherent"))
            o.coherent = n;
        else if (!strcmp(k, "tagtopic"))
            o.tagtopic = n;
        else if (!strcmp(k, "lifespan"))
            o.lifespan = n;
        else if (!strcmp(k, "expire"))
            o.expire = n;
        else if (!strcmp(k, "settle"))
            o.settle = n;
        else if (!strcmp(k, "autodispose"))
            o.autodispose = n;
        else if (!strcmp(k, "bysource"))
            o.bysource = n;
        else if (!strcmp(k, "stale"))
            o.stale = n;
        else if (!strcmp(k, "purge"))
            o.purge = n;
    }
    return o;
}

static void say(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
static void say(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vprintf(fmt, ap);
    va_end(ap);
    putchar('\n');
    fflush(stdout);
}

static int64_t now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

static void sleep_ms(int ms) { dds_sleepfor(DDS_MSECS(ms)); }

/* The peer's policy ids are its own enumeration: the lines carry names. */
static const char *policy_name(uint32_t id) {
    switch (id) {
        case DDS_DURABILITY_QOS_POLICY_ID:
            return "DURABILITY";
        case DDS_DEADLINE_QOS_POLICY_ID:
            return "DEADLINE";
        case DDS_LIVELINESS_QOS_POLICY_ID:
            return "LIVELINESS";
        case DDS_PARTITION_QOS_POLICY_ID:
            return "PARTITION";
        case DDS_RELIABILITY_QOS_POLICY_ID:
            return "RELIABILITY";
        case DDS_OWNERSHIP_QOS_POLICY_ID:
            return "OWNERSHIP";
        case DDS_DESTINATIONORDER_QOS_POLICY_ID:
            return "DESTINATION_ORDER";
        case DDS_LIFESPAN_QOS_POLICY_ID:
            return "LIFESPAN";
        case DDS_TYPE_CONSISTENCY_ENFORCEMENT_QOS_POLICY_ID:
            return "TYPE_CONSISTENCY";
        case DDS_DATA_REPRESENTATION_QOS_POLICY_ID:
            return "DATA_REPRESENTATION";
        default:
            return "OTHER";
    }
}

/* Every address and port stays on the namespace's loopback, or, with the
   two hosts, on the interface of the link between them (iface=, peer=). */
static dds_entity_t make_participant(const options *o) {
    char config[1024];
    snprintf(config, sizeof config,
             "<General><Interfaces><NetworkInterface name=\"%s\" multicast=\"true\"/></Interfaces>"
             "<AllowMulticast>true</AllowMulticast></General>"
             "<Discovery><ParticipantIndex>auto</ParticipantIndex>"
             "<Peers><Peer address=\"%s\"/></Peers>%s%d%s</Discovery>"
             "<Tracing><Verbosity>warning</Verbosity><OutputFile>stderr</OutputFile></Tracing>",
             o->iface, o->peer, o->lease > 0 ? "<LeaseDuration>" : "<!--", o->lease > 0 ? o->lease : 0,
             o->lease > 0 ? "ms</LeaseDuration>" : "-->");
    const dds_entity_t domain = dds_create_domain(0, config);
    if (domain < 0)
        return -1;
    const dds_entity_t pp = dds_create_participant(0, NULL, NULL);
    return pp;
}

static const dds_topic_descriptor_t *descriptor(const char *type) {
    if (!strcmp(type, "blob"))
        return &Blob_desc;
    if (!strcmp(type, "final"))
        return &FinalShape_desc;
    if (!strcmp(type, "appendable"))
        return &AppendableShape_desc;
    if (!strcmp(type, "mutable"))
        return &MutableShape_desc;
    if (!strcmp(type, "app"))
        return &App_desc;
    if (!strcmp(type, "rich"))
        return &RichShape_desc;
    if (!strcmp(type, "grow"))
        return &GrowShape_desc;
    if (!strcmp(type, "evolved"))
        return &EvolvedShape_desc;
    return &ShapeType_desc;
}

/* All shape types start with one layout: the key string, then x, y, size;
 * the members some have after those are left zero (empty, absent, or the
 * union's default case). */
typedef struct shape {
    char color[129];
    int32_t x, y, shapesize;
} shape;

static int is_blob(const options *o) { return !strcmp(o->type, "blob"); }

static dds_qos_t *endpoint_qos(const options *o) {
    dds_qos_t *q = dds_create_qos();
    dds_qset_reliability(q, o->reliable ? DDS_RELIABILITY_RELIABLE : DDS_RELIABILITY_BEST_EFFORT, DDS_SECS(10));
    dds_qset_durability(q, o->durable ? DDS_DURABILITY_TRANSIENT_LOCAL : DDS_DURABILITY_VOLATILE);
    /* What a transient-local writer keeps for late joiners is this history. */
    dds_qset_durability_service(q, 0, o->keepall ? DDS_HISTORY_KEEP_ALL : DDS_HISTORY_KEEP_LAST, o->depth,
                                DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED);
    dds_qset_history(q, o->keepall ? DDS_HISTORY_KEEP_ALL : DDS_HISTORY_KEEP_LAST, o->depth);
    if (o->partition[0] != '\0')
        dds_qset_partition1(q, o->partition);
    /* An unregistered instance has no writers; it is not disposed, unless
     * autodispose=1 asks for that. */
    dds_qset_writer_data_lifecycle(q, o->autodispose != 0);
    if (o->lease > 0)
        dds_qset_liveliness(q, DDS_LIVELINESS_AUTOMATIC, DDS_MSECS(o->lease));
    if (o->exclusive)
        dds_qset_ownership(q, DDS_OWNERSHIP_EXCLUSIVE);
    if (o->bysource)
        dds_qset_destination_order(q, DDS_DESTINATIONORDER_BY_SOURCE_TIMESTAMP);
    if (o->purge > 0)
        dds_qset_reader_data_lifecycle(q, DDS_MSECS(o->purge), DDS_MSECS(o->purge));
    /* coherent=N: sets of N samples, whole or not at all (the publisher's and
     * subscriber's policy; the endpoints ignore it). */
    if (o->coherent > 0)
        dds_qset_presentation(q, DDS_PRESENTATION_TOPIC, true, false);
    /* Durations below a second, the same on both sides: equal must match. */
    if (o->deadline > 0)
        dds_qset_deadline(q, DDS_MSECS(o->deadline));
    if (o->latency > 0)
        dds_qset_latency_budget(q, DDS_MSECS(o->latency));
    /* The writer's alone (a reader's is not announced). */
    if (o->lifespan > 0)
        dds_qset_lifespan(q, DDS_MSECS(o->lifespan));
    if (o->xcdr != 0) {
        dds_data_representation_id_t r = o->xcdr == 2 ? DDS_DATA_REPRESENTATION_XCDR2 : DDS_DATA_REPRESENTATION_XCDR1;
        dds_qset_data_representation(q, 1, &r);
    }
    return q;
}

static void topic_name(const options *o, int i, char *out, size_t size) {
    if (o->topics > 1)
        snprintf(out, size, "%s_%d", o->topic, i);
    else
        snprintf(out, size, "%s", o->topic);
}

static bool filter_passes(const void *sample, void *arg) { return ((const shape *)sample)->x > *(const int *)arg; }

static uint8_t blob_octet(int32_t id, uint32_t i) { return (uint8_t)((i * 31u + (uint32_t)id) & 0xffu); }

/* Prints the discovered endpoints of the other side on the builtin topic
 * (its own participant's endpoints are there too). */
static void print_builtin(dds_entity_t reader, dds_entity_t pp, const char *word) {
    dds_guid_t own;
    if (dds_get_guid(pp, &own) != 0)
        return;
    void *samples[16] = {0};
    dds_sample_info_t infos[16];
    int n = dds_take(reader, samples, infos, 16, 16);
    for (int i = 0; i < n; i++) {
        const dds_builtintopic_endpoint_t *e = samples[i];
        if (!infos[i].valid_data || memcmp(e->participant_key.v, own.v, 12) == 0)
            continue;
        dds_reliability_kind_t rk = DDS_RELIABILITY_BEST_EFFORT;
        dds_durability_kind_t dk = DDS_DURABILITY_VOLATILE;
        dds_duration_t block;
        dds_qget_reliability(e->qos, &rk, &block);
        dds_qget_durability(e->qos, &dk);
        say("%s %s %s %s %s", word, e->topic_name, e->type_name,
            rk == DDS_RELIABILITY_RELIABLE ? "RELIABLE" : "BEST_EFFORT",
            dk == DDS_DURABILITY_TRANSIENT_LOCAL ? "TRANSIENT_LOCAL" : "VOLATILE");
    }
    if (n > 0)
        dds_return_loan(reader, samples, n);
}

static void print_incompatible(dds_entity_t e, int writer, int *last) {
    uint32_t total = 0, id = 0;
    if (writer) {
        dds_offered_incompatible_qos_status_t s;
        if (dds_get_offered_incompatible_qos_status(e, &s) != 0)
            return;
        total = s.total_count;
        id = s.last_policy_id;
    } else {
        dds_requested_incompatible_qos_status_t s;
        if (dds_get_requested_incompatible_qos_status(e, &s) != 0)
            return;
        total = s.total_count;
        id = s.last_policy_id;
    }
    if ((int)total > *last) {
        *last = (int)total;
        say("INCOMPATIBLE %s", policy_name(id));
    }
}

static int matched(dds_entity_t e, int writer) {
    if (writer) {
        dds_publication_matched_status_t s;
        return dds_get_publication_matched_status(e, &s) == 0 ? (int)s.current_count : 0;
    }
    dds_subscription_matched_status_t s;
    return dds_get_subscription_matched_status(e, &s) == 0 ? (int)s.current_count : 0;
}

typedef struct side {
    options o;
    dds_entity_t pp, builtin;
    dds_entity_t topics[MAX_TOPICS], endpoints[MAX_TOPICS];
    /* With exclusive=1, the weaker writer that takes over once the first
     * writer is gone (delete=1). */
    dds_entity_t weaker;
    int said_matched, said_unmatched, last_matched, incompatible;
    int ended;
    char ended_keys[MAX_ENDED][160];
    dds_instance_state_t ended_states[MAX_ENDED];
} side;

static int ended_before(const side *s, const char *key, dds_instance_state_t state) {
    for (int i = 0; i < s->ended; i++)
        if (s->ended_states[i] == state && !strcmp(s->ended_keys[i], key))
            return 1;
    return 0;
}

/* A reader of several topics tells its match once each of its readers has
 * one: a writer that waits for it (go=1) writes every topic at once. */
static int every_reader_matched(const side *s) {
    for (int t = 0; t < s->o.topics; t++)
        if (matched(s->endpoints[t], 0) == 0)
            return 0;
    return 1;
}

/* Statuses and builtin data, looked at while waiting: the first match, a
 * matched remote endpoint gone (UNMATCHED), an incompatible QoS. */
static void poll_side(side *s, int writer) {
    const int current = matched(s->endpoints[0], writer);
    if (!s->said_matched && current > 0 && (writer || every_reader_matched(s))) {
        s->said_matched = 1;
        say("MATCHED");
    }
    if (current < s->last_matched) {
        s->said_unmatched = 1;
        say("UNMATCHED");
    }
    s->last_matched = current;
    print_incompatible(s->endpoints[0], writer, &s->incompatible);
    if (s->builtin > 0)
        print_builtin(s->builtin, s->pp, writer ? "SUB" : "PUB");
}

/* Sample x's blob size: size= is one size, or a comma-separated list the
   samples take in turn. */
static uint32_t blob_size(const options *o, int32_t x) {
    if (o->sizes == NULL)
        return 0;
    int n = 1;
    for (const char *c = o->sizes; *c; c++)
        n += *c == ',';
    const char *at = o->sizes;
    for (int i = 0; i < x % n; i++)
        at = strchr(at, ',') + 1;
    return (uint32_t)strtoul(at, NULL, 10);
}

/* The partition of the publisher or subscriber of the first endpoint
 * changed at run time; prints REPARTITIONED or REPARTITION_FAILED. */
static void repartition(side *s, const char *partition) {
    const dds_entity_t group = dds_get_parent(s->endpoints[0]);
    dds_qos_t *q = dds_create_qos();
    dds_return_t rc = dds_get_qos(group, q);
    if (rc == 0) {
        dds_qset_partition1(q, partition);
        rc = dds_set_qos(group, q);
    }
    dds_delete_qos(q);
    if (rc == 0)
        say("REPARTITIONED");
    else
        say("REPARTITION_FAILED %s", dds_strretcode(rc));
}

/* repartition=NAME: once the other side had time to learn of this one
 * (after=MS), the partition becomes NAME. */
static void repartition_at_start(side *s, int writer) {
    if (s->o.repartition[0] == '\0')
        return;
    for (const int64_t until = now_ms() + s->o.after; now_ms() < until;) {
        poll_side(s, writer);
        sleep_ms(5);
    }
    repartition(s, s->o.repartition);
}

static void write_one(side *s, int t, const char *key, int32_t x) {
    const options *o = &s->o;
    if (is_blob(o)) {
        Blob b;
        b.id = x;
        b.data._length = b.data._maximum = blob_size(o, x);
        b.data._buffer = malloc((size_t)b.data._length + 1);
        b.data._release = false;
        for (uint32_t i = 0; i < b.data._length; i++)
            b.data._buffer[i] = blob_octet(x, i);
        dds_write(s->endpoints[t], &b);
        free(b.data._buffer);
    } else {
        shape *v = calloc(1, descriptor(o->type)->m_size);
        if (v == NULL)
            return;
        snprintf(v->color, sizeof v->color, "%s", key);
        v->x = x;
        v->y = 2 * x;
        v->shapesize = 30;
        dds_write(s->endpoints[t], v);
        free(v);
    }
}

/* go=1: the harness writes GO on our standard input once the reader has
 * told its match. A volatile reader that learns of the writer only after the
 * writer learnt of it (discovery is not symmetric in time) starts after what
 * was written by then. 0 when no GO came before until, or the harness closed
 * our input without one. */
static int await_go(side *s, int64_t until) {
    char line[16];
    size_t len = 0;
    while (now_ms() < until) {
        poll_side(s, 1);
        struct pollfd in = {.fd = STDIN_FILENO, .events = POLLIN};
        if (poll(&in, 1, 5) <= 0)
            continue;
        char c = 0;
        if (read(STDIN_FILENO, &c, 1) != 1)
            return 0;
        if (c != '\n') {
            if (len < sizeof line - 1)
                line[len++] = c;
        } else if (len == 2 && !memcmp(line, "GO", 2)) {
            return 1;
        } else {
            len = 0;
        }
    }
    return 0;
}

static int run_writer(side *s) {
    const options *o = &s->o;
    repartition_at_start(s, 1);
    const int64_t start_by = now_ms() + o->wait;
    if (o->match) {
        while (!s->said_matched && now_ms() < start_by) {
            poll_side(s, 1);
            sleep_ms(5);
        }
        /* A writer of several topics writes once each has its reader: a
         * volatile writer's sample reaches only the readers matched by then. */
        for (int t = 1; t < o->topics && now_ms() < start_by; t++) {
            while (matched(s->endpoints[t], 1) == 0 && now_ms() < start_by)
                sleep_ms(5);
        }
    }
    if (o->go && !await_go(s, start_by)) {
        say("NOGO");
        return 5;
    }
    int sent = 0;
    /* The second instance of the life-cycle runs: the key with "_B" after it. */
    char second[129];
    snprintf(second, sizeof second, "%.126s_B", o->key);
    for (int i = 0; i < o->count; i++) {
        if (o->coherent > 0 && i % o->coherent == 0)
            dds_begin_coherent(s->endpoints[0]);
        for (int t = 0; t < o->topics; t++) {
            write_one(s, t, o->key, i);
            if (o->lifecycle)
                write_one(s, t, second, i);
        }
        if (o->coherent > 0 && (i % o->coherent == o->coherent - 1 || i == o->count - 1))
            dds_end_coherent(s->endpoints[0]);
        sent++;
        poll_side(s, 1);
        if (o->period > 0)
            sleep_ms(o->period);
    }
    if (o->lifecycle) {
        shape a, b;
        memset(&a, 0, sizeof a);
        memset(&b, 0, sizeof b);
        snprintf(a.color, sizeof a.color, "%s", o->key);
        snprintf(b.color, sizeof b.color, "%s", second);
        dds_dispose(s->endpoints[0], &a);
        dds_unregister_instance(s->endpoints[0], &b);
    }
    /* stale=1: the key disposed as of 2 s from now, then written as of 1 s
     * from now, after every write but before the dispose: by source
     * timestamp, that write must not bring the instance back. */
    if (o->stale && !is_blob(o)) {
        shape *v = calloc(1, descriptor(o->type)->m_size);
        if (v != NULL) {
            snprintf(v->color, sizeof v->color, "%s", o->key);
            dds_dispose_ts(s->endpoints[0], v, dds_time() + DDS_SECS(2));
            v->x = o->count;
            v->shapesize = 30;
            dds_write_ts(s->endpoints[0], v, dds_time() + DDS_SECS(1));
            free(v);
        }
    }
    /* settle=MS: what was written has that long to expire before a late
     * reader starts. */
    sleep_ms(o->settle);
    say("SENT %d", sent);
    /* Every topic's writer: one acknowledged says nothing of the others. */
    if (o->reliable) {
        const int64_t ack_until = now_ms() + o->wait;
        for (int t = 0; t < o->topics; t++) {
            const int64_t left = ack_until - now_ms();
            dds_wait_for_acks(s->endpoints[t], DDS_MSECS(left > 0 ? left : 0));
        }
    }
    int64_t until = now_ms() + (o->hold ? o->wait : o->linger);
    /* leave=NAME: the writer moves to partition NAME and writes as many
     * again, which no reader of the old partition may get. */
    if (o->leave[0] != '\0') {
        repartition(s, o->leave);
        for (int i = 0; i < o->count; i++) {
            write_one(s, 0, o->key, sent + i);
            poll_side(s, 1);
            sleep_ms(o->period > 20 ? o->period : 20);
        }
    }
    if (o->delete_first || o->demote >= 0) {
        /* The first writer goes, or (demote=N) its strength becomes N; the
         * weaker one, if any, writes on while it stays. */
        if (o->delete_first) {
            dds_delete(s->endpoints[0]);
            s->endpoints[0] = s->weaker;
        } else {
            dds_qos_t *q = dds_create_qos();
            dds_return_t rc = dds_get_qos(s->endpoints[0], q);
            if (rc == 0) {
                dds_qset_ownership_strength(q, o->demote);
                rc = dds_set_qos(s->endpoints[0], q);
            }
            dds_delete_qos(q);
            if (rc == 0)
                say("RESTRENGTHENED");
            else
                say("RESTRENGTH_FAILED %s", dds_strretcode(rc));
            s->endpoints[0] = s->weaker; /* the one that writes on; the domain's deletion takes both */
        }
        for (int i = sent; s->weaker > 0 && now_ms() < until; i++) {
            write_one(s, 0, o->key, i);
            sleep_ms(o->period > 20 ? o->period : 20);
        }
    }
    while (now_ms() < until) {
        poll_side(s, 1);
        sleep_ms(10);
    }
    return 0;
}

static void key_of(const side *s, const void *sample, char *out, size_t size, int32_t *x, int *len, int *ok) {
    *len = 0;
    *ok = 1;
    if (is_blob(&s->o)) {
        const Blob *b = sample;
        snprintf(out, size, "%d", (int)b->id);
        *x = b->id;
        *len = (int)b->data._length;
        for (uint32_t i = 0; i < b->data._length; i++)
            if (b->data._buffer[i] != blob_octet(b->id, i))
                *ok = 0;
    } else {
        const shape *v = sample;
        snprintf(out, size, "%s", v->color);
        *x = v->x;
    }
}

/* Prints one taken sample of topic t (tagtopic=1: "@" and t follow the key). */
static void print_sample(side *s, int t, const void *sample, const dds_sample_info_t *info, int *valid, int *invalid) {
    char key[160];
    int32_t x = 0;
    int len = 0, ok = 1;
    if (s->o.lookup) {
        /* The type came from the wire: its members are not ours to name. */
        snprintf(key, sizeof key, "?");
    } else {
        key_of(s, sample, key, sizeof key, &x, &len, &ok);
    }
    if (s->o.tagtopic)
        snprintf(key + strlen(key), sizeof key - strlen(key), "@%d", t);
    if (info->valid_data) {
        say("GOT %s %d %d %s", key, (int)x, len, ok ? "ok" : "bad");
        ++*valid;
    }
    /* A valid sample may carry the instance's end as well as a sample
     * without data does: each key's end is told once. */
    if (info->instance_state != DDS_ALIVE_INSTANCE_STATE && s->ended < MAX_ENDED &&
        !ended_before(s, key, info->instance_state)) {
        snprintf(s->ended_keys[s->ended], sizeof s->ended_keys[0], "%s", key);
        s->ended_states[s->ended++] = info->instance_state;
        say("STATE %s %s", key,
            info->instance_state == DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE ? "DISPOSED" : "NO_WRITERS");
        ++*invalid;
    }
}

#define MAX_TAKE 256

/* Takes one sample, or with coherent= all there are (a TAKE line first);
 * whether there was one. */
static int take_and_print(side *s, int t, int *valid, int *invalid) {
    void *samples[MAX_TAKE] = {0};
    dds_sample_info_t infos[MAX_TAKE];
    const int max = s->o.coherent > 0 ? MAX_TAKE : 1;
    int n = dds_take(s->endpoints[t], samples, infos, (size_t)max, (uint32_t)max);
    if (n <= 0)
        return 0;
    if (s->o.coherent > 0)
        say("TAKE %d", n);
    for (int i = 0; i < n; i++)
        print_sample(s, t, samples[i], &infos[i], valid, invalid);
    dds_return_loan(s->endpoints[t], samples, n);
    return 1;
}

/* The topic of a publication found on the builtin topic, once the type its
 * type information names is resolved through type lookup. */
static dds_entity_t lookup_topic(side *s, int64_t until) {
    dds_entity_t pubs = dds_create_reader(s->pp, DDS_BUILTIN_TOPIC_DCPSPUBLICATION, NULL, NULL);
    dds_entity_t topic = -1;
    while (topic < 0 && now_ms() < until) {
        void *samples[8] = {0};
        dds_sample_info_t infos[8];
        int n = dds_take(pubs, samples, infos, 8, 8);
        for (int i = 0; i < n && topic < 0; i++) {
            dds_builtintopic_endpoint_t *e = samples[i];
            const dds_typeinfo_t *ti = NULL;
            dds_typeobj_t *object = NULL;
            /* The publication's complete type object, asked of its participant
             * (this library cannot make a topic from a type object it learned:
             * once the type is resolved the topic takes the type it was built
             * with). */
            if (infos[i].valid_data && !strcmp(e->topic_name, s->o.topic) &&
                dds_builtintopic_get_endpoint_type_info(e, &ti) == 0 && ti != NULL &&
                dds_get_typeobj(s->pp, ddsi_typeinfo_complete_typeid(ti), DDS_SECS(3), &object) == DDS_RETCODE_OK) {
                dds_free_typeobj(object);
                topic = dds_create_topic(s->pp, descriptor(s->o.type), s->o.topic, NULL, NULL);
            }
        }
        if (n > 0)
            dds_return_loan(pubs, samples, n);
        sleep_ms(10);
    }
    dds_delete(pubs);
    return topic;
}

/* The valid samples the first topic's reader holds, read and not taken. */
static int held_count(side *s) {
    void *samples[MAX_TAKE] = {0};
    dds_sample_info_t infos[MAX_TAKE];
    int n = dds_read(s->endpoints[0], samples, infos, MAX_TAKE, MAX_TAKE);
    int valid = 0;
    for (int i = 0; i < n; i++)
        valid += infos[i].valid_data ? 1 : 0;
    if (n > 0)
        dds_return_loan(s->endpoints[0], samples, n);
    return valid;
}

/* expire=MS: reads without taking until the reader holds expect samples
 * ("HELD n", the most it held), then lets MS pass before it takes. */
static void hold_then_wait(side *s, int64_t until) {
    int most = 0;
    while (most < s->o.expect && now_ms() < until) {
        const int n = held_count(s);
        most = n > most ? n : most;
        poll_side(s, 0);
        sleep_ms(2);
    }
    say("HELD %d", most);
    for (const int64_t take_from = now_ms() + s->o.expire; now_ms() < take_from;) {
        poll_side(s, 0);
        sleep_ms(2);
    }
}

static int run_reader(side *s) {
    const options *o = &s->o;
    int valid = 0, invalid = 0;
    const int want_states = o->states;
    repartition_at_start(s, 0);
    int64_t until = now_ms() + o->wait;
    /* A reader that takes late sees how the instances ended on the samples
     * it still holds. It tells its match meanwhile: the writer may wait for
     * it. */
    for (const int64_t take_from = now_ms() + o->delay; now_ms() < take_from;) {
        poll_side(s, 0);
        sleep_ms(2);
    }
    if (o->expire > 0)
        hold_then_wait(s, until);
    while (now_ms() < until) {
        int took = 0;
        for (int t = 0; t < o->topics; t++)
            took |= take_and_print(s, t, &valid, &invalid);
        poll_side(s, 0);
        /* unmatch=1: not before a matched writer went. */
        if (o->expect > 0 && valid >= o->expect && invalid >= want_states && o->hold == 0 &&
            (s->said_unmatched || !o->unmatch))
            break;
        if (took && o->slow > 0)
            sleep_ms(o->slow);
        else if (!took)
            sleep_ms(2);
    }
    /* purge=MS: a second after the delay, whether the reader still knows
     * the key and the key with "_B" (HELD) or purged them (PURGED). */
    if (o->purge > 0 && !is_blob(o)) {
        sleep_ms(o->purge + 1000);
        char second[129];
        snprintf(second, sizeof second, "%.126s_B", o->key);
        const char *keys[] = {o->key, second};
        for (int i = 0; i < 2; i++) {
            shape *v = calloc(1, descriptor(o->type)->m_size);
            if (v == NULL)
                continue;
            snprintf(v->color, sizeof v->color, "%s", keys[i]);
            say("%s %s", dds_lookup_instance(s->endpoints[0], v) == DDS_HANDLE_NIL ? "PURGED" : "HELD", keys[i]);
            free(v);
        }
    }
    return 0;
}

int main(int argc, char **argv) {
    side s;
    memset(&s, 0, sizeof s);
    s.o = parse(argc, argv);
    s.incompatible = 0;
    const int writer = !strcmp(s.o.role, "writer");
    s.pp = make_participant(&s.o);
    if (s.pp < 0)
        return 2;
    if (s.o.builtin)
        s.builtin = dds_create_reader(
            s.pp, writer ? DDS_BUILTIN_TOPIC_DCPSSUBSCRIPTION : DDS_BUILTIN_TOPIC_DCPSPUBLICATION, NULL, NULL);
    dds_qos_t *q = endpoint_qos(&s.o);
    for (int t = 0; t < s.o.topics; t++) {
        char name[160];
        topic_name(&s.o, t, name, sizeof name);
        if (s.o.lookup && !writer) {
            s.topics[t] = lookup_topic(&s, now_ms() + s.o.wait);
        } else {
            s.topics[t] = dds_create_topic(s.pp, descriptor(s.o.type), name, NULL, NULL);
        }
        if (s.topics[t] < 0) {
            say("NOTOPIC %s", dds_strretcode(s.topics[t]));
            return 3;
        }
        if (!writer && s.o.filter >= 0)
            dds_set_topic_filter_and_arg(s.topics[t], filter_passes, &s.o.filter);
        if (writer) {
            dds_entity_t pub = dds_create_publisher(s.pp, q, NULL);
            dds_qset_ownership_strength(q, 10);
            s.endpoints[t] = dds_create_writer(pub, s.topics[t], q, NULL);
            if (t == 0 && s.o.exclusive) {
                dds_qset_ownership_strength(q, 1);
                s.weaker = dds_create_writer(pub, s.topics[t], q, NULL);
                if (s.weaker < 0)
                    s.endpoints[t] = s.weaker;
            }
        } else {
            dds_entity_t sub = dds_create_subscriber(s.pp, q, NULL);
            s.endpoints[t] = dds_create_reader(sub, s.topics[t], q, NULL);
        }
        if (s.endpoints[t] < 0) {
            say("NOENDPOINT %s", dds_strretcode(s.endpoints[t]));
            return 4;
        }
    }
    dds_delete_qos(q);
    say("READY");
    const int rc = writer ? run_writer(&s) : run_reader(&s);
    say("DONE");
    dds_delete(dds_get_parent(s.pp));
    return rc;
}

/*
 * Creates and deletes writers and readers at random while others keep talking, and reports the
 * memory in use after each round. In a peer process peerRole opens its participants, then in every
 * round replaces one endpoint of each and exercises all of them. soakRole starts several such
 * peers, kills and restarts some if asked, and prints a table of memory by the minute. One
 * generator, seeded by an argument, is handed through all the choices a peer makes.
 */
#include "net/ChurnRoles.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "dds_c/dds_c.h"
#include "net/NetTestSupport.h"

namespace nettest {

namespace {

DDS_Condition *asCondition(DDS_StatusCondition *c) { return reinterpret_cast<DDS_Condition *>(c); }
DDS_Condition *asCondition(DDS_ReadCondition *c) { return reinterpret_cast<DDS_Condition *>(c); }

// Listeners that count the events of their endpoint, whatever the status.
template <typename Endpoint, typename Status>
void count(void *data, Endpoint *, const Status *) {
    // data is the address of Endpoint::events, given as listener_data. One template serves every
    // callback, as the compiler deduces the endpoint and status types from the listener field it
    // is assigned to.
    ++*static_cast<long *>(data);
}

// One endpoint of a participant with everything an application hangs on
// it: a listener, a wait-set with the endpoint's status condition and (for
// a reader) a read condition, and sometimes a group of its own.
struct Endpoint {
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;
    DDS_Publisher *ownPublisher = nullptr;
    DDS_Subscriber *ownSubscriber = nullptr;
    DDS_WaitSet *waitset = nullptr;
    DDS_ReadCondition *readCondition = nullptr;
    // Its address is with the listener, so an Endpoint must not move while its endpoint exists.
    long events = 0;
    int written = 0;
    unsigned keys = 0;  // a writer's own keys: its instances go with it
};

struct Participant {
    DDS_DomainParticipant *participant = nullptr;
    DDS_Publisher *publisher = nullptr;
    DDS_Subscriber *subscriber = nullptr;
    std::vector<DDS_Topic *> topics;
    // Held by pointer, so that growing the vector leaves the addresses given to listeners valid.
    std::vector<std::unique_ptr<Endpoint>> slots;
};

// On failure it leaves what it made in e, where drop finds it by the pointers that aren't null.
bool makeWriter(Participant &p, Endpoint &e, std::mt19937 &random) {
    DDS_Publisher *publisher = p.publisher;
    if (random() % 4 == 0) {
        e.ownPublisher = DDS_DomainParticipant_create_publisher(p.participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        publisher = e.ownPublisher;
    }
    // Drawn by readers too, so some pairs on a topic don't match: a best-effort writer can't serve
    // a reliable reader, which is what the incompatible-QoS callbacks count.
    const bool reliable = random() % 2 == 0;
    e.keys = static_cast<unsigned>(random());
    e.writer = newWriter(publisher, p.topics[random() % p.topics.size()], [reliable](DDS_DataWriterQos &qos) {
        qos.reliability.kind = reliable ? DDS_RELIABLE_RELIABILITY_QOS : DDS_BEST_EFFORT_RELIABILITY_QOS;
        qos.history.kind = reliable ? DDS_KEEP_ALL_HISTORY_QOS : DDS_KEEP_LAST_HISTORY_QOS;
    });
    if (e.writer == nullptr) {
        return false;
    }
    DDS_DataWriterListener listener{};
    listener.listener_data = &e.events;
    listener.on_publication_matched = count;
    listener.on_offered_incompatible_qos = count;
    listener.on_liveliness_lost = count;
    DDS_StatusCondition *status = DDS_Entity_get_statuscondition(DDS_DataWriter_as_entity(e.writer));
    e.waitset = DDS_WaitSet_new();
    return DDS_DataWriter_set_listener(e.writer, &listener,
                                       DDS_PUBLICATION_MATCHED_STATUS | DDS_OFFERED_INCOMPATIBLE_QOS_STATUS |
                                           DDS_LIVELINESS_LOST_STATUS) == DDS_RETCODE_OK &&
           e.waitset != nullptr &&
           DDS_StatusCondition_set_enabled_statuses(status, DDS_PUBLICATION_MATCHED_STATUS) == DDS_RETCODE_OK &&
           DDS_WaitSet_attach_condition(e.waitset, asCondition(status)) == DDS_RETCODE_OK;
}

bool makeReader(Participant &p, Endpoint &e, std::mt19937 &random) {
    DDS_Subscriber *subscriber = p.subscriber;
    if (random() % 4 == 0) {
        e.ownSubscriber =
            DDS_DomainParticipant_create_subscriber(p.participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        subscriber = e.ownSubscriber;
    }
    const bool reliable = random() % 2 == 0;
    e.reader = newReader(subscriber, p.topics[random() % p.topics.size()], [reliable](DDS_DataReaderQos &qos) {
        qos.reliability.kind = reliable ? DDS_RELIABLE_RELIABILITY_QOS : DDS_BEST_EFFORT_RELIABILITY_QOS;
        qos.history.kind = reliable ? DDS_KEEP_ALL_HISTORY_QOS : DDS_KEEP_LAST_HISTORY_QOS;
    });
    if (e.reader == nullptr) {
        return false;
    }
    DDS_DataReaderListener listener = DDS_DataReaderListener_INITIALIZER;
    listener.listener_data = &e.events;
    listener.on_subscription_matched = count;
    listener.on_liveliness_changed = count;
    listener.on_sample_lost = count;
    listener.on_requested_incompatible_qos = count;
    DDS_StatusCondition *status = DDS_Entity_get_statuscondition(DDS_DataReader_as_entity(e.reader));
    // Covers every state, so that exercise, which takes by this condition, empties the reader.
    e.readCondition =
        DDS_DataReader_create_readcondition(e.reader, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE);
    e.waitset = DDS_WaitSet_new();
    return DDS_DataReader_set_listener(e.reader, &listener,
                                       DDS_SUBSCRIPTION_MATCHED_STATUS | DDS_LIVELINESS_CHANGED_STATUS |
                                           DDS_SAMPLE_LOST_STATUS | DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS) ==
               DDS_RETCODE_OK &&
           e.readCondition != nullptr && e.waitset != nullptr &&
           DDS_StatusCondition_set_enabled_statuses(status, DDS_DATA_AVAILABLE_STATUS) == DDS_RETCODE_OK &&
           DDS_WaitSet_attach_condition(e.waitset, asCondition(status)) == DDS_RETCODE_OK &&
           DDS_WaitSet_attach_condition(e.waitset, asCondition(e.readCondition)) == DDS_RETCODE_OK;
}

// Deletes what makeWriter or makeReader made, in one of the orders an
// application may choose: conditions off the wait-set first, or the
// wait-set deleted with them attached; the read condition on its own, or
// with the reader's contained entities; the endpoint, then its group.
bool drop(Participant &p, Endpoint &e, std::mt19937 &random) {
    // 0: detach the conditions, delete the wait-set, then the read condition. 1: delete the
    // wait-set with its conditions attached, then the read condition through the reader. 2: delete
    // the read condition and the endpoint first, the wait-set after them. An endpoint whose
    // pointers are all null passes through and gives true, as replace needs for a new slot.
    const unsigned order = random() % 3;
    bool ok = true;
    if (e.waitset != nullptr && order == 0) {
        DDS_ConditionSeq attached = DDS_SEQUENCE_INITIALIZER;
        ok = DDS_WaitSet_get_conditions(e.waitset, &attached) == DDS_RETCODE_OK;
        for (DDS_Long i = 0; ok && i < DDS_ConditionSeq_get_length(&attached); ++i) {
            ok = DDS_WaitSet_detach_condition(e.waitset, *DDS_ConditionSeq_get_reference(&attached, i)) ==
                 DDS_RETCODE_OK;
        }
        DDS_ConditionSeq_finalize(&attached);
    }
    if (e.waitset != nullptr && order != 2) {
        // The call stands before "&& ok", here and below, so an earlier failure doesn't skip a
        // deletion.
        ok = DDS_WaitSet_delete(e.waitset) == DDS_RETCODE_OK && ok;
        e.waitset = nullptr;
    }
    if (e.readCondition != nullptr) {
        // A reader can't be deleted while it has read conditions, so this comes before the reader
        // in each order.
        ok = (order == 1 ? DDS_DataReader_delete_contained_entities(e.reader)
                         : DDS_DataReader_delete_readcondition(e.reader, e.readCondition)) == DDS_RETCODE_OK &&
             ok;
    }
    if (e.writer != nullptr) {
        ok = DDS_Publisher_delete_datawriter(DDS_DataWriter_get_publisher(e.writer), e.writer) == DDS_RETCODE_OK && ok;
    }
    if (e.reader != nullptr) {
        ok =
            DDS_Subscriber_delete_datareader(DDS_DataReader_get_subscriber(e.reader), e.reader) == DDS_RETCODE_OK && ok;
    }
    // Last, a wait-set that still holds the conditions of the entity gone.
    if (e.waitset != nullptr) {
        ok = DDS_WaitSet_delete(e.waitset) == DDS_RETCODE_OK && ok;
    }
    // Only now is the group empty, and a publisher or subscriber that still holds endpoints can't
    // be deleted.
    if (e.ownPublisher != nullptr) {
        ok = DDS_DomainParticipant_delete_publisher(p.participant, e.ownPublisher) == DDS_RETCODE_OK && ok;
    }
    if (e.ownSubscriber != nullptr) {
        ok = DDS_DomainParticipant_delete_subscriber(p.participant, e.ownSubscriber) == DDS_RETCODE_OK && ok;
    }
    // Back to all null, so that the slot can be filled again and nothing is deleted twice.
    e = Endpoint{};
    return ok;
}

// What an application does with its endpoints between rounds: a writer
// writes a few samples of a handful of keys; a reader looks at its wait-set
// and takes what its read condition holds.
void exercise(Endpoint &e, int round) {
    const DDS_Duration_t now{0, 0};
    DDS_ConditionSeq active = DDS_SEQUENCE_INITIALIZER;
    // Zero timeout: this looks and goes on. The result is ignored, as a timeout is as good as an
    // active condition here.
    DDS_WaitSet_wait(e.waitset, &active, &now);
    DDS_ConditionSeq_finalize(&active);
    if (e.writer != nullptr) {
        auto *writer = DDS_KeyedStringDataWriter_narrow(e.writer);
        for (int i = 0; i < 3; ++i, ++e.written) {
            // Five keys per writer, three writes a round: the first round uses 0, 1, 2, the next
            // 3, 4, 0. With e.keys 7 and e.written 6 the key is k7-1.
            const std::string key = "k" + std::to_string(e.keys) + "-" + std::to_string(e.written % 5);
            DDS_KeyedStringDataWriter_write_string_w_key(writer, key.c_str(), std::to_string(round).c_str(),
                                                         &DDS_HANDLE_NIL);
        }
    }
    if (e.reader != nullptr) {
        auto *reader = DDS_KeyedStringDataReader_narrow(e.reader);
        DDS_KeyedStringSeq data = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        // Only a take that gives OK has a loan to return.
        if (DDS_KeyedStringDataReader_take_w_condition(reader, &data, &infos, DDS_LENGTH_UNLIMITED, e.readCondition) ==
            DDS_RETCODE_OK) {
            DDS_KeyedStringDataReader_return_loan(reader, &data, &infos);
        }
    }
}

// Draws the kind anew, so a slot may change from writer to reader. If drop fails, nothing is made
// and the slot stays empty.
bool replace(Participant &p, Endpoint &e, std::mt19937 &random) {
    return drop(p, e, random) && (random() % 2 == 0 ? makeWriter(p, e, random) : makeReader(p, e, random));
}

// On false the participant is left half built, and closing it is up to the caller. topics must be
// at least 1, since makeWriter and makeReader divide by their number.
bool openChurnParticipant(Participant &p, int domain, int topics, int slots, std::mt19937 &random) {
    p.participant = openParticipant(domain);
    if (p.participant == nullptr) {
        return false;
    }
    p.publisher = DDS_DomainParticipant_create_publisher(p.participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    p.subscriber = DDS_DomainParticipant_create_subscriber(p.participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    for (int t = 0; t < topics; ++t) {
        p.topics.push_back(keyedStringTopic(p.participant, ("Churn" + std::to_string(t)).c_str()));
        if (p.topics.back() == nullptr) {
            return false;
        }
    }
    for (int s = 0; s < slots; ++s) {
        p.slots.push_back(std::make_unique<Endpoint>());
        if (!replace(p, *p.slots.back(), random)) {
            return false;
        }
    }
    return p.publisher != nullptr && p.subscriber != nullptr;
}

// Needs an open participant. The results of drop are ignored: delete_contained_entities follows
// for what may be left, and has to come before the participant's own deletion.
void closeChurnParticipant(Participant &p, std::mt19937 &random) {
    for (auto &e : p.slots) {
        drop(p, *e, random);
    }
    DDS_DomainParticipant_delete_contained_entities(p.participant);
    DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), p.participant);
}

// Arguments: domain, participants, topics, slots, shortest and longest pause in ms, rounds (0 for
// no limit), seconds, seed. Returns 1 for too few arguments, 2 if opening failed, 3 if a
// replacement did.
int peerRole(int argc, char **argv) {
    if (argc < 10) {
        return 1;
    }
    const int domain = std::atoi(argv[1]);
    const int count = std::atoi(argv[2]);
    const int topics = std::max(1, std::atoi(argv[3]));
    const int slots = std::max(1, std::atoi(argv[4]));
    const int minMs = std::atoi(argv[5]);
    // Not below minMs, or the divisor of the pause below could be zero or negative.
    const int maxMs = std::max(minMs, std::atoi(argv[6]));
    const long rounds = std::atol(argv[7]);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atol(argv[8]));
    std::mt19937 random(static_cast<unsigned>(std::strtoul(argv[9], nullptr, 10)));
    std::vector<Participant> participants(static_cast<std::size_t>(count));
    int result = 0;
    for (Participant &p : participants) {
        if (!openChurnParticipant(p, domain, topics, slots, random)) {
            result = 2;
            break;
        }
    }
    for (long round = 1; result == 0 && (rounds == 0 || round <= rounds) && std::chrono::steady_clock::now() < end;
         ++round) {
        // Both ends are included: 1000 and 4000 give 1000 plus 0 to 3000.
        std::this_thread::sleep_for(std::chrono::milliseconds(minMs + random() % (maxMs - minMs + 1)));
        for (Participant &p : participants) {
            // The second half of the slots lives throughout: long-lived
            // endpoints see the others come and go.
            if (!replace(p, *p.slots[random() % ((p.slots.size() + 1) / 2)], random)) {
                result = 3;
            }
            for (auto &e : p.slots) {
                exercise(*e, static_cast<int>(round));
            }
        }
        // soakRole reads the round and the bytes in use back from this line, so their order
        // matters.
        say("MEMORY ROUND " + std::to_string(round) + " INUSE " + std::to_string(allocatorInUseBytes()) + " RSS " +
            std::to_string(residentKib()));
    }
    say(result == 0 ? "DONE" : "FAILED " + std::to_string(result));
    lingerUntilReleased(std::chrono::seconds(60));
    for (Participant &p : participants) {
        // After a failed opening, the participants behind it were never opened.
        if (p.participant != nullptr) {
            closeChurnParticipant(p, random);
        }
    }
    DDS_DomainParticipantFactory_finalize_instance();
    return result;
}

// The long run: the first two peers live throughout, the others (with
// KILLS) are killed and started again now and then, as a crashing
// application would be.
int soakRole(int argc, char **argv) {
    if (argc < 4) {
        return 1;
    }
    const int minutes = std::atoi(argv[1]);
    const int processes = std::max(2, std::atoi(argv[2]));
    const bool kills = std::atoi(argv[3]) != 0;
    // 1 to 200, never the domain 0 of the callback tests: pid 4321 gives 1 + 121 = 122.
    const std::string domain = std::to_string(1 + getpid() % 200);
    std::mt19937 random(static_cast<unsigned>(getpid()));
    const auto begin = std::chrono::steady_clock::now();
    // Every peer, a restarted one too, ends its rounds a minute after the
    // last reading, within the wait for them below.
    const auto peersEnd = begin + std::chrono::seconds(minutes * 60 + 60);
    // Each start gets the time that is left, so a peer started late ends with the others, and a
    // fresh seed. The numbers mean 4 participants, 20 topics, 6 slots, pauses of 1 to 4 seconds
    // and no limit on rounds.
    auto start = [&](int i) {
        const auto left =
            std::chrono::duration_cast<std::chrono::seconds>(peersEnd - std::chrono::steady_clock::now()).count();
        return spawnChild("churn-peer", {domain, "4", "20", "6", "1000", "4000", "0",
                                         std::to_string(std::max<long long>(1, left)), std::to_string(random() + i)});
    };
    std::vector<Child> peers;
    std::vector<std::chrono::steady_clock::time_point> killAt;
    for (int i = 0; i < processes; ++i) {
        peers.push_back(start(i));
        // 20 to 60 seconds from the start; the times of the first two only keep the indices equal.
        killAt.push_back(begin + std::chrono::seconds(20 + random() % 41));
    }
    std::printf("minute  rss_kib(a)  rss_kib(b)  inuse(a)  inuse(b)  restarts\n");
    // -1 until a peer's first MEMORY line, so an early row may show it.
    std::vector<long long> inuse(2, -1);
    long restarts = 0;
    // minute moves on only when its row is printed, and the bound is included: 3 minutes give 4
    // rows, 0 to 3.
    for (int minute = 0; minute <= minutes;) {
        const auto now = std::chrono::steady_clock::now();
        for (int i = 0; i < processes; ++i) {
            // Drain what each peer printed; keep the last count of the two
            // that live throughout.
            for (std::string line = peers[i].readLine(10); !line.empty(); line = peers[i].readLine(10)) {
                long long round = 0, bytes = 0;
                parse(line, round, bytes);
                if (i < 2 && line.rfind("MEMORY", 0) == 0) {
                    inuse[i] = bytes;
                }
            }
            if (kills && i >= 2 && now >= killAt[i]) {
                // SIGKILL can't be caught, so the peer closes nothing and the others have to find
                // out by themselves that it's gone. The wait comes before its Child is replaced by
                // the new one.
                kill(peers[i].pid, SIGKILL);
                peers[i].wait(10000);
                peers[i] = start(i);
                killAt[i] = now + std::chrono::seconds(20 + random() % 41);
                ++restarts;
            }
        }
        // Measured from begin, so a slow pass delays one row without shifting the schedule of the
        // later ones.
        if (now >= begin + std::chrono::minutes(minute)) {
            std::printf("%6d  %10lld  %10lld  %8lld  %8lld  %8ld\n", minute, residentKib(peers[0].pid),
                        residentKib(peers[1].pid), inuse[0], inuse[1], restarts);
            std::fflush(stdout);
            ++minute;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // All are released before the first wait, so they wind down side by side and not one after the
    // other.
    for (Child &peer : peers) {
        release(peer);
    }
    for (Child &peer : peers) {
        peer.wait(90000);
    }
    return 0;
}

}  // namespace

// Gives -1 for a role that isn't one of these two, a value that neither role returns.
int churnRole(const std::string &role, int argc, char **argv) {
    if (role == "churn-peer") {
        return peerRole(argc, argv);
    }
    if (role == "churn-soak") {
        return soakRole(argc, argv);
    }
    return -1;
}

}  // namespace nettest

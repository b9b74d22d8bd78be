/*
 * Runs one side of a flow-control test as a process of its own: flowControlRole picks a role by
 * name, and the role writes or reads keyed strings over DDS and returns an exit code. A role opens
 * a participant on the domain in argv[1], creates its topic and endpoint, waits until the peer is
 * matched, moves samples, and reports results and time stamps through say(). Writers and readers
 * share no memory; they agree through topic names, keys and values built the same way on both
 * sides. In the paced roles the flow controller must exist before the writer that names it, and a
 * warm-up sample must be acknowledged before the measured ones are written. Writers then wait for
 * acknowledgments and for the reader to leave, so that repairs stay possible to the end.
 */
#include "net/FlowControlRoles.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dds_c/dds_c.h"
#include "net/NetTestSupport.h"
#include "support/Fixture.h"

namespace nettest {

// The callback edits the QoS before the participant exists and answers whether the mode could be
// applied. The result is null when the participant could not be opened or the type could not be
// registered, so a caller has one check to make and nothing to clean up.
DDS_DomainParticipant *openKeyedStringParticipant(DDS_DomainId_t domain, const std::string &mode) {
    DDS_DomainParticipant *participant = openParticipant(domain, [&](DDS_DomainParticipantQos &qos) {
        if (mode == "default-small-queue") {
            // Default transports, with a shared-memory receive queue of two
            // messages: however many changes a datagram carries, a stopped
            // reader's queue fills within a few of them.
            return DDS_PropertyQosPolicyHelper_add_property(&qos.property,
                                                            "dds.transport.shmem.builtin.received_message_count_max",
                                                            "2", DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK;
        }
        if (mode == "udpv4" || mode == "shmem") {
            return discoverOnlyOver(&qos, kindFromName(mode));
        }
        // "default" leaves the QoS as it came; a mode not known here answers false.
        return mode == "default";
    });
    // Registration is per participant and has to come before any topic, because topics are created
    // by this type name.
    if (participant != nullptr && DDS_KeyedStringTypeSupport_register_type(
                                      participant, DDS_KeyedStringTypeSupport_get_type_name()) != DDS_RETCODE_OK) {
        // Nothing has been created in the participant yet, so the factory can delete it directly.
        DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), participant);
        participant = nullptr;
    }
    return participant;
}

void closeKeyedStringParticipant(DDS_DomainParticipant *participant) { closeParticipant(participant); }

namespace {

// Each repetition gets a topic of its own, "Flow0", "Flow1" and so on. The writer and reader
// processes build the same name from the same number, so endpoints of one repetition do not match
// those of the next.
DDS_Topic *topicOf(DDS_DomainParticipant *participant, int rep) {
    const std::string name = "Flow" + std::to_string(rep);
    return DDS_DomainParticipant_create_topic(participant, name.c_str(), DDS_KeyedStringTypeSupport_get_type_name(),
                                              &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
}

// Reliable, keeping all, and asynchronous on the controller named: the
// writers the paced roles make.
void pacedBy(DDS_DataWriterQos &qos, const char *controller) {
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    // Samples of one key can wait on the controller together; keeping just the last would let a
    // later one replace an earlier one before it is sent.
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    // The controller named below takes effect with asynchronous publishing; a synchronous writer
    // sends from the writing thread.
    qos.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
    // The QoS owns this string: the old name is freed before it is replaced, and the new one is a
    // copy that finalizing the QoS can free.
    DDS_PublishModeQosPolicy_free_name(&qos.publish_mode);
    qos.publish_mode.flow_controller_name = DDS_String_dup(controller);
}

// Acknowledged, a first sample of each writer shows the reader knows it:
// the samples that follow arrive as they are sent, not as repairs of what a
// reader still unaware of the writer dropped. An on-demand controller is
// triggered to let the samples go.
bool warmUp(std::initializer_list<DDS_DataWriter *> writers, DDS_FlowController *trigger) {
    const DDS_Duration_t wait{60, 0};
    for (DDS_DataWriter *w : writers) {
        // The key "warm" sets these samples apart from the measured "k" ones, and the paced and
        // scheduling readers leave them out of their counts.
        DDS_KeyedStringDataWriter_write_string_w_key(DDS_KeyedStringDataWriter_narrow(w), "warm", "", &DDS_HANDLE_NIL);
    }
    // Triggered once the writers have all written, so that one trigger can serve them together.
    if (trigger != nullptr) {
        DDS_FlowController_trigger_flow(trigger);
    }
    // A loop of its own: waiting inside the first loop would wait on a sample that an on-demand
    // controller has not yet been triggered to release, and would run into the timeout.
    for (DDS_DataWriter *w : writers) {
        if (DDS_DataWriter_wait_for_acknowledgments(w, &wait) != DDS_RETCODE_OK) {
            return false;
        }
    }
    return true;
}

// Arguments after the domain: transport mode, writer index, instances, rounds, pause in
// milliseconds, repetitions. Each round writes one sample to each instance, so 3 instances and 5
// rounds make 15 samples a repetition. Exit codes tell the step that failed: 1 arguments, 2
// participant, 3 writer, 4 match.
int writerRole(int argc, char **argv) {
    if (argc < 8) {
        return 1;
    }
    const std::string mode = argv[2];
    const int index = std::atoi(argv[3]);
    const int instances = std::atoi(argv[4]);
    const int rounds = std::atoi(argv[5]);
    const int paceMs = std::atoi(argv[6]);
    const int reps = std::atoi(argv[7]);
    DDS_DomainParticipant *participant = openKeyedStringParticipant(std::atoi(argv[1]), mode);
    if (participant == nullptr) {
        return 2;
    }
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    for (int rep = 0; rep < reps && publisher != nullptr; ++rep) {
        DDS_Topic *topic = topicOf(participant, rep);
        DDS_DataWriter *dw = newWriter(publisher, topic, [&](DDS_DataWriterQos &qos) {
            qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
            // Together with the same setting on the reader, this lets a reader that learns of the
            // writer late still receive what the history holds.
            qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
            // The depth counts per instance. A reader that falls behind by more than five rounds
            // can miss older values, but the final round stays in the history and can still be
            // repaired.
            qos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
            qos.history.depth = 5;
        });
        auto *writer = DDS_KeyedStringDataWriter_narrow(dw);
        if (writer == nullptr) {
            return 3;
        }
        if (!awaitMatched(dw)) {
            return 4;
        }
        for (int round = 0; round < rounds; ++round) {
            // The value is the round number, which is how the reader recognises the last round.
            const std::string value = std::to_string(round);
            for (int i = 0; i < instances; ++i) {
                // The index keeps the keys of several writer processes apart: writer 1 with three
                // instances writes "w1-0", "w1-1" and "w1-2".
                const std::string key = "w" + std::to_string(index) + "-" + std::to_string(i);
                DDS_KeyedStringDataWriter_write_string_w_key(writer, key.c_str(), value.c_str(), &DDS_HANDLE_NIL);
            }
            if (round == 0) {
                // Acknowledged, the first round shows the reader knows
                // this writer too: what comes next is not sent to a reader
                // that still drops it.
                const DDS_Duration_t first{10, 0};
                // The result is not looked at: after ten seconds at the latest the role reports
                // and goes on streaming.
                DDS_DataWriter_wait_for_acknowledgments(dw, &first);
                say("STREAMING " + std::to_string(rep));
            }
            // The pause falls between rounds, not samples, so the instances of one round go out as
            // a burst.
            std::this_thread::sleep_for(std::chrono::milliseconds(paceMs));
        }
        const DDS_Duration_t wait{10, 0};
        // The return code is printed as a number, 0 being DDS_RETCODE_OK; a timeout is reported
        // and does not end the role.
        say("ACKED " + std::to_string(rep) + " " + std::to_string(DDS_DataWriter_wait_for_acknowledgments(dw, &wait)));
        // The writer keeps its history alive for repairs until the reader has gone, or for thirty
        // seconds.
        awaitUnmatched(dw, std::chrono::seconds(30));
        // The writer goes before its topic, since a topic still in use by an endpoint cannot be
        // deleted.
        DDS_Publisher_delete_datawriter(publisher, dw);
        DDS_DomainParticipant_delete_topic(participant, topic);
    }
    closeKeyedStringParticipant(participant);
    return 0;
}

// Counterpart of writerRole for one or more writer processes. Arguments after the domain:
// transport mode, a comma-separated list with the instance count of each writer, rounds,
// repetitions. It takes samples until each key shows the last round and the samples taken or lost
// account for those written.
int readerRole(int argc, char **argv) {
    if (argc < 6) {
        return 1;
    }
    std::vector<int> instances;
    {
        std::stringstream list(argv[3]);
        for (std::string n; std::getline(list, n, ',');) {
            instances.push_back(std::atoi(n.c_str()));
        }
    }
    const int rounds = std::atoi(argv[4]);
    const int reps = std::atoi(argv[5]);
    long long written = 0;
    int keys = 0;
    // With the list "2,3" and 4 rounds there are 5 keys and 8 + 12 = 20 samples. The cast comes
    // before the multiplication, so that the product is not computed in int.
    for (int n : instances) {
        written += static_cast<long long>(n) * rounds;
        keys += n;
    }
    // Rounds count from zero: 4 rounds end with the value "3".
    const std::string last = std::to_string(rounds - 1);
    DDS_DomainParticipant *participant = openKeyedStringParticipant(std::atoi(argv[1]), argv[2]);
    if (participant == nullptr) {
        return 2;
    }
    DDS_Subscriber *subscriber =
        DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    for (int rep = 0; rep < reps && subscriber != nullptr; ++rep) {
        DDS_Topic *topic = topicOf(participant, rep);
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        DDS_Subscriber_get_default_datareader_qos(subscriber, &qos);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        // The reader replaces nothing in its own cache, so a sample missing from the count was not
        // displaced there by a newer one.
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        DDS_DataReader *dr = topic != nullptr ? DDS_Subscriber_create_datareader(
                                                    subscriber, DDS_Topic_as_topicdescription(topic), &qos, nullptr, 0)
                                              : nullptr;
        DDS_DataReaderQos_finalize(&qos);
        auto *reader = DDS_KeyedStringDataReader_narrow(dr);
        if (reader == nullptr) {
            return 3;
        }
        // One writer is expected for each entry of the list; READY is not said before they are all
        // matched.
        if (!awaitMatched(dr, static_cast<DDS_Long>(instances.size()))) {
            return 4;
        }
        say("READY " + std::to_string(rep));
        // Samples of one instance come in the order written, so overwriting leaves the newest
        // value received for each key.
        std::map<std::string, std::string> latest;
        long long samples = 0;
        DDS_SampleLostStatus lost;
        DDS_SampleLostStatus_initialize(&lost);
        // Counts the keys whose newest value is that of the last round; a key not heard of yet is
        // not in the map and so does not count.
        const auto settled = [&] {
            int complete = 0;
            for (const auto &[key, value] : latest) {
                complete += value == last ? 1 : 0;
            }
            return complete;
        };
        // The condition does the reading itself: each poll takes what has come in and then judges.
        // Its outcome is not checked, since the REP line below shows how far the reader got within
        // thirty seconds.
        ddstest::waitFor(
            [&] {
                DDS_KeyedStringSeq data = DDS_SEQUENCE_INITIALIZER;
                DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
                if (DDS_KeyedStringDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                                   DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
                    for (DDS_Long i = 0; i < DDS_KeyedStringSeq_get_length(&data); ++i) {
                        // A sample without valid data tells of a change of instance state alone;
                        // its key and value fields must not be read.
                        if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                            const DDS_KeyedString *s = DDS_KeyedStringSeq_get_reference(&data, i);
                            latest[s->key] = s->value;
                            ++samples;
                        }
                    }
                    // The sequences are on loan from the reader and must go back after a
                    // successful take; the strings in them are not to be used after this.
                    DDS_KeyedStringDataReader_return_loan(reader, &data, &infos);
                }
                // The total is cumulative over the reader's life, so it is read afresh and not
                // added up. With 20 written, 17 taken and 3 reported lost, the sum is 20 and
                // nothing is left to wait for.
                DDS_DataReader_get_sample_lost_status(dr, &lost);
                return settled() == keys && samples + lost.total_count >= written;
            },
            std::chrono::seconds(30));
        say("REP " + std::to_string(rep) + " LAST " + std::to_string(settled()) + " SAMPLES " +
            std::to_string(samples) + " LOST " + std::to_string(lost.total_count) + " REASON " +
            std::to_string(lost.last_reason));
        DDS_SampleLostStatus_finalize(&lost);
        DDS_Subscriber_delete_datareader(subscriber, dr);
        DDS_DomainParticipant_delete_topic(participant, topic);
    }
    closeKeyedStringParticipant(participant);
    return 0;
}

// A steady clock does not jump when the wall clock is set. On Linux its origin is common to the
// processes of one machine, so stamps from a writer process and a reader process can be compared.
std::int64_t monotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Sample i of a paced run: its number, then 'x' up to size characters.
std::string pacedValue(int i, int size) {
    std::string v = std::to_string(i);
    // A number longer than the size is kept whole: item 12 at size 6 is "12xxxx", item 1234 at
    // size 3 is "1234".
    if (static_cast<int>(v.size()) < size) {
        v.resize(static_cast<std::size_t>(size), 'x');
    }
    return v;
}

// The paced, asynchronous and repair writers all write pacedValue samples with key "k" here, so
// pacedReaderRole can take from each of them.
const char *const kPacedTopic = "Paced";

// Arguments after the domain: mode, samples, size, bucket size, tokens added per period, period in
// milliseconds, bytes per token, hold in milliseconds and, optionally, a limit on the writer's
// history. A period of zero or less makes the controller on-demand: the samples are written, held
// for the given time and then released by a trigger.
int pacedWriterRole(int argc, char **argv) {
    if (argc < 10) {
        return 1;
    }
    const int samples = std::atoi(argv[3]);
    const int size = std::atoi(argv[4]);
    const int periodMs = std::atoi(argv[7]);
    const int holdMs = std::atoi(argv[9]);
    const int maxSamples = argc > 10 ? std::atoi(argv[10]) : 0;
    DDS_DomainParticipant *participant = openKeyedStringParticipant(std::atoi(argv[1]), argv[2]);
    if (participant == nullptr) {
        return 2;
    }
    DDS_FlowControllerProperty_t property = DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT;
    property.token_bucket.max_tokens = std::atoi(argv[5]);
    property.token_bucket.tokens_added_per_period = std::atoi(argv[6]);
    // Minus one stands for unlimited: tokens not spent in a period are gone at its end and do not
    // add up to a later burst.
    property.token_bucket.tokens_leaked_per_period = -1;
    // A period of 1500 ms splits into 1 second and 500 * 1000000 = 500000000 nanoseconds.
    // Otherwise the period is infinite, so tokens come from trigger_flow alone.
    property.token_bucket.period = periodMs > 0 ? DDS_Duration_t{periodMs / 1000, (periodMs % 1000) * 1000000u}
                                                : DDS_Duration_t{0x7fffffff, 0x7fffffffu};
    property.token_bucket.bytes_per_token = std::atoi(argv[8]);
    // Created before the writer, whose QoS refers to it by the name "paced".
    DDS_FlowController *controller = DDS_DomainParticipant_create_flowcontroller(participant, "paced", &property);
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_Topic *topic = keyedStringTopic(participant, kPacedTopic);
    DDS_DataWriter *dw = newWriter(publisher, topic, [&](DDS_DataWriterQos &qos) {
        pacedBy(qos, "paced");
        // With a limited history a write gives up after 100 ms, which the loop below counts and
        // retries; without one, it may block up to thirty seconds.
        qos.reliability.max_blocking_time = maxSamples > 0 ? DDS_Duration_t{0, 100000000} : DDS_Duration_t{30, 0};
        if (maxSamples > 0) {
            qos.resource_limits.max_samples = maxSamples;
            // The limits have to agree with each other or the writer is not created: the samples
            // per instance and the initial samples may not exceed the maximum, nor may the
            // heartbeats per maximum of samples, which one satisfies even for a limit of one.
            qos.resource_limits.max_samples_per_instance = maxSamples;
            qos.resource_limits.initial_samples = std::min(qos.resource_limits.initial_samples, maxSamples);
            qos.protocol.rtps_reliable_writer.heartbeats_per_max_samples = 1;
        }
    });
    auto *writer = DDS_KeyedStringDataWriter_narrow(dw);
    if (controller == nullptr || writer == nullptr) {
        return 3;
    }
    if (!awaitMatched(dw)) {
        return 4;
    }
    const DDS_Duration_t wait{60, 0};
    // A periodic controller gains tokens by itself; just the on-demand one has to be triggered for
    // the warm-up.
    if (!warmUp({dw}, periodMs <= 0 ? controller : nullptr)) {
        return 5;
    }
    // A write that times out for want of room is tried again: the sample
    // is the writer's until the history takes it.
    int timeouts = 0;
    // The index moves on success alone, so a retried sample keeps its number and the reader sees
    // no gap. A thousand timeouts in total, about 100 seconds at 100 ms each, end the loop.
    for (int i = 0; i < samples && timeouts < 1000;) {
        const DDS_ReturnCode_t rc =
            DDS_KeyedStringDataWriter_write_string_w_key(writer, "k", pacedValue(i, size).c_str(), &DDS_HANDLE_NIL);
        if (rc == DDS_RETCODE_TIMEOUT) {
            ++timeouts;
        } else if (rc != DDS_RETCODE_OK) {
            return 6;
        } else {
            ++i;
        }
    }
    say("TIMEOUTS " + std::to_string(timeouts));
    // Stamped when the last write has returned, which can be well before the controller lets the
    // last sample go.
    say("WRITTEN " + std::to_string(monotonicNs()));
    if (periodMs <= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
        // Stamped before the trigger, so that what the trigger releases cannot arrive with an
        // earlier time.
        say("TRIGGER " + std::to_string(monotonicNs()));
        if (DDS_FlowController_trigger_flow(controller) != DDS_RETCODE_OK) {
            return 7;
        }
    }
    say("ACKED " + std::to_string(DDS_DataWriter_wait_for_acknowledgments(dw, &wait)));
    awaitUnmatched(dw, std::chrono::seconds(30));
    closeKeyedStringParticipant(participant);
    return 0;
}

// Arguments after the domain: mode, samples expected, size. It reports how many measured samples
// came, when the first and last were taken, and how many had the expected content in the expected
// place.
int pacedReaderRole(int argc, char **argv) {
    if (argc < 5) {
        return 1;
    }
    const int samples = std::atoi(argv[3]);
    const int size = std::atoi(argv[4]);
    DDS_DomainParticipant *participant = openKeyedStringParticipant(std::atoi(argv[1]), argv[2]);
    if (participant == nullptr) {
        return 2;
    }
    DDS_Subscriber *subscriber =
        DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    DDS_Topic *topic = keyedStringTopic(participant, kPacedTopic);
    DDS_DataReader *dr = newReader(subscriber, topic, [](DDS_DataReaderQos &qos) {
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    });
    auto *reader = DDS_KeyedStringDataReader_narrow(dr);
    if (reader == nullptr) {
        return 3;
    }
    if (!awaitMatched(dr)) {
        return 4;
    }
    say("READY");
    int arrived = 0;
    int intact = 0;
    std::int64_t first = 0;
    std::int64_t last = 0;
    // The limit covers the warm-up and any hold of the writer as well, as it starts right after
    // the match.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (arrived < samples && std::chrono::steady_clock::now() < deadline) {
        DDS_KeyedStringSeq data = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        if (DDS_KeyedStringDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                           DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
            // One stamp serves the whole batch: samples taken together count as having arrived
            // together.
            const std::int64_t now = monotonicNs();
            for (DDS_Long i = 0; i < DDS_KeyedStringSeq_get_length(&data); ++i) {
                const DDS_KeyedString *s = DDS_KeyedStringSeq_get_reference(&data, i);
                // Passes over the warm-up sample, and over samples that carry no data.
                if (!DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data || std::string(s->key) != "k") {
                    continue;
                }
                first = arrived == 0 ? now : first;
                last = now;
                // The number expected is the count so far, so this checks order as well as
                // content. If 0 is followed by 2, the 2 is compared with item 1 and does not count
                // as intact, nor do those after it.
                intact += pacedValue(arrived, size) == s->value ? 1 : 0;
                ++arrived;
            }
            DDS_KeyedStringDataReader_return_loan(reader, &data, &infos);
        } else {
            // Polls each millisecond while nothing is there, which sets about how finely arrivals
            // can be timed.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    say("ARRIVED " + std::to_string(arrived) + " FIRST " + std::to_string(first) + " LAST " + std::to_string(last) +
        " INTACT " + std::to_string(intact));
    closeKeyedStringParticipant(participant);
    return 0;
}

// The process's asynchronous publisher threads, by their name.
int asyncThreads() {
    int count = 0;
    std::error_code ec;
    // Linux lists each thread of the process as a directory here. With the error code given, a
    // directory that cannot be opened yields an empty range instead of an exception.
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        // Compares just the start of the name, as the kernel cuts thread names short. A thread
        // that ends between the listing and the read yields no line and is not counted.
        count += std::getline(comm, name) && name.rfind("rAsyn", 0) == 0 ? 1 : 0;
    }
    return count;
}

// Asynchronous on the on-demand controller "held".
void holdOnDemand(DDS_DataWriterQos &qos) { pacedBy(qos, "held"); }

// Follows asynchronous publishing through its life: a publisher that refuses it, the thread count
// around the creation of a writer, deletion with samples still held, then hold, trigger,
// publication and teardown. Arguments after the domain: samples and size.
int asyncWriterRole(int argc, char **argv) {
    if (argc < 4) {
        return 1;
    }
    const int samples = std::atoi(argv[2]);
    const int size = std::atoi(argv[3]);
    DDS_DomainParticipant *participant = openKeyedStringParticipant(std::atoi(argv[1]), "default");
    if (participant == nullptr) {
        return 2;
    }
    DDS_FlowControllerProperty_t property = DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT;
    // Unlimited tokens with an infinite period: nothing leaves between triggers, and one trigger
    // lets go of whatever is queued, however many samples that is.
    property.token_bucket = {-1, -1, -1, DDS_Duration_t{0x7fffffff, 0x7fffffffu}, -1};
    DDS_FlowController *controller = DDS_DomainParticipant_create_flowcontroller(participant, "held", &property);
    DDS_Topic *topic = keyedStringTopic(participant, kPacedTopic);
    DDS_PublisherQos syncOnly;
    DDS_PublisherQos_initialize(&syncOnly);
    DDS_DomainParticipant_get_default_publisher_qos(participant, &syncOnly);
    // A publisher set up this way has no asynchronous publishing to offer, so creating a writer
    // that asks for it is expected to fail.
    syncOnly.asynchronous_publisher.disable_asynchronous_write = DDS_BOOLEAN_TRUE;
    DDS_Publisher *refusing = DDS_DomainParticipant_create_publisher(participant, &syncOnly, nullptr, 0);
    DDS_PublisherQos_finalize(&syncOnly);
    // Says 1 when the publisher was created but the writer was not; a publisher that could not be
    // created gives 0, so that it is not mistaken for a refusal.
    say("REFUSED " + std::to_string(refusing != nullptr && newWriter(refusing, topic, holdOnDemand) == nullptr));
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    // Counted on either side of the writer's creation: the difference is the threads that came
    // with the first asynchronous writer.
    say("THREADS " + std::to_string(asyncThreads()));
    DDS_DataWriter *dw = newWriter(publisher, topic, holdOnDemand);
    say("THREADS " + std::to_string(asyncThreads()));
    auto *writer = DDS_KeyedStringDataWriter_narrow(dw);
    if (controller == nullptr || writer == nullptr) {
        return 3;
    }
    if (!awaitMatched(dw)) {
        return 4;
    }
    // A writer deleted with samples its controller still holds drops them.
    DDS_DataWriter *dropped = newWriter(publisher, topic, holdOnDemand);
    if (dropped == nullptr || !awaitMatched(dropped)) {
        return 4;
    }
    // Written without a trigger, so the three samples are still with the controller when the
    // writer is deleted. Their key is not "k", so the paced reader would not count them.
    for (int i = 0; i < 3; ++i) {
        DDS_KeyedStringDataWriter_write_string_w_key(DDS_KeyedStringDataWriter_narrow(dropped), "dropped", "",
                                                     &DDS_HANDLE_NIL);
    }
    say("DROPPED " + std::to_string(DDS_Publisher_delete_datawriter(publisher, dropped)));
    const DDS_Duration_t wait{60, 0};
    // Comes after the deletion above because it triggers the same controller, which would have
    // released the other writer's samples too.
    if (!warmUp({dw}, controller)) {
        return 5;
    }
    for (int i = 0; i < samples; ++i) {
        if (DDS_KeyedStringDataWriter_write_string_w_key(writer, "k", pacedValue(i, size).c_str(), &DDS_HANDLE_NIL) !=
            DDS_RETCODE_OK) {
            return 6;
        }
    }
    // Held by the controller, the samples are not published yet.
    const DDS_Duration_t brief{0, 300000000};
    // Both waits, on the writer and on its publisher, should run out after 300 ms; a code of 0
    // here would mean the samples had left before the trigger.
    say("HELD " + std::to_string(DDS_DataWriter_wait_for_asynchronous_publishing(dw, &brief)) + " " +
        std::to_string(DDS_Publisher_wait_for_asynchronous_publishing(publisher, &brief)));
    DDS_FlowController_trigger_flow(controller);
    // Published means sent by the asynchronous thread. That the reader has the samples is what the
    // wait for acknowledgments below adds.
    say("PUBLISHED " + std::to_string(DDS_DataWriter_wait_for_asynchronous_publishing(dw, &wait)) + " " +
        std::to_string(DDS_Publisher_wait_for_asynchronous_publishing(publisher, &wait)));
    say("ACKED " + std::to_string(DDS_DataWriter_wait_for_acknowledgments(dw, &wait)));
    awaitUnmatched(dw, std::chrono::seconds(30));
    // The writer is deleted first because a publisher that still contains one cannot be. The
    // threads are counted afterwards, while the participant still exists, to show whether they end
    // with the publisher.
    const bool deleted = DDS_Publisher_delete_datawriter(publisher, dw) == DDS_RETCODE_OK &&
                         DDS_DomainParticipant_delete_publisher(participant, publisher) == DDS_RETCODE_OK;
    say("GONE " + std::to_string(deleted) + " THREADS " + std::to_string(asyncThreads()));
    closeKeyedStringParticipant(participant);
    return 0;
}

// Shows that a repair has to be paid for with a token like a first send. The sample's first send
// is lost on purpose, and the repair must then wait for a second trigger. UDP is the one transport
// used, since the loss is produced by dropping UDP packets.
int repairWriterRole(int argc, char **argv) {
    if (argc < 2) {
        return 1;
    }
    const int domain = std::atoi(argv[1]);
    DDS_DomainParticipant *participant = openKeyedStringParticipant(domain, "udpv4");
    if (participant == nullptr) {
        return 2;
    }
    // One token a trigger, in a bucket of one.
    DDS_FlowControllerProperty_t property = DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT;
    // No token leaks away, but the bucket holds just one: triggers given while a token lies unused
    // do not add up.
    property.token_bucket = {1, 1, 0, DDS_Duration_t{0x7fffffff, 0x7fffffffu}, -1};
    DDS_FlowController *controller = DDS_DomainParticipant_create_flowcontroller(participant, "gate", &property);
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_Topic *topic = keyedStringTopic(participant, kPacedTopic);
    DDS_DataWriter *dw = newWriter(publisher, topic, [](DDS_DataWriterQos &qos) {
        pacedBy(qos, "gate");
        // The reader hears of what it misses within 100 ms.
        const DDS_Duration_t beat{0, 100000000};
        // Set for the normal, fast and late-joiner case alike, so that the beat is the same
        // whichever state the writer is in.
        qos.protocol.rtps_reliable_writer.heartbeat_period = beat;
        qos.protocol.rtps_reliable_writer.fast_heartbeat_period = beat;
        qos.protocol.rtps_reliable_writer.late_joiner_heartbeat_period = beat;
    });
    auto *writer = DDS_KeyedStringDataWriter_narrow(dw);
    if (controller == nullptr || writer == nullptr) {
        return 3;
    }
    if (!awaitMatched(dw)) {
        return 4;
    }
    const DDS_Duration_t wait{60, 0};
    if (!warmUp({dw}, controller)) {
        return 5;
    }
    // The sample's one token pays for a send that is lost.
    const unsigned firstPort = 7400u + 250u * static_cast<unsigned>(domain);
    // Started after the warm-up, which needs a working network, and before the write. Code 77
    // stands apart from the small codes of the other failures: the loss could not be staged.
    if (!dropUdpPackets(firstPort, firstPort + 249, 1)) {
        return 77;
    }
    DDS_KeyedStringDataWriter_write_string_w_key(writer, "k", pacedValue(0, 64).c_str(), &DDS_HANDLE_NIL);
    DDS_FlowController_trigger_flow(controller);
    // Gives the asynchronous thread time to make the send that is to be lost before packets pass
    // again.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stopDroppingUdpPackets();
    // Requests for the repair come, but no token does for a while.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    say("TRIGGER " + std::to_string(monotonicNs()));
    DDS_FlowController_trigger_flow(controller);
    say("ACKED " + std::to_string(DDS_DataWriter_wait_for_acknowledgments(dw, &wait)));
    awaitUnmatched(dw, std::chrono::seconds(30));
    closeKeyedStringParticipant(participant);
    return 0;
}

const char *const kSchedTopic = "Sched";
// Per writer; the reader waits for twice this number.
constexpr int kSchedSamples = 4;

// Queues samples of two writers on one controller and releases them with one trigger, so that the
// order of arrival shows the scheduling policy. Arguments after the domain: the policy.
int schedWriterRole(int argc, char **argv) {
    if (argc < 3) {
        return 1;
    }
    const std::string policy = argv[2];
    DDS_DomainParticipant *participant = openKeyedStringParticipant(std::atoi(argv[1]), "default");
    if (participant == nullptr) {
        return 2;
    }
    DDS_FlowControllerProperty_t property = DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT;
    // hpf-params: A's samples carry a priority of their own above B's.
    const bool samplePriority = policy == "hpf-params";
    // "rr" is round robin, "hpf" and "hpf-params" are highest priority first, and any other word
    // gives earliest deadline first.
    property.scheduling_policy = policy == "rr"                      ? DDS_RR_FLOW_CONTROLLER_SCHED_POLICY
                                 : policy == "hpf" || samplePriority ? DDS_HPF_FLOW_CONTROLLER_SCHED_POLICY
                                                                     : DDS_EDF_FLOW_CONTROLLER_SCHED_POLICY;
    // With tokens unlimited, the order of release depends on the policy and not on who got the
    // last token.
    property.token_bucket = {-1, -1, -1, DDS_Duration_t{0x7fffffff, 0x7fffffffu}, -1};
    DDS_FlowController *controller = DDS_DomainParticipant_create_flowcontroller(participant, "sched", &property);
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_Topic *topic = keyedStringTopic(participant, kSchedTopic);
    // A: low priority, a long latency budget; B: high priority, none.
    const auto writerOf = [&](DDS_Long priority, DDS_Duration_t budget) {
        return newWriter(publisher, topic, [&](DDS_DataWriterQos &qos) {
            pacedBy(qos, "sched");
            qos.latency_budget.duration = budget;
            qos.publish_mode.priority = priority;
        });
    };
    // By priority B's 5 goes before A's 1. By deadline, which is the write time plus the latency
    // budget, B is due at once and A five seconds later, so B goes first there too although A
    // wrote first.
    DDS_DataWriter *writers[] = {writerOf(1, DDS_Duration_t{5, 0}), writerOf(5, DDS_Duration_t{0, 0})};
    if (controller == nullptr || writers[0] == nullptr || writers[1] == nullptr) {
        return 3;
    }
    if (!awaitMatched(writers[0]) || !awaitMatched(writers[1])) {
        return 4;
    }
    const DDS_Duration_t wait{60, 0};
    // Both warm-up samples leave on one trigger and are acknowledged, so the queues are empty when
    // the measured samples are written.
    if (!warmUp({writers[0], writers[1]}, controller)) {
        return 5;
    }
    // A's samples are all written before B's, giving A0 to A3 and then B0 to B3. Any other order
    // at the reader was made by the controller.
    for (int w = 0; w < 2; ++w) {
        for (int i = 0; i < kSchedSamples; ++i) {
            const std::string value = std::string(1, static_cast<char>('A' + w)) + std::to_string(i);
            DDS_WriteParams_t params = DDS_WRITEPARAMS_DEFAULT;
            // Under "hpf-params" A's samples get 9, above the 5 of B's writer, which should turn
            // the order round. Zero gives a sample no priority of its own.
            params.priority = samplePriority && w == 0 ? 9 : 0;
            DDS_KeyedStringDataWriter_write_string_w_key_w_params(DDS_KeyedStringDataWriter_narrow(writers[w]), "k",
                                                                  value.c_str(), &params);
        }
    }
    say(DDS_FlowController_trigger_flow(controller) == DDS_RETCODE_OK ? "TRIGGERED" : "TRIGGER FAILED");
    say("ACKED " + std::to_string(DDS_DataWriter_wait_for_acknowledgments(writers[0], &wait)) + " " +
        std::to_string(DDS_DataWriter_wait_for_acknowledgments(writers[1], &wait)));
    // One reader process matches both writers and leaves both, so waiting on the first is enough.
    awaitUnmatched(writers[0], std::chrono::seconds(30));
    closeKeyedStringParticipant(participant);
    return 0;
}

// Takes the samples of both scheduling writers and reports their values in the order they arrived,
// for example "ORDER B0 B1 B2 B3 A0 A1 A2 A3" when B is served first.
int schedReaderRole(int argc, char **argv) {
    if (argc < 2) {
        return 1;
    }
    DDS_DomainParticipant *participant = openKeyedStringParticipant(std::atoi(argv[1]), "default");
    if (participant == nullptr) {
        return 2;
    }
    DDS_Subscriber *subscriber =
        DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    DDS_Topic *topic = keyedStringTopic(participant, kSchedTopic);
    DDS_DataReader *dr = newReader(subscriber, topic, [](DDS_DataReaderQos &qos) {
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        // A writer matches when the latency budget it offers is no longer than the one asked for.
        // A offers five seconds, so the default of zero would shut it out and the wait for two
        // writers below would fail.
        qos.latency_budget.duration = DDS_Duration_t{10, 0};  // takes either writer's
    });
    auto *reader = DDS_KeyedStringDataReader_narrow(dr);
    if (reader == nullptr || !awaitMatched(dr, 2)) {
        return 3;
    }
    // One instance: its samples come out as they arrived.
    std::string order;
    int arrived = 0;
    ddstest::waitFor(
        [&] {
            DDS_KeyedStringSeq data = DDS_SEQUENCE_INITIALIZER;
            DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
            if (DDS_KeyedStringDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                               DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
                for (DDS_Long i = 0; i < DDS_KeyedStringSeq_get_length(&data); ++i) {
                    const DDS_KeyedString *s = DDS_KeyedStringSeq_get_reference(&data, i);
                    if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data && std::string(s->key) == "k") {
                        order += std::string(" ") + s->value;
                        ++arrived;
                    }
                }
                DDS_KeyedStringDataReader_return_loan(reader, &data, &infos);
            }
            // Eight samples with key "k"; the two warm-up samples are not in the count. If the
            // time runs out, the shorter list is reported as it stands.
            return arrived >= 2 * kSchedSamples;
        },
        std::chrono::seconds(60));
    say("ORDER" + order);
    closeKeyedStringParticipant(participant);
    return 0;
}

const char *const kDiscTopic = "DiscPaced";

// Holds back a discovery announcement on an on-demand controller and stamps the moment it is let
// go. The reader's match time can then be set against that stamp. Arguments after the domain: what
// is paced, and the hold in milliseconds.
int discWriterRole(int argc, char **argv) {
    if (argc < 4) {
        return 1;
    }
    // Which builtin writer is paced: "publications", "participant" (whichever
    // plug-in announces it) or none ("sync").
    const std::string paced = argv[2];
    const int holdMs = std::atoi(argv[3]);
    DDS_DomainParticipant *participant = openParticipant(std::atoi(argv[1]), [&](DDS_DomainParticipantQos &qos) {
        DDS_DiscoveryConfigQosPolicy &c = qos.discovery_config;
        // Points into the QoS being edited. The builtin writers are created with the participant,
        // so their publish mode has to be set in this callback.
        std::vector<DDS_PublishModeQosPolicy *> modes;
        if (paced == "publications") {
            modes = {&c.publication_writer_publish_mode};
        } else if (paced == "participant") {
            modes = {&c.participant_state_writer_publish_mode, &c.participant_configuration_writer_publish_mode};
        }
        for (DDS_PublishModeQosPolicy *mode : modes) {
            mode->kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
            DDS_PublishModeQosPolicy_free_name(mode);
            // A controller of the role's own would have to be created in a participant that does
            // not exist yet, so the builtin on-demand one is named.
            mode->flow_controller_name = DDS_String_dup(DDS_ON_DEMAND_FLOW_CONTROLLER_NAME);
        }
        return true;
    });
    // Holds the participant until the role returns; none of the exits below closes it by hand.
    const Closing closing{participant};
    if (participant == nullptr) {
        return 2;
    }
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_DataWriter *dw = newWriter(publisher, keyedStringTopic(participant, kDiscTopic),
                                   [](DDS_DataWriterQos &qos) { qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS; });
    // Stamped before the trigger, so a match that follows from the announcement cannot carry an
    // earlier time. The controller is found by name, as it came with the participant.
    const auto trigger = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
        say("TRIGGER at " + std::to_string(monotonicNs()));
        DDS_FlowController_trigger_flow(
            DDS_DomainParticipant_lookup_flowcontroller(participant, DDS_ON_DEMAND_FLOW_CONTROLLER_NAME));
    };
    // Unheard of, the participant's endpoints match nothing: its
    // announcement goes first.
    if (paced == "participant") {
        trigger();
    }
    // The reader's announcement is not paced: this writer knows it while
    // the reader still waits to hear of the writer.
    if (dw == nullptr || !awaitMatched(dw, 1, std::chrono::seconds(60))) {
        return 3;
    }
    say("MATCHED");
    // Triggered after this side has matched, so what the reader is still missing is the
    // announcement of the writer.
    if (paced == "publications") {
        trigger();
    }
    // Acknowledged, a sample shows the reader matched this writer too: it
    // stays until the writer goes.
    DDS_KeyedStringDataWriter_write_string_w_key(DDS_KeyedStringDataWriter_narrow(dw), "k", "v", &DDS_HANDLE_NIL);
    const DDS_Duration_t wait{60, 0};
    say("DONE " + std::to_string(DDS_DataWriter_wait_for_acknowledgments(dw, &wait)));
    return 0;
}

// Reports when the writer was matched, to be compared with the TRIGGER stamp of discWriterRole.
int discReaderRole(int argc, char **argv) {
    if (argc < 2) {
        return 1;
    }
    DDS_DomainParticipant *participant = openParticipant(std::atoi(argv[1]));
    const Closing closing{participant};
    DDS_Subscriber *subscriber = participant == nullptr ? nullptr
                                                        : DDS_DomainParticipant_create_subscriber(
                                                              participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    DDS_DataReader *dr = newReader(subscriber, keyedStringTopic(participant, kDiscTopic),
                                   [](DDS_DataReaderQos &qos) { qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS; });
    if (dr == nullptr) {
        return 2;
    }
    const bool matched = awaitMatched(dr, 1, std::chrono::seconds(60));
    // Minus one stands for no match within sixty seconds, a value the clock does not give.
    say("MATCHED at " + std::to_string(matched ? monotonicNs() : -1));
    // Stays to acknowledge the writer's sample. Ninety seconds outlast the sixty the writer may
    // spend waiting for that acknowledgment.
    if (matched) {
        awaitUnmatched(dr, std::chrono::seconds(90));
    }
    return 0;
}

}  // namespace

// Maps the role names of the command line to the functions above and returns what runRole gives
// back. A new role needs an entry here to be reachable. The arguments are passed on as they came,
// and the roles read theirs from argv[1] on.
int flowControlRole(const std::string &role, int argc, char **argv) {
    return runRole({{"fc-writer", writerRole},
                    {"fc-reader", readerRole},
                    {"fc-paced-writer", pacedWriterRole},
                    {"fc-paced-reader", pacedReaderRole},
                    {"fc-async-writer", asyncWriterRole},
                    {"fc-repair-writer", repairWriterRole},
                    {"fc-sched-writer", schedWriterRole},
                    {"fc-sched-reader", schedReaderRole},
                    {"fc-disc-writer", discWriterRole},
                    {"fc-disc-reader", discReaderRole}},
                   role, argc, argv);
}

}  // namespace nettest

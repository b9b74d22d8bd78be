/*
 * Child-process roles that take keyed-string instances through writing, disposing, unregistering
 * and writer loss, and print milestone lines for the parent process to check. instanceStateRole
 * picks a function by role name; each function opens a ChannelSide, makes one writer or reader on
 * it and polls for the next step. The two ends of a pair share no memory: they meet through topic
 * and domain, and in some roles marker files created by the parent hold them at a step. The roles
 * that report instance states get them from statesOf and look keys up with stateOf. A nonzero
 * return tells which setup step or DDS call failed.
 */
#include "net/InstanceStateRoles.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <string>
#include <thread>

#include "dds_c/dds_c.h"
#include "net/NetTestSupport.h"
#include "net/TopicQueryRoles.h"
#include "support/Fixture.h"

namespace nettest {

namespace {

const char *const kTopic = "RecoveredSquares";
// Caps the waits for marker files in the recovery and lost-writer roles, so that a process whose
// parent has died still ends.
constexpr int kWaitMs = 90000;

// Only presence counts, not content; a stat that fails for whatever reason reads as "not there
// yet", which suits polling.
bool exists(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// Leaves k0 untouched, disposes k1 and unregisters k2, so that each key meets a different end and
// the reader's three states can be told apart. Returns 2 without a topic, 3 without a writer, 4
// when a write fails and 5 when the dispose or unregister fails.
int writerRole(const std::string &dir, DDS_DomainId_t domain) {
    ChannelSide side(domain, kTopic, false, false, 2000);
    if (side.topic == nullptr) {
        return 2;
    }
    DDS_KeyedStringDataWriter *writer = side.makeWriter([](DDS_DataWriterQos &qos) {
        // readerRole sets the same kind on its reader; the pair is meant to agree on it.
        qos.reliability.instance_state_consistency_kind = DDS_RECOVER_INSTANCE_STATE_CONSISTENCY;
        // A volatile writer does not resend earlier samples to a reader that matches later, which
        // is why the wait for a match comes before the writes.
        qos.durability.kind = DDS_VOLATILE_DURABILITY_QOS;
    });
    if (writer == nullptr) {
        return 3;
    }
    // A timeout does not end the role: the keys are written anyway, and the line printed
    // afterwards tells the parent whether a reader was there.
    const bool matched = ddstest::waitFor(
        [&] {
            DDS_PublicationMatchedStatus status;
            DDS_DataWriter_get_publication_matched_status(DDS_KeyedStringDataWriter_as_datawriter(writer), &status);
            return status.current_count > 0;
        },
        std::chrono::seconds(30));
    for (const char *key : {"k0", "k1", "k2"}) {
        // With the nil handle the writer finds the instance from the key and registers it on first
        // use, so no register call is needed.
        if (DDS_KeyedStringDataWriter_write_string_w_key(writer, key, "v", &DDS_HANDLE_NIL) != DDS_RETCODE_OK) {
            return 4;
        }
    }
    say(matched ? "WRITTEN" : "UNMATCHED");
    // The result is not looked at: after 90 s the changes below are made even without the file.
    ddstest::waitFor([&] { return exists(dir + "/cut"); }, std::chrono::milliseconds(kWaitMs));
    if (DDS_KeyedStringDataWriter_dispose_w_key(writer, "k1", &DDS_HANDLE_NIL) != DDS_RETCODE_OK ||
        DDS_KeyedStringDataWriter_unregister_instance_w_key(writer, "k2", &DDS_HANDLE_NIL) != DDS_RETCODE_OK) {
        return 5;
    }
    say("CHANGED");
    // The writer stays alive while the reader reports, since its departure could itself change the
    // states, for example k0 from alive to no_writers.
    ddstest::waitFor([&] { return exists(dir + "/done"); }, std::chrono::milliseconds(kWaitMs));
    return 0;
}

// These words are compared as well as printed: readerRole counts "alive" and waits for "disposed",
// so a word changed here must change there too.
const char *stateName(DDS_InstanceStateKind state) {
    switch (state) {
        case DDS_ALIVE_INSTANCE_STATE:
            return "alive";
        case DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE:
            return "disposed";
        case DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE:
            return "no_writers";
        default:
            return "?";
    }
}

// The instance state of each key the reader holds (read, not taken: the
// instances stay).
std::map<std::string, std::string> statesOf(DDS_DataReader *reader,
                                            std::initializer_list<const char *> keys = {"k0", "k1", "k2"}) {
    // A key for which no sample is held gets no entry, and a read that fails or finds nothing
    // leaves the map empty.
    std::map<std::string, std::string> states;
    DDS_KeyedStringDataReader *r = DDS_KeyedStringDataReader_narrow(reader);
    DDS_KeyedStringSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    // Any sample state is accepted because earlier polls have already marked the samples as read;
    // asking for unread ones would make known keys vanish from the second poll on.
    if (DDS_KeyedStringDataReader_read(r, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                       DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
        for (const char *key : keys) {
            // A key the reader has not met yields the nil handle, which equals the handle of no
            // sample, so the key is skipped.
            const DDS_InstanceHandle_t handle = DDS_KeyedStringDataReader_lookup_instance_w_key(r, key);
            for (DDS_Long i = 0; i < DDS_SampleInfoSeq_get_length(&infos); ++i) {
                const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
                if (DDS_InstanceHandle_equals(&info->instance_handle, &handle)) {
                    // Several samples of one key may be held. The instance state describes the
                    // instance at the time of the read, not the single sample, so the repeated
                    // assignments agree.
                    states[key] = stateName(info->instance_state);
                }
            }
        }
        // The sequences started empty, so the read lent them the reader's own memory; the loan has
        // to go back before they are finalized.
        DDS_KeyedStringDataReader_return_loan(r, &data, &infos);
    }
    DDS_KeyedStringSeq_finalize(&data);
    DDS_SampleInfoSeq_finalize(&infos);
    return states;
}

// Gives "none" for a key without an entry: with only k0 in the map as alive, asking for k1 returns
// "none".
std::string stateOf(const std::map<std::string, std::string> &states, const std::string &key) {
    const auto it = states.find(key);
    return it != states.end() ? it->second : "none";
}

// Goes through first contact, loss, renewed contact and recovered states in that order. No timeout
// ends the role early: a missing LOST or FOUND line, or a SEEN count below 3, tells the parent
// which phase fell short.
int readerRole(const std::string &dir, DDS_DomainId_t domain) {
    ChannelSide side(domain, kTopic, false, false, 2000);
    if (side.topic == nullptr) {
        return 2;
    }
    DDS_DataReader *reader = side.makeReader([](DDS_DataReaderQos &qos) {
        qos.reliability.instance_state_consistency_kind = DDS_RECOVER_INSTANCE_STATE_CONSISTENCY;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    });
    if (reader == nullptr) {
        return 3;
    }
    // The current count drops when the writer is lost and rises when it is found again, so one
    // lambda serves both waits; the total count would never fall.
    const auto matched = [&] {
        DDS_SubscriptionMatchedStatus status;
        DDS_DataReader_get_subscription_matched_status(reader, &status);
        return status.current_count;
    };
    std::size_t alive = 0;
    ddstest::waitFor(
        [&] {
            // Each poll counts afresh. Without the reset, one key alive in the first poll and
            // three in the second would give 4, and the test for 3 would fail from then on.
            alive = 0;
            for (const auto &[key, state] : statesOf(reader)) {
                alive += state == "alive" ? 1 : 0;
            }
            return alive == 3;
        },
        std::chrono::seconds(30));
    say("SEEN " + std::to_string(alive));
    if (ddstest::waitFor([&] { return matched() == 0; }, std::chrono::seconds(30))) {
        say("LOST");
    }
    // This has to follow the wait for zero matches, as the first contact would satisfy it at once.
    // FOUND without LOST therefore means that the loss was not seen within its 30 s.
    if (ddstest::waitFor([&] { return matched() > 0; }, std::chrono::seconds(30))) {
        say("FOUND");
    }
    // Declared outside the wait so that the last poll's result is still there to print after a
    // timeout.
    std::map<std::string, std::string> states;
    ddstest::waitFor(
        [&] {
            states = statesOf(reader);
            // Only k1 is waited for; k0 and k2 are reported as they stood in that same read.
            return stateOf(states, "k1") == "disposed";
        },
        std::chrono::seconds(20));
    say("STATES " + stateOf(states, "k0") + " " + stateOf(states, "k1") + " " + stateOf(states, "k2"));
    ddstest::waitFor([&] { return exists(dir + "/done"); }, std::chrono::milliseconds(kWaitMs));
    return 0;
}

// ---- lost writer

const char *const kLostTopic = "LostWriterSquares";

// Never disposes or unregisters its keys, so a reader learns of their end only through the loss of
// the writer itself.
int lostWriterRole(DDS_DomainId_t domain) {
    ChannelSide side(domain, kLostTopic, false, false, 2000);
    if (side.topic == nullptr) {
        return 2;
    }
    DDS_KeyedStringDataWriter *writer = side.makeWriter([](DDS_DataWriterQos &) {});
    if (writer == nullptr) {
        return 3;
    }
    ddstest::waitFor(
        [&] {
            DDS_PublicationMatchedStatus status;
            DDS_DataWriter_get_publication_matched_status(DDS_KeyedStringDataWriter_as_datawriter(writer), &status);
            return status.current_count > 0;
        },
        std::chrono::seconds(30));
    for (const char *key : {"k0", "k1"}) {
        if (DDS_KeyedStringDataWriter_write_string_w_key(writer, key, "v", &DDS_HANDLE_NIL) != DDS_RETCODE_OK) {
            return 4;
        }
    }
    say("WRITTEN");
    // The condition is never true, which makes this a plain stay of 90 s in which the parent can
    // kill the process.
    ddstest::waitFor([] { return false; }, std::chrono::milliseconds(kWaitMs));
    return 0;
}

// Watches one writer disappear in two ways: with take set, samples leave the reader's cache as
// they are polled, otherwise they stay and statesOf can still find them. Notices without data are
// collected by poll in both cases and win over the state read from the cache.
int lostReaderRole(const std::string &dir, DDS_DomainId_t domain, bool take) {
    ChannelSide side(domain, kLostTopic, false, false, 2000);
    if (side.topic == nullptr) {
        return 2;
    }
    DDS_DataReader *reader = side.makeReader([](DDS_DataReaderQos &qos) {
        qos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
        qos.history.depth = 1;
    });
    if (reader == nullptr) {
        return 3;
    }
    DDS_KeyedStringDataReader *r = DDS_KeyedStringDataReader_narrow(reader);
    std::map<std::string, bool> seen;
    // Looking a key up with [] below inserts it as false, so the size of this map says nothing;
    // the values must be tested. The map of seen keys is only ever written with true, so there the
    // size is the number of keys.
    std::map<std::string, bool> invalid;
    // Takes (or reads the unread) samples: keys with data, and keys told
    // by a sample without data that the writer is gone.
    const auto poll = [&] {
        DDS_KeyedStringSeq data = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        // Reading leaves samples in place, so that branch asks for unread ones only and handles
        // each once; taking removes them, so any state will do.
        const DDS_ReturnCode_t rc =
            take ? DDS_KeyedStringDataReader_take(r, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                                  DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE)
                 : DDS_KeyedStringDataReader_read(r, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_NOT_READ_SAMPLE_STATE,
                                                  DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE);
        if (rc == DDS_RETCODE_OK) {
            for (DDS_Long i = 0; i < DDS_SampleInfoSeq_get_length(&infos); ++i) {
                const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
                char *key = DDS_String_alloc(64);  // the reader checks the buffer's size
                // Without valid data the sample's own key field cannot be used, and the key is
                // asked from the reader through the instance handle instead.
                if (info->valid_data) {
                    // The map makes its own string from the key, which therefore outlives the loan
                    // returned below.
                    seen[DDS_KeyedStringSeq_get_reference(&data, i)->key] = true;
                } else if (key != nullptr && info->instance_state == DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE &&
                           DDS_KeyedStringDataReader_get_key_value_w_key(r, key, &info->instance_handle) ==
                               DDS_RETCODE_OK) {
                    invalid[key] = true;
                }
                DDS_String_free(key);
            }
            DDS_KeyedStringDataReader_return_loan(r, &data, &infos);
        }
        DDS_KeyedStringSeq_finalize(&data);
        DDS_SampleInfoSeq_finalize(&infos);
    };
    ddstest::waitFor(
        [&] {
            poll();
            return seen.size() == 2;
        },
        std::chrono::seconds(30));
    say("SEEN");
    const auto matched = [&] {
        DDS_SubscriptionMatchedStatus status;
        DDS_DataReader_get_subscription_matched_status(reader, &status);
        return status.current_count;
    };
    if (ddstest::waitFor([&] { return matched() == 0; }, std::chrono::seconds(30))) {
        say("LOST");
    }
    std::map<std::string, std::string> states;
    ddstest::waitFor(
        [&] {
            // The poll must come before statesOf, which accepts any sample state and marks what it
            // returns as read; in read mode the poll would then no longer get those samples.
            poll();
            // After taking there is nothing left to read, so a key without a notice ends up as
            // "none". In read mode the default key list also names k2, which this topic does not
            // carry and which simply gets no entry.
            states = take ? std::map<std::string, std::string>{} : statesOf(reader);
            for (const char *key : {"k0", "k1"}) {
                if (invalid[key]) {
                    // Replaces the state found by the read: k0 held as "no_writers" becomes
                    // "invalid" once its notice has come.
                    states[key] = "invalid";
                }
            }
            return invalid["k0"] && invalid["k1"];
        },
        std::chrono::seconds(10));
    say("GONE " + stateOf(states, "k0") + " " + stateOf(states, "k1"));
    ddstest::waitFor([&] { return exists(dir + "/done"); }, std::chrono::milliseconds(kWaitMs));
    return 0;
}

// ---- instance life cycles

const char *const kCycleTopic = "CycledSquares";
// Cannot clash with a counted key, as those are "k" followed by a number.
const char *const kLastKey = "end";

// Runs each instance through its whole life before starting the next, then marks the end of the
// stream with one more key. Returns 4 when no reader matches, 5 when a step of a cycle fails and 6
// when the end marker cannot be written.
int cycleWriterRole(DDS_DomainId_t domain, int count) {
    ChannelSide side(domain, kCycleTopic, false);
    if (side.topic == nullptr) {
        return 2;
    }
    // The default history: KEEP_LAST 1.
    DDS_KeyedStringDataWriter *writer = side.makeWriter([](DDS_DataWriterQos &) {});
    if (writer == nullptr) {
        return 3;
    }
    DDS_DataWriter *dw = DDS_KeyedStringDataWriter_as_datawriter(writer);
    if (!awaitMatched(dw)) {
        return 4;
    }
    // A thousand instances a second, ten at a time.
    for (int i = 0; i < count; ++i) {
        const std::string key = "k" + std::to_string(i);
        // The sample only points at the characters of the key, so the string has to live until the
        // last of the calls below.
        DDS_KeyedString sample{const_cast<char *>(key.c_str()), const_cast<char *>("v")};
        const DDS_InstanceHandle_t h = DDS_KeyedStringDataWriter_register_instance(writer, &sample);
        // Unregistering comes last because it gives up the handle that the other two calls use;
        // the first failure skips the rest.
        if (DDS_KeyedStringDataWriter_write(writer, &sample, &h) != DDS_RETCODE_OK ||
            DDS_KeyedStringDataWriter_dispose(writer, &sample, &h) != DDS_RETCODE_OK ||
            DDS_KeyedStringDataWriter_unregister_instance(writer, &sample, &h) != DDS_RETCODE_OK) {
            return 5;
        }
        // Pauses after i = 9, 19, 29 and so on, so a count of 25 pauses twice. Ten instances per
        // 10 ms make a thousand a second the upper limit, as the calls take time too.
        if (i % 10 == 9) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // The end marker is not disposed, so no later sample of its key can push it out of a history
    // of depth 1.
    if (DDS_KeyedStringDataWriter_write_string_w_key(writer, kLastKey, "v", &DDS_HANDLE_NIL) != DDS_RETCODE_OK) {
        return 6;
    }
    const DDS_Duration_t patience{30, 0};
    // The return code is printed as a number, 0 meaning that everything was acknowledged within 30
    // s.
    say("SENT " + std::to_string(DDS_DataWriter_wait_for_acknowledgments(dw, &patience)));
    lingerUntilReleased(std::chrono::minutes(1));
    return 0;
}

// Takes in a tight loop and counts samples with and without data apart, so that the parent can
// weigh them against the number of instances written. A missing reader and a missing match both
// return 3.
int cycleReaderRole(DDS_DomainId_t domain) {
    ChannelSide side(domain, kCycleTopic, false);
    if (side.topic == nullptr) {
        return 2;
    }
    DDS_DataReader *reader = side.makeReader([](DDS_DataReaderQos &qos) {
        qos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
        qos.history.depth = 1;
    });
    if (reader == nullptr || !awaitMatched(reader)) {
        return 3;
    }
    say("MATCHED");
    DDS_KeyedStringDataReader *r = DDS_KeyedStringDataReader_narrow(reader);
    long valid = 0, invalid = 0;
    bool last = false;
    // A steady clock keeps the limit at 60 s even when the system time is set meanwhile.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!last && std::chrono::steady_clock::now() < until) {
        DDS_KeyedStringSeq data = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        if (DDS_KeyedStringDataReader_take(r, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                           DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
            for (DDS_Long i = 0; i < DDS_SampleInfoSeq_get_length(&infos); ++i) {
                if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                    const bool end = std::string(DDS_KeyedStringSeq_get_reference(&data, i)->key) == kLastKey;
                    last = last || end;
                    // The rest of a batch is still counted after the marker: a batch of k0, end
                    // and k1 adds 2 here and ends the outer loop.
                    valid += end ? 0 : 1;
                } else {
                    ++invalid;
                }
            }
            DDS_KeyedStringDataReader_return_loan(r, &data, &infos);
        } else {
            // Sleeps only when nothing was taken, so that a waiting reader does not keep a core
            // busy while a backlog is drained at full speed.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        DDS_KeyedStringSeq_finalize(&data);
        DDS_SampleInfoSeq_finalize(&infos);
    }
    DDS_SampleLostStatus lost;
    DDS_DataReader_get_sample_lost_status(reader, &lost);
    say("COUNTS " + std::to_string(valid) + " " + std::to_string(invalid) + " " + std::to_string(lost.total_count) +
        " " + std::to_string(lost.last_reason) + (last ? "" : " unfinished"));
    return 0;
}

const char *const kAutodisposeTopic = "AutodisposedSquares";

// A writer that disposes what it unregisters writes "k", then, once the
// parent lets it go on (DIR/go), unregisters it or is deleted.
int autodisposeWriterRole(const std::string &dir, DDS_DomainId_t domain, bool deleteWriter) {
    ChannelSide side(domain, kAutodisposeTopic, false);
    if (side.topic == nullptr) {
        return 2;
    }
    DDS_KeyedStringDataWriter *writer = side.makeWriter([](DDS_DataWriterQos &qos) {
        // With this set, unregistering an instance also disposes it, so a reader is told
        // "disposed" and not just that no writer is left.
        qos.writer_data_lifecycle.autodispose_unregistered_instances = DDS_BOOLEAN_TRUE;
    });
    DDS_DataWriter *untyped = writer != nullptr ? DDS_KeyedStringDataWriter_as_datawriter(writer) : nullptr;
    if (untyped == nullptr || !awaitMatched(untyped)) {
        return 3;
    }
    if (DDS_KeyedStringDataWriter_write_string_w_key(writer, "k", "v", &DDS_HANDLE_NIL) != DDS_RETCODE_OK) {
        return 4;
    }
    say("WRITTEN");
    // Here a missing file ends the role with 5, while writerRole goes on after its wait.
    if (!awaitFile((dir + "/go").c_str())) {
        return 5;
    }
    // A writer must be deleted by the publisher that made it, so the publisher is asked from the
    // writer. After deletion neither pointer may be used again, and nothing below does.
    const DDS_ReturnCode_t rc = deleteWriter
                                    ? DDS_Publisher_delete_datawriter(DDS_DataWriter_get_publisher(untyped), untyped)
                                    : DDS_KeyedStringDataWriter_unregister_instance_w_key(writer, "k", &DDS_HANDLE_NIL);
    if (rc != DDS_RETCODE_OK) {
        return 6;
    }
    say("DONE");
    // Keeps the process up after the change, so that the reader can learn of it from the writer's
    // last messages and not from a vanished participant.
    lingerUntilReleased(std::chrono::seconds(30));
    return 0;
}

// Reads "k" until it is no longer alive (or 20 s passed) and prints
// "STATE <state>" ("alive", "disposed", "no_writers" or "none").
int autodisposeReaderRole(DDS_DomainId_t domain) {
    ChannelSide side(domain, kAutodisposeTopic, false);
    if (side.topic == nullptr) {
        return 2;
    }
    DDS_DataReader *reader =
        side.makeReader([](DDS_DataReaderQos &qos) { qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS; });
    if (reader == nullptr || !awaitMatched(reader)) {
        return 3;
    }
    say("MATCHED");
    std::string state = "none";
    ddstest::waitFor(
        [&] {
            // "none" does not end the wait: it only means that "k" has not arrived yet. After a
            // timeout the last state polled is what gets printed.
            state = stateOf(statesOf(reader, {"k"}), "k");
            return state != "none" && state != "alive";
        },
        std::chrono::seconds(20));
    say("STATE " + state);
    lingerUntilReleased(std::chrono::seconds(30));
    return 0;
}

}  // namespace

// The argument order is fixed: directory at 1, domain at 2, mode or count at 3. Roles that need no
// directory still leave its place filled, so the domain does not move.
int instanceStateRole(const std::string &role, int argc, char **argv) {
    // An index at or past argc yields a fallback string, so argv is never read beyond its end.
    auto arg = [&](int i) -> std::string { return i < argc ? argv[i] : ""; };
    const auto domain = static_cast<DDS_DomainId_t>(std::atoi(arg(2).c_str()));
    if (role == "is-writer") {
        return writerRole(arg(1), domain);
    }
    if (role == "is-reader") {
        return readerRole(arg(1), domain);
    }
    if (role == "lw-writer") {
        return lostWriterRole(domain);
    }
    if (role == "lc-writer") {
        return cycleWriterRole(domain, std::atoi(arg(3).c_str()));
    }
    if (role == "lc-reader") {
        return cycleReaderRole(domain);
    }
    if (role == "lw-reader") {
        return lostReaderRole(arg(1), domain, arg(3) == "take");
    }
    if (role == "ad-writer") {
        return autodisposeWriterRole(arg(1), domain, arg(3) == "delete");
    }
    if (role == "ad-reader") {
        return autodisposeReaderRole(domain);
    }
    return -1;
}

}  // namespace nettest

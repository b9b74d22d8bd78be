/*
 * Drives one reader or writer through a timed script with a step of the wall clock inside it, and
 * counts what the middleware did before and after. The run... functions are those scripts and take
 * an endpoint that already exists; the ...Role functions wrap them for a separate process, opening
 * the participant from argv and printing the counts as lines for the parent to parse. Waits and
 * windows are timed on steady_clock, which a wall clock step leaves alone, so a changed count
 * comes from the middleware and not from the script.
 */
#include "net/ClockStepRoles.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>

#include "net/FlowControlRoles.h"
#include "net/NetTestSupport.h"
#include "support/SteppedWallClock.h"

namespace nettest {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Splits into whole seconds and nanoseconds: 300 gives {0, 300000000}, 1500 gives {1, 500000000}.
// n must not be negative, as the remainder is cast to unsigned.
constexpr DDS_Duration_t ms(int n) { return {n / 1000, static_cast<DDS_UnsignedLong>(n % 1000) * 1000000u}; }

// The valid samples the reader holds (read, not taken), and their values.
int held(DDS_DataReader *dr, std::string *values = nullptr) {
    auto *reader = DDS_KeyedStringDataReader_narrow(dr);
    DDS_KeyedStringSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    int n = 0;
    // Having no data is also a return code other than OK: n stays 0, values is left untouched and
    // there is no loan to give back.
    if (DDS_KeyedStringDataReader_read(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                       DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
        for (DDS_Long i = 0; i < DDS_KeyedStringSeq_get_length(&data); ++i) {
            // A sample without valid data only reports a change of instance state; its value must
            // not be read.
            if (!DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                continue;
            }
            if (values != nullptr) {
                *values += (n == 0 ? "" : ",") + std::string(DDS_KeyedStringSeq_get_reference(&data, i)->value);
            }
            ++n;
        }
        DDS_KeyedStringDataReader_return_loan(reader, &data, &infos);
    }
    return n;
}

// Takes what came until the deadline; how many valid samples.
int takeUntil(DDS_DataReader *dr, Clock::time_point until) {
    int n = 0;
    // The check comes last, so even a deadline already past gets one take.
    do {
        n += takeKeyedStrings(DDS_KeyedStringDataReader_narrow(dr),
                              [](const DDS_KeyedString &, const DDS_SampleInfo &) {});
        std::this_thread::sleep_for(milliseconds(5));
    } while (Clock::now() < until);
    return n;
}

// total_count runs over the reader's whole life, so a count for one window is the difference of
// two calls. -1 means the status could not be read.
long requestedMisses(DDS_DataReader *reader) {
    DDS_RequestedDeadlineMissedStatus s{};
    return DDS_DataReader_get_requested_deadline_missed_status(reader, &s) == DDS_RETCODE_OK ? s.total_count : -1;
}
long offeredMisses(DDS_DataWriter *writer) {
    DDS_OfferedDeadlineMissedStatus s{};
    return DDS_DataWriter_get_offered_deadline_missed_status(writer, &s) == DDS_RETCODE_OK ? s.total_count : -1;
}
long livelinessLost(DDS_DataWriter *writer) {
    DDS_LivelinessLostStatus s{};
    return DDS_DataWriter_get_liveliness_lost_status(writer, &s) == DDS_RETCODE_OK ? s.total_count : -1;
}

// Writes one sample every 10 ms for the time given, the values counting on
// from *next.
void writeFor(DDS_DataWriter *dw, milliseconds time, int *next) {
    auto *writer = DDS_KeyedStringDataWriter_narrow(dw);
    const auto until = Clock::now() + time;
    while (Clock::now() < until) {
        // One key throughout, since deadlines and time-based filters work per instance: a second
        // key would be filtered and would miss its deadlines separately.
        DDS_KeyedStringDataWriter_write_string_w_key(writer, "k", std::to_string((*next)++).c_str(), &DDS_HANDLE_NIL);
        std::this_thread::sleep_for(milliseconds(10));
    }
}

struct Opened {
    DDS_DomainParticipant *participant;
    DDS_Topic *topic;
};
// Reads argv[1] and argv[2] unchecked, so each role tests argc first. The topic is null when the
// participant is.
Opened open(char **argv) {
    DDS_DomainParticipant *participant = openKeyedStringParticipant(std::atoi(argv[1]), "udpv4");
    DDS_Topic *topic = participant == nullptr ? nullptr : keyedStringTopic(participant, argv[2]);
    return {participant, topic};
}

int filterReaderRole(int argc, char **argv) {
    if (argc < 4) {
        return 1;
    }
    const Opened o = open(argv);
    Closing closing{o.participant};
    DDS_Subscriber *subscriber =
        DDS_DomainParticipant_create_subscriber(o.participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    DDS_DataReader *reader = newReader(subscriber, o.topic, clockFilterReaderQos);
    if (reader == nullptr) {
        return 2;
    }
    say("READY");
    // ACCEPTED has to go out from the callback, in the middle of the run: the parent stops its
    // writer on that line, and the deadline misses counted next need that silence.
    const ClockFilterCounts counts =
        runClockFilterReader(reader, milliseconds(std::atoll(argv[3])), [](const ClockFilterCounts &c) {
            say("ACCEPTED BEFORE " + std::to_string(c.before) + " AFTER " + std::to_string(c.after));
        });
    say("MISSED COUNT " + std::to_string(counts.missed));
    lingerUntilReleased(std::chrono::seconds(30));
    return 0;
}

int livelinessWriterRole(int argc, char **argv) {
    if (argc < 4) {
        return 1;
    }
    const Opened o = open(argv);
    Closing closing{o.participant};
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(o.participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_DataWriter *writer = newWriter(publisher, o.topic, clockLivelinessWriterQos);
    if (writer == nullptr || !awaitMatched(writer)) {
        return 2;
    }
    const ClockLivelinessCounts c = runClockLivelinessWriter(writer, milliseconds(std::atoll(argv[3])));
    // The parent parses these numbers by position: lost, missed, then early.
    say("STOPPED LOST " + std::to_string(c.lost) + " MISSED " + std::to_string(c.missed) + " EARLY " +
        std::to_string(c.lostWhileWriting));
    lingerUntilReleased(std::chrono::seconds(30));
    return 0;
}

int lifespanReaderRole(int argc, char **argv) {
    if (argc < 6) {
        return 1;
    }
    const Opened o = open(argv);
    Closing closing{o.participant};
    DDS_Subscriber *subscriber =
        DDS_DomainParticipant_create_subscriber(o.participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    const bool durable = std::atoi(argv[5]) == 1;
    DDS_DataReader *reader = newReader(subscriber, o.topic, [durable](DDS_DataReaderQos &qos) {
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        // With the default history of KEEP_LAST 1, the single key would leave one sample held, and
        // an EXPECT of 3 would never be reached.
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        if (durable) {
            qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        }
    });
    if (reader == nullptr) {
        return 2;
    }
    say("READY");
    const ClockLifespanCounts c =
        runClockLifespanReader(reader, std::atoi(argv[3]), milliseconds(0), milliseconds(std::atoll(argv[4])));
    say("HELD COUNT " + std::to_string(c.held) + " VALUES " + c.values + " LEFT " + std::to_string(c.left));
    lingerUntilReleased(std::chrono::seconds(30));
    return 0;
}

}  // namespace

void clockFilterReaderQos(DDS_DataReaderQos &qos) {
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    // The separation must not exceed the deadline period, or the QoS is inconsistent; 100 ms
    // against 300 ms fits.
    qos.time_based_filter.minimum_separation = ms(kClockFilterMs);
    qos.deadline.period = ms(kClockDeadlineMs);
}

void clockStreamWriterQos(DDS_DataWriterQos &qos) {
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    // An offered deadline longer than the requested one would keep writer and reader from
    // matching; both use the same constant.
    qos.deadline.period = ms(kClockDeadlineMs);
}

void clockLivelinessWriterQos(DDS_DataWriterQos &qos) {
    clockStreamWriterQos(qos);
    // With the automatic kind the middleware would renew the lease by itself. Here the writes
    // renew it, so it runs out once they stop.
    qos.liveliness.kind = DDS_MANUAL_BY_PARTICIPANT_LIVELINESS_QOS;
    qos.liveliness.lease_duration = ms(kClockLeaseMs);
}

ClockFilterCounts runClockFilterReader(DDS_DataReader *reader, milliseconds step,
                                       const std::function<void(const ClockFilterCounts &)> &accepted) {
    ClockFilterCounts c;
    const auto giveUp = Clock::now() + std::chrono::seconds(30);
    // Waits out discovery. The samples taken here start the first window and are not counted in
    // it.
    while (takeKeyedStrings(DDS_KeyedStringDataReader_narrow(reader),
                            [](const DDS_KeyedString &, const DDS_SampleInfo &) {}) == 0) {
        if (Clock::now() > giveUp) {
            // Called on giving up too, with the counts still -1, since the writing side waits for
            // it to stop.
            accepted(c);
            return c;
        }
        std::this_thread::sleep_for(milliseconds(5));
    }
    c.before = takeUntil(reader, Clock::now() + milliseconds(1000));
    walltest::step(step);
    c.after = takeUntil(reader, Clock::now() + milliseconds(1500));
    accepted(c);
    // Whatever was on its way when the writer stopped comes first.
    takeUntil(reader, Clock::now() + milliseconds(200));
    // The baseline leaves out earlier misses. 2000 ms of silence at 300 ms a period then adds six
    // or seven.
    const long from = requestedMisses(reader);
    std::this_thread::sleep_for(milliseconds(2000));
    c.missed = requestedMisses(reader) - from;
    return c;
}

ClockLivelinessCounts runClockLivelinessWriter(DDS_DataWriter *writer, milliseconds step) {
    ClockLivelinessCounts c;
    int next = 0;
    writeFor(writer, milliseconds(1000), &next);
    walltest::step(step);
    writeFor(writer, milliseconds(1000), &next);
    // The total since the writer was created, not a difference, so a loss before the first write
    // would show here as well.
    c.lostWhileWriting = livelinessLost(writer);
    const long lostFrom = livelinessLost(writer);
    const long missedFrom = offeredMisses(writer);
    // Five times the 500 ms lease, yet one loss is counted, as the status counts the change to not
    // alive and not each lease gone by. Deadlines do repeat: 2500 / 300 gives about eight.
    std::this_thread::sleep_for(milliseconds(2500));
    c.lost = livelinessLost(writer) - lostFrom;
    c.missed = offeredMisses(writer) - missedFrom;
    return c;
}

ClockLifespanCounts runClockLifespanReader(DDS_DataReader *reader, int expect, milliseconds step, milliseconds wait) {
    ClockLifespanCounts c;
    const auto giveUp = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < giveUp) {
        std::string values;
        const int n = held(reader, &values);
        // Keeps the fullest read, with the values of that same read, because early samples may
        // expire while later ones are still arriving.
        if (n > c.held) {
            c.held = n;
            c.values = values;
        }
        if (c.held >= expect) {
            break;
        }
        std::this_thread::sleep_for(milliseconds(2));
    }
    // Reached after a timeout too; held then stays below expect and tells the caller.
    walltest::step(step);
    c.kept = held(reader);
    // Stamped after the read, so a caller that finds keptAt well inside the lifespan knows the
    // read was as well.
    c.keptAt = Clock::now();
    // wait must outlast the lifespan for left to show expiry: the callers pass 2200 ms for 1500
    // and 1500 ms for 1000.
    std::this_thread::sleep_for(wait);
    c.left = held(reader);
    return c;
}

int clockStepRole(const std::string &role, int argc, char **argv) {
    return runRole({{"cs-filter-reader", filterReaderRole},
                    {"cs-liveliness-writer", livelinessWriterRole},
                    {"cs-lifespan-reader", lifespanReaderRole}},
                   role, argc, argv);
}

}  // namespace nettest

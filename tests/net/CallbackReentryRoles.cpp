/*
 * Takes samples in a reader's callback and writes from there, so that a write can bring the
 * callback up again on the same thread. The callback gets its Echo through listener_data, decides
 * its calls under that Echo's mutex and makes them with the mutex free; echoRole wires one up in a
 * child process and prints the tallies. An Echo has to outlive the listener that points at it.
 */
#include "net/CallbackReentryRoles.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "net/NetTestSupport.h"

namespace nettest {

namespace {

// Nesting on this thread, over every Echo: a callback of one Echo inside another's counts as level
// 2.
thread_local int t_depth = 0;

void onDataAvailable(void *data, DDS_DataReader *dr) {
    auto *echo = static_cast<Echo *>(data);
    const int depth = ++t_depth;
    DDS_KeyedStringSeq values = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    auto *reader = DDS_KeyedStringDataReader_narrow(dr);
    const DDS_ReturnCode_t took =
        DDS_KeyedStringDataReader_take(reader, &values, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                       DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE);
    std::string next;
    bool extra = false;
    {
        // The mutex isn't recursive: it is freed before the calls below, whose nested callback
        // locks it again on this thread.
        std::lock_guard<std::mutex> lock(echo->mutex);
        echo->deepest = std::max(echo->deepest, depth);
        if (took == DDS_RETCODE_OK) {
            for (DDS_Long i = 0; i < DDS_KeyedStringSeq_get_length(&values); ++i) {
                if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                    echo->taken.emplace_back(DDS_KeyedStringSeq_get_reference(&values, i)->value);
                }
            }
        } else if (took != DDS_RETCODE_NO_DATA) {
            // NO_DATA is no failure: an earlier take may have had the samples already.
            ++echo->failedTakes;
        }
        if (depth <= echo->writeUpTo && echo->writes < kEchoMostWrites) {
            next = "e" + std::to_string(++echo->writes);
        }
        // Claimed under the lock, so the extra call is made once at most.
        extra = depth == 1 && echo->extra && !echo->extraMade;
        echo->extraMade = echo->extraMade || extra;
    }
    // The loan goes back before the writes, as the nested callback takes from the same reader.
    if (took == DDS_RETCODE_OK) {
        DDS_KeyedStringDataReader_return_loan(reader, &values, &infos);
    }
    std::vector<DDS_ReturnCode_t> results;
    if (!next.empty()) {
        results.push_back(
            DDS_KeyedStringDataWriter_write_string_w_key(echo->writer, next.c_str(), next.c_str(), &DDS_HANDLE_NIL));
    }
    if (extra) {
        results.push_back(echo->extra());
    }
    {
        // Inner callbacks end first, so with writeUpTo 3 the result of e3 is stored before that of
        // e1.
        std::lock_guard<std::mutex> lock(echo->mutex);
        echo->results.insert(echo->results.end(), results.begin(), results.end());
    }
    --t_depth;
}

int echoRole(int argc, char **argv) {
    if (argc < 4) {
        return 1;
    }
    DDS_DomainParticipant *participant = openParticipant(std::atoi(argv[1]));
    Closing closing{participant};
    DDS_Topic *topic = keyedStringTopic(participant, argv[2]);
    if (topic == nullptr) {
        return 2;
    }
    Echo echo;
    echo.writeUpTo = std::atoi(argv[3]);
    const auto reliable = [](auto &qos) { qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS; };
    echo.writer = DDS_KeyedStringDataWriter_narrow(newWriter(
        DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0), topic, reliable));
    const DDS_DataReaderListener listener = echo.listener();
    DDS_DataReader *reader =
        newReader(DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0), topic,
                  reliable, &listener, DDS_DATA_AVAILABLE_STATUS);
    if (echo.writer == nullptr || reader == nullptr) {
        return 3;
    }
    say("READY");
    lingerUntilReleased(std::chrono::seconds(60));
    // closing was declared before echo and so is destroyed after it; the listener must be off
    // before echo is gone.
    DDS_DataReader_set_listener(reader, nullptr, 0);
    std::lock_guard<std::mutex> lock(echo.mutex);
    say("ECHO TAKEN " + echo.takenText() + " DEPTH " + std::to_string(echo.deepest) + " FAILED " +
        std::to_string(echo.failedTakes));
    return 0;
}

}  // namespace

DDS_DataReaderListener Echo::listener() {
    DDS_DataReaderListener l = DDS_DataReaderListener_INITIALIZER;
    l.listener_data = this;
    l.on_data_available = onDataAvailable;
    return l;
}

// Reads taken without locking: the caller holds the mutex. An empty list gives "-", so there is
// still a word to parse.
std::string Echo::takenText() {
    std::string text;
    for (const std::string &v : taken) {
        text += (text.empty() ? "" : ",") + v;
    }
    return text.empty() ? "-" : text;
}

int callbackReentryRole(const std::string &role, int argc, char **argv) {
    return runRole({{"cr-echo", echoRole}}, role, argc, argv);
}

}  // namespace nettest

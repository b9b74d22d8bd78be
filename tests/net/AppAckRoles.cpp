/*
 * Runs a subscribing process that a test steers through marker files and follows through the lines
 * it prints. The reader's QoS is settled from the mode before it is created; after that a single
 * loop polls, taking samples first and then looking for the request to acknowledge. Samples taken
 * on earlier passes stay in a list, so that they can be acknowledged long after their loans went
 * back. The stop file or the time limit ends the loop.
 */
#include "net/AppAckRoles.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "dds_c/dds_c.h"
#include "net/NetTestSupport.h"

namespace nettest {

namespace {

bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Returns 1 for too few arguments, 2 when there is no reader, and 0 once the loop ends, even if it
// timed out or an acknowledgment failed; the printed lines alone tell those apart.
int readerRole(int argc, char **argv) {
    if (argc < 5) {
        return 1;
    }
    const std::string mode = argv[3];
    const std::string dir = argv[4];
    DDS_DomainParticipant *participant = openParticipant(
        std::atoi(argv[1]), [](DDS_DomainParticipantQos &qos) { return discoverOnlyOver(&qos, Kind::UDPV4); });
    const Closing closing{participant};
    DDS_Topic *topic = participant != nullptr ? keyedStringTopic(participant, argv[2]) : nullptr;
    DDS_Subscriber *subscriber =
        topic != nullptr ? DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0)
                         : nullptr;
    auto *reader = DDS_KeyedStringDataReader_narrow(newReader(subscriber, topic, [&](DDS_DataReaderQos &qos) {
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        // The prefix covers both "auto" and "auto-durable"; any other mode, even an unknown one,
        // gets explicit acknowledgment.
        qos.reliability.acknowledgment_kind = mode.starts_with("auto") ? DDS_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE
                                                                       : DDS_APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE;
        if (mode == "auto-durable") {
            qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        }
        // With a shallower history, a newer sample of the same key could replace one not yet taken
        // between two polls.
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        // Counted in octets: "response-" uses 9 of the 64, which leaves 55 for the sample's value.
        qos.reader_resource_limits.max_app_ack_response_length = 64;
        // What a lossy link drops goes again soon.
        qos.protocol.rtps_reliable_reader.app_ack_period = DDS_Duration_t{0, 100000000};
    }));
    if (reader == nullptr) {
        return 2;
    }
    say("READY");
    // What an explicit reader acknowledges once told: each sample's
    // identity and its response.
    std::vector<std::pair<DDS_SampleInfo, std::string>> toAcknowledge;
    bool acknowledged = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!exists(dir + "/stop") && std::chrono::steady_clock::now() < end) {
        DDS_KeyedStringSeq data = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        if (DDS_KeyedStringDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                           DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
            for (DDS_Long i = 0; i < DDS_SampleInfoSeq_get_length(&infos); ++i) {
                const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
                // A dispose or unregister arrives without a value, so there is nothing to print or
                // answer.
                if (info->valid_data) {
                    say("GOT " + std::to_string(info->sample_identity.sequence_number.low));
                    // Info and value must be copied here, because the loaned buffers are given
                    // back after the loop.
                    toAcknowledge.emplace_back(
                        *info, "response-" + std::string(DDS_KeyedStringSeq_get_reference(&data, i)->value));
                }
            }
            DDS_KeyedStringDataReader_return_loan(reader, &data, &infos);
        }
        // Checked after the take, so samples fetched in this same pass are covered too.
        if (mode == "all" && !acknowledged && exists(dir + "/ack")) {
            DDS_OctetSeq octets = DDS_SEQUENCE_INITIALIZER;
            DDS_OctetSeq_from_array(&octets, reinterpret_cast<const DDS_Octet *>("all"), 3);
            const bool ok = DDS_DataReader_acknowledge_all_w_response(DDS_KeyedStringDataReader_as_datareader(reader),
                                                                      &octets) == DDS_RETCODE_OK;
            DDS_OctetSeq_finalize(&octets);
            // Set even on failure: the request is carried out once and not retried.
            acknowledged = true;
            say(ok ? "ACKED all" : "ACKED failed");
        }
        if (mode == "explicit" && !acknowledged && exists(dir + "/ack")) {
            int count = 0;
            for (const auto &[info, response] : toAcknowledge) {
                DDS_OctetSeq octets = DDS_SEQUENCE_INITIALIZER;
                DDS_OctetSeq_from_array(&octets, reinterpret_cast<const DDS_Octet *>(response.data()),
                                        static_cast<DDS_Long>(response.size()));
                // Adds 1 per accepted call: three samples with one refused print "ACKED 2".
                count += DDS_DataReader_acknowledge_sample_w_response(DDS_KeyedStringDataReader_as_datareader(reader),
                                                                      &info, &octets) == DDS_RETCODE_OK;
                DDS_OctetSeq_finalize(&octets);
            }
            acknowledged = true;
            say("ACKED " + std::to_string(count));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}

}  // namespace

int appAckRole(const std::string &role, int argc, char **argv) {
    return runRole({{"aa-reader", readerRole}}, role, argc, argv);
}

}  // namespace nettest

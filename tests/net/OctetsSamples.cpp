/*
 * Sends numbered octets samples through DDS and checks that they come back unaltered. A sample's
 * content follows from its index and size alone, so the receiving side rebuilds what it expects
 * instead of keeping what was sent. Writing runs from indexedSample into the typed writer; taking
 * is layered, with takeOctets handling the loan, takeIndexed reading the index and takeIntact
 * comparing octets until enough have arrived. The caller must give takeIntact the same size
 * function as the writing side, or whole samples count as damaged.
 */
#include "net/OctetsSamples.h"

#include <cstring>
#include <string>

#include "net/NetTestSupport.h"
#include "support/Fixture.h"

namespace nettest {

DDS_Topic *octetsTopic(DDS_DomainParticipant *participant, const char *name) {
    const char *type = DDS_OctetsTypeSupport_get_type_name();
    // The null test comes first so that registration never sees a NULL participant. Registration
    // must precede create_topic, which looks the type up by its registered name.
    if (participant == nullptr || DDS_OctetsTypeSupport_register_type(participant, type) != DDS_RETCODE_OK) {
        return nullptr;
    }
    return DDS_DomainParticipant_create_topic(participant, name, type, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
}

DDS_OctetsDataWriter *octetsWriter(DDS_DomainParticipant *participant, DDS_Topic *topic,
                                   const std::function<void(DDS_DataWriterQos &)> &tweak, DDS_DataWriter **untyped) {
    DDS_Publisher *publisher = participant != nullptr ? DDS_DomainParticipant_create_publisher(
                                                            participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0)
                                                      : nullptr;
    *untyped = newWriter(publisher, topic, tweak);
    return DDS_OctetsDataWriter_narrow(*untyped);
}

DDS_OctetsDataReader *octetsReader(DDS_DomainParticipant *participant, DDS_Topic *topic,
                                   const std::function<void(DDS_DataReaderQos &)> &tweak, DDS_DataReader **untyped) {
    DDS_Subscriber *subscriber = participant != nullptr ? DDS_DomainParticipant_create_subscriber(
                                                              participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0)
                                                        : nullptr;
    *untyped = newReader(subscriber, topic, tweak);
    return DDS_OctetsDataReader_narrow(*untyped);
}

void reliableKeepAll(DDS_DataWriterQos &qos, DDS_Long maxBlockingSeconds) {
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.reliability.max_blocking_time = {maxBlockingSeconds, 0};
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
}

void reliableKeepAll(DDS_DataReaderQos &qos) {
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
}

// Octet k is (7k + 13 * index) mod 256, and the index then overwrites the first four. For index 2,
// octet 4 is 28 + 26 = 54 and octet 5 is 61. Indexes 256 apart share a pattern and differ only in
// those four octets.
std::vector<DDS_Octet> indexedSample(std::uint32_t index, std::size_t size) {
    std::vector<DDS_Octet> bytes(size);
    for (std::size_t k = 0; k < size; ++k) {
        bytes[k] = static_cast<DDS_Octet>((k * 7 + index * 13) & 0xff);
    }
    std::memcpy(bytes.data(), &index, sizeof index);
    return bytes;
}

bool writeIndexedSamples(DDS_OctetsDataWriter *writer, int first, int count,
                         const std::function<std::size_t(std::uint32_t)> &sizeOf) {
    for (int i = first; i < first + count; ++i) {
        const auto index = static_cast<std::uint32_t>(i);
        std::vector<DDS_Octet> payload = indexedSample(index, sizeOf(index));
        // The sample only points into payload, which therefore has to outlive the write call.
        DDS_Octets sample{static_cast<DDS_Long>(payload.size()), payload.data()};
        if (DDS_OctetsDataWriter_write(writer, &sample, &DDS_HANDLE_NIL) != DDS_RETCODE_OK) {
            say("WRITE FAILED " + std::to_string(i));
            return false;
        }
    }
    return true;
}

int takeOctets(DDS_OctetsDataReader *reader, const std::function<void(const DDS_Octets &)> &each) {
    DDS_OctetsSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    if (DDS_OctetsDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                  DDS_ANY_INSTANCE_STATE) != DDS_RETCODE_OK) {
        // Nothing was lent when take fails, as it does on an empty reader, so there is no loan to
        // return.
        return 0;
    }
    int taken = 0;
    for (DDS_Long i = 0; i < DDS_OctetsSeq_get_length(&data); ++i) {
        // Samples without valid data only report a change of instance state and carry no octets to
        // hand on.
        if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
            ++taken;
            each(*DDS_OctetsSeq_get_reference(&data, i));
        }
    }
    // The octets belong to the reader and go back here, so a callback that wants to keep them must
    // copy them.
    DDS_OctetsDataReader_return_loan(reader, &data, &infos);
    return taken;
}

int takeIndexed(DDS_OctetsDataReader *reader,
                const std::function<void(std::uint32_t index, const DDS_Octets &)> &each) {
    int taken = 0;
    takeOctets(reader, [&](const DDS_Octets &s) {
        // Shorter samples are still removed from the reader, but neither counted nor handed on.
        if (s.length >= 4) {
            std::uint32_t index = 0;
            std::memcpy(&index, s.value, sizeof index);
            ++taken;
            each(index, s);
        }
    });
    return taken;
}

IntactCount takeIntact(DDS_OctetsDataReader *reader, int count, const std::function<std::size_t(std::uint32_t)> &sizeOf,
                       std::chrono::milliseconds within, const std::function<void(std::uint32_t)> &taken) {
    IntactCount counted;
    ddstest::waitFor(
        [&] {
            // One take may bring several samples, so got adds up over the polls and can end above
            // count. When time runs out, the partial counts are returned.
            counted.got += takeIndexed(reader, [&](std::uint32_t index, const DDS_Octets &s) {
                const std::vector<DDS_Octet> expected = indexedSample(index, sizeOf(index));
                // Lengths are compared first, so memcmp never reads past the end of a short
                // sample.
                counted.intact += static_cast<std::size_t>(s.length) == expected.size() &&
                                          std::memcmp(s.value, expected.data(), expected.size()) == 0
                                      ? 1
                                      : 0;
                if (taken) {
                    taken(index);
                }
            });
            return counted.got >= count;
        },
        within);
    return counted;
}

}  // namespace nettest

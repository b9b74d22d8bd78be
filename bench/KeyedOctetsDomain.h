// DDS::KeyedOctets through the typed writer and reader between two
// participants of one domain, for the keyed data-path and memory
// benchmarks: KEEP_LAST 1, reliable, no limit on instances.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dds_c/dds_c.h"

namespace keyedBench {

// count keys of exactly length characters, all different.
inline std::vector<std::string> keys(std::size_t count, std::size_t length) {
    // Each key is its index in decimal, padded in front with 'k': index 42 at length 8 gives
    // "kkkkkk42". The padding is no digit, so two indices never give the same key. Length must be
    // at least the number of digits of count - 1, for example 3 for 1000 keys, since the
    // subtraction is unsigned.
    std::vector<std::string> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        char digits[24];
        const int n = std::snprintf(digits, sizeof digits, "%zu", i);
        out[i] = std::string(length - static_cast<std::size_t>(n), 'k') + digits;
    }
    return out;
}

// Owns two participants, the first writing and the second reading. Construction may stop half way,
// so callers check ok() before they write or take. The loan sequences are members shared by every
// take, so only one take may run at a time.
class Domain {
public:
    explicit Domain(DDS_DomainId_t domainId) {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        // The reference stores each participant in the member at once, so the destructor still
        // deletes it when a later step returns early. The type is registered with both
        // participants, because each creates its own topic by that type name.
        for (DDS_DomainParticipant *&p : participants_) {
            p = DDS_DomainParticipantFactory_create_participant(factory_, domainId, &DDS_PARTICIPANT_QOS_DEFAULT,
                                                                nullptr, 0);
            if (p == nullptr || DDS_KeyedOctetsTypeSupport_register_type(
                                    p, DDS_KeyedOctetsTypeSupport_get_type_name()) != DDS_RETCODE_OK) {
                return;
            }
        }
        const char *type = DDS_KeyedOctetsTypeSupport_get_type_name();
        DDS_Topic *pubTopic =
            DDS_DomainParticipant_create_topic(participants_[0], "Keyed", type, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        DDS_Topic *subTopic =
            DDS_DomainParticipant_create_topic(participants_[1], "Keyed", type, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(participants_[0], &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        DDS_Subscriber *subscriber =
            DDS_DomainParticipant_create_subscriber(participants_[1], &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        // Returning here leaves writer_ and reader_ null, which is how ok() reports the failure.
        if (pubTopic == nullptr || subTopic == nullptr || publisher == nullptr || subscriber == nullptr) {
            return;
        }
        DDS_DataReaderQos rqos;
        DDS_DataReaderQos_initialize(&rqos);
        DDS_Subscriber_get_default_datareader_qos(subscriber, &rqos);
        // A DDS reader is best effort by default, while a writer is reliable by default; so only
        // the reader's QoS is changed, and the writer takes the defaults as they are.
        rqos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        reader_ = DDS_KeyedOctetsDataReader_narrow(
            DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(subTopic), &rqos, nullptr, 0));
        DDS_DataReaderQos_finalize(&rqos);
        writer_ = DDS_KeyedOctetsDataWriter_narrow(
            DDS_Publisher_create_datawriter(publisher, pubTopic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0));
    }
    // Contained entities go first, because a participant that still has any cannot be deleted.
    // Null entries are those construction never reached.
    ~Domain() {
        DDS_KeyedOctetsSeq_finalize(&data_);
        DDS_SampleInfoSeq_finalize(&infos_);
        for (DDS_DomainParticipant *p : participants_) {
            if (p != nullptr) {
                DDS_DomainParticipant_delete_contained_entities(p);
                DDS_DomainParticipantFactory_delete_participant(factory_, p);
            }
        }
    }
    // A copy would delete the same participants a second time.
    Domain(const Domain &) = delete;
    Domain &operator=(const Domain &) = delete;

    // True means only that both ends were created. Matching runs in the background and the
    // constructor does not wait for it, so early writes may come before the reader is known.
    bool ok() const { return writer_ != nullptr && reader_ != nullptr; }

    bool write(const std::string &key, const std::vector<DDS_Octet> &payload) {
        // The nil handle leaves it to the middleware to find the instance from the key.
        return DDS_KeyedOctetsDataWriter_write_octets_w_key(writer_, key.c_str(), payload.data(),
                                                            static_cast<DDS_Long>(payload.size()),
                                                            &DDS_HANDLE_NIL) == DDS_RETCODE_OK;
    }

    // Takes up to max samples on loan and gives the loan back; the count
    // taken, -1 on failure.
    DDS_Long take(DDS_Long max = DDS_LENGTH_UNLIMITED) {
        // Both sequences are empty on entry, which makes the middleware lend its own samples
        // instead of copying into ours. They must be empty again before the next take.
        const DDS_ReturnCode_t rc = DDS_KeyedOctetsDataReader_take(reader_, &data_, &infos_, max, DDS_ANY_SAMPLE_STATE,
                                                                   DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE);
        // Nothing was lent in this case, so there is no loan to return.
        if (rc == DDS_RETCODE_NO_DATA) {
            return 0;
        }
        if (rc != DDS_RETCODE_OK) {
            return -1;
        }
        // The length is read before the loan goes back, since returning it empties the sequences.
        const DDS_Long n = DDS_KeyedOctetsSeq_get_length(&data_);
        if (n > 0) {
            benchmark::DoNotOptimize(DDS_KeyedOctetsSeq_get_reference(&data_, n - 1)->value);
        }
        return DDS_KeyedOctetsDataReader_return_loan(reader_, &data_, &infos_) == DDS_RETCODE_OK ? n : -1;
    }

    // Writes one sample of every key; false on the first failure.
    bool fill(const std::vector<std::string> &keys, const std::vector<DDS_Octet> &payload) {
        // Samples written before a failure stay written; nothing is undone.
        for (const std::string &k : keys) {
            if (!write(k, payload)) {
                return false;
            }
        }
        return true;
    }

    // Takes until the cache is empty; the count taken, -1 on failure.
    long drain() {
        long total = 0;
        // An empty take ends the loop, not a short one: 2500 cached samples come as 1000, 1000,
        // 500 and then 0. A failure drops the total gathered so far and gives -1.
        for (DDS_Long n = take(1000); n != 0; n = take(1000)) {
            if (n < 0) {
                return -1;
            }
            total += n;
        }
        return total;
    }

private:
    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *participants_[2] = {};
    DDS_KeyedOctetsDataWriter *writer_ = nullptr;
    DDS_KeyedOctetsDataReader *reader_ = nullptr;
    DDS_KeyedOctetsSeq data_ = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos_ = DDS_SEQUENCE_INITIALIZER;
};

}  // namespace keyedBench

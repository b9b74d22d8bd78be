// Fuzzes what a live reader hands the application: the participant of
// Participant.h on a keyed octets topic takes an input as the datagrams of a
// remote peer (one from each "RTPS" mark to the next). After every datagram
// the reader's samples are taken and each one is checked as an application
// would use it: a sample marked valid has a key and its octets, and names
// the instance of that key; whatever the checks refuse aborts the run.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/participant_datagram/Participant.h"

namespace {

[[noreturn]] void refuse(const char *what) {
    std::fprintf(stderr, "reader_datagram: %s\n", what);
    std::abort();
}

// What an application reads of a valid sample: every octet of its key and
// value, and the instance its key names.
void check(DDS_KeyedOctetsDataReader *reader, const DDS_KeyedOctets *sample, const DDS_SampleInfo &info) {
    if (sample == nullptr) {
        refuse("a valid sample without data");
    }
    if (sample->key == nullptr) {
        refuse("a valid sample without a key");
    }
    if (sample->length < 0 || (sample->length > 0 && sample->value == nullptr)) {
        refuse("a valid sample with a length its octets do not have");
    }
    unsigned sum = 0;
    for (DDS_Long i = 0; i < sample->length; ++i) {
        sum += sample->value[i];
    }
    volatile unsigned touched = sum + static_cast<unsigned>(std::strlen(sample->key));
    (void)touched;
    const DDS_InstanceHandle_t named = DDS_KeyedOctetsDataReader_lookup_instance(reader, sample);
    if (!DDS_InstanceHandle_equals(&named, &info.instance_handle)) {
        refuse("a valid sample whose key names another instance");
    }
    DDS_KeyedOctets *holder = DDS_KeyedOctets_new();
    if (holder != nullptr &&
        DDS_KeyedOctetsDataReader_get_key_value(reader, holder, &info.instance_handle) == DDS_RETCODE_OK &&
        (holder->key == nullptr || std::strcmp(holder->key, sample->key) != 0)) {
        refuse("the instance of a valid sample has another key");
    }
    DDS_KeyedOctets_delete(holder);
}

// Takes and checks everything the reader holds.
void takeAll(const fuzzparticipant::Participant &p) {
    DDS_KeyedOctetsDataReader *reader = DDS_KeyedOctetsDataReader_narrow(p.reader);
    for (int round = 0; round < 16; ++round) {
        DDS_KeyedOctetsSeq data = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        if (DDS_KeyedOctetsDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                           DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) != DDS_RETCODE_OK) {
            return;
        }
        if (DDS_KeyedOctetsSeq_get_length(&data) != DDS_SampleInfoSeq_get_length(&infos)) {
            refuse("as many sample records as samples");
        }
        for (DDS_Long i = 0; i < DDS_SampleInfoSeq_get_length(&infos); ++i) {
            const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
            if (info->valid_data) {
                check(reader, DDS_KeyedOctetsSeq_get_reference(&data, i), *info);
            }
        }
        DDS_KeyedOctetsDataReader_return_loan(reader, &data, &infos);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fuzzparticipant::Participant &p = fuzzparticipant::local(fuzzparticipant::TopicType::KEYED_OCTETS);
    fuzzparticipant::feed(p, data, size, [&p] { takeAll(p); });
    fuzzparticipant::forgetRemoteParticipants(p.participant);
    return 0;
}

// Small helpers shared by the sequence tests.
#pragma once

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "dds_c/dds_c_sequence.h"

// A zero-filled record: what samples and static storage hold.
template <typename Seq>
Seq zeroFilled() {
    Seq seq;
    std::memset(static_cast<void *>(&seq), 0xff, sizeof(seq));  // garbage first...
    std::memset(static_cast<void *>(&seq), 0, sizeof(seq));     // ...then zeros
    return seq;
}

inline DDS_LongSeq longSeq(std::initializer_list<DDS_Long> values) {
    DDS_LongSeq seq = DDS_SEQUENCE_INITIALIZER;
    std::vector<DDS_Long> v(values);
    DDS_LongSeq_from_array(&seq, v.data(), static_cast<DDS_Long>(v.size()));
    return seq;
}

inline std::vector<DDS_Long> values(const DDS_LongSeq &seq) {
    std::vector<DDS_Long> out;
    for (DDS_Long i = 0; i < DDS_LongSeq_get_length(&seq); ++i) {
        out.push_back(DDS_LongSeq_get(&seq, i));
    }
    return out;
}

// The elements of a string sequence, NULL shown as "<null>".
inline std::vector<std::string> strings(const DDS_StringSeq &seq) {
    std::vector<std::string> out;
    for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&seq); ++i) {
        const char *s = DDS_StringSeq_get(&seq, i);
        out.push_back(s != nullptr ? s : "<null>");
    }
    return out;
}

inline DDS_StringSeq stringSeq(std::initializer_list<const char *> items) {
    DDS_StringSeq seq = DDS_SEQUENCE_INITIALIZER;
    std::vector<const char *> v(items);
    DDS_StringSeq_from_string_array(&seq, v.data(), static_cast<DDS_Long>(v.size()));
    return seq;
}

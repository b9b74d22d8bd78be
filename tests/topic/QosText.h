// Text of an entity QoS value through its to_string operations, for the
// QoS tests of topics, publishers and writers.
#pragma once

#include <string>

#include "dds_c/dds_c_domain.h"

template <typename Qos>
using ToStringWithParams = DDS_ReturnCode_t (*)(const Qos *, char *, DDS_UnsignedLong *, const Qos *,
                                                const DDS_QosPrintFormat *);
template <typename Qos>
using ToString = DDS_ReturnCode_t (*)(const Qos *, char *, DDS_UnsignedLong *);

// The rendering against base with format (empty when it fails).
template <typename Qos>
std::string qosText(ToStringWithParams<Qos> render, const Qos &qos, const Qos *base,
                    DDS_QosPrintFormat format = {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, 0}) {
    DDS_UnsignedLong size = 0;
    if (render(&qos, nullptr, &size, base, &format) != DDS_RETCODE_OK) {
        return {};
    }
    std::string text(size, '\0');
    if (render(&qos, text.data(), &size, base, &format) != DDS_RETCODE_OK) {
        return {};
    }
    text.resize(text.find('\0'));
    return text;
}

// What differs from the initial value.
template <typename Qos>
std::string qosText(ToString<Qos> render, const Qos &qos) {
    DDS_UnsignedLong size = 0;
    if (render(&qos, nullptr, &size) != DDS_RETCODE_OK) {
        return {};
    }
    std::string text(size, '\0');
    if (render(&qos, text.data(), &size) != DDS_RETCODE_OK) {
        return {};
    }
    text.resize(text.find('\0'));
    return text;
}

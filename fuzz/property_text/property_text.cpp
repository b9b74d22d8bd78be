// Property and configuration texts: peer descriptors, durations, numbers
// and Booleans as the property helpers and the XML value helpers read them.
// The first byte chooses the reader, the rest is the text.
#include <cstdint>
#include <string>

#include "dds_c/dds_c_qos_discovery.h"
#include "dds_c/dds_c_qos_property.h"
#include "dds_c/dds_c_xml.h"
#include "fuzz/FuzzSupport.h"

// Runs one fuzz input through one of four groups of text parsers, picked by the lead byte modulo
// 4. Parsed values and most return codes are dropped, so a finding is a crash or a sanitizer
// report, not a wrong result. Policies and contexts are built anew for each input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzzsupport::quiet();
    if (size == 0) {
        return 0;
    }
    const int which = data[0];
    // The copy supplies the terminating NUL that the raw input lacks. A one-byte input gives an
    // empty text, and an embedded NUL ends what the parsers see through c_str().
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    switch (which % 4) {
        case 0: {
            DDS_DiscoveryPeerDescriptor descriptor;
            // The quotient picks the last argument: byte 12 gives 12 / 4 = 3, 3 % 3 = 0, so 0;
            // byte 16 gives 4 % 3 = 1, so 120.
            DDS_DiscoveryQosPolicy_parsePeerDescriptorString(&descriptor, text.c_str(), (which / 4) % 3 == 0 ? 0 : 120);
            break;
        }
        case 1: {
            DDS_PropertyQosPolicy policy;
            DDS_PropertyQosPolicy_initialize(&policy);
            if (DDS_PropertyQosPolicyHelper_add_property(&policy, "p", text.c_str(), DDS_BOOLEAN_FALSE) ==
                DDS_RETCODE_OK) {
                DDS_Long l = 0;
                DDS_UnsignedLong ul = 0;
                DDS_LongLong ll = 0;
                DDS_Duration_t duration = {0, 0};
                DDS_Boolean b = DDS_BOOLEAN_FALSE;
                DDS_PropertyQosPolicyHelper_lookup_integer_property(&policy, &l, "p");
                DDS_PropertyQosPolicyHelper_lookup_unsigned_integer_property(&policy, &ul, "p");
                DDS_PropertyQosPolicyHelper_lookup_long_long_property(&policy, &ll, "p");
                DDS_PropertyQosPolicyHelper_lookup_duration_property(&policy, &duration, "p");
                DDS_PropertyQosPolicyHelper_lookup_boolean_property(&policy, &b, "p", DDS_BOOLEAN_TRUE);
            }
            // Outside the if, so that the policy is released even when the add is refused.
            DDS_PropertyQosPolicy_finalize(&policy);
            break;
        }
        case 2: {
            OVXXMLContext context{};
            DDS_Long l = 0;
            DDS_UnsignedLong ul = 0;
            DDS_Double d = 0;
            DDS_Boolean b = DDS_BOOLEAN_FALSE;
            DDS_XMLHelper_str_to_int(&l, text.c_str(), &context);
            DDS_XMLHelper_str_to_unsigned_int(&ul, text.c_str(), &context);
            // A text such as "6" is an integer but lies outside this interval.
            DDS_XMLHelper_str_to_int_with_interval(&l, text.c_str(), -5, 5, &context);
            DDS_XMLHelper_str_to_double(&d, text.c_str(), &context);
            DDS_XMLHelper_str_to_boolean(&b, text.c_str(), &context);
            break;
        }
        // Remainder 3 only, since an octet is never negative.
        default: {
            OVXXMLContext context{};
            DDS_Long mask = 0;
            DDS_XMLHelper_str_to_thread_settings_kind_mask(&mask, "mask", text.c_str(), &context);
            break;
        }
    }
    return 0;
}

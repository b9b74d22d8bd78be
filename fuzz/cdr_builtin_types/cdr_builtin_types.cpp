// CDR into the builtin types: the first byte chooses string, keyed string,
// octets or keyed octets, the rest is a CDR buffer with its encapsulation
// header. An accepted sample is printed and serialized again.
#include <cstdint>
#include <string>
#include <vector>

#include "dds_c/dds_c_builtin_types.h"
#include "dds_c/dds_c_string.h"
#include "fuzz/FuzzSupport.h"

namespace {

// Serializer and printer share one protocol: a null buffer asks for the size, and a second call
// fills a buffer of that size. The sample is only borrowed; the caller frees it. Callers spell out
// the template argument because their non-const pointer and the const one in the function
// signatures would deduce different types.
template <typename Sample>
void roundTrip(Sample sample, DDS_Boolean (*serialize)(char *, DDS_UnsignedLong *, Sample),
               DDS_ReturnCode_t (*print)(Sample, char *, DDS_UnsignedLong *, const DDS_PrintFormatProperty *)) {
    DDS_PrintFormatProperty property = DDS_PRINT_FORMAT_PROPERTY_DEFAULT;
    DDS_UnsignedLong textSize = 0;
    // Sizes of 16 MiB (1u << 24) or more are skipped, so that one input cannot demand a huge
    // allocation.
    if (print(sample, nullptr, &textSize, &property) == DDS_RETCODE_OK && textSize < (1u << 24)) {
        std::string text(textSize, '\0');
        print(sample, text.data(), &textSize, &property);
    }
    DDS_UnsignedLong length = 0;
    // length comes back as the size needed and goes into the second call as the room available.
    if (serialize(nullptr, &length, sample) && length < (1u << 24)) {
        std::vector<char> buffer(length);
        if (!serialize(buffer.data(), &length, sample)) {
            __builtin_trap();  // the size asked for must be enough
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzzsupport::quiet();
    // Without a first byte there is nothing to choose by, and size - 1 below would wrap around.
    if (size == 0) {
        return 0;
    }
    // The remainder keeps every byte value usable: 0x05 gives 1, a keyed string.
    const int which = data[0] % 4;
    const char *buffer = reinterpret_cast<const char *>(data + 1);
    // A one-byte input gives length 0, with buffer pointing just past the data.
    const auto length = static_cast<DDS_UnsignedLong>(size - 1);
    switch (which) {
        case 0: {
            char *sample = DDS_String_alloc(0);
            // The string goes in by address, so the deserializer can put another pointer in its
            // place; the free below uses whichever one sample holds by then.
            if (DDS_StringPlugin_deserialize_from_cdr_buffer(&sample, buffer, length)) {
                roundTrip<const char *>(sample, DDS_StringPlugin_serialize_to_cdr_buffer,
                                        DDS_StringPlugin_data_to_string);
            }
            DDS_String_free(sample);
            break;
        }
        case 1: {
            DDS_KeyedString *sample = DDS_KeyedString_new();
            if (sample != nullptr && DDS_KeyedStringPlugin_deserialize_from_cdr_buffer(sample, buffer, length)) {
                roundTrip<const DDS_KeyedString *>(sample, DDS_KeyedStringPlugin_serialize_to_cdr_buffer,
                                                   DDS_KeyedStringPlugin_data_to_string);
            }
            // Rejected input comes through here too, so a sample that was only partly filled is
            // still released.
            DDS_KeyedString_delete(sample);
            break;
        }
        case 2: {
            DDS_Octets *sample = DDS_Octets_new();
            if (sample != nullptr && DDS_OctetsPlugin_deserialize_from_cdr_buffer(sample, buffer, length)) {
                roundTrip<const DDS_Octets *>(sample, DDS_OctetsPlugin_serialize_to_cdr_buffer,
                                              DDS_OctetsPlugin_data_to_string);
            }
            DDS_Octets_delete(sample);
            break;
        }
        // Only remainder 3 is left for this branch.
        default: {
            DDS_KeyedOctets *sample = DDS_KeyedOctets_new();
            if (sample != nullptr && DDS_KeyedOctetsPlugin_deserialize_from_cdr_buffer(sample, buffer, length)) {
                roundTrip<const DDS_KeyedOctets *>(sample, DDS_KeyedOctetsPlugin_serialize_to_cdr_buffer,
                                                   DDS_KeyedOctetsPlugin_data_to_string);
            }
            DDS_KeyedOctets_delete(sample);
            break;
        }
    }
    // Rejected and accepted inputs both return 0; a failure shows as a trap or crash, not in the
    // return value.
    return 0;
}

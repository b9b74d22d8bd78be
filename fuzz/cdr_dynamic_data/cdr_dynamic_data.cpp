// CDR into dynamic data: the first byte chooses a type, the rest is a CDR
// buffer with its encapsulation header. A buffer that is accepted is
// printed, and its re-serialization must read back equal.
#include <cstdint>
#include <string>
#include <vector>

#include "dds_c/dds_c_dynamicdata.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const DDS_TypeCode *type = fuzzsupport::chooseType(data, size);
    DDS_DynamicData *sample = DDS_DynamicData_new(type, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    if (sample == nullptr) {
        return 0;
    }
    const char *buffer = reinterpret_cast<const char *>(data);
    if (DDS_DynamicData_from_cdr_buffer(sample, buffer, static_cast<DDS_UnsignedLong>(size)) == DDS_RETCODE_OK) {
        DDS_UnsignedLong textSize = 0;
        if (DDS_DynamicDataFormatter_to_string(sample, nullptr, &textSize, 0) == DDS_RETCODE_OK) {
            std::string text(textSize, '\0');
            DDS_DynamicDataFormatter_to_string(sample, text.data(), &textSize, 0);
        }
        for (DDS_DataRepresentationId_t representation :
             {DDS_XCDR_DATA_REPRESENTATION, DDS_XCDR2_DATA_REPRESENTATION}) {
            DDS_UnsignedLong length = 0;
            if (DDS_DynamicData_to_cdr_buffer_ex(sample, nullptr, &length, representation) != DDS_RETCODE_OK) {
                continue;
            }
            std::vector<char> again(length);
            if (DDS_DynamicData_to_cdr_buffer_ex(sample, again.data(), &length, representation) != DDS_RETCODE_OK) {
                __builtin_trap();  // the size asked for must be enough
            }
            DDS_DynamicData *back = DDS_DynamicData_new(type, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
            if (DDS_DynamicData_from_cdr_buffer(back, again.data(), length) != DDS_RETCODE_OK ||
                !DDS_DynamicData_equal(sample, back)) {
                __builtin_trap();  // the library's own CDR must read back exactly
            }
            DDS_DynamicData_delete(back);
        }
    }
    DDS_DynamicData_delete(sample);
    return 0;
}

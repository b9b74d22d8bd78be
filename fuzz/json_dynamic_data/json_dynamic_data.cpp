// JSON into dynamic data: the first byte chooses a type, the rest is the
// JSON text. A text that is accepted must come back unchanged through the
// library's own JSON rendering.
#include <cstdint>
#include <string>

#include "dds_c/dds_c_dynamicdata.h"
#include "fuzz/FuzzSupport.h"

namespace {

std::string toJson(const DDS_DynamicData *sample) {
    DDS_UnsignedLong size = 0;
    if (DDS_DynamicDataFormatter_to_json(sample, nullptr, &size, 0) != DDS_RETCODE_OK || size == 0) {
        return std::string();
    }
    std::string text(size, '\0');
    if (DDS_DynamicDataFormatter_to_json(sample, text.data(), &size, 0) != DDS_RETCODE_OK) {
        return std::string();
    }
    text.resize(size - 1);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const DDS_TypeCode *type = fuzzsupport::chooseType(data, size);
    const std::string text(reinterpret_cast<const char *>(data), size);
    DDS_DynamicData *sample = DDS_DynamicData_new(type, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    if (sample == nullptr) {
        return 0;
    }
    if (DDS_DynamicDataFormatter_from_json(sample, text.c_str()) == DDS_RETCODE_OK) {
        const std::string written = toJson(sample);
        if (written.empty()) {
            __builtin_trap();  // an accepted sample must print
        }
        DDS_DynamicData *back = DDS_DynamicData_new(type, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
        if (DDS_DynamicDataFormatter_from_json(back, written.c_str()) != DDS_RETCODE_OK ||
            !DDS_DynamicData_equal(sample, back)) {
            __builtin_trap();  // the library's own JSON must read back exactly
        }
        DDS_DynamicData_delete(back);
    }
    DDS_DynamicData_delete(sample);
    return 0;
}

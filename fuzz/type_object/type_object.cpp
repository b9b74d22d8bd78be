// Serialized type objects: an accepted object must serialize again, read
// back equal, and convert to a type code that makes samples.
#include <cstdint>
#include <vector>

#include "dds_c/dds_c_dynamicdata.h"
#include "dds_c/dds_c_typeobject.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzzsupport::quiet();
    // Built on the first input and kept for all later ones; it is not deleted here, so each run
    // has to delete the objects it takes from it.
    static DDS_TypeObjectFactory *factory = DDS_TypeObjectFactory_new();
    if (size == 0) {
        return 0;
    }
    DDS_TypeObject *object = DDS_TypeObjectFactory_create_typeobject_from_serialize_buffer(
        factory, reinterpret_cast<const char *>(data), static_cast<DDS_UnsignedLong>(size));
    if (object == nullptr) {
        return 0;
    }
    // The length is passed on by address, so the second parse uses the value left by
    // serialization, not the size of the buffer.
    DDS_UnsignedLong length = DDS_TypeObject_get_serialized_size(object);
    std::vector<char> buffer(length);
    if (DDS_TypeObject_serialize(object, buffer.data(), &length) != DDS_RETCODE_OK) {
        __builtin_trap();  // an accepted object must serialize
    }
    DDS_TypeObject *again =
        DDS_TypeObjectFactory_create_typeobject_from_serialize_buffer(factory, buffer.data(), length);
    // The null test comes first, so the comparison always gets two objects.
    if (again == nullptr || !DDS_TypeObject_equal(object, again)) {
        __builtin_trap();  // and read back as itself
    }
    DDS_TypeObjectFactory_delete_typeobject(factory, again);
    DDS_Octet hash[14];
    DDS_TypeObject_get_equivalence_hash(object, hash);
    // The hash and this answer are discarded; the calls only have to run on whatever object was
    // accepted.
    DDS_TypeObject_is_assignable(object, object);
    // A null type code or sample is tolerated here: only the round trip above traps.
    if (DDS_TypeCode *type = DDS_TypeObject_convert_to_typecode(object); type != nullptr) {
        DDS_DynamicData *sample = DDS_DynamicData_new(type, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
        if (sample != nullptr) {
            DDS_UnsignedLong textSize = 0;
            DDS_DynamicDataFormatter_to_string(sample, nullptr, &textSize, 0);
            // The sample goes before the type code it was created from.
            DDS_DynamicData_delete(sample);
        }
        DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
        DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), type, &ex);
    }
    DDS_TypeObjectFactory_delete_typeobject(factory, object);
    return 0;
}

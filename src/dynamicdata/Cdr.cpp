// The CDR form of dynamic data: payloads written and read by the sample
// interpreter, sizes and the key hash.
//
// Encapsulations: XCDR is written as CDR (PL_CDR for a mutable type) and
// XCDR2 always as CDR2 in the host's byte order; readers take any
// identifier of either family, and the DHEADERs of XCDR2 follow the type's
// extensibility, not the identifier.
#include <cstring>

#include "core/osapi/Heap.h"
#include "src/dynamicdata/DynamicDataImpl.h"

namespace {

// The programs that walk the object's sample: the prepared type's for the
// whole sample, programs of the member's type for a bound object.
class ProgramsOf {
public:
    explicit ProgramsOf(const DDS_DynamicData2 *self) {
        const OVXXCdrInterpreterPrograms *whole = &self->prepared->programs;
        if (OVXXCdrInterpreterPrograms_getLayout(whole) == self->layout) {
            programs_ = whole;
            return;
        }
        OVXXCdrInterpreterProgramsGenProperty property;
        OVXXCdrInterpreterProgramsGenProperty_setDefault(&property);
        std::memset(&own_, 0, sizeof(own_));
        if (OVXXCdrInterpreterPrograms_initialize(&own_, OVXXCdrLayout_getTypeCode(self->layout), &property,
                                                  OVXXCDR_PROGRAM_ALL)) {
            programs_ = &own_;
            owned_ = true;
        }
    }
    ~ProgramsOf() {
        if (owned_) {
            OVXXCdrInterpreterPrograms_finalize(&own_);
        }
    }
    ProgramsOf(const ProgramsOf &) = delete;
    ProgramsOf &operator=(const ProgramsOf &) = delete;
    const OVXXCdrInterpreterPrograms *get() const { return programs_; }

private:
    const OVXXCdrInterpreterPrograms *programs_ = nullptr;
    OVXXCdrInterpreterPrograms own_{};
    bool owned_ = false;
};

}  // namespace

bool DDS_DynamicData2_serializeI(const DDS_DynamicData2 *self, std::uint16_t encapsulationId, bool keyOnly,
                                 unsigned char *buffer, std::size_t capacity, std::size_t *length) {
    if (self == nullptr || self->layout == nullptr || self->values == nullptr) {
        return false;
    }
    ProgramsOf programs(self);
    if (programs.get() == nullptr) {
        return false;
    }
    if (keyOnly && !OVXXCdrInterpreterPrograms_isKeyed(programs.get())) {
        keyOnly = false;
    }
    return OVXXCdrSample_serialize(programs.get(), self->values, encapsulationId, keyOnly, buffer, capacity, length);
}

DDS_ReturnCode_t DDS_DynamicData2_computeKeyHashI(const DDS_DynamicData2 *self, unsigned char hash[16]) {
    const char *const method = "DDS_DynamicData2_computeKeyHashI";
    const DDS_ReturnCode_t rc = DDS_DynamicData2_checkReadableI(self, method);
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    if (hash == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "keyhash");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ProgramsOf programs(self);
    if (programs.get() == nullptr || !OVXXCdrSample_computeKeyHash(programs.get(), self->values, hash)) {
        DDS_DynamicDataLog_exception(method, OVX_LOG_ANY_FAILURE_s, "key hash");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DynamicData_to_cdr_buffer_ex(const DDS_DynamicData *self, char *buffer, DDS_UnsignedLong *length,
                                                  DDS_Short representation) {
    const char *const method = "DDS_DynamicData2_to_cdr_buffer_ex";
    const DDS_DynamicData2 *object = DDS_DynamicData2_ofI(self);
    DDS_ReturnCode_t rc = DDS_DynamicData2_checkReadableI(object, method);
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    if (length == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "length");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const bool little = OVXCdrStream_hostIsLittleEndian();
    std::uint16_t id = 0;
    if (representation == -1 || representation == 0) {
        DDS_ExtensibilityKind extensibility = DDS_FINAL_EXTENSIBILITY;
        DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
        const DDS_TypeCode *tc = OVXXCdrLayout_getTypeCode(object->layout);
        const DDS_TCKind kind = DDS_TypeCode_kind(tc, &ex);
        if (kind == DDS_TK_STRUCT || kind == DDS_TK_UNION || kind == DDS_TK_VALUE) {
            extensibility = DDS_TypeCode_extensibility_kind(tc, &ex);
        }
        id = extensibility == DDS_MUTABLE_EXTENSIBILITY ? OVX_CDR_ENCAPSULATION_PL_CDR_BE : OVX_CDR_ENCAPSULATION_CDR_BE;
    } else if (representation == 2) {
        id = OVX_CDR_ENCAPSULATION_CDR2_BE;
    } else {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "representation");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    id = static_cast<std::uint16_t>(id | (little ? 1u : 0u));
    std::size_t needed = 0;
    if (!DDS_DynamicData2_serializeI(object, id, false, nullptr, 0, &needed)) {
        DDS_DynamicDataLog_exception(method, OVX_LOG_ANY_FAILURE_s, "serialize");
        return DDS_RETCODE_ERROR;
    }
    if (needed > UINT32_MAX) {
        DDS_DynamicDataLog_exception(method, OVX_LOG_ANY_FAILURE_s, "serialized size");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    if (buffer == nullptr) {
        *length = static_cast<DDS_UnsignedLong>(needed);
        return DDS_RETCODE_OK;
    }
    if (*length < needed) {
        DDS_DynamicDataLog_text(method, " buffer of %u bytes is below the %u needed\n", *length,
                                static_cast<unsigned>(needed));
        *length = static_cast<DDS_UnsignedLong>(needed);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    std::size_t written = 0;
    if (!DDS_DynamicData2_serializeI(object, id, false, reinterpret_cast<unsigned char *>(buffer), *length, &written)) {
        DDS_DynamicDataLog_exception(method, OVX_LOG_ANY_FAILURE_s, "serialize");
        return DDS_RETCODE_ERROR;
    }
    *length = static_cast<DDS_UnsignedLong>(written);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DynamicData_to_cdr_buffer(const DDS_DynamicData *self, char *buffer, DDS_UnsignedLong *length) {
    return DDS_DynamicData_to_cdr_buffer_ex(self, buffer, length, 0);
}

DDS_ReturnCode_t DDS_DynamicData_from_cdr_buffer(DDS_DynamicData *self, const char *buffer, DDS_UnsignedLong length) {
    const char *const method = "DDS_DynamicData2_from_cdr_buffer";
    DDS_DynamicData2 *object = DDS_DynamicData2_ofI(self);
    DDS_ReturnCode_t rc = DDS_DynamicData2_checkWritableI(object, method);
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    if (buffer == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "buffer");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (length < 4) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "length (below the encapsulation header)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const auto *bytes = reinterpret_cast<const unsigned char *>(buffer);
    const auto id = static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
    if (!OVXCdrEncapsulation_isKnown(id)) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "buffer (unknown encapsulation)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ProgramsOf programs(object);
    void *fresh = OVXXCdrLayout_newObject(object->layout);
    if (programs.get() == nullptr || fresh == nullptr) {
        OVXXCdrLayout_deleteObject(object->layout, fresh);
        DDS_DynamicDataLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "values");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    if (!OVXXCdrSample_deserialize(programs.get(), fresh, bytes, length, false)) {
        OVXXCdrLayout_deleteObject(object->layout, fresh);
        DDS_DynamicDataLog_exception(method, OVX_LOG_ANY_FAILURE_s, "deserialize");
        return DDS_RETCODE_ERROR;
    }
    return DDS_DynamicData2_replaceValuesI(object, fresh, method);
}

DDS_UnsignedLong DDS_DynamicData_get_serialized_size(const DDS_DynamicData *self, DDS_UnsignedShort encapsulation_id) {
    const char *const method = "DDS_DynamicData2_get_serialized_size";
    const DDS_DynamicData2 *object = DDS_DynamicData2_ofI(self);
    if (DDS_DynamicData2_checkReadableI(object, method) != DDS_RETCODE_OK) {
        return 0xFFFFFFFFu;
    }
    std::size_t needed = 0;
    if (!DDS_DynamicData2_serializeI(object, encapsulation_id, false, nullptr, 0, &needed) || needed - 4 > UINT32_MAX) {
        DDS_DynamicDataLog_exception(method, OVX_LOG_FAILED_TO_GET_TEMPLATE, "serialized size");
        return 0xFFFFFFFFu;
    }
    return static_cast<DDS_UnsignedLong>(needed - 4);
}

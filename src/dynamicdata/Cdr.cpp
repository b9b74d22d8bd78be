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

namespace {

bool isXcdr2(std::uint16_t id) { return static_cast<std::uint16_t>(id - 6u) <= 5u; }

std::uint16_t storedEncapsulation(const DDS_DynamicData2 *self) {
    return static_cast<std::uint16_t>((self->cdrBuffer[0] << 8) | self->cdrBuffer[1]);
}

// The values of an object in either form: its own, or for CDR form a
// sample read from its buffer and deleted with this holder. NULL when the
// buffer does not hold a sample of the type.
class NativeValues {
public:
    NativeValues(const DDS_DynamicData2 *self, const OVXXCdrInterpreterPrograms *programs) : layout_(self->layout) {
        if (!DDS_DynamicData2_isCdrI(self)) {
            values_ = self->values;
            return;
        }
        owned_ = OVXXCdrLayout_newObject(layout_);
        if (owned_ != nullptr &&
            OVXXCdrSample_deserialize(programs, owned_, self->cdrBuffer, self->cdrBufferLength, false)) {
            values_ = owned_;
        }
    }
    ~NativeValues() { OVXXCdrLayout_deleteObject(layout_, owned_); }
    NativeValues(const NativeValues &) = delete;
    NativeValues &operator=(const NativeValues &) = delete;
    const void *get() const { return values_; }

private:
    const OVXXCdrLayout *layout_;
    const void *values_ = nullptr;
    void *owned_ = nullptr;
};

}  // namespace

// A CDR-form object is written as its stored bytes, header included, when
// the requested identifier is of the stored one's family: the stored
// header, not the requested identifier, describes those bytes.
bool DDS_DynamicData2_serializeI(const DDS_DynamicData2 *self, std::uint16_t encapsulationId, bool keyOnly,
                                 unsigned char *buffer, std::size_t capacity, std::size_t *length) {
    if (self == nullptr || self->layout == nullptr || length == nullptr) {
        return false;
    }
    const bool cdr = DDS_DynamicData2_isCdrI(self);
    if (!cdr && self->values == nullptr) {
        return false;
    }
    ProgramsOf programs(self);
    if (programs.get() == nullptr) {
        return false;
    }
    if (keyOnly && !OVXXCdrInterpreterPrograms_isKeyed(programs.get())) {
        keyOnly = false;
    }
    if (cdr && !keyOnly) {
        if (isXcdr2(storedEncapsulation(self)) != isXcdr2(encapsulationId)) {
            DDS_DynamicDataLog_exception("DDS_DynamicData2_serializeI", OVX_LOG_ANY_s,
                                         "encapsulation ID of the DynamicData CDR format does not match the "
                                         "requested encapsulation ID");
            return false;
        }
        *length = self->cdrBufferLength;
        if (buffer == nullptr) {
            return true;
        }
        if (capacity < self->cdrBufferLength) {
            DDS_DynamicDataLog_exception("DDS_DynamicData2_serializeI", OVX_LOG_ANY_s,
                                         "not enough space to copy CDR buffer");
            return false;
        }
        std::memcpy(buffer, self->cdrBuffer, self->cdrBufferLength);
        return true;
    }
    NativeValues values(self, programs.get());
    return values.get() != nullptr && OVXXCdrSample_serialize(programs.get(), values.get(), encapsulationId, keyOnly,
                                                              buffer, capacity, length);
}

DDS_ReturnCode_t DDS_DynamicData2_computeKeyHashI(const DDS_DynamicData2 *self, unsigned char hash[16]) {
    const char *const method = "DDS_DynamicData2_computeKeyHashI";
    if (self == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (self->layout == nullptr) {
        DDS_DynamicDataLog_text(method, "%s\n", DDS_DYNAMICDATA_NO_TYPE_MESSAGE);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (hash == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "keyhash");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ProgramsOf programs(self);
    if (programs.get() == nullptr) {
        DDS_DynamicDataLog_exception(method, OVX_LOG_ANY_FAILURE_s, "key hash");
        return DDS_RETCODE_ERROR;
    }
    NativeValues values(self, programs.get());
    if (values.get() == nullptr || !OVXXCdrSample_computeKeyHash(programs.get(), values.get(), hash)) {
        DDS_DynamicDataLog_exception(method, OVX_LOG_ANY_FAILURE_s, "key hash");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

namespace {

// A sample is a structure, value type or union: an object bound to a
// sequence or array member has no serialized form of its own.
DDS_ReturnCode_t refuseCollection(const DDS_DynamicData2 *self, const char *method) {
    const OVXXCdrLayoutKind kind = OVXXCdrLayout_getKind(self->layout);
    if (kind == OVXXCdrLayoutKind::Sequence || kind == OVXXCdrLayoutKind::Array) {
        DDS_DynamicDataLog_text(method, " serialization is not supported for a DynamicData object of kind %s\n",
                                DDS_TypeCodeSupport2_stringifyTypeKind(DDS_DynamicData2_kindOfLayoutI(self->layout)));
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    return DDS_RETCODE_OK;
}

// The checks of the conversions: a typed object, in either form.
DDS_ReturnCode_t checkConvertible(const DDS_DynamicData2 *self, const char *method) {
    if (self == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (self->layout == nullptr || (self->values == nullptr && !DDS_DynamicData2_isCdrI(self))) {
        DDS_DynamicDataLog_text(method, "%s\n", DDS_DYNAMICDATA_NO_TYPE_MESSAGE);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    return refuseCollection(self, method);
}

}  // namespace

DDS_ReturnCode_t DDS_DynamicData_to_cdr_buffer_ex(const DDS_DynamicData *self, char *buffer, DDS_UnsignedLong *length,
                                                  DDS_Short representation) {
    const char *const method = "DDS_DynamicData2_to_cdr_buffer_ex";
    const DDS_DynamicData2 *object = DDS_DynamicData2_ofI(self);
    DDS_ReturnCode_t rc = checkConvertible(object, method);
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    if (length == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "length");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The family comes from the representations the type allows (XCDR2
    // for automatic only when that is all it allows); the byte order is
    // the host's, and XCDR is written as PL_CDR for a mutable type.
    const DDS_TypeCode *tc = OVXXCdrLayout_getTypeCode(object->layout);
    const DDS_UnsignedShort native = DDS_TypeCode_get_native_encapsulation(tc, representation);
    if (native == 0xFFFF) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "representation");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    std::uint16_t id = OVX_CDR_ENCAPSULATION_CDR2_BE;
    if (!isXcdr2(native)) {
        DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
        const DDS_TCKind kind = DDS_TypeCode_kind(tc, &ex);
        const bool mutableType = (kind == DDS_TK_STRUCT || kind == DDS_TK_UNION || kind == DDS_TK_VALUE) &&
                                 DDS_TypeCode_extensibility_kind(tc, &ex) == DDS_MUTABLE_EXTENSIBILITY;
        id = mutableType ? OVX_CDR_ENCAPSULATION_PL_CDR_BE : OVX_CDR_ENCAPSULATION_CDR_BE;
    }
    id = static_cast<std::uint16_t>(id | (OVXCdrStream_hostIsLittleEndian() ? 1u : 0u));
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
        // The caller learns the size from a call without buffer.
        DDS_DynamicDataLog_text(method, " failed to serialize DynamicData2 sample into CDR stream: buffer of %u "
                                "bytes is below the %u needed\n", *length, static_cast<unsigned>(needed));
        return DDS_RETCODE_ERROR;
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
    rc = refuseCollection(object, method);
    if (rc != DDS_RETCODE_OK) {
        return rc;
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
    if (checkConvertible(object, method) != DDS_RETCODE_OK) {
        return 0xFFFFFFFFu;
    }
    if (DDS_DynamicData2_isCdrI(object)) {
        return object->cdrBufferLength - 4;
    }
    std::size_t needed = 0;
    if (!DDS_DynamicData2_serializeI(object, encapsulation_id, false, nullptr, 0, &needed) || needed - 4 > UINT32_MAX) {
        DDS_DynamicDataLog_exception(method, OVX_LOG_FAILED_TO_GET_TEMPLATE, "serialized size");
        return 0xFFFFFFFFu;
    }
    return static_cast<DDS_UnsignedLong>(needed - 4);
}

// ------------------------------------------------------------ CDR form

DDS_ReturnCode_t DDS_DynamicData_set_cdr_buffer(DDS_DynamicData *self, const char *buffer, DDS_UnsignedLong length) {
    const char *const method = "DDS_DynamicData_set_cdr_buffer";
    DDS_DynamicData2 *object = DDS_DynamicData2_ofI(self);
    if (object == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (buffer == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "buffer");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The object reads the buffer later, when nothing can be refused any
    // more: its header is checked now.
    const auto *bytes = reinterpret_cast<const unsigned char *>(buffer);
    if (length < 4) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "length (below the encapsulation header)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!OVXCdrEncapsulation_isKnown(static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]))) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "buffer (unknown encapsulation)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if ((object->flags & DDS_DYNAMICDATA2_FLAG_HAS_BOUND_MEMBER) != 0) {
        DDS_DynamicDataLog_text(method, " %s has a member bound.\n", "self");
        return DDS_RETCODE_ERROR;
    }
    if ((object->flags & DDS_DYNAMICDATA2_FLAG_BOUND) != 0) {
        // A bound object's values are its parent's member.
        DDS_DynamicDataLog_text(method, " %s is bound.\n", "self");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    DDS_DynamicData2_leaveCdrFormI(object);
    if (object->values != nullptr) {
        OVXXCdrLayout_deleteObject(object->layout, object->values);
        object->values = nullptr;
    }
    object->cdrBuffer = bytes;
    object->cdrBufferLength = length;
    object->flags |= DDS_DYNAMICDATA2_FLAG_CDR | DDS_DYNAMICDATA2_FLAG_USER_BUFFER;
    return DDS_RETCODE_OK;
}

const char *DDS_DynamicData_get_cdr_buffer(const DDS_DynamicData *self, DDS_UnsignedLong *size) {
    const char *const method = "DDS_DynamicData_get_cdr_buffer";
    const DDS_DynamicData2 *object = DDS_DynamicData2_ofI(self);
    if (object == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    if (size == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "size");
        return nullptr;
    }
    if (!DDS_DynamicData2_isCdrI(object)) {
        DDS_DynamicDataLog_exception(method, OVX_LOG_ANY_s,
                                     "This operation does not permit the use of a DynamicData object not in CDR "
                                     "format.");
        return nullptr;
    }
    *size = object->cdrBufferLength;
    return reinterpret_cast<const char *>(object->cdrBuffer);
}

DDS_Boolean DDS_DynamicData_is_cdr(const DDS_DynamicData *self) {
    const DDS_DynamicData2 *object = DDS_DynamicData2_ofI(self);
    if (object == nullptr) {
        DDS_DynamicDataLog_exception("DDS_DynamicData_is_cdr", DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_DynamicData2_isCdrI(object) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_DynamicData_is_zero_copy_supported(const DDS_DynamicData *self) {
    if (DDS_DynamicData2_ofI(self) == nullptr) {
        DDS_DynamicDataLog_exception("DDS_DynamicData_is_zero_copy_supported", DDS_LOG_BAD_PARAMETER_s, "self");
    }
    return DDS_BOOLEAN_FALSE;
}

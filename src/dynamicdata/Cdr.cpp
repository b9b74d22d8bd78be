// The CDR form of dynamic data: payloads written and read by the sample
// interpreter, sizes and the key hash.
//
// Encapsulations: XCDR is written as CDR (PL_CDR for a mutable type) and
// XCDR2 as CDR2, D_CDR2 or PL_CDR2 by the type's extensibility; readers
// take any identifier of either family, and the DHEADERs of XCDR2 follow
// the type's extensibility, not the identifier.
#include <cstring>

#include "core/cdr/typecode/TypeCode.h"
#include "core/osapi/Heap.h"
#include "src/dynamicdata/DynamicDataImpl.h"
#include "src/runtime/Arguments.h"

namespace {

// The programs that walk the object's sample: the prepared type's for the
// whole sample, programs of the member's type for a bound object.
class ProgramsOf {
public:
    // When self->layout is not the prepared type's whole layout, programs are built here for the
    // member's type. If that fails, programs_ stays null, so each user must test get() before
    // walking a sample.
    explicit ProgramsOf(const DDS_DynamicData2 *self) {
        const OVXXCdrInterpreterPrograms *whole = &self->prepared->programs;
        // Layouts are compared by address, so only an object that covers the whole prepared type
        // shares the prepared programs. They are borrowed and must stay with the prepared type.
        if (OVXXCdrInterpreterPrograms_getLayout(whole) == self->layout) {
            programs_ = whole;
            return;
        }
        OVXXCdrInterpreterProgramsGenProperty property;
        OVXXCdrInterpreterProgramsGenProperty_setDefault(&property);
        std::memset(&own_, 0, sizeof(own_));
        if (OVXXCdrInterpreterPrograms_initialize(&own_, OVXXCdrLayout_getTypeCode(self->layout), &property,
                                                  OVXXCDR_PROGRAM_ALL)) {
            // owned_ is set only after a successful initialize, so the destructor never finalizes
            // programs that were not built.
            programs_ = &own_;
            owned_ = true;
        }
    }
    // Borrowed programs are left alone, because other objects of the same prepared type go on
    // using them.
    ~ProgramsOf() {
        if (owned_) {
            OVXXCdrInterpreterPrograms_finalize(&own_);
        }
    }
    // programs_ may point at own_ inside this same object. A copy would point into the original
    // and finalize the same programs a second time.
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

// True for identifiers 6 to 11. The cast back to 16 bits makes smaller identifiers wrap to large
// values: 1 gives 65531 and fails the test, 7 gives 1 and passes, 12 gives 6 and fails.
bool isXcdr2(std::uint16_t id) { return static_cast<std::uint16_t>(id - 6u) <= 5u; }

// The identifier is the first two bytes of the header, high byte first whatever the byte order of
// the body: bytes 00 07 give 7. The object must be in CDR form with its header present.
std::uint16_t storedEncapsulation(const DDS_DynamicData2 *self) {
    return static_cast<std::uint16_t>((self->cdrBuffer[0] << 8) | self->cdrBuffer[1]);
}

// The values of an object in either form: its own, or for CDR form a
// sample read from its buffer and deleted with this holder. NULL when the
// buffer does not hold a sample of the type.
class NativeValues {
public:
    NativeValues(const DDS_DynamicData2 *self, const OVXXCdrInterpreterPrograms *programs) : layout_(self->layout) {
        // An object in native form lends its own values. owned_ then stays null, which keeps the
        // destructor from deleting what still belongs to the object.
        if (!DDS_DynamicData2_isCdrI(self)) {
            values_ = self->values;
            return;
        }
        owned_ = OVXXCdrLayout_newObject(layout_);
        // The CDR body is read in full here, on each construction. When reading fails, values_
        // stays null while owned_ still holds the half-filled sample, so the destructor releases
        // it and get() reports the failure.
        if (owned_ != nullptr &&
            OVXXCdrSample_deserialize(programs, owned_, self->cdrBuffer, self->cdrBufferLength, false)) {
            values_ = owned_;
        }
    }
    ~NativeValues() { OVXXCdrLayout_deleteObject(layout_, owned_); }
    // A copy would share owned_ and delete the same sample twice.
    NativeValues(const NativeValues &) = delete;
    NativeValues &operator=(const NativeValues &) = delete;
    const void *get() const { return values_; }

private:
    // Kept because deleting the sample needs the layout it was created with.
    const OVXXCdrLayout *layout_;
    const void *values_ = nullptr;
    void *owned_ = nullptr;
};

}  // namespace

// The type code turns a requested identifier into the one that suits the type's extensibility.
// Without a layout there is nothing to adapt to and the identifier is returned unchanged.
std::uint16_t DDS_DynamicData2_wireEncapsulationI(const OVXXCdrLayout *layout, std::uint16_t id) {
    return layout == nullptr ? id : OVXCdrTypeCode_wireEncapsulation(OVXXCdrLayout_getTypeCode(layout), id);
}

// A CDR-form object is written as its stored bytes, header included, when
// the requested identifier is of the stored one's family: the stored
// header, not the requested identifier, describes those bytes. Its key, or
// its body without header, is read from those bytes.
bool DDS_DynamicData2_serializeToStreamI(const DDS_DynamicData2 *self, OVXCdrStream &stream, bool encapsulate,
                                         std::uint16_t encapsulationId, bool keyOnly) {
    const char *const method = "DDS_DynamicData2_serializeI";
    if (self == nullptr || self->layout == nullptr) {
        return false;
    }
    // Either form will do as a source. An object that has a type but neither CDR bytes nor values
    // has nothing to write and is refused.
    const bool cdr = DDS_DynamicData2_isCdrI(self);
    if (!cdr && self->values == nullptr) {
        return false;
    }
    // The identifier matters only when a header is written. Without encapsulate it is not looked
    // at, and the stream keeps the encoding the caller has set on it.
    if (encapsulate && !OVXCdrEncapsulation_isKnown(encapsulationId)) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "encapsulation id");
        return false;
    }
    ProgramsOf programs(self);
    if (programs.get() == nullptr) {
        return false;
    }
    // A type without key fields has no key to write, so a request for the key alone becomes a
    // request for the whole sample. This must come before the CDR test below, so that such an
    // object in CDR form still takes the byte copy.
    if (keyOnly && !OVXXCdrInterpreterPrograms_isKeyed(programs.get())) {
        keyOnly = false;
    }
    if (cdr && encapsulate && !keyOnly) {
        // Only the family is compared, not the byte order or the exact identifier. A stored 7
        // satisfies a request for 10 since both lie in 6 to 11, while a stored 1 does not satisfy
        // a request for 7, because the bytes are copied and not converted.
        if (isXcdr2(storedEncapsulation(self)) != isXcdr2(encapsulationId)) {
            DDS_DynamicDataLog_exception(method, OVX_LOG_ANY_s,
                                         "encapsulation ID of the DynamicData CDR format does not match the "
                                         "requested encapsulation ID");
            return false;
        }
        if (stream.remaining() < self->cdrBufferLength) {
            DDS_DynamicDataLog_exception(method, OVX_LOG_ANY_s, "not enough space to copy CDR buffer");
            return false;
        }
        return stream.writeBytes(self->cdrBuffer, self->cdrBufferLength);
    }
    if (encapsulate) {
        // The version and byte order follow the requested identifier and are set before the header
        // goes out, so that the body after it is written in the encoding the header announces.
        stream.setEncoding(OVXCdrEncapsulation_version(encapsulationId),
                           OVXCdrEncapsulation_isLittleEndian(encapsulationId));
        if (!stream.writeEncapsulation(encapsulationId)) {
            return false;
        }
    }
    // For a CDR-form object this reads the stored bytes into a temporary sample, which lives until
    // the return. That is how its key, or its body without header, comes out in the stream's
    // encoding instead of the stored one.
    NativeValues values(self, programs.get());
    return values.get() != nullptr && OVXXCdrSample_serializeToStream(programs.get(), values.get(), stream, keyOnly);
}

bool DDS_DynamicData2_serializeI(const DDS_DynamicData2 *self, std::uint16_t encapsulationId, bool keyOnly,
                                 unsigned char *buffer, std::size_t capacity, std::size_t *length) {
    if (length == nullptr) {
        return false;
    }
    // A null buffer with capacity 0 is how callers in this file ask for the size alone: the same
    // path runs and the stream position gives the length.
    OVXCdrStream stream(buffer, capacity, OVXCdrEncapsulation_version(encapsulationId),
                        OVXCdrEncapsulation_isLittleEndian(encapsulationId));
    // The header is always requested here, so the length counts its 4 bytes: a 12-byte body
    // reports 16. The stream's own failure state is checked too, and *length is left untouched on
    // any failure.
    if (!DDS_DynamicData2_serializeToStreamI(self, stream, true, encapsulationId, keyOnly) || stream.failed()) {
        return false;
    }
    *length = stream.position();
    return true;
}

namespace {

// Makes self hold its own copy of bytes as its CDR form, reusing the
// buffer it owns when that is large enough.
bool keepBytes(DDS_DynamicData2 *self, const unsigned char *bytes, std::size_t length) {
    unsigned char *owned = nullptr;
    // Only a block from the library heap can be reused. A caller's buffer, marked USER_BUFFER,
    // must neither be written nor measured with getBlockSize.
    if (DDS_DynamicData2_isCdrI(self) && (self->flags & DDS_DYNAMICDATA2_FLAG_USER_BUFFER) == 0 &&
        OVXOsapiHeap_getBlockSize(self->cdrBuffer) >= length) {
        // The field is const because it may also hold a caller's buffer; here the block is known
        // to be the object's own. Clearing the field detaches the block before leaveCdrFormI runs,
        // so that it can be refilled and put back below.
        owned = const_cast<unsigned char *>(self->cdrBuffer);
        self->cdrBuffer = nullptr;
    } else {
        // An empty payload still asks for one byte, so that a null result can only mean a failed
        // allocation.
        owned = OVXOsapiHeap_allocateArray<unsigned char>(length == 0 ? 1 : length, "unsigned char");
        // Nothing in the object has been changed yet, so a failed allocation leaves it with the
        // contents it had.
        if (owned == nullptr) {
            return false;
        }
    }
    // An object holds either CDR bytes or native values, not both. The old form is dropped here
    // and the values are deleted before the CDR flag is set again.
    DDS_DynamicData2_leaveCdrFormI(self);
    if (self->values != nullptr) {
        OVXXCdrLayout_deleteObject(self->layout, self->values);
        self->values = nullptr;
    }
    // The source must not overlap the object's own buffer: memcpy does not allow overlap, and the
    // reused block is that very buffer.
    std::memcpy(owned, bytes, length);
    self->cdrBuffer = owned;
    self->cdrBufferLength = static_cast<DDS_UnsignedLong>(length);
    self->flags |= DDS_DYNAMICDATA2_FLAG_CDR;
    return true;
}

}  // namespace

// Consumes the header and switches the stream to the version and byte order it names, so that the
// reads that follow decode the body as it was written. It must run before any read of the body.
bool DDS_DynamicData2_readEncapsulationI(OVXCdrStream &stream, const char *method) {
    std::uint16_t id = 0;
    if (!stream.readEncapsulation(id) || !OVXCdrEncapsulation_isKnown(id)) {
        DDS_DynamicDataLog_exception(method, OVX_LOG_ANY_FAILURE_s, "cdr encapsulation");
        return false;
    }
    stream.setEncoding(OVXCdrEncapsulation_version(id), OVXCdrEncapsulation_isLittleEndian(id));
    return true;
}

// The source must already be in CDR form, which the caller has to ensure: its buffer and length
// are used without a test.
DDS_ReturnCode_t DDS_DynamicData2_copyCdrFormI(DDS_DynamicData2 *self, const DDS_DynamicData2 *source,
                                               const char *method) {
    if (self == source) {
        return DDS_RETCODE_OK;
    }
    // The type is adopted before the bytes are copied, because the bytes mean something only under
    // the source's layout. If the copy then fails, self has already taken the new type.
    if (self->layout != source->layout || self->prepared != source->prepared) {
        const DDS_ReturnCode_t rc = DDS_DynamicData2_adoptTypeI(self, source->prepared, source->layout, method);
        if (rc != DDS_RETCODE_OK) {
            return rc;
        }
    }
    // The bytes are copied even when the source only refers to a caller's buffer, so self does not
    // depend on how long that buffer lives.
    if (!keepBytes(self, source->cdrBuffer, source->cdrBufferLength)) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "CDR buffer");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    return DDS_RETCODE_OK;
}

bool DDS_DynamicData2_deserializeFromStreamI(DDS_DynamicData2 *self, OVXCdrStream &stream, bool decapsulate,
                                             bool keyOnly, bool keepSerialized) {
    const char *const method = "DDS_DynamicData2_deserializeI";
    // A bound object's values are part of its parent, and an object with a bound member has values
    // that another object refers to. Replacing the values would pull them from under the other
    // object, so both are refused.
    if (self == nullptr || self->layout == nullptr ||
        (self->flags & (DDS_DYNAMICDATA2_FLAG_BOUND | DDS_DYNAMICDATA2_FLAG_HAS_BOUND_MEMBER)) != 0) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "sample");
        return false;
    }
    // Taken before the header is read, so that the kept bytes can start with it.
    const std::size_t start = stream.position();
    if (decapsulate) {
        if (!DDS_DynamicData2_readEncapsulationI(stream, method)) {
            return false;
        }
        // Keeping the bytes needs the header that describes them and a whole sample. A call
        // without decapsulate, or for a key alone, is read into values even when keepSerialized is
        // set.
        if (keepSerialized && !keyOnly) {
            // All bytes from the header to the end of the stream's capacity are kept, and the
            // stream itself is left just after the header. The body is not decoded here, so a
            // malformed one shows only when the values are needed, as when NativeValues reads
            // them.
            if (!keepBytes(self, stream.buffer() + start, stream.capacity() - start)) {
                DDS_DynamicDataLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "CDR buffer");
                return false;
            }
            return true;
        }
    }
    ProgramsOf programs(self);
    if (programs.get() == nullptr) {
        return false;
    }
    // The values are filled below, so the CDR bytes have to go first. Having no values of its own
    // in that form, the object then gets a default sample in the next step.
    if (DDS_DynamicData2_isCdrI(self)) {
        DDS_DynamicData2_leaveCdrFormI(self);
    }
    // A key alone starts from a default sample: what it does not name
    // holds its default.
    if (self->values == nullptr || keyOnly) {
        // The new sample is created before the old one is deleted, so running out of memory leaves
        // existing values in place.
        void *fresh = OVXXCdrLayout_newObject(self->layout);
        if (fresh == nullptr) {
            DDS_DynamicDataLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "values");
            return false;
        }
        OVXXCdrLayout_deleteObject(self->layout, self->values);
        self->values = fresh;
    }
    // The sample is read straight into the object's values, so after a failure they may be partly
    // overwritten. DDS_DynamicData_from_cdr_buffer avoids this by reading into a separate sample.
    if (!OVXXCdrSample_deserializeFromStream(programs.get(), self->values, stream, keyOnly)) {
        DDS_DynamicDataLog_exception(method, OVX_LOG_ANY_FAILURE_s, "deserialize sample");
        return false;
    }
    return true;
}

// The hash is computed from native values, so a CDR-form object is first read into a temporary
// sample and keeps its form. The key hash takes the programs of the object's own type, which for a
// bound object is the member's type.
DDS_ReturnCode_t DDS_DynamicData2_computeKeyHashI(const DDS_DynamicData2 *self, unsigned char hash[16],
                                                  bool forceDigest) {
    const char *const method = "DDS_DynamicData2_computeKeyHashI";
    if (DDS_Argument_isMissingI(self, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (self->layout == nullptr) {
        DDS_DynamicDataLog_text(method, "%s\n", DDS_DYNAMICDATA_NO_TYPE_MESSAGE);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (DDS_Argument_isMissingI(hash, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "keyhash")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ProgramsOf programs(self);
    if (programs.get() == nullptr) {
        DDS_DynamicDataLog_exception(method, OVX_LOG_ANY_FAILURE_s, "key hash");
        return DDS_RETCODE_ERROR;
    }
    NativeValues values(self, programs.get());
    if (values.get() == nullptr || !OVXXCdrSample_computeKeyHash(programs.get(), values.get(), hash, forceDigest)) {
        DDS_DynamicDataLog_exception(method, OVX_LOG_ANY_FAILURE_s, "key hash");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

namespace {

// A sample is a structure, value type or union: an object bound to a
// sequence or array member has no serialized form of its own.
DDS_ReturnCode_t refuseCollection(const DDS_DynamicData2 *self, const char *method) {
    // Reads self->layout without a test, so callers must first have made sure that the object has
    // a type.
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
    if (DDS_Argument_isMissingI(self, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // This must come before refuseCollection, which relies on the layout. The object needs a
    // source of data as well as a type: native values or a CDR buffer.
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
    // length is both input and output: it holds the buffer's capacity on entry and the bytes used,
    // header included, on success. It is required even when buffer is null.
    if (DDS_Argument_isMissingI(length, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "length")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The family comes from the representations the type allows (XCDR2
    // for automatic only when that is all it allows); the byte order is
    // the host's.
    const DDS_TypeCode *tc = OVXXCdrLayout_getTypeCode(object->layout);
    const DDS_UnsignedShort native = DDS_TypeCode_get_native_encapsulation(tc, representation);
    // 0xFFFF is the answer when no encapsulation fits the requested representation, so it must be
    // caught before the family test below.
    if (native == 0xFFFF) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "representation");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The lowest bit of an identifier carries the byte order, 1 for little endian. On such a host
    // the plain big-endian identifier of the chosen family becomes its little-endian partner, and
    // wireEncapsulationI then adapts it to the type's extensibility.
    const std::uint16_t order = OVXCdrStream_hostIsLittleEndian() ? 1u : 0u;
    const std::uint16_t id = DDS_DynamicData2_wireEncapsulationI(
        object->layout, static_cast<std::uint16_t>(
                            (isXcdr2(native) ? OVX_CDR_ENCAPSULATION_CDR2_BE : OVX_CDR_ENCAPSULATION_CDR_BE) | order));
    std::size_t needed = 0;
    // The sample is serialized twice, first without a buffer to learn the size and then into the
    // buffer. The object must not change between the two passes.
    if (!DDS_DynamicData2_serializeI(object, id, false, nullptr, 0, &needed)) {
        DDS_DynamicDataLog_exception(method, OVX_LOG_ANY_FAILURE_s, "serialize");
        return DDS_RETCODE_ERROR;
    }
    // *length has 32 bits, and a larger size would be cut off silently by the cast.
    if (needed > UINT32_MAX) {
        DDS_DynamicDataLog_exception(method, OVX_LOG_ANY_FAILURE_s, "serialized size");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    if (buffer == nullptr) {
        *length = static_cast<DDS_UnsignedLong>(needed);
        return DDS_RETCODE_OK;
    }
    // On a short buffer nothing is written and *length keeps the caller's value: with 20 bytes
    // needed and 16 offered, it still reads 16 after the error.
    if (*length < needed) {
        // The caller learns the size from a call without buffer.
        DDS_DynamicDataLog_text(method,
                                " failed to serialize DynamicData2 sample into CDR stream: buffer of %u "
                                "bytes is below the %u needed\n",
                                *length, static_cast<unsigned>(needed));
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
    if (DDS_Argument_isMissingI(buffer, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "buffer")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Follows checkWritableI because it reads the object's layout.
    rc = refuseCollection(object, method);
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    // The encapsulation header takes 4 bytes, two for the identifier and two for options. The test
    // also makes the read of the first two bytes below stay inside the buffer.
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
    // The payload is read into a new sample rather than the object's own, so a malformed buffer
    // leaves the object as it was.
    void *fresh = OVXXCdrLayout_newObject(object->layout);
    if (programs.get() == nullptr || fresh == nullptr) {
        // Only one of the two may have failed, so the sample is deleted here in case it was the
        // programs.
        OVXXCdrLayout_deleteObject(object->layout, fresh);
        DDS_DynamicDataLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "values");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    if (!OVXXCdrSample_deserialize(programs.get(), fresh, bytes, length, false)) {
        OVXXCdrLayout_deleteObject(object->layout, fresh);
        DDS_DynamicDataLog_exception(method, OVX_LOG_ANY_FAILURE_s, "deserialize");
        return DDS_RETCODE_ERROR;
    }
    // The new sample is handed over with this call; nothing here deletes it afterwards, whatever
    // the result.
    return DDS_DynamicData2_replaceValuesI(object, fresh, method);
}

DDS_UnsignedLong DDS_DynamicData_get_serialized_size(const DDS_DynamicData *self, DDS_UnsignedShort encapsulation_id) {
    const char *const method = "DDS_DynamicData2_get_serialized_size";
    const DDS_DynamicData2 *object = DDS_DynamicData2_ofI(self);
    // 0xFFFFFFFF stands for failure, as the return type leaves no room for a return code. Zero
    // would be ambiguous, since it could be the size of an empty body.
    if (checkConvertible(object, method) != DDS_RETCODE_OK) {
        return 0xFFFFFFFFu;
    }
    // The stored bytes fix the size, so encapsulation_id is ignored for a CDR-form object. The 4
    // header bytes are not counted: 20 stored bytes report 16.
    if (DDS_DynamicData2_isCdrI(object)) {
        return object->cdrBufferLength - 4;
    }
    std::size_t needed = 0;
    // serializeI always includes the header, so needed is at least 4 on success and the
    // subtraction cannot wrap. The order of the operands matters, because needed is still 0 when
    // the call fails.
    if (!DDS_DynamicData2_serializeI(object, encapsulation_id, false, nullptr, 0, &needed) || needed - 4 > UINT32_MAX) {
        DDS_DynamicDataLog_exception(method, OVX_LOG_FAILED_TO_GET_TEMPLATE, "serialized size");
        return 0xFFFFFFFFu;
    }
    return static_cast<DDS_UnsignedLong>(needed - 4);
}

// ------------------------------------------------------------ CDR form

namespace {

// TRUE (logged) for an object whose values are not its own to replace: a
// bound object's are its parent's member, a reader's lent sample is
// immutable.
bool refuseBoundOrLent(const DDS_DynamicData2 *self, const char *method) {
    // Both states are errors for operations that swap the object's storage. An object with a
    // member bound is a separate case that callers test themselves.
    if ((self->flags & DDS_DYNAMICDATA2_FLAG_BOUND) != 0) {
        DDS_DynamicDataLog_text(method, " %s is bound.\n", "self");
        return true;
    }
    if ((self->flags & DDS_DYNAMICDATA2_FLAG_READER_OWNED) != 0) {
        DDS_DynamicDataLog_exception(method, OVX_LOG_ANY_s, "This DynamicData is reader-owned and immutable");
        return true;
    }
    return false;
}

}  // namespace

DDS_ReturnCode_t DDS_DynamicData_set_cdr_buffer(DDS_DynamicData *self, const char *buffer, DDS_UnsignedLong length) {
    const char *const method = "DDS_DynamicData_set_cdr_buffer";
    DDS_DynamicData2 *object = DDS_DynamicData2_ofI(self);
    if (DDS_Argument_isMissingI(object, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "self") ||
        DDS_Argument_isMissingI(buffer, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "buffer")) {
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
    // The checks all come before the first change, so a refused call leaves the object's present
    // form and values intact.
    if ((object->flags & DDS_DYNAMICDATA2_FLAG_HAS_BOUND_MEMBER) != 0) {
        DDS_DynamicDataLog_text(method, " %s has a member bound.\n", "self");
        return DDS_RETCODE_ERROR;
    }
    if (refuseBoundOrLent(object, method)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // Leaves any earlier CDR form before the fields are overwritten, while they still describe the
    // old buffer.
    DDS_DynamicData2_leaveCdrFormI(object);
    // The size recorded by set_buffer applies to native values and would be out of date once they
    // are gone.
    object->userBufferSize = 0;
    if (object->values != nullptr) {
        OVXXCdrLayout_deleteObject(object->layout, object->values);
        object->values = nullptr;
    }
    // The pointer is kept, not the bytes. The caller must keep the buffer alive and unchanged for
    // as long as the object refers to it.
    object->cdrBuffer = bytes;
    object->cdrBufferLength = length;
    // USER_BUFFER marks the bytes as the caller's; keepBytes relies on it to allocate a block of
    // its own instead of writing into this one.
    object->flags |= DDS_DYNAMICDATA2_FLAG_CDR | DDS_DYNAMICDATA2_FLAG_USER_BUFFER;
    return DDS_RETCODE_OK;
}

const char *DDS_DynamicData_get_cdr_buffer(const DDS_DynamicData *self, DDS_UnsignedLong *size) {
    const char *const method = "DDS_DynamicData_get_cdr_buffer";
    const DDS_DynamicData2 *object = DDS_DynamicData2_ofI(self);
    if (DDS_Argument_isMissingI(object, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "self") ||
        DDS_Argument_isMissingI(size, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "size")) {
        return nullptr;
    }
    // A native-form object is not converted on demand. Callers who want its bytes use
    // DDS_DynamicData_to_cdr_buffer, and *size is left unset here.
    if (!DDS_DynamicData2_isCdrI(object)) {
        DDS_DynamicDataLog_exception(method, OVX_LOG_ANY_s,
                                     "This operation does not permit the use of a DynamicData object not in CDR "
                                     "format.");
        return nullptr;
    }
    *size = object->cdrBufferLength;
    // This is the object's own pointer with the header included, not a copy. It must not be freed
    // by the caller, and it stops being valid once the object replaces or leaves its CDR form.
    return reinterpret_cast<const char *>(object->cdrBuffer);
}

DDS_Boolean DDS_DynamicData_is_cdr(const DDS_DynamicData *self) {
    const DDS_DynamicData2 *object = DDS_DynamicData2_ofI(self);
    if (DDS_Argument_isMissingI(object, DDS_SUBMODULE_MASK_DYNAMICDATA, "DDS_DynamicData_is_cdr", "self")) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_DynamicData2_isCdrI(object) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_DynamicData_is_zero_copy_supported(const DDS_DynamicData *self) {
    // A missing object is only logged; the answer is the same for every object.
    if (DDS_DynamicData2_ofI(self) == nullptr) {
        DDS_DynamicDataLog_exception("DDS_DynamicData_is_zero_copy_supported", DDS_LOG_BAD_PARAMETER_s, "self");
    }
    return DDS_BOOLEAN_FALSE;
}

// ------------------------------------------------------------ buffers
//
// The values of an object live in the library heap in the interpreter's
// layout, whose strings, sequences and optional members are heap blocks of
// their own; a caller's fixed block cannot hold them. set_buffer therefore
// checks the block as the object's memory would use it (aligned to 8, large
// enough for the sample's fixed part) and records its usable size, which
// get_buffer_size then reports; the object never writes the block.

DDS_ReturnCode_t DDS_DynamicData_set_buffer(DDS_DynamicData *self, DDS_Octet *storage, DDS_Long size) {
    const char *const method = "DDS_DynamicData2_set_buffer_ex";
    DDS_DynamicData2 *object = DDS_DynamicData2_ofI(self);
    if (DDS_Argument_isMissingI(object, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (size < 0) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "size");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if ((object->flags & DDS_DYNAMICDATA2_FLAG_HAS_BOUND_MEMBER) != 0) {
        DDS_DynamicDataLog_text(method, " %s has a member bound.\n", "self");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (refuseBoundOrLent(object, method)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // Storage and size must be given together or both be empty, so null with 0 is the one way to
    // undo an earlier call.
    if ((storage == nullptr) != (size == 0)) {
        DDS_DynamicDataLog_exception(
            method, OVX_LOG_ANY_s,
            storage == nullptr ? "size must be 0 if storage is NULL." : "storage must be NULL if size is 0.");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (storage == nullptr) {
        object->userBufferSize = 0;
        return DDS_RETCODE_OK;
    }
    const auto address = reinterpret_cast<std::uintptr_t>(storage);
    // Bytes lost in rounding the address up to a multiple of 8: an address ending in 3 moves up to
    // 8 and skips 5, so a block of 100 bytes has 95 usable. An aligned address skips none.
    const std::uintptr_t skipped = ((address + 7u) & ~std::uintptr_t{7}) - address;
    // Small blocks can vanish entirely in the alignment. With size 3 and 5 skipped the result is
    // 0, where a plain subtraction would go below zero and wrap to a huge unsigned size.
    const DDS_UnsignedLong usable =
        skipped >= static_cast<std::uintptr_t>(size) ? 0 : static_cast<DDS_UnsignedLong>(size - skipped);
    // Without a type the fixed part is unknown, so one usable byte is enough.
    const DDS_UnsignedLong needed = object->layout == nullptr ? 1 : OVXXCdrLayout_getSize(object->layout);
    // A refused block leaves the size recorded earlier in place.
    if (usable < needed) {
        DDS_DynamicDataLog_exception(method, OVX_LOG_ANY_s, "Cannot allocate space for members");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    object->userBufferSize = usable;
    return DDS_RETCODE_OK;
}

DDS_UnsignedLong DDS_DynamicData_get_buffer_size(const DDS_DynamicData *self) {
    const DDS_DynamicData2 *object = DDS_DynamicData2_ofI(self);
    if (DDS_Argument_isMissingI(object, DDS_SUBMODULE_MASK_DYNAMICDATA, "DDS_DynamicData_get_buffer_size", "self")) {
        return 0;
    }
    // The order decides the answer: the CDR length with its header comes first, then the size
    // recorded by set_buffer, then the fixed part of the layout. The last does not count strings,
    // sequences or other separate heap blocks.
    if (DDS_DynamicData2_isCdrI(object)) {
        return object->cdrBufferLength;
    }
    if (object->userBufferSize != 0) {
        return object->userBufferSize;
    }
    return object->layout == nullptr ? 0 : OVXXCdrLayout_getSize(object->layout);
}

// The largest XCDR2 body of the type (the unbounded size for unbounded
// types) with room for set_buffer's alignment.
DDS_ReturnCode_t DDS_DynamicData_get_estimated_max_buffer_size(const DDS_DynamicData *self, DDS_UnsignedLong *size) {
    const char *const method = "DDS_DynamicData_get_estimated_max_buffer_size";
    const DDS_DynamicData2 *object = DDS_DynamicData2_ofI(self);
    if (object == nullptr || size == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, object == nullptr ? "self" : "size");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (object->layout == nullptr) {
        DDS_DynamicDataLog_text(method, "%s\n", DDS_DYNAMICDATA_NO_TYPE_MESSAGE);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // The estimate is about native values, so an object in CDR form is refused although its type
    // is known.
    if (DDS_DynamicData2_refuseCdrI(object, method)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    DDS_ReturnCode_t rc = refuseCollection(object, method);
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    ProgramsOf programs(object);
    if (programs.get() == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_GET_FAILURE_s, "serialized sample max size");
        return DDS_RETCODE_ERROR;
    }
    bool overflow = false;
    const std::uint32_t max =
        OVXXCdrSample_getMaxSerializedSize(programs.get(), OVX_CDR_ENCAPSULATION_CDR2_BE, false, false, 0, &overflow);
    // On overflow the computed maximum is not usable, so the library's upper limit takes its
    // place.
    const std::uint32_t body = overflow ? OVXXCDR_MAX_SERIALIZED_SIZE : max;
    // set_buffer demands the fixed part of the native layout, which can exceed the serialized
    // body, so the larger of the two counts. With body 100 and fixed part 160 the result is 168:
    // alignment skips at most 7 bytes, which leaves at least 161 for the 160 needed.
    const std::uint32_t fixed = OVXXCdrLayout_getSize(object->layout);
    *size = (body > fixed ? body : fixed) + 8u;
    return DDS_RETCODE_OK;
}

// Streams are not offered: the CDR buffer operations above convert.
DDS_ReturnCode_t DDS_DynamicData_to_stream(const DDS_DynamicData *, char *, DDS_UnsignedLong *) {
    return DDS_RETCODE_UNSUPPORTED;
}
DDS_ReturnCode_t DDS_DynamicData_from_stream(DDS_DynamicData *, const char *, DDS_UnsignedLong) {
    return DDS_RETCODE_UNSUPPORTED;
}
DDS_ReturnCode_t DDS_DynamicData_to_key_stream(const DDS_DynamicData *, char *, DDS_UnsignedLong *) {
    return DDS_RETCODE_UNSUPPORTED;
}
DDS_ReturnCode_t DDS_DynamicData_from_key_streamI(DDS_DynamicData *, const char *, DDS_UnsignedLong) {
    return DDS_RETCODE_UNSUPPORTED;
}
// Each object gets the same value, so the result cannot tell samples apart.
DDS_UnsignedLong DDS_DynamicData_get_hashcodeI(const DDS_DynamicData *) { return 0; }
DDS_ReturnCode_t DDS_DynamicData_loan_serialized_bufferI(DDS_DynamicData *, char **buffer, DDS_UnsignedLong *length) {
    // The outputs are cleared although the call is unsupported, so a caller who ignores the return
    // code finds no buffer and length 0 instead of stale values.
    if (buffer != nullptr) {
        *buffer = nullptr;
    }
    if (length != nullptr) {
        *length = 0;
    }
    return DDS_RETCODE_UNSUPPORTED;
}
DDS_ReturnCode_t DDS_DynamicData_get_serialized_member(const DDS_DynamicData *, const char *, DDS_DynamicDataMemberId,
                                                       char *, DDS_UnsignedLong *length) {
    // The length is reset for the same reason as above; the member's buffer is not touched.
    if (length != nullptr) {
        *length = 0;
    }
    return DDS_RETCODE_UNSUPPORTED;
}
// The requested size is ignored, because values grow in the library heap as needed. Success
// therefore promises nothing about reserved memory.
DDS_ReturnCode_t DDS_DynamicData_ensure_buffer_size(DDS_DynamicData *self, DDS_UnsignedLong) {
    if (DDS_Argument_isMissingI(self, DDS_SUBMODULE_MASK_DYNAMICDATA, "DDS_DynamicData_ensure_buffer_size", "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_RETCODE_OK;
}

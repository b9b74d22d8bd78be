// Type objects over their DDS-XTypes encoding: built from type codes,
// serialized, compared, tested for assignability and converted back.
#include <cstring>
#include <new>

#include "core/osapi/Heap.h"
#include "dds_c/dds_c_log.h"
#include "src/typeobject/TypeObjectCodec.h"

namespace {

// The variable arguments follow a comma in the expansion, so each use must pass at least one of
// them after TEMPLATE.
#define TypeObjectLog(METHOD, TEMPLATE, ...) \
    DDSLog_exception(DDS_SUBMODULE_MASK_TYPEOBJECT, METHOD, TEMPLATE, __VA_ARGS__)
// The fixed "%s" makes TEXT an argument of the message and not its format, so it must be a single
// C string.
#define TypeObjectLogText(METHOD, TEMPLATE, TEXT) \
    DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_TYPEOBJECT, METHOD, TEMPLATE, "%s", TEXT)

// Turns a failed allocation into NULL: the extern "C" functions that reach it report failure by
// their return value and must not let an exception out to a C caller.
DDS_TypeObject *newObject() {
    try {
        return OVXOsapiHeap_new<DDS_TypeObject>("DDS_TypeObject");
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

// Shared by the DDS_TypeObject and DDS_TypeObjectV2 creators; method is the public function's
// name, so that the log shows the call the user made. The caller owns the result and gives it back
// through one of the delete functions.
DDS_TypeObject *fromTypeCode(const char *method, const DDS_TypeCode *typecode) {
    if (typecode == nullptr) {
        TypeObjectLog(method, DDS_LOG_BAD_PARAMETER_s, "typecode");
        return nullptr;
    }
    DDS_TypeObject *object = newObject();
    // The allocation is tested first because the build writes into *object. An object whose build
    // failed is dropped whole, so that no caller gets a half-built one.
    if (object == nullptr || !OVXCdrTypeObject_build(typecode, *object)) {
        OVXOsapiHeap_delete(object);
        TypeObjectLog(method, DDS_LOG_CREATE_FAILURE_s, "TypeObject");
        return nullptr;
    }
    return object;
}

// The type code returned belongs to the caller, who must delete it; self is only read. Callers get
// NULL both for a NULL self and for a failed conversion, told apart only in the log.
DDS_TypeCode *toTypeCode(const char *method, const DDS_TypeObject *self) {
    if (self == nullptr) {
        TypeObjectLogText(method, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "self");
        return nullptr;
    }
    DDS_TypeCode *tc = OVXCdrTypeObject_toTypeCode(*self);
    if (tc == nullptr) {
        TypeObjectLogText(method, OVX_LOG_FAILED_TO_CREATE_TEMPLATE, "TypeCode");
    }
    return tc;
}

// Used when the caller gives no property. With every flag off, member names and the bounds of keys
// are compared, but prevent_type_widening is off as well: a writer's struct with additional
// non-key members still passes unless it is final.
const OVXCdrTypeObjectAssignabilityProperty kStrict = {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE,
                                                       DDS_BOOLEAN_FALSE};

// Decides on type codes, not on the encoded objects: both are converted back, compared and deleted
// again. self is the reader and other the writer, and swapping them can change the answer: for key
// strings, a reader bounded at 20 accepts a writer bounded at 10, but not the other way round.
bool assignable(const DDS_TypeObject *self, const DDS_TypeObject *other,
                const OVXCdrTypeObjectAssignabilityProperty &property) {
    DDS_TypeCode *reader = OVXCdrTypeObject_toTypeCode(*self);
    DDS_TypeCode *writer = OVXCdrTypeObject_toTypeCode(*other);
    // A failed conversion gives false, the same answer as types that do not fit. The comparison
    // has to end before the deletes below, since it walks both type codes through plain pointers.
    const bool result = reader != nullptr && writer != nullptr && OVXCdrTypeCode_isAssignable(reader, writer, property);
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_stateless_instance();
    // Each type code is tested on its own, because one conversion may have failed while the other
    // succeeded. What the deletes leave in ex is not looked at: the answer is already settled.
    if (reader != nullptr) {
        DDS_TypeCodeFactory_delete_tc(factory, reader, &ex);
    }
    if (writer != nullptr) {
        DDS_TypeCodeFactory_delete_tc(factory, writer, &ex);
    }
    return result;
}

}  // namespace

struct DDS_TypeObjectFactory {
    int unused;  // type objects need no shared state; the record is the handle
};

extern "C" {

DDS_C_API DDS_TypeObject *DDS_TypeObject_create_from_typecode(const DDS_TypeCode *typecode) {
    return fromTypeCode("DDS_TypeObject_create_from_typecode", typecode);
}

DDS_C_API void DDS_TypeObject_delete(DDS_TypeObject *self) {
    if (self == nullptr) {
        TypeObjectLog("DDS_TypeObject_delete", DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    OVXOsapiHeap_delete(self);
}

// An object without entries equals nothing, not even itself: there is no first entry to compare.
// The empty() tests must stay ahead of the front() calls.
DDS_C_API DDS_Boolean DDS_TypeObject_equal(const DDS_TypeObject *self, const DDS_TypeObject *other) {
    if (self == nullptr || other == nullptr) {
        TypeObjectLog("DDS_TypeObject_equal", DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "other");
        return DDS_BOOLEAN_FALSE;
    }
    // The first object's hash covers the hashes of everything it uses.
    return !self->objects.empty() && !other->objects.empty() && self->objects.front() == other->objects.front()
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

DDS_C_API DDS_Boolean DDS_TypeObject_is_assignable(const DDS_TypeObject *self, const DDS_TypeObject *other) {
    if (self == nullptr || other == nullptr) {
        TypeObjectLog("DDS_TypeObject_is_assignable", DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "other");
        return DDS_BOOLEAN_FALSE;
    }
    return assignable(self, other, kStrict) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_C_API DDS_Boolean DDS_TypeObject_is_assignable_w_property(const DDS_TypeObject *self, const DDS_TypeObject *other,
                                                              const OVXCdrTypeObjectAssignabilityProperty *property) {
    // Picks the first NULL in argument order, so one message names one argument even when several
    // are missing.
    const char *bad = self == nullptr       ? "self"
                      : other == nullptr    ? "other"
                      : property == nullptr ? "property"
                                            : nullptr;
    if (bad != nullptr) {
        TypeObjectLog("DDS_TypeObject_is_assignable_w_property", DDS_LOG_BAD_PARAMETER_s, bad);
        return DDS_BOOLEAN_FALSE;
    }
    return assignable(self, other, *property) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Encodes the whole object just to measure it, so a call costs about as much as serializing. It
// returns 0 for a NULL self and when memory runs out.
DDS_C_API DDS_UnsignedLong DDS_TypeObject_get_serialized_size(const DDS_TypeObject *self) {
    if (self == nullptr) {
        TypeObjectLog("DDS_TypeObject_get_serialized_size", DDS_LOG_BAD_PARAMETER_s, "self");
        return 0;
    }
    try {
        return static_cast<DDS_UnsignedLong>(OVXCdrTypeObject_serializeSeq(*self).size());
    } catch (const std::bad_alloc &) {
        return 0;
    }
}

// ser_buffer_size goes in as the buffer's capacity and comes out as the octets written. For an
// object of 120 octets, a capacity of 256 succeeds and becomes 120, while 64 fails, stays 64 and
// nothing is copied. DDS_TypeObject_get_serialized_size tells the capacity needed.
DDS_C_API DDS_ReturnCode_t DDS_TypeObject_serialize(const DDS_TypeObject *self, char *ser_buffer,
                                                    DDS_UnsignedLong *ser_buffer_size) {
    const char *const method = "DDS_TypeObject_serialize";
    const char *bad = self == nullptr              ? "self"
                      : ser_buffer == nullptr      ? "ser_buffer"
                      : ser_buffer_size == nullptr ? "ser_buffer_size"
                                                   : nullptr;
    if (bad != nullptr) {
        TypeObjectLog(method, DDS_LOG_BAD_PARAMETER_s, bad);
        return DDS_RETCODE_ERROR;
    }
    try {
        const OVXCdrTypeObjectBlob bytes = OVXCdrTypeObject_serializeSeq(*self);
        if (bytes.size() > *ser_buffer_size) {
            TypeObjectLog(method, OVX_CDR_LOG_SERIALIZE_FAILURE_s, "TypeObject");
            return DDS_RETCODE_ERROR;
        }
        std::memcpy(ser_buffer, bytes.data(), bytes.size());
        *ser_buffer_size = static_cast<DDS_UnsignedLong>(bytes.size());
        return DDS_RETCODE_OK;
    } catch (const std::bad_alloc &) {
        TypeObjectLog(method, OVX_CDR_LOG_SERIALIZE_FAILURE_s, "TypeObject");
        return DDS_RETCODE_ERROR;
    }
}

DDS_C_API DDS_TypeCode *DDS_TypeObject_convert_to_typecode_w_vendor_id(const DDS_TypeObject *self,
                                                                       DDS_UnsignedShort vendor_id) {
    // Every encoding this reader accepts is the standard one: a peer of
    // another vendor is read the same way.
    (void)vendor_id;
    return toTypeCode("DDS_TypeObject_convert_to_typecode_w_vendor_id", self);
}

DDS_C_API DDS_TypeCode *DDS_TypeObject_convert_to_typecode(const DDS_TypeObject *self) {
    const char *const method = "DDS_TypeObject_convert_to_typecode";
    // A failure is logged twice, first by toTypeCode with its cause and then here as a failed
    // conversion; a NULL self takes the same path.
    DDS_TypeCode *tc = toTypeCode(method, self);
    if (tc == nullptr) {
        TypeObjectLogText(method, OVX_LOG_FAILED_TO_CONVERT_TYPE_TEMPLATE, "TypeObject to TypeCode");
    }
    return tc;
}

// Computes the hash anew on each call, from the same first entry that DDS_TypeObject_equal
// compares. The 14 in the parameter is not enforced, as an array parameter is a pointer: the
// caller must provide the room. On failure hash is left untouched.
DDS_C_API DDS_Boolean DDS_TypeObject_get_equivalence_hash(const DDS_TypeObject *self, DDS_Octet hash[14]) {
    if (self == nullptr || hash == nullptr || self->objects.empty()) {
        // An object without entries has nothing to hash and is reported as a bad self.
        TypeObjectLog("DDS_TypeObject_get_equivalence_hash", DDS_LOG_BAD_PARAMETER_s,
                      hash == nullptr ? "hash" : "self");
        return DDS_BOOLEAN_FALSE;
    }
    const OVXCdrEquivalenceHash h = OVXCdrTypeObject_hash(self->objects.front());
    std::memcpy(hash, h.data(), h.size());
    return DDS_BOOLEAN_TRUE;
}

DDS_C_API DDS_TypeObjectFactory *DDS_TypeObjectFactory_new(void) {
    // The handle is allocated as a plain structure and goes back through
    // OVXOsapiHeap_freeStructure, while type objects pair OVXOsapiHeap_new with
    // OVXOsapiHeap_delete. The two pairs must not be mixed.
    auto *self = OVXOsapiHeap_allocateStructure<DDS_TypeObjectFactory>("struct DDS_TypeObjectFactory");
    if (self == nullptr) {
        TypeObjectLog("DDS_TypeObjectFactory_new", DDS_LOG_OUT_OF_RESOURCES_s, "TypeObject factory");
        return nullptr;
    }
    self->unused = 0;
    return self;
}

// The factory keeps no list of the type objects made through it: they outlive it and must still be
// deleted one by one.
DDS_C_API void DDS_TypeObjectFactory_delete(DDS_TypeObjectFactory *self) {
    if (self == nullptr) {
        TypeObjectLog("DDS_TypeObjectFactory_delete", DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    OVXOsapiHeap_freeStructure(self);
}

DDS_C_API DDS_TypeObject *DDS_TypeObjectFactory_create_typeobject_from_serialize_buffer(DDS_TypeObjectFactory *self,
                                                                                        const char *ser_buffer,
                                                                                        DDS_UnsignedLong size) {
    const char *const method = "DDS_TypeObjectFactory_create_typeobject_from_serialize_buffer";
    if (self == nullptr || ser_buffer == nullptr) {
        TypeObjectLog(method, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "ser_buffer");
        return nullptr;
    }
    DDS_TypeObject *object = newObject();
    // The order counts: the buffer is decoded only into an object that exists, and validated only
    // once it has been decoded. Bytes that decode but do not validate are refused like malformed
    // ones.
    if (object == nullptr ||
        !OVXCdrTypeObject_deserializeSeq(reinterpret_cast<const unsigned char *>(ser_buffer), size, *object) ||
        !OVXCdrTypeObject_validate(*object)) {
        OVXOsapiHeap_delete(object);
        TypeObjectLogText(method, OVX_LOG_FAILED_TO_CONVERT_TYPE_TEMPLATE, "TypeObject");
        return nullptr;
    }
    return object;
}

DDS_C_API DDS_TypeObject *DDS_TypeObjectFactory_clone_typeobject(DDS_TypeObjectFactory *self,
                                                                 const DDS_TypeObject *src_type_object) {
    const char *const method = "DDS_TypeObjectFactory_clone_typeobject";
    if (self == nullptr || src_type_object == nullptr) {
        TypeObjectLog(method, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "src_type_object");
        return nullptr;
    }
    DDS_TypeObject *copy = newObject();
    // Copying the entries can run out of memory, while newObject has already turned its own
    // failure into NULL. Both failures end at the log below.
    try {
        if (copy != nullptr) {
            copy->objects = src_type_object->objects;
            return copy;
        }
    } catch (const std::bad_alloc &) {
        // copy is not NULL here: the only statement that can throw is the assignment made after
        // the test.
        OVXOsapiHeap_delete(copy);
    }
    TypeObjectLog(method, DDS_LOG_COPY_FAILURE_s, "TypeObject");
    return nullptr;
}

DDS_C_API void DDS_TypeObjectFactory_delete_typeobject(DDS_TypeObjectFactory *self, DDS_TypeObject *type_object) {
    // self has to be given but is not otherwise used: the object is released just as
    // DDS_TypeObject_delete does it.
    if (self == nullptr || type_object == nullptr) {
        TypeObjectLog("DDS_TypeObjectFactory_delete_typeobject", DDS_LOG_BAD_PARAMETER_s,
                      self == nullptr ? "self" : "type_object");
        return;
    }
    OVXOsapiHeap_delete(type_object);
}

DDS_C_API DDS_TypeObjectV2 *DDS_TypeObjectV2_create_from_typecode(const DDS_TypeCode *typecode) {
    return fromTypeCode("DDS_TypeObjectV2_create_from_typecode", typecode);
}

DDS_C_API DDS_TypeCode *DDS_TypeObjectV2_convert_to_typecode(const DDS_TypeObjectV2 *type_object) {
    return toTypeCode("DDS_TypeObjectV2_convert_to_typecode", type_object);
}

DDS_C_API void DDS_TypeObjectV2_delete(DDS_TypeObjectV2 *type_object) {
    // NULL is accepted quietly here, whereas DDS_TypeObject_delete logs it as a bad parameter.
    if (type_object != nullptr) {
        OVXOsapiHeap_delete(type_object);
    }
}

// Orders two identifiers as -1, 0 or 1, by kind first and by value only within one kind. Both
// pointers are read at once, so neither may be NULL.
DDS_C_API int DDS_TypeId_compare(const DDS_TypeId *left, const DDS_TypeId *right) {
    if (left->kind != right->kind) {
        return left->kind > right->kind ? 1 : -1;
    }
    // The kind selects which field of value is read, and the kinds are equal by now, so one test
    // serves both sides. The unsigned cast wraps a kind below zero to a large number, -1 to 65535,
    // which sends it to the id branch.
    if (static_cast<DDS_UnsignedShort>(left->kind) <= 13) {
        const DDS_Short a = left->value.primitive_kind;
        const DDS_Short b = right->value.primitive_kind;
        return a == b ? 0 : (a > b ? 1 : -1);
    }
    const DDS_UnsignedLongLong a = left->value.id;
    const DDS_UnsignedLongLong b = right->value.id;
    // Compared and not subtracted, since a 64-bit difference need not fit the int returned: ids 1
    // and 4294967297 differ by 4294967296, which cut to 32 bits would be 0 and read as equal.
    return a == b ? 0 : (a > b ? 1 : -1);
}

// Searches depth first in the order of the elements, entering a module where it stands, so the
// first match wins. The element returned is the library's own and must not be deleted by the
// caller.
DDS_C_API const DDS_TypeLibraryElement *DDS_TypeObjectLibrary_find_type(const DDS_TypeObjectLibrary *self,
                                                                        const DDS_TypeId *type_id) {
    if (self == nullptr || type_id == nullptr) {
        TypeObjectLog("DDS_TypeObjectLibrary_find_type", DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "type_id");
        return nullptr;
    }
    const DDS_Long length = DDS_TypeLibraryElementSeq_get_length(self);
    for (DDS_Long i = 0; i < length; ++i) {
        // The accessor wants a non-const sequence, hence the cast; the element is only read here
        // and handed out as const.
        const DDS_TypeLibraryElement *e =
            DDS_TypeLibraryElementSeq_get_reference(const_cast<DDS_TypeObjectLibrary *>(self), i);
        if (e == nullptr) {
            continue;
        }
        // The kind says which part of value may be read: type within this range, module for a
        // module. Elements of other kinds are passed over.
        if (e->kind >= DDS_TYPE_LIBRARY_ELEMENT_FIRST_TYPE_KIND && e->kind <= DDS_TYPE_LIBRARY_ELEMENT_LAST_TYPE_KIND) {
            if (DDS_TypeId_compare(&e->value.type.type_id, type_id) == 0) {
                return e;
            }
        } else if (e->kind == DDS_TYPE_LIBRARY_ELEMENT_MODULE_KIND && e->value.module.library != nullptr) {
            const DDS_TypeLibraryElement *found = DDS_TypeObjectLibrary_find_type(e->value.module.library, type_id);
            // A module without the type does not end the search: the elements after it are still
            // to be looked at.
            if (found != nullptr) {
                return found;
            }
        }
    }
    return nullptr;
}

DDS_C_API DDS_UnsignedLong DDS_TypeCode_get_type_object_serialized_size(const DDS_TypeCode *self,
                                                                        DDS_TypeCodeExceptionCode *ex) {
    // ex is optional, and it is reset first so that a code left by an earlier call is not taken
    // for this one's.
    if (ex != nullptr) {
        *ex = DDS_TC_EXCEPTION_NONE;
    }
    if (self == nullptr) {
        TypeObjectLog("DDS_TypeCode_get_type_object_serialized_size", DDS_LOG_BAD_PARAMETER_s, "self");
        if (ex != nullptr) {
            *ex = DDS_TC_EXCEPTION_BAD_PARAM;
        }
        return 0;
    }
    // The type object lives only for the measurement and is deleted before the size is returned.
    DDS_TypeObject *object = DDS_TypeObject_create_from_typecode(self);
    if (object == nullptr) {
        if (ex != nullptr) {
            *ex = DDS_TC_EXCEPTION_SYSTEM;
        }
        return 0;
    }
    const DDS_UnsignedLong size = DDS_TypeObject_get_serialized_size(object);
    DDS_TypeObject_delete(object);
    return size;
}

}  // extern "C"

namespace {

// Builds both type objects and answers the question on them.
DDS_Boolean compareThroughObjects(const DDS_TypeCode *self, const DDS_TypeCode *other, DDS_TypeCodeExceptionCode *ex,
                                  bool assignability) {
    if (ex != nullptr) {
        *ex = DDS_TC_EXCEPTION_NONE;
    }
    if (self == nullptr || other == nullptr) {
        if (ex != nullptr) {
            *ex = DDS_TC_EXCEPTION_BAD_PARAM;
        }
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TypeObject *a = DDS_TypeObject_create_from_typecode(self);
    // The second object is built only when the first exists, as without it no answer is possible.
    DDS_TypeObject *b = a != nullptr ? DDS_TypeObject_create_from_typecode(other) : nullptr;
    DDS_Boolean result = DDS_BOOLEAN_FALSE;
    if (a == nullptr || b == nullptr) {
        if (ex != nullptr) {
            *ex = DDS_TC_EXCEPTION_SYSTEM;
        }
    } else {
        // self becomes the reader and other the writer, under the flags of kStrict.
        result = assignability ? DDS_TypeObject_is_assignable(a, b) : DDS_TypeObject_equal(a, b);
    }
    // Tested first because DDS_TypeObject_delete logs a NULL as a bad parameter, and here a NULL
    // has already been reported by the creator.
    if (a != nullptr) {
        DDS_TypeObject_delete(a);
    }
    if (b != nullptr) {
        DDS_TypeObject_delete(b);
    }
    return result;
}

}  // namespace

extern "C" {

// False may mean different types or a failure, such as a NULL argument; a caller who needs to know
// which must pass ex.
DDS_C_API DDS_Boolean DDS_TypeCode_equivalent(const DDS_TypeCode *self, const DDS_TypeCode *other,
                                              DDS_TypeCodeExceptionCode *ex) {
    return compareThroughObjects(self, other, ex, false);
}

DDS_C_API DDS_Boolean DDS_TypeCode_is_assignable_from(const DDS_TypeCode *self, const DDS_TypeCode *other,
                                                      DDS_TypeCodeExceptionCode *ex) {
    return compareThroughObjects(self, other, ex, true);
}

}  // extern "C"

// The dynamic-data object: prepared types, creation, binding to a type,
// deletion, properties and the small queries.
#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "core/osapi/Assert.h"
#include "core/osapi/Heap.h"
#include "core/reda/LockOrder.h"
#include "src/dynamicdata/DynamicDataImpl.h"
#include "core/cdr/typecode/TypeCode.h"
#include "src/typecode/TypeCodeImpl.h"
#include "src/runtime/Arguments.h"

// Manages the life of a sample whose type is known only at run time, and converts primitive values
// between kinds. A handle holds one implementation object, which points to a reference-counted
// prepared type (a cloned type code plus the programs and layout built from it), to that layout
// and to values allocated from it. Creation and type binding prepare the type, build default
// values and only then attach both; teardown frees the values before giving up the prepared type
// that describes them. Objects can also be linked as parent and bound child: a child uses values
// it does not own, and finalizing the parent detaches the whole chain below it. Prepared types are
// shared through a mutex-guarded list and atomic counts, while the objects themselves carry no
// locking here.
const DDS_DynamicDataObjectProperty DDS_DYNAMIC_DATA_PROPERTY_DEFAULT = {
    0, -1, 1024, DDS_BOOLEAN_TRUE, 1, DDS_BOOLEAN_FALSE};

const char *const DDS_DYNAMICDATA_NO_TYPE_MESSAGE = "the DynamicData object has no type";
const char *const DDS_DYNAMICDATA_CDR_FORM_MESSAGE =
    "This operation does not permit the use of a DynamicData object that is in CDR format. You can use "
    "DynamicData::get_cdr_buffer and then DynamicData::from_cdr_buffer APIs to create a new DynamicData object "
    "with a format that allows calling this operation.";

// ------------------------------------------------------------ prepared types

namespace {

// Every prepared type in use, so that code handed one of their type codes
// (a content filter compiled for a type registered through a dynamic-data
// type support) can tell that the samples it meets are dynamic-data objects.
// Never destroyed: a type may be released while the process exits.
struct PreparedTypes {
    // Guards the list only. Reference counts are atomic and change outside this lock as well.
    std::mutex mutex;
    // Plain pointers that hold no reference of their own. An entry stays until the last release
    // erases it, so its count can already be zero while it is still listed.
    std::vector<DDS_DynamicDataPreparedType *> types;
};

// The function-local static is initialized on first use, and the language makes that safe when
// several threads arrive together.
PreparedTypes &preparedTypes() {
    static PreparedTypes *const all = new PreparedTypes;
    return *all;
}

}  // namespace

// Returns a prepared type with one reference that belongs to the caller, or null after a failure.
// Each failure after the allocation goes through releaseI, which can take apart a half-built
// object because the fields it reads are set before anything can fail.
DDS_DynamicDataPreparedType *DDS_DynamicDataPreparedType_newI(const DDS_TypeCode *type, const char *method) {
    auto *self = OVXOsapiHeap_new<DDS_DynamicDataPreparedType>("DDS_DynamicDataPreparedType");
    if (self == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "prepared type");
        return nullptr;
    }
    // These three fields are set before the clone is attempted. If the clone fails, releaseI then
    // finds a null type to skip, zeroed programs instead of raw memory, and a count of one to
    // bring down to zero.
    self->type = nullptr;
    std::memset(&self->programs, 0, sizeof(self->programs));
    self->references.store(1);
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    // The clone makes the prepared type independent of the caller's type code. It also gives the
    // type a pointer of its own, which is the one findI compares against.
    self->type = DDS_TypeCodeFactory_clone_tc(DDS_TypeCodeFactory_get_instance(), type, &ex);
    if (self->type == nullptr || ex != DDS_TC_EXCEPTION_NONE) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_COPY_FAILURE_s, "type");
        DDS_DynamicDataPreparedType_releaseI(self);
        return nullptr;
    }
    OVXXCdrInterpreterProgramsGenProperty property;
    OVXXCdrInterpreterProgramsGenProperty_setDefault(&property);
    // The programs are built from the clone, not from the argument, so releaseI finalizes them
    // before it deletes the type code.
    if (!OVXXCdrInterpreterPrograms_initialize(&self->programs, self->type, &property, OVXXCDR_PROGRAM_ALL)) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "type (no sample can be laid out)");
        DDS_DynamicDataPreparedType_releaseI(self);
        return nullptr;
    }
    // This check reads the programs built just above, so it has to follow their initialization. A
    // type that can be laid out may still be refused here.
    if (!DDS_TypeCodeSupport_hasFiniteSampleI(&self->programs, method)) {
        DDS_DynamicDataPreparedType_releaseI(self);
        return nullptr;
    }
    // Registration comes last, so findI can never hand out a type whose preparation is unfinished
    // or has failed.
    try {
        PreparedTypes &all = preparedTypes();
        REDALeafLock lock(all.mutex);
        all.types.push_back(self);
    } catch (const std::bad_alloc &) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "prepared type");
        // The lock was released when the try block was left, so releaseI can take the same mutex
        // here. Its erase finds no entry for this object, which does no harm.
        DDS_DynamicDataPreparedType_releaseI(self);
        return nullptr;
    }
    return self;
}

// Matches by pointer and not by structure: an equal type code at another address is not found. A
// hit comes back with one reference added, which the caller must give back through releaseI.
DDS_DynamicDataPreparedType *DDS_DynamicDataPreparedType_findI(const DDS_TypeCode *type) {
    if (type == nullptr) {
        return nullptr;
    }
    PreparedTypes &all = preparedTypes();
    // The lock also keeps the entries alive during the scan. A thread that has brought a count to
    // zero must take this mutex to erase the entry before it can free the memory.
    REDALeafLock lock(all.mutex);
    for (DDS_DynamicDataPreparedType *p : all.types) {
        // A type whose last reference is going is no longer handed out.
        int references = p->references.load();
        while (p->type == type && references > 0) {
            // On failure the exchange reloads the current count into references, and the loop
            // tests it again. A count of 2 becomes 3 and the entry is returned; a count that has
            // meanwhile dropped to 0 ends the loop, so a dying type is never revived.
            if (p->references.compare_exchange_weak(references, references + 1)) {
                return p;
            }
        }
    }
    return nullptr;
}

// Adds a reference without testing for zero, so the caller must already hold one or otherwise know
// that the type is alive. Code that has only a type code goes through findI instead.
void DDS_DynamicDataPreparedType_retainI(DDS_DynamicDataPreparedType *self) {
    if (self != nullptr) {
        self->references.fetch_add(1);
    }
}

// Gives up one reference and destroys the type with the last one. Null is accepted, which lets
// callers release a type that was never prepared.
void DDS_DynamicDataPreparedType_releaseI(DDS_DynamicDataPreparedType *self) {
    if (self == nullptr) {
        return;
    }
    // fetch_sub returns the count before the subtraction. A result of 2 means that one holder
    // remains and nothing more happens; a result of 1 means this call gave up the last reference
    // and must clean up.
    const auto held = self->references.fetch_sub(1);
    OVX_ASSERT(held > 0);
    if (held != 1) {
        return;
    }
    {
        PreparedTypes &all = preparedTypes();
        REDALeafLock lock(all.mutex);
        // Leaves the list unchanged when the object was never registered, as after a failed
        // preparation. The erase has to come before the memory is freed, because findI reads each
        // entry it passes.
        all.types.erase(std::remove(all.types.begin(), all.types.end(), self), all.types.end());
    }
    // Runs after the lock's scope has ended, since nothing can reach the object through the list
    // any more. The programs go before the type code from which they were built.
    OVXXCdrInterpreterPrograms_finalize(&self->programs);
    if (self->type != nullptr) {
        DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), self->type, nullptr);
    }
    OVXOsapiHeap_delete(self);
}

// ------------------------------------------------------------ kinds

bool DDS_DynamicData2_isContainerI(const OVXXCdrLayout *layout) {
    if (layout == nullptr) {
        return false;
    }
    switch (OVXXCdrLayout_getKind(layout)) {
        case OVXXCdrLayoutKind::Struct:
        case OVXXCdrLayoutKind::Union:
        case OVXXCdrLayoutKind::Sequence:
        case OVXXCdrLayoutKind::Array:
            return true;
        default:
            return false;
    }
}

// Maps a layout back to a type code kind. The layout must not be null; adoptTypeI tests for that
// before it calls.
DDS_TCKind DDS_DynamicData2_kindOfLayoutI(const OVXXCdrLayout *layout) {
    switch (OVXXCdrLayout_getKind(layout)) {
        case OVXXCdrLayoutKind::Primitive:
            return OVXXCdrLayout_getPrimitiveKind(layout);
        case OVXXCdrLayoutKind::Enum:
            return DDS_TK_ENUM;
        case OVXXCdrLayoutKind::String:
            return DDS_TK_STRING;
        case OVXXCdrLayoutKind::Wstring:
            return DDS_TK_WSTRING;
        case OVXXCdrLayoutKind::Sequence:
            return DDS_TK_SEQUENCE;
        case OVXXCdrLayoutKind::Array:
            return DDS_TK_ARRAY;
        case OVXXCdrLayoutKind::Union:
            return DDS_TK_UNION;
        case OVXXCdrLayoutKind::Struct: {
            DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
            // Structs and value types share one layout kind, so only the type code can tell them
            // apart. Whatever is not a value type is reported as a struct.
            const DDS_TCKind kind = DDS_TypeCode_kind(OVXXCdrLayout_getTypeCode(layout), &ex);
            return kind == DDS_TK_VALUE ? DDS_TK_VALUE : DDS_TK_STRUCT;
        }
    }
    return DDS_TK_NULL;
}

// The same layout is equal without further work; otherwise the two type codes are compared. A
// missing layout, or an exception during the comparison, counts as different.
bool DDS_DynamicData2_sameTypeI(const OVXXCdrLayout *left, const OVXXCdrLayout *right) {
    if (left == nullptr || right == nullptr) {
        return false;
    }
    if (left == right) {
        return true;
    }
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    return DDS_TypeCode_equal(OVXXCdrLayout_getTypeCode(left), OVXXCdrLayout_getTypeCode(right), &ex) &&
           ex == DDS_TC_EXCEPTION_NONE;
}

// ------------------------------------------------------------ checks

bool DDS_DynamicData2_refuseCdrI(const DDS_DynamicData2 *self, const char *method) {
    if (!DDS_DynamicData2_isCdrI(self)) {
        return false;
    }
    DDS_DynamicDataLog_exception(method, OVX_LOG_ANY_s, DDS_DYNAMICDATA_CDR_FORM_MESSAGE);
    return true;
}

// Gate for operations that read values. After DDS_RETCODE_OK the object is not in CDR form, and
// both layout and values are set.
DDS_ReturnCode_t DDS_DynamicData2_checkReadableI(const DDS_DynamicData2 *self, const char *method) {
    if (DDS_Argument_isMissingI(self, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Tested before the values, so an object that is in CDR form and also lacks values is reported
    // for its form and not for a missing type.
    if (DDS_DynamicData2_refuseCdrI(self, method)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (self->layout == nullptr || self->values == nullptr) {
        DDS_DynamicDataLog_text(method, "%s\n", DDS_DYNAMICDATA_NO_TYPE_MESSAGE);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    return DDS_RETCODE_OK;
}

// Adds one condition to the readable check: no member may be bound. A bound child works on part of
// this object's values, so changing them underneath it is refused until the binding ends.
DDS_ReturnCode_t DDS_DynamicData2_checkWritableI(const DDS_DynamicData2 *self, const char *method) {
    const DDS_ReturnCode_t rc = DDS_DynamicData2_checkReadableI(self, method);
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    if ((self->flags & DDS_DYNAMICDATA2_FLAG_HAS_BOUND_MEMBER) != 0) {
        DDS_DynamicDataLog_text(method, " %s has a member bound.\n", "self");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    return DDS_RETCODE_OK;
}

// ------------------------------------------------------------ properties

bool DDS_DynamicData2_verifyPropertiesI(const DDS_DynamicDataObjectProperty *p, const char *method) {
    const char *invalid = nullptr;
    // The cast to unsigned checks both ends at once: -1 becomes 0xFFFFFFFF, which is above the
    // limit, so negative sizes are refused together with those that are too large.
    if (static_cast<DDS_UnsignedLong>(p->buffer_initial_size) > 0x40000000u) {
        invalid = "buffer_initial_size";
    } else if (p->buffer_max_size < 1 && p->buffer_max_size != -1) {
        invalid = "buffer_max_size";
    } else if (p->buffer_max_size > 0 && p->buffer_max_size < p->buffer_initial_size) {
        DDS_DynamicDataLog_text(method, " Properties inconsistent: %s, %s.\n", "buffer_max_size",
                                "buffer_initial_size");
        return false;
    } else if (p->buffer_max_size == p->buffer_initial_size) {
        // With the maximum equal to the initial size there is no room to grow, so a non-zero
        // increment contradicts the other two. An initial size and maximum of 1024 pass only with
        // an increment of 0.
        if (p->buffer_max_size_increment != 0) {
            invalid = "buffer_max_size_increment";
        }
    } else if (static_cast<DDS_UnsignedLong>(p->buffer_max_size_increment) > 0x10000000u) {
        invalid = "buffer_max_size_increment";
    }
    if (invalid != nullptr) {
        DDS_DynamicDataLog_text(method, " Property invalid: %s.\n", invalid);
        return false;
    }
    return true;
}

namespace {

// Returns a pointer that the object does not hand over: it belongs to the prepared type or the
// layout, and must not be used after the object drops its type.
const DDS_TypeCode *typeCodeOf(const DDS_DynamicData2 *self) {
    if (self == nullptr || self->layout == nullptr) {
        return nullptr;
    }
    // The root keeps the type as given (aliases and all); a bound object
    // reports its member's type.
    if (self->prepared != nullptr && self->layout == OVXXCdrInterpreterPrograms_getLayout(&self->prepared->programs)) {
        return self->prepared->type;
    }
    return OVXXCdrLayout_getTypeCode(self->layout);
}

}  // namespace

// ------------------------------------------------------------ objects

DDS_ReturnCode_t DDS_DynamicData2_adoptTypeI(DDS_DynamicData2 *self, DDS_DynamicDataPreparedType *prepared,
                                             const OVXXCdrLayout *layout, const char *method) {
    // Refuses a primitive, string or enumeration as the type of a whole object, before anything in
    // self has changed.
    if (!DDS_DynamicData2_isContainerI(layout)) {
        DDS_DynamicDataLog_text(method,
                                " DynamicData object has invalid TypeCode kind %s for this operation. Only "
                                "DynamicData objects with TypeCode kind %s are valid.\n",
                                DDS_TypeCodeSupport2_stringifyTypeKind(
                                    layout == nullptr ? DDS_TK_NULL : DDS_DynamicData2_kindOfLayoutI(layout)),
                                "DDS_TK_ARRAY, DDS_TK_SEQUENCE, DDS_TK_STRUCT, DDS_TK_VALUE, or DDS_TK_UNION");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The new values are built while the old type is still in place. If memory runs out, the
    // object keeps its former type and values untouched.
    void *values = DDS_DynamicData2_newDefaultObjectI(layout);
    if (values == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "values");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // May release the last reference to the former prepared type. The caller must hold its own
    // reference to the new one throughout the call, which also covers the case where both are the
    // same type.
    DDS_DynamicData2_dropTypeI(self);
    DDS_DynamicDataPreparedType_retainI(prepared);
    self->prepared = prepared;
    self->layout = layout;
    self->values = values;
    // The plugin is chosen from the layout, so the two must change together; dropTypeI clears them
    // together as well.
    self->plugin = DDS_DynamicData2MemberPlugin_forLayoutI(layout);
    self->flags |= DDS_DYNAMICDATA2_FLAG_PERMANENT;
    return DDS_RETCODE_OK;
}

// Returns the object to the state without a type. The indexing flag and the string encoding
// survive, and so does a link to a bound child, which callers must deal with beforehand.
void DDS_DynamicData2_dropTypeI(DDS_DynamicData2 *self) {
    // A bound object's values are part of its parent's sample, so only an unbound object deletes
    // them. This has to happen before the release below, since the layout needed for the deletion
    // may go away with the prepared type.
    if ((self->flags & DDS_DYNAMICDATA2_FLAG_BOUND) == 0 && self->values != nullptr) {
        OVXXCdrLayout_deleteObject(self->layout, self->values);
    }
    DDS_DynamicDataPreparedType_releaseI(self->prepared);
    self->prepared = nullptr;
    self->layout = nullptr;
    self->values = nullptr;
    self->plugin = nullptr;
    self->boundParent = nullptr;
    // Must run while the CDR and user-buffer flags are still set, because they decide whether the
    // buffer is freed.
    DDS_DynamicData2_leaveCdrFormI(self);
    self->flags &= ~(DDS_DYNAMICDATA2_FLAG_BOUND | DDS_DYNAMICDATA2_FLAG_PERMANENT);
}

// Does nothing harmful on an object that is not in CDR form: there is no buffer to free, and the
// fields are only cleared again.
void DDS_DynamicData2_leaveCdrFormI(DDS_DynamicData2 *self) {
    // A buffer supplied by the user is merely forgotten; one that the object owns is freed.
    // Clearing the flags afterwards keeps a second call from freeing it again.
    if (DDS_DynamicData2_isCdrI(self) && (self->flags & DDS_DYNAMICDATA2_FLAG_USER_BUFFER) == 0) {
        OVXOsapiHeap_freeArray(const_cast<unsigned char *>(self->cdrBuffer));
    }
    self->cdrBuffer = nullptr;
    self->cdrBufferLength = 0;
    self->flags &= ~(DDS_DYNAMICDATA2_FLAG_CDR | DDS_DYNAMICDATA2_FLAG_USER_BUFFER);
}

// Takes ownership of fresh on every path, including failure, so the caller must not touch it
// afterwards. It must have been built for this object's layout.
DDS_ReturnCode_t DDS_DynamicData2_replaceValuesI(DDS_DynamicData2 *self, void *fresh, const char *method) {
    // An unbound object owns its values and can simply swap the pointer, which cannot fail.
    if ((self->flags & DDS_DYNAMICDATA2_FLAG_BOUND) == 0) {
        OVXXCdrLayout_deleteObject(self->layout, self->values);
        self->values = fresh;
        return DDS_RETCODE_OK;
    }
    // A bound object's values sit inside its parent's sample, so the storage must stay where it
    // is. The contents are copied into it and fresh is then deleted, whether or not the copy
    // succeeded.
    const bool copied = OVXXCdrLayout_copy(self->layout, self->values, fresh);
    OVXXCdrLayout_deleteObject(self->layout, fresh);
    if (!copied) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_COPY_FAILURE_s, "values");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    return DDS_RETCODE_OK;
}

// A null prepared type is allowed and gives an object without a type. Otherwise the object takes
// its own reference and the caller keeps the one it had.
DDS_DynamicData2 *DDS_DynamicData2_newPreparedI(DDS_DynamicDataPreparedType *prepared,
                                                const DDS_DynamicDataObjectProperty *property, const char *method) {
    if (DDS_Argument_isMissingI(property, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "property")) {
        return nullptr;
    }
    if (!DDS_DynamicData2_verifyPropertiesI(property, method)) {
        return nullptr;
    }
    auto *self = OVXOsapiHeap_allocateStructure<DDS_DynamicData2>("DDS_DynamicData2");
    if (self == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "DDS_DynamicData2");
        return nullptr;
    }
    // Zeroing gives null pointers and clear flags. adoptTypeI depends on it, because it runs
    // dropTypeI on this new object, which would otherwise free garbage.
    std::memset(self, 0, sizeof(*self));
    self->stringEncodingKind = property->string_encoding_kind;
    if (property->one_based_indexing) {
        self->flags |= DDS_DYNAMICDATA2_FLAG_ONE_BASED;
    }
    if (prepared != nullptr &&
        DDS_DynamicData2_adoptTypeI(self, prepared, OVXXCdrInterpreterPrograms_getLayout(&prepared->programs),
                                    method) != DDS_RETCODE_OK) {
        // Freeing the structure alone is enough: when adoptTypeI fails it has attached neither
        // values nor a prepared type.
        OVXOsapiHeap_freeStructure(self);
        return nullptr;
    }
    self->flags |= DDS_DYNAMICDATA2_FLAG_PERMANENT;
    return self;
}

// Prepares the type and creates the object in one step. The properties are checked here first, so
// that a bad one is refused before the costly preparation; newPreparedI checks again because it
// can also be called directly.
DDS_DynamicData2 *DDS_DynamicData2_newI(const DDS_TypeCode *type, const DDS_DynamicDataObjectProperty *property,
                                        const char *method) {
    if (DDS_Argument_isMissingI(property, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "property")) {
        return nullptr;
    }
    if (!DDS_DynamicData2_verifyPropertiesI(property, method)) {
        return nullptr;
    }
    DDS_DynamicDataPreparedType *prepared = nullptr;
    if (type != nullptr && (prepared = DDS_DynamicDataPreparedType_newI(type, method)) == nullptr) {
        return nullptr;
    }
    DDS_DynamicData2 *self = DDS_DynamicData2_newPreparedI(prepared, property, method);
    // Gives up the reference from the preparation. On success the object's own reference keeps the
    // type alive; if creation failed, this was the last one and destroys it. With no type given,
    // it is null and nothing happens.
    DDS_DynamicDataPreparedType_releaseI(prepared);
    return self;
}

// Unlinks the object from its parent and frees it. It does not look at the object's own bound
// child, so DDS_DynamicData_finalize detaches the children before calling it.
void DDS_DynamicData2_deleteI(DDS_DynamicData2 *self) {
    if (self == nullptr) {
        return;
    }
    if ((self->flags & DDS_DYNAMICDATA2_FLAG_BOUND) != 0 && self->boundParent != nullptr) {
        // A bound object going away ends its binding first.
        self->boundParent->boundChild = nullptr;
        // Without this the parent would go on refusing writes and type changes for a child that no
        // longer exists.
        self->boundParent->flags &= ~DDS_DYNAMICDATA2_FLAG_HAS_BOUND_MEMBER;
    }
    DDS_DynamicData2_dropTypeI(self);
    OVXOsapiHeap_freeStructure(self);
}

namespace {

// The bound-member test alone, for changes of type, which are also allowed on objects without a
// type or in CDR form and so cannot use checkWritableI.
bool refuseBoundMember(const DDS_DynamicData2 *self, const char *method) {
    if ((self->flags & DDS_DYNAMICDATA2_FLAG_HAS_BOUND_MEMBER) != 0) {
        DDS_DynamicDataLog_text(method, " %s has a member bound.\n", "self");
        return true;
    }
    return false;
}

bool initializeHandle(DDS_DynamicData *self, const DDS_TypeCode *type, const DDS_DynamicDataObjectProperty *property,
                      const char *method) {
    if (DDS_Argument_isMissingI(self, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "self")) {
        return false;
    }
    // Overwrites the pointer without looking at what it held, so the handle must be new or
    // finalized. After a failure it is null, which makes a later finalize harmless.
    self->_impl = DDS_DynamicData2_newI(type, property, method);
    return self->_impl != nullptr;
}

}  // namespace

// Allocates the handle and its implementation, and returns either both or nothing. The result is
// to be freed with DDS_DynamicData_delete, while a handle set up by DDS_DynamicData_initialize
// needs only finalize.
DDS_DynamicData *DDS_DynamicData_new(const DDS_TypeCode *type, const DDS_DynamicDataObjectProperty *property) {
    const char *const method = "DDS_DynamicData_new";
    if (DDS_Argument_isMissingI(property, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "properties")) {
        return nullptr;
    }
    auto *handle = OVXOsapiHeap_allocateStructure<DDS_DynamicData>("DDS_DynamicData");
    if (handle == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "DDS_DynamicData");
        return nullptr;
    }
    if (!initializeHandle(handle, type, property, method)) {
        OVXOsapiHeap_freeStructure(handle);
        return nullptr;
    }
    return handle;
}

void DDS_DynamicData_delete(DDS_DynamicData *self) {
    if (self == nullptr) {
        return;
    }
    DDS_DynamicData_finalize(self);
    OVXOsapiHeap_freeStructure(self);
}

DDS_Boolean DDS_DynamicData_initialize(DDS_DynamicData *self, const DDS_TypeCode *type,
                                       const DDS_DynamicDataObjectProperty *property) {
    return initializeHandle(self, type, property, "DDS_DynamicData_initialize") ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_DynamicData_initialize_ex(DDS_DynamicData *self, const DDS_TypeCode *type,
                                          const DDS_DynamicDataObjectProperty *property) {
    return initializeHandle(self, type, property, "DDS_DynamicData_initialize_ex") ? DDS_BOOLEAN_TRUE
                                                                                   : DDS_BOOLEAN_FALSE;
}

// Releases what the handle holds but not the handle itself. Clearing _impl at the end lets it be
// called twice, and lets the handle be initialized again.
void DDS_DynamicData_finalize(DDS_DynamicData *self) {
    if (self == nullptr || self->_impl == nullptr) {
        return;
    }
    DDS_DynamicData2 *object = self->_impl;
    if (object->boundChild != nullptr) {
        // The member's object keeps its handle; it stops viewing our sample.
        DDS_DynamicData2 *child = object->boundChild;
        child->flags &= ~DDS_DYNAMICDATA2_FLAG_HAS_BOUND_MEMBER;
        // Walks the chain from child to grandchild. Each next pointer is saved before its link is
        // cleared, and every object on the way loses its type, its view and its parent pointer.
        // Deleting a child later therefore does not reach back into the freed parent.
        while (child != nullptr) {
            DDS_DynamicData2 *next = child->boundChild;
            child->boundChild = nullptr;
            child->flags &= ~DDS_DYNAMICDATA2_FLAG_HAS_BOUND_MEMBER;
            DDS_DynamicData2_dropTypeI(child);
            child = next;
        }
        object->boundChild = nullptr;
        object->flags &= ~DDS_DYNAMICDATA2_FLAG_HAS_BOUND_MEMBER;
    }
    // Comes after the children have let go, since their values lie within the sample that is freed
    // here. If this object is itself bound, deleteI also frees its parent for writing again.
    DDS_DynamicData2_deleteI(object);
    self->_impl = nullptr;
}

// Gives the object a type with default values. An object that already has a type is accepted, and
// its former type and values are dropped once the new ones exist. Binding to a type is unrelated
// to binding a member, and either side of a member binding is refused.
DDS_ReturnCode_t DDS_DynamicData_bind_type(DDS_DynamicData *self, const DDS_TypeCode *type) {
    const char *const method = "DDS_DynamicData_bind_type";
    DDS_DynamicData2 *object = DDS_DynamicData2_ofI(self);
    if (DDS_Argument_isMissingI(object, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "self") ||
        DDS_Argument_isMissingI(type, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "type")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (refuseBoundMember(object, method) || (object->flags & DDS_DYNAMICDATA2_FLAG_BOUND) != 0) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    DDS_DynamicDataPreparedType *prepared = DDS_DynamicDataPreparedType_newI(type, method);
    if (prepared == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DDS_ReturnCode_t rc = DDS_DynamicData2_adoptTypeI(
        object, prepared, OVXXCdrInterpreterPrograms_getLayout(&prepared->programs), method);
    DDS_DynamicDataPreparedType_releaseI(prepared);
    return rc;
}

// Drops the type and the values but keeps the object for a later bind_type. On an object without a
// type it succeeds and changes nothing of note.
DDS_ReturnCode_t DDS_DynamicData_unbind_type(DDS_DynamicData *self) {
    const char *const method = "DDS_DynamicData_unbind_type";
    DDS_DynamicData2 *object = DDS_DynamicData2_ofI(self);
    if (DDS_Argument_isMissingI(object, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (refuseBoundMember(object, method) || (object->flags & DDS_DYNAMICDATA2_FLAG_BOUND) != 0) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    DDS_DynamicData2_dropTypeI(object);
    return DDS_RETCODE_OK;
}

const DDS_TypeCode *DDS_DynamicData_get_type(const DDS_DynamicData *self) {
    const DDS_DynamicData2 *object = DDS_DynamicData2_ofI(self);
    if (DDS_Argument_isMissingI(object, DDS_SUBMODULE_MASK_DYNAMICDATA, "DDS_DynamicData_get_type", "self")) {
        return nullptr;
    }
    return typeCodeOf(object);
}

// Returns DDS_TK_NULL for a missing object, for one without a type and when the kind cannot be
// read, so the result alone does not tell these cases apart.
DDS_TCKind DDS_DynamicData_get_type_kind(const DDS_DynamicData *self) {
    const DDS_TypeCode *type = DDS_DynamicData_get_type(self);
    if (type == nullptr) {
        return DDS_TK_NULL;
    }
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    const DDS_TCKind kind = DDS_TypeCode_kind(type, &ex);
    return ex == DDS_TC_EXCEPTION_NONE ? kind : DDS_TK_NULL;
}

DDS_Boolean DDS_DynamicData_is_bound(const DDS_DynamicData *self) {
    if (DDS_Argument_isMissingI(self, DDS_SUBMODULE_MASK_DYNAMICDATA, "DDS_DynamicData_is_bound", "self")) {
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_DynamicData2 *object = self->_impl;
    // True on both sides of a member binding: for the parent that has a member bound and for the
    // child that views it. Having a type does not count.
    return object != nullptr &&
           (object->flags & (DDS_DYNAMICDATA2_FLAG_HAS_BOUND_MEMBER | DDS_DYNAMICDATA2_FLAG_BOUND)) != 0;
}

DDS_Boolean DDS_DynamicData_is_valid(const DDS_DynamicData *) { return DDS_BOOLEAN_TRUE; }
// Native here means not in CDR form, so an object without a type also answers true.
DDS_Boolean DDS_DynamicData_is_native_format(const DDS_DynamicData *self) {
    return DDS_DynamicData2_isCdrI(DDS_DynamicData2_ofI(self)) ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE;
}

DDS_ReturnCode_t DDS_DynamicData_get_info(const DDS_DynamicData *self, DDS_DynamicDataObjectInfo *info_out) {
    const char *const method = "DDS_DynamicData_get_info";
    const DDS_DynamicData2 *object = DDS_DynamicData2_ofI(self);
    if (DDS_Argument_isMissingI(object, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "self") ||
        DDS_Argument_isMissingI(info_out, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "info_out")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_DynamicData2_refuseCdrI(object, method)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // An object without a type has neither plugin nor layout, and reports zero members and zero
    // size instead of an error.
    info_out->member_count =
        object->plugin == nullptr ? 0 : object->plugin->getMemberCount(DDS_DynamicData2_viewI(object));
    // Taken from the layout alone, so it does not change with the values the object currently
    // holds.
    info_out->stored_size = object->layout == nullptr ? 0 : OVXXCdrLayout_getSize(object->layout);
    info_out->reserved_int = 1;
    info_out->reserved_bool = DDS_BOOLEAN_TRUE;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DynamicData_get_string_encoding_kind(const DDS_DynamicData *self, DDS_Long *kind_out) {
    const char *const method = "DDS_DynamicData_get_string_encoding_kind";
    const DDS_DynamicData2 *object = DDS_DynamicData2_ofI(self);
    if (DDS_Argument_isMissingI(object, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "self") ||
        DDS_Argument_isMissingI(kind_out, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "kind_out")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *kind_out = object->stringEncodingKind;
    return DDS_RETCODE_OK;
}

// Changes only the flag and leaves the values alone, so it is allowed at any time, even with a
// member bound. The setting outlives a change of type, because dropTypeI does not clear it.
DDS_ReturnCode_t DDS_DynamicData_one_based_indexing(DDS_DynamicData *self, DDS_Boolean enable) {
    DDS_DynamicData2 *object = DDS_DynamicData2_ofI(self);
    if (DDS_Argument_isMissingI(object, DDS_SUBMODULE_MASK_DYNAMICDATA, "DDS_DynamicData_one_based_indexing", "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (enable) {
        object->flags |= DDS_DYNAMICDATA2_FLAG_ONE_BASED;
    } else {
        object->flags &= ~DDS_DYNAMICDATA2_FLAG_ONE_BASED;
    }
    return DDS_RETCODE_OK;
}

// ------------------------------------------------------------ primitive casts

const char *DDS_TypeCodeSupport2_stringifyTypeKind(DDS_TCKind kind) {
    // Indexed by the numeric value of the kind, so the order must follow that of the enumeration.
    // The 25 names cover the values 0 to 24.
    static const char *const names[] = {
        "DDS_TK_NULL",   "DDS_TK_SHORT",   "DDS_TK_LONG",     "DDS_TK_USHORT",    "DDS_TK_ULONG",
        "DDS_TK_FLOAT",  "DDS_TK_DOUBLE",  "DDS_TK_BOOLEAN",  "DDS_TK_CHAR",      "DDS_TK_OCTET",
        "DDS_TK_STRUCT", "DDS_TK_UNION",   "DDS_TK_ENUM",     "DDS_TK_STRING",    "DDS_TK_SEQUENCE",
        "DDS_TK_ARRAY",  "DDS_TK_ALIAS",   "DDS_TK_LONGLONG", "DDS_TK_ULONGLONG", "DDS_TK_LONGDOUBLE",
        "DDS_TK_WCHAR",  "DDS_TK_WSTRING", "DDS_TK_VALUE",    "DDS_TK_INT8",      "DDS_TK_UINT8"};
    // As an unsigned number, a negative kind becomes very large and fails the same bound test as
    // one past the end. A kind of -1 yields the fallback text instead of reading before the table.
    const auto index = static_cast<unsigned>(kind);
    return index < sizeof(names) / sizeof(names[0]) ? names[index] : "Unknown Type Kind";
}

namespace {

// Reads an integer kind widened to 64 bits: sign-extended from the signed
// kinds (enumerations among them), zero-extended from the others.
bool readWide(const void *p, DDS_TCKind kind, std::int64_t &out) {
    switch (kind) {
        case DDS_TK_SHORT: {
            std::int16_t v;
            std::memcpy(&v, p, 2);
            out = v;
            return true;
        }
        case DDS_TK_LONG:
        case DDS_TK_ENUM: {
            std::int32_t v;
            std::memcpy(&v, p, 4);
            out = v;
            return true;
        }
        case DDS_TK_INT8: {
            std::int8_t v;
            std::memcpy(&v, p, 1);
            out = v;
            return true;
        }
        case DDS_TK_USHORT:
        case DDS_TK_WCHAR: {
            std::uint16_t v;
            std::memcpy(&v, p, 2);
            out = v;
            return true;
        }
        case DDS_TK_ULONG: {
            std::uint32_t v;
            std::memcpy(&v, p, 4);
            out = v;
            return true;
        }
        case DDS_TK_CHAR:
        case DDS_TK_OCTET:
        case DDS_TK_UINT8:
        case DDS_TK_BOOLEAN: {
            std::uint8_t v;
            std::memcpy(&v, p, 1);
            out = v;
            return true;
        }
        case DDS_TK_LONGLONG:
        case DDS_TK_ULONGLONG:
            // Both 64-bit kinds fill the result bit for bit. An unsigned value from 2^63 up looks
            // negative in out, but the same eight bytes are written back when the destination is
            // 64 bits wide.
            std::memcpy(&out, p, 8);
            return true;
        default:
            return false;
    }
}

std::size_t widthOf(DDS_TCKind kind) { return OVXCdrTCKind_nativeWidth(kind, 0); }

// Sources each destination accepts (an enumeration counts as a long).
bool castAllowed(DDS_TCKind dst, DDS_TCKind src) {
    auto in = [src](std::initializer_list<DDS_TCKind> kinds) {
        for (DDS_TCKind k : kinds) {
            if (k == src) {
                return true;
            }
        }
        return false;
    };
    switch (dst) {
        case DDS_TK_SHORT:
        case DDS_TK_USHORT:
            // Both destinations share one list, and the condition after it takes signed short away
            // from the unsigned destination only. The 64-bit pair below follows the same pattern.
            return in({DDS_TK_SHORT, DDS_TK_USHORT, DDS_TK_WCHAR, DDS_TK_LONG, DDS_TK_ENUM, DDS_TK_CHAR, DDS_TK_OCTET,
                       DDS_TK_UINT8, DDS_TK_INT8}) &&
                   !(dst == DDS_TK_USHORT && src == DDS_TK_SHORT);
        case DDS_TK_LONG:
        case DDS_TK_ENUM:
            return in({DDS_TK_LONG, DDS_TK_ULONG, DDS_TK_ENUM, DDS_TK_LONGLONG, DDS_TK_ULONGLONG, DDS_TK_SHORT,
                       DDS_TK_INT8, DDS_TK_USHORT, DDS_TK_WCHAR, DDS_TK_BOOLEAN, DDS_TK_CHAR, DDS_TK_OCTET,
                       DDS_TK_UINT8});
        case DDS_TK_ULONG:
            return in({DDS_TK_LONG, DDS_TK_ULONG, DDS_TK_ENUM, DDS_TK_SHORT, DDS_TK_INT8, DDS_TK_USHORT, DDS_TK_WCHAR,
                       DDS_TK_CHAR, DDS_TK_OCTET, DDS_TK_UINT8});
        case DDS_TK_LONGLONG:
        case DDS_TK_ULONGLONG:
            return in({DDS_TK_LONGLONG, DDS_TK_ULONGLONG, DDS_TK_SHORT, DDS_TK_LONG, DDS_TK_ENUM, DDS_TK_INT8,
                       DDS_TK_USHORT, DDS_TK_ULONG, DDS_TK_WCHAR, DDS_TK_CHAR, DDS_TK_OCTET, DDS_TK_UINT8}) &&
                   !(dst == DDS_TK_ULONGLONG && src == DDS_TK_LONGLONG);
        case DDS_TK_DOUBLE:
            // The floating kinds are kept apart from the integers: no integer destination lists
            // them, and these accept no integer.
            return in({DDS_TK_DOUBLE, DDS_TK_FLOAT});
        case DDS_TK_LONGDOUBLE:
            return src == DDS_TK_LONGDOUBLE;
        case DDS_TK_WCHAR:
            return in({DDS_TK_WCHAR, DDS_TK_LONG, DDS_TK_ENUM, DDS_TK_CHAR});
        case DDS_TK_BOOLEAN:
        case DDS_TK_CHAR:
            return in({DDS_TK_LONG, DDS_TK_ENUM});
        case DDS_TK_OCTET:
            return in({DDS_TK_LONG, DDS_TK_ENUM, DDS_TK_UINT8});
        case DDS_TK_INT8:
            return in({DDS_TK_LONG, DDS_TK_ENUM, DDS_TK_OCTET, DDS_TK_UINT8});
        case DDS_TK_UINT8:
            return in({DDS_TK_LONG, DDS_TK_ENUM, DDS_TK_OCTET});
        default:
            // Destinations without a case of their own, DDS_TK_FLOAT among them, accept no source.
            return false;
    }
}

}  // namespace

// Converts one value and returns false, with dst untouched, when the pair of kinds is not allowed.
// Integers pass through a 64-bit intermediate, so one read and one write serve every pairing. The
// source is read completely before dst is written, or moved with memmove, so both may be the same
// storage.
bool DDS_TypeCodeSupport2_copyPrimitive(void *dst, const void *src, DDS_TCKind dstKind, DDS_TCKind srcKind) {
    if (!castAllowed(dstKind, srcKind)) {
        // An enumeration is named as a long in the message, in line with how the casts treat it.
        DDS_DynamicDataLog_text("DDS_TypeCodeSupport2_copyPrimitive", " Casting (%s) into (%s) is not allowed\n",
                                DDS_TypeCodeSupport2_stringifyTypeKind(srcKind == DDS_TK_ENUM ? DDS_TK_LONG : srcKind),
                                DDS_TypeCodeSupport2_stringifyTypeKind(dstKind == DDS_TK_ENUM ? DDS_TK_LONG : dstKind));
        return false;
    }
    if (dstKind == DDS_TK_DOUBLE || dstKind == DDS_TK_LONGDOUBLE) {
        // A float must be converted by value, since its bytes mean something else as a double. In
        // the other pairs allowed here both kinds are equal, and the bytes can be moved as they
        // are.
        if (srcKind == DDS_TK_FLOAT) {
            DDS_Float f;
            std::memcpy(&f, src, sizeof(f));
            const DDS_Double d = f;
            std::memcpy(dst, &d, sizeof(d));
        } else {
            std::memmove(dst, src, widthOf(dstKind));
        }
        return true;
    }
    std::int64_t wide = 0;
    // The result needs no test: each source that castAllowed lets through to an integer
    // destination is a kind readWide handles.
    readWide(src, srcKind, wide);
    // Little or big endian, the low bytes of the value are what a narrower
    // kind keeps.
    const std::size_t width = widthOf(dstKind);
    // Narrowing keeps the value modulo the width, without a range check. A long of 70000 (0x11170)
    // stored in a short leaves 0x1170, which is 4464. A signed byte of -1 was widened with its
    // sign, so a long receives 0xFFFFFFFF and is still -1.
    switch (width) {
        case 1: {
            const auto v = static_cast<std::uint8_t>(wide);
            std::memcpy(dst, &v, 1);
            break;
        }
        case 2: {
            const auto v = static_cast<std::uint16_t>(wide);
            std::memcpy(dst, &v, 2);
            break;
        }
        case 4: {
            const auto v = static_cast<std::uint32_t>(wide);
            std::memcpy(dst, &v, 4);
            break;
        }
        default:
            std::memcpy(dst, &wide, 8);
            break;
    }
    return true;
}

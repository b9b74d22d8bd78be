// Binding objects to nested members, whole complex members, clearing and
// union discriminators.
#include <cstring>

#include "src/dynamicdata/DynamicDataImpl.h"
#include "src/runtime/Arguments.h"

namespace {

using Location = DDS_DynamicData2MemberLocation;

// Rejects only negative ids; zero and every positive id pass. Whether such a member exists is
// found out later, by the resolve calls, so OK here says nothing about the type.
DDS_ReturnCode_t checkId(DDS_DynamicDataMemberId id, const char *method) {
    if (id < 0) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "member_id");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_RETCODE_OK;
}

// Reads `loc.type`, so it may run only after a resolve has succeeded. Bind and set call it on a
// location resolved by type alone, which lets them refuse a member of the wrong kind before they
// ask for its storage.
DDS_ReturnCode_t refuseNonContainer(const Location &loc, const char *method) {
    if (!DDS_DynamicData2_isContainerI(loc.type)) {
        DDS_DynamicDataLog_text(method, " This operation cannot be used for members with TypeCode kind %s.\n",
                                DDS_TypeCodeSupport2_stringifyTypeKind(DDS_DynamicData2_kindOfLayoutI(loc.type)));
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    return DDS_RETCODE_OK;
}

// An object that may become a member's view: neither bound nor holding a
// bound member.
bool isFree(const DDS_DynamicData2 *object) {
    // An object without an implementation counts as free because bind and get create one on
    // demand. Either flag alone is enough to refuse: giving a new type to a bound object, or to
    // one that has a bound member, would leave the other end of that link pointing at replaced
    // values.
    return object == nullptr ||
           (object->flags & (DDS_DYNAMICDATA2_FLAG_BOUND | DDS_DYNAMICDATA2_FLAG_HAS_BOUND_MEMBER)) == 0;
}

}  // namespace

// Makes `value_out` a view of a nested member: it shares the parent's type and points at the
// member's own storage, so writes through it land in the parent with nothing to copy back. The
// link lasts until DDS_DynamicData_unbind_complex_member undoes it. The argument, kind and storage
// checks come before `value_out` is changed, so a refusal by them leaves it as it was.
DDS_ReturnCode_t DDS_DynamicData_bind_complex_member(DDS_DynamicData *self, DDS_DynamicData *value_out,
                                                     const char *member_name, DDS_DynamicDataMemberId member_id) {
    const char *const method = "DDS_DynamicData2_bind_complex_member";
    DDS_DynamicData2 *parent = DDS_DynamicData2_ofI(self);
    if (DDS_Argument_isMissingI(parent, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Binding an object to its own member is refused because `value_out` has its type dropped
    // further down, which for `self` would take away the type the member was just located in.
    if (value_out == nullptr || value_out == self) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "value_out");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_ReturnCode_t rc = checkId(member_id, method);
    if (rc == DDS_RETCODE_OK) {
        rc = DDS_DynamicData2_checkWritableI(parent, method);
    }
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    if (!isFree(value_out->_impl)) {
        DDS_DynamicDataLog_text(method, " %s is bound or has a member bound.\n", "value_out");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    Location loc;
    // Resolves twice on purpose. The first pass needs only the type and lets refuseNonContainer
    // reject, say, an integer member; the second passes true to obtain storage that can be
    // written, and runs only for a member that may be bound.
    rc = DDS_DynamicData2_resolveI(parent, member_name, member_id, DDS_DYNAMICDATA2_RESOLVE_TYPE, &loc, method);
    if (rc == DDS_RETCODE_OK) {
        rc = refuseNonContainer(loc, method);
    }
    if (rc == DDS_RETCODE_OK) {
        rc = DDS_DynamicData2_resolveMemberI(parent, member_name, member_id, true, &loc, method);
    }
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    if (value_out->_impl == nullptr) {
        value_out->_impl = DDS_DynamicData2_newI(nullptr, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT, method);
        if (value_out->_impl == nullptr) {
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
    }
    DDS_DynamicData2 *child = value_out->_impl;
    // Whatever type the object held before must go first, since the assignments below overwrite
    // its pointers without releasing anything.
    DDS_DynamicData2_dropTypeI(child);
    // The child takes its own reference on the parent's prepared type, because `loc.type` belongs
    // to that type and the child keeps using it as its layout.
    DDS_DynamicDataPreparedType_retainI(parent->prepared);
    child->prepared = parent->prepared;
    child->layout = loc.type;
    // This is the address inside the parent's values, not a copy. The view therefore depends on
    // the parent's storage staying where it is while the two are bound.
    child->values = loc.value;
    child->plugin = DDS_DynamicData2MemberPlugin_forLayoutI(loc.type);
    child->boundParent = parent;
    // A plain assignment, so every old flag of the child is cleared except ONE_BASED, which
    // survives if either side has it. For example, a child with ONE_BASED bound to a parent
    // without it stays one-based, and so does the reverse case.
    child->flags = (child->flags & DDS_DYNAMICDATA2_FLAG_ONE_BASED) |
                   (parent->flags & DDS_DYNAMICDATA2_FLAG_ONE_BASED) | DDS_DYNAMICDATA2_FLAG_BOUND |
                   DDS_DYNAMICDATA2_FLAG_PERMANENT;
    // The link is recorded on both sides, as pointers and as flags. Unbind compares the two
    // pointers, while isFree looks only at the flags, so all four have to change together.
    parent->boundChild = child;
    parent->flags |= DDS_DYNAMICDATA2_FLAG_HAS_BOUND_MEMBER;
    return DDS_RETCODE_OK;
}

// Ends the view that bind set up. `value` keeps its implementation object but loses its type; the
// parent's member keeps whatever was written through the view, as both used the same storage.
DDS_ReturnCode_t DDS_DynamicData_unbind_complex_member(DDS_DynamicData *self, DDS_DynamicData *value) {
    const char *const method = "DDS_DynamicData2_unbind_complex_member";
    DDS_DynamicData2 *parent = DDS_DynamicData2_ofI(self);
    DDS_DynamicData2 *child = DDS_DynamicData2_ofI(value);
    if (DDS_Argument_isMissingI(parent, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "self") ||
        DDS_Argument_isMissingI(child, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "value")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Both pointers must agree, so a value bound to some other parent, or not bound at all, is
    // refused before either object is touched.
    if (parent->boundChild != child || child->boundParent != parent) {
        DDS_DynamicDataLog_text(method, "%s\n", " value is not bound to a member of self.");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // Nested views come apart from the inside out. With B bound to a member of A and C bound to a
    // member of B, C must be unbound from B before B can be unbound from A; otherwise C would be
    // left with a parent that has no type.
    if ((child->flags & DDS_DYNAMICDATA2_FLAG_HAS_BOUND_MEMBER) != 0) {
        DDS_DynamicDataLog_text(method, " %s has a member bound.\n", "value");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // The child's side of the link is left entirely to this call; the lines after it reset only
    // the parent's side.
    DDS_DynamicData2_dropTypeI(child);
    parent->boundChild = nullptr;
    parent->flags &= ~DDS_DYNAMICDATA2_FLAG_HAS_BOUND_MEMBER;
    return DDS_RETCODE_OK;
}

// Gives `value_out` an independent deep copy of a nested member, unlike bind, which shares the
// storage. The copy is finished before `value_out` is changed, so a failed read or allocation
// leaves its previous contents in place.
DDS_ReturnCode_t DDS_DynamicData_get_complex_member(const DDS_DynamicData *self, DDS_DynamicData *value_out,
                                                    const char *member_name, DDS_DynamicDataMemberId member_id) {
    const char *const method = "DDS_DynamicData2_get_complex_member";
    DDS_DynamicData2 *parent = DDS_DynamicData2_ofI(self);
    DDS_ReturnCode_t rc = DDS_DynamicData2_checkReadableI(parent, method);
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    if (value_out == nullptr || value_out == self) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "value_out");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!isFree(value_out->_impl)) {
        DDS_DynamicDataLog_text(method, " %s is bound or has a member bound.\n", "value_out");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    rc = checkId(member_id, method);
    Location loc;
    if (rc == DDS_RETCODE_OK) {
        // Passes false because reading must not bring an absent member into being. Such a member
        // can then come back with a NULL value, which the next test turns into NO_DATA.
        rc = DDS_DynamicData2_resolveMemberI(parent, member_name, member_id, false, &loc, method);
    }
    if (rc == DDS_RETCODE_OK && loc.value == nullptr) {
        rc = DDS_RETCODE_NO_DATA;
    }
    // Absence is judged before kind: an absent optional integer yields NO_DATA, while one that is
    // present yields ILLEGAL_OPERATION.
    if (rc == DDS_RETCODE_OK) {
        rc = refuseNonContainer(loc, method);
    }
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    // The copy gets a type of its own, so it outlives self.
    DDS_DynamicDataPreparedType *prepared =
        DDS_DynamicDataPreparedType_newI(OVXXCdrLayout_getTypeCode(loc.type), method);
    if (prepared == nullptr) {
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // From here on the copy is made, used and deleted with the layout of the new prepared type,
    // not with `loc.type`, which belongs to self. Both layouts come from the same type code, so
    // the source value can be read through the new one.
    const OVXXCdrLayout *layout = OVXXCdrInterpreterPrograms_getLayout(&prepared->programs);
    void *copy = OVXXCdrLayout_newObject(layout);
    if (copy == nullptr || !OVXXCdrLayout_copy(layout, copy, loc.value)) {
        // The object is deleted before the prepared type is released, because deleting needs the
        // layout and the layout lives inside that type. The failure path further down keeps the
        // same order.
        OVXXCdrLayout_deleteObject(layout, copy);
        DDS_DynamicDataPreparedType_releaseI(prepared);
        DDS_DynamicDataLog_exception(method, DDS_LOG_COPY_FAILURE_s, "member");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    if (value_out->_impl == nullptr) {
        value_out->_impl = DDS_DynamicData2_newI(nullptr, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT, method);
        if (value_out->_impl == nullptr) {
            OVXXCdrLayout_deleteObject(layout, copy);
            DDS_DynamicDataPreparedType_releaseI(prepared);
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
    }
    DDS_DynamicData2 *target = value_out->_impl;
    // Drops the old type and only then installs the new one. Nothing after this point can fail, so
    // the target is never left half filled.
    DDS_DynamicData2_dropTypeI(target);
    target->prepared = prepared;  // takes the reference
    target->layout = layout;
    target->values = copy;
    target->plugin = DDS_DynamicData2MemberPlugin_forLayoutI(layout);
    target->flags |= DDS_DYNAMICDATA2_FLAG_PERMANENT;
    return DDS_RETCODE_OK;
}

// Copies `value` into the member's storage; the two share nothing afterwards and no link is made.
// Kind and type are checked on the type alone, so a mismatch is reported before the parent is
// asked to provide storage for the member.
DDS_ReturnCode_t DDS_DynamicData_set_complex_member(DDS_DynamicData *self, const char *member_name,
                                                    DDS_DynamicDataMemberId member_id, const DDS_DynamicData *value) {
    const char *const method = "DDS_DynamicData2_set_complex_member";
    DDS_DynamicData2 *parent = DDS_DynamicData2_ofI(self);
    DDS_ReturnCode_t rc = DDS_DynamicData2_checkWritableI(parent, method);
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    const DDS_DynamicData2 *source = DDS_DynamicData2_ofI(value);
    // A value that has no type yet has no layout to compare with the member's, so it is refused as
    // a bad parameter.
    if (source == nullptr || source->layout == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "value");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_DynamicData2_refuseCdrI(source, method)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    rc = checkId(member_id, method);
    Location loc;
    if (rc == DDS_RETCODE_OK) {
        rc = DDS_DynamicData2_resolveI(parent, member_name, member_id, DDS_DYNAMICDATA2_RESOLVE_TYPE, &loc, method);
    }
    if (rc == DDS_RETCODE_OK) {
        rc = refuseNonContainer(loc, method);
    }
    // The copy below walks both values with the member's layout alone, which is valid only if the
    // source is laid out by the same type.
    if (rc == DDS_RETCODE_OK && !DDS_DynamicData2_sameTypeI(loc.type, source->layout)) {
        DDS_DynamicDataLog_text(method, "%s\n", " the value's type differs from the member's type.");
        rc = DDS_RETCODE_BAD_PARAMETER;
    }
    if (rc == DDS_RETCODE_OK && source->values == parent->values) {
        return DDS_RETCODE_OK;
    }
    if (rc == DDS_RETCODE_OK) {
        // Passes true, as the member is about to be written and needs storage even if it was
        // absent until now.
        rc = DDS_DynamicData2_resolveMemberI(parent, member_name, member_id, true, &loc, method);
    }
    // NO_DATA tells a reader that a member is absent, which would mislead the caller of a setter,
    // so failing to obtain storage becomes a general error.
    if (rc == DDS_RETCODE_NO_DATA) {
        rc = DDS_RETCODE_ERROR;
    }
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    if (!OVXXCdrLayout_copy(loc.type, loc.value, source->values)) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_COPY_FAILURE_s, "member");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    return DDS_RETCODE_OK;
}

// ------------------------------------------------------------ declared defaults

namespace {

// The default the declaration of the member `name` names, in the type or
// the types it extends; NULL when it names none.
const DDS_AnnotationParameterValue *declaredDefault(const DDS_TypeCode *tc, const char *name) {
    // Starts at the type itself and climbs one base type per turn, looking at no more than 64
    // types so that a malformed chain cannot loop forever. If C extends B, B extends A and the
    // member is declared in A, turns 0 and 1 miss and turn 2 finds it. The loop also ends when
    // there is no further base or no name.
    for (int depth = 0; tc != nullptr && name != nullptr && depth < 64; ++depth) {
        DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
        const DDS_Long index = DDS_TypeCode_find_member_by_name(tc, name, &ex);
        if (ex == DDS_TC_EXCEPTION_NONE && index >= 0) {
            const DDS_AnnotationParameterValue *value =
                DDS_TypeCode_member_default_value(tc, static_cast<DDS_UnsignedLong>(index), &ex);
            // The first type that declares the member decides. If it names no default the answer
            // is NULL, and the base types are not searched. A value of kind DDS_TK_NULL counts as
            // no default.
            return ex == DDS_TC_EXCEPTION_NONE && value != nullptr && value->kind != DDS_TK_NULL ? value : nullptr;
        }
        // A failed lookup may have left an exception in `ex`; it is cleared so that the test below
        // sees only the result of the base type call.
        ex = DDS_TC_EXCEPTION_NONE;
        tc = DDS_TypeCode_concrete_base_type(tc, &ex);
        if (ex != DDS_TC_EXCEPTION_NONE) {
            return nullptr;
        }
    }
    return nullptr;
}

// Declared ahead because this function and DDS_DynamicData2_applyMemberDefaultI call each other to
// descend through nested structs.
bool applyDefaults(const OVXXCdrLayout *layout, void *values);

}  // namespace

// Overlays the declared default on a value that must already be initialized. When no default is
// declared, or `container` is NULL, the value keeps its initial contents and the result is still
// true; false means that a string copy failed, here or in a nested struct.
bool DDS_DynamicData2_applyMemberDefaultI(const OVXXCdrLayout *container, const char *name, const OVXXCdrLayout *type,
                                          void *value) {
    // A struct member takes its defaults from the declarations of its own members, so no default
    // is looked up for the struct as a whole.
    if (OVXXCdrLayout_getKind(type) == OVXXCdrLayoutKind::Struct) {
        return applyDefaults(type, value);
    }
    const DDS_AnnotationParameterValue *d =
        container != nullptr ? declaredDefault(OVXXCdrLayout_getTypeCode(container), name) : nullptr;
    if (d == nullptr) {
        return true;
    }
    switch (OVXXCdrLayout_getKind(type)) {
        case OVXXCdrLayoutKind::Primitive:
        case OVXXCdrLayoutKind::Enum: {
            // The annotation holds the value in the member's own kind.
            const std::uint32_t size = OVXXCdrLayout_getSize(type);
            // The size comes from the member's layout, so a 4-byte member takes the first 4 bytes
            // of the stored value. The test keeps the read inside `d->value`; a larger member is
            // left at its initial value.
            if (size <= sizeof d->value) {
                std::memcpy(value, &d->value, size);
            }
            return true;
        }
        case OVXXCdrLayoutKind::String:
            // The copy works on addresses of values, and the value of a string is itself a
            // pointer, hence the address of `string_value`. A NULL default leaves the initialized
            // string alone.
            return d->value.string_value == nullptr || OVXXCdrLayout_copy(type, value, &d->value.string_value);
        case OVXXCdrLayoutKind::Wstring:
            return d->value.wstring_value == nullptr || OVXXCdrLayout_copy(type, value, &d->value.wstring_value);
        // Other kinds, such as sequences, arrays and unions, stay as initialization left them.
        default:
            return true;
    }
}

namespace {

bool applyDefaults(const OVXXCdrLayout *layout, void *values) {
    // A layout that is not a struct, for instance a union at the top level, has no members to
    // default here and counts as success.
    if (OVXXCdrLayout_getKind(layout) != OVXXCdrLayoutKind::Struct) {
        return true;
    }
    const std::uint32_t count = OVXXCdrLayout_getMemberCount(layout);
    for (std::uint32_t i = 0; i < count; ++i) {
        const OVXXCdrLayoutMember m = OVXXCdrLayout_getMember(layout, i);
        // The storage of such a member is a pointer to the value rather than the value itself, so
        // writing a default at its offset would overwrite that pointer. Skipping it also ends the
        // descent for a type that refers to itself.
        if (m.optional || m.pointer) {
            continue;  // absent until set
        }
        // Each member lies at its offset from the start of the object: for an offset of 8, the
        // default is written at `values` plus 8 bytes. The first failure stops the walk and leaves
        // the earlier defaults applied.
        if (!DDS_DynamicData2_applyMemberDefaultI(layout, m.name, m.type, static_cast<char *>(values) + m.offset)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Returns an object the caller owns, to be deleted with the same layout or handed on to
// DDS_DynamicData2_replaceValuesI. NULL covers both a failed allocation and a failed default; in
// the second case the object is deleted here.
void *DDS_DynamicData2_newDefaultObjectI(const OVXXCdrLayout *layout) {
    void *object = OVXXCdrLayout_newObject(layout);
    if (object != nullptr && !applyDefaults(layout, object)) {
        OVXXCdrLayout_deleteObject(layout, object);
        return nullptr;
    }
    return object;
}

// Does the same for storage the caller already has. Initialization must come first because the
// defaults are copied over existing values. On false the object is not released here, unlike in
// DDS_DynamicData2_newDefaultObjectI.
bool DDS_DynamicData2_initializeDefaultI(const OVXXCdrLayout *layout, void *object) {
    return OVXXCdrLayout_initialize(layout, object) && applyDefaults(layout, object);
}

// ------------------------------------------------------------ clearing

namespace {

// Puts one member back to its default: an optional member becomes absent.
DDS_ReturnCode_t clearLocated(const Location &loc) {
    if (loc.value == nullptr) {
        return DDS_RETCODE_OK;
    }
    // The value of an optional member is a separate object reached through `slot`, so it is
    // deleted and the slot set to NULL; its default is not applied, as absence is its cleared
    // state.
    if (loc.optional && loc.slot != nullptr) {
        OVXXCdrLayout_deleteObject(loc.type, *loc.slot);
        *loc.slot = nullptr;
        return DDS_RETCODE_OK;
    }
    // The default is prepared in a temporary and then copied over the member. With a declared
    // default of 5 and a current value of 9, the temporary becomes 5 and the member follows. If
    // applying the default fails, the copy is skipped and the member keeps its value.
    void *fresh = OVXXCdrLayout_newObject(loc.type);
    if (fresh == nullptr) {
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    const bool copied = DDS_DynamicData2_applyMemberDefaultI(loc.container, loc.name, loc.type, fresh) &&
                        OVXXCdrLayout_copy(loc.type, loc.value, fresh);
    OVXXCdrLayout_deleteObject(loc.type, fresh);
    return copied ? DDS_RETCODE_OK : DDS_RETCODE_OUT_OF_RESOURCES;
}

// Serves both single-member operations. `optionalOnly` makes a member that is not optional an
// error instead of resetting it to its default.
DDS_ReturnCode_t clearOne(DDS_DynamicData *self, const char *name, DDS_DynamicDataMemberId id, bool optionalOnly,
                          const char *method) {
    DDS_DynamicData2 *object = DDS_DynamicData2_ofI(self);
    DDS_ReturnCode_t rc = DDS_DynamicData2_checkWritableI(object, method);
    if (rc == DDS_RETCODE_OK) {
        rc = checkId(id, method);
    }
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    Location loc;
    // Passes false so that clearing never creates the containers on the way to the member.
    rc = DDS_DynamicData2_resolveMemberI(object, name, id, false, &loc, method);
    if (rc == DDS_RETCODE_NO_DATA) {
        // A member whose container does not exist holds no value: nothing to clear.
        Location inType;
        // Looks the member up again in the type alone, to tell an absent container from an unknown
        // member. For a plain member b inside an absent optional a, clear_member answers OK and
        // clear_optional_member PRECONDITION_NOT_MET; a name the type does not have gives NO_DATA
        // in both.
        return DDS_DynamicData2_resolveI(object, name, id, DDS_DYNAMICDATA2_RESOLVE_TYPE, &inType, method) ==
                       DDS_RETCODE_OK
                   ? (optionalOnly && !inType.optional ? DDS_RETCODE_PRECONDITION_NOT_MET : DDS_RETCODE_OK)
                   : DDS_RETCODE_NO_DATA;
    }
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    if (optionalOnly && !loc.optional) {
        DDS_DynamicDataLog_text(method, "%s\n", " the member is not optional.");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    rc = clearLocated(loc);
    // clearLocated logs nothing itself, so its one kind of failure, running out of resources, is
    // reported here.
    if (rc != DDS_RETCODE_OK) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "member");
    }
    return rc;
}

}  // namespace

DDS_ReturnCode_t DDS_DynamicData_clear_member(DDS_DynamicData *self, const char *member_name,
                                              DDS_DynamicDataMemberId member_id) {
    return clearOne(self, member_name, member_id, false, "DDS_DynamicData2_clear_member");
}

DDS_ReturnCode_t DDS_DynamicData_clear_optional_member(DDS_DynamicData *self, const char *member_name,
                                                       DDS_DynamicDataMemberId member_id) {
    return clearOne(self, member_name, member_id, true, "DDS_DynamicData2_clear_optional_member");
}

// Builds a complete default object first and swaps it in last, so a failed allocation leaves the
// sample unchanged. `fresh` is not deleted here after the swap call, whatever that call returns.
DDS_ReturnCode_t DDS_DynamicData_clear_all_members(DDS_DynamicData *self) {
    const char *const method = "DDS_DynamicData2_clear_all_members";
    DDS_DynamicData2 *object = DDS_DynamicData2_ofI(self);
    DDS_ReturnCode_t rc = DDS_DynamicData2_checkWritableI(object, method);
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    void *fresh = DDS_DynamicData2_newDefaultObjectI(object->layout);
    if (fresh == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "values");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    return DDS_DynamicData2_replaceValuesI(object, fresh, method);
}

// Works the opposite way round from its name: it starts from an object full of defaults and copies
// the key members into it. A key member is copied whole, so non-key fields nested inside a key
// struct keep their values too.
DDS_ReturnCode_t DDS_DynamicData_clear_nonkey_members(DDS_DynamicData *self) {
    const char *const method = "DDS_DynamicData2_clear_nonkey_members";
    DDS_DynamicData2 *object = DDS_DynamicData2_ofI(self);
    DDS_ReturnCode_t rc = DDS_DynamicData2_checkWritableI(object, method);
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    // Only a struct has members that can be marked as keys here; for other kinds everything is
    // cleared.
    if (OVXXCdrLayout_getKind(object->layout) != OVXXCdrLayoutKind::Struct) {
        return DDS_DynamicData_clear_all_members(self);
    }
    // Cleared into a copy, so a failure leaves the sample as it was.
    void *fresh = DDS_DynamicData2_newDefaultObjectI(object->layout);
    if (fresh == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "values");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    const DDS_DynamicData2View from = DDS_DynamicData2_viewI(object);
    // A view of the new object through the same layout, so that the same plug-in can find matching
    // members in both.
    const DDS_DynamicData2View to{object->layout, fresh};
    const std::uint32_t count = OVXXCdrLayout_getMemberCount(object->layout);
    for (std::uint32_t i = 0; i < count && rc == DDS_RETCODE_OK; ++i) {
        if (!OVXXCdrLayout_getMember(object->layout, i).key) {
            continue;
        }
        Location source;
        Location target;
        // The name is NULL, so the member is found by its id, which is the layout index plus one:
        // the member at index 0 has id 1 and the one at index 2 has id 3. The source is only read
        // and gets false; the target is written and gets true.
        object->plugin->locateMember(from, nullptr, static_cast<DDS_DynamicDataMemberId>(i + 1), false, &source);
        object->plugin->locateMember(to, nullptr, static_cast<DDS_DynamicDataMemberId>(i + 1), true, &target);
        if (target.value == nullptr || !OVXXCdrLayout_copy(source.type, target.value, source.value)) {
            rc = DDS_RETCODE_OUT_OF_RESOURCES;
        }
    }
    // The new object still belongs to this function here, so it is deleted; the sample itself has
    // not been touched.
    if (rc != DDS_RETCODE_OK) {
        OVXXCdrLayout_deleteObject(object->layout, fresh);
        DDS_DynamicDataLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "key members");
        return rc;
    }
    return DDS_DynamicData2_replaceValuesI(object, fresh, method);
}

// Moves and frees nothing here; the result is simply that of the check that the object can be
// written.
DDS_ReturnCode_t DDS_DynamicData_compact(DDS_DynamicData *self) {
    return DDS_DynamicData2_checkWritableI(DDS_DynamicData2_ofI(self), "DDS_DynamicData2_compact");
}

// ------------------------------------------------------------ discriminators

namespace {

// Reads the object's layout without testing it, so callers must first have passed the readable or
// writable check.
DDS_ReturnCode_t checkUnion(const DDS_DynamicData2 *object, const char *method) {
    if (OVXXCdrLayout_getKind(object->layout) != OVXXCdrLayoutKind::Union) {
        DDS_DynamicDataLog_text(method, " This operation cannot be used for objects with TypeCode kind %s.\n",
                                DDS_TypeCodeSupport2_stringifyTypeKind(DDS_DynamicData2_kindOfLayoutI(object->layout)));
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    return DDS_RETCODE_OK;
}

}  // namespace

// The value is checked against the union's type before the case is selected, so a rejected
// discriminator leaves the current case in place.
DDS_ReturnCode_t DDS_DynamicData_set_discriminator(DDS_DynamicData *self, DDS_Long discriminator) {
    const char *const method = "DDS_DynamicData2_set_discriminator";
    DDS_DynamicData2 *object = DDS_DynamicData2_ofI(self);
    DDS_ReturnCode_t rc = DDS_DynamicData2_checkWritableI(object, method);
    if (rc == DDS_RETCODE_OK) {
        rc = checkUnion(object, method);
    }
    if (rc == DDS_RETCODE_OK) {
        rc = DDS_DynamicData2_checkDiscriminatorValueI(object->layout, discriminator);
    }
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    // Works directly on the object's values, with no temporary copy as in the clearing functions.
    if (!OVXXCdrLayout_selectCase(object->layout, object->values, discriminator)) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "union case");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    return DDS_RETCODE_OK;
}

// Writes `discriminator_out` only once all checks have passed; on any error the caller's variable
// is unchanged.
DDS_ReturnCode_t DDS_DynamicData_get_discriminator(const DDS_DynamicData *self, DDS_Long *discriminator_out) {
    const char *const method = "DDS_DynamicData2_get_discriminator";
    const DDS_DynamicData2 *object = DDS_DynamicData2_ofI(self);
    DDS_ReturnCode_t rc = DDS_DynamicData2_checkReadableI(object, method);
    if (rc == DDS_RETCODE_OK && discriminator_out == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "discriminator_out");
        rc = DDS_RETCODE_BAD_PARAMETER;
    }
    if (rc == DDS_RETCODE_OK) {
        rc = checkUnion(object, method);
    }
    if (rc == DDS_RETCODE_OK) {
        *discriminator_out = static_cast<DDS_Long>(OVXXCdrLayout_getDiscriminatorValue(object->layout, object->values));
    }
    return rc;
}

DDS_ReturnCode_t DDS_DynamicData_get_discriminator_info(const DDS_DynamicData *self, DDS_DynamicDataMemberInfo *info) {
    const char *const method = "DDS_DynamicData2_get_discriminator_info";
    const DDS_DynamicData2 *object = DDS_DynamicData2_ofI(self);
    DDS_ReturnCode_t rc = DDS_DynamicData2_checkReadableI(object, method);
    if (rc == DDS_RETCODE_OK && info == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "info");
        rc = DDS_RETCODE_BAD_PARAMETER;
    }
    if (rc == DDS_RETCODE_OK) {
        rc = checkUnion(object, method);
    }
    if (rc == DDS_RETCODE_OK) {
        // Index 0 of a union stands for its discriminator. The union check has to come first,
        // since index 0 of another kind of object would describe something else.
        rc = DDS_DynamicData_get_member_info_by_index(self, info, 0);
    }
    return rc;
}

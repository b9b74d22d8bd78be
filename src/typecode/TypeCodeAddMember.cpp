// Growing a native struct, value, union or enum type code one member at a
// time, under the name, id and label rules.
#include <cstring>

#include "core/osapi/Heap.h"
#include "core/osapi/Utility.h"
#include "src/typecode/TypeCodeImpl.h"

namespace {

using Ex = DDS_TypeCodeExceptionCode;

// Two id values ask for an id to be chosen: both add paths treat them alike, and any other value
// is an explicit id that must not be in use yet.
bool isAutomaticId(DDS_UnsignedLong id) {
    return id == DDS_TYPECODE_MEMBER_ID_INVALID || id == DDS_TYPECODE_MEMBER_ID_AUTO;
}

// A member keeps one label inline in label or several in the labels array. With no array, every j
// yields the same inline label, so callers must keep j below label_count.
DDS_Long labelOf(const DDS_TypeCode_Member &m, DDS_Long j) { return m.labels != nullptr ? m.labels[j] : m.label; }

// A member whose labels include any of the given ones.
bool labelTaken(const DDS_TypeCode_Member &m, const DDS_Long *labels, DDS_Long count) {
    // Compares every pair, so a member with labels 1, 2, 3 clashes with a given set 3, 4 at the
    // value 3. An empty given set, or a member without labels, clashes with nothing.
    for (DDS_Long j = 0; j < m.label_count; ++j) {
        for (DDS_Long k = 0; k < count; ++k) {
            if (labelOf(m, j) == labels[k]) {
                return true;
            }
        }
    }
    return false;
}

// Scans the counted members with an exact, case-sensitive comparison, so "Id" and "id" can
// coexist. Unnamed members are stepped over because strcmp must not receive null.
bool nameTaken(const DDS_TypeCode *tc, const char *name) {
    for (DDS_UnsignedLong i = 0; i < tc->member_count; ++i) {
        if (tc->members[i].name != nullptr && std::strcmp(tc->members[i].name, name) == 0) {
            return true;
        }
    }
    return false;
}

// Common entry checks: name, type code, kind, form. Answers the kind.
bool enter(const char *method, DDS_TypeCode *tc, const char *name, Ex *ex, DDS_UnsignedLong *kind) {
    // The name is tested before the type code is looked at, so a null name gives BAD_PARAM
    // whatever state tc is in.
    if (name == nullptr) {
        DDS_TypeCodeLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "name");
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
        return false;
    }
    return DDS_TypeCode_enterI(method, tc, ex, true, kind);
}

// A type code that has a CDR representation takes no more members. Both outcomes are reported
// through the return value; true means the exception is already set and the caller just returns
// -1.
bool immutable(const DDS_TypeCode *tc, Ex *ex) {
    if (OVXCdrTypeCode_hasCdrRepresentation(tc)) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_IMMUTABLE);
        return true;
    }
    return false;
}

// Grows the member array by one record in its initial state; the member
// count is raised only when the whole addition succeeds.
DDS_TypeCode_Member *grow(const char *method, DDS_TypeCode *tc, Ex *ex) {
    // The reallocation works on a local copy of the pointer, so tc->members is replaced only after
    // success and still names the old array when memory runs out.
    void *block = tc->members;
    // Sized from member_count, not from any stored capacity: with 3 members room for 4 is
    // requested. If a later step fails, the count stays 3 and the next call asks for 4 again,
    // reusing the uncounted record.
    const std::size_t size = sizeof(DDS_TypeCode_Member) * (static_cast<std::size_t>(tc->member_count) + 1);
    if (!OVXOsapiHeap_reallocateMemoryInternal(&block, size, OVX_OSAPI_ALIGNMENT_DEFAULT, block != nullptr ? 1 : 0, 0,
                                               "OVXOsapiHeap_reallocateArray", OVX_OSAPI_HEAP_KIND_ARRAY,
                                               "struct OVXCdrTypeCodeMember")) {
        DDS_TypeCodeLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s,
                                  tc->members == nullptr ? "allocating member" : "reallocating members");
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NO_MEMORY);
        return nullptr;
    }
    // The array may have moved, so pointers or references to members taken before this call must
    // not be used after it.
    tc->members = static_cast<DDS_TypeCode_Member *>(block);
    DDS_TypeCode_Member *member = &tc->members[tc->member_count];
    // The new record's memory holds no meaningful values yet; it must be put in its initial state
    // before callers fill in only the fields they care about.
    DDS_TypeCodeFactory_initialize_memberI(member);
    return member;
}

bool setName(const char *method, DDS_TypeCode_Member *member, const char *name, DDS_Boolean copy, Ex *ex) {
    // Without copy the record borrows the caller's string. The const_cast merely fits the field's
    // type, and the cleanup code must then leave the name alone, which is why copy is passed along
    // to it.
    if (!copy) {
        member->name = const_cast<char *>(name);
        return true;
    }
    member->name = OVXOsapiUtility_strDuplicate(name);
    if (member->name == nullptr) {
        DDS_TypeCodeLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "allocating member name");
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NO_MEMORY);
        return false;
    }
    return true;
}

// Steps after the member's own fields: type, annotations, count, index.
// On failure everything the new record holds is released.
DDS_Long finish(const char *method, DDS_TypeCode *tc, DDS_TypeCode_Member *member, const DDS_TypeCode *type,
                DDS_Boolean copy, Ex *ex) {
    bool ok = true;
    // A shared type code is stored by pointer even when copying was asked for; other types are
    // cloned so that the record has its own.
    if (!copy || DDS_TypeCode_is_sharedI(type)) {
        member->type = const_cast<DDS_TypeCode *>(type);
    } else {
        DDS_TypeCodeExceptionSlot slot(ex);
        // Copies need no factory state: the stateless record serves when the
        // process factory cannot be had.
        DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
        member->type = DDS_TypeCodeFactory_clone_tc(
            factory != nullptr ? factory : DDS_TypeCodeFactory_get_stateless_instance(), type, slot.ptr());
        if (member->type == nullptr) {
            DDS_TypeCodeLog_exception(method, OVX_LOG_ANY_FAILURE_s, "cloning member type code");
            // A clone that returns null without reporting a reason would leave the caller with -1
            // and no exception, so BAD_PARAM is filled in. A reason already reported is kept.
            if (!slot.failed()) {
                DDS_TypeCodeException_set(slot.ptr(), DDS_TC_EXCEPTION_BAD_PARAM);
            }
            ok = false;
        }
    }
    // Runs only once the type is in place; after a failed clone it is skipped so that the first
    // exception is not overwritten.
    if (ok && !OVXCdrTypeCodeMember_initializeAnnotations(member)) {
        DDS_TypeCodeLog_exception(method, DDS_LOG_INITIALIZE_FAILURE_s, "annotations");
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
        ok = false;
    }
    if (!ok) {
        // With copy the name and type belong to the record and are released; without it they are
        // the caller's and are left untouched. The labels are freed in both cases because the
        // union path copies them regardless of copy.
        if (copy) {
            OVXOsapiHeap_freeString(member->name);
            DDS_TypeCodeFactory_release_nestedI(nullptr, member->type, nullptr);
        }
        OVXOsapiHeap_freeArray(member->labels);
        // Clears the pointers just released, so the uncounted record at the end of the array holds
        // nothing that could be freed twice.
        DDS_TypeCodeFactory_initialize_memberI(member);
        return -1;
    }
    // The new member's index is the old count: adding to a type with 3 members returns 3 and
    // leaves the count at 4.
    const DDS_Long index = static_cast<DDS_Long>(tc->member_count);
    tc->member_count += 1;
    // The index must be rebuilt after the count is raised, or the rebuild would not take in the
    // new member.
    DDS_TypeCode_rebuild_indexI(tc, method);
    return index;
}

}  // namespace

// Tells whether a union label can be a value of the discriminator, after resolving aliases. It
// logs a misfit but sets no exception, having no slot for one; the caller must do that. For
// example, 40000 is refused for a short, whose range ends at 32767, while 255 passes for an octet.
bool DDS_TypeCode_label_fits_discriminatorI(const char *method, const DDS_TypeCode *discriminator, DDS_Long label,
                                            bool defaultCase) {
    // The label with which a default case is recorded stands for no value.
    if (label == DDS_TYPECODE_DEFAULT_CASE_LABEL && defaultCase) {
        return true;
    }
    const DDS_TypeCode *type = discriminator != nullptr ? DDS_TypeCode_get_content_no_alias(discriminator) : nullptr;
    DDS_UnsignedLong kind = DDS_TK_NULL;
    if (type == nullptr || !DDS_TypeCode_get_kindI(type, &kind)) {
        return true;  // the discriminator itself is refused elsewhere
    }
    // The starting range is that of the label's own 32-bit signed type, so kinds that fall to the
    // default branch accept any label. The bounds are wider than the label so that the comparisons
    // and the %lld arguments have one common type.
    DDS_LongLong low = INT32_MIN;
    DDS_LongLong high = INT32_MAX;
    switch (kind) {
        case DDS_TK_BOOLEAN:
            low = 0;
            high = 1;
            break;
        case DDS_TK_OCTET:
        case DDS_TK_UINT8:
            low = 0;
            high = 255;
            break;
        case DDS_TK_CHAR:
            // The range covers both signed and unsigned readings of a char, so -1 and 255 are both
            // accepted.
            low = -128;
            high = 255;
            break;
        case DDS_TK_INT8:
            low = -128;
            high = 127;
            break;
        case DDS_TK_SHORT:
            low = -32768;
            high = 32767;
            break;
        case DDS_TK_USHORT:
        case DDS_TK_WCHAR:
            low = 0;
            high = 65535;
            break;
        default:
            break;
    }
    if (label >= low && label <= high) {
        return true;
    }
    DDS_TypeCodeLog_exceptionParam(method, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                   "union label %d: its discriminator (kind %u) holds %lld to %lld",
                                   static_cast<int>(label), static_cast<unsigned>(kind), low, high);
    return false;
}

namespace {

// The widest bitfield a holder kind takes: the width of its integer, one bit
// for a boolean; 0 for kinds that hold no bitfield.
DDS_Short bitfieldCapacity(DDS_UnsignedLong kind) {
    switch (kind) {
        case DDS_TK_BOOLEAN:
            return 1;
        case DDS_TK_CHAR:
        case DDS_TK_OCTET:
        case DDS_TK_INT8:
        case DDS_TK_UINT8:
            return 8;
        case DDS_TK_SHORT:
        case DDS_TK_USHORT:
        case DDS_TK_WCHAR:
            return 16;
        case DDS_TK_LONG:
        case DDS_TK_ULONG:
        case DDS_TK_ENUM:
            return 32;
        case DDS_TK_LONGLONG:
        case DDS_TK_ULONGLONG:
            return 64;
        // A capacity of 0 turns the caller's range into 1 to 0, which no width satisfies.
        default:
            return 0;
    }
}

// A bitfield is 1 to as many bits as its holder type (aliases resolved)
// has; -1 means no bitfield. Anything else would print and size as a field
// its holder cannot store.
bool badBitfield(const char *method, const char *name, const DDS_TypeCode *type, DDS_Short bits, Ex *ex) {
    if (bits == DDS_TYPECODE_NOT_BITFIELD) {
        return false;
    }
    const DDS_TypeCode *holder = type != nullptr ? DDS_TypeCode_get_content_no_alias(type) : nullptr;
    DDS_UnsignedLong kind = DDS_TK_NULL;
    // A missing type or an unreadable kind also counts as capacity 0, so a bitfield on it is
    // refused. With an octet holder, 8 bits pass and 9 fail; with a boolean, only 1 passes.
    const DDS_Short capacity = holder != nullptr && DDS_TypeCode_get_kindI(holder, &kind) ? bitfieldCapacity(kind) : 0;
    if (bits >= 1 && bits <= capacity) {
        return false;
    }
    DDS_TypeCodeLog_exceptionParam(method, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                   "bitfield '%s' of %d bits: its type (kind %u) holds bitfields of 1 to %d bits", name,
                                   static_cast<int>(bits), static_cast<unsigned>(kind), static_cast<int>(capacity));
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
    return true;
}

// Whether a value of `type` holds a value of outer (see
// DDS_TypeCode_refuse_held_by_valueI). The chain of nodes walked stops a
// walk that would go round a cycle of nested types not through outer.
bool holdsByValue(const DDS_TypeCode *outer, const char *outerName, const DDS_TypeCode *type,
                  const OVXXCdrTypeCodeVisitNode *parent) {
    if (type == nullptr) {
        return false;
    }
    // Tested before the visited check and before the kind is read, so reaching outer itself is
    // recognised at once, at any depth.
    if (type == outer) {
        return true;
    }
    DDS_UnsignedLong kind = DDS_TK_NULL;
    // A type already on the current chain adds nothing new and ends this branch only; the caller's
    // loop goes on with its remaining members.
    if (OVXXCdrTypeCode_isResourceVisited(type, parent, nullptr) || !DDS_TypeCode_get_kindI(type, &kind)) {
        return false;
    }
    // The node lives on this call's stack and links to its caller's node, so the chain is the path
    // from the starting type to here. It stays valid for the recursive calls below, which is as
    // long as it is used.
    const OVXXCdrTypeCodeVisitNode node = {parent, type, nullptr};
    switch (kind) {
        case DDS_TK_ALIAS: {
            DDS_Boolean pointer = DDS_BOOLEAN_FALSE;
            // An alias to a pointer does not embed its target, so the walk stops there. It also
            // stops when the pointer property cannot be read.
            if (!OVXCdrTypeCode_is_alias_pointer(type, &pointer) || pointer) {
                return false;
            }
            return holdsByValue(outer, outerName, OVXCdrTypeCode_get_content_type(type), &node);
        }
        case DDS_TK_ARRAY:
            // An array stores its elements inline, so an array of outer holds outer just as a
            // plain member does.
            return holdsByValue(outer, outerName, OVXCdrTypeCode_get_content_type(type), &node);
        case DDS_TK_STRUCT:
        case DDS_TK_VALUE:
        case DDS_TK_UNION:
            break;
        // The remaining kinds, such as primitives, strings and sequences, end the walk: a struct
        // may therefore contain a sequence of itself.
        default:
            return false;
    }
    const char *name = OVXCdrTypeCode_get_name(type);
    // Identity alone would miss a clone of outer, and adding with copy stores clones. A struct,
    // value or union with the same name therefore counts as outer even if it is another object.
    if (outerName != nullptr && name != nullptr && std::strcmp(outerName, name) == 0) {
        return true;
    }
    // A base type's members are part of every derived value, so the base is walked like a member.
    // Unions are left out, having no base type.
    if (kind != DDS_TK_UNION && holdsByValue(outer, outerName, OVXCdrTypeCode_get_concrete_base_type(type), &node)) {
        return true;
    }
    DDS_UnsignedLong count = 0;
    if (!OVXCdrTypeCode_get_member_countFunc(type, &count)) {
        return false;
    }
    for (DDS_UnsignedLong i = 0; i < count; ++i) {
        DDS_Boolean pointer = DDS_BOOLEAN_FALSE;
        DDS_Octet flags = DDS_TYPECODE_MEMBER_REQUIRED;
        OVXCdrTypeCode_is_member_pointer(type, i, &pointer);
        // A union's members carry flags 0 without being optional.
        if (kind != DDS_TK_UNION) {
            OVXCdrTypeCode_get_member_flags(type, i, &flags);
        }
        // Pointer and optional members break the containment. If A has a member of type B, and B a
        // plain member of type A, adding A by value is refused; were B's member optional, that
        // path would be skipped.
        if (!pointer && flags != DDS_TYPECODE_MEMBER_OPTIONAL &&
            holdsByValue(outer, outerName, OVXCdrTypeCode_get_member_typeFunc(type, i), &node)) {
            return true;
        }
    }
    return false;
}

// Undoes setName for a record that never reached finish. A borrowed name is only forgotten, not
// freed; clearing the pointer keeps the unused record from naming released memory.
void releaseName(DDS_TypeCode_Member *member, DDS_Boolean copy) {
    if (copy) {
        OVXOsapiHeap_freeString(member->name);
    }
    member->name = nullptr;
}

}  // namespace

// Answers true when the addition must be refused, with the log entry and exception already made.
// The role texts only shape the message, and null names are replaced by empty strings because %s
// needs a real string.
bool DDS_TypeCode_refuse_held_by_valueI(const char *method, const DDS_TypeCode *outer, const char *outerName,
                                        const char *role, const char *roleName, const DDS_TypeCode *type, Ex *ex) {
    if (!holdsByValue(outer, outerName, type, nullptr)) {
        return false;
    }
    DDS_TypeCodeLog_exceptionParam(method, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                   "%s '%s' would hold '%s' by value inside itself", role,
                                   roleName != nullptr ? roleName : "", outerName != nullptr ? outerName : "");
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
    return true;
}

// Adds to a struct, value or union. Every check comes before grow, so a refused member leaves the
// type as it was; afterwards only building the record itself can fail, and the count rises last,
// in finish. For a union, id is the member's single case label, not its id.
DDS_Long DDS_TypeCode_add_member_exI(DDS_TypeCode *tc, const char *name, DDS_UnsignedLong id, const DDS_TypeCode *type,
                                     DDS_Octet flags, DDS_Short visibility, DDS_Boolean isPointer, DDS_Short bits,
                                     DDS_Boolean copy, Ex *ex) {
    const char *const method = "DDS_TypeCode_add_member_exI";
    DDS_UnsignedLong kind = 0;
    if (!enter(method, tc, name, ex, &kind)) {
        return -1;
    }
    switch (kind) {
        case DDS_TK_UNION:
            // Visibility matters only for value types. Elsewhere a different setting earns a
            // warning rather than a refusal, and public is what gets stored.
            if (visibility != DDS_PUBLIC_MEMBER) {
                DDS_TypeCodeLog_warn(method, OVX_LOG_INVALID_s, "ignoring non-public visibility");
            }
            if (flags != DDS_TYPECODE_MEMBER_OPTIONAL) {
                DDS_TypeCodeLog_exception(method, OVX_LOG_INVALID_s, "required members and keys not allowed");
                DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
                return -1;
            }
            if (bits != DDS_TYPECODE_NOT_BITFIELD) {
                DDS_TypeCodeLog_exception(method, OVX_LOG_INVALID_s, "bitfields not allowed");
                DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
                return -1;
            }
            break;
        case DDS_TK_STRUCT:
        case DDS_TK_VALUE:
            if (kind == DDS_TK_STRUCT && visibility != DDS_PUBLIC_MEMBER) {
                DDS_TypeCodeLog_warn(method, OVX_LOG_INVALID_s, "ignoring non-public visibility");
            }
            // The two automatic values are exempt from the upper limit because they are requests,
            // not ids. Unions skip the test since their id argument is a label.
            if (!isAutomaticId(id) && id > DDS_TYPECODE_MEMBER_ID_MAX) {
                DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_MEMBER_ID);
                return -1;
            }
            break;
        default:
            DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_KIND);
            return -1;
    }
    if (immutable(tc, ex)) {
        return -1;
    }
    if (nameTaken(tc, name)) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_MEMBER_NAME);
        return -1;
    }
    // The unsigned argument is read as a signed label, so 4294967295 stands for label -1.
    const DDS_Long label = static_cast<DDS_Long>(id);
    if (kind == DDS_TK_UNION) {
        // A label may select just one member, so it is compared with all labels of each existing
        // member, including those added with several.
        for (DDS_UnsignedLong i = 0; i < tc->member_count; ++i) {
            if (labelTaken(tc->members[i], &label, 1)) {
                DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_MEMBER_ID);
                return -1;
            }
        }
    }
    if (badBitfield(method, name, type, bits, ex)) {
        return -1;
    }
    // A union's members carry flags 0 without being optional.
    const bool byValue = !isPointer && (kind == DDS_TK_UNION || flags != DDS_TYPECODE_MEMBER_OPTIONAL);
    if (byValue && DDS_TypeCode_refuse_held_by_valueI(method, tc, tc->name, "member", name, type, ex)) {
        return -1;
    }
    // Ids are chosen before the array grows, while the type is unchanged.
    DDS_UnsignedLong memberId = id;
    // A union's id argument was used up as the label, so its member id is chosen here just as for
    // an automatic request.
    if (kind == DDS_TK_UNION || isAutomaticId(id)) {
        DDS_TypeCodeExceptionSlot slot(ex);
        memberId = DDS_TypeCode_get_next_member_id(tc, slot.ptr());
        if (slot.failed()) {
            return -1;
        }
    } else {
        DDS_TypeCodeExceptionSlot slot(ex);
        if (DDS_TypeCode_exist_member_id(tc, id, slot.ptr())) {
            DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_MEMBER_ID);
            return -1;
        }
        // A lookup that failed says nothing about whether the id is free, so the addition stops
        // and the lookup's own exception stands.
        if (slot.failed()) {
            return -1;
        }
    }
    DDS_TypeCode_Member *member = grow(method, tc, ex);
    // If the name cannot be duplicated, the array is one record longer than the count says. That
    // record stays outside the type, and the next grow initialises it afresh.
    if (member == nullptr || !setName(method, member, name, copy, ex)) {
        return -1;
    }
    member->flags = flags;
    member->visibility = kind == DDS_TK_VALUE ? visibility : DDS_PUBLIC_MEMBER;
    member->id = memberId;
    if (kind == DDS_TK_UNION) {
        // The single label is stored inline; labelOf reads it from there as long as the record has
        // no labels array.
        member->label_count = 1;
        member->label = label;
    }
    member->is_pointer = isPointer;
    member->bits = bits;
    return finish(method, tc, member, type, copy, ex);
}

// Adds a union member with any number of labels and an id of its own, separate from them. As in
// the single-label path, the checks finish before grow touches the array.
DDS_Long DDS_TypeCode_add_member_to_union_exI(DDS_TypeCode *tc, const char *name, DDS_UnsignedLong id,
                                              const DDS_LongSeq *labels, const DDS_TypeCode *type,
                                              DDS_Boolean isPointer, DDS_Boolean copy, Ex *ex) {
    const char *const method = "DDS_TypeCode_add_member_to_union_exI";
    DDS_UnsignedLong kind = 0;
    if (!enter(method, tc, name, ex, &kind)) {
        return -1;
    }
    if (kind != DDS_TK_UNION) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_KIND);
        return -1;
    }
    if (immutable(tc, ex)) {
        return -1;
    }
    if (labels == nullptr) {
        DDS_TypeCodeLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "labels");
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
        return -1;
    }
    const DDS_Long count = DDS_LongSeq_get_length(labels);
    const DDS_Long *values = DDS_LongSeq_get_contiguous_buffer(labels);
    // An empty sequence may have no buffer; a null buffer is refused only when there are labels to
    // read from it.
    if (count > 0 && values == nullptr) {
        DDS_TypeCodeLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "labels");
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
        return -1;
    }
    if (nameTaken(tc, name)) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_MEMBER_NAME);
        return -1;
    }
    for (DDS_Long j = 0; j < count; ++j) {
        if (!DDS_TypeCode_label_fits_discriminatorI(method, tc->content_type, values[j],
                                                    tc->default_index == static_cast<DDS_Long>(tc->member_count))) {
            DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_MEMBER_ID);
            return -1;
        }
    }
    for (DDS_UnsignedLong i = 0; i < tc->member_count; ++i) {
        const DDS_TypeCode_Member &m = tc->members[i];
        // A member without a labels array must have exactly one inline label, since labelOf could
        // only repeat that one value for any other count. Such a record stops the addition before
        // its labels are compared.
        if ((m.labels == nullptr && m.label_count != 1) || labelTaken(m, values, count)) {
            DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_MEMBER_ID);
            return -1;
        }
    }
    if (!isPointer && DDS_TypeCode_refuse_held_by_valueI(method, tc, tc->name, "member", name, type, ex)) {
        return -1;
    }
    DDS_UnsignedLong memberId = id;
    if (isAutomaticId(id)) {
        // An automatic id follows that of the last member: 1 for the first member, and 8 after a
        // member with id 7.
        memberId = tc->member_count == 0 ? 1 : tc->members[tc->member_count - 1].id + 1;
    } else {
        DDS_TypeCodeExceptionSlot slot(ex);
        // Here an id in use and a failed lookup end alike, both as BAD_MEMBER_ID.
        if (DDS_TypeCode_exist_member_id(tc, id, slot.ptr()) || slot.failed()) {
            DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_MEMBER_ID);
            return -1;
        }
    }
    DDS_TypeCode_Member *member = grow(method, tc, ex);
    if (member == nullptr || !setName(method, member, name, copy, ex)) {
        return -1;
    }
    member->id = memberId;
    member->is_pointer = isPointer;
    // Labels are always copied: the caller's sequence keeps its own buffer,
    // which the type code must never free.
    if (!OVXCdrTypeCodeMember_set_labels(member, values, static_cast<DDS_UnsignedLong>(count), DDS_BOOLEAN_TRUE)) {
        DDS_TypeCodeLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "allocating labels array");
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NO_MEMORY);
        // The type has not been stored yet, so the name is all there is to give back before
        // leaving. Once finish is called, it does the releasing instead.
        releaseName(member, copy);
        return -1;
    }
    return finish(method, tc, member, type, copy, ex);
}

extern "C" {

// The public entry points pass copy as true, so callers may free or change their name and type
// afterwards; a type that is shared is still referenced, not cloned.
DDS_C_API DDS_Long DDS_TypeCode_add_member_ex(DDS_TypeCode *self, const char *name, DDS_UnsignedLong id,
                                              const DDS_TypeCode *type, DDS_Octet flags, DDS_Short visibility,
                                              DDS_Boolean is_pointer, DDS_Short bits, Ex *ex) {
    return DDS_TypeCode_add_member_exI(self, name, id, type, flags, visibility, is_pointer, bits, DDS_BOOLEAN_TRUE, ex);
}

// Short form for the common case: a public, non-pointer member that is no bitfield. On a union, id
// still serves as the label and flags must be the optional value.
DDS_C_API DDS_Long DDS_TypeCode_add_member(DDS_TypeCode *self, const char *name, DDS_UnsignedLong id,
                                           const DDS_TypeCode *type, DDS_Octet flags, Ex *ex) {
    return DDS_TypeCode_add_member_exI(self, name, id, type, flags, DDS_PUBLIC_MEMBER, DDS_BOOLEAN_FALSE,
                                       DDS_TYPECODE_NOT_BITFIELD, DDS_BOOLEAN_TRUE, ex);
}

DDS_C_API DDS_Long DDS_TypeCode_add_member_to_union(DDS_TypeCode *self, const char *name, DDS_UnsignedLong id,
                                                    const DDS_LongSeq *labels, const DDS_TypeCode *type,
                                                    DDS_Boolean is_pointer, Ex *ex) {
    return DDS_TypeCode_add_member_to_union_exI(self, name, id, labels, type, is_pointer, DDS_BOOLEAN_TRUE, ex);
}

// Enumerators have a name and an ordinal but no member type, so this bypasses finish and does the
// count and index steps itself. The name is duplicated.
DDS_C_API DDS_Long DDS_TypeCode_add_member_to_enum(DDS_TypeCode *self, const char *name, DDS_Long ordinal, Ex *ex) {
    const char *const method = "DDS_TypeCode_add_member_to_enum";
    DDS_UnsignedLong kind = 0;
    if (!enter(method, self, name, ex, &kind)) {
        return -1;
    }
    if (kind != DDS_TK_ENUM) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_KIND);
        return -1;
    }
    if (immutable(self, ex)) {
        return -1;
    }
    if (nameTaken(self, name)) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_MEMBER_NAME);
        return -1;
    }
    DDS_TypeCode_Member *member = grow(method, self, ex);
    if (member == nullptr || !setName(method, member, name, DDS_BOOLEAN_TRUE, ex)) {
        return -1;
    }
    member->ordinal = ordinal;
    // An enum's default is its first enumerator.
    if (self->member_count == 0) {
        self->annotations.default_value.kind = DDS_TK_ENUM;
        self->annotations.default_value.value.enum_value = ordinal;
    }
    const DDS_Long index = static_cast<DDS_Long>(self->member_count);
    // Nothing can fail between a successful setName and this point, so no cleanup is needed; the
    // index rebuild again follows the new count.
    self->member_count += 1;
    DDS_TypeCode_rebuild_indexI(self, method);
    return index;
}

}  // extern "C"

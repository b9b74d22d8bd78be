// The factory's create operations: each is its initialize operation applied
// to a freshly allocated record.
#include <cstring>
#include <initializer_list>
#include <utility>

#include "core/osapi/Heap.h"
#include "core/osapi/Utility.h"
#include "src/typecode/TypeCodeImpl.h"

namespace {

using Ex = DDS_TypeCodeExceptionCode;

// Checks a list of (condition, argument name) pairs in order; the first
// failing one is logged and reported.
bool badParameter(const char *method, Ex *ex, std::initializer_list<std::pair<bool, const char *>> checks) {
    // The whole list is built before this function runs, so every condition is evaluated even when
    // an earlier one already holds. A condition must therefore not dereference a pointer that
    // another entry tests for null. The order of the entries decides which argument name is logged
    // when several are wrong.
    for (const auto &check : checks) {
        if (check.first) {
            DDS_TypeCodeLog_exception(method, DDS_LOG_BAD_PARAMETER_s, check.second);
            DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
            return true;
        }
    }
    return false;
}

// An array with a dimension of 0 holds no element: it would size and print
// as a type that cannot carry data.
bool hasEmptyDimension(const DDS_UnsignedLong *sizes, DDS_Long count) {
    // Null `sizes` and a count of 0 or less give false. The null test is needed because
    // badParameter's list evaluates this call even if the entry before it has already found the
    // dimensions missing.
    for (DDS_Long i = 0; sizes != nullptr && i < count; ++i) {
        if (sizes[i] == 0) {
            return true;
        }
    }
    return false;
}

// The constant false result lets callers write `return failWith(...) || abandon(...)`: the code is
// set first, false makes the `||` go on to the cleanup, and the whole expression is FALSE.
// Returning true here would skip the cleanup and report success.
bool failWith(Ex *ex, Ex code) {
    DDS_TypeCodeException_set(ex, code);
    return false;
}

bool outOfResources(const char *method, Ex *ex, const char *what) {
    DDS_TypeCodeLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, what);
    return failWith(ex, DDS_TC_EXCEPTION_NO_MEMORY);
}

// The copy goes straight into the record, so from here on it is released together with the record
// by abandon.
bool duplicateName(const char *method, DDS_TypeCode *tc, const char *name, Ex *ex) {
    tc->name = OVXOsapiUtility_strDuplicate(name);
    return tc->name != nullptr || outOfResources(method, ex, "allocating type code name");
}

bool finishAnnotations(const char *method, DDS_TypeCode *tc, Ex *ex) {
    if (!OVXCdrTypeCode_initializeAnnotations(tc)) {
        DDS_TypeCodeLog_exception(method, DDS_LOG_INITIALIZE_FAILURE_s, "annotations");
        return failWith(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
    }
    return true;
}

// On failure an initialize operation releases what the record owns and
// leaves it in a state that delete can free.
DDS_Boolean abandon(DDS_TypeCodeFactory *self, DDS_TypeCode *tc) {
    // The null exception pointer keeps the cleanup from replacing the error code that the failing
    // step has just set. The record itself is not freed here; for records made by `create`, that
    // function does it.
    DDS_TypeCodeFactory_finalize_tcI(self, tc, nullptr);
    return DDS_BOOLEAN_FALSE;
}

// Takes a nested type by the create rules; logs `what` on failure.
bool nested(const char *method, DDS_TypeCodeFactory *self, DDS_TypeCode **slot, const DDS_TypeCode *tc,
            DDS_Boolean copy, Ex *ex, const char *what) {
    DDS_TypeCodeExceptionSlot codes(ex);
    *slot = DDS_TypeCodeFactory_take_nestedI(self, tc, copy, codes.ptr());
    // The result is stored in the record's field before it is tested, so after a failure the field
    // holds null when abandon runs. Code and log entry are both ensured here, and callers only
    // need to abandon.
    if (*slot == nullptr) {
        DDS_TypeCodeLog_exception(method, OVX_LOG_ANY_FAILURE_s, what);
        // A failure that left no code of its own becomes BAD_TYPECODE, so that the caller does not
        // see a null result together with "no exception".
        if (!codes.failed()) {
            DDS_TypeCodeException_set(codes.ptr(), DDS_TC_EXCEPTION_BAD_TYPECODE);
        }
        return false;
    }
    return true;
}

// Members of a struct or a value type, one at a time under the rules of
// adding members.
template <typename Seq, typename Member, typename GetLength, typename GetRef>
bool addMembers(const char *method, DDS_TypeCode *tc, const Seq *members, GetLength length, GetRef ref, Ex *ex) {
    // A null sequence means no members. The first member that is refused ends the loop; those
    // added before it stay in the record until the caller abandons it.
    const DDS_Long count = members == nullptr ? 0 : length(members);
    for (DDS_Long i = 0; i < count; ++i) {
        const Member *m = ref(members, i);
        // Key wins over optional: a member with both is_key and is_optional set is added as a key
        // member, and its optional flag is dropped without an error.
        const DDS_Octet flags = m->is_key
                                    ? DDS_TYPECODE_MEMBER_KEY
                                    : (m->is_optional ? DDS_TYPECODE_MEMBER_OPTIONAL : DDS_TYPECODE_MEMBER_REQUIRED);
        DDS_Short visibility = DDS_PUBLIC_MEMBER;
        // Decided at compile time for each member type. Where the member struct has a `visibility`
        // field, its value is used; otherwise the branch is not compiled and the member stays
        // public. This lets one template serve struct and value members.
        if constexpr (requires { m->visibility; }) {
            visibility = m->visibility;
        }
        DDS_TypeCodeExceptionSlot codes(ex);
        // A negative result is the failure signal. Only the log entry is written here; the error
        // code is left to the call, through `codes`.
        if (DDS_TypeCode_add_member_exI(tc, m->name, static_cast<DDS_UnsignedLong>(m->id), m->type, flags, visibility,
                                        m->is_pointer, m->bits, DDS_BOOLEAN_TRUE, codes.ptr()) < 0) {
            DDS_TypeCodeLog_exception(method, OVX_LOG_ADD_FAILURE_s, "member");
            return false;
        }
    }
    return true;
}

// `ok` has to be tested before the returned kind is used, since after a failure the value says
// nothing about the type. The code is set here, but logging is left to the caller, which knows its
// method name.
DDS_Long extensibilityOf(const DDS_TypeCode *tc, Ex *ex, bool &ok) {
    DDS_ExtensibilityKind kind = DDS_EXTENSIBLE_EXTENSIBILITY;
    ok = OVXCdrTypeCode_get_extensibility_kind(tc, &kind);
    if (!ok) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
    }
    return kind;
}

// The create pattern: record in its initial state, initialize, delete on
// failure.
template <typename Init>
DDS_TypeCode *create(const char *method, DDS_UnsignedLong kind, Ex *ex, Init init) {
    // Ownership is handed over in two steps: `init` fills the record and must release everything
    // it put into it before it returns false, then the bare record is freed here. An `init` that
    // fails without cleaning up would leak, and one that freed the record itself would cause a
    // double free. On success the caller owns the result.
    DDS_TypeCode *tc = DDS_TypeCodeFactory_create_typecodeI(kind);
    if (tc == nullptr) {
        outOfResources(method, ex, "allocating type code");
        return nullptr;
    }
    if (!init(tc)) {
        OVXOsapiHeap_freeStructure(tc);  // the initialize step released the rest
        return nullptr;
    }
    return tc;
}

}  // namespace

// --------------------------------------------------------- initializers

DDS_Boolean DDS_TypeCodeFactory_initialize_struct_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, const char *name,
                                                      DDS_Long extensibility, const DDS_StructMemberSeq *members,
                                                      Ex *ex) {
    // Fills a record that the caller supplies and keeps owning; on FALSE the record's contents are
    // released but the record is not. Bad arguments return before the record is touched, so there
    // is nothing to abandon at that point.
    const char *const method = "DDS_TypeCodeFactory_initialize_struct_tcI";
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    if (badParameter(method, ex, {{tc == nullptr, "tc"}, {self == nullptr, "self"}, {name == nullptr, "name"}})) {
        return DDS_BOOLEAN_FALSE;
    }
    // The record has to be in its initial state before the first step that can fail, because
    // abandon works on whatever its fields hold.
    DDS_TypeCodeFactory_initialize_tc_recordI(tc, DDS_TK_STRUCT);
    DDS_TypeCode_set_extensibility_kindI(tc, extensibility);
    // The steps run from left to right and stop at the first failure. Each has already set its
    // code, so a single abandon serves all three.
    if (!duplicateName(method, tc, name, ex) ||
        !addMembers<DDS_StructMemberSeq, DDS_StructMember>(method, tc, members, DDS_StructMemberSeq_get_length,
                                                           DDS_StructMemberSeq_get_reference, ex) ||
        !finishAnnotations(method, tc, ex)) {
        return abandon(self, tc);
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_TypeCodeFactory_initialize_value_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, const char *name,
                                                     DDS_Long extensibility, DDS_Short typeModifier,
                                                     const DDS_TypeCode *base, const DDS_ValueMemberSeq *members,
                                                     DDS_Boolean copy, Ex *ex) {
    // With a base given, the `extensibility` argument is ignored and the base's kind is used
    // instead. `copy` chooses between cloning the base and moving it into the record;
    // DDS_TypeCodeFactory_create_value_tc_ex always asks for a clone.
    const char *const method = "DDS_TypeCodeFactory_initialize_value_tcI";
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    if (badParameter(method, ex, {{tc == nullptr, "tc"}, {self == nullptr, "self"}, {name == nullptr, "name"}})) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TypeCodeFactory_initialize_tc_recordI(tc, DDS_TK_VALUE);
    tc->type_modifier = typeModifier;
    if (base != nullptr) {
        // A value type holds its base's members by value.
        if (DDS_TypeCode_refuse_held_by_valueI(method, tc, name, "base", OVXCdrTypeCode_get_name(base), base, ex)) {
            return abandon(self, tc);
        }
        bool ok = true;
        // Base and derived type must agree in extensibility, so the argument is overwritten here.
        // DDS_TypeCodeFactory_create_value_tc_ex has compared the two beforehand and refused a
        // mismatch; a direct caller of this function gets no such error.
        extensibility = extensibilityOf(base, ex, ok);
        if (!ok) {
            DDS_TypeCodeLog_exception(method, OVX_LOG_GET_FAILURE_s, "base extensibility kind");
            return abandon(self, tc);
        }
        if (!nested(method, self, &tc->content_type, base, copy, ex,
                    copy ? "cloning concrete_base type code" : "move element_type")) {
            return abandon(self, tc);
        }
    } else {
        // No base is recorded as the shared null type code and not as a null pointer. Unlike a
        // cloned base, this object is global and does not belong to the record.
        tc->content_type = &DDS_g_tc_null;
    }
    DDS_TypeCode_set_extensibility_kindI(tc, extensibility);
    if (!duplicateName(method, tc, name, ex) ||
        !addMembers<DDS_ValueMemberSeq, DDS_ValueMember>(method, tc, members, DDS_ValueMemberSeq_get_length,
                                                         DDS_ValueMemberSeq_get_reference, ex) ||
        !finishAnnotations(method, tc, ex)) {
        return abandon(self, tc);
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_TypeCodeFactory_initialize_union_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, const char *name,
                                                     DDS_Long extensibility, const DDS_TypeCode *discriminator,
                                                     DDS_Long defaultIndex, const DDS_UnionMemberSeq *members, Ex *ex) {
    // Builds the member array itself instead of going through addMembers, because labels must be
    // checked against the discriminator and against each other. The members are handled one by
    // one, and any refusal releases everything built so far.
    const char *const method = "DDS_TypeCodeFactory_initialize_union_tcI";
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    if (badParameter(method, ex,
                     {{self == nullptr, "self"},
                      {tc == nullptr, "tc"},
                      {name == nullptr, "name"},
                      {discriminator == nullptr, "discriminator_type"}})) {
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_Long count = members == nullptr ? 0 : DDS_UnionMemberSeq_get_length(members);
    // The default index must name a member (or none): anything else would
    // make readers index past the member array.
    if (defaultIndex < -1 || defaultIndex >= count) {
        // Called with a condition that is true by itself, just to log the argument name and set
        // the code. The record has not been initialized yet, so a plain return is enough.
        badParameter(method, ex, {{true, "default_index"}});
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TypeCodeFactory_initialize_tc_recordI(tc, DDS_TK_UNION);
    DDS_TypeCode_set_extensibility_kindI(tc, extensibility);
    tc->default_index = defaultIndex;
    // The discriminator is always requested as a copy. The label checks further down use the
    // caller's `discriminator`, not this copy.
    if (!nested(method, self, &tc->content_type, discriminator, DDS_BOOLEAN_TRUE, ex,
                "cloning discriminator_type type code")) {
        return abandon(self, tc);
    }
    // The name has to be in place before the members, since the by-value check in the loop is
    // given `tc->name`.
    if (!duplicateName(method, tc, name, ex)) {
        return abandon(self, tc);
    }
    if (count > 0) {
        tc->members =
            OVXOsapiHeap_allocateArray<DDS_TypeCode_Member>(static_cast<std::size_t>(count), "DDS_TypeCode_Member");
        if (tc->members == nullptr) {
            outOfResources(method, ex, "allocating type code members");
            return abandon(self, tc);
        }
    }
    for (DDS_Long i = 0; i < count; ++i) {
        const DDS_UnionMember *m = DDS_UnionMemberSeq_get_reference(members, i);
        DDS_TypeCode_Member &member = tc->members[i];
        // This must come before member_count is raised. The cleanup covers the counted members, so
        // an entry may be counted only once its fields are in their initial state; setting the
        // full count up front would expose entries that have not been initialized.
        DDS_TypeCodeFactory_initialize_memberI(&member);
        tc->member_count = static_cast<DDS_UnsignedLong>(i) + 1;  // released with the record
        // Ids follow the position and start at 1, so the third member gets id 3.
        member.id = static_cast<DDS_UnsignedLong>(i) + 1;
        const DDS_Long labels = DDS_LongSeq_get_length(&m->labels);
        const DDS_Long *values = DDS_LongSeq_get_contiguous_buffer(&m->labels);
        // Each member needs at least one label, the default member included. A label sequence that
        // offers no contiguous buffer is refused as well, as the loops below read the labels
        // directly from `values`.
        if (labels == 0 || values == nullptr || m->name == nullptr) {
            badParameter(method, ex, {{true, "members"}});
            return abandon(self, tc);
        }
        // Names and labels are unique within a union: a second member of a
        // name, or a label that selects two members, is refused.
        for (DDS_Long j = 0; j < i; ++j) {
            // Comparing with the earlier members only is enough, because each later one is
            // compared with this one in its turn. `other.name` cannot be null here: an earlier
            // iteration without a name has already returned.
            const DDS_TypeCode_Member &other = tc->members[j];
            if (std::strcmp(other.name, m->name) == 0) {
                return failWith(ex, DDS_TC_EXCEPTION_BAD_MEMBER_NAME) || abandon(self, tc);
            }
            for (DDS_Long k = 0; k < other.label_count; ++k) {
                // Stored labels take two forms: an array in `labels`, or a single value in `label`
                // when there is no array. Reading `label` for the second form avoids a null
                // dereference.
                const DDS_Long taken = other.labels != nullptr ? other.labels[k] : other.label;
                for (DDS_Long l = 0; l < labels; ++l) {
                    // If an earlier member has the labels 1 and 2 and this one has 2 and 3, the
                    // match on 2 refuses the union with BAD_MEMBER_ID.
                    if (values[l] == taken) {
                        return failWith(ex, DDS_TC_EXCEPTION_BAD_MEMBER_ID) || abandon(self, tc);
                    }
                }
            }
        }
        for (DDS_Long l = 0; l < labels; ++l) {
            // The last argument tells the check whether this is the default member, so the default
            // index takes part in judging its labels.
            if (!DDS_TypeCode_label_fits_discriminatorI(method, discriminator, values[l], i == defaultIndex)) {
                return failWith(ex, DDS_TC_EXCEPTION_BAD_MEMBER_ID) || abandon(self, tc);
            }
            // Finds a label repeated within the same member, such as 4 and 4, which the comparison
            // with earlier members cannot see.
            for (DDS_Long k = l + 1; k < labels; ++k) {
                if (values[l] == values[k]) {
                    return failWith(ex, DDS_TC_EXCEPTION_BAD_MEMBER_ID) || abandon(self, tc);
                }
            }
        }
        // Stored only after all label checks have passed. A failure here is reported as lack of
        // memory.
        if (!OVXCdrTypeCodeMember_set_labels(&member, values, static_cast<DDS_UnsignedLong>(labels),
                                             DDS_BOOLEAN_TRUE)) {
            outOfResources(method, ex, "allocating member labels");
            return abandon(self, tc);
        }
        member.name = OVXOsapiUtility_strDuplicate(m->name);
        if (member.name == nullptr) {
            outOfResources(method, ex, "allocating member name");
            return abandon(self, tc);
        }
        member.is_pointer = m->is_pointer;
        // A member held through a pointer does not contain its type, so the by-value check applies
        // only to the others; the `&&` skips it for pointer members.
        if (!m->is_pointer &&
            DDS_TypeCode_refuse_held_by_valueI(method, tc, tc->name, "member", m->name, m->type, ex)) {
            return abandon(self, tc);
        }
        if (m->type == nullptr) {
            DDS_TypeCodeLog_exception(method, OVX_LOG_ANY_FAILURE_s, "cloning member type code");
            return failWith(ex, DDS_TC_EXCEPTION_BAD_PARAM) || abandon(self, tc);
        }
        // Member types are requested as copies; the copy lands in the member's `type` field, which
        // is already covered by member_count if a later step fails.
        if (!nested(method, self, &member.type, m->type, DDS_BOOLEAN_TRUE, ex, "cloning member type code")) {
            return abandon(self, tc);
        }
    }
    if (!finishAnnotations(method, tc, ex)) {
        return abandon(self, tc);
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_TypeCodeFactory_initialize_enum_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, const char *name,
                                                    DDS_Long extensibility, const DDS_EnumMemberSeq *members, Ex *ex) {
    // Has the same shape as the union initializer, but the members carry only a name and an
    // ordinal. Its failure messages are more detailed than those of the shared helpers, giving
    // lengths and positions, which is why outOfResources is not used here.
    const char *const method = "DDS_TypeCodeFactory_initialize_enum_tcI";
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    if (badParameter(method, ex, {{self == nullptr, "self"}, {tc == nullptr, "tc"}, {name == nullptr, "name"}})) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TypeCodeFactory_initialize_tc_recordI(tc, DDS_TK_ENUM);
    DDS_TypeCode_set_extensibility_kindI(tc, extensibility);
    const DDS_Long count = members == nullptr ? 0 : DDS_EnumMemberSeq_get_length(members);
    // Without this test a negative length would be turned into a huge size by the cast to size_t
    // only if the allocation were reached; `count > 0` already prevents that, so the point here is
    // to report BOUNDS rather than build an empty enum. The record owns nothing yet, so no abandon
    // is needed.
    if (count < 0) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_TYPECODE, method,
                                  OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                  "invalid member sequence length (%d) initializing type code ('%s')", count, name);
        return failWith(ex, DDS_TC_EXCEPTION_BOUNDS);
    }
    tc->name = OVXOsapiUtility_strDuplicate(name);
    if (tc->name == nullptr) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_TYPECODE, method,
                                  OVX_LOG_FAILED_TO_ALLOCATE_TEMPLATE, "cannot duplicate type code name (length: %zu)",
                                  std::strlen(name));
        // abandon runs although the name is missing, so that the record is left in the state in
        // which `create` can free it.
        return failWith(ex, DDS_TC_EXCEPTION_NO_MEMORY) || abandon(self, tc);
    }
    if (count > 0) {
        tc->members =
            OVXOsapiHeap_allocateArray<DDS_TypeCode_Member>(static_cast<std::size_t>(count), "DDS_TypeCode_Member");
        if (tc->members == nullptr) {
            DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_TYPECODE, method,
                                      OVX_LOG_FAILED_TO_ALLOCATE_TEMPLATE,
                                      "type code members: %u elements of size %zu (DDS_TypeCode_Member)",
                                      static_cast<unsigned>(count), sizeof(DDS_TypeCode_Member));
            return failWith(ex, DDS_TC_EXCEPTION_NO_MEMORY) || abandon(self, tc);
        }
    }
    for (DDS_Long i = 0; i < count; ++i) {
        const DDS_EnumMember *m = DDS_EnumMemberSeq_get_reference(members, i);
        DDS_TypeCode_Member &member = tc->members[i];
        DDS_TypeCodeFactory_initialize_memberI(&member);
        // Counted right after its initialization, before the name is copied, so that a failure at
        // this member releases it along with the earlier ones.
        tc->member_count = static_cast<DDS_UnsignedLong>(i) + 1;
        if (m->name == nullptr) {
            DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_TYPECODE, method,
                                      OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                      "member sequence %u has invalid name (NULL)", static_cast<unsigned>(i));
            return failWith(ex, DDS_TC_EXCEPTION_BAD_PARAM) || abandon(self, tc);
        }
        member.name = OVXOsapiUtility_strDuplicate(m->name);
        if (member.name == nullptr) {
            DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_TYPECODE, method,
                                      OVX_LOG_FAILED_TO_ALLOCATE_TEMPLATE, "member name (length: %zu)",
                                      std::strlen(m->name));
            return failWith(ex, DDS_TC_EXCEPTION_NO_MEMORY) || abandon(self, tc);
        }
        // The ordinal is taken over as given, and negative or unordered values are not changed
        // here.
        member.ordinal = m->ordinal;
    }
    if (!finishAnnotations(method, tc, ex)) {
        return abandon(self, tc);
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_TypeCodeFactory_initialize_alias_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, const char *name,
                                                     const DDS_TypeCode *original, DDS_Boolean isPointer, Ex *ex) {
    // An alias is a name over one content type. The content type is always requested as a copy, so
    // there is no `copy` parameter as there is for sequences and arrays.
    const char *const method = "DDS_TypeCodeFactory_initialize_alias_tcI";
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    if (badParameter(method, ex,
                     {{self == nullptr, "self"},
                      {tc == nullptr, "tc"},
                      {name == nullptr, "name"},
                      {original == nullptr, "original_type"}})) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TypeCodeFactory_initialize_tc_recordI(tc, DDS_TK_ALIAS);
    // The pointer flag belongs to the alias record itself and not to the content type it refers
    // to.
    tc->is_pointer = isPointer;
    if (!nested(method, self, &tc->content_type, original, DDS_BOOLEAN_TRUE, ex, "cloning type code")) {
        return abandon(self, tc);
    }
    tc->name = OVXOsapiUtility_strDuplicate(name);
    if (tc->name == nullptr) {
        outOfResources(method, ex, "allocating alias name");
        return abandon(self, tc);
    }
    if (!finishAnnotations(method, tc, ex)) {
        return abandon(self, tc);
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_TypeCodeFactory_initialize_sequence_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc,
                                                        DDS_UnsignedLong bound, const DDS_TypeCode *element,
                                                        DDS_Boolean copy, Ex *ex) {
    // Sequences have no name, so neither duplicateName nor finishAnnotations takes part. The
    // nested element type is the only thing the record comes to own, and taking it is the only
    // step after the checks that can fail.
    const char *const method = "DDS_TypeCodeFactory_initialize_sequence_tcI";
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    if (badParameter(method, ex, {{self == nullptr, "self"}, {element == nullptr, "element_type"}}) || tc == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TypeCodeFactory_initialize_tc_recordI(tc, DDS_TK_SEQUENCE);
    // The bound is stored unchecked. DDS_TypeCode_is_unbounded_w_node later compares a sequence's
    // length with the interpreter's unbounded size to decide whether it has a limit.
    tc->length = bound;
    if (!nested(method, self, &tc->content_type, element, copy, ex, "cloning element_type")) {
        return abandon(self, tc);
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_TypeCodeFactory_initialize_array_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc,
                                                     const DDS_UnsignedLongSeq *dimensions, const DDS_TypeCode *element,
                                                     DDS_Boolean copy, Ex *ex) {
    const char *const method = "DDS_TypeCodeFactory_initialize_array_tcI";
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    // Read before the argument checks, because the conditions below need both values. The null
    // tests are therefore repeated in these two expressions instead of being left to badParameter.
    const DDS_Long count = dimensions == nullptr ? 0 : DDS_UnsignedLongSeq_get_length(dimensions);
    const DDS_UnsignedLong *sizes =
        dimensions == nullptr ? nullptr : DDS_UnsignedLongSeq_get_contiguous_buffer(dimensions);
    if (badParameter(method, ex,
                     {{self == nullptr, "self"},
                      {tc == nullptr, "tc"},
                      {element == nullptr, "element_type"},
                      {count <= 0 || sizes == nullptr, "dimensions"},
                      {hasEmptyDimension(sizes, count), "dimensions (a dimension of 0)"}})) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TypeCodeFactory_initialize_tc_recordI(tc, DDS_TK_ARRAY);
    if (!nested(method, self, &tc->content_type, element, copy, ex, "cloning element_type")) {
        return abandon(self, tc);
    }
    // One dimension and several are stored differently. Dimensions of just 5 give length 5 and
    // dimension_count 1, with no array allocated. Dimensions 2 and 3 give an allocated array
    // holding 2 and 3 and dimension_count 2, and `length` is not set here. Code that reads an
    // array type has to look at dimension_count first.
    if (count == 1) {
        tc->length = sizes[0];
        tc->dimension_count = 1;
        return DDS_BOOLEAN_TRUE;
    }
    tc->dimensions = OVXOsapiHeap_allocateArray<DDS_UnsignedLong>(static_cast<std::size_t>(count), "DDS_UnsignedLong");
    if (tc->dimensions == nullptr) {
        outOfResources(method, ex, "allocating dimensions array");
        return abandon(self, tc);
    }
    std::memcpy(tc->dimensions, sizes, sizeof(DDS_UnsignedLong) * static_cast<std::size_t>(count));
    // Set only after the array has been allocated and filled, so the count never promises
    // dimensions that are not there.
    tc->dimension_count = static_cast<DDS_UnsignedLong>(count);
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_TypeCodeFactory_initialize_string_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc,
                                                      DDS_UnsignedLong kindWord, DDS_UnsignedLong bound, Ex *ex) {
    // Serves every kind that is described by a bound alone; the caller picks the kind through
    // `kindWord`. Nothing is allocated, so once the arguments have been accepted this cannot fail
    // and needs no abandon.
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    if (badParameter("DDS_TypeCodeFactory_initialize_string_tcI", ex, {{self == nullptr, "self"}}) || tc == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TypeCodeFactory_initialize_tc_recordI(tc, kindWord);
    tc->length = bound;
    return DDS_BOOLEAN_TRUE;
}

// -------------------------------------------------------------- creates

extern "C" {

DDS_C_API DDS_TypeCode *DDS_TypeCodeFactory_create_struct_tc_ex(DDS_TypeCodeFactory *self, const char *name,
                                                                DDS_ExtensibilityKind extensibility,
                                                                const DDS_StructMemberSeq *members, Ex *ex) {
    // The arguments are checked here as well as in the initializer. A bad one is then refused
    // before anything is allocated, and the log shows the name of the public method that was
    // called.
    const char *const method = "DDS_TypeCodeFactory_create_struct_tc_ex";
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    if (badParameter(method, ex, {{self == nullptr, "self"}, {name == nullptr, "name"}})) {
        return nullptr;
    }
    return create(method, DDS_TK_STRUCT, ex, [&](DDS_TypeCode *tc) {
        // Clears the exception code once more, which is harmless as no error can be pending when
        // `create` gets this far.
        return DDS_TypeCodeFactory_initialize_struct_tcI(self, tc, name, extensibility, members, ex);
    });
}

DDS_C_API DDS_TypeCode *DDS_TypeCodeFactory_create_struct_tc(DDS_TypeCodeFactory *self, const char *name,
                                                             const DDS_StructMemberSeq *members, Ex *ex) {
    // The short form fixes the extensibility to extensible and leaves checks and logging to the
    // `_ex` form, so errors are logged under that name. The union and enum short forms work the
    // same way.
    return DDS_TypeCodeFactory_create_struct_tc_ex(self, name, DDS_EXTENSIBLE_EXTENSIBILITY, members, ex);
}

DDS_C_API DDS_TypeCode *DDS_TypeCodeFactory_create_union_tc_ex(DDS_TypeCodeFactory *self, const char *name,
                                                               DDS_ExtensibilityKind extensibility,
                                                               const DDS_TypeCode *discriminator_type,
                                                               DDS_Long default_index,
                                                               const DDS_UnionMemberSeq *members, Ex *ex) {
    // `default_index` is not checked here, since its range depends on the number of members. The
    // initializer refuses a bad one before it touches the record, and `create` then frees the
    // empty record.
    const char *const method = "DDS_TypeCodeFactory_create_union_tc_ex";
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    if (badParameter(method, ex,
                     {{self == nullptr, "self"},
                      {name == nullptr, "name"},
                      {discriminator_type == nullptr, "discriminator_type"}})) {
        return nullptr;
    }
    return create(method, DDS_TK_UNION, ex, [&](DDS_TypeCode *tc) {
        return DDS_TypeCodeFactory_initialize_union_tcI(self, tc, name, extensibility, discriminator_type,
                                                        default_index, members, ex);
    });
}

DDS_C_API DDS_TypeCode *DDS_TypeCodeFactory_create_union_tc(DDS_TypeCodeFactory *self, const char *name,
                                                            const DDS_TypeCode *discriminator_type,
                                                            DDS_Long default_index, const DDS_UnionMemberSeq *members,
                                                            Ex *ex) {
    return DDS_TypeCodeFactory_create_union_tc_ex(self, name, DDS_EXTENSIBLE_EXTENSIBILITY, discriminator_type,
                                                  default_index, members, ex);
}

DDS_C_API DDS_TypeCode *DDS_TypeCodeFactory_create_enum_tc_ex(DDS_TypeCodeFactory *self, const char *name,
                                                              DDS_ExtensibilityKind extensibility,
                                                              const DDS_EnumMemberSeq *members, Ex *ex) {
    // The members are not looked at here; a negative length or a member without a name is found by
    // the initializer, which releases what it has built.
    const char *const method = "DDS_TypeCodeFactory_create_enum_tc_ex";
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    if (badParameter(method, ex, {{self == nullptr, "self"}, {name == nullptr, "name"}})) {
        return nullptr;
    }
    return create(method, DDS_TK_ENUM, ex, [&](DDS_TypeCode *tc) {
        return DDS_TypeCodeFactory_initialize_enum_tcI(self, tc, name, extensibility, members, ex);
    });
}

DDS_C_API DDS_TypeCode *DDS_TypeCodeFactory_create_enum_tc(DDS_TypeCodeFactory *self, const char *name,
                                                           const DDS_EnumMemberSeq *members, Ex *ex) {
    return DDS_TypeCodeFactory_create_enum_tc_ex(self, name, DDS_EXTENSIBLE_EXTENSIBILITY, members, ex);
}

DDS_C_API DDS_TypeCode *DDS_TypeCodeFactory_create_value_tc_ex(DDS_TypeCodeFactory *self, const char *name,
                                                               DDS_ExtensibilityKind extensibility,
                                                               DDS_Short type_modifier,
                                                               const DDS_TypeCode *concrete_base,
                                                               const DDS_ValueMemberSeq *members, Ex *ex) {
    // Compares extensibilities before allocating, because the initializer would silently replace
    // the requested kind by the base's. The caller thus gets an error instead of a type with
    // another extensibility than it asked for.
    const char *const method = "DDS_TypeCodeFactory_create_value_tc_ex";
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    if (badParameter(method, ex, {{self == nullptr, "self"}, {name == nullptr, "name"}})) {
        return nullptr;
    }
    if (concrete_base != nullptr) {
        bool ok = true;
        const DDS_Long baseExtensibility = extensibilityOf(concrete_base, ex, ok);
        if (!ok) {
            DDS_TypeCodeLog_exception(method, OVX_LOG_GET_FAILURE_s, "base extensibility kind");
            return nullptr;
        }
        // The requested kind is normalized before the comparison, so that a different spelling of
        // the same kind is not refused as a mismatch.
        if (baseExtensibility != DDS_ExtensibilityKind_normalizeI(extensibility)) {
            DDS_TypeCodeExceptionSlot codes(ex);
            // The name is needed only for the log message, yet if it cannot be read the function
            // ends with that call's error code instead of BAD_PARAM.
            const char *baseName = DDS_TypeCode_name(concrete_base, codes.ptr());
            if (codes.failed()) {
                DDS_TypeCodeLog_exception(method, OVX_LOG_GET_FAILURE_s, "base name");
                return nullptr;
            }
            DDS_TypeCodeLog_exception(method, DDS_LOG_TYPECODE_MISMATCHING_EXTENSIBILITY_ss, name,
                                      baseName != nullptr ? baseName : "");
            DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
            return nullptr;
        }
    }
    return create(method, DDS_TK_VALUE, ex, [&](DDS_TypeCode *tc) {
        return DDS_TypeCodeFactory_initialize_value_tcI(self, tc, name, extensibility, type_modifier, concrete_base,
                                                        members, DDS_BOOLEAN_TRUE, ex);
    });
}

DDS_C_API DDS_TypeCode *DDS_TypeCodeFactory_create_value_tc(DDS_TypeCodeFactory *self, const char *name,
                                                            DDS_Short type_modifier, const DDS_TypeCode *concrete_base,
                                                            const DDS_ValueMemberSeq *members, Ex *ex) {
    // With a base, its extensibility is adopted, so the equality check in the `_ex` form is met
    // without the caller having to name a kind. Without one, the type becomes extensible.
    DDS_ExtensibilityKind extensibility = DDS_EXTENSIBLE_EXTENSIBILITY;
    if (concrete_base != nullptr) {
        DDS_UnsignedLong kind = 0;
        if (!DDS_TypeCode_get_kindI(concrete_base, &kind)) {
            DDS_TypeCodeLog_exception("DDS_TypeCodeFactory_create_value_tc", OVX_LOG_GET_FAILURE_s, "kind");
            DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_KIND);
            return nullptr;
        }
        // A base of kind DDS_TK_NULL stands for "no base", just as the value initializer records a
        // missing base with the null type code. Its extensibility is not asked for; the default
        // stays, and the pointer is dropped below so that the `_ex` form takes its path without a
        // base.
        if (kind != DDS_TK_NULL && !OVXCdrTypeCode_get_extensibility_kind(concrete_base, &extensibility)) {
            DDS_TypeCodeLog_exception("DDS_TypeCodeFactory_create_value_tc", OVX_LOG_GET_FAILURE_s,
                                      "extensibility kind");
            DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_KIND);
            return nullptr;
        }
        if (kind == DDS_TK_NULL) {
            concrete_base = nullptr;
        }
    }
    return DDS_TypeCodeFactory_create_value_tc_ex(self, name, extensibility, type_modifier, concrete_base, members, ex);
}

DDS_C_API DDS_TypeCode *DDS_TypeCodeFactory_create_alias_tc(DDS_TypeCodeFactory *self, const char *name,
                                                            const DDS_TypeCode *original_type, DDS_Boolean is_pointer,
                                                            Ex *ex) {
    // All three pointers must be given; there is no default content type for an alias. After these
    // checks the initializer can still fail on lack of memory, on the copy of the original type or
    // on the annotations.
    const char *const method = "DDS_TypeCodeFactory_create_alias_tc";
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    if (badParameter(
            method, ex,
            {{self == nullptr, "self"}, {name == nullptr, "name"}, {original_type == nullptr, "original_type"}})) {
        return nullptr;
    }
    return create(method, DDS_TK_ALIAS, ex, [&](DDS_TypeCode *tc) {
        return DDS_TypeCodeFactory_initialize_alias_tcI(self, tc, name, original_type, is_pointer, ex);
    });
}

DDS_C_API DDS_TypeCode *DDS_TypeCodeFactory_create_sequence_tc(DDS_TypeCodeFactory *self, DDS_UnsignedLong bound,
                                                               const DDS_TypeCode *element_type, Ex *ex) {
    const char *const method = "DDS_TypeCodeFactory_create_sequence_tc";
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    if (badParameter(method, ex, {{self == nullptr, "self"}, {element_type == nullptr, "element_type"}})) {
        return nullptr;
    }
    return create(method, DDS_TK_SEQUENCE, ex, [&](DDS_TypeCode *tc) {
        // TRUE requests a copy of the element type. Only direct callers of the initializer can
        // choose to move the element in instead.
        return DDS_TypeCodeFactory_initialize_sequence_tcI(self, tc, bound, element_type, DDS_BOOLEAN_TRUE, ex);
    });
}

DDS_C_API DDS_TypeCode *DDS_TypeCodeFactory_create_array_tc(DDS_TypeCodeFactory *self,
                                                            const DDS_UnsignedLongSeq *dimensions,
                                                            const DDS_TypeCode *element_type, Ex *ex) {
    const char *const method = "DDS_TypeCodeFactory_create_array_tc";
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    // Fetched up front because both dimension checks use the values, with null tests for the same
    // reason as in the initializer.
    const DDS_Long count = dimensions == nullptr ? 0 : DDS_UnsignedLongSeq_get_length(dimensions);
    const DDS_UnsignedLong *sizes =
        dimensions == nullptr ? nullptr : DDS_UnsignedLongSeq_get_contiguous_buffer(dimensions);
    if (badParameter(method, ex,
                     {{self == nullptr, "self"},
                      {element_type == nullptr, "element_type"},
                      {count == 0, "dimensions"},
                      {hasEmptyDimension(sizes, count), "dimensions (a dimension of 0)"}})) {
        return nullptr;
    }
    return create(method, DDS_TK_ARRAY, ex, [&](DDS_TypeCode *tc) {
        return DDS_TypeCodeFactory_initialize_array_tcI(self, tc, dimensions, element_type, DDS_BOOLEAN_TRUE, ex);
    });
}

}  // extern "C"

namespace {
// Shared by the kinds that need nothing but a bound. `method` is the public caller's name, so the
// log entries carry that name instead of this helper's.
DDS_TypeCode *createBounded(const char *method, DDS_TypeCodeFactory *self, DDS_UnsignedLong kind,
                            DDS_UnsignedLong bound, Ex *ex) {
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    if (badParameter(method, ex, {{self == nullptr, "self"}})) {
        return nullptr;
    }
    return create(method, kind, ex, [&](DDS_TypeCode *tc) {
        // The record comes from `create` already in its initial state for `kind`, so the bound is
        // all that is left to set. Returning true unconditionally means that only the allocation
        // of the record can fail.
        tc->length = bound;
        return true;
    });
}
}  // namespace

extern "C" {

DDS_C_API DDS_TypeCode *DDS_TypeCodeFactory_create_string_tc(DDS_TypeCodeFactory *self, DDS_UnsignedLong bound,
                                                             Ex *ex) {
    // The bound is passed on without a check. A value at or above the interpreter's unbounded size
    // makes DDS_TypeCode_is_unbounded answer TRUE for this string; a smaller one makes it answer
    // FALSE.
    return createBounded("DDS_TypeCodeFactory_create_string_tc", self, DDS_TK_STRING, bound, ex);
}

DDS_C_API DDS_TypeCode *DDS_TypeCodeFactory_create_wstring_tc(DDS_TypeCodeFactory *self, DDS_UnsignedLong bound,
                                                              Ex *ex) {
    // Differs from the narrow string only in its kind; the boundedness query treats both alike.
    return createBounded("DDS_TypeCodeFactory_create_wstring_tc", self, DDS_TK_WSTRING, bound, ex);
}

DDS_C_API DDS_TypeCode *DDS_TypeCodeFactory_create_raw_bytes_tc(DDS_TypeCodeFactory *self, DDS_UnsignedLong bound,
                                                                DDS_Boolean keyed, Ex *ex) {
    // Keyed and unkeyed raw bytes are two separate kinds. `keyed` is not stored as a flag in the
    // record, so it can be recovered only from the kind.
    return createBounded("DDS_TypeCodeFactory_create_raw_bytes_tc", self,
                         keyed ? DDS_TK_RAW_BYTES_KEYED : DDS_TK_RAW_BYTES, bound, ex);
}

}  // extern "C"

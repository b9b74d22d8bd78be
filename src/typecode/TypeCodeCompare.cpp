// Questions about a whole type: equality, subsets, aliases and bases, and
// the recursive structural queries. Every recursive query carries the chain
// of type codes it is visiting, so a type that reaches itself through its
// members is answered instead of walked forever.
#include "src/typecode/TypeCodeImpl.h"

namespace {

using Ex = DDS_TypeCodeExceptionCode;
using Node = OVXXCdrTypeCodeVisitNode;

// Kinds that hold no other type. The structural queries use this to stop descending into a member
// or element that cannot affect the answer.
bool isPrimitiveOrEnum(DDS_UnsignedLong kind) { return OVXCdrTCKind_isPrimitive(kind) || kind == DDS_TK_ENUM; }

// Logs one failed step of a structural query and answers FALSE.
DDS_Boolean stepFailed(const char *method, Ex *ex, Ex code, const char *step) {
    // `code` arrives by value, so a caller may pass `*ex` itself as the code: the value is copied
    // before this write to the same place. The result is FALSE whatever the step was, so callers
    // can return this call directly.
    DDS_TypeCodeException_set(ex, code);
    DDS_TypeCodeLog_exception(method, DDS_LOG_DYNAMICDATA_TYPECODE_ERROR_ds, static_cast<int>(code), step);
    return DDS_BOOLEAN_FALSE;
}

// Follows content types from an alias to the first non-alias.
const DDS_TypeCode *followAliases(const DDS_TypeCode *tc, Ex *ex) {
    // The cap turns an alias chain that leads back to itself into BAD_TYPECODE instead of an
    // endless loop. The loop examines at most 1000 type codes: 999 aliases followed by a struct
    // still resolve, because the struct is looked at with depth 999, while 1000 aliases in a row
    // fail. A start that is not an alias is returned unchanged in the first round.
    for (unsigned depth = 0; depth < 1000; ++depth) {
        DDS_UnsignedLong kind = 0;
        if (!DDS_TypeCode_get_kindI(tc, &kind)) {
            DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
            return nullptr;
        }
        if (kind != DDS_TK_ALIAS) {
            return tc;
        }
        tc = OVXCdrTypeCode_get_content_type(tc);
        if (tc == nullptr) {
            DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
            return nullptr;
        }
    }
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
    return nullptr;
}

// ------------------------------------------------------------- subset

DDS_UnsignedLong subsetKind(const DDS_TypeCode *&tc, Ex *ex) {
    // `tc` is a reference to the caller's pointer, so after an alias the caller goes on with the
    // resolved type, not the alias. DDS_TK_NULL is returned on failure but is also a real kind, so
    // callers have to test `*ex` and not the returned value.
    DDS_UnsignedLong kind = 0;
    if (!DDS_TypeCode_get_kindI(tc, &kind)) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
        return DDS_TK_NULL;
    }
    if (kind == DDS_TK_ALIAS) {
        // This call clears `*ex` before it works, so subsetKind must be entered with no error
        // pending; subsetWithNode checks the code between its two calls for that reason too.
        tc = DDS_TypeCode_resolve_alias(tc, ex);
        if (tc == nullptr || !DDS_TypeCode_get_kindI(tc, &kind)) {
            DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
            return DDS_TK_NULL;
        }
    }
    // Structs are reported as value types, so a struct and a value type can be compared with each
    // other and take the same branch in subsetWithNode.
    return kind == DDS_TK_STRUCT ? static_cast<DDS_UnsignedLong>(DDS_TK_VALUE) : kind;
}

// The direction matters: the member ids of `other` are looked up in `tc`, not the reverse. Without
// base types, `tc` with ids 1, 2, 3 against `other` with ids 1, 3 gives TRUE; swapped, id 2 is not
// found and the answer is FALSE. Ids in `tc` that `other` lacks do no harm, and the types of
// matching members are not compared. A FALSE with `*ex` set is a failure, not an answer.
DDS_Boolean subsetWithNode(const DDS_TypeCode *tc, const DDS_TypeCode *other, const Node *node, Ex *ex) {
    if (tc == nullptr || other == nullptr) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
        return DDS_BOOLEAN_FALSE;
    }
    // A pair already under comparison on this path holds so far.
    for (const Node *n = node; n != nullptr; n = n->parent) {
        if (n->tc == tc && n->copy == other) {
            return DDS_BOOLEAN_TRUE;
        }
    }
    const DDS_UnsignedLong kind = subsetKind(tc, ex);
    if (*ex != DDS_TC_EXCEPTION_NONE) {
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_UnsignedLong otherKind = subsetKind(other, ex);
    if (*ex != DDS_TC_EXCEPTION_NONE || kind != otherKind) {
        return DDS_BOOLEAN_FALSE;
    }
    // Both halves of the pair go into the chain, with `other` in the `copy` field, because the
    // loop above must match the two together. The same `tc` against a different `other` is a new
    // question and is walked.
    const Node here{node, tc, const_cast<DDS_TypeCode *>(other)};
    // Collections are compared by element type alone; lengths and dimensions play no part. A
    // sequence of at most 10 elements and one of at most 100 with the same element type give the
    // same answer either way round.
    if (kind == DDS_TK_SEQUENCE || kind == DDS_TK_ARRAY) {
        const DDS_TypeCode *a = DDS_TypeCode_content_type(tc, ex);
        if (*ex != DDS_TC_EXCEPTION_NONE) {
            return DDS_BOOLEAN_FALSE;
        }
        const DDS_TypeCode *b = DDS_TypeCode_content_type(other, ex);
        return *ex == DDS_TC_EXCEPTION_NONE && subsetWithNode(a, b, &here, ex);
    }
    // For the remaining kinds, equal kinds are enough. Two strings with different bounds, for
    // example, pass here.
    if (kind != DDS_TK_UNION && kind != DDS_TK_VALUE) {
        return DDS_BOOLEAN_TRUE;
    }
    if (kind == DDS_TK_VALUE) {
        // What `other` inherits counts as well: `tc` is held against the base of `other` first,
        // and that recursion climbs through further bases. Only then are the members listed by
        // `other` itself checked.
        const DDS_TypeCode *base = DDS_TypeCode_concrete_base_type(other, ex);
        if (*ex != DDS_TC_EXCEPTION_NONE) {
            return DDS_BOOLEAN_FALSE;
        }
        if (base != nullptr && !subsetWithNode(tc, base, &here, ex)) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    const DDS_UnsignedLong count = DDS_TypeCode_member_count(other, ex);
    // The error test in the condition also covers member_count above: if that call fails, no
    // member is read and the final return turns the code into FALSE.
    for (DDS_UnsignedLong i = 0; *ex == DDS_TC_EXCEPTION_NONE && i < count; ++i) {
        const DDS_UnsignedLong id = DDS_TypeCode_member_representation_id(other, i, ex);
        if (*ex != DDS_TC_EXCEPTION_NONE) {
            return DDS_BOOLEAN_FALSE;
        }
        // An invalid id means that the type code cannot be read properly, so it is reported as an
        // error and not as a plain "not a subset".
        if (id == DDS_TYPECODE_MEMBER_ID_INVALID) {
            DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
            return DDS_BOOLEAN_FALSE;
        }
        if (!DDS_TypeCode_exist_member_id(tc, id, ex)) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return *ex == DDS_TC_EXCEPTION_NONE;
}

// ---------------------------------------------------- optional members

DDS_Boolean optionalWithNode(const DDS_TypeCode *tc, const Node *node, Ex *ex) {
    // Depth-first search that ends with TRUE at the first optional member found at any depth.
    // FALSE means either that none was found or that a step failed, and `*ex` tells the two apart,
    // so the code is tested after each nested call that may go on to further members. `ex` is
    // dereferenced here and must not be null; fromRoot passes the pointer from its slot.
    const char *const method = "DDS_TypeCode_has_optional_members";
    // FALSE adds nothing to a search for one hit: the visit further up still goes through the rest
    // of that type's members itself.
    if (OVXXCdrTypeCode_isResourceVisited(tc, node, nullptr)) {
        return DDS_BOOLEAN_FALSE;  // being answered further up
    }
    DDS_UnsignedLong kind = 0;
    if (!DDS_TypeCode_get_kindI(tc, &kind)) {
        return stepFailed(method, ex, DDS_TC_EXCEPTION_BAD_TYPECODE, "DDS_TypeCode_kind");
    }
    const Node here{node, tc, nullptr};
    switch (kind) {
        case DDS_TK_SEQUENCE:
        case DDS_TK_ARRAY:
        case DDS_TK_ALIAS: {
            const DDS_TypeCode *content = DDS_TypeCode_content_type(tc, ex);
            if (content == nullptr) {
                return stepFailed(method, ex, *ex, "DDS_TypeCode_content_type");
            }
            DDS_UnsignedLong contentKind = 0;
            if (!DDS_TypeCode_get_kindI(content, &contentKind)) {
                return stepFailed(method, ex, DDS_TC_EXCEPTION_BAD_TYPECODE, "DDS_TypeCode_kind");
            }
            // A collection of primitives or enums ends here without another call. An alias is left
            // to the recursion, which gives the same answer: an alias of a long reaches the
            // default case and returns FALSE.
            if (kind != DDS_TK_ALIAS && isPrimitiveOrEnum(contentKind)) {
                return DDS_BOOLEAN_FALSE;
            }
            return optionalWithNode(content, &here, ex);
        }
        case DDS_TK_VALUE: {
            // The base is searched before the type's own members, since an inherited optional
            // member makes the whole type count as having one.
            const DDS_TypeCode *base = DDS_TypeCode_concrete_base_type(tc, ex);
            if (*ex != DDS_TC_EXCEPTION_NONE) {
                return stepFailed(method, ex, *ex, "DDS_TypeCode_concrete_base_type");
            }
            if (base != nullptr && optionalWithNode(base, &here, ex)) {
                return DDS_BOOLEAN_TRUE;
            }
            if (*ex != DDS_TC_EXCEPTION_NONE) {
                return DDS_BOOLEAN_FALSE;
            }
            break;
        }
        case DDS_TK_STRUCT:
        case DDS_TK_UNION:
            break;
        default:
            return DDS_BOOLEAN_FALSE;
    }
    const DDS_UnsignedLong count = DDS_TypeCode_member_count(tc, ex);
    if (*ex != DDS_TC_EXCEPTION_NONE) {
        return stepFailed(method, ex, *ex, "DDS_TypeCode_member_count");
    }
    for (DDS_UnsignedLong i = 0; i < count; ++i) {
        const DDS_TypeCode *type = DDS_TypeCode_member_representation_type(tc, i, ex);
        if (type == nullptr) {
            // A missing member type may come without an error code. BAD_PARAM is filled in then,
            // so that the FALSE is not taken for "no optional members".
            return stepFailed(method, ex, *ex != DDS_TC_EXCEPTION_NONE ? *ex : DDS_TC_EXCEPTION_BAD_PARAM,
                              "DDS_TypeCode_member_type");
        }
        // Union members are not asked whether they are required; only their types are searched.
        // For the others, a FALSE from the call can mean "not required" or "failed", so TRUE is
        // returned only when no code was set.
        if (kind != DDS_TK_UNION && !DDS_TypeCode_is_member_required(tc, i, ex)) {
            return *ex == DDS_TC_EXCEPTION_NONE;
        }
        DDS_UnsignedLong memberKind = 0;
        if (!DDS_TypeCode_get_kindI(type, &memberKind)) {
            return stepFailed(method, ex, DDS_TC_EXCEPTION_BAD_TYPECODE, "DDS_TypeCode_kind");
        }
        if (isPrimitiveOrEnum(memberKind)) {
            continue;
        }
        if (optionalWithNode(type, &here, ex)) {
            return DDS_BOOLEAN_TRUE;
        }
        if (*ex != DDS_TC_EXCEPTION_NONE) {
            // Logs once more at this level and keeps the nested code, so the log also shows that
            // the failure passed through an enclosing type.
            return stepFailed(method, ex, *ex, "DDS_TypeCode_has_optional_members");
        }
    }
    return DDS_BOOLEAN_FALSE;
}

// ------------------------------------------------------------ unbounded

DDS_Boolean unboundedMembers(const DDS_TypeCode *tc, DDS_Boolean keyOnly, bool keyed, const Node *node, Ex *ex) {
    // With `keyOnly`, only key members count, provided the type is keyed. Take a struct with a key
    // of type long and a non-key unbounded string: the full query answers TRUE, the key-only query
    // skips the string and answers FALSE. If the type has no key, `keyOnly` filters nothing at
    // this level and all its members are examined. Errors give FALSE with the code left in `*ex`
    // for the caller.
    const DDS_UnsignedLong count = DDS_TypeCode_member_count(tc, ex);
    for (DDS_UnsignedLong i = 0; *ex == DDS_TC_EXCEPTION_NONE && i < count; ++i) {
        // If is_member_key fails and returns FALSE, the `continue` leads back to the loop
        // condition, which stops on the error code.
        if (keyOnly && keyed && !DDS_TypeCode_is_member_key(tc, i, ex)) {
            continue;
        }
        const DDS_TypeCode *type = DDS_TypeCode_member_representation_type(tc, i, ex);
        if (type != nullptr && DDS_TypeCode_is_unbounded_w_node(type, keyOnly, node, ex)) {
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

// --------------------------------------------- extensibility consistency

const char *const kConsistent = "DDS_TypeCode_is_member_extensibility_consistent";

// A type passes when each of its members passes and, in turn, the members of those members. There
// is no exception parameter: a failed step answers FALSE, the same as a real inconsistency, and
// the two can be told apart only in the log. Aliases are stripped before the visited check, so the
// chain holds resolved types and is matched against resolved types.
DDS_Boolean consistentWithNode(const DDS_TypeCode *tc, const Node *node) {
    tc = DDS_TypeCode_get_content_no_alias(tc);
    if (tc == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // TRUE is the neutral answer where all parts must pass. The searches for a single hit, such as
    // optionalWithNode, return FALSE at the same point.
    if (OVXXCdrTypeCode_isResourceVisited(tc, node, nullptr)) {
        return DDS_BOOLEAN_TRUE;  // being checked further up
    }
    Ex ex = DDS_TC_EXCEPTION_NONE;
    DDS_UnsignedLong kind = 0;
    if (!DDS_TypeCode_get_kindI(tc, &kind)) {
        return stepFailed(kConsistent, &ex, DDS_TC_EXCEPTION_BAD_TYPECODE, "DDS_TypeCode_kind");
    }
    if (isPrimitiveOrEnum(kind) || kind == DDS_TK_STRING || kind == DDS_TK_WSTRING) {
        return DDS_BOOLEAN_TRUE;
    }
    const DDS_UnsignedLong count = DDS_TypeCode_member_count(tc, &ex);
    if (ex != DDS_TC_EXCEPTION_NONE) {
        return stepFailed(kConsistent, &ex, ex, "DDS_TypeCode_member_count");
    }
    // The name is used only in the inconsistency message below, but failing to read it fails the
    // whole check.
    const char *name = DDS_TypeCode_name(tc, &ex);
    if (ex != DDS_TC_EXCEPTION_NONE) {
        return stepFailed(kConsistent, &ex, ex, "DDS_TypeCode_name");
    }
    DDS_ExtensibilityKind extensibility = DDS_EXTENSIBLE_EXTENSIBILITY;
    if (!OVXCdrTypeCode_get_extensibility_kind(tc, &extensibility)) {
        return stepFailed(kConsistent, &ex, DDS_TC_EXCEPTION_BAD_TYPECODE, "DDS_TypeCode_extensibility_kind");
    }
    const Node here{node, tc, nullptr};
    for (DDS_UnsignedLong i = 0; i < count; ++i) {
        const DDS_TypeCode *type = DDS_TypeCode_member_representation_type(tc, i, &ex);
        type = type == nullptr ? nullptr : DDS_TypeCode_get_content_no_alias(type);
        if (type == nullptr) {
            return stepFailed(kConsistent, &ex, DDS_TC_EXCEPTION_BAD_PARAM, "DDS_TypeCode_member_type");
        }
        DDS_UnsignedLong memberKind = 0;
        // Peels nested collections and the aliases between them until the innermost element type
        // is reached: a sequence of arrays of an alias of a struct ends at the struct. It is that
        // element's extensibility that is compared. The depth limit ends a chain of collections
        // that leads back into itself.
        for (unsigned depth = 0;; ++depth) {
            if (!DDS_TypeCode_get_kindI(type, &memberKind) || depth > 1000) {
                return stepFailed(kConsistent, &ex, DDS_TC_EXCEPTION_BAD_TYPECODE, "DDS_TypeCode_kind");
            }
            if (memberKind != DDS_TK_SEQUENCE && memberKind != DDS_TK_ARRAY) {
                break;
            }
            type = OVXCdrTypeCode_get_content_type(type);
            type = type == nullptr ? nullptr : DDS_TypeCode_get_content_no_alias(type);
            if (type == nullptr) {
                return DDS_BOOLEAN_FALSE;
            }
        }
        // A mutable type may hold members of any extensibility, so the comparison is skipped for
        // it. The member itself is still walked by the recursive call below.
        if (extensibility != DDS_MUTABLE_EXTENSIBILITY && memberKind != DDS_TK_ENUM && memberKind != DDS_TK_STRING &&
            memberKind != DDS_TK_WSTRING) {
            DDS_ExtensibilityKind memberExtensibility = DDS_FINAL_EXTENSIBILITY;
            if (!OVXCdrTypeCode_get_extensibility_kind(type, &memberExtensibility)) {
                return stepFailed(kConsistent, &ex, DDS_TC_EXCEPTION_BAD_TYPECODE, "DDS_TypeCode_extensibility_kind");
            }
            // Relies on the extensibility constants rising from final through extensible to
            // mutable. A mutable member in an extensible type is then refused, and a final member
            // in an extensible type is accepted.
            if (extensibility < memberExtensibility) {
                const char *memberName = OVXCdrTypeCode_get_member_nameFunc(tc, i);
                DDSLog_paramString(OVX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_TYPECODE, kConsistent,
                                   "%s: Inconsistent extensibility of member '%s' in type '%s'\n", kConsistent,
                                   memberName != nullptr ? memberName : "", name != nullptr ? name : "");
                return DDS_BOOLEAN_FALSE;
            }
        }
        if (!consistentWithNode(type, &here)) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

// --------------------------------------------------- mutable aggregation

const char *const kMutable = "DDS_TypeCode_has_mutabe_aggregation_type";

// Searches for one mutable struct, value type or union at any depth. `report` is false when the
// public caller gave no exception pointer. Failures are then neither logged nor coded, and an
// unreadable member or extensibility does not end the search, so a later mutable type can still be
// found. With `report` true the first failure ends the search.
DDS_Boolean mutableWithNode(const DDS_TypeCode *tc, const Node *node, Ex *ex, bool report) {
    if (OVXXCdrTypeCode_isResourceVisited(tc, node, nullptr)) {
        return DDS_BOOLEAN_FALSE;  // being answered further up
    }
    auto failed = [&](Ex code, const char *step) {
        return report ? stepFailed(kMutable, ex, code, step) : DDS_BOOLEAN_FALSE;
    };
    DDS_UnsignedLong kind = 0;
    if (!DDS_TypeCode_get_kindI(tc, &kind)) {
        return failed(DDS_TC_EXCEPTION_BAD_TYPECODE, "DDS_TypeCode_kind");
    }
    const Node here{node, tc, nullptr};
    if (kind == DDS_TK_SEQUENCE || kind == DDS_TK_ARRAY || kind == DDS_TK_ALIAS) {
        const DDS_TypeCode *content = OVXCdrTypeCode_get_content_type(tc);
        if (content == nullptr) {
            return failed(DDS_TC_EXCEPTION_BAD_PARAM, "DDS_TypeCode_content_type");
        }
        return mutableWithNode(content, &here, ex, report);
    }
    if (!OVXCdrTCKind_isAggregation(kind)) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_ExtensibilityKind extensibility = DDS_EXTENSIBLE_EXTENSIBILITY;
    // Without reporting, an unreadable extensibility falls through to the base and the members,
    // which may still give a TRUE.
    if (!OVXCdrTypeCode_get_extensibility_kind(tc, &extensibility)) {
        if (report) {
            return failed(DDS_TC_EXCEPTION_BAD_TYPECODE, "DDS_TypeCode_extensibility_kind");
        }
    } else if (extensibility == DDS_MUTABLE_EXTENSIBILITY) {
        return DDS_BOOLEAN_TRUE;
    }
    if (kind == DDS_TK_VALUE) {
        // A separate code keeps a failed base lookup out of `*ex` unless `failed` decides to
        // report it.
        Ex local = DDS_TC_EXCEPTION_NONE;
        const DDS_TypeCode *base = DDS_TypeCode_concrete_base_type(tc, &local);
        if (local != DDS_TC_EXCEPTION_NONE) {
            return failed(local, "DDS_TypeCode_concrete_base_type");
        }
        if (base != nullptr && mutableWithNode(base, &here, ex, report)) {
            return DDS_BOOLEAN_TRUE;
        }
        // A FALSE from the nested call is ambiguous, so the code is tested before the search moves
        // on to the type's own members.
        if (report && *ex != DDS_TC_EXCEPTION_NONE) {
            return failed(*ex, kMutable);
        }
    }
    DDS_UnsignedLong count = 0;
    if (!OVXCdrTypeCode_get_member_countFunc(tc, &count)) {
        return failed(DDS_TC_EXCEPTION_BAD_TYPECODE, "DDS_TypeCode_member_count");
    }
    for (DDS_UnsignedLong i = 0; i < count; ++i) {
        const DDS_TypeCode *type = OVXCdrTypeCode_get_member_typeFunc(tc, i);
        DDS_UnsignedLong memberKind = 0;
        if (type == nullptr || !DDS_TypeCode_get_kindI(type, &memberKind)) {
            if (report) {
                return failed(DDS_TC_EXCEPTION_BAD_PARAM, "DDS_TypeCode_kind");
            }
            continue;
        }
        if (isPrimitiveOrEnum(memberKind)) {
            continue;
        }
        if (mutableWithNode(type, &here, ex, report)) {
            return DDS_BOOLEAN_TRUE;
        }
        if (report && *ex != DDS_TC_EXCEPTION_NONE) {
            return failed(*ex, kMutable);
        }
    }
    return DDS_BOOLEAN_FALSE;
}

// Runs a recursive query from an empty chain; a reported failure answers
// FALSE.
template <typename Query>
DDS_Boolean fromRoot(Ex *ex, Query query) {
    // `ex` may be null, as the `ex != nullptr` test in has_mutable_aggregation_type shows, while
    // the queries dereference their code pointer. They therefore work on the slot's pointer and
    // never on `ex` directly.
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    const Node root = OVXXCDR_TYPECODE_VISIT_NODE_INITIALIZER;
    DDS_TypeCodeExceptionSlot slot(ex);
    const DDS_Boolean result = query(&root, slot.ptr());
    return slot.failed() ? DDS_BOOLEAN_FALSE : result;
}

}  // namespace

// Mutually recursive with unboundedMembers: this function decides by kind, the other walks the
// members and calls back with the same `keyOnly`. The key filter is decided anew at each struct or
// value type, so a nested type without keys has all its members examined. Meeting a type again
// counts as TRUE here, unlike in the optional and mutable searches.
DDS_Boolean DDS_TypeCode_is_unbounded_w_node(const DDS_TypeCode *tc, DDS_Boolean keyOnly, const Node *node, Ex *ex) {
    DDS_TypeCodeExceptionSlot slot(ex);
    Ex *code = slot.ptr();
    if (tc == nullptr) {
        DDS_TypeCodeLog_exception("DDS_TypeCode_is_unbounded_w_node", DDS_LOG_BAD_PARAMETER_s, "self");
        DDS_TypeCodeException_set(code, DDS_TC_EXCEPTION_BAD_PARAM);
        return DDS_BOOLEAN_FALSE;
    }
    DDS_UnsignedLong kind = 0;
    if (!DDS_TypeCode_get_kindI(tc, &kind)) {
        DDS_TypeCodeException_set(code, DDS_TC_EXCEPTION_BAD_TYPECODE);
        return DDS_BOOLEAN_FALSE;
    }
    // A type that contains itself has no bound.
    if (OVXXCdrTypeCode_isResourceVisited(tc, node, nullptr)) {
        return DDS_BOOLEAN_TRUE;
    }
    const Node here{node, tc, nullptr};
    const DDS_UnsignedLong unbounded = OVXXCdrInterpreter_getUnboundedSize();
    switch (kind) {
        case DDS_TK_STRING:
        case DDS_TK_WSTRING:
            return DDS_TypeCode_length(tc, code) >= unbounded;
        case DDS_TK_SEQUENCE:
            // A bounded sequence is not settled yet, because its elements may still have no limit:
            // a sequence of at most 10 unbounded strings is unbounded. That is why control falls
            // through to the element check shared with arrays and aliases.
            if (DDS_TypeCode_length(tc, code) >= unbounded) {
                return DDS_BOOLEAN_TRUE;
            }
            [[fallthrough]];
        case DDS_TK_ARRAY:
        case DDS_TK_ALIAS: {
            const DDS_TypeCode *content = DDS_TypeCode_content_type(tc, code);
            return content != nullptr && DDS_TypeCode_is_unbounded_w_node(content, keyOnly, &here, code);
        }
        case DDS_TK_STRUCT:
        case DDS_TK_VALUE: {
            const bool keyed = DDS_TypeCode_is_keyed(tc, code);
            bool baseKeyed = false;
            if (kind == DDS_TK_VALUE) {
                const DDS_TypeCode *base = DDS_TypeCode_concrete_base_type(tc, code);
                if (base != nullptr) {
                    // Failing to learn whether the base is keyed does not fail the query; the base
                    // then simply counts as not keyed.
                    Ex ignored = DDS_TC_EXCEPTION_NONE;
                    baseKeyed = DDS_TypeCode_is_keyed(base, &ignored);
                    // When only keys matter, the type is keyed and the base is not, the base has
                    // no key to contribute. Without this test, the recursive call would see an
                    // unkeyed type and count all the base's members.
                    const bool skipBase = keyOnly && keyed && !baseKeyed;
                    if (!skipBase && DDS_TypeCode_is_unbounded_w_node(base, keyOnly, &here, code)) {
                        return DDS_BOOLEAN_TRUE;
                    }
                }
            }
            if (*code != DDS_TC_EXCEPTION_NONE) {
                return DDS_BOOLEAN_FALSE;
            }
            // A key in the base is enough to switch the filter on. If only the base is keyed, a
            // key-only query skips this type's own non-key members instead of treating the type as
            // unkeyed.
            return unboundedMembers(tc, keyOnly, keyed || baseKeyed, &here, code);
        }
        case DDS_TK_UNION:
            // Unions pass `keyed` as false, so all their members count even in a key-only query.
            return unboundedMembers(tc, keyOnly, false, &here, code);
        default:
            return DDS_BOOLEAN_FALSE;
    }
}

extern "C" {

DDS_C_API DDS_Boolean DDS_TypeCode_equal(const DDS_TypeCode *self, const DDS_TypeCode *other, Ex *ex) {
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    if (self == nullptr || other == nullptr) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
        return DDS_BOOLEAN_FALSE;
    }
    DDS_Boolean equal = DDS_BOOLEAN_FALSE;
    // The comparison reports success and its verdict separately; `equal` has a meaning only when
    // the call itself succeeded.
    if (!OVXCdrTypeCode_equal(self, other, &equal)) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
        return DDS_BOOLEAN_FALSE;
    }
    return equal;
}

DDS_C_API DDS_Boolean DDS_TypeCode_is_subset_of(const DDS_TypeCode *self, const DDS_TypeCode *other, Ex *ex) {
    return fromRoot(ex, [&](const Node *root, Ex *code) { return subsetWithNode(self, other, root, code); });
}

DDS_C_API DDS_TypeCode *DDS_TypeCode_resolve_alias(const DDS_TypeCode *self, Ex *ex) {
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    DDS_UnsignedLong kind = 0;
    // A type that is not an alias is an error here, so callers that may hold either, such as
    // subsetKind, test the kind first. If the kind cannot be read, the condition is false and
    // followAliases meets the same failure and reports BAD_TYPECODE instead of BAD_KIND.
    if (self == nullptr || (DDS_TypeCode_get_kindI(self, &kind) && kind != DDS_TK_ALIAS)) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_KIND);
        return nullptr;
    }
    DDS_TypeCodeExceptionSlot slot(ex);
    const DDS_TypeCode *resolved = followAliases(self, slot.ptr());
    return const_cast<DDS_TypeCode *>(resolved);
}

DDS_C_API DDS_TypeCode *DDS_TypeCode_concrete_base_no_alias_type(const DDS_TypeCode *self, Ex *ex) {
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    if (self == nullptr) {
        DDS_TypeCodeLog_exception("DDS_TypeCode_concrete_base_no_alias_type", DDS_LOG_BAD_PARAMETER_s, "self");
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
        return nullptr;
    }
    DDS_TypeCodeExceptionSlot slot(ex);
    const DDS_TypeCode *base = DDS_TypeCode_concrete_base_type(self, slot.ptr());
    // Null without an error code means that there is no base type; null with a code means that the
    // lookup failed.
    if (base == nullptr || slot.failed()) {
        return nullptr;
    }
    // followAliases accepts a start that is not an alias, so a plain base comes back as it is,
    // where DDS_TypeCode_resolve_alias would report BAD_KIND.
    return const_cast<DDS_TypeCode *>(followAliases(base, slot.ptr()));
}

DDS_C_API DDS_Boolean DDS_TypeCode_is_unbounded(const DDS_TypeCode *self, DDS_Boolean key_only, Ex *ex) {
    return fromRoot(
        ex, [&](const Node *root, Ex *code) { return DDS_TypeCode_is_unbounded_w_node(self, key_only, root, code); });
}

DDS_C_API DDS_Boolean DDS_TypeCode_has_optional_members(const DDS_TypeCode *self, Ex *ex) {
    return fromRoot(ex, [&](const Node *root, Ex *code) {
        if (self == nullptr) {
            DDS_TypeCodeException_set(code, DDS_TC_EXCEPTION_BAD_PARAM);
            return DDS_BOOLEAN_FALSE;
        }
        return optionalWithNode(self, root, code);
    });
}

DDS_C_API DDS_Boolean DDS_TypeCode_is_member_extensibility_consistent(const DDS_TypeCode *self) {
    // Starts its own chain instead of going through fromRoot, as there is no exception pointer to
    // clear or fill.
    const Node root = OVXXCDR_TYPECODE_VISIT_NODE_INITIALIZER;
    return consistentWithNode(self, &root);
}

DDS_C_API DDS_Boolean DDS_TypeCode_has_mutable_aggregation_type(const DDS_TypeCode *self, Ex *ex) {
    return fromRoot(ex, [&](const Node *root, Ex *code) {
        if (self == nullptr) {
            DDS_TypeCodeException_set(code, DDS_TC_EXCEPTION_BAD_PARAM);
            return DDS_BOOLEAN_FALSE;
        }
        // A caller without an exception pointer gets the lenient search, which steps over members
        // it cannot read.
        return mutableWithNode(self, root, code, ex != nullptr);
    });
}

}  // extern "C"

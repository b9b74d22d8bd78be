// The optimized copy: a native copy read through the accessors (so the
// source may be in either form) in which every struct, union, enum and value
// type carries a member index; at level 2 aliases disappear and no member is
// held by pointer.
#include <cstring>

#include "core/osapi/Heap.h"
#include "core/osapi/Utility.h"
#include "src/typecode/TypeCodeImpl.h"
#include "src/runtime/Arguments.h"

namespace {

using Ex = DDS_TypeCodeExceptionCode;
using Node = OVXXCdrTypeCodeVisitNode;

const char *const METHOD_NAME = "DDS_TypeCodeFactory_clone_tc_optimized_with_nodeI";

// Returns false so that a step can record its code and leave in a single return statement.
bool fail(Ex *ex, Ex code) {
    DDS_TypeCodeException_set(ex, code);
    return false;
}

// Logs what could not be allocated before setting the code, because NO_MEMORY alone does not say
// which part of the copy failed.
bool noMemory(Ex *ex, const char *what) {
    DDS_TypeCodeLog_exception(METHOD_NAME, DDS_LOG_OUT_OF_RESOURCES_s, what);
    return fail(ex, DDS_TC_EXCEPTION_NO_MEMORY);
}

// The member-type rule: plain static records are shared, everything else is
// copied at the same level on the same chain.
bool nested(DDS_TypeCodeFactory *self, DDS_TypeCode **slot, const DDS_TypeCode *tc, DDS_Boolean level2,
            const Node *node, Ex *ex, const char *what) {
    // A static record with sample access info or a plugin attached is copied rather than shared.
    // The const_cast only fits the field type: a shared record must not be written through the
    // slot. A null tc falls through to the clone, which reports BAD_PARAM.
    if (tc != nullptr && DDS_TypeCode_is_sharedI(tc) && tc->sample_access_info == nullptr &&
        tc->type_plugin == nullptr) {
        *slot = const_cast<DDS_TypeCode *>(tc);
        return true;
    }
    *slot = DDS_TypeCodeFactory_clone_tc_optimized_with_nodeI(self, tc, level2, node, ex);
    // The inner call has set the code already; this adds a log line naming the step, so a deep
    // failure leaves a trail through the levels.
    if (*slot == nullptr) {
        DDS_TypeCodeLog_exception(METHOD_NAME, OVX_LOG_ANY_FAILURE_s, what);
        return false;
    }
    return true;
}

// Fills the member array of the copy in source order. On false the members made so far stay
// attached to the copy, and DDS_TypeCodeFactory_clone_tc_optimized_with_nodeI releases them
// together with it.
bool copyMembers(DDS_TypeCodeFactory *self, DDS_TypeCode *copy, const DDS_TypeCode *src, DDS_UnsignedLong kind,
                 DDS_Boolean level2, const Node *node, Ex *ex) {
    DDS_UnsignedLong count = DDS_TypeCode_member_count(src, ex);
    if (ex != nullptr && *ex != DDS_TC_EXCEPTION_NONE) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    copy->members = OVXOsapiHeap_allocateArray<DDS_TypeCode_Member>(count, "DDS_TypeCode_Member");
    if (copy->members == nullptr) {
        return noMemory(ex, "allocating members");
    }
    for (DDS_UnsignedLong i = 0; i < count; ++i) {
        DDS_TypeCode_Member &m = copy->members[i];
        // Initialization comes before member_count is raised, so a release never walks over an
        // entry whose fields are undefined.
        DDS_TypeCodeFactory_initialize_memberI(&m);
        copy->member_count = i + 1;  // what is made so far is released on failure
        const char *name = DDS_TypeCode_member_name(src, i, ex);
        if (DDS_Argument_isMissingI(name, DDS_SUBMODULE_MASK_TYPECODE, METHOD_NAME, "members")) {
            return fail(ex, DDS_TC_EXCEPTION_BAD_PARAM);
        }
        // The copy gets its own name string and so does not depend on the lifetime of the source.
        m.name = OVXOsapiUtility_strDuplicate(name);
        if (m.name == nullptr) {
            return noMemory(ex, "allocating member name");
        }
        // For an enum member the name and ordinal are enough; the continue skips the steps for id,
        // type and member annotations.
        if (kind == DDS_TK_ENUM) {
            m.ordinal = DDS_TypeCode_member_ordinal(src, i, ex);
            if (ex != nullptr && *ex != DDS_TC_EXCEPTION_NONE) {
                return false;
            }
            continue;
        }
        if (kind == DDS_TK_UNION) {
            const DDS_UnsignedLong labels = DDS_TypeCode_member_label_count(src, i, ex);
            m.label_count = static_cast<DDS_Long>(labels);
            // A single label is kept inside the member, and an array is allocated from two labels
            // on. One label 5 gives label = 5 and no array; labels 5 and 6 give labels = {5, 6}.
            // With no label both fields keep their initial values.
            if (labels == 1) {
                m.label = DDS_TypeCode_member_label(src, i, 0, ex);
            } else if (labels > 1) {
                m.labels = OVXOsapiHeap_allocateArray<DDS_Long>(labels, "OVXCdrLong");
                if (m.labels == nullptr) {
                    return noMemory(ex, "allocating member labels");
                }
                for (DDS_UnsignedLong j = 0; j < labels; ++j) {
                    m.labels[j] = DDS_TypeCode_member_label(src, i, j, ex);
                }
            }
        } else {
            m.flags = DDS_TypeCode_get_member_flags(src, i, ex);
            if (kind == DDS_TK_VALUE) {
                m.visibility = DDS_TypeCode_member_visibility(src, i, ex);
            }
            // For an ordinary member, bits keeps the value from
            // DDS_TypeCodeFactory_initialize_memberI.
            if (DDS_TypeCode_is_member_representation_bitfield(src, i, ex)) {
                m.bits = DDS_TypeCode_member_representation_bitfield_bits(src, i, ex);
            }
        }
        m.id = DDS_TypeCode_member_representation_id(src, i, ex);
        m.is_pointer = level2 ? DDS_BOOLEAN_FALSE : DDS_TypeCode_is_member_representation_pointer(src, i, ex);
        // The check has to come before the member type is cloned, because the clone resets the
        // exception to NONE on entry and would hide an earlier error.
        if (ex != nullptr && *ex != DDS_TC_EXCEPTION_NONE) {
            return false;
        }
        const DDS_TypeCode *type = OVXCdrTypeCode_get_member_typeFunc(src, i);
        if (type == nullptr) {
            return fail(ex, DDS_TC_EXCEPTION_BAD_PARAM);
        }
        if (!nested(self, &m.type, type, level2, node, ex, "cloning member type code")) {
            return false;
        }
        // The annotations are copied after the type because the call takes the member's new type
        // as an argument.
        if (!OVXCdrTypeCode_copyMemberAnnotations(copy, src, i, m.type)) {
            DDS_TypeCodeLog_exception(METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "memberAnnotations");
            return fail(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
        }
    }
    return true;
}

// Fills a fresh record from src. At level 2 an alias has already been followed: src is then the
// type behind it, while name and alias still belong to the alias itself. On false the record is
// left partly filled for the caller to release.
bool copyFields(DDS_TypeCodeFactory *self, DDS_TypeCode *copy, const DDS_TypeCode *src, const DDS_TypeCode *alias,
                DDS_UnsignedLong kind, const char *name, DDS_Boolean level2, const Node *node, Ex *ex) {
    if (name != nullptr) {
        copy->name = OVXOsapiUtility_strDuplicate(name);
        if (copy->name == nullptr) {
            return noMemory(ex, "allocating name");
        }
    }
    // The call returns an exception code in a DDS_Long, which is passed on unchanged when it is
    // not NONE.
    const DDS_Long flags = DDS_TypeCode_copyAnnotationFlags(copy, src);
    if (flags != DDS_TC_EXCEPTION_NONE) {
        DDS_TypeCodeLog_exception(METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "type code annotation flags");
        return fail(ex, static_cast<Ex>(flags));
    }
    OVXCdrTypeCode_get_type_flags(src, &copy->is_nested, &copy->is_hash_autoid);
    switch (kind) {
        case DDS_TK_ALIAS: {
            // Reached just at level 1, since at level 2 the caller has already stepped past the
            // aliases.
            copy->is_pointer = DDS_TypeCode_is_alias_pointer(src, ex);
            const DDS_TypeCode *content = DDS_TypeCode_content_type(src, ex);
            if (content == nullptr ||
                !nested(self, &copy->content_type, content, level2, node, ex, "cloning type code")) {
                return false;
            }
            break;
        }
        case DDS_TK_UNION: {
            // A union has no element type, so content_type holds its discriminator.
            copy->default_index = DDS_TypeCode_default_index(src, ex);
            const DDS_TypeCode *disc = DDS_TypeCode_discriminator_type(src, ex);
            if (disc == nullptr || !nested(self, &copy->content_type, disc, level2, node, ex, "cloning type code")) {
                return false;
            }
            DDS_UnsignedLong discKind = 0;
            // disc still points to the source's alias, while content_type already refers to the
            // resolved copy; that is why the alias can still be recognized here.
            if (level2 && DDS_TypeCode_get_kindI(disc, &discKind) && discKind == DDS_TK_ALIAS) {
                // The discriminator keeps the annotations of the alias it was
                // declared with, so a shared static record is replaced.
                if (DDS_TypeCode_is_sharedI(copy->content_type)) {
                    // The replacement is made from the kind word alone and belongs to the copy.
                    // The static record it displaces must not be freed, so overwriting the pointer
                    // loses nothing.
                    copy->content_type = DDS_TypeCodeFactory_create_typecodeI(copy->content_type->kind_word);
                    if (copy->content_type == nullptr) {
                        return fail(ex, DDS_TC_EXCEPTION_NO_MEMORY);
                    }
                }
                if (!OVXCdrTypeCode_copyAnnotations(copy->content_type, disc)) {
                    DDS_TypeCodeLog_exception(METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "typecode annotations");
                    return fail(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
                }
            }
            break;
        }
        case DDS_TK_VALUE: {
            const DDS_TypeCode *base = DDS_TypeCode_concrete_base_type(src, ex);
            if (ex != nullptr && *ex != DDS_TC_EXCEPTION_NONE) {
                return false;
            }
            // No base is recorded as the static null type rather than as a null pointer. The base
            // walks elsewhere therefore also test for DDS_TK_NULL.
            if (base == nullptr) {
                copy->content_type = &DDS_g_tc_null;
            } else if (!nested(self, &copy->content_type, base, level2, node, ex, "cloning type code")) {
                return false;
            }
            copy->type_modifier = DDS_TypeCode_type_modifier(src, ex);
            break;
        }
        case DDS_TK_SEQUENCE:
        case DDS_TK_ARRAY: {
            const DDS_TypeCode *element = DDS_TypeCode_content_type(src, ex);
            if (element == nullptr ||
                !nested(self, &copy->content_type, element, level2, node, ex, "cloning type code")) {
                return false;
            }
            break;
        }
        default:
            break;
    }
    if (kind == DDS_TK_STRING || kind == DDS_TK_WSTRING || kind == DDS_TK_SEQUENCE || kind == DDS_TK_RAW_BYTES ||
        kind == DDS_TK_RAW_BYTES_KEYED) {
        copy->length = DDS_TypeCode_length(src, ex);
    }
    if (kind == DDS_TK_ARRAY) {
        const DDS_UnsignedLong dims = DDS_TypeCode_array_dimension_count(src, ex);
        // One dimension is stored in length, several in an array of their own. A [4] array gives
        // dimension_count 1 and length 4; [2][3] gives dimension_count 2 and dimensions {2, 3}.
        if (dims < 2) {
            copy->dimension_count = 1;
            copy->length = DDS_TypeCode_array_dimension(src, 0, ex);
        } else {
            copy->dimensions = OVXOsapiHeap_allocateArray<DDS_UnsignedLong>(dims, "DDS_UnsignedLong");
            if (copy->dimensions == nullptr) {
                return noMemory(ex, "allocating dimensions array");
            }
            // The count is raised once the array exists, so after a failed allocation the release
            // does not see dimensions that are not there.
            copy->dimension_count = dims;
            for (DDS_UnsignedLong i = 0; i < dims; ++i) {
                copy->dimensions[i] = DDS_TypeCode_array_dimension(src, i, ex);
            }
        }
    }
    // Errors from the accessors above are taken here, before cloning the members resets the
    // exception.
    if (ex != nullptr && *ex != DDS_TC_EXCEPTION_NONE) {
        return false;
    }
    if (OVXCdrTCKind_hasMembers(kind) && !copyMembers(self, copy, src, kind, level2, node, ex)) {
        return false;
    }
    // A level-2 copy of an alias bears the alias's annotations.
    if (!OVXCdrTypeCode_copyAnnotations(copy, alias != nullptr ? alias : src)) {
        DDS_TypeCodeLog_exception(METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "typecode annotations");
        return fail(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
    }
    return true;
}

}  // namespace

// Returns the copy already in progress for a visited type, the factory's own record for a
// primitive, or a new record filled by copyFields. The chain of nodes lives on the stack and leads
// from the current type up to the root. For a struct that holds a sequence of itself, the inner
// call finds the struct on the chain and returns the same copy, which ends the recursion.
DDS_TypeCode *DDS_TypeCodeFactory_clone_tc_optimized_with_nodeI(DDS_TypeCodeFactory *self, const DDS_TypeCode *tc,
                                                                DDS_Boolean level2, const Node *node, Ex *ex) {
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    if (self == nullptr || tc == nullptr) {
        DDS_TypeCodeLog_exception(METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "tc_in");
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
        return nullptr;
    }
    DDS_TypeCode *visited = nullptr;
    if (OVXXCdrTypeCode_isResourceVisited(tc, node, &visited) && visited != nullptr) {
        // This record may still be under construction, so the callers store the pointer but must
        // not rely on its fields yet.
        return visited;
    }
    // Every accessor below reports into slot, whatever the caller passed.
    DDS_TypeCodeExceptionSlot slot(ex);
    DDS_UnsignedLong kind = 0;
    if (!DDS_TypeCode_get_kindI(tc, &kind)) {
        DDS_TypeCodeException_set(slot.ptr(), DDS_TC_EXCEPTION_BAD_TYPECODE);
        return nullptr;
    }
    const char *name = nullptr;
    const DDS_TypeCode *alias = nullptr;
    if (OVXCdrTCKind_isNamed(kind)) {
        // The name is read before aliases are followed. At level 2 a copy of alias Position for
        // struct Point therefore has the members of Point and the name Position.
        name = DDS_TypeCode_name(tc, slot.ptr());
        if (slot.failed()) {
            return nullptr;
        }
    }
    if (level2 && kind == DDS_TK_ALIAS) {
        alias = tc;
        // The kind is read again after each step, so tc ends at the first non-alias type however
        // many aliases are stacked. The depth limit catches a cycle.
        for (unsigned depth = 0; kind == DDS_TK_ALIAS; ++depth) {
            tc = OVXCdrTypeCode_get_content_type(tc);
            if (tc == nullptr || depth > 1000) {
                DDS_TypeCodeException_set(slot.ptr(), DDS_TC_EXCEPTION_BAD_PARAM);
                return nullptr;
            }
            if (!DDS_TypeCode_get_kindI(tc, &kind)) {
                DDS_TypeCodeException_set(slot.ptr(), DDS_TC_EXCEPTION_BAD_TYPECODE);
                return nullptr;
            }
        }
        // tc has changed, and the type behind the alias may itself be an ancestor being copied, so
        // the chain is asked a second time.
        if (OVXXCdrTypeCode_isResourceVisited(tc, node, &visited) && visited != nullptr) {
            return visited;
        }
    }
    const DDS_UnsignedLong word = OVXCdrTypeCode_get_raw_kind_word(tc);
    // The factory's record is returned as it is, without allocation. At level 2 an alias of a
    // primitive ends here too, and its name is dropped.
    if (const DDS_TypeCode *primitive = DDS_TypeCodeFactory_get_primitive_tc(self, word)) {
        return const_cast<DDS_TypeCode *>(primitive);
    }
    const bool indexed = OVXCdrTCKind_hasMembers(kind);
    DDS_TypeCode *copy = nullptr;
    // Kinds with members need the larger record with room for an index. The cast back from copy
    // further down requires base to be the first field of DDS_IndexedTypeCode.
    if (indexed) {
        DDS_IndexedTypeCode *record = OVXOsapiHeap_allocateStructure<DDS_IndexedTypeCode>("struct DDS_IndexedTypeCode");
        if (record != nullptr) {
            // Set at once, because a failure in copyFields releases the record before an index has
            // been built.
            record->index = nullptr;
            copy = &record->base;
        }
    } else {
        copy = OVXOsapiHeap_allocateStructure<DDS_TypeCode>("DDS_TypeCode");
    }
    if (copy == nullptr) {
        noMemory(slot.ptr(), "allocating type code");
        return nullptr;
    }
    // The flag must agree with the allocation above: it marks the record as one that has an index
    // field.
    DDS_TypeCodeFactory_initialize_tc_recordI(copy, kind | (indexed ? DDS_TK_FLAG_INDEXED : 0));
    // The nodes are made before the fields are copied, so that nested types can find this record.
    // With an alias a second node maps the alias to the same copy, and recursion through either
    // the alias or the type behind it ends here.
    const Node here{node, tc, copy};
    const Node aliasNode{&here, alias, copy};
    const Node *chain = alias != nullptr ? &aliasNode : &here;
    if (!copyFields(self, copy, tc, alias, kind, name, level2, chain, slot.ptr())) {
        // Some steps fail without a code, such as a missing content type. Setting one here ensures
        // that a null result comes with an exception.
        if (!slot.failed()) {
            DDS_TypeCodeException_set(slot.ptr(), DDS_TC_EXCEPTION_BAD_TYPECODE);
        }
        // Released on the caller's chain: copies above this one stay.
        DDS_TypeCodeFactory_finalize_tc_with_nodeI(self, copy, node, DDS_BOOLEAN_TRUE, nullptr);
        return nullptr;
    }
    if (indexed) {
        DDS_IndexedTypeCode *record = reinterpret_cast<DDS_IndexedTypeCode *>(copy);
        // Built last, because the index is made from the finished members of the copy. A failure
        // is logged but does not fail the clone: the copy is still usable, as the member lookups
        // fall back to a scan when they get no index.
        record->index = DDS_TypeCodeIndex_new(copy);
        if (record->index == nullptr) {
            DDS_TypeCodeLog_exception(METHOD_NAME, DDS_LOG_OUT_OF_RESOURCES_s, "typecode index");
        }
    }
    return copy;
}

DDS_TypeCode *DDS_TypeCodeFactory_clone_tc_optimizedI(DDS_TypeCodeFactory *self, const DDS_TypeCode *tc,
                                                      DDS_Boolean level2, Ex *ex) {
    // Every outer call starts with an empty chain, so copies are not shared between two calls.
    const Node root = OVXXCDR_TYPECODE_VISIT_NODE_INITIALIZER;
    return DDS_TypeCodeFactory_clone_tc_optimized_with_nodeI(self, tc, level2, &root, ex);
}

// Level 0 is the plain clone, level 1 adds the member indexes and keeps aliases and pointers, and
// level 2 also resolves those. A higher level is refused with a log entry and a null result before
// anything is copied.
extern "C" DDS_C_API DDS_TypeCode *DDS_TypeCodeFactory_clone_tc_w_optimization_level(DDS_TypeCodeFactory *self,
                                                                                     const DDS_TypeCode *tc,
                                                                                     DDS_UnsignedLong level, Ex *ex) {
    const char *const method = "DDS_TypeCodeFactory_clone_tc_w_optimization_level";
    if (level > 2) {
        DDS_TypeCodeLog_exception(method, OVX_LOG_ANY_FAILURE_s, "invalid optimization level");
        return nullptr;
    }
    DDS_TypeCodeExceptionSlot slot(ex);
    if (level == 0) {
        DDS_TypeCode *copy = DDS_TypeCodeFactory_clone_tc(self, tc, slot.ptr());
        if (copy == nullptr) {
            DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_TYPECODE, method, OVX_LOG_ANY_FAILURE_s,
                                      "clone typecode (%p)", static_cast<const void *>(tc));
        }
        return copy;
    }
    // Levels 1 and 2 take the same path and differ in this flag alone.
    DDS_TypeCode *copy = DDS_TypeCodeFactory_clone_tc_optimizedI(self, tc, level == 2, slot.ptr());
    if (copy == nullptr) {
        DDS_TypeCodeLog_exception(method, OVX_LOG_ANY_FAILURE_s, "clone typecode");
    }
    return copy;
}

// Deep copies of type codes, copies into a caller's buffer in serialized
// form, and deletion with everything a type code owns.
//
// Copies and deletions carry the chain of type codes being visited, so a
// recursive type (one that reaches itself through its members) is copied
// into a copy that reaches itself, and deleted without entering itself twice.
#include <cstdint>
#include <cstring>

#include "core/osapi/Heap.h"
#include "core/osapi/Utility.h"
#include "src/typecode/TypeCodeImpl.h"

namespace {

using Ex = DDS_TypeCodeExceptionCode;
using Node = OVXXCdrTypeCodeVisitNode;

// The serialized test comes first because kind_word is a field of the native record and is read
// only once the type code is known to be native.
bool isPrimitiveWord(const DDS_TypeCode *tc) {
    return !OVXCdrTypeCode_hasCdrRepresentation(tc) &&
           DDS_TypeCodeFactory_get_primitive_tc(nullptr, tc->kind_word) != nullptr;
}

// A copy shares a nested native record only when it is a plain static one.
bool copySharesNested(const DDS_TypeCode *tc) {
    // A shared type code that carries either pointer is cloned instead, and copyWithNode assigns
    // neither field in the clone. This is narrower than DDS_TypeCode_is_sharedI alone, which is
    // the test release_nestedI uses.
    return DDS_TypeCode_is_sharedI(tc) && tc->sample_access_info == nullptr && tc->type_plugin == nullptr;
}

// Declared ahead because the copy is mutually recursive: copyWithNode calls copyNested, directly
// or through memberCopyWithNode, which calls cloneWithNode, then allocateCopy, then copyWithNode
// again one level down.
DDS_TypeCode *cloneWithNode(DDS_TypeCodeFactory *self, const DDS_TypeCode *tc, const Node *node, Ex *ex);
bool copyWithNode(DDS_TypeCodeFactory *self, DDS_TypeCode *result, const DDS_TypeCode *tc, const Node *node, Ex *ex);

// The share-or-copy rule of nested type codes met while copying.
bool copyNested(DDS_TypeCodeFactory *self, DDS_TypeCode **slot, const DDS_TypeCode *tc, const Node *node, Ex *ex,
                const char *method, const char *what) {
    // An absent nested type is a valid state, not a failure, so the slot is cleared and the copy
    // goes on.
    if (tc == nullptr) {
        *slot = nullptr;
        return true;
    }
    // The copy stores the source's own pointer here. That does not make it an owner: whatever
    // passes this test also passes DDS_TypeCode_is_sharedI, so release_nestedI leaves it alone
    // when the copy is deleted.
    if (copySharesNested(tc)) {
        *slot = const_cast<DDS_TypeCode *>(tc);
        return true;
    }
    *slot = cloneWithNode(self, tc, node, ex);
    // Only the log line is added here; the exception code was already set in ex by the clone that
    // failed.
    if (*slot == nullptr) {
        DDS_TypeCodeLog_exception(method, OVX_LOG_ANY_FAILURE_s, what);
        return false;
    }
    return true;
}

// Copies one member so that dst owns its name, labels and annotations, and its type unless that is
// shared or a copy further up the chain. On failure it releases what it made itself, so the caller
// must not count that member as copied.
bool memberCopyWithNode(DDS_TypeCodeFactory *self, DDS_TypeCode_Member *dst, const DDS_TypeCode_Member *src,
                        const Node *node, Ex *ex) {
    const char *const method = "DDS_TypeCodeMember_copyI";
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    // The block copy brings over the scalars, label_count and the single label included. It also
    // brings the source's pointers, so each is cleared next; otherwise the failure path below
    // would free memory that still belongs to the source.
    std::memcpy(static_cast<void *>(dst), src, sizeof *dst);
    dst->name = nullptr;
    dst->type = nullptr;
    dst->labels = nullptr;
    // The annotations hold borrowed contents after the block copy. They are reset without being
    // finalized, since finalizing would release what the source still uses.
    OVXXCdrTypeCodeAnnotations_initialize(&dst->annotations);
    bool ok = true;
    if (src->name != nullptr) {
        dst->name = OVXOsapiUtility_strDuplicate(src->name);
        if (dst->name == nullptr) {
            DDS_TypeCodeLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "allocating member name");
            DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NO_MEMORY);
            ok = false;
        }
    }
    if (ok) {
        // The node is passed on unchanged, because a member is not a type code and adds no link to
        // the chain.
        ok = copyNested(self, &dst->type, src->type, node, ex, method, "cloning type code");
    }
    // Without a label array nothing is allocated and dst->labels stays null, while label_count
    // keeps the value taken from the source.
    if (ok && src->labels != nullptr && src->label_count > 0) {
        dst->labels = OVXOsapiHeap_allocateArray<DDS_Long>(static_cast<std::size_t>(src->label_count), "OVXCdrLong");
        if (dst->labels == nullptr) {
            DDS_TypeCodeLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "allocating member labels");
            DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NO_MEMORY);
            ok = false;
        } else {
            std::memcpy(dst->labels, src->labels, sizeof(DDS_Long) * static_cast<std::size_t>(src->label_count));
        }
    }
    // Enumerators too get a block of their own: sharing the source's
    // strings would free them twice.
    if (ok && !OVXXCdrTypeCodeAnnotations_copy(&dst->annotations, &src->annotations)) {
        DDS_TypeCodeLog_exception(method, DDS_LOG_COPY_FAILURE_s, "member annotations");
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
        ok = false;
    }
    // Every pointer was cleared at the start, so steps not reached are still null here. They are
    // nulled again after release so that dst holds no dangling pointers.
    if (!ok) {
        // The type may be a copy higher up the chain: released with it.
        OVXOsapiHeap_freeString(dst->name);
        DDS_TypeCodeFactory_release_nestedI(self, dst->type, node);
        OVXOsapiHeap_freeArray(dst->labels);
        OVXXCdrTypeCodeAnnotations_finalize(&dst->annotations);
        dst->name = nullptr;
        dst->type = nullptr;
        dst->labels = nullptr;
    }
    return ok;
}

// Fills a caller's record with a native copy of tc, which may be native or serialized. Nothing
// already held by result is finalized first, so it must own nothing on entry. On failure the
// contents are released but the record itself stays with the caller.
bool copyWithNode(DDS_TypeCodeFactory *self, DDS_TypeCode *result, const DDS_TypeCode *tc, const Node *node, Ex *ex) {
    const char *const method = "DDS_TypeCodeFactory_copy_tcI";
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    // Picks the name of the first null argument for the log, in the order self, result, tc; null
    // means all three are present.
    const char *bad = self == nullptr ? "self" : result == nullptr ? "result" : tc == nullptr ? "tc_in" : nullptr;
    if (bad != nullptr) {
        DDS_TypeCodeLog_exception(method, DDS_LOG_BAD_PARAMETER_s, bad);
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
        return DDS_BOOLEAN_FALSE;
    }
    const bool serialized = OVXCdrTypeCode_hasCdrRepresentation(tc);
    DDS_UnsignedLong kind = 0;
    // The record is initialized before the first step that can fail, so the finalizer never meets
    // uninitialized pointers in it.
    DDS_TypeCodeFactory_initialize_tc_recordI(result, DDS_TK_NULL);
    // A plain return is enough here, as nothing has been allocated for the record yet.
    if (!DDS_TypeCode_get_kindI(tc, &kind)) {
        DDS_TypeCodeLog_exception(method, OVX_LOG_GET_FAILURE_s, "typecode kind");
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
        return DDS_BOOLEAN_FALSE;
    }
    // Scalars of the record; the pointers it does not own yet stay NULL.
    DDS_TypeCodeExceptionSlot slot(ex);
    // This word later decides how the finalizer treats the record: with DDS_TK_FLAG_INDEXED set it
    // is accessed as a DDS_IndexedTypeCode, whereas allocateCopy allocates a plain DDS_TypeCode.
    result->kind_word = kind;
    // Fields can be read directly only from a native record; a serialized type code has to be read
    // through the accessor functions.
    if (!serialized) {
        result->is_pointer = tc->is_pointer;
        result->default_index = tc->default_index;
        result->length = tc->length;
        result->dimension_count = tc->dimension_count;
        result->type_modifier = tc->type_modifier;
        result->is_nested = tc->is_nested;
        result->is_hash_autoid = tc->is_hash_autoid;
    } else {
        OVXCdrTypeCode_is_alias_pointer(tc, &result->is_pointer);
        OVXCdrTypeCode_get_default_index(tc, &result->default_index);
        OVXCdrTypeCode_get_length(tc, &result->length);
        OVXCdrTypeCode_get_array_dimension_count(tc, &result->dimension_count);
        OVXCdrTypeCode_get_type_modifier(tc, &result->type_modifier);
        OVXCdrTypeCode_get_type_flags(tc, &result->is_nested, &result->is_hash_autoid);
    }
    // Links the source to its copy before any nested type is visited. If type A has a member of
    // type A, cloning that member finds A in the chain and gets back this result, so the copy
    // points to itself instead of recursing without end.
    const Node here{node, tc, result};
    bool ok = true;
    const DDS_Long flagsCode = DDS_TypeCode_copyAnnotationFlags(result, tc);
    // Unlike the other helpers, this one returns an exception code rather than a success flag, so
    // the code is passed on to ex as it is.
    if (flagsCode != DDS_TC_EXCEPTION_NONE) {
        DDS_TypeCodeLog_exception(method, DDS_LOG_COPY_FAILURE_s, "type code annotation flags");
        DDS_TypeCodeException_set(ex, static_cast<Ex>(flagsCode));
        ok = false;
    }
    const char *name = OVXCdrTypeCode_get_name(tc);
    if (ok && name != nullptr) {
        result->name = OVXOsapiUtility_strDuplicate(name);
        if (result->name == nullptr) {
            DDS_TypeCodeLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "allocating name");
            DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NO_MEMORY);
            ok = false;
        }
    }
    if (ok) {
        ok = copyNested(self, &result->content_type, OVXCdrTypeCode_get_content_type(tc), &here, ex, method,
                        "cloning type code");
    }
    // The array is made only for two or more dimensions: a count of 3 allocates three entries,
    // while a count of 1 allocates none and leaves the pointer as initialized.
    if (ok && result->dimension_count > 1) {
        result->dimensions =
            OVXOsapiHeap_allocateArray<DDS_UnsignedLong>(result->dimension_count, "OVXCdrUnsignedLong");
        if (result->dimensions == nullptr) {
            DDS_TypeCodeLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "allocating dimensions");
            DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NO_MEMORY);
            ok = false;
        }
        for (DDS_UnsignedLong i = 0; ok && i < result->dimension_count; ++i) {
            ok = OVXCdrTypeCode_get_array_dimension(tc, i, &result->dimensions[i]);
            // Clearing ok ends the loop, and the partly filled array is released by the failure
            // branch at the end.
            if (!ok) {
                DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
            }
        }
    }
    // Kept apart from result->member_count, which must stay at the number of members really
    // copied. It starts at zero, so no members are copied if the accessor writes no count.
    DDS_UnsignedLong count = 0;
    OVXCdrTypeCode_get_member_countFunc(tc, &count);
    if (ok && count > 0) {
        result->members = OVXOsapiHeap_allocateArray<DDS_TypeCode_Member>(count, "DDS_TypeCode_Member");
        if (result->members == nullptr) {
            DDS_TypeCodeLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "allocating members");
            DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NO_MEMORY);
            ok = false;
        }
        // The count grows with each member copied, so a failure releases
        // exactly the members made.
        for (DDS_UnsignedLong i = 0; ok && i < count; ++i) {
            // A serialized type code has no member records to point at, so one is assembled here
            // for each member. It only borrows its name, type and annotations, and is never
            // finalized; memberCopyWithNode makes the copies that result owns.
            DDS_TypeCode_Member source;
            const DDS_TypeCode_Member *from = serialized ? nullptr : &tc->members[i];
            if (serialized) {
                DDS_TypeCodeFactory_initialize_memberI(&source);
                source.name = const_cast<char *>(OVXCdrTypeCode_get_member_nameFunc(tc, i));
                source.type = OVXCdrTypeCode_get_member_typeFunc(tc, i);
                OVXCdrTypeCode_get_representation_id(tc, i, &source.id);
                OVXCdrTypeCode_is_member_pointer(tc, i, &source.is_pointer);
                OVXCdrTypeCode_get_member_bitfield_bits(tc, i, &source.bits);
                OVXCdrTypeCode_get_member_ordinal(tc, i, &source.ordinal);
                OVXCdrTypeCode_get_member_flags(tc, i, &source.flags);
                OVXCdrTypeCode_get_member_visibility(tc, i, &source.visibility);
                DDS_UnsignedLong labels = 0;
                OVXCdrTypeCode_get_member_label_count(tc, i, &labels);
                source.label_count = static_cast<DDS_Long>(labels);
                // A single label travels in the label field and is carried over by the block copy.
                // With three labels this step is skipped and an array of three is filled after the
                // member copy.
                if (labels == 1) {
                    OVXCdrTypeCode_get_member_label(tc, i, 0, &source.label);
                }
                if (const OVXXCdrTypeCodeAnnotations *a = OVXCdrTypeCode_get_memberAnnotations(tc, i)) {
                    // A shallow assignment that still refers to the source's data; the deep copy
                    // is made by OVXXCdrTypeCodeAnnotations_copy in memberCopyWithNode.
                    source.annotations = *a;
                }
                from = &source;
            }
            DDS_TypeCode_Member *to = &result->members[i];
            // Passing here rather than node is what lets a member's type find the type code that
            // contains it.
            ok = memberCopyWithNode(self, to, from, &here, ex);
            if (ok && serialized && source.label_count > 1) {
                // Labels of a serialized source are read one by one.
                to->labels =
                    OVXOsapiHeap_allocateArray<DDS_Long>(static_cast<std::size_t>(source.label_count), "OVXCdrLong");
                ok = to->labels != nullptr;
                for (DDS_Long j = 0; ok && j < source.label_count; ++j) {
                    OVXCdrTypeCode_get_member_label(tc, i, static_cast<DDS_UnsignedLong>(j), &to->labels[j]);
                }
                // By now the member's name, type and annotations exist, so it must be counted or
                // they would leak. This differs from a failure inside memberCopyWithNode, which
                // has already cleaned up after itself.
                if (!ok) {
                    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NO_MEMORY);
                    result->member_count = i + 1;  // released with the record
                }
            }
            // If copying the member at index 2 fails in memberCopyWithNode, the count stays 2 and
            // the finalizer releases members 0 and 1 only.
            if (ok) {
                result->member_count = i + 1;
            }
        }
    }
    if (ok) {
        // The record's own block: initialized, then copied from the source.
        if (!OVXCdrTypeCode_initializeAnnotations(result)) {
            DDS_TypeCodeLog_exception(method, DDS_LOG_INITIALIZE_FAILURE_s, "annotations");
            DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
            ok = false;
        } else if (!OVXCdrTypeCode_copyAnnotations(result, tc)) {
            DDS_TypeCodeLog_exception(method, DDS_LOG_COPY_FAILURE_s, "typecode annotations");
            DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
            ok = false;
        }
    }
    if (!ok) {
        // A code set by the failing step is kept, so running out of memory is still reported as
        // such; BAD_TYPECODE fills in only when no step recorded a reason.
        if (!slot.failed()) {
            DDS_TypeCodeException_set(slot.ptr(), DDS_TC_EXCEPTION_BAD_TYPECODE);
        }
        // The null exception pointer matters, because the finalizer begins by resetting the
        // exception it is given and would erase the failure. The chain passed is node and not
        // here, since here already lists result and the finalizer skips records found on the
        // chain.
        DDS_TypeCodeFactory_finalize_tc_with_nodeI(self, result, node, DDS_BOOLEAN_FALSE, nullptr);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// A record filled by the copy; nothing is left behind on failure.
DDS_TypeCode *allocateCopy(DDS_TypeCodeFactory *self, const DDS_TypeCode *tc, const Node *node, Ex *ex) {
    DDS_TypeCode *record = OVXOsapiHeap_allocateStructure<DDS_TypeCode>("DDS_TypeCode");
    if (record == nullptr) {
        DDS_TypeCodeLog_exception("DDS_TypeCodeFactory_clone_tc_no_mem", DDS_LOG_OUT_OF_RESOURCES_s,
                                  "allocating type code");
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NO_MEMORY);
        return nullptr;
    }
    if (!copyWithNode(self, record, tc, node, ex)) {
        // Only the record's own memory is left to free; copyWithNode has released its contents
        // before returning false.
        OVXOsapiHeap_freeStructure(record);
        return nullptr;
    }
    return record;
}

// The clone of a nested type code: what clone_tc does, but carrying the
// chain, so that a type met again on its own path gets its copy back.
DDS_TypeCode *cloneWithNode(DDS_TypeCodeFactory *self, const DDS_TypeCode *tc, const Node *node, Ex *ex) {
    DDS_TypeCode *copy = nullptr;
    // This test must come before the others, as it is what ends the recursion. Only the current
    // path is searched, so a type used by two sibling members is cloned twice and each member owns
    // its copy. A match without a recorded copy falls through to a normal clone.
    if (OVXXCdrTypeCode_isResourceVisited(tc, node, &copy) && copy != nullptr) {
        return copy;
    }
    // A serialized type code is copied as one block, without visiting its members, so the chain is
    // not needed and the public clone is enough.
    if (OVXCdrTypeCode_hasCdrRepresentation(tc)) {
        return DDS_TypeCodeFactory_clone_tc(self, tc, ex);
    }
    // Primitives are not allocated: the factory's own instance is returned.
    if (isPrimitiveWord(tc)) {
        return const_cast<DDS_TypeCode *>(DDS_TypeCodeFactory_get_primitive_tc(self, tc->kind_word));
    }
    return allocateCopy(self, tc, node, ex);
}

// The common start of the deletions: NULL arguments are refused and a
// serialized type code is freed as one block. True when a native record is
// left to delete.
bool deleteNativeOnly(const char *method, DDS_TypeCodeFactory *self, DDS_TypeCode *tc, Ex *ex) {
    // False covers two cases, refused arguments and a serialized block already freed. Callers stop
    // in both, and ex tells them apart.
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    if (self == nullptr || tc == nullptr) {
        DDS_TypeCodeLog_exception(method, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "tc");
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
        return false;
    }
    if (OVXCdrTypeCode_hasCdrRepresentation(tc)) {
        OVXCdrTypeCode_delete_stream(tc);
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

// tc_out has two roles. With allocate false, *tc_out must already hold the caller's buffer of
// buffer_size bytes, which receives the serialized form. With allocate true it is purely an
// output, and buffer_size is not used.
DDS_C_API void DDS_TypeCodeFactory_clone_tc_no_mem(DDS_TypeCodeFactory *self, const DDS_TypeCode *tc,
                                                   DDS_Boolean allocate, DDS_TypeCode **tc_out,
                                                   DDS_UnsignedLong buffer_size, Ex *ex) {
    const char *const method = "DDS_TypeCodeFactory_clone_tc_no_mem";
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    if (self == nullptr || tc == nullptr || tc_out == nullptr) {
        DDS_TypeCodeLog_exception(method, DDS_LOG_BAD_PARAMETER_s,
                                  self == nullptr ? "self"
                                  : tc == nullptr ? "tc_in"
                                                  : "tc_out");
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
        return;
    }
    const long streamLength = OVXCdrTypeCode_get_stream_length(tc);
    // A length of -1 marks a native type code and 1 or more a serialized one. Other lengths skip
    // this branch even when a buffer was given, and end in the bad type code error below.
    if (!allocate && (streamLength == -1 || streamLength >= 1)) {
        // The serialized form is read in place: the buffer must be 8-aligned.
        if (*tc_out == nullptr || reinterpret_cast<std::uintptr_t>(*tc_out) % 8 != 0) {
            DDS_TypeCodeLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "*tc_out");
            DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
            return;
        }
        // A native source is serialized into the buffer, and the stream is then initialized with
        // the number of bytes written rather than the buffer's capacity. An already serialized
        // source is copied as it stands.
        if (streamLength == -1) {
            DDS_UnsignedLong written = 0;
            if (!OVXCdrTypeCode_serialize(tc, *tc_out, buffer_size, &written) ||
                !OVXCdrTypeCode_initialize_stream(*tc_out, written)) {
                DDS_TypeCodeLog_exception(method, OVX_CDR_LOG_SERIALIZE_FAILURE_s, "typecode");
                DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
            }
        } else if (!OVXCdrTypeCode_copy_stream(*tc_out, buffer_size, tc)) {
            DDS_TypeCodeLog_exception(method, OVX_LOG_ANY_FAILURE_s, "copying stream");
            DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
        }
        return;
    }
    *tc_out = nullptr;
    if (streamLength == -1) {
        if (isPrimitiveWord(tc)) {
            *tc_out = const_cast<DDS_TypeCode *>(DDS_TypeCodeFactory_get_primitive_tc(self, tc->kind_word));
            return;
        }
        // A top-level clone starts a new chain, so no type code counts as visited yet.
        const Node root = OVXXCDR_TYPECODE_VISIT_NODE_INITIALIZER;
        *tc_out = allocateCopy(self, tc, &root, ex);
        return;
    }
    // Lengths of 5 or less are refused before allocation, so 6 is the smallest that goes on. The
    // cast to unsigned below relies on this, as negative lengths are stopped here too.
    if (streamLength <= 5) {
        DDS_TypeCodeLog_exception(method, OVX_LOG_ANY_FAILURE_s, "bad type code");
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
        return;
    }
    DDS_TypeCode *stream = OVXCdrTypeCode_create_stream(static_cast<DDS_UnsignedLong>(streamLength));
    if (stream == nullptr) {
        DDS_TypeCodeLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "allocating type code");
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NO_MEMORY);
        return;
    }
    if (!OVXCdrTypeCode_copy_stream(stream, static_cast<DDS_UnsignedLong>(streamLength), tc)) {
        DDS_TypeCodeLog_exception(method, OVX_LOG_ANY_FAILURE_s, "copying stream");
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
        // The block has not been handed out yet: *tc_out is still null and is set only after the
        // copy succeeds, so it must be freed here.
        OVXCdrTypeCode_delete_stream(stream);
        return;
    }
    *tc_out = stream;
}

DDS_C_API DDS_TypeCode *DDS_TypeCodeFactory_clone_tc(DDS_TypeCodeFactory *self, const DDS_TypeCode *tc, Ex *ex) {
    DDS_TypeCodeExceptionSlot slot(ex);
    DDS_TypeCode *result = nullptr;
    DDS_TypeCodeFactory_clone_tc_no_mem(self, tc, DDS_BOOLEAN_TRUE, &result, 0, slot.ptr());
    // Success needs both no exception and a non-null result. A null result with no exception
    // recorded is turned into BAD_TYPECODE, so null is never returned without a reason.
    if (slot.failed() || result == nullptr) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_TYPECODE, "DDS_TypeCodeFactory_clone_tc",
                                  OVX_LOG_ANY_FAILURE_s, "clone typecode (%p)", static_cast<void *>(result));
        if (!slot.failed()) {
            DDS_TypeCodeException_set(slot.ptr(), DDS_TC_EXCEPTION_BAD_TYPECODE);
        }
        return nullptr;
    }
    return result;
}

// The chain holds the type codes now being finalized further up. Nested deletions must pass it on;
// starting from a new root would enter a recursive type again.
DDS_C_API void DDS_TypeCodeFactory_delete_tc_with_node(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, const Node *node,
                                                       Ex *ex) {
    if (!deleteNativeOnly("DDS_TypeCodeFactory_delete_tc_with_node", self, tc, ex)) {
        return;
    }
    if (!tc->is_copyable) {
        return;  // the static records survive every delete
    }
    // Asks for the record itself to be freed as well, so tc must not be used after this call.
    DDS_TypeCodeFactory_finalize_tc_with_nodeI(self, tc, node, DDS_BOOLEAN_TRUE, ex);
}

DDS_C_API void DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, Ex *ex) {
    const Node root = OVXXCDR_TYPECODE_VISIT_NODE_INITIALIZER;
    DDS_TypeCodeFactory_delete_tc_with_node(self, tc, &root, ex);
}

}  // extern "C"

// Starts a new chain for a copy into the caller's record. Data that result already owns must be
// finalized by the caller beforehand, as the copy overwrites it.
DDS_Boolean DDS_TypeCodeFactory_copy_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *result, const DDS_TypeCode *tc,
                                         Ex *ex) {
    const Node root = OVXXCDR_TYPECODE_VISIT_NODE_INITIALIZER;
    return copyWithNode(self, result, tc, &root, ex);
}

DDS_Boolean DDS_TypeCodeMember_copyI(DDS_TypeCodeFactory *self, DDS_TypeCode_Member *dst,
                                     const DDS_TypeCode_Member *src, Ex *ex) {
    const Node root = OVXXCDR_TYPECODE_VISIT_NODE_INITIALIZER;
    // Checked here because memberCopyWithNode dereferences both without testing them.
    if (dst == nullptr || src == nullptr) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
        return DDS_BOOLEAN_FALSE;
    }
    return memberCopyWithNode(self, dst, src, &root, ex);
}

// Releases a type code held by a member or as a content type. Shared ones are skipped, which
// matches copyNested storing them without a copy.
void DDS_TypeCodeFactory_release_nestedI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, const Node *node) {
    if (tc == nullptr || DDS_TypeCode_is_sharedI(tc)) {
        return;
    }
    // Deletion refuses a null factory, so the stateless instance stands in for it. The exception
    // pointer is null so that cleanup cannot overwrite an error the caller is already reporting.
    DDS_TypeCodeFactory_delete_tc_with_node(self != nullptr ? self : DDS_TypeCodeFactory_get_stateless_instance(), tc,
                                            node, nullptr);
}

// Releases what the member owns but not the member's own memory, which usually sits inside an
// array. The pointers are cleared, so a second call finds no name, type or labels to release.
void DDS_TypeCodeMember_finalizeI(DDS_TypeCodeFactory *self, DDS_TypeCode_Member *member) {
    if (member == nullptr) {
        return;
    }
    const Node root = OVXXCDR_TYPECODE_VISIT_NODE_INITIALIZER;
    OVXOsapiHeap_freeString(member->name);
    member->name = nullptr;
    DDS_TypeCodeFactory_release_nestedI(self, member->type, &root);
    member->type = nullptr;
    OVXOsapiHeap_freeArray(member->labels);
    member->labels = nullptr;
    OVXXCdrTypeCodeAnnotations_finalize(&member->annotations);
}

void DDS_TypeCodeFactory_finalize_tc_with_nodeI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, const Node *node,
                                                DDS_Boolean freeRecord, Ex *ex) {
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    // For a type A with a member of type A, releasing that member comes back here with A on the
    // chain and returns, leaving the outer call to finish the work and free the record.
    if (tc == nullptr || OVXXCdrTypeCode_isResourceVisited(tc, node, nullptr)) {
        return;  // finalized further up
    }
    // A serialized type code is a single block with no separately owned parts, so when the record
    // is to be kept there is nothing to release.
    if (OVXCdrTypeCode_hasCdrRepresentation(tc)) {
        if (freeRecord) {
            OVXCdrTypeCode_delete_stream(tc);
        }
        return;
    }
    // Must exist before the content type or any member type is released, as those calls recognize
    // this record through it. Deletion makes no copies, so the copy field is null.
    const Node here{node, tc, nullptr};
    OVXOsapiHeap_freeString(tc->name);
    tc->name = nullptr;
    DDS_TypeCodeFactory_release_nestedI(self, tc->content_type, &here);
    tc->content_type = nullptr;
    OVXOsapiHeap_freeArray(tc->dimensions);
    tc->dimensions = nullptr;
    OVXXCdrTypeCodeAnnotations_finalize(&tc->annotations);
    if (tc->members != nullptr) {
        // Relies on member_count covering only fully built members, which the copy guarantees by
        // raising it one at a time.
        for (DDS_UnsignedLong i = 0; i < tc->member_count; ++i) {
            DDS_TypeCode_Member &m = tc->members[i];
            OVXOsapiHeap_freeString(m.name);
            OVXXCdrTypeCodeAnnotations_finalize(&m.annotations);
            // The chain catches ancestors only, not siblings. Two members must therefore not point
            // to the same unshared record, or the second release would reach memory the first has
            // freed.
            DDS_TypeCodeFactory_release_nestedI(self, m.type, &here);
            OVXOsapiHeap_freeArray(m.labels);
        }
        OVXOsapiHeap_freeArray(tc->members);
        tc->members = nullptr;
    }
    tc->member_count = 0;
    // The flag means the memory is really the larger indexed record, whose index is owned
    // separately. The cast is valid only for such records, so kind_word must still be intact at
    // this point.
    if (tc->kind_word & DDS_TK_FLAG_INDEXED) {
        DDS_IndexedTypeCode *indexed = reinterpret_cast<DDS_IndexedTypeCode *>(tc);
        DDS_TypeCodeIndex_delete(indexed->index);
        indexed->index = nullptr;
    }
    if (freeRecord) {
        OVXOsapiHeap_freeStructure(tc);
    }
}

// Empties a record whose memory belongs to someone else, such as one filled by
// DDS_TypeCodeFactory_copy_tcI.
void DDS_TypeCodeFactory_finalize_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, Ex *ex) {
    const Node root = OVXXCDR_TYPECODE_VISIT_NODE_INITIALIZER;
    DDS_TypeCodeFactory_finalize_tc_with_nodeI(self, tc, &root, DDS_BOOLEAN_FALSE, ex);
}

// Unlike DDS_TypeCodeFactory_delete_tc, this does not look at is_copyable, so it also frees
// records that an ordinary delete would leave in place.
void DDS_TypeCodeFactory_delete_builtin_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, Ex *ex) {
    if (!deleteNativeOnly("DDS_TypeCodeFactory_delete_builtin_tcI", self, tc, ex)) {
        return;
    }
    DDS_TypeCodeFactory_finalize_tcI(self, tc, ex);
    // The finalizer was told to keep the record, so this is its only release.
    OVXOsapiHeap_freeStructure(tc);
}

// Gives the caller a type code to store as a nested one: a shared one as it is, otherwise a clone
// or the moved original. The shared test comes first, so shared type codes are not cloned even
// when copy is true.
DDS_TypeCode *DDS_TypeCodeFactory_take_nestedI(DDS_TypeCodeFactory *self, const DDS_TypeCode *tc, DDS_Boolean copy,
                                               Ex *ex) {
    if (DDS_TypeCode_is_sharedI(tc)) {
        return const_cast<DDS_TypeCode *>(tc);
    }
    // A serialized block has no record to move: it is copied.
    if (copy || tc == nullptr || OVXCdrTypeCode_hasCdrRepresentation(tc)) {
        return DDS_TypeCodeFactory_clone_tc(self, tc, ex);
    }
    DDS_TypeCode *moved = DDS_TypeCodeFactory_move_tc(const_cast<DDS_TypeCode *>(tc));
    // The move takes no exception argument, so its failure is turned into one here.
    if (moved == nullptr) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
    }
    return moved;
}

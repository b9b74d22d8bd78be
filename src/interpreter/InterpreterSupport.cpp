// Callbacks through which the sample interpreter reaches the members of a
// generated type whose storage is found or made at run time: sequences,
// optional arrays and arrays held by pointer.
#include <cstring>

#include "core/cdr/SampleAccessInfo.h"
#include "core/cdr/typecode/TypeCode.h"
#include "core/osapi/Heap.h"
#include "dds_c/dds_c_interpreter.h"
#include "dds_c/dds_c_log.h"
#include "dds_c/dds_c_sequence.h"
#include "dds_c/dds_c_string.h"

namespace {

// Finds, creates and resizes the storage behind sequence and array members, driven by type codes
// instead of compiled types. Sequences of differing element types are all handled through the
// layout of DDS_ShortSeq, with the element size taken from the type code. Getters turn a sample
// and a member offset into a member value that holds a pointer, while the count setter may build
// or rebuild the sequence first. Building goes through DDS_Sequence_create_or_trim_from_tc, which
// allocates zeroed memory and has DDS_initialize_array_elements_from_tc prepare the elements.
// Arrays held by pointer share one helper and are created on first request when the caller allows
// it.
#define InterpreterLog(METHOD, TEMPLATE, ...) \
    DDSLog_exception(DDS_SUBMODULE_MASK_INTERPRETER, METHOD, TEMPLATE, __VA_ARGS__)

using Seq = DDS_ShortSeq;

// Decides whether the sample holds a pointer to the sequence or the sequence itself. The flags are
// compared for equality, not masked, and a member with labels counts as held in place, as does a
// null member.
bool heldByPointer(const DDS_TypeCode_Member *member) {
    return member != nullptr && member->flags == DDS_TYPECODE_MEMBER_OPTIONAL && member->label_count == 0;
}

// A null type code and a failed lookup both give DDS_TK_NULL, so callers need no test of their
// own.
DDS_TCKind kindOf(const DDS_TypeCode *tc) {
    DDS_TCKind kind = DDS_TK_NULL;
    return tc != nullptr && OVXCdrTypeCode_get_kindFunc(tc, &kind) ? kind : DDS_TK_NULL;
}

// In-memory sizes of the kinds without a sample-access record.
std::size_t primitiveSize(DDS_TCKind kind) { return OVXCdrTCKind_nativeWidth(kind, sizeof(void *)); }

// Sample-access record and type plug-in: native type codes only.
const OVXXCdrSampleAccessInfo *accessInfo(const DDS_TypeCode *tc) {
    return tc != nullptr && !OVXCdrTypeCode_hasCdrRepresentation(tc) ? tc->sample_access_info : nullptr;
}
const OVXXCdrTypePlugin *pluginOf(const DDS_TypeCode *tc) {
    return tc != nullptr && !OVXCdrTypeCode_hasCdrRepresentation(tc) ? tc->type_plugin : nullptr;
}

// The access record's size wins, as it covers the whole in-memory element; kinds without one fall
// back to their native width.
std::size_t elementSize(const DDS_TypeCode *element) {
    const OVXXCdrSampleAccessInfo *sai = accessInfo(element);
    return sai != nullptr ? sai->typeSize : primitiveSize(kindOf(element));
}

// With a pointer array, size and buffer are ignored. Otherwise element 3 of size 12 lies 36 bytes
// into the buffer.
void *elementAt(void *buffer, void **pointers, std::size_t size, DDS_UnsignedLong i) {
    return pointers != nullptr ? pointers[i] : static_cast<char *>(buffer) + i * size;
}

// The contiguous buffer is preferred; failing that, the result is flagged as an array of pointers
// to elements. A sequence with no storage at all thus gives a null pointer with pointer_array set
// and no_value false, so readers must go by the element count.
OVXXCdrMemberValue storageOf(const Seq *seq) {
    OVXXCdrMemberValue value = OVX_XCDR_MEMBER_VALUE_NIL;
    value.no_value = DDS_BOOLEAN_FALSE;
    if (seq->contiguous_buffer != nullptr) {
        value.pointer = seq->contiguous_buffer;
    } else {
        value.pointer = seq->discontiguous_buffer;
        value.pointer_array = DDS_BOOLEAN_TRUE;
    }
    return value;
}

void finalizeElements(Seq *seq, const DDS_TypeCode *element, std::size_t size, void *context) {
    const OVXXCdrTypePlugin *plugin = pluginOf(element);
    const DDS_TCKind kind = kindOf(element);
    void **pointers = reinterpret_cast<void **>(seq->discontiguous_buffer);
    // Runs to maximum, not length: elements past the length were initialized too when the buffer
    // was made, and may own memory.
    for (DDS_Long i = 0; i < seq->maximum; ++i) {
        void *e = elementAt(seq->contiguous_buffer, pointers, size, static_cast<DDS_UnsignedLong>(i));
        DDS_Boolean ok = DDS_BOOLEAN_TRUE;
        if (plugin != nullptr && plugin->finalize_sample != nullptr) {
            ok = plugin->finalize_sample(e);
        } else if (plugin != nullptr && plugin->finalize_with_type != nullptr) {
            // The type-aware finalizer is used when the plug-in has no plain one. Strings are
            // freed by kind just when the plug-in offers neither.
            ok = plugin->finalize_with_type(e, element, context, plugin->plugin_data);
        } else if (kind == DDS_TK_STRING) {
            char **s = static_cast<char **>(e);
            DDS_String_free(*s);
            *s = nullptr;
        } else if (kind == DDS_TK_WSTRING) {
            DDS_Wchar **s = static_cast<DDS_Wchar **>(e);
            DDS_Wstring_free(*s);
            *s = nullptr;
        }
        // A failure is logged and the loop goes on, so that the remaining elements are still
        // released.
        if (!ok) {
            InterpreterLog("DDS_Sequence_create_or_trim_from_tc", OVX_LOG_ANY_FAILURE_s, "finalize sequence element");
        }
    }
}

}  // namespace

extern "C" {

// Nil is the ordinary answer for a member that has no value. The invalid value below reports an
// error: its no_value is false although its pointer is null.
const OVXXCdrMemberValue OVX_XCDR_MEMBER_VALUE_NIL = {DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, nullptr, 0};
const OVXXCdrMemberValue OVX_XCDR_MEMBER_VALUE_INVALID = {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, nullptr, 1};

// Access record that routes optional arrays to the getter below. The cast hides that function's
// parameters from the compiler, so its signature and the interpreter's function type must be
// changed together.
DDS_C_API OVXXCdrSampleAccessInfo DDS_g_sai_opt_array = {
    1,
    1,
    {0, 0, 0},
    0,
    reinterpret_cast<OVXXCdrSampleAccessFunction>(DDS_get_optional_array_member_value_pointer),
    nullptr,
    nullptr,
    nullptr,
    nullptr};

// Prepares count elements in place. Types with a plug-in initializer go through it whatever
// allocate says; other types are touched just when allocate is set. A failure returns at once and
// leaves the earlier elements initialized.
DDS_C_API DDS_Boolean DDS_initialize_array_elements_from_tc(void *buffer, void **element_pointers,
                                                            const DDS_TypeCode *element_type, DDS_UnsignedLong count,
                                                            DDS_Boolean allocate, void *context) {
    const char *const method = "DDS_initialize_array_elements_from_tc";
    // Comes before the pointer checks, so an empty array may pass null buffers.
    if (count == 0) {
        return DDS_BOOLEAN_TRUE;
    }
    if ((buffer == nullptr && element_pointers == nullptr) || element_type == nullptr) {
        InterpreterLog(method, DDS_LOG_BAD_PARAMETER_s, element_type == nullptr ? "element_type" : "buffer");
        return DDS_BOOLEAN_FALSE;
    }
    const std::size_t size = elementSize(element_type);
    const OVXXCdrTypePlugin *plugin = pluginOf(element_type);
    if (plugin != nullptr && (plugin->initialize_sample != nullptr || plugin->initialize_with_type != nullptr)) {
        for (DDS_UnsignedLong i = 0; i < count; ++i) {
            void *e = elementAt(buffer, element_pointers, size, i);
            const DDS_Boolean ok =
                plugin->initialize_sample != nullptr
                    ? plugin->initialize_sample(e, allocate, allocate)
                    : plugin->initialize_with_type(e, element_type, nullptr, context, plugin->plugin_data);
            if (!ok) {
                InterpreterLog(method, OVX_LOG_INIT_FAILURE_s, "sequence element");
                return DDS_BOOLEAN_FALSE;
            }
        }
        return DDS_BOOLEAN_TRUE;
    }
    // Without an initializer and without leave to allocate there is nothing to do; the memory
    // keeps its contents.
    if (!allocate) {
        return DDS_BOOLEAN_TRUE;
    }
    const DDS_TCKind kind = kindOf(element_type);
    // The bound matters for the two string kinds alone, so the result of the lookup is not tested;
    // for other kinds it has no effect.
    DDS_UnsignedLong bound = 0;
    OVXCdrTypeCode_get_length(element_type, &bound);
    // Unbounded strings get no buffer here and their pointer is left as it was, which is null in
    // the zeroed blocks that this file's allocators pass in.
    const bool bounded = bound < OVXXCdrInterpreter_getUnboundedSize();
    for (DDS_UnsignedLong i = 0; i < count; ++i) {
        void *e = elementAt(buffer, element_pointers, size, i);
        if (kind == DDS_TK_STRING) {
            // A string with a bound of, say, 255 gets its full buffer now, so that later writes up
            // to the bound need no allocation.
            if (bounded && (*static_cast<char **>(e) = DDS_String_alloc(bound)) == nullptr) {
                InterpreterLog(method, OVX_LOG_MALLOC_FAILURE_d, static_cast<int>(bound));
                return DDS_BOOLEAN_FALSE;
            }
        } else if (kind == DDS_TK_WSTRING) {
            if (bounded && (*static_cast<DDS_Wchar **>(e) = DDS_Wstring_alloc(bound)) == nullptr) {
                InterpreterLog(method, OVX_LOG_MALLOC_FAILURE_d, static_cast<int>(bound));
                return DDS_BOOLEAN_FALSE;
            }
        } else if (size != 0) {
            std::memset(e, 0, size);
        }
    }
    return DDS_BOOLEAN_TRUE;
}

// Gives a sequence fresh storage, creating the sequence itself when null is passed. Old elements
// are finalized and dropped, not carried over, even when trimming. The result has length 0; the
// caller sets the length.
DDS_C_API void *DDS_Sequence_create_or_trim_from_tc(void *sequence, DDS_UnsignedLong bound,
                                                    const DDS_TypeCode *element_type, DDS_UnsignedLong count,
                                                    DDS_Boolean exact, void *context) {
    const char *const method = "DDS_Sequence_create_or_trim_from_tc";
    if (element_type == nullptr) {
        InterpreterLog(method, DDS_LOG_BAD_PARAMETER_s, "element_type");
        return nullptr;
    }
    const std::size_t size = elementSize(element_type);
    Seq *seq = static_cast<Seq *>(sequence);
    const bool created = seq == nullptr;
    if (created) {
        seq = OVXOsapiHeap_allocateStructure<Seq>("struct DDS_ShortSeq");
        if (seq == nullptr) {
            InterpreterLog(method, OVX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d, static_cast<int>(sizeof(Seq)));
            return nullptr;
        }
        *seq = Seq DDS_SEQUENCE_INITIALIZER;
        // The field is signed, so a bound such as 0xFFFFFFFF is capped at 0x7FFFFFFF instead of
        // turning negative.
        seq->absolute_maximum = static_cast<DDS_Long>(bound > 0x7FFFFFFFu ? 0x7FFFFFFFu : bound);
    }
    if (seq->maximum != 0) {
        // Has to come before the buffers are freed, because the elements are reached through them.
        finalizeElements(seq, element_type, size, context);
        if (seq->discontiguous_buffer != nullptr) {
            OVXOsapiHeap_freeArray(seq->discontiguous_buffer);
            seq->discontiguous_buffer = nullptr;
        } else {
            OVXOsapiHeap_freeArray(seq->contiguous_buffer);
            seq->contiguous_buffer = nullptr;
        }
        // Marks the sequence as having no storage, so that a failure further down leaves it empty
        // instead of pointing at freed memory.
        seq->maximum = 0;
    }
    // For a bound of 100 and a count of 3, exact makes room for 3 elements and otherwise for 100.
    const DDS_UnsignedLong maximum = exact ? count : bound;
    // No room needed is a success: the sequence is returned without a buffer.
    if (maximum == 0) {
        seq->length = 0;
        return seq;
    }
    // Multiplied in 64 bits: 0x40000000 elements of 8 bytes give 0x200000000, which would wrap to
    // 0 in 32 bits and slip past the limit.
    const unsigned long long bytes = static_cast<unsigned long long>(maximum) * size;
    unsigned char *buffer = nullptr;
    // A zero here means an element type of unknown size, which is refused like a block above the
    // limit.
    bool ok = bytes != 0 && bytes <= 0x7FFFFFFFull;
    if (ok) {
        buffer = OVXOsapiHeap_allocateArray<unsigned char>(static_cast<std::size_t>(bytes), "unsigned char");
        if (buffer == nullptr) {
            InterpreterLog(method, OVX_LOG_MALLOC_FAILURE_d, static_cast<int>(bytes));
            ok = false;
        } else {
            // Needed before the elements are initialized: unbounded strings are skipped there, and
            // finalizing later frees whatever their pointers hold.
            std::memset(buffer, 0, static_cast<std::size_t>(bytes));
        }
    }
    if (ok &&
        !DDS_initialize_array_elements_from_tc(buffer, nullptr, element_type, maximum, DDS_BOOLEAN_TRUE, context)) {
        InterpreterLog(method, OVX_LOG_INIT_FAILURE_s, "sequence");
        ok = false;
    }
    if (!ok) {
        OVXOsapiHeap_freeArray(buffer);
        seq->length = 0;
        // The structure is freed just when it was made here; a caller's own sequence remains, now
        // empty.
        if (created) {
            OVXOsapiHeap_freeStructure(seq);
        }
        return nullptr;
    }
    // The buffer is attached after all steps that can fail, so the sequence does not refer to
    // half-made storage.
    seq->contiguous_buffer = reinterpret_cast<DDS_Short *>(buffer);
    seq->maximum = static_cast<DDS_Long>(maximum);
    seq->length = 0;
    return seq;
}

// Read access to a sequence member; nothing is allocated. A null sample is an error, while a null
// pointer to the sequence means an absent member and leaves count unset.
DDS_C_API OVXXCdrMemberValue DDS_Sequence_get_member_value_pointer(void *sample, DDS_UnsignedLong *count,
                                                                   DDS_UnsignedLong member_offset, void *, void *,
                                                                   const DDS_TypeCode_Member *member) {
    if (sample == nullptr) {
        return OVX_XCDR_MEMBER_VALUE_INVALID;
    }
    char *place = static_cast<char *>(sample) + member_offset;
    // The offset leads either to a pointer that must be followed or to the sequence itself.
    const Seq *seq = heldByPointer(member) ? *reinterpret_cast<Seq **>(place) : reinterpret_cast<Seq *>(place);
    if (seq == nullptr) {
        return OVX_XCDR_MEMBER_VALUE_NIL;
    }
    if (count != nullptr) {
        *count = static_cast<DDS_UnsignedLong>(seq->length);
    }
    return storageOf(seq);
}

// Makes a sequence member ready to receive count elements and returns its storage. New sequences
// are built, existing ones are reused or, with exact_size, rebuilt to fit.
DDS_C_API OVXXCdrMemberValue DDS_Sequence_set_member_element_count(
    DDS_Boolean *failure, void *sample, DDS_UnsignedLong count, DDS_UnsignedLong member_offset,
    const DDS_TypeCode *sequence_type, const DDS_TypeCode_Member *member, DDS_Boolean allocate_if_absent,
    DDS_Boolean exact_size, DDS_Boolean initialize_elements, void *context) {
    const char *const method = "DDS_Sequence_set_member_element_count";
    DDS_Boolean localFailure = DDS_BOOLEAN_TRUE;
    // Set to true up front, so that each early error return reports failure without further work.
    // It is cleared on success and for an absent member that may not be created.
    DDS_Boolean *failed = failure != nullptr ? failure : &localFailure;
    *failed = DDS_BOOLEAN_TRUE;
    DDS_UnsignedLong bound = 0;
    const DDS_TypeCode *element = sequence_type != nullptr ? OVXCdrTypeCode_get_content_type(sequence_type) : nullptr;
    if (sample == nullptr || element == nullptr || !OVXCdrTypeCode_get_length(sequence_type, &bound)) {
        InterpreterLog(method, DDS_LOG_BAD_PARAMETER_s, sample == nullptr ? "sample" : "sequence_type");
        return OVX_XCDR_MEMBER_VALUE_INVALID;
    }
    // An unbounded sequence cannot be allocated at its bound, so it is created with exactly count
    // elements even if exact_size is false.
    const DDS_Boolean exactCreate = bound >= OVXXCdrInterpreter_getUnboundedSize() ? DDS_BOOLEAN_TRUE : exact_size;
    char *place = static_cast<char *>(sample) + member_offset;
    Seq *seq = nullptr;
    bool made = false;
    if (heldByPointer(member)) {
        Seq **slot = reinterpret_cast<Seq **>(place);
        if (*slot == nullptr) {
            // Absence is a valid answer here: the value is nil and the failure flag is cleared.
            if (!allocate_if_absent) {
                *failed = DDS_BOOLEAN_FALSE;
                return OVX_XCDR_MEMBER_VALUE_NIL;
            }
            *slot = static_cast<Seq *>(
                DDS_Sequence_create_or_trim_from_tc(nullptr, bound, element, count, exactCreate, context));
            if (*slot == nullptr) {
                InterpreterLog(method, OVX_LOG_CREATION_FAILURE_s, "sequence");
                return OVX_XCDR_MEMBER_VALUE_INVALID;
            }
            // A sequence just built already has initialized elements, so made skips the resize and
            // the second initialization below.
            made = true;
        }
        seq = *slot;
    } else {
        seq = reinterpret_cast<Seq *>(place);
        // Without the marker the memory was not set up as a sequence. Its fields are overwritten
        // first, because the create call would otherwise take stray values for old storage to
        // release.
        if (seq->init_marker != DDS_SEQUENCE_MAGIC_NUMBER) {
            *seq = Seq DDS_SEQUENCE_INITIALIZER;
            seq->absolute_maximum = static_cast<DDS_Long>(bound > 0x7FFFFFFFu ? 0x7FFFFFFFu : bound);
            if (DDS_Sequence_create_or_trim_from_tc(seq, bound, element, count, exactCreate, context) == nullptr) {
                InterpreterLog(method, OVX_LOG_CREATION_FAILURE_s, "sequence");
                return OVX_XCDR_MEMBER_VALUE_INVALID;
            }
            made = true;
        }
    }
    // Rebuilds on any difference, including a smaller count: a maximum of 10 with a count of 4
    // becomes 4, and the old elements are released.
    if (!made && exact_size && static_cast<DDS_UnsignedLong>(seq->maximum) != count) {
        if (DDS_Sequence_create_or_trim_from_tc(seq, bound, element, count, DDS_BOOLEAN_TRUE, context) == nullptr) {
            InterpreterLog(method, OVX_LOG_CREATION_FAILURE_s, "sequence");
            return OVX_XCDR_MEMBER_VALUE_INVALID;
        }
        made = true;
    }
    if (!made && static_cast<DDS_UnsignedLong>(seq->maximum) < count) {
        // The storage as it is cannot hold count: refused rather than overrun.
        InterpreterLog(method, OVX_LOG_CREATION_FAILURE_s, "sequence");
        return OVX_XCDR_MEMBER_VALUE_INVALID;
    }
    // Reused elements are reset to their initial state without allocating, since both allocation
    // arguments are false. Elements whose type has no plug-in initializer keep their previous
    // values.
    if (!made && initialize_elements && count != 0) {
        const OVXXCdrTypePlugin *plugin = pluginOf(element);
        if (plugin != nullptr && (plugin->initialize_sample != nullptr || plugin->initialize_with_type != nullptr)) {
            const std::size_t size = elementSize(element);
            void **pointers = reinterpret_cast<void **>(seq->discontiguous_buffer);
            for (DDS_UnsignedLong i = 0; i < count; ++i) {
                void *e = elementAt(seq->contiguous_buffer, pointers, size, i);
                const DDS_Boolean ok =
                    plugin->initialize_sample != nullptr
                        ? plugin->initialize_sample(e, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE)
                        : plugin->initialize_with_type(e, element, nullptr, context, plugin->plugin_data);
                if (!ok) {
                    InterpreterLog(method, OVX_LOG_INIT_FAILURE_s, "sequence element");
                    InterpreterLog(method, OVX_LOG_INIT_FAILURE_s, "sequence");
                    return OVX_XCDR_MEMBER_VALUE_INVALID;
                }
            }
        }
    }
    // Set last, so that the errors above do not announce elements that were not prepared.
    seq->length = static_cast<DDS_Long>(count);
    *failed = DDS_BOOLEAN_FALSE;
    return storageOf(seq);
}

namespace {

// Common path of the two array getters, which differ in whether new elements are initialized. An
// absent array and a failure to create one both return the nil value; the failure is also logged.
OVXXCdrMemberValue arrayMember(const char *method, void *sample, DDS_UnsignedLong member_offset,
                               const DDS_TypeCode *array_type, DDS_Boolean allocate_if_absent, bool initialize,
                               void *context) {
    OVXXCdrMemberValue value = OVX_XCDR_MEMBER_VALUE_NIL;
    if (sample == nullptr) {
        return value;
    }
    void **slot = reinterpret_cast<void **>(static_cast<char *>(sample) + member_offset);
    // An existing array is returned as it is, without looking at the type code.
    if (*slot != nullptr) {
        value.no_value = DDS_BOOLEAN_FALSE;
        value.pointer = *slot;
        return value;
    }
    if (!allocate_if_absent) {
        return value;
    }
    // Element count over all dimensions, in 64 bits: a product above the
    // limit is refused instead of wrapping.
    unsigned long long count = array_type != nullptr ? 1 : 0;
    DDS_UnsignedLong dims = 0;
    if (array_type == nullptr || !OVXCdrTypeCode_get_array_dimension_count(array_type, &dims) || dims == 0) {
        count = 0;
    }
    for (DDS_UnsignedLong i = 0; i < dims && count != 0; ++i) {
        DDS_UnsignedLong d = 0;
        count = OVXCdrTypeCode_get_array_dimension(array_type, i, &d) ? count * d : 0;
        // Checked after each dimension: count stays within 31 bits before the next 32-bit factor,
        // so the product cannot overflow 64 bits. Dimensions 3 and 4 give 12 elements.
        if (count > 0x7FFFFFFFull) {
            count = 0;
        }
    }
    // Zero stands for a missing type, a failed lookup, a zero dimension and a product above the
    // limit alike.
    if (count == 0) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_INTERPRETER, method,
                                  OVX_LOG_FAILED_TO_GET_TEMPLATE, "array element count");
        return value;
    }
    const DDS_TypeCode *element = OVXCdrTypeCode_get_content_type(array_type);
    const unsigned long long bytes = count * elementSize(element);
    void *block = nullptr;
    // The block is requested as heap kind structure, so it must be released with
    // OVXOsapiHeap_freeStructure, as is done below.
    if (bytes != 0 && bytes <= 0x7FFFFFFFull &&
        OVXOsapiHeap_reallocateMemoryInternal(&block, static_cast<std::size_t>(bytes), OVX_OSAPI_ALIGNMENT_DEFAULT, 0,
                                              0, "OVXOsapiHeap_allocateStructure", OVX_OSAPI_HEAP_KIND_STRUCTURE,
                                              "unsigned char")) {
        // The external getter does no further initialization, so this fill is what gives its
        // elements defined contents.
        std::memset(block, 0, static_cast<std::size_t>(bytes));
    } else {
        block = nullptr;
    }
    if (block == nullptr) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_INTERPRETER, method,
                                  OVX_LOG_FAILED_TO_ALLOCATE_TEMPLATE, "optional array");
        return value;
    }
    if (initialize && !DDS_initialize_array_elements_from_tc(
                          block, nullptr, element, static_cast<DDS_UnsignedLong>(count), DDS_BOOLEAN_TRUE, context)) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_INTERPRETER, method,
                                  OVX_LOG_FAILED_TO_CREATE_TEMPLATE, "optional array");
        // The member's pointer has not been set yet, so after this it is still null and a later
        // call can try again.
        OVXOsapiHeap_freeStructure(block);
        return value;
    }
    *slot = block;
    value.no_value = DDS_BOOLEAN_FALSE;
    value.pointer = block;
    return value;
}

}  // namespace

// Creates missing arrays with initialized elements, including buffers for bounded strings. The
// unnamed parameters keep the signature in line with the access function type.
DDS_C_API OVXXCdrMemberValue DDS_get_optional_array_member_value_pointer(void *sample, void *,
                                                                         DDS_UnsignedLong member_offset, void *,
                                                                         const DDS_TypeCode *array_type, void *,
                                                                         DDS_Boolean allocate_if_absent,
                                                                         void *context) {
    return arrayMember("DDS_get_optional_array_member_value_pointer", sample, member_offset, array_type,
                       allocate_if_absent, true, context);
}

// Creates missing arrays as zeroed memory and stops there, which is why it takes no context.
DDS_C_API OVXXCdrMemberValue DDS_InterpreterSupport_get_external_array_value_pointer(
    void *sample, void *, DDS_UnsignedLong member_offset, void *, const DDS_TypeCode *array_type, void *,
    DDS_Boolean allocate_if_absent) {
    return arrayMember("DDS_InterpreterSupport_get_external_array_value_pointer", sample, member_offset, array_type,
                       allocate_if_absent, false, nullptr);
}

}  // extern "C"

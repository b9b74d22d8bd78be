// Type codes as text: into a caller's buffer (after a measuring call), or
// into the log; the complete mode prints every named type a type depends on
// first, each once.
#include <cstring>

#include "core/cdr/typecode/TypeCodePrint.h"
#include "core/osapi/Heap.h"
#include "src/typecode/TypeCodeImpl.h"

namespace {

using Ex = DDS_TypeCodeExceptionCode;
using ListNode = DDS_TypeCodePrintListNode;
using List = DDS_TypeCodePrintList;

const char *const kToString = "DDS_TypeCode_to_string_w_format";

// Frees the nodes and the list but not the type codes the nodes point to, which belong to others.
// The next pointer is read before the node holding it is freed.
void freeList(List *list) {
    if (list == nullptr) {
        return;
    }
    for (ListNode *n = list->head; n != nullptr;) {
        ListNode *next = n->next;
        OVXOsapiHeap_freeStructure(n);
        n = next;
    }
    OVXOsapiHeap_freeStructure(list);
}

// Declared ahead because walk and schedule call each other.
bool walk(const DDS_TypeCode *tc, List *list, char **cursor, DDS_UnsignedLong *left,
          const DDS_TypeCodeTextFormat *format, Ex *ex);

// Schedules a dependency: walked at once the first time it is met.
bool schedule(const DDS_TypeCode *tc, List *list, char **cursor, DDS_UnsignedLong *left,
              const DDS_TypeCodeTextFormat *format, Ex *ex) {
    // The type is put on the list before it is walked, so a type that refers back to itself is
    // found there and the recursion ends.
    if (DDS_TypeCode_assert_tc_in_list(tc, list, ex)) {
        return true;
    }
    // FALSE from the list means either "newly added" or "failed", and the exception tells which.
    // ex is dereferenced here, so it must not be null; the entry points pass a slot's pointer.
    return *ex == DDS_TC_EXCEPTION_NONE && walk(tc, list, cursor, left, format, ex);
}

// Follows sequences and arrays to their element and schedules it when it is
// a named type.
bool scheduleElement(const DDS_TypeCode *tc, List *list, char **cursor, DDS_UnsignedLong *left,
                     const DDS_TypeCodeTextFormat *format, Ex *ex) {
    // Unwraps one sequence or array per pass, so a sequence of arrays of Point ends at Point. The
    // limit reports a cyclic chain as BAD_TYPECODE.
    for (unsigned depth = 0; depth < 1000; ++depth) {
        DDS_UnsignedLong kind = 0;
        if (!DDS_TypeCode_get_kindI(tc, &kind)) {
            DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
            return false;
        }
        if (OVXCdrTCKind_isNamed(kind)) {
            return schedule(tc, list, cursor, left, format, ex);
        }
        // What is left is neither named nor a container, for example a primitive, and needs no
        // declaration of its own.
        if (kind != DDS_TK_SEQUENCE && kind != DDS_TK_ARRAY) {
            return true;
        }
        tc = OVXCdrTypeCode_get_content_type(tc);
        if (tc == nullptr) {
            DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
            return false;
        }
    }
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
    return false;
}

// A dependency reached through a member, a base or an alias: named types
// are scheduled, and an alias's element behind sequences and arrays too.
bool dependency(const DDS_TypeCode *type, List *list, char **cursor, DDS_UnsignedLong *left,
                const DDS_TypeCodeTextFormat *format, Ex *ex) {
    DDS_UnsignedLong kind = 0;
    if (!DDS_TypeCode_get_kindI(type, &kind)) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
        return false;
    }
    if (OVXCdrTCKind_isNamed(kind)) {
        if (!schedule(type, list, cursor, left, format, ex)) {
            return false;
        }
        // schedule returns at once for an alias that is already listed, so the content is followed
        // here as well. A type that walk has already handled is found in the list and is not
        // printed again.
        if (kind == DDS_TK_ALIAS) {
            const DDS_TypeCode *content = OVXCdrTypeCode_get_content_type(type);
            if (content == nullptr) {
                DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
                return false;
            }
            return scheduleElement(content, list, cursor, left, format, ex);
        }
        return true;
    }
    return (kind == DDS_TK_SEQUENCE || kind == DDS_TK_ARRAY) ? scheduleElement(type, list, cursor, left, format, ex)
                                                             : true;
}

// Handles the dependencies first and the type itself last, so a declaration comes after the ones
// it needs. With a null cursor it adds up sizes in left; otherwise it writes at cursor and counts
// left down. If Inner needs 20 bytes and Outer 30, each with its NUL, measuring yields 50, and
// writing into 50 bytes leaves 0.
bool walk(const DDS_TypeCode *tc, List *list, char **cursor, DDS_UnsignedLong *left,
          const DDS_TypeCodeTextFormat *format, Ex *ex) {
    DDS_UnsignedLong kind = 0;
    if (!DDS_TypeCode_get_kindI(tc, &kind)) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
        return false;
    }
    // An enum refers to no other type and goes straight to the printing.
    if (kind != DDS_TK_ENUM) {
        DDS_UnsignedLong count = 0;
        if (OVXCdrTCKind_isAggregation(kind)) {
            count = DDS_TypeCode_member_count(tc, ex);
            if (*ex != DDS_TC_EXCEPTION_NONE) {
                return false;
            }
        }
        for (DDS_UnsignedLong i = 0; i < count; ++i) {
            const DDS_TypeCode *type = DDS_TypeCode_member_representation_type(tc, i, ex);
            if (type == nullptr) {
                DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
                return false;
            }
            if (!dependency(type, list, cursor, left, format, ex)) {
                return false;
            }
        }
        if (kind == DDS_TK_STRUCT || kind == DDS_TK_VALUE) {
            // The base is scheduled so that it appears before the derived type; a null base type
            // means there is none.
            const DDS_TypeCode *base = OVXCdrTypeCode_get_concrete_base_type(tc);
            DDS_UnsignedLong baseKind = 0;
            if (base != nullptr && DDS_TypeCode_get_kindI(base, &baseKind) && baseKind != DDS_TK_NULL &&
                !schedule(base, list, cursor, left, format, ex)) {
                return false;
            }
        } else if (kind == DDS_TK_UNION) {
            const DDS_TypeCode *disc = DDS_TypeCode_discriminator_type(tc, ex);
            if (disc == nullptr) {
                DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
                return false;
            }
            DDS_UnsignedLong discKind = 0;
            DDS_TypeCode_get_kindI(disc, &discKind);
            // Of the discriminator types, just enums and aliases have declarations to print; a
            // primitive is passed over.
            if ((discKind == DDS_TK_ENUM || discKind == DDS_TK_ALIAS) &&
                !schedule(disc, list, cursor, left, format, ex)) {
                return false;
            }
        } else if (kind == DDS_TK_ALIAS) {
            const DDS_TypeCode *content = OVXCdrTypeCode_get_content_type(tc);
            if (content == nullptr) {
                DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
                return false;
            }
            if (!dependency(content, list, cursor, left, format, ex)) {
                return false;
            }
        }
    }
    // The printer is asked for the size first in both modes, because the writing mode needs it for
    // the capacity check and to move the cursor.
    DDS_UnsignedLong needed = 0;
    if (!OVXCdrTypeCodePrint_to_string_w_format(tc, nullptr, &needed, format)) {
        DDS_TypeCodeLog_exception(kToString, OVX_LOG_FAILED_TO_CONVERT_TYPE_TEMPLATE, "TypeCode to string");
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_SYSTEM);
        return false;
    }
    // The limit is written as a subtraction so that the test itself cannot overflow. With left at
    // 0xFFFFFFF0 just 0xF more bytes fit, so a declaration of 0x20 bytes is refused.
    if (*cursor == nullptr) {
        // The measure of all declarations must fit the 32-bit length.
        if (needed > 0xFFFFFFFFu - *left) {
            DDS_TypeCodeLog_exception(kToString, OVX_LOG_FAILED_TO_CONVERT_TYPE_TEMPLATE, "TypeCode to string");
            DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_SYSTEM);
            return false;
        }
        *left += needed;
        return true;
    }
    // Checked before writing, so a declaration that does not fit is not begun. Those printed
    // before it stay in the buffer.
    if (*left < needed) {
        DDS_TypeCodeLog_exception(kToString, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE, "str_size is not large enough");
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
        return false;
    }
    // A separate variable takes the size the printer may change, while cursor and left move by the
    // measured value.
    DDS_UnsignedLong written = needed;
    if (!OVXCdrTypeCodePrint_to_string_w_format(tc, *cursor, &written, format)) {
        DDS_TypeCodeLog_exception(kToString, OVX_LOG_FAILED_TO_CONVERT_TYPE_TEMPLATE, "TypeCode to string");
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_SYSTEM);
        return false;
    }
    *cursor += needed;
    *left -= needed;
    // Declarations are separated by newlines; the last keeps its NUL.
    if (*left != 0) {
        (*cursor)[-1] = '\n';
    }
    return true;
}

// Measures, allocates, writes and logs the text of a type code.
void printToLog(const char *method, const DDS_TypeCode *tc, const DDS_TypeCodeTextFormat *format, bool idl, Ex *ex) {
    // Runs the conversion twice, once with a null buffer for the length and once to fill it. The
    // length starts at 0 because the complete mode adds to the value it is given. ex is
    // dereferenced and must not be null; idl changes the wording of the log messages and nothing
    // else.
    DDS_UnsignedLong length = 0;
    // The conversion has already logged and recorded its failure, so there is nothing to add here.
    if (!DDS_TypeCode_to_string_w_format(tc, nullptr, &length, format, ex) || *ex != DDS_TC_EXCEPTION_NONE) {
        return;
    }
    char *text = OVXOsapiHeap_allocateString(length + 1);
    if (text == nullptr) {
        if (idl) {
            DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_TYPECODE, method,
                                      OVX_LOG_OUT_OF_RESOURCES_TEMPLATE, "string for TypeCode (require %u bytes)",
                                      static_cast<unsigned>(length));
        } else {
            DDS_TypeCodeLog_exception(method, OVX_LOG_INSUFFICIENT_SPACE_FAILURE_uu, static_cast<unsigned>(length + 1),
                                      0u);
        }
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NO_MEMORY);
        return;
    }
    // The buffer has one byte more than was measured. The second conversion updates size to what
    // it used, and that value goes to the log call.
    DDS_UnsignedLong size = length + 1;
    // The text is logged only after a conversion without an error. A failed conversion keeps its
    // own code; SYSTEM is set here just for a failed log call.
    if (DDS_TypeCode_to_string_w_format(tc, text, &size, format, ex) && *ex == DDS_TC_EXCEPTION_NONE &&
        !OVXLogString_printWithParams(-1, 0, DDS_LOG_MODULE_ID, __FILE__, __LINE__, method, text, size)) {
        if (idl) {
            DDS_TypeCodeLog_exception(method, OVX_LOG_FAILED_TO_RETURN_TEMPLATE, "OVXLogString_printPlain");
        } else {
            DDS_TypeCodeLog_exception(method, OVX_LOG_ANY_FAILURE_s, "print string");
        }
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_SYSTEM);
    }
    // Reached on success and failure alike, so the buffer is freed exactly once.
    OVXOsapiHeap_freeString(text);
}

}  // namespace

extern "C" {

// With a null str the needed size is stored in str_size; with a buffer str_size is its capacity on
// entry and the bytes used on return. The simple mode prints self through the printer alone, and
// the complete mode walks its dependencies with a list of the types already seen.
DDS_C_API DDS_Boolean DDS_TypeCode_to_string_w_format(const DDS_TypeCode *self, char *str, DDS_UnsignedLong *str_size,
                                                      const DDS_TypeCodeTextFormat *format, Ex *ex) {
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    const char *bad = self == nullptr       ? "self"
                      : str_size == nullptr ? "str_size"
                      : format == nullptr   ? "format"
                                            : nullptr;
    if (bad != nullptr) {
        DDS_TypeCodeLog_exception(kToString, DDS_LOG_BAD_PARAMETER_s, bad);
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
        return DDS_BOOLEAN_FALSE;
    }
    if (!format->complete) {
        // The size on entry is kept to tell two failures apart: if the printer changed it while a
        // buffer was given, the buffer was too small; otherwise the conversion itself failed.
        const DDS_UnsignedLong given = *str_size;
        if (OVXCdrTypeCodePrint_to_string_w_format(self, str, str_size, format)) {
            return DDS_BOOLEAN_TRUE;
        }
        if (str != nullptr && *str_size != given) {
            DDS_TypeCodeLog_exception(kToString, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE, "str_size is not large enough");
            DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
        } else {
            DDS_TypeCodeLog_exception(kToString, OVX_LOG_FAILED_TO_CONVERT_TYPE_TEMPLATE, "TypeCode to string");
            DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_SYSTEM);
        }
        return DDS_BOOLEAN_FALSE;
    }
    // walk and its helpers read the exception through the pointer, so the slot has to stand in
    // when the caller passed none.
    DDS_TypeCodeExceptionSlot slot(ex);
    List *list = OVXOsapiHeap_allocateStructure<List>("DDS_TypeCodePrintList");
    if (list == nullptr) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_TYPECODE, kToString,
                                  OVX_LOG_OUT_OF_RESOURCES_TEMPLATE, "seenTypes (require %zu bytes)", sizeof(List));
        DDS_TypeCodeException_set(slot.ptr(), DDS_TC_EXCEPTION_NO_MEMORY);
        return DDS_BOOLEAN_FALSE;
    }
    *list = List{nullptr, nullptr, 0};
    ListNode *main = OVXOsapiHeap_allocateStructure<ListNode>("DDS_TypeCodePrintListNode");
    if (main == nullptr) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_TYPECODE, kToString,
                                  OVX_LOG_OUT_OF_RESOURCES_TEMPLATE, "mainType (require %zu bytes)", sizeof(ListNode));
        DDS_TypeCodeException_set(slot.ptr(), DDS_TC_EXCEPTION_NO_MEMORY);
        freeList(list);
        return DDS_BOOLEAN_FALSE;
    }
    *main = ListNode{list, nullptr, nullptr, self};
    // The list starts out holding self. A type that refers back to self is then not printed twice,
    // and self comes out once, at the end of the walk.
    list->head = list->tail = main;
    list->count = 1;
    // Kept because str_size is overwritten with the bytes used, which are the capacity minus what
    // is left.
    const DDS_UnsignedLong capacity = *str_size;
    char *cursor = str;
    // When measuring, left is a running total that starts from the caller's value, so the caller
    // has to pass 0 to get the plain length.
    DDS_UnsignedLong left = str != nullptr ? capacity : *str_size;
    const bool ok = walk(self, list, &cursor, &left, format, slot.ptr());
    // str_size is updated after a complete walk; on failure it keeps the value the caller gave.
    if (ok) {
        *str_size = str != nullptr ? capacity - left : left;
        // The main type is printed last: its NUL ends the text even when the
        // buffer is larger than the text.
        if (str != nullptr && cursor != str) {
            // In a buffer of 60 bytes with a text of 50, left is still 10 after the last
            // declaration, so walk turned byte 49 into a newline. This puts the NUL back.
            cursor[-1] = '\0';
        }
    }
    freeList(list);
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Runs the same walk with a list, cursor and remaining size held by the caller. self itself is not
// looked up in the list nor added to it, so it is printed even if it is listed; a caller that
// wants it known must add it beforehand.
DDS_C_API DDS_Boolean DDS_TypeCode_to_string_w_format_complete(const DDS_TypeCode *self, DDS_TypeCodePrintList *list,
                                                               char **cursor, DDS_UnsignedLong *left,
                                                               const DDS_TypeCodeTextFormat *format, Ex *ex) {
    DDS_TypeCodeExceptionSlot slot(ex);
    DDS_TypeCodeException_set(slot.ptr(), DDS_TC_EXCEPTION_NONE);
    const char *bad = self == nullptr     ? "self"
                      : list == nullptr   ? "list"
                      : cursor == nullptr ? "cursor"
                      : left == nullptr   ? "left"
                      : format == nullptr ? "format"
                                          : nullptr;
    if (bad != nullptr) {
        DDS_TypeCodeLog_exception("DDS_TypeCode_to_string_w_format_complete", DDS_LOG_BAD_PARAMETER_s, bad);
        DDS_TypeCodeException_set(slot.ptr(), DDS_TC_EXCEPTION_BAD_PARAM);
        return DDS_BOOLEAN_FALSE;
    }
    return walk(self, list, cursor, left, format, slot.ptr()) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_C_API DDS_Boolean DDS_TypeCode_to_string(const DDS_TypeCode *self, char *str, DDS_UnsignedLong *str_size, Ex *ex) {
    // With every field zero the complete mode is off, so the text covers self without its
    // dependencies.
    const DDS_TypeCodeTextFormat format = {0, 0, 0, DDS_BOOLEAN_FALSE};
    return DDS_TypeCode_to_string_w_format(self, str, str_size, &format, ex);
}

// Answers TRUE when an equal type of the same name is listed. Otherwise it adds self and answers
// FALSE, which is also the answer on failure, so callers need ex to tell the two apart.
DDS_C_API DDS_Boolean DDS_TypeCode_assert_tc_in_list(const DDS_TypeCode *self, DDS_TypeCodePrintList *list, Ex *ex) {
    const char *const method = "DDS_TypeCode_assert_tc_in_list";
    if (list == nullptr) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
        return DDS_BOOLEAN_FALSE;
    }
    for (ListNode *n = list->head; n != nullptr; n = n->next) {
        // Cleared for each node, so that a failed comparison with an earlier node does not
        // accompany a later match.
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
        if (self == nullptr || n->tc == nullptr) {
            DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
            continue;
        }
        DDS_Boolean equal = DDS_BOOLEAN_FALSE;
        if (!OVXCdrTypeCode_equal(self, n->tc, &equal)) {
            DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
            continue;
        }
        if (!equal) {
            continue;
        }
        DDS_UnsignedLong kind = 0;
        // A type of an unnamed kind has no name here and so matches nothing. Two types that
        // compare equal under different names both stay in the list, as each needs its own
        // declaration.
        const char *name =
            DDS_TypeCode_get_kindI(self, &kind) && OVXCdrTCKind_isNamed(kind) ? OVXCdrTypeCode_get_name(self) : nullptr;
        // A failure to read the listed type's name goes into a local, so that it does not reach
        // the caller's exception.
        Ex local = DDS_TC_EXCEPTION_NONE;
        const char *listed = DDS_TypeCode_name(n->tc, &local);
        if (name != nullptr && listed != nullptr && std::strcmp(name, listed) == 0) {
            return DDS_BOOLEAN_TRUE;
        }
    }
    // A failed comparison above is not an error of the insertion.
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    // The node keeps the pointer to self without copying the type, which must therefore live as
    // long as the list.
    ListNode *node = OVXOsapiHeap_allocateStructure<ListNode>("DDS_TypeCodePrintListNode");
    if (node == nullptr) {
        DDS_TypeCodeLog_exception(method, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE, "Allocate Inline List Node");
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NO_MEMORY);
        return DDS_BOOLEAN_FALSE;
    }
    *node = ListNode{list, list->head, nullptr, self};
    // New nodes go to the front. That does not affect the order of the printed text, which follows
    // from walk; tail changes only with the first node.
    if (list->head != nullptr) {
        list->head->prev = node;
    } else {
        list->tail = node;
    }
    list->head = node;
    list->count += 1;
    return DDS_BOOLEAN_FALSE;
}

// Without an exception pointer the steps still stop at the first failure:
// a failed measure must not be followed by a write of unknown size.
DDS_C_API void DDS_TypeCode_print(const DDS_TypeCode *self, const DDS_TypeCodeTextFormat *format, Ex *ex) {
    const char *const method = "DDS_TypeCode_print";
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    // Checked here so that the log names this method; DDS_TypeCode_to_string_w_format would report
    // the same mistake under its own name.
    if (self == nullptr || format == nullptr) {
        DDS_TypeCodeLog_exception(method, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, self == nullptr ? "self" : "format");
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
        return;
    }
    // printToLog reads the exception to decide whether to go on, hence the slot in place of a
    // possibly null ex.
    DDS_TypeCodeExceptionSlot slot(ex);
    printToLog(method, self, format, false, slot.ptr());
}

DDS_C_API void DDS_TypeCode_print_IDL(const DDS_TypeCode *self, DDS_UnsignedLong indent, Ex *ex) {
    const char *const method = "DDS_TypeCode_print_IDL";
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    if (self == nullptr) {
        DDS_TypeCodeLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "self");
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
        return;
    }
    // The caller chooses the indentation alone. The complete mode is off, so the types that self
    // depends on are not printed.
    const DDS_TypeCodeTextFormat format = {indent, 0, 0, DDS_BOOLEAN_FALSE};
    DDS_TypeCodeExceptionSlot slot(ex);
    printToLog(method, self, &format, true, slot.ptr());
}

}  // extern "C"

/* Definitions of the name/value support declared by
 * dds_c/generic/dds_c_namevalue_support_TSeq.h. Private to the library (C++):
 * the conversions reach the core's property list, heap and buffer pools.
 *
 *     DDS_NAMEVALUE_SUPPORT_DEFINE(MySeq, MyPair, API, GET_PROPAGATE,
 *                                  SET_PROPAGATE)
 *
 * GET_PROPAGATE(const T *e) gives the element's propagate flag as a number
 * and SET_PROPAGATE(T *e, v) stores one; DDS_NAMEVALUE_NO_PROPAGATE_GET and
 * DDS_NAMEVALUE_NO_PROPAGATE_SET serve elements without the flag. */
#pragma once

#include <string.h>

#include "dds_c/dds_c_string.h"
#include "dds_c/generic/dds_c_namevalue_support_TSeq.h"
#include "dds_c/generic/dds_c_sequence_TSeq.h"
#include "core/osapi/Heap.h"
#include "core/osapi/Utility.h"
#include "core/pres/Property.h"
#include "core/reda/FastBufferPool.h"

/* Generates, for a sequence of name/value pairs, the element copy, lookup, add, assert and remove
   functions and the conversions to and from the core's property list. Elements own their strings,
   and the two inline helpers carry that rule: one replaces a string, the other frees a pair and
   clears both pointers. Conversion to the core only borrows the strings, while conversion from the
   core copies them. A sequence may also work on a buffer loaned from a pool, which has to go back
   through the matching return function so that its strings are freed first. */
#define DDS_NAMEVALUE_LOG(METHOD_, TEMPLATE_, ...) \
    DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, METHOD_, TEMPLATE_, __VA_ARGS__)
/* Used where the pool has no buffer to give, which is reported as a warning while the other
   failures are logged as exceptions. In that loan function the buffer is loaned with length 0 and
   the given maximum, and then filled by the normal conversion. If the loan is refused, the buffer
   goes straight back to the pool. If the conversion fails, the loan stays in place with whatever
   was copied so far, and _return_loan_to_pool is what frees those strings and ends it. */
#define DDS_NAMEVALUE_WARN(METHOD_, TEMPLATE_, ...) \
    DDSLog_warn(DDS_SUBMODULE_MASK_INFRASTRUCTURE, METHOD_, TEMPLATE_, __VA_ARGS__)

/* Expands to a plain 0 and never touches the element, so the type needs no such field. Conversion
   to the core therefore stores propagate as 0 for these elements. A core property with propagate 1
   that is converted into such a sequence and back again comes out with 0. */
#define DDS_NAMEVALUE_NO_PROPAGATE_GET(e_) 0
/* Drops the value but still evaluates both arguments once, as a single void expression, so it can
   stand as a statement wherever a real setter would. A setter supplied for elements with the flag
   must accept the numeric result of the getter as well as the boolean that conversion from the
   core passes, where any nonzero propagate has become true. */
#define DDS_NAMEVALUE_NO_PROPAGATE_SET(e_, v_) ((void)(e_), (void)(v_))

/* The growth rule: a full sequence grows by 10; beyond this length it does
 * not grow, so that length + 10 stays representable. */
#define DDS_NAMEVALUE_GROWTH_STEP 10
/* Worked out: 0x7ffffff5 is 2147483637, and adding 10 gives 2147483647, the largest signed 32-bit
   value. The add path refuses only lengths above this limit, because one more would overflow in
   signed arithmetic. Below it, a sequence of length 16 asks for length 17 and offers 26 as the new
   maximum. If a later step of the add fails, the length is set back to 16, so the half-made
   element does not remain visible. A null sequence is rejected in the same test and gives
   DDS_RETCODE_ERROR. */
#define DDS_NAMEVALUE_GROWABLE_LENGTH_MAX 0x7ffffff5

/* Makes *slot a copy of source (NULL source: NULL). Returns 0 when the copy
 * could not be made (the slot keeps its string). */
static inline int DDS_NameValue_copyStringI(char **slot, const char *source, const char *method) {
    /* Kept as size_t because strlen returns that type; it is narrowed to int only for the log
       message, after a range check. */
    size_t length;
    if (source == NULL) {
        /* Freeing and clearing belong together: a slot left pointing at freed memory would be
           freed a second time by the next replacement or by DDS_NameValue_freeStringsI. */
        DDS_String_free(*slot);
        *slot = NULL;
        /* A NULL source counts as success, so callers that require a string must test for it
           themselves. The element copy checks from->name and from->value before calling.
           Conversion from the core passes a literal NULL on purpose to empty the slot of a
           property that lacks its name or value, ignores this result, and then returns a failure
           code of its own. */
        return 1;
    }
    /* Must stay below the NULL branch, since strlen needs a real string. The length is measured
       once and serves both the replacement and the failure message. */
    length = strlen(source);
    /* The slot is passed by address so that its pointer can be exchanged. What a failure means for
       the rest of the element is up to the caller. The element copy frees both strings of the
       target, so it ends with NULL name and value instead of a mix of old and new. Conversion from
       the core returns at once: with 5 properties and a failure at index 2, elements 0 and 1 are
       already converted and the length is already 5, so the contents must not be taken as a
       complete result. */
    if (!OVXOsapiUtility_strReplaceSized(slot, source, length)) {
        /* The message takes an int, so a length that does not fit is shown as -1: 20 is logged as
           20, while 3000000000 is logged as -1 and not as a wrapped number. */
        DDS_NAMEVALUE_LOG(method, OVX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRING_d, length > 0x7fffffffu ? -1 : (int)length);
        return 0;
    }
    /* From here on the slot owns a string independent of source. That is why a core property list
       may be released once it has been converted, whereas a list made by _to_presentation_sequence
       still points into the sequence. That sequence must keep its strings unchanged for as long as
       the core list is in use. */
    return 1;
}

/* Takes the two fields by address because the element type is known only inside the macro. It
   cleans up after a failed element copy or add, empties the slot being removed, and empties a
   loaned buffer before it returns to its pool. The cleared pointers matter in each case: the slot
   stays in memory and can be filled again, and a later replacement or free would otherwise act on
   strings that are already gone. */
static inline void DDS_NameValue_freeStringsI(char **name, char **value) {
    /* Only strings owned by the slot may come here. The entries that _to_presentation_sequence
       writes hold the same pointers as the sequence elements, so freeing them through this helper
       would leave the sequence with dangling names and values. For such a list, only the elements
       array was allocated by the conversion. */
    DDS_String_free(*name);
    /* Name and value are released together even if just one of them was set, so an element whose
       name was copied before its value failed needs no special handling. */
    DDS_String_free(*value);
    *name = NULL;
    *value = NULL;
}

/* Every generated function takes its name from TSEQ_, and the same token is turned into text for
   log messages. Names are compared exactly, and lookup returns the first match as a pointer into
   the sequence, not a copy. Removal moves string pointers down instead of copying: taking B out of
   A, B, C, D frees B, shifts C and D, sets the last slot to NULL and shortens the length to 3.
   Clearing each source slot keeps two elements from owning one string. An unknown name gives
   DDS_RETCODE_PRECONDITION_NOT_MET, as does adding a name that already exists. */
#define DDS_NAMEVALUE_SUPPORT_DEFINE(TSEQ_, T_, API_, GET_PROPAGATE_, SET_PROPAGATE_)                                 \
    API_ T_ *TSEQ_##_copy_element(T_ *to, const T_ *from) {                                                           \
        static const char *const METHOD_NAME = #TSEQ_ "_copy_element";                                                \
        if (to == NULL || from == NULL) {                                                                             \
            DDS_NAMEVALUE_LOG(METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, to == NULL ? "to" : "from");                      \
            return NULL;                                                                                              \
        }                                                                                                             \
        if (from->name == NULL) {                                                                                     \
            DDS_NAMEVALUE_LOG(METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "from->name");                                    \
        } else if (DDS_NameValue_copyStringI(&to->name, from->name, METHOD_NAME)) {                                   \
            if (from->value == NULL) {                                                                                \
                DDS_NAMEVALUE_LOG(METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "from->value");                               \
            } else if (DDS_NameValue_copyStringI(&to->value, from->value, METHOD_NAME)) {                             \
                SET_PROPAGATE_(to, GET_PROPAGATE_(from));                                                             \
                return to;                                                                                            \
            }                                                                                                         \
        }                                                                                                             \
        DDS_NameValue_freeStringsI(&to->name, &to->value);                                                            \
        return NULL;                                                                                                  \
    }                                                                                                                 \
    API_ T_ *TSEQ_##_lookup_element(const TSEQ_ *self, const char *name) {                                            \
        static const char *const METHOD_NAME = #TSEQ_ "_lookup_element";                                              \
        DDS_Long length;                                                                                              \
        DDS_Long i;                                                                                                   \
        if (name == NULL) {                                                                                           \
            DDS_NAMEVALUE_LOG(METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "name");                                          \
            return NULL;                                                                                              \
        }                                                                                                             \
        length = TSEQ_##_get_length(self);                                                                            \
        for (i = 0; i < length; ++i) {                                                                                \
            T_ *element = TSEQ_##_get_reference(self, i);                                                             \
            if (element == NULL) {                                                                                    \
                DDS_NAMEVALUE_LOG(METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "get reference");                               \
                return NULL;                                                                                          \
            }                                                                                                         \
            if (element->name == NULL) {                                                                              \
                return NULL;                                                                                          \
            }                                                                                                         \
            if (strcmp(element->name, name) == 0) {                                                                   \
                return element;                                                                                       \
            }                                                                                                         \
        }                                                                                                             \
        return NULL;                                                                                                  \
    }                                                                                                                 \
    DDS_ReturnCode_t TSEQ_##_add_or_assert_elementI(TSEQ_ *self, T_ **out, const char *name, const char *value,       \
                                                    DDS_Boolean is_add, const char *caller) {                         \
        T_ *element;                                                                                                  \
        DDS_Long length;                                                                                              \
        if (out != NULL) {                                                                                            \
            *out = NULL;                                                                                              \
        }                                                                                                             \
        if (name == NULL || value == NULL) {                                                                          \
            DDS_NAMEVALUE_LOG(caller, DDS_LOG_BAD_PARAMETER_s, name == NULL ? "name" : "value");                      \
            return DDS_RETCODE_BAD_PARAMETER;                                                                         \
        }                                                                                                             \
        element = TSEQ_##_lookup_element(self, name);                                                                 \
        if (element != NULL) {                                                                                        \
            if (is_add) {                                                                                             \
                DDS_NAMEVALUE_LOG(caller, DDS_LOG_SEQUENCE_ELEMENT_ALREADY_EXISTS_s, name);                           \
                return DDS_RETCODE_PRECONDITION_NOT_MET;                                                              \
            }                                                                                                         \
            if (DDS_String_replace(&element->value, value) == NULL) {                                                 \
                DDS_NAMEVALUE_LOG(caller, DDS_LOG_OUT_OF_RESOURCES_s, "value");                                       \
                return DDS_RETCODE_OUT_OF_RESOURCES;                                                                  \
            }                                                                                                         \
            if (out != NULL) {                                                                                        \
                *out = element;                                                                                       \
            }                                                                                                         \
            return DDS_RETCODE_OK;                                                                                    \
        }                                                                                                             \
        length = TSEQ_##_get_length(self);                                                                            \
        if (self == NULL || length > DDS_NAMEVALUE_GROWABLE_LENGTH_MAX ||                                             \
            !TSEQ_##_ensure_length(self, length + 1, length + DDS_NAMEVALUE_GROWTH_STEP)) {                           \
            DDS_NAMEVALUE_LOG(caller, DDS_LOG_SET_FAILURE_s, "length");                                               \
            return DDS_RETCODE_ERROR;                                                                                 \
        }                                                                                                             \
        element = TSEQ_##_get_reference(self, length);                                                                \
        if (element == NULL) {                                                                                        \
            DDS_NAMEVALUE_LOG(caller, DDS_LOG_GET_FAILURE_s, "reference");                                            \
            TSEQ_##_set_length(self, length);                                                                         \
            return DDS_RETCODE_ERROR;                                                                                 \
        }                                                                                                             \
        if (DDS_String_replace(&element->name, name) == NULL || DDS_String_replace(&element->value, value) == NULL) { \
            DDS_NAMEVALUE_LOG(caller, DDS_LOG_OUT_OF_RESOURCES_s,                                                     \
                              element->name == NULL || strcmp(element->name, name) != 0 ? "name" : "value");          \
            DDS_NameValue_freeStringsI(&element->name, &element->value);                                              \
            TSEQ_##_set_length(self, length);                                                                         \
            return DDS_RETCODE_OUT_OF_RESOURCES;                                                                      \
        }                                                                                                             \
        if (out != NULL) {                                                                                            \
            *out = element;                                                                                           \
        }                                                                                                             \
        return DDS_RETCODE_OK;                                                                                        \
    }                                                                                                                 \
    DDS_ReturnCode_t TSEQ_##_remove_elementI(TSEQ_ *self, const char *name, const char *caller) {                     \
        DDS_Long length;                                                                                              \
        DDS_Long i;                                                                                                   \
        DDS_Long j;                                                                                                   \
        if (name == NULL) {                                                                                           \
            DDS_NAMEVALUE_LOG(caller, DDS_LOG_BAD_PARAMETER_s, "name");                                               \
            return DDS_RETCODE_BAD_PARAMETER;                                                                         \
        }                                                                                                             \
        length = TSEQ_##_get_length(self);                                                                            \
        for (i = 0; i < length; ++i) {                                                                                \
            T_ *element = TSEQ_##_get_reference(self, i);                                                             \
            if (element == NULL) {                                                                                    \
                DDS_NAMEVALUE_LOG(caller, DDS_LOG_GET_FAILURE_s, "reference");                                        \
                return DDS_RETCODE_ERROR;                                                                             \
            }                                                                                                         \
            if (element->name == NULL || strcmp(element->name, name) != 0) {                                          \
                continue;                                                                                             \
            }                                                                                                         \
            DDS_NameValue_freeStringsI(&element->name, &element->value);                                              \
            for (j = i + 1; j < length; ++j) {                                                                        \
                T_ *to = TSEQ_##_get_reference(self, j - 1);                                                          \
                T_ *from = TSEQ_##_get_reference(self, j);                                                            \
                if (to == NULL || from == NULL) {                                                                     \
                    DDS_NAMEVALUE_LOG(caller, DDS_LOG_GET_FAILURE_s, "reference");                                    \
                    return DDS_RETCODE_ERROR;                                                                         \
                }                                                                                                     \
                to->name = from->name;                                                                                \
                to->value = from->value;                                                                              \
                SET_PROPAGATE_(to, GET_PROPAGATE_(from));                                                             \
                from->name = NULL;                                                                                    \
                from->value = NULL;                                                                                   \
            }                                                                                                         \
            if (!TSEQ_##_set_length(self, length - 1)) {                                                              \
                DDS_NAMEVALUE_LOG(caller, DDS_LOG_SET_FAILURE_s, "length");                                           \
                return DDS_RETCODE_ERROR;                                                                             \
            }                                                                                                         \
            return DDS_RETCODE_OK;                                                                                    \
        }                                                                                                             \
        return DDS_RETCODE_PRECONDITION_NOT_MET;                                                                      \
    }                                                                                                                 \
    API_ DDS_Long TSEQ_##_to_presentation_sequence(const TSEQ_ *self, struct PRESSequenceProperty *core) {            \
        static const char *const METHOD_NAME = #TSEQ_ "_to_presentation_sequence";                                    \
        DDS_Long length = TSEQ_##_get_length(self);                                                                   \
        DDS_Long maximum;                                                                                             \
        PRESProperty *elements;                                                                                       \
        DDS_Long i;                                                                                                   \
        if (core == NULL) {                                                                                           \
            DDS_NAMEVALUE_LOG(METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "core");                                          \
            return DDS_NAMEVALUE_CONVERSION_FAILED;                                                                   \
        }                                                                                                             \
        core->stringBuffer = NULL;                                                                                    \
        core->stringBufferSize = 0;                                                                                   \
        if (length == 0) {                                                                                            \
            core->maximum = 0;                                                                                        \
            core->length = 0;                                                                                         \
            core->elements = NULL;                                                                                    \
            return DDS_NAMEVALUE_CONVERSION_OK;                                                                       \
        }                                                                                                             \
        maximum = TSEQ_##_get_maximum(self);                                                                          \
        elements = OVXOsapiHeap_allocateArray<PRESProperty>((size_t)maximum, "PRESProperty");                         \
        if (elements == NULL) {                                                                                       \
            DDS_NAMEVALUE_LOG(METHOD_NAME, OVX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_ARRAY_dd, maximum,                        \
                              (int)sizeof(PRESProperty));                                                             \
            return DDS_NAMEVALUE_CONVERSION_FAILED;                                                                   \
        }                                                                                                             \
        memset(elements, 0, sizeof(PRESProperty) * (size_t)maximum);                                                  \
        core->maximum = maximum;                                                                                      \
        core->length = length;                                                                                        \
        core->elements = elements;                                                                                    \
        for (i = 0; i < length; ++i) {                                                                                \
            const T_ *element = TSEQ_##_get_reference(self, i);                                                       \
            if (element == NULL) {                                                                                    \
                DDS_NAMEVALUE_LOG(METHOD_NAME, DDS_LOG_GET_FAILURE_s, "reference of source");                         \
                return DDS_NAMEVALUE_CONVERSION_FAILED;                                                               \
            }                                                                                                         \
            elements[i].name = element->name;                                                                         \
            elements[i].value = element->value;                                                                       \
            elements[i].propagate = (DDS_Long)(GET_PROPAGATE_(element));                                              \
        }                                                                                                             \
        return DDS_NAMEVALUE_CONVERSION_OK;                                                                           \
    }                                                                                                                 \
    API_ DDS_Long TSEQ_##_from_presentation_sequence(TSEQ_ *self, const struct PRESSequenceProperty *core) {          \
        static const char *const METHOD_NAME = #TSEQ_ "_from_presentation_sequence";                                  \
        DDS_Long n;                                                                                                   \
        DDS_Long i;                                                                                                   \
        if (self == NULL || core == NULL || (core->length > 0 && core->elements == NULL)) {                           \
            DDS_NAMEVALUE_LOG(METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, self == NULL ? "self" : "core");                  \
            return DDS_NAMEVALUE_CONVERSION_FAILED;                                                                   \
        }                                                                                                             \
        n = core->length;                                                                                             \
        if ((const void *)core->elements == (const void *)TSEQ_##_get_contiguous_bufferI(self) &&                     \
            core->maximum == TSEQ_##_get_maximum(self) && n == TSEQ_##_get_length(self)) {                            \
            return DDS_NAMEVALUE_CONVERSION_OK;                                                                       \
        }                                                                                                             \
        if (n == 0) {                                                                                                 \
            if (!TSEQ_##_set_length(self, 0)) {                                                                       \
                DDS_NAMEVALUE_LOG(METHOD_NAME, DDS_LOG_SET_FAILURE_s, "length to 0");                                 \
                return DDS_NAMEVALUE_CONVERSION_FAILED;                                                               \
            }                                                                                                         \
            return DDS_NAMEVALUE_CONVERSION_OK;                                                                       \
        }                                                                                                             \
        if (TSEQ_##_has_ownership(self)) {                                                                            \
            if (core->maximum < n || !TSEQ_##_ensure_length(self, n, core->maximum)) {                                \
                DDS_NAMEVALUE_LOG(METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "not enough space to store sequence");          \
                return DDS_NAMEVALUE_CONVERSION_FAILED;                                                               \
            }                                                                                                         \
        } else {                                                                                                      \
            if (TSEQ_##_get_maximum(self) < n) {                                                                      \
                DDS_NAMEVALUE_LOG(METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "not enough space in sequence");                \
                return DDS_NAMEVALUE_CONVERSION_FAILED;                                                               \
            }                                                                                                         \
            if (!TSEQ_##_set_length(self, n)) {                                                                       \
                DDS_NAMEVALUE_LOG(METHOD_NAME, DDS_LOG_SET_FAILURE_s, "length of destination");                       \
                return DDS_NAMEVALUE_CONVERSION_FAILED;                                                               \
            }                                                                                                         \
        }                                                                                                             \
        for (i = 0; i < n; ++i) {                                                                                     \
            T_ *element = TSEQ_##_get_reference(self, i);                                                             \
            const PRESProperty *from = &core->elements[i];                                                            \
            if (element == NULL) {                                                                                    \
                DDS_NAMEVALUE_LOG(METHOD_NAME, DDS_LOG_GET_FAILURE_s, "reference of destination");                    \
                return DDS_NAMEVALUE_CONVERSION_FAILED;                                                               \
            }                                                                                                         \
            if (from->name == NULL) {                                                                                 \
                DDS_NameValue_copyStringI(&element->name, NULL, METHOD_NAME);                                         \
                DDS_NAMEVALUE_LOG(METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "from->name");                                \
                return DDS_RETCODE_OUT_OF_RESOURCES;                                                                  \
            }                                                                                                         \
            if (!DDS_NameValue_copyStringI(&element->name, from->name, METHOD_NAME)) {                                \
                return DDS_RETCODE_OUT_OF_RESOURCES;                                                                  \
            }                                                                                                         \
            if (from->value == NULL) {                                                                                \
                DDS_NameValue_copyStringI(&element->value, NULL, METHOD_NAME);                                        \
                DDS_NAMEVALUE_LOG(METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "from->value");                               \
                return DDS_RETCODE_OUT_OF_RESOURCES;                                                                  \
            }                                                                                                         \
            if (!DDS_NameValue_copyStringI(&element->value, from->value, METHOD_NAME)) {                              \
                return DDS_RETCODE_OUT_OF_RESOURCES;                                                                  \
            }                                                                                                         \
            SET_PROPAGATE_(element, from->propagate != 0);                                                            \
        }                                                                                                             \
        return DDS_NAMEVALUE_CONVERSION_OK;                                                                           \
    }                                                                                                                 \
    API_ DDS_Boolean TSEQ_##_from_presentation_sequence_loan_from_pool(                                               \
        TSEQ_ *self, const struct PRESSequenceProperty *core, struct REDAFastBufferPool *pool, DDS_Long maximum) {    \
        static const char *const METHOD_NAME = #TSEQ_ "_from_presentation_sequence_loan_from_pool";                   \
        T_ *buffer = (T_ *)REDAFastBufferPool_getBufferWithSize(pool, -1);                                            \
        if (buffer == NULL) {                                                                                         \
            DDS_NAMEVALUE_WARN(METHOD_NAME, DDS_LOG_OUT_OF_RESOURCES_s, "element buffer pool");                       \
            return DDS_BOOLEAN_FALSE;                                                                                 \
        }                                                                                                             \
        if (!TSEQ_##_loan_contiguous(self, buffer, 0, maximum)) {                                                     \
            DDS_NAMEVALUE_LOG(METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "loan contiguous from element buffer");             \
            REDAFastBufferPool_returnBuffer(pool, buffer);                                                            \
            return DDS_BOOLEAN_FALSE;                                                                                 \
        }                                                                                                             \
        if (TSEQ_##_from_presentation_sequence(self, core) != DDS_NAMEVALUE_CONVERSION_OK) {                          \
            DDS_NAMEVALUE_LOG(METHOD_NAME, DDS_LOG_GET_FAILURE_s, "sequence");                                        \
            return DDS_BOOLEAN_FALSE;                                                                                 \
        }                                                                                                             \
        return DDS_BOOLEAN_TRUE;                                                                                      \
    }                                                                                                                 \
    /* Every slot up to the maximum is emptied, not only those within the length:                                     \
     * a loan whose length was shortened still holds the strings beyond it. */                                        \
    API_ void TSEQ_##_return_loan_to_pool(TSEQ_ *self, struct REDAFastBufferPool *pool) {                             \
        static const char *const METHOD_NAME = #TSEQ_ "_return_loan_to_pool";                                         \
        T_ *buffer;                                                                                                   \
        DDS_Long i;                                                                                                   \
        if (self == NULL) {                                                                                           \
            return;                                                                                                   \
        }                                                                                                             \
        if (self->init_marker != DDS_SEQUENCE_MAGIC_NUMBER) {                                                         \
            TSEQ_##_initialize(self);                                                                                 \
            return;                                                                                                   \
        }                                                                                                             \
        buffer = self->contiguous_buffer;                                                                             \
        if (buffer == NULL || self->owned) {                                                                          \
            return;                                                                                                   \
        }                                                                                                             \
        for (i = 0; i < self->maximum; ++i) {                                                                         \
            DDS_NameValue_freeStringsI(&buffer[i].name, &buffer[i].value);                                            \
        }                                                                                                             \
        if (!TSEQ_##_unloan(self)) {                                                                                  \
            DDS_NAMEVALUE_LOG(METHOD_NAME, DDS_LOG_SET_FAILURE_s, "unloan contiguous buffer");                        \
            return;                                                                                                   \
        }                                                                                                             \
        REDAFastBufferPool_returnBuffer(pool, buffer);                                                                \
    }

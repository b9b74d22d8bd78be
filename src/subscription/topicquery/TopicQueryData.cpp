// The value types of topic queries, as far as their sequences hold them,
// and the sequences of topic queries and of those values.
#include "core/log/CommonTemplates.h"
#include "dds_c/dds_c_string.h"
#include "dds_c/dds_c_subscription_topic_query.h"
#include "src/runtime/Arguments.h"
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"

namespace {

// Creates, resets, copies and releases the selection and data values of topic queries, and
// instantiates the sequence types built on them. Initialization has two modes, picked by the
// allocation parameters: fresh memory gets new strings, while a value already in use has its
// strings emptied in place. The data functions hand the nested selection to the selection
// functions and deal with their own topic name themselves. Strings belong to the value that holds
// them, so a copy duplicates the text. A value must be initialized before it is copied into or
// finalized.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_SUBSCRIPTION;

// A new empty string in *slot (allocate), or the one there emptied (reset,
// a NULL one left NULL).
bool emptyString(char **slot, bool allocate) {
    // In allocate mode the old pointer is overwritten without being freed, so the slot must not
    // own a string at that moment.
    if (allocate) {
        *slot = DDS_String_alloc(0);
        return *slot != nullptr;
    }
    if (*slot != nullptr) {
        (*slot)[0] = '\0';
    }
    return true;
}

// A string replaced by a copy of src, or freed when src is NULL.
bool copyString(char **dst, const char *src) {
    // An absent source has to clear the destination too; otherwise copying a selection without a
    // filter class name would leave the old name in place.
    if (src == nullptr) {
        DDS_String_free(*dst);
        *dst = nullptr;
        return true;
    }
    return DDS_String_replace(dst, src) != nullptr;
}

// Releases a selection; its filter class name (optional) only when params
// deletes optional members.
void releaseSelection(DDS_TopicQuerySelection *self, const DDS_TypeDeallocationParams_t *params) {
    // A class name that is kept here stays set, so a later initialization without allocation can
    // still empty or free it.
    if (params->delete_optional_members) {
        DDS_String_free(self->filter_class_name);
        self->filter_class_name = nullptr;
    }
    DDS_String_free(self->filter_expression);
    self->filter_expression = nullptr;
    DDS_StringSeq_finalize(&self->filter_parameters);
}

// A failed initialization releases what it made: a sequence drops a slot
// whose initialization failed without releasing it.
DDS_Boolean initializeData(DDS_TopicQueryData *self, const DDS_TypeAllocationParams_t *params) {
    // The selection goes first and cleans up after itself on failure, so this early return has
    // nothing to release.
    if (!DDS_TopicQuerySelection_initialize_w_params(&self->topic_query_selection, params)) {
        return DDS_BOOLEAN_FALSE;
    }
    self->sync_sequence_number = DDS_SequenceNumber_t{0, 0};
    self->original_related_reader_guid = DDS_GUID_t{};
    if (params->allocate_memory) {
        self->topic_name = nullptr;
    }
    // The selection is complete by now, so when the topic name cannot be allocated the whole value
    // is finalized and not the name alone.
    if (!emptyString(&self->topic_name, params->allocate_memory != DDS_BOOLEAN_FALSE)) {
        DDS_TopicQueryData_finalize(self);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void releaseData(DDS_TopicQueryData *self, const DDS_TypeDeallocationParams_t *params) {
    releaseSelection(&self->topic_query_selection, params);
    DDS_String_free(self->topic_name);
    self->topic_name = nullptr;
}

// A comma expression, so that the assignment also yields the true result an element initializer
// must return. The parameters are ignored, because an enum value owns no memory.
#define TOPIC_QUERY_KIND_INITIALIZE(e_, params_) \
    (*(e_) = DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT, DDS_BOOLEAN_TRUE)

}  // namespace

// Prepares a selection in either mode; false means a missing argument or a failed string
// allocation. With allocate_memory set the former contents are treated as raw memory. Without it
// self must already be initialized, because its strings and sequence are reused.
extern "C" DDS_C_API DDS_Boolean DDS_TopicQuerySelection_initialize_w_params(DDS_TopicQuerySelection *self,
                                                                             const DDS_TypeAllocationParams_t *params) {
    static const char *const METHOD_NAME = "DDS_TopicQuerySelection_initialize_w_params";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(params, kSubmodule, METHOD_NAME, "params")) {
        return DDS_BOOLEAN_FALSE;
    }
    const bool allocate = params->allocate_memory != DDS_BOOLEAN_FALSE;
    if (allocate) {
        self->filter_class_name = nullptr;
        self->filter_expression = nullptr;
        DDS_StringSeq_initialize(&self->filter_parameters);
    } else {
        DDS_StringSeq_set_length(&self->filter_parameters, 0);
    }
    self->kind = DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT;
    bool ok = emptyString(&self->filter_expression, allocate);
    // Without optional members the class name ends as NULL in both modes. A reused selection may
    // own an old name, which is freed first; in fresh memory the pointer was set to NULL above.
    if (!params->allocate_optional_members) {
        if (!allocate) {
            DDS_String_free(self->filter_class_name);
        }
        self->filter_class_name = nullptr;
    } else if (ok) {
        ok = emptyString(&self->filter_class_name, allocate && self->filter_class_name == nullptr);
    }
    // emptyString fails in allocate mode alone, so what is released here was made by this very
    // call.
    if (!ok && allocate) {
        DDS_TopicQuerySelection_finalize(self);
    }
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

extern "C" DDS_C_API DDS_Boolean DDS_TopicQuerySelection_initialize(DDS_TopicQuerySelection *self) {
    const DDS_TypeAllocationParams_t params = DDS_TYPE_ALLOCATION_PARAMS_INITIALIZER;
    return DDS_TopicQuerySelection_initialize_w_params(self, &params);
}

extern "C" DDS_C_API void DDS_TopicQuerySelection_finalize(DDS_TopicQuerySelection *self) {
    const DDS_TypeDeallocationParams_t params = DDS_TYPE_DEALLOCATION_PARAMS_INITIALIZER;
    if (self != nullptr) {
        releaseSelection(self, &params);
    }
}

// Makes a deep copy into an initialized selection. Copying a selection onto itself returns early,
// before a string would be replaced from its own memory.
extern "C" DDS_C_API DDS_Boolean DDS_TopicQuerySelection_copy(DDS_TopicQuerySelection *self,
                                                              const DDS_TopicQuerySelection *src) {
    if (self == nullptr || src == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (self == src) {
        return DDS_BOOLEAN_TRUE;
    }
    // The first failing step stops the chain. Members copied before it keep their new values,
    // while kind changes only after the whole chain succeeds.
    const bool ok = copyString(&self->filter_class_name, src->filter_class_name) &&
                    copyString(&self->filter_expression, src->filter_expression) &&
                    DDS_StringSeq_copy(&self->filter_parameters, &src->filter_parameters) != nullptr;
    if (ok) {
        self->kind = src->kind;
    }
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

extern "C" DDS_C_API DDS_Boolean DDS_TopicQueryData_initialize(DDS_TopicQueryData *self) {
    if (DDS_Argument_isMissingI(self, kSubmodule, "DDS_TopicQueryData_initialize", "self")) {
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_TypeAllocationParams_t params = DDS_TYPE_ALLOCATION_PARAMS_INITIALIZER;
    return initializeData(self, &params);
}

extern "C" DDS_C_API void DDS_TopicQueryData_finalize(DDS_TopicQueryData *self) {
    const DDS_TypeDeallocationParams_t params = DDS_TYPE_DEALLOCATION_PARAMS_INITIALIZER;
    if (self != nullptr) {
        releaseData(self, &params);
    }
}

extern "C" DDS_C_API DDS_Boolean DDS_TopicQueryData_copy(DDS_TopicQueryData *self, const DDS_TopicQueryData *src) {
    if (self == nullptr || src == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (self == src) {
        return DDS_BOOLEAN_TRUE;
    }
    // The parts that can fail come first; the fixed-size values below are assigned once no failure
    // is possible any more.
    if (!DDS_TopicQuerySelection_copy(&self->topic_query_selection, &src->topic_query_selection) ||
        !copyString(&self->topic_name, src->topic_name)) {
        return DDS_BOOLEAN_FALSE;
    }
    self->sync_sequence_number = src->sync_sequence_number;
    self->original_related_reader_guid = src->original_related_reader_guid;
    return DDS_BOOLEAN_TRUE;
}

// The query sequence holds pointers and uses the plain element operations, so it does not delete
// the queries it refers to. The selection and data sequences pass the functions that take
// parameters, which lets the allocation and deallocation choices of the sequence reach the strings
// inside each element.
DDS_SEQUENCE_DEFINE(DDS_TopicQuerySeq, DDS_TopicQuery *, DDS_C_API, DDS_SEQUENCE_PLAIN_INITIALIZE,
                    DDS_SEQUENCE_PLAIN_FINALIZE, DDS_SEQUENCE_PLAIN_COPY)
DDS_SEQUENCE_DEFINE(DDS_TopicQuerySelectionKindSeq, DDS_TopicQuerySelectionKind, DDS_C_API, TOPIC_QUERY_KIND_INITIALIZE,
                    DDS_SEQUENCE_PLAIN_FINALIZE, DDS_SEQUENCE_PLAIN_COPY)
DDS_SEQUENCE_DEFINE(DDS_TopicQuerySelectionSeq, DDS_TopicQuerySelection, DDS_C_API,
                    DDS_TopicQuerySelection_initialize_w_params, releaseSelection, DDS_TopicQuerySelection_copy)
DDS_SEQUENCE_DEFINE(DDS_TopicQueryDataSeq, DDS_TopicQueryData, DDS_C_API, initializeData, releaseData,
                    DDS_TopicQueryData_copy)

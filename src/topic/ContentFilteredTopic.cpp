// Content-filtered topics: creation over a related topic of the same
// participant with a registered filter class, the expression and
// parameters (compiled through the class and recompiled on every change),
// deletion, and the multitopics that participants refuse to create.
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>

#include "core/log/CommonTemplates.h"
#include "core/osapi/thread/ActivityContext.h"
#include "core/reda/LockOrder.h"
#include "dds_c/dds_c_string.h"
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"
#include "src/infrastructure/entity/ParticipantHead.h"
#include "src/runtime/Arguments.h"
#include "src/runtime/CallbackGuard.h"
#include "src/topic/ContentFilterRegistry.h"
#include "src/topic/TopicImpl.h"
#include "src/infrastructure/entity/Entity.h"

// Creates, changes and evaluates filters placed over a topic. A filter's text is checked, put in
// the form its class expects, compiled, and kept as a shared program beside the expression and
// parameters it came from. Evaluation takes its own reference to that program under the record's
// mutex and runs it unlocked, so a change can swap in a new program meanwhile. The list of
// attached readers belongs to the participant's entity lock, and a change is passed on to those
// readers after the swap. A record must be finished with its program before it gives back its use
// of the filter class, because destroying a program calls into that class.
DDS_SEQUENCE_DEFINE(DDS_ContentFilteredTopicSeq, DDS_ContentFilteredTopic *, DDS_C_API, DDS_SEQUENCE_PLAIN_INITIALIZE,
                    DDS_SEQUENCE_PLAIN_FINALIZE, DDS_SEQUENCE_PLAIN_COPY)

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_TOPIC;
// Counted without the terminator and inclusive: a name of 255 characters is accepted and one of
// 256 is refused.
constexpr std::size_t kNameMaxLength = 255;
constexpr const char *kSqlFilter = "DDSSQL";
constexpr const char *kStringMatchFilter = "DDSSTRINGMATCH";

bool isStringMatch(const char *className) { return std::strcmp(className, kStringMatchFilter) == 0; }

// A NULL element cannot be copied or handed to a filter class as a string, so creation and every
// change of parameters look for one before any text is prepared. An empty sequence passes, since
// the loop never runs.
bool hasNullParameter(const DDS_StringSeq *parameters) {
    for (DDS_Long i = 0; i < DDS_StringSeq_get_length(parameters); ++i) {
        if (DDS_StringSeq_get(parameters, i) == nullptr) {
            return true;
        }
    }
    return false;
}

// Only the upper bound needs testing. A sequence exactly as long as
// DDS_CONTENTFILTEREDTOPIC_MAX_PARAMETERS passes. The refusal is logged here under the caller's
// method name, so callers just return.
bool tooManyParameters(const DDS_StringSeq *parameters, const char *method) {
    if (DDS_StringSeq_get_length(parameters) > DDS_CONTENTFILTEREDTOPIC_MAX_PARAMETERS) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, "filter_parameters length not in range [0,100]");
        return true;
    }
    return false;
}

// An expression and its parameters as the filter class sees them: the
// string-match class gets its rewritten form. The strings are owned here.
struct FilterText {
    std::string expression;
    // Must start from the initializer, because the destructor finalizes it even when prepare
    // failed or was never called.
    DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;

    FilterText() = default;
    // Copying is forbidden because a member-wise copy would share the sequence's strings, and both
    // destructors would then free them.
    FilterText(const FilterText &) = delete;
    FilterText &operator=(const FilterText &) = delete;
    ~FilterText() { DDS_StringSeq_finalize(&parameters); }

    // OUT_OF_RESOURCES when memory ran out.
    DDS_ReturnCode_t prepare(const char *className, const char *expr, const DDS_StringSeq *params) {
        // The std::string work below can throw, and the callers sit behind C entry points that
        // report by return code. The exception is turned into a code here; whatever was half built
        // is released by the destructor.
        try {
            return prepareOrThrow(className, expr, params);
        } catch (const std::bad_alloc &) {
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
    }

    DDS_ReturnCode_t prepareOrThrow(const char *className, const char *expr, const DDS_StringSeq *params) {
        // Every class but the string-match one receives the caller's text unchanged, with its own
        // copy of the parameters.
        if (!isStringMatch(className)) {
            expression = expr;
            return DDS_StringSeq_copy(&parameters, params) != nullptr ? DDS_RETCODE_OK : DDS_RETCODE_OUT_OF_RESOURCES;
        }
        // Receives the single parameter that the rewritten expression refers to. However many
        // parameters the caller passed, the string-match class ends up with exactly one.
        std::string parameter;
        const DDS_ReturnCode_t rewritten =
            DDS_ContentFilteredTopic_rewrite_string_matchI(expr, params, &expression, &parameter);
        if (rewritten != DDS_RETCODE_OK) {
            return rewritten;
        }
        // Gives the sequence length 1 and room for 1, so that the reference to element 0 taken
        // below is valid.
        if (!DDS_StringSeq_ensure_length(&parameters, 1, 1)) {
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        // Duplicated with the library's string allocator, because the sequence later releases its
        // elements itself and cannot take over memory held by a std::string.
        char *copy = DDS_String_dup(parameter.c_str());
        if (copy == nullptr) {
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        // The slot may already hold a string once the length is set, so that string is released
        // before its pointer is overwritten. This happens after the duplicate succeeded, so a
        // failure leaves the sequence unchanged.
        DDS_String_free(*DDS_StringSeq_get_reference(&parameters, 0));
        *DDS_StringSeq_get_reference(&parameters, 0) = copy;
        return DDS_RETCODE_OK;
    }

    // Compiles through the class; status 0 on success.
    void *compile(DDS_ContentFilterInternal *filter, const DDS_TypeCode *typeCode, const char *typeName,
                  DDS_Long *status) const {
        const DDS_Long count = DDS_StringSeq_get_length(&parameters);
        // With no parameters the class gets a null array and a count of 0, and the sequence's
        // buffer is not asked for. The pointers are borrowed from this object, which must
        // therefore outlive the call.
        const char *const *pointers = count > 0 ? DDS_StringSeq_get_contiguous_buffer(&parameters) : nullptr;
        // The old program argument is always null: a change compiles a new program beside the old
        // one, which a reader may still be evaluating.
        return DDS_ContentFilter_compile_wrapperI(nullptr, filter, expression.c_str(), pointers, count, typeCode,
                                                  typeName, nullptr, status);
    }
};

// A compiled expression shared by the record and the filters running it:
// the class finalizes it when the last of them lets go, so that a change of
// expression never frees what a reader's filter still evaluates.
std::shared_ptr<DDS_ContentFilterProgramI> programOf(DDS_ContentFilterInternal *filter, void *compiled) {
    try {
        // Takes over compiled. On success the returned pointer's last owner finalizes it through
        // the class; on failure it has already been finalized. Either way the caller must not
        // finalize it again.
        return std::make_shared<DDS_ContentFilterProgramI>(filter, compiled);
    } catch (const std::bad_alloc &) {
        // When the allocation throws, no DDS_ContentFilterProgramI was constructed and so no
        // destructor will run. The compiled expression has to be finalized by hand or it would
        // leak.
        DDS_ContentFilter_finalize_wrapperI(nullptr, filter, compiled);
        return nullptr;
    }
}

const DDS_TypeCode *typeCodeOf(DDS_Topic *related) {
    DDS_DomainParticipant *participant = related->_description._participant;
    const char *typeName = PRESTopic_getTypeName(DDS_Topic_get_presentation_topicI(related));
    // Looks the type up by name in the participant at each call. When no plugin is found under
    // that name the result is null, and the filter class is then compiled without a type code.
    const PRESTypePlugin *plugin = DDS_ParticipantHead_typePluginI(DDS_ParticipantHead_of(participant), typeName);
    return plugin != nullptr ? plugin->typeCode : nullptr;
}

// Called only for a status other than 0. Status 2 blames the caller's expression or parameters;
// every other failure, including the initial 1 that stands when the class reports nothing, becomes
// a general error.
DDS_ReturnCode_t compileStatusCode(DDS_Long status) {
    return status == 2 ? DDS_RETCODE_BAD_PARAMETER : DDS_RETCODE_ERROR;
}

// The _self mark is set while the record is created and cleared by its finalizer, so a record that
// is not yet filled in or already finalized does not match. The kind is checked as well, because
// other topic descriptions share the same leading structure.
bool isValid(const DDS_ContentFilteredTopic *self) {
    return self != nullptr && self->_self == self &&
           self->_description._kind == DDS_TOPIC_DESCRIPTION_KIND_CONTENTFILTEREDTOPIC;
}

}  // namespace

DDS_ContentFilterProgramI::~DDS_ContentFilterProgramI() {
    // Runs in whichever thread drops the last reference, which can be a reader in the middle of
    // evaluation and not the thread that changed the expression. The filter pointer is not counted
    // here, so the class must stay registered until this has run.
    DDS_ContentFilter_finalize_wrapperI(nullptr, filter, compiled);
}

namespace {

// Gives the readers the expression in force as their writers see it.
// Called with the participant's entity lock; the record's mutex is held
// only to copy the text.
bool tellReaders(DDS_ContentFilteredTopic *self, std::span<PRESPsReader *const> readers) {
    // A class without a writer side filters at the readers only: writers
    // told of it would keep it in use for nothing.
    const DDS_ContentFilterInternal *f = self->_filter;
    if (f->writer_attach == nullptr || f->writer_compile == nullptr || f->writer_evaluate == nullptr) {
        // Counts as success: there is nothing to send, and attaching a reader must not fail
        // because its class filters at the reader only.
        return true;
    }
    std::string expression;
    std::vector<std::string> parameters;
    try {
        // Another thread may swap and free the expression and its parameters, so they are copied
        // in full while the mutex is held. The lock ends with this block, before any reader is
        // called.
        REDALeafLock lock(self->_mutex);
        expression = self->_expression;
        for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&self->_parameters); ++i) {
            parameters.emplace_back(*DDS_StringSeq_get_reference(&self->_parameters, i));
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    // Built only after the string vector is complete: growing that vector could move the strings
    // and leave pointers taken earlier dangling.
    std::vector<const char *> pointers;
    try {
        for (const std::string &p : parameters) {
            pointers.push_back(p.c_str());
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    // The property only points into the local copies above, so it is good for the calls in this
    // function and no longer.
    const PRESPsContentFilterProperty property{
        self->_filter_class_name, expression.c_str(), pointers.empty() ? nullptr : pointers.data(),
        static_cast<DDS_Long>(pointers.size()), typeCodeOf(self->_related_topic)};
    bool all = true;
    for (PRESPsReader *reader : readers) {
        // The call stands before the conjunction so that it is made for each reader even after one
        // has failed. With three readers and a failure at the first, the other two are still told
        // and the result is false.
        all = PRESPsReader_setContentFilterProperty(reader, &property, nullptr) && all;
    }
    return all;
}

}  // namespace

bool DDS_ContentFilteredTopic_attach_readerI(DDS_ContentFilteredTopic *self, PRESPsReader *reader) {
    try {
        // The reader is listed before it is told, so that running out of memory leaves it
        // untouched. The list is also what a later change of expression walks, and the
        // participant's entity lock must be held around both steps.
        self->_readers.push_back(reader);
    } catch (const std::bad_alloc &) {
        return false;
    }
    // Only the new reader is told, through a span of one; those already attached have the current
    // expression.
    if (!tellReaders(self, std::span<PRESPsReader *const>(&reader, 1))) {
        // Removes the entry added above. It is still the last one because the entity lock keeps
        // others from changing the list in between.
        self->_readers.pop_back();
        return false;
    }
    return true;
}

void DDS_ContentFilteredTopic_detach_readerI(DDS_ContentFilteredTopic *self, PRESPsReader *reader) {
    // Erases every entry equal to reader and does nothing if there is none, so detaching a reader
    // that was not attached does no harm.
    std::erase(self->_readers, reader);
}

bool DDS_ContentFilteredTopic_evaluateI(void *self, const void *sample, const PRESFilterSampleInfo *info) {
    auto *cft = static_cast<DDS_ContentFilteredTopic *>(self);
    // Holds one reference for the length of the evaluation. If a change swaps the program
    // meanwhile, the count falls from 2 to 1 and the old program lives until this function
    // returns.
    std::shared_ptr<DDS_ContentFilterProgramI> program;
    {
        REDALeafLock lock(cft->_mutex);
        // Never null for a finished record: creation stores a program before completing it, and a
        // change swaps in only one that was built successfully.
        program = cft->_compiled;
    }
    return DDS_ContentFilter_evaluate_wrapperI(nullptr, program->filter, program->compiled, sample, info) != 0;
}

void DDS_ContentFilteredTopic_finalizeI(void *, void *userObject, REDAWorker *) {
    auto *self = static_cast<DDS_ContentFilteredTopic *>(userObject);
    // The core calls the finalizer for its user area even if creation stopped before placing a
    // record there. The mark tells the two cases apart, and nothing else in the area may be read
    // before this test.
    if (self->_self != self) {
        return;  // the core area was never filled
    }
    if (self->_filter != nullptr) {
        // The program goes before the use of the class is given back, since finalizing it calls
        // functions of that class.
        self->_compiled.reset();
        DDS_DomainParticipant_release_contentfilterI(self->_participant, self->_filter_class_name);
    }
    DDS_String_free(self->_filter_class_name);
    DDS_String_free(self->_expression);
    DDS_StringSeq_finalize(&self->_parameters);
    self->_self = nullptr;
    // The record was built by placement new in memory that belongs to the core, so only its
    // destructor is run here and the memory is not freed. The destructor does not release the raw
    // strings, which is why they are freed above.
    self->~DDS_ContentFilteredTopicImpl();
}

extern "C" DDS_C_API DDS_ContentFilteredTopic *DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
    DDS_DomainParticipant *self, const char *name, DDS_Topic *related_topic, const char *filter_expression,
    const DDS_StringSeq *expression_parameters, const char *filter_name) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_create_contentfilteredtopic_with_filter";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return nullptr;
    }
    // The checks from here to the preparation of the text acquire nothing, so each of them can
    // simply return.
    if (name == nullptr || std::strlen(name) > kNameMaxLength) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "name");
        return nullptr;
    }
    if (DDS_Argument_isMissingI(related_topic, kSubmodule, METHOD_NAME, "related_topic") ||
        DDS_Argument_isMissingI(filter_expression, kSubmodule, METHOD_NAME, "filter_expression") ||
        DDS_Argument_isMissingI(filter_name, kSubmodule, METHOD_NAME, "filter_name")) {
        return nullptr;
    }
    // A filter without parameters is commonly created with NULL for them.
    const DDS_StringSeq noParameters = DDS_SEQUENCE_INITIALIZER;
    // Replaced by an empty local sequence so that the code below need not test for null. Changing
    // the parameters later is stricter and refuses a null sequence.
    if (expression_parameters == nullptr) {
        expression_parameters = &noParameters;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self, METHOD_NAME);
    if (worker == nullptr) {
        return nullptr;
    }
    OVXOsapiActivityGuard activity(0, "CREATE %s WITH TOPIC %s", "CFTopic", name);
    // An empty expression is refused only for these two builtin classes. Any other class receives
    // it and decides for itself when it compiles.
    if (filter_expression[0] == '\0' && (std::strcmp(filter_name, kSqlFilter) == 0 || isStringMatch(filter_name))) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "filter_expression empty");
        return nullptr;
    }
    if (tooManyParameters(expression_parameters, METHOD_NAME)) {
        return nullptr;
    }
    // The filter class, the type plugin and the core table all come from this participant, so a
    // topic of another one could not be matched with them.
    if (!DDS_Topic_is_validI(related_topic) || related_topic->_description._participant != self) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "not in same participant");
        return nullptr;
    }
    if (!DDS_ParticipantHead_legalI(DDS_ParticipantHead_of(self), DDS_ParticipantHead_of(self)->table_ea, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_ILLEGAL_OPERATION, 0);
        return nullptr;
    }
    if (hasNullParameter(expression_parameters)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "filter_parameters (NULL string)");
        return nullptr;
    }
    FilterText text;
    if (text.prepare(filter_name, filter_expression, expression_parameters) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "content filtered topic");
        return nullptr;
    }
    // Adds a use of the class, which keeps it registered while the record refers to it. Each
    // failure below must give that use back until the record is built; after that the finalizer
    // does it.
    DDS_ContentFilterInternal *filter = DDS_DomainParticipant_acquire_contentfilterI(self, filter_name);
    if (DDS_Argument_isMissingI(filter, kSubmodule, METHOD_NAME, "filter_name (not registered)")) {
        return nullptr;
    }
    // Starts as a failure, so a class that never writes its status is not taken to have compiled
    // the expression.
    DDS_Long status = 1;
    const char *typeName = PRESTopic_getTypeName(DDS_Topic_get_presentation_topicI(related_topic));
    void *compiled = text.compile(filter, typeCodeOf(related_topic), typeName, &status);
    if (status != 0) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "content filtered topic (compile)");
        DDS_DomainParticipant_release_contentfilterI(self, filter_name);
        return nullptr;
    }
    std::shared_ptr<DDS_ContentFilterProgramI> program = programOf(filter, compiled);
    // The compiled expression was already finalized by programOf, so only the use of the class
    // remains to be returned.
    if (program == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "content filtered topic");
        DDS_DomainParticipant_release_contentfilterI(self, filter_name);
        return nullptr;
    }
    // One block holds the record followed by the application's user area, with the size and
    // alignment worked out for both together.
    const DDS_UserAreaLayout layout =
        DDS_Topic_user_area_layoutI(sizeof(DDS_ContentFilteredTopicImpl), alignof(DDS_ContentFilteredTopicImpl),
                                    DDS_ParticipantHead_of(self)->user_object_qos.content_filtered_topic_user_object);
    std::uint32_t reason = 0;
    PRESContentFilteredTopic *core = PRESTopicTable_createContentFilteredTopic(
        DDS_ParticipantHead_of(self)->topic_table, &reason, name, DDS_Topic_get_presentation_topicI(related_topic),
        layout.size, layout.alignment);
    if (core == nullptr) {
        DDSLog_exception(
            kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s,
            reason == PRES_RETCODE_NOT_UNIQUE ? "DDS_ContentFilteredTopic (name in use)" : "DDS_ContentFilteredTopic");
        // Dropped explicitly: left to the end of the scope, the program would be finalized after
        // the class had been released.
        program.reset();
        DDS_DomainParticipant_release_contentfilterI(self, filter_name);
        return nullptr;
    }
    // From here the finalizer releases what the record holds.
    auto *cft = new (PRESContentFilteredTopic_getUserObject(core)) DDS_ContentFilteredTopicImpl();
    cft->_as_topic_description = &cft->_description;
    cft->_participant = self;
    // An offset of 0 means that no user area was configured, since the record itself occupies the
    // start of the block.
    cft->_user_area = layout.offset != 0 ? reinterpret_cast<char *>(cft) + layout.offset : nullptr;
    cft->_related_topic = related_topic;
    {
        // The related topic's QoS can be changed by other threads, so it is read under that
        // topic's mutex. The flag is taken once and does not follow later changes.
        REDALeafLock lock(related_topic->_mutex);
        cft->_vendor_specific = related_topic->_qos.protocol.vendor_specific_entity != 0;
    }
    cft->_filter = filter;
    cft->_compiled = std::move(program);
    cft->_parameters = DDS_StringSeq{};
    DDS_StringSeq_initialize(&cft->_parameters);
    // Set before the steps below that can fail: the finalizer leaves at once when the mark is
    // missing, and the class and program stored above would never be released.
    cft->_self = cft;
    const PRESTypePlugin *plugin = DDS_ParticipantHead_typePluginI(DDS_ParticipantHead_of(self), typeName);
    DDS_TopicDescription_initializeI(&cft->_description, self, DDS_TOPIC_DESCRIPTION_KIND_CONTENTFILTEREDTOPIC, plugin,
                                     core, cft->_user_area);
    cft->_filter_class_name = DDS_String_dup(filter_name);
    cft->_expression = DDS_String_dup(text.expression.c_str());
    if (cft->_filter_class_name == nullptr || cft->_expression == nullptr ||
        DDS_StringSeq_copy(&cft->_parameters, &text.parameters) == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "content filtered topic");
        PRESTopicTable_destroyContentFilteredTopic(DDS_ParticipantHead_of(self)->topic_table, &reason, core, worker);
        return nullptr;
    }
    // Called last, when the name, expression, parameters and program are all in place, so the core
    // completes only a fully filled record.
    PRESTopicTable_completeContentFilteredTopic(DDS_ParticipantHead_of(self)->topic_table, core);
    return cft;
}

extern "C" DDS_C_API DDS_ContentFilteredTopic *DDS_DomainParticipant_create_contentfilteredtopic(
    DDS_DomainParticipant *self, const char *name, DDS_Topic *related_topic, const char *filter_expression,
    const DDS_StringSeq *expression_parameters) {
    // The short form differs only in naming the builtin SQL class; every check and log message
    // comes from the longer function.
    return DDS_DomainParticipant_create_contentfilteredtopic_with_filter(self, name, related_topic, filter_expression,
                                                                         expression_parameters, kSqlFilter);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_delete_contentfilteredtopic(
    DDS_DomainParticipant *self, DDS_ContentFilteredTopic *a_contentfilteredtopic) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_delete_contentfilteredtopic";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Deleting NULL succeeds without doing anything, but only after the participant itself has
    // been checked.
    if (a_contentfilteredtopic == nullptr) {
        return DDS_RETCODE_OK;
    }
    if (!isValid(a_contentfilteredtopic) || a_contentfilteredtopic->_participant != self) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                         "The content filtered topic provided is not owned by the participant.");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    if (!DDS_ParticipantHead_legalI(DDS_ParticipantHead_of(self), DDS_ParticipantHead_of(self)->table_ea, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_ILLEGAL_OPERATION, 0);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    OVXOsapiActivityGuard activity(0, "DELETE %s", "CFTopic");
    std::uint32_t reason = PRES_RETCODE_OK;
    auto *core = static_cast<PRESContentFilteredTopic *>(a_contentfilteredtopic->_description._presentation_object);
    // Destroying the core object leads to the finalizer, which releases the record's strings and
    // program. On success a_contentfilteredtopic must not be used again; on failure the core's
    // reason is translated for the caller.
    if (!PRESTopicTable_destroyContentFilteredTopic(DDS_ParticipantHead_of(self)->topic_table, &reason, core, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_DESTRUCTION_FAILURE_s, "PRESContentFilteredTopic");
        return ddsparticipant::coreReason(reason);
    }
    return DDS_RETCODE_OK;
}

// ---- The content-filtered topic ----------------------------------------------------------------------

extern "C" DDS_C_API DDS_TopicDescription *DDS_ContentFilteredTopic_as_topicdescription(
    DDS_ContentFilteredTopic *self) {
    return DDS_Argument_isMissingI(self, kSubmodule, "DDS_ContentFilteredTopic_as_topicdescription", "self")
               ? nullptr
               : &self->_description;
}

extern "C" DDS_C_API DDS_ContentFilteredTopic *DDS_ContentFilteredTopic_narrow(DDS_TopicDescription *self) {
    // A NULL argument is logged, while a description of another kind gives NULL silently, since
    // narrowing is also a way to ask for the kind.
    if (DDS_Argument_isMissingI(self, kSubmodule, "DDS_ContentFilteredTopic_narrow", "self") ||
        self->_kind != DDS_TOPIC_DESCRIPTION_KIND_CONTENTFILTEREDTOPIC) {
        return nullptr;
    }
    // The description is a member of the record and not necessarily its first, so its offset is
    // subtracted to get back to the record.
    return reinterpret_cast<DDS_ContentFilteredTopic *>(reinterpret_cast<char *>(self) -
                                                        offsetof(DDS_ContentFilteredTopicImpl, _description));
}

extern "C" DDS_C_API const char *DDS_ContentFilteredTopic_get_filter_expression(DDS_ContentFilteredTopic *self) {
    if (DDS_Argument_isMissingI(self, kSubmodule, "DDS_ContentFilteredTopic_get_filter_expression", "self")) {
        return nullptr;
    }
    REDALeafLock lock(self->_mutex);
    return self->_expression;
}

extern "C" DDS_C_API const char *DDS_ContentFilteredTopic_get_filter_class_name(DDS_ContentFilteredTopic *self) {
    // Read without the mutex: the class name is set once at creation and stays until the record is
    // finalized, as no change of expression touches it.
    return DDS_Argument_isMissingI(self, kSubmodule, "DDS_ContentFilteredTopic_get_filter_class_name", "self")
               ? nullptr
               : self->_filter_class_name;
}

extern "C" DDS_C_API DDS_Topic *DDS_ContentFilteredTopic_get_related_topic(DDS_ContentFilteredTopic *self) {
    // The related topic is fixed at creation, so no lock is needed here either.
    return DDS_Argument_isMissingI(self, kSubmodule, "DDS_ContentFilteredTopic_get_related_topic", "self")
               ? nullptr
               : self->_related_topic;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_ContentFilteredTopic_get_expression_parameters(DDS_ContentFilteredTopic *self,
                                                                                         DDS_StringSeq *parameters) {
    static const char *const METHOD_NAME = "DDS_ContentFilteredTopic_get_expression_parameters";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(parameters, kSubmodule, METHOD_NAME, "parameters")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "GET CF PARAMS");
    REDALeafLock lock(self->_mutex);
    // Copies the strings under the mutex, so the caller owns a consistent set that a later change
    // does not touch. For the string-match class this is the single rewritten parameter, not the
    // list given at creation.
    if (DDS_StringSeq_copy(parameters, &self->_parameters) == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "parameters");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    return DDS_RETCODE_OK;
}

namespace {

// Recompiles with a new expression (NULL: the one in force) and new
// parameters; only a successful compilation changes the content-filtered
// topic, and what a refused change prepared is released.
DDS_ReturnCode_t setExpressionOrParameters(DDS_ContentFilteredTopic *self, const char *expression,
                                           const DDS_StringSeq *parameters) {
    static const char *const METHOD_NAME = "DDS_ContentFilteredTopic_set_expression_or_parametersI";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(parameters, kSubmodule, METHOD_NAME, "parameters")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "SET CF PARAMS");
    if (tooManyParameters(parameters, METHOD_NAME)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DomainParticipant *participant = self->_participant;
    REDAWorker *worker = ddsparticipant::workerOf(participant, METHOD_NAME);
    if (worker == nullptr || !DDS_ParticipantHead_legalI(DDS_ParticipantHead_of(participant), nullptr, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_ILLEGAL_OPERATION, 0);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    if (hasNullParameter(parameters)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The class compiles with no lock held; the result replaces what is in
    // force under the record's mutex.
    std::string current;
    // Copied because another thread may replace and free the expression as soon as the mutex is
    // released, while the text is prepared and compiled without it.
    if (expression == nullptr) {
        REDALeafLock lock(self->_mutex);
        current = self->_expression;
    }
    FilterText text;
    DDS_ReturnCode_t result =
        text.prepare(self->_filter_class_name, expression != nullptr ? expression : current.c_str(), parameters);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    // Everything that can run out of memory is allocated before the swap, so the swap itself
    // cannot fail halfway. Each return from here to the swap must free both of these.
    char *newExpression = DDS_String_dup(text.expression.c_str());
    DDS_StringSeq newParameters = DDS_SEQUENCE_INITIALIZER;
    if (newExpression == nullptr || DDS_StringSeq_copy(&newParameters, &text.parameters) == nullptr) {
        DDS_String_free(newExpression);
        DDS_StringSeq_finalize(&newParameters);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    DDS_Long status = 1;
    const char *typeName = PRESTopic_getTypeName(DDS_Topic_get_presentation_topicI(self->_related_topic));
    void *compiled = text.compile(self->_filter, typeCodeOf(self->_related_topic), typeName, &status);
    if (status != 0) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "filter expression");
        DDS_String_free(newExpression);
        DDS_StringSeq_finalize(&newParameters);
        return compileStatusCode(status);
    }
    std::shared_ptr<DDS_ContentFilterProgramI> program = programOf(self->_filter, compiled);
    if (program == nullptr) {
        DDS_String_free(newExpression);
        DDS_StringSeq_finalize(&newParameters);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // These take the old state out of the locked block so that it can be released afterwards.
    // Finalizing the program calls the filter class, which should not run under a leaf lock.
    std::shared_ptr<DDS_ContentFilterProgramI> replaced;
    char *replacedExpression = nullptr;
    DDS_StringSeq replacedParameters = DDS_SEQUENCE_INITIALIZER;
    {
        REDALeafLock lock(self->_mutex);
        // After the two swaps replaced holds the old program, the record holds the new one and
        // program is empty.
        replaced.swap(self->_compiled);
        self->_compiled.swap(program);
        replacedExpression = self->_expression;
        self->_expression = newExpression;
        // Plain structure assignments move the ownership of the strings: the record's old sequence
        // goes to replacedParameters and newParameters to the record. For that reason
        // newParameters is not finalized after this point.
        replacedParameters = self->_parameters;
        self->_parameters = newParameters;
    }
    // Drops the record's former reference. If a reader is evaluating the old program right now, it
    // is finalized when that reader finishes.
    replaced.reset();
    DDS_String_free(replacedExpression);
    DDS_StringSeq_finalize(&replacedParameters);
    // The readers filter with the new expression at once; their writers
    // learn it here (a write racing with the change may still be spared
    // with the old one).
    if (const DDS_EntityLock locked(&DDS_ParticipantHead_of(participant)->entity); locked.held()) {
        if (!tellReaders(self, self->_readers)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "readers' filter property");
        }
    }
    return DDS_RETCODE_OK;
}

}  // namespace

extern "C" DDS_C_API DDS_ReturnCode_t
DDS_ContentFilteredTopic_set_expression_parameters(DDS_ContentFilteredTopic *self, const DDS_StringSeq *parameters) {
    // The null expression means that the one in force is compiled again with the new parameters.
    return setExpressionOrParameters(self, nullptr, parameters);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_ContentFilteredTopic_set_expression(DDS_ContentFilteredTopic *self,
                                                                              const char *expression,
                                                                              const DDS_StringSeq *parameters) {
    // Refused here because the shared function would read a null expression as a request to keep
    // the current one.
    if (DDS_Argument_isMissingI(expression, kSubmodule, "DDS_ContentFilteredTopic_set_expression", "expression")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return setExpressionOrParameters(self, expression, parameters);
}

namespace {

// Reads the parameters, lets change rewrite the one at index, and sets them.
template <typename Change>
DDS_ReturnCode_t changeParameter(DDS_ContentFilteredTopic *self, DDS_Long index, const char *method, Change change) {
    DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
    DDS_ReturnCode_t result = DDS_ContentFilteredTopic_get_expression_parameters(self, &parameters);
    // The index counts from 0: with three parameters 0 to 2 are valid, and with none every index
    // is refused. A filter of the string-match class holds one parameter, so only 0 is accepted
    // for it.
    if (result == DDS_RETCODE_OK && (index < 0 || index >= DDS_StringSeq_get_length(&parameters))) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, "index");
        result = DDS_RETCODE_BAD_PARAMETER;
    }
    if (result == DDS_RETCODE_OK) {
        char **slot = DDS_StringSeq_get_reference(&parameters, index);
        std::string changed;
        // The callback gets a copy of the old value and writes the new one separately. If it
        // refuses, the parameters are not set and its code is returned.
        result = change(std::string(*slot), &changed);
        if (result == DDS_RETCODE_OK) {
            char *copy = DDS_String_dup(changed.c_str());
            if (copy == nullptr) {
                result = DDS_RETCODE_OUT_OF_RESOURCES;
            } else {
                // The slot belongs to the local copy of the parameters, so the record is
                // unaffected until the whole set is recompiled below. The old string is freed only
                // once its replacement exists.
                DDS_String_free(*slot);
                *slot = copy;
                result = setExpressionOrParameters(self, nullptr, &parameters);
            }
        }
    }
    // Reached on every path, including a failed read, so the local copy is always released.
    // Setting the parameters made its own copy and keeps nothing of this one.
    DDS_StringSeq_finalize(&parameters);
    return result;
}

}  // namespace

extern "C" DDS_C_API DDS_ReturnCode_t DDS_ContentFilteredTopic_append_to_expression_parameter(
    DDS_ContentFilteredTopic *self, DDS_Long index, const char *value) {
    static const char *const METHOD_NAME = "DDS_ContentFilteredTopic_append_to_expression_parameter";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // With nothing to append the call succeeds before the index is looked at, so an index out of
    // range is not reported in this case.
    if (value == nullptr) {
        return DDS_RETCODE_OK;
    }
    return changeParameter(self, index, METHOD_NAME, [value](const std::string &old, std::string *changed) {
        *changed = DDS_ContentFilteredTopic_append_to_listI(old, value);
        return DDS_RETCODE_OK;
    });
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_ContentFilteredTopic_remove_from_expression_parameter(
    DDS_ContentFilteredTopic *self, DDS_Long index, const char *value) {
    static const char *const METHOD_NAME = "DDS_ContentFilteredTopic_remove_from_expression_parameter";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (value == nullptr) {
        return DDS_RETCODE_OK;
    }
    return changeParameter(self, index, METHOD_NAME, [value](const std::string &old, std::string *changed) {
        // When the helper reports that it could not remove the value, the caller gets
        // PRECONDITION_NOT_MET and nothing is recompiled.
        return DDS_ContentFilteredTopic_remove_from_listI(old, value, changed) ? DDS_RETCODE_OK
                                                                               : DDS_RETCODE_PRECONDITION_NOT_MET;
    });
}

// ---- Multitopics ---------------------------------------------------------------------------------

extern "C" DDS_C_API DDS_MultiTopic *DDS_DomainParticipant_create_multitopic(DDS_DomainParticipant *self,
                                                                             const char *name, const char *type_name,
                                                                             const char *, const DDS_StringSeq *) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_create_multitopic";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(name, kSubmodule, METHOD_NAME, "name") ||
        DDS_Argument_isMissingI(type_name, kSubmodule, METHOD_NAME, "type_name")) {
        return nullptr;
    }
    // The result is NULL in every case. The enabled state only selects the logged reason, since a
    // NULL return cannot carry one.
    DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_s,
                     DDS_Entity_is_enabled(&DDS_ParticipantHead_of(self)->entity) ? "multitopics are not supported\n"
                                                                                  : "not enabled\n");
    return nullptr;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_delete_multitopic(DDS_DomainParticipant *self,
                                                                              DDS_MultiTopic *) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_delete_multitopic";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // A participant that is not enabled gets NOT_ENABLED; only an enabled one gets UNSUPPORTED.
    // The multitopic argument is never looked at.
    if (!DDS_Entity_is_enabled(&DDS_ParticipantHead_of(self)->entity)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_s, "not enabled\n");
        return DDS_RETCODE_NOT_ENABLED;
    }
    DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_s, "multitopics are not supported\n");
    return DDS_RETCODE_UNSUPPORTED;
}

extern "C" DDS_C_API DDS_MultiTopic *DDS_MultiTopic_narrow(DDS_TopicDescription *self) {
    if (DDS_Argument_isMissingI(self, kSubmodule, "DDS_MultiTopic_narrow", "self")) {
        return nullptr;
    }
    // Every description narrows to NULL. The message is logged only when the description claims to
    // be a multitopic; for other kinds NULL is the ordinary answer.
    if (self->_kind == DDS_TOPIC_DESCRIPTION_KIND_MULTITOPIC) {
        DDSLog_exception(kSubmodule, "DDS_MultiTopic_narrow", OVX_LOG_ANY_s, "multitopics are not supported\n");
    }
    return nullptr;
}

extern "C" DDS_C_API const char *DDS_MultiTopic_get_subscription_expression(DDS_MultiTopic *self) {
    // Returns the record's own string, not a copy, so the caller must not free it.
    return DDS_Argument_isMissingI(self, kSubmodule, "DDS_MultiTopic_get_subscription_expression", "self")
               ? nullptr
               : self->_subscription_expression;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_MultiTopic_get_expression_parameters(DDS_MultiTopic *self,
                                                                               DDS_StringSeq *parameters) {
    static const char *const METHOD_NAME = "DDS_MultiTopic_get_expression_parameters";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(parameters, kSubmodule, METHOD_NAME, "parameters")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // A failed copy is reported as a general ERROR here, unlike the content-filtered topic's
    // counterpart, which returns OUT_OF_RESOURCES.
    if (DDS_StringSeq_copy(parameters, &self->_expression_parameters) == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "parameters");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// The record keeps its own copy: one sharing the caller's strings would
// free them twice.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_MultiTopic_set_expression_parameters(DDS_MultiTopic *self,
                                                                               const DDS_StringSeq *parameters) {
    static const char *const METHOD_NAME = "DDS_MultiTopic_set_expression_parameters";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(parameters, kSubmodule, METHOD_NAME, "parameters")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_StringSeq_copy(&self->_expression_parameters, parameters) == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "parameters");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// The participant's content-filter classes.
#include "src/topic/ContentFilterRegistry.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "core/log/CommonTemplates.h"
#include "core/osapi/thread/ActivityContext.h"
#include "core/reda/LockOrder.h"
#include "src/domain/DomainParticipantImpl.h"
#include "src/runtime/Arguments.h"
#include "src/runtime/CallbackGuard.h"

struct DDS_ContentFilterInternal {
    DDS_ContentFilter filter;
    void *evaluate_on_serialized;
    void *writer_evaluate_on_serialized;
    void *query;
    DDS_Boolean builtin;
    DDS_Long uses;  // guarded by the registry's mutex
};

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_TOPIC;
constexpr std::size_t kNameMaxLength = 255;

using Classes = std::map<std::string, std::unique_ptr<DDS_ContentFilterInternal>>;

// The classes of each participant.
struct Registry {
    std::mutex mutex;
    std::map<const DDS_DomainParticipant *, Classes> participants;
};

// Built in place on first use, without the heap, and never destroyed: it
// outlives every participant.
Registry &registry() {
    alignas(Registry) static unsigned char storage[sizeof(Registry)];
    static Registry *instance = new (storage) Registry();
    return *instance;
}

// The writer callbacks come all together or not at all.
bool writerApiConsistent(const DDS_ContentFilter &f) {
    const bool any = f.writer_attach != nullptr || f.writer_detach != nullptr || f.writer_compile != nullptr ||
                     f.writer_evaluate != nullptr || f.writer_finalize != nullptr || f.writer_return_loan != nullptr;
    const bool all = f.writer_attach != nullptr && f.writer_detach != nullptr && f.writer_compile != nullptr &&
                     f.writer_evaluate != nullptr && f.writer_finalize != nullptr && f.writer_return_loan != nullptr;
    return all || !any;
}

bool legal(DDS_DomainParticipant *participant, const char *method) {
    REDAWorker *worker = ddsparticipant::workerOf(participant, method);
    if (worker == nullptr ||
        !DDS_DomainParticipantGlobals_is_operation_legalI(participant->globals, nullptr, nullptr, worker)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_ILLEGAL_OPERATION, 0);
        return false;
    }
    return true;
}

bool badName(const char *name, const char *method) {
    if (name == nullptr || name[0] == '\0' || std::strlen(name) > kNameMaxLength) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, "filter_name");
        return true;
    }
    return false;
}

}  // namespace

DDS_ReturnCode_t DDS_ContentFilter_register_filter(DDS_DomainParticipant *participant, const char *class_name,
                                                   const DDS_ContentFilter *filter, void *evaluate_on_serialized,
                                                   void *writer_evaluate_on_serialized, void *query,
                                                   DDS_Boolean builtin) {
    static const char *const METHOD_NAME = "DDS_ContentFilter_register_filter";
    if (filter->compile == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "compile of content filter");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (filter->evaluate == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "evaluate of content filter");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!writerApiConsistent(*filter)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "writer filter api");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!legal(participant, METHOD_NAME)) {
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    auto internal = std::unique_ptr<DDS_ContentFilterInternal>(new (std::nothrow) DDS_ContentFilterInternal{
        *filter, evaluate_on_serialized, writer_evaluate_on_serialized, query, builtin, 0});
    if (internal == nullptr) {
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    Registry &r = registry();
    try {
        REDALeafLock lock(r.mutex);
        Classes &classes = r.participants[participant];
        if (!classes.emplace(class_name, std::move(internal)).second) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "filter class already registered");
            return DDS_RETCODE_PRECONDITION_NOT_MET;
        }
    } catch (const std::bad_alloc &) {
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_ContentFilter_unregister_filter(DDS_DomainParticipant *participant, const char *class_name,
                                                     void **filter_data_out) {
    static const char *const METHOD_NAME = "DDS_ContentFilter_unregister_filter";
    if (!legal(participant, METHOD_NAME)) {
        return DDS_RETCODE_ERROR;
    }
    Registry &r = registry();
    REDALeafLock lock(r.mutex);
    auto p = r.participants.find(participant);
    auto c = p != r.participants.end() ? p->second.find(class_name) : Classes::iterator{};
    if (p == r.participants.end() || c == p->second.end()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "filter_name (not registered)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (c->second->uses > 0) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "filter class used by content-filtered topics");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (filter_data_out != nullptr) {
        *filter_data_out = c->second->filter.filter_data;
    }
    p->second.erase(c);
    return DDS_RETCODE_OK;
}

DDS_ContentFilterInternal *DDS_DomainParticipant_acquire_contentfilterI(DDS_DomainParticipant *participant,
                                                                        const char *class_name) {
    Registry &r = registry();
    REDALeafLock lock(r.mutex);
    auto p = r.participants.find(participant);
    if (p == r.participants.end()) {
        return nullptr;
    }
    auto c = p->second.find(class_name);
    if (c == p->second.end()) {
        return nullptr;
    }
    ++c->second->uses;
    return c->second.get();
}

void DDS_DomainParticipant_release_contentfilterI(DDS_DomainParticipant *, DDS_ContentFilterInternal *filter) {
    if (filter == nullptr) {
        return;
    }
    REDALeafLock lock(registry().mutex);
    --filter->uses;
}

void DDS_DomainParticipant_unregister_all_contentfiltersI(DDS_DomainParticipant *participant) {
    Registry &r = registry();
    REDALeafLock lock(r.mutex);
    r.participants.erase(participant);
}

void *DDS_ContentFilter_compile_wrapperI(void *, DDS_ContentFilterInternal *internal, const char *expression,
                                         const char *const *parameters, DDS_Long parameter_count,
                                         const DDS_TypeCode *type_code, const char *type_class_name,
                                         void *old_compiled, DDS_Long *status) {
    *status = 1;
    DDS_StringSeq sequence = DDS_SEQUENCE_INITIALIZER;
    // The strings are lent: the sequence's buffer holds the caller's pointers.
    if (parameter_count > 0 &&
        !DDS_StringSeq_loan_contiguous(&sequence, const_cast<char **>(parameters), parameter_count, parameter_count)) {
        *status = -1;
        return nullptr;
    }
    void *compiled = nullptr;
    const DDS_ReturnCode_t result = internal->filter.compile(internal->filter.filter_data, &compiled, expression,
                                                             &sequence, type_code, type_class_name, old_compiled);
    *status = result == DDS_RETCODE_OK ? 0 : result == DDS_RETCODE_BAD_PARAMETER ? 2 : 1;
    if (parameter_count > 0) {
        DDS_StringSeq_unloan(&sequence);
    }
    return compiled;
}

void DDS_ContentFilter_finalize_wrapperI(void *, DDS_ContentFilterInternal *internal, void *compiled) {
    if (internal->filter.finalize != nullptr) {
        internal->filter.finalize(internal->filter.filter_data, compiled);
    }
}

// ---- Public operations ---------------------------------------------------------------------------

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_register_contentfilter(DDS_DomainParticipant *self,
                                                                                  const char *filter_name,
                                                                                  const DDS_ContentFilter *contentFilter) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_register_contentfilter";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr || badName(filter_name, METHOD_NAME) ||
        DDS_Argument_isMissingI(contentFilter, kSubmodule, METHOD_NAME, "contentFilter")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "REGISTER CF %s", filter_name);
    return DDS_ContentFilter_register_filter(self, filter_name, contentFilter, nullptr, nullptr, nullptr,
                                             DDS_BOOLEAN_FALSE);
}

extern "C" DDS_C_API void *DDS_DomainParticipant_lookup_contentfilter(DDS_DomainParticipant *self,
                                                                     const char *filter_name) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_lookup_contentfilter";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(filter_name, kSubmodule, METHOD_NAME, "name")) {
        return nullptr;
    }
    OVXOsapiActivityGuard activity(0, "LOOKUP CF(%s)", filter_name);
    Registry &r = registry();
    REDALeafLock lock(r.mutex);
    auto p = r.participants.find(self);
    if (p == r.participants.end()) {
        return nullptr;
    }
    auto c = p->second.find(filter_name);
    return c != p->second.end() ? c->second->filter.filter_data : nullptr;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_unregister_contentfilter(DDS_DomainParticipant *self,
                                                                                    const char *filter_name) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_unregister_contentfilter";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(filter_name, kSubmodule, METHOD_NAME, "_name")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    for (const char *builtin : {"DDSSQL", "DDSSTRINGMATCH", "DDSPRIFLTR", "DDSSyncFilter"}) {
        if (std::strcmp(builtin, filter_name) == 0) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "Cannot unregister builtin filter");
            return DDS_RETCODE_BAD_PARAMETER;
        }
    }
    OVXOsapiActivityGuard activity(0, "UNREGISTER CF %s", filter_name);
    return DDS_ContentFilter_unregister_filter(self, filter_name, nullptr);
}

// The compilation of a multi-channel writer's channel expressions, and the
// callbacks over the builtin SQL and priority filters that evaluate them.
#include "src/sqlfilter/MultiChannelFilter.h"

#include <cstring>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Heap.h"
#include "core/osapi/Utility.h"
#include "src/sqlfilter/ContentFilterInternal.h"
#include "src/sqlfilter/SqlFilterImpl.h"
#include "src/runtime/Arguments.h"

namespace {

// Prepares a writer's channel filters and supplies the callbacks that run them. Compilation first
// resets the policy and allocates one entry per channel, then chooses callbacks by filter name,
// and finally compiles each expression into its entry. The builtin SQL and priority classes use
// the wrappers at the end, which convert the sample information and call the filter; another class
// supplies its own callbacks from the participant's table. The callbacks must be in place before
// the channels are compiled, because a registered class is compiled through them.
const char *const METHOD_NAME = "DDS_MultiChannelQosPolicy_compile";

void warn(const char *what) {
    DDSLog_warn(DDS_SUBMODULE_MASK_INFRASTRUCTURE, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, what);
}

void fail(const char *what) {
    DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, what);
}

// The class that compiles the channels' expressions.
enum class Path { SQL, PRIORITY, REGISTERED };

// A missing name selects SQL, and the string match filter shares the SQL compiler. A name that
// matches no builtin is only assumed to be registered; the table lookup during compilation decides
// whether it exists.
Path pathOf(const char *name) {
    if (name == nullptr || std::strcmp(name, DDS_SQLFILTER_NAME) == 0 ||
        std::strcmp(name, DDS_STRINGMATCHFILTER_NAME) == 0) {
        return Path::SQL;
    }
    return std::strcmp(name, DDS_PRIFILTER_NAME) == 0 ? Path::PRIORITY : Path::REGISTERED;
}

// The SQL compiler's settings: the defaults, with the participant's
// character encoding, normalization and escaped-character settings as its
// own SQL class was registered with them.
DDS_SqlFilterGeneratorQos sqlQosOf(PRESContentFilterTypeTable *table, REDAWorker *worker) {
    DDS_SqlFilterGeneratorQos qos = DDS_SQLFILTER_QOS_DEFAULT;
    PRESContentFilterType type{};
    // Without a table, a registered SQL class or its internal data, the defaults stand; none of
    // these cases is an error.
    if (table != nullptr && PRESContentFilterTypeTable_lookup(table, DDS_SQLFILTER_NAME, &type, worker) &&
        type.internal != nullptr) {
        const auto *registered = static_cast<const DDS_SqlFilterGeneratorQos *>(
            static_cast<DDS_ContentFilterInternal *>(type.internal)->filter_data);
        if (registered != nullptr) {
            qos.character_encoding = registered->character_encoding;
            qos.unicode_normalization = registered->unicode_normalization;
            qos.escaped_characters = registered->escaped_characters;
        }
    }
    return qos;
}

// Compiles one non-empty expression into entry; false on failure (the
// compiler has logged why).
bool compileChannel(Path path, const PRESLocatorFilterPolicy &policy, DDS_SqlFilterGeneratorQos *sqlQos,
                    const PRESTypePlugin *plugin, const char *expression, PRESLocatorFilterPolicyEntry *entry) {
    // Channel expressions take no parameters, so the builtin compilers get an empty sequence.
    DDS_StringSeq none = DDS_SEQUENCE_INITIALIZER;
    switch (path) {
        case Path::SQL:
            // Only codes above DDS_RETCODE_OK count as failure here, so a negative code is
            // accepted as long as a compiled program was produced. The priority path below accepts
            // DDS_RETCODE_OK alone.
            if (DDS_SqlFilter_compile(sqlQos, &entry->compiled, expression, &none, plugin->typeCode, nullptr, nullptr) >
                    DDS_RETCODE_OK ||
                entry->compiled == nullptr) {
                return false;
            }
            // Asked once at compile time and stored as 0 or 1 beside the program.
            entry->queryResult = DDS_SqlFilter_query(sqlQos, entry->compiled) ? 1 : 0;
            return true;
        case Path::PRIORITY:
            if (DDS_PriFilter_compile(nullptr, &entry->compiled, expression, &none, plugin->typeCode, nullptr,
                                      nullptr) != DDS_RETCODE_OK ||
                entry->compiled == nullptr) {
                return false;
            }
            entry->isPriority = 1;
            return true;
        case Path::REGISTERED: {
            // A class without a compile callback is allowed: the entry succeeds with compiled
            // still null.
            if (policy.compile == nullptr) {
                return true;
            }
            DDS_Long status = 0;
            entry->compiled = policy.compile(policy.callbackParam, policy.filterData, expression, nullptr, 0,
                                             plugin->typeCode, plugin->endpointTypeName, nullptr, &status);
            // Both signs of failure are checked, since a class may return data and still report a
            // positive status.
            if (entry->compiled == nullptr || status > 0) {
                return false;
            }
            // The query callback is optional; without it queryResult keeps the zero set when the
            // entries were cleared.
            if (policy.query != nullptr) {
                entry->queryResult = policy.query(policy.callbackParam, policy.filterData, entry->compiled);
            }
            return true;
        }
    }
    return false;
}

}  // namespace

// Builds the policy for all channels or returns an error code. The first channel that fails ends
// the work. Nothing compiled before that is undone here: filter_policy still holds the entries,
// the callbacks and any acquired class, so its holder has what is needed to release them.
DDS_ReturnCode_t DDS_MultiChannelQosPolicy_compile(DDS_DomainParticipant *participant, DDS_Topic *topic,
                                                   const PRESTypePlugin *type_plugin,
                                                   const DDS_MultiChannelQosPolicy *self,
                                                   PRESLocatorFilterPolicy *filter_policy, REDAWorker *worker) {
    if (participant == nullptr || topic == nullptr || self == nullptr || type_plugin == nullptr ||
        filter_policy == nullptr) {
        warn("bad parameter");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The flag is the one member that survives the reset. With no channels, or on a failure before
    // a class is chosen, the caller gets its old value back.
    const DDS_Long flag = filter_policy->flag;
    *filter_policy = PRESLocatorFilterPolicy{};
    filter_policy->flag = flag;
    const DDS_Long count = DDS_ChannelSettingsSeq_get_length(&self->channels);
    // No channels is a valid setting: the policy stays empty, with no entries and no class
    // acquired.
    if (count <= 0) {
        return DDS_RETCODE_OK;
    }
    const DDS_Long maximum = DDS_ChannelSettingsSeq_get_maximum(&self->channels);
    // Sized by the sequence's maximum rather than its length. With maximum 8 and 3 channels,
    // entries 0 to 2 are compiled and the other five stay zeroed.
    auto *entries = OVXOsapiHeap_allocateArray<PRESLocatorFilterPolicyEntry>(static_cast<std::size_t>(maximum),
                                                                             "struct PRESLocatorFilterPolicy");
    if (entries == nullptr) {
        fail("allocation failure");
        return DDS_RETCODE_ERROR;
    }
    // Zeroed entries let a partly finished policy be read: a channel not reached yet has a null
    // compiled pointer and isEmpty 0.
    std::memset(entries, 0, sizeof(*entries) * static_cast<std::size_t>(maximum));
    // Recorded before anything can fail further down, so that the array is reachable from the
    // policy on every later return.
    filter_policy->maximum = maximum;
    filter_policy->length = count;
    filter_policy->entries = entries;

    PRESContentFilterTypeTable *table = DDS_DomainParticipant_get_contentfilter_typesI(participant);
    const Path path = pathOf(self->filter_name);
    DDS_SqlFilterGeneratorQos sqlQos = DDS_SQLFILTER_QOS_DEFAULT;
    switch (path) {
        case Path::SQL:
            sqlQos = sqlQosOf(table, worker);
            filter_policy->evaluate = DDS_MultiChannelFilter_SQL_evaluate_wrapperI;
            filter_policy->evaluateOnSerialized = DDS_MultiChannelFilter_SQL_evaluate_on_serialize_wrapperI;
            filter_policy->finalize = DDS_MultiChannelFilter_SQL_finalize_wrapperI;
            filter_policy->flag = 1;
            break;
        case Path::PRIORITY:
            filter_policy->evaluate = DDS_MultiChannelFilter_PRI_evaluate_wrapperI;
            // One function serves both sample forms, because the priority filter reads only the
            // sample information and never the sample.
            filter_policy->evaluateOnSerialized = DDS_MultiChannelFilter_PRI_evaluate_wrapperI;
            filter_policy->finalize = DDS_MultiChannelFilter_PRI_finalize_wrapperI;
            filter_policy->flag = 0;
            break;
        case Path::REGISTERED: {
            // The class stays registered while the writer holds what it compiled.
            PRESContentFilterType type{};
            if (table == nullptr || !PRESContentFilterTypeTable_acquire(table, self->filter_name, &type, worker)) {
                DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, METHOD_NAME, OVX_LOG_ANY_FAILURE_ss,
                                 "specified locator filter not found ", self->filter_name);
                return DDS_RETCODE_ERROR;
            }
            // The policy keeps its own copy of the name, so it does not depend on the lifetime of
            // the writer's settings.
            filter_policy->className = OVXOsapiUtility_strDuplicate(self->filter_name);
            if (filter_policy->className == nullptr) {
                // Gives back the registration acquired just above. At this point the policy has
                // neither name nor table from which it could be released later.
                PRESContentFilterTypeTable_release(table, self->filter_name, worker);
                fail("allocation failure");
                return DDS_RETCODE_ERROR;
            }
            // Set only once both the registration and the name copy exist, so a non-null
            // classTable means there is a registration to release under className.
            filter_policy->classTable = table;
            filter_policy->compile = type.compile;
            filter_policy->evaluate = type.evaluate;
            filter_policy->evaluateOnSerialized = type.evaluateOnSerialized;
            filter_policy->query = type.query;
            filter_policy->finalize = type.finalize;
            filter_policy->flag = static_cast<DDS_Long>(type.builtin);
            filter_policy->filterData = type.internal;
            break;
        }
    }

    for (DDS_Long j = 0; j < count; ++j) {
        const DDS_ChannelSettings_t *channel = DDS_ChannelSettingsSeq_get_reference(&self->channels, j);
        // A null expression is an error, while an empty string is a legal channel and is handled
        // next.
        if (channel == nullptr || channel->filter_expression == nullptr) {
            fail("missing filter_expression");
            return DDS_RETCODE_BAD_PARAMETER;
        }
        PRESLocatorFilterPolicyEntry &entry = entries[j];
        // Nothing is compiled for an empty expression. isEmpty tells it apart from an entry whose
        // compiled pointer is null for another reason.
        if (channel->filter_expression[0] == '\0') {
            entry.isEmpty = 1;
            continue;
        }
        if (!compileChannel(path, *filter_policy, &sqlQos, type_plugin, channel->filter_expression, &entry)) {
            fail("compilation failure");
            return DDS_RETCODE_ERROR;
        }
    }
    return DDS_RETCODE_OK;
}

// Copies the fields a filter can use from the core's form of the sample information. A null info
// is logged under the calling wrapper's name and yields the defaults, so evaluation still goes
// ahead.
DDS_FilterSampleInfo DDS_FilterSampleInfo_from_presentationI(const PRESFilterSampleInfo *info, const char *method) {
    DDS_FilterSampleInfo out = DDS_FILTERSAMPLEINFO_DEFAULT;
    if (DDS_Argument_isMissingI(info, DDS_SUBMODULE_MASK_INFRASTRUCTURE, method, "other")) {
        return out;
    }
    out.related_sample_identity = info->relatedSampleIdentity;
    out.related_source_guid = info->relatedSourceGuid;
    out.related_reader_guid = info->relatedReaderGuid;
    out.sample_identity = info->sampleIdentity;
    out.source_guid = info->sourceGuid;
    out.priority = info->priority;
    return out;
}

// Evaluates a sample in memory. The compiled program is enough for this, so the filter data is
// ignored, and the bool result becomes the 1 or 0 the callback type expects.
int DDS_MultiChannelFilter_SQL_evaluate_wrapperI(void *ignored, void *filter_data, void *compiled, const void *sample,
                                                 const PRESFilterSampleInfo *core_info) {
    (void)ignored;
    (void)filter_data;
    const DDS_FilterSampleInfo info =
        DDS_FilterSampleInfo_from_presentationI(core_info, "DDS_MultiChannelFilter_SQL_evaluate_wrapperI");
    return DDS_SqlFilter_evaluateI(static_cast<const DDS_SqlFilterCompiledData *>(compiled), sample, &info) ? 1 : 0;
}

// Passes the filter data on, unlike the in-memory wrapper, since evaluating the serialized form
// takes it as an argument.
int DDS_MultiChannelFilter_SQL_evaluate_on_serialize_wrapperI(void *ignored, void *filter_data, void *compiled,
                                                              const void *serialized_sample,
                                                              const PRESFilterSampleInfo *core_info) {
    (void)ignored;
    const DDS_FilterSampleInfo info =
        DDS_FilterSampleInfo_from_presentationI(core_info, "DDS_MultiChannelFilter_SQL_evaluate_on_serialize_wrapperI");
    return DDS_SqlFilter_evaluateOnSerialized(filter_data, compiled, serialized_sample, &info) ? 1 : 0;
}

// Frees one compiled SQL program. The two leading arguments exist only to fit the callback's
// signature.
void DDS_MultiChannelFilter_SQL_finalize_wrapperI(void *ignored, void *ignored_too, void *compiled) {
    (void)ignored;
    (void)ignored_too;
    DDS_SqlFilter_freeCompiledI(static_cast<DDS_SqlFilterCompiledData *>(compiled));
}

// The outcome depends on the priority alone. If the core information is null, the default priority
// from the conversion is tested instead.
int DDS_MultiChannelFilter_PRI_evaluate_wrapperI(void *ignored, void *filter_data, void *compiled, const void *sample,
                                                 const PRESFilterSampleInfo *core_info) {
    (void)ignored;
    (void)filter_data;
    (void)sample;
    const DDS_FilterSampleInfo info =
        DDS_FilterSampleInfo_from_presentationI(core_info, "DDS_MultiChannelFilter_PRI_evaluate_wrapperI");
    // Without a program nothing can match, so the sample is rejected.
    if (compiled == nullptr) {
        return 0;
    }
    // The evaluator takes its position in the program by address, so it has to start at the first
    // element again on each call.
    DDS_Long position = 0;
    return DDS_PriFilter_evaluateCompoundExpression(static_cast<const DDS_PriFilterProgram *>(compiled), &position,
                                                    info.priority)
               ? 1
               : 0;
}

// Counterpart of the SQL finalizer for priority programs, which must go back to the filter that
// compiled them.
void DDS_MultiChannelFilter_PRI_finalize_wrapperI(void *ignored, void *ignored_too, void *compiled) {
    (void)ignored;
    (void)ignored_too;
    DDS_PriFilter_finalize(nullptr, compiled);
}

// The writers and readers of the other participants of the domain that
// discovery has found ("publications" and "subscriptions"): their handles,
// and what each announced as a publication or subscription sample. Data
// writers and readers ask the same look-ups for their matched endpoints.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/log/CommonTemplates.h"
#include "core/osapi/thread/ActivityContext.h"
#include "core/pres/service/PsService.h"
#include "dds_c/dds_c_builtin_topic_data.h"
#include "src/builtin/BuiltinValue.h"
#include "src/domain/DomainParticipantEndpoints.h"
#include "src/typeobject/TypeConsistencyMatch.h"
#include "src/typeobject/TypeInformation.h"
#include "src/domain/participant/DomainParticipantImpl.h"
#include "src/runtime/CallbackGuard.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "src/runtime/SequenceFill.h"

using ddsparticipant::kSubmodule;

namespace {

using Record = PRESPsRemoteEndpointRecord;

// An announcement's locators (at most a list's capacity) as the sample's
// sequence.
DDS_ReturnCode_t toLocatorSeq(DDS_LocatorSeq *seq, const std::vector<OVXNetioLocator> &locators) {
    // The count is clamped as a size_t before it becomes a DDS_Long, and it bounds the copy into
    // the fixed array as well. With two locators more than PRES_LOCATOR_LIST_MAX_LENGTH, the last
    // two are left out without an error. An empty vector gives count 0, so the sequence is filled
    // from an empty list.
    PRESLocatorQosPolicy list{};
    list.count = static_cast<DDS_Long>(std::min<std::size_t>(locators.size(), PRES_LOCATOR_LIST_MAX_LENGTH));
    std::copy_n(locators.begin(), list.count, list.locators);
    return DDS_LocatorSeq_from_presentation_qos_policy(seq, &list);
}

// ---- Lists -------------------------------------------------------------------------------------

// The core's walk over one kind of remote endpoint, and the names its
// failures are logged with.
struct Walk {
    // Opens the iterator and reports how many endpoints to expect. Once it has succeeded, end must
    // be called on the same iterator whatever happens in between; after a failed begin, list
    // returns without calling end.
    bool (*begin)(PRESPsService *, PRESPsRemoteEndpointIterator *, DDS_Long *, REDAWorker *);
    // Writes the next handle and returns true, or returns false to stop the loop. The DDS_Boolean
    // is the caller's include_contained_entities, passed through unchanged.
    bool (*next)(PRESPsService *, DDS_Long, DDS_Boolean, PRESPsRemoteEndpointIterator *, DDS_InstanceHandle_t *,
                 REDAWorker *);
    bool (*end)(PRESPsService *, PRESPsRemoteEndpointIterator *, REDAWorker *);
    const char *sequenceName;
    const char *activity;
    const char *beginName;
    const char *endName;
    // Handed to DDS_Sequence_fillI as its message for a sequence that cannot take the handles
    // found.
    const char *inconsistent;
};

const Walk kWriters = {PRESPsService_beginGetRemoteWriters,
                       PRESPsService_getNextRemoteWriter,
                       PRESPsService_endGetRemoteWriters,
                       "publication_handles",
                       "GET PUBLICATION",
                       "PRESPsWriter_beginGetRemoteWriters",
                       "PRESPsService_endGetRemoteWriters",
                       "remoteWritersCount inconsistent with sequenceMaxLength"};
const Walk kReaders = {PRESPsService_beginGetRemoteReaders,
                       PRESPsService_getNextRemoteReader,
                       PRESPsService_endGetRemoteReaders,
                       "subscription_handles",
                       "GET SUBSCRIPTION",
                       "PRESPsWriter_beginGetRemoteReaders",
                       "PRESPsService_endGetRemoteReaders",
                       "remoteReadersCount inconsistent with sequenceMaxLength"};

// The walk gathers handles in a local vector and passes them to the caller's sequence in one step
// at the end, so the sequence is not touched while the core's iterator is advancing. Writers and
// readers differ only in the Walk given.
DDS_ReturnCode_t list(DDS_DomainParticipant *self, DDS_InstanceHandleSeq *handles, DDS_Boolean selector,
                      const Walk &walk, const char *method) {
    if (ddsparticipant::checkSelf(self, method) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (handles == nullptr) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, walk.sequenceName);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self, method);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    OVXOsapiActivityGuard activity(0, "%s", walk.activity);
    const DDS_ReturnCode_t check = ddsparticipant::checkEnabledAndLegal(self, worker, method);
    if (check != DDS_RETCODE_OK) {
        return check;
    }
    // The checks above return directly because nothing is open yet. From a successful begin
    // onwards there must be no return before walk.end.
    PRESPsRemoteEndpointIterator iterator{};
    DDS_Long count = 0;
    if (!walk.begin(self->ps_service, &iterator, &count, worker)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_GET_FAILURE_s, walk.beginName);
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // An exception must not skip walk.end below, nor leave through the extern "C" functions that
    // call this, so an exhausted heap is turned into a return code here.
    try {
        std::vector<DDS_InstanceHandle_t> found;
        // The count only sizes the first allocation. The loop takes whatever next yields, so the
        // vector still grows if more endpoints turn up than begin announced.
        found.reserve(static_cast<std::size_t>(count));
        DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
        while (walk.next(self->ps_service, 0, selector, &iterator, &handle, worker)) {
            found.push_back(handle);
        }
        result = DDS_Sequence_fillI(handles, DDS_SEQUENCE_FILL_OPS(DDS_InstanceHandleSeq), found, kSubmodule,
                                    walk.inconsistent, method);
    } catch (const std::bad_alloc &) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_OUT_OF_RESOURCES_s, "handle list");
        result = DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // Runs after success and after a failed fill or allocation alike. A failure here replaces the
    // earlier result, so for example OUT_OF_RESOURCES becomes ERROR.
    if (!walk.end(self->ps_service, &iterator, worker)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_GET_FAILURE_s, walk.endName);
        result = DDS_RETCODE_ERROR;
    }
    return result;
}

// ---- Samples from announcements -------------------------------------------------------------------

DDS_BuiltinTopicKey_t keyOf(const MIGRtpsGuid &guid, DDS_UnsignedLong lastWord) {
    // The first three words name the participant and the last one picks an entity in it. For a
    // guid {1, 2, 3, 0x103}, passing its own objectId gives the endpoint's key {1, 2, 3, 0x103},
    // and passing another entity id gives that entity's key under the same participant.
    return DDS_BuiltinTopicKey_t{{guid.hostId, guid.appId, guid.instanceId, lastWord}};
}

DDS_Duration_t duration(const OVXNtpTime &t) {
    DDS_Duration_t d{};
    DDS_Duration_from_ntp_time(&d, &t);
    return d;
}

bool toOctets(DDS_OctetSeq *seq, const std::vector<DDS_Octet> &v) {
    // For an empty vector data() may be null; the length passed with it is then 0.
    return DDS_OctetSeq_from_array(seq, v.data(), static_cast<DDS_Long>(v.size())) != DDS_BOOLEAN_FALSE;
}

bool toStrings(DDS_StringSeq *seq, const std::vector<std::string> &v) {
    // The length is set first so that every index below refers to an existing slot, and so that
    // strings beyond the new length, left from an earlier use of the sample, no longer count. On a
    // failure part way the sequence keeps the full length with only the first entries replaced;
    // callers treat the whole sample as failed.
    if (!DDS_StringSeq_set_length(seq, static_cast<DDS_Long>(v.size()))) {
        return false;
    }
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (!DDS_BuiltinString_replaceI(DDS_StringSeq_get_reference(seq, static_cast<DDS_Long>(i)), v[i].c_str())) {
            return false;
        }
    }
    return true;
}

// Name/value elements (properties, tags) from the announcement's pairs.
template <typename Seq, typename Element>
bool toNameValues(Seq *seq, DDS_Boolean (*setLength)(Seq *, DDS_Long), Element *(*at)(const Seq *, DDS_Long),
                  const std::vector<std::pair<std::string, std::string>> &v) {
    // The C sequence types share no base, so their length and element functions come in as
    // arguments, and Seq and Element are deduced from them. One body thereby serves both
    // DDS_PropertySeq and DDS_TagSeq.
    if (!setLength(seq, static_cast<DDS_Long>(v.size()))) {
        return false;
    }
    for (std::size_t i = 0; i < v.size(); ++i) {
        Element *e = at(seq, static_cast<DDS_Long>(i));
        if (!DDS_BuiltinString_replaceI(&e->name, v[i].first.c_str()) ||
            !DDS_BuiltinString_replaceI(&e->value, v[i].second.c_str())) {
            return false;
        }
        // Decided at compile time: an element type without a propagate member skips the assignment
        // altogether. Where the member exists it is set to true, since these pairs arrived in an
        // announcement and so were propagated by their sender.
        if constexpr (requires { e->propagate; }) {
            e->propagate = DDS_BOOLEAN_TRUE;
        }
    }
    return true;
}

// At most 255 characters go into a sample's name buffer.
bool copyName(char *buffer, const std::string &name) {
    // The limit leaves room for the terminator, so the buffer must hold 256 bytes. A name of 255
    // characters copies 256 bytes and fits; one of 256 is refused before the buffer is touched,
    // rather than cut to a different name.
    if (name.size() > 255) {
        return false;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return true;
}

bool toName(DDS_EntityNameQosPolicy *name, const Record &r) {
    // A name the endpoint did not announce is passed on as null and not as an empty string, so
    // that "no name" stays distinct from a name that was announced empty.
    return DDS_BuiltinString_replaceI(&name->name, r.hasName ? r.name.c_str() : nullptr) &&
           DDS_BuiltinString_replaceI(&name->role_name, r.hasRoleName ? r.roleName.c_str() : nullptr);
}

// Fills what both kinds share; the name of the member that failed (NULL
// when none did), its result in *code.
template <typename D>
const char *fillCommon(D *s, const Record &r, DDS_ReturnCode_t *code) {
    *code = DDS_RETCODE_ERROR;
    // The code was preset to ERROR just above, so a step that fails only has to return its
    // member's name. The members before the failing one are already overwritten by then, which
    // means a failed sample is a mixture and not its former content.
    if (DDS_DurabilityQosPolicy_from_presentation_qos_policy(&s->durability, &r.durability) != DDS_RETCODE_OK) {
        return "durability";
    }
    s->deadline.period = duration(r.deadline);
    s->latency_budget.duration = duration(r.latencyBudget);
    if (DDS_LivelinessQosPolicy_from_presentation_qos_policy(&s->liveliness, &r.liveliness) != DDS_RETCODE_OK) {
        return "liveliness";
    }
    if (DDS_ReliabilityQosPolicy_from_presentation_qos_policy(&s->reliability, &r.reliability) != DDS_RETCODE_OK) {
        return "reliability";
    }
    if (!toOctets(&s->user_data.value, r.userData)) {
        return "user_data";
    }
    // The one conversion whose own return code reaches the caller. Because success stores OK in
    // *code, the next statement puts ERROR back; without that, a later failure such as "partition"
    // would be reported by name yet returned as DDS_RETCODE_OK.
    if ((*code = DDS_OwnershipQosPolicy_from_presentation_qos_policy(&s->ownership, &r.ownership)) != DDS_RETCODE_OK) {
        return "ownership";
    }
    *code = DDS_RETCODE_ERROR;
    if (DDS_DestinationOrderQosPolicy_from_presentation_qos_policy(&s->destination_order, &r.destinationOrder) !=
        DDS_RETCODE_OK) {
        return "destination_order";
    }
    if (DDS_PresentationQosPolicy_from_presentation_qos_policy(&s->presentation, &r.presentation) != DDS_RETCODE_OK) {
        return "presentation";
    }
    if (!toStrings(&s->partition.name, r.partitions)) {
        return "partition";
    }
    if (!toOctets(&s->topic_data.value, r.topicData)) {
        return "topic_data";
    }
    if (!toOctets(&s->group_data.value, r.groupData)) {
        return "group_data";
    }
    if (!toNameValues(&s->property.value, DDS_PropertySeq_set_length, DDS_PropertySeq_get_reference, r.properties)) {
        return "property";
    }
    if (!toNameValues(&s->data_tags.tags, DDS_TagSeq_set_length, DDS_TagSeq_get_reference, r.dataTags)) {
        return "data tag";
    }
    // Samples are reused between calls and own their type objects, so the previous one is deleted
    // before a new one is stored, or it would leak.
    if (s->type_object != nullptr) {
        DDS_TypeObject_delete(s->type_object);
        s->type_object = nullptr;
    }
    // Setting the pointer to null matters beyond the delete: the type code is assigned again only
    // if a type object is found below, and otherwise the sample would keep a pointer to a deleted
    // one.
    if (s->type_code != nullptr) {
        DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
        DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), s->type_code, &ex);
        s->type_code = nullptr;
    }
    // The type the endpoint sent, or the one its identifier names when this
    // process knows it (its own, or learned by type lookup); none otherwise.
    s->type_object = DDS_TypeConsistency_typeObjectI(r.typeObject.data(), r.typeObject.size(), r.typeInformation.data(),
                                                     r.typeInformation.size());
    // The type code is derived from the type object, with the sender's vendor id guiding the
    // conversion. Without a type object it stays null, and neither case makes the fill fail: a
    // sample without type description is still delivered.
    if (s->type_object != nullptr) {
        s->type_code = DDS_TypeObject_convert_to_typecode_w_vendor_id(s->type_object, r.vendorId);
    }
    // Empty for an endpoint reached on its participant's locators.
    if (toLocatorSeq(&s->unicast_locators, r.unicastLocators) != DDS_RETCODE_OK) {
        return "unicast_locator";
    }
    if (DDS_ServiceQosPolicy_from_presentation_service_kind(&s->service, r.serviceKind) != DDS_RETCODE_OK) {
        return "service";
    }
    DDS_GUID_copy_from_pres_guid(&s->virtual_guid, &r.virtualGuid);
    DDS_ProtocolVersion_tPlugin_copy_from_mig_version(&s->rtps_protocol_version, r.protocolVersion);
    DDS_VendorId_tPlugin_copy_from_mig_vendor_id(&s->rtps_vendor_id, r.vendorId);
    s->product_version = {r.productVersion.major, r.productVersion.minor, r.productVersion.release,
                          r.productVersion.revision};
    s->disable_positive_acks = r.disablePositiveAcks ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    if (DDS_DataRepresentationQosPolicy_from_presentation_qos(&s->representation, &r.representation) !=
        DDS_RETCODE_OK) {
        return "representation";
    }
    // Both keys share the three leading guid words, so a reader of the sample can find the
    // endpoint's participant by comparing participant_key with that participant's own key. The
    // code becomes OK only after this point, when nothing can fail any more.
    s->key = keyOf(r.guid, r.guid.objectId);
    s->participant_key = keyOf(r.guid, MIG_RTPS_ENTITYID_PARTICIPANT);
    *code = DDS_RETCODE_OK;
    return nullptr;
}

// The overload is selected by the sample type in getData and fromRecord. Publication members go
// first and fillCommon finishes, setting the final code. Neither touches topic_name or type_name;
// the callers copy those beforehand because they use fixed buffers.
const char *fill(DDS_PublicationBuiltinTopicData *s, const Record &r, DDS_ReturnCode_t *code) {
    *code = DDS_RETCODE_ERROR;
    if (DDS_DurabilityServiceQosPolicy_from_presentation_qos_policy(&s->durability_service, &r.durabilityService) !=
        DDS_RETCODE_OK) {
        return "durability_service";
    }
    s->lifespan.duration = duration(r.lifespan);
    s->ownership_strength.value = r.ownershipStrength;
    // No filters are taken from the record; the sequence is emptied so that entries from an
    // earlier use of the sample do not remain.
    if (!DDS_LocatorFilterSeq_set_length(&s->locator_filter.locator_filters, 0)) {
        return "locator_filter";
    }
    if (!toName(&s->publication_name, r)) {
        return "publication_name";
    }
    // The publisher's key is built from the writer's guid with the group's entity id in the last
    // word, so writers of one publisher carry equal publisher keys.
    s->publisher_key = keyOf(r.guid, r.groupObjectId);
    return fillCommon(s, r, code);
}

// The subscription counterpart: it fills what only readers announce, such as the time-based
// filter, multicast locators and content filter, and leaves the rest to fillCommon.
const char *fill(DDS_SubscriptionBuiltinTopicData *s, const Record &r, DDS_ReturnCode_t *code) {
    *code = DDS_RETCODE_ERROR;
    s->time_based_filter.minimum_separation = duration(r.timeBasedFilter);
    if (DDS_TypeConsistencyEnforcementQosPolicy_from_presentation_qos_policy(&s->type_consistency,
                                                                             &r.typeConsistency) != DDS_RETCODE_OK) {
        return "type_consistency";
    }
    if (toLocatorSeq(&s->multicast_locators, r.multicastLocators) != DDS_RETCODE_OK) {
        return "multicast_locator";
    }
    s->expects_inline_qos = r.expectsInlineQos ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    s->max_samples_per_remote_writer = r.maxSamplesPerRemoteWriter;
    if (!toName(&s->subscription_name, r)) {
        return "subscription_name";
    }
    DDS_ContentFilterProperty_t &cf = s->content_filter_property;
    // For a reader without a content filter all four strings below are passed as null, which
    // clears a filter left over in a reused sample. The related topic is taken from the endpoint's
    // own topicName.
    const bool filtered = r.hasContentFilter;
    if (!DDS_BuiltinString_replaceI(&cf.content_filter_topic_name,
                                    filtered ? r.contentFilterTopicName.c_str() : nullptr) ||
        !DDS_BuiltinString_replaceI(&cf.related_topic_name, filtered ? r.topicName.c_str() : nullptr) ||
        !DDS_BuiltinString_replaceI(&cf.filter_class_name, filtered ? r.filterClassName.c_str() : nullptr) ||
        !DDS_BuiltinString_replaceI(&cf.filter_expression, filtered ? r.filterExpression.c_str() : nullptr)) {
        return "content_filter_property";
    }
    // The parameters are copied whatever the flag says, so an empty list in the record also
    // empties the sample's list. A failure is logged here in addition to the lines the caller
    // writes for the returned name.
    if (!toStrings(&cf.expression_parameters, r.filterParameters)) {
        DDSLog_exception(kSubmodule, "DDS_DomainParticipant_get_subscription_dataI", OVX_LOG_ANY_FAILURE_s,
                         "ERROR setting expresion parameters length");
        return "content_filter_property";
    }
    s->subscriber_key = keyOf(r.guid, r.groupObjectId);
    return fillCommon(s, r, code);
}

// The look-up of one kind of endpoint.
struct Lookup {
    // Fills the property with a record borrowed from the core. Each successful get must be matched
    // by one give, and the record must not be used after it. The local endpoint is a void pointer
    // because the two kinds need different types.
    bool (*get)(PRESPsService *, std::uint32_t *, PRESPsRemoteEndpointProperty *, void *, const MIGRtpsGuid *,
                REDAWorker *);
    void (*give)(PRESPsService *, PRESPsRemoteEndpointProperty *, REDAWorker *);
    const char *dataName;
    const char *handleName;
    const char *activity;
};

// A remote writer is looked up from the side of a local reader, so the void pointer must be a
// PRESPsReader here, and a PRESPsWriter in the table below. The cast cannot check this; the caller
// has to pair the endpoint with the right table.
const Lookup kPublication = {
    [](PRESPsService *s, std::uint32_t *reason, PRESPsRemoteEndpointProperty *p, void *local, const MIGRtpsGuid *g,
       REDAWorker *w) {
        return PRESPsService_getRemoteWriterProperty(s, reason, p, static_cast<PRESPsReader *>(local), g, w);
    },
    PRESPsService_returnRemoteWriterProperty, "publication_data", "publication_handle", "GET PUBLICATION DATA"};
const Lookup kSubscription = {
    [](PRESPsService *s, std::uint32_t *reason, PRESPsRemoteEndpointProperty *p, void *local, const MIGRtpsGuid *g,
       REDAWorker *w) {
        return PRESPsService_getRemoteReaderProperty(s, reason, p, static_cast<PRESPsWriter *>(local), g, w);
    },
    PRESPsService_returnRemoteReaderProperty, "subscription_data", "subscription_handle", "GET SUBSCRIPTION DATA"};

// Shared by the participant's own look-ups and the matched-endpoint queries. It validates, makes
// sure the name buffers exist, borrows the record from the core, copies it into the sample and
// gives it back. The overload of fill follows from D, while the Lookup supplies the core calls and
// log names, so both must be of the same kind.
template <typename D>
DDS_ReturnCode_t getData(DDS_DomainParticipant *self, D *data, int *failReason, const DDS_InstanceHandle_t *handle,
                         void *localEndpoint, const Lookup &lookup, const char *method) {
    // Set before the first check, so that a failure which never reached the core leaves
    // PRES_RETCODE_OK here next to a return code that is not OK.
    if (failReason != nullptr) {
        *failReason = static_cast<int>(PRES_RETCODE_OK);
    }
    if (ddsparticipant::checkSelf(self, method) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const char *bad = data == nullptr                                                     ? lookup.dataName
                      : handle == nullptr || handle->kind == DDS_INSTANCE_HANDLE_KIND_NIL ? lookup.handleName
                                                                                          : nullptr;
    if (bad != nullptr) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, bad);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self, method);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    OVXOsapiActivityGuard activity(0, "%s", lookup.activity);
    // Only the participant's enablement is checked at this level. The callback guard is applied by
    // checkMatchedQuery for the queries that come through a writer or reader.
    if (!ddsparticipant::isEnabled(self)) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_s, "not enabled\n");
        return DDS_RETCODE_NOT_ENABLED;
    }
    // The names go into the sample's own buffers, which it keeps.
    for (char **name : {&data->topic_name, &data->type_name}) {
        // Allocated only when missing, so a sample used again keeps its buffers, also when a later
        // step fails. A caller that brings its own buffers must give them room for 255 characters
        // and the terminator, because copyName knows no other size.
        if (*name == nullptr && (*name = DDS_String_alloc(255)) == nullptr) {
            DDSLog_exception(kSubmodule, method, OVX_LOG_CREATION_FAILURE_s,
                             name == &data->topic_name ? "topic_name" : "type_name");
            DDSLog_exception(kSubmodule, method, DDS_LOG_OUT_OF_RESOURCES_s, "presentation qos");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
    }
    const MIGRtpsGuid guid = ddsparticipant::guidFromHandle(*handle);
    PRESPsRemoteEndpointProperty property{};
    std::uint32_t reason = PRES_RETCODE_OK;
    if (!lookup.get(self->ps_service, &reason, &property, localEndpoint, &guid, worker)) {
        if (failReason != nullptr) {
            *failReason = static_cast<int>(reason);
        }
        // An unknown handle is the caller's argument being out of date or foreign, hence a warning
        // and BAD_PARAMETER. Other reasons are logged as errors and translated by coreReason.
        // Nothing was borrowed on either path, so there is nothing to give back.
        if (reason == PRES_RETCODE_NOT_FOUND) {
            DDSLog_warn(kSubmodule, method, DDS_LOG_GET_FAILURE_s, lookup.dataName);
            return DDS_RETCODE_BAD_PARAMETER;
        }
        DDSLog_exception(kSubmodule, method, DDS_LOG_GET_FAILURE_s, lookup.dataName);
        return ddsparticipant::coreReason(reason);
    }
    // A reference into the borrowed property, valid only until lookup.give below. What is still
    // needed afterwards is the result and the failed member's name, which is a string literal and
    // outlives the record.
    const Record &r = *property.record;
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    const char *failed = nullptr;
    // One label stands for both names: a type_name that is too long is reported as "topic_name" as
    // well.
    if (!copyName(data->topic_name, r.topicName) || !copyName(data->type_name, r.typeName)) {
        failed = "topic_name";
        result = DDS_RETCODE_ERROR;
    } else {
        failed = fill(data, r, &result);
    }
    // Reached after a good copy and after a failed one, and placed before the logging so that the
    // record is held no longer than the copy takes.
    lookup.give(self->ps_service, &property, worker);
    if (failed != nullptr) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_GET_FAILURE_s, failed);
        DDSLog_exception(kSubmodule, method, DDS_LOG_COPY_FAILURE_s, lookup.dataName);
    }
    return result;
}

}  // namespace

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_publications(DDS_DomainParticipant *self,
                                                                             DDS_InstanceHandleSeq *publication_handles,
                                                                             DDS_Boolean include_contained_entities) {
    return list(self, publication_handles, include_contained_entities, kWriters,
                "DDS_DomainParticipant_get_publications");
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_subscriptions(
    DDS_DomainParticipant *self, DDS_InstanceHandleSeq *subscription_handles, DDS_Boolean include_contained_entities) {
    return list(self, subscription_handles, include_contained_entities, kReaders,
                "DDS_DomainParticipant_get_subscriptions");
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_publication_dataI(
    DDS_DomainParticipant *self, DDS_PublicationBuiltinTopicData *publication_data, int *fail_reason,
    const DDS_InstanceHandle_t *publication_handle, void *local_endpoint) {
    return getData(self, publication_data, fail_reason, publication_handle, local_endpoint, kPublication,
                   "DDS_DomainParticipant_get_publication_dataI");
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_subscription_dataI(
    DDS_DomainParticipant *self, DDS_SubscriptionBuiltinTopicData *subscription_data, int *fail_reason,
    const DDS_InstanceHandle_t *subscription_handle, void *local_endpoint) {
    return getData(self, subscription_data, fail_reason, subscription_handle, local_endpoint, kSubscription,
                   "DDS_DomainParticipant_get_subscription_dataI");
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_publication_data(
    DDS_DomainParticipant *self, DDS_PublicationBuiltinTopicData *publication_data,
    const DDS_InstanceHandle_t *publication_handle) {
    // Passes neither a local endpoint nor a place for the core's reason. Messages therefore carry
    // the name of the called variant, not of this function.
    return DDS_DomainParticipant_get_publication_dataI(self, publication_data, nullptr, publication_handle, nullptr);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_subscription_data(
    DDS_DomainParticipant *self, DDS_SubscriptionBuiltinTopicData *subscription_data,
    const DDS_InstanceHandle_t *subscription_handle) {
    return DDS_DomainParticipant_get_subscription_dataI(self, subscription_data, nullptr, subscription_handle, nullptr);
}

// ---- Matched endpoints of writers and readers ----------------------------------------------------

namespace {

// The checks of a matched-endpoint query before the look-up: arguments,
// worker, the label, enabled and (with legal) the callback guard.
DDS_ReturnCode_t checkMatchedQuery(DDS_Entity *entity, const void *data, const char *dataName,
                                   const DDS_InstanceHandle_t *handle, const char *handleName, bool legal,
                                   DDS_UnsignedLong submodule, const char *method) {
    // The data is tested before the handle, so when both are bad only the data is named in the
    // log.
    const char *bad = data == nullptr                                                     ? dataName
                      : handle == nullptr || handle->kind == DDS_INSTANCE_HANDLE_KIND_NIL ? handleName
                                                                                          : nullptr;
    if (bad != nullptr) {
        DDSLog_exception(submodule, method, DDS_LOG_BAD_PARAMETER_s, bad);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = ddsparticipant::workerOf(entity->_participant, method);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    if (!DDS_Entity_is_enabled(entity)) {
        DDSLog_exception(submodule, method, OVX_LOG_ANY_s, "not enabled\n");
        return DDS_RETCODE_NOT_ENABLED;
    }
    // The guard is asked about the entity's own exclusive area, not the participant's. Callers
    // that pass legal as false skip this step.
    if (legal && !DDS_DomainParticipantGlobals_is_operation_legalI(entity->_participant->globals, entity->_ea, nullptr,
                                                                   worker)) {
        DDSLog_exception(submodule, method, DDS_LOG_ILLEGAL_OPERATION, 0);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    return DDS_RETCODE_OK;
}

}  // namespace

DDS_ReturnCode_t DDS_DomainEntity_get_matched_dataI(DDS_Entity *entity, void *coreEndpoint, bool publication,
                                                    void *data, const DDS_InstanceHandle_t *handle,
                                                    DDS_UnsignedLong submodule, const char *method) {
    // The flag decides three things that must agree: the table, the type that data is cast to, and
    // the kind of coreEndpoint. For a publication, data must be a DDS_PublicationBuiltinTopicData
    // and coreEndpoint a local PRESPsReader; otherwise a subscription sample and a PRESPsWriter.
    const Lookup &lookup = publication ? kPublication : kSubscription;
    OVXOsapiActivityGuard activity(0, "GET MATCHED %s DATA", publication ? "Pubs" : "Subs");
    DDS_ReturnCode_t result =
        checkMatchedQuery(entity, data, lookup.dataName, handle, lookup.handleName, true, submodule, method);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    int reason = static_cast<int>(PRES_RETCODE_OK);
    // The branches look alike but instantiate getData for different sample types, which is why the
    // void pointer has to be cast before the call.
    result = publication ? getData(entity->_participant, static_cast<DDS_PublicationBuiltinTopicData *>(data), &reason,
                                   handle, coreEndpoint, lookup, method)
                         : getData(entity->_participant, static_cast<DDS_SubscriptionBuiltinTopicData *>(data), &reason,
                                   handle, coreEndpoint, lookup, method);
    // Logged again under the writer's or reader's submodule, since getData logs under the
    // participant's. Only an endpoint that was not found is a warning. A failure before the
    // look-up, such as a participant that is not enabled, leaves reason at OK and takes the error
    // branch.
    if (result != DDS_RETCODE_OK) {
        if (reason == static_cast<int>(PRES_RETCODE_NOT_FOUND)) {
            DDSLog_warn(submodule, method, DDS_LOG_GET_FAILURE_s, lookup.dataName);
        } else {
            DDSLog_exception(submodule, method, DDS_LOG_GET_FAILURE_s, lookup.dataName);
        }
    }
    return result;
}

DDS_ReturnCode_t DDS_DomainEntity_get_matched_participant_dataI(DDS_Entity *entity,
                                                                DDS_ParticipantBuiltinTopicData *data,
                                                                const DDS_InstanceHandle_t *handle,
                                                                const char *handleName, DDS_UnsignedLong submodule,
                                                                const char *method) {
    OVXOsapiActivityGuard activity(0, "GET MATCHED %s DATA", "DP");
    // The callback guard is not asked for here, in contrast to the endpoint query above.
    DDS_ReturnCode_t result =
        checkMatchedQuery(entity, data, "participant_data", handle, handleName, false, submodule, method);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    // The participant's handle: the endpoint's with the participant's entity id.
    MIGRtpsGuid guid = ddsparticipant::guidFromHandle(*handle);
    // Replacing only the last word turns the endpoint's guid into its participant's: {1, 2, 3,
    // 0x103} keeps 1, 2, 3 and gets the participant entity id. No look-up of the endpoint itself
    // is made.
    guid.objectId = MIG_RTPS_ENTITYID_PARTICIPANT;
    const DDS_InstanceHandle_t participant = ddsparticipant::handleFromGuid(guid);
    result = DDS_DomainParticipant_get_discovered_participant_data(entity->_participant, data, &participant);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(submodule, method, DDS_LOG_GET_FAILURE_s, "discovered_participant_data");
    }
    return result;
}

// Returns the calling thread's worker when the entity may be used, or null after logging why not,
// so the caller gets its check and its worker in one step. The entity pointer itself must be
// valid.
REDAWorker *DDS_DomainEntity_check_matched_relatedI(DDS_Entity *entity, const char *kind, DDS_UnsignedLong submodule,
                                                    const char *method) {
    REDAWorker *worker = ddsparticipant::workerOf(entity->_participant, method);
    if (worker == nullptr) {
        return nullptr;
    }
    if (!DDS_Entity_is_enabled(entity)) {
        // Longer text is cut and stays terminated. The fixed words take 29 characters, which
        // leaves 34 for kind before the end of the sentence is lost.
        char text[64];
        std::snprintf(text, sizeof text, "The %s provided must be enabled", kind);
        DDSLog_exception(submodule, method, OVX_LOG_ANY_FAILURE_s, text);
        return nullptr;
    }
    if (!DDS_DomainParticipantGlobals_is_operation_legalI(entity->_participant->globals, entity->_ea, nullptr,
                                                          worker)) {
        DDSLog_exception(submodule, method, OVX_LOG_FAILURE_TEMPLATE, "illegal operation");
        return nullptr;
    }
    return worker;
}

// ---- Discovery transforms of endpoint announcements --------------------------------------------

namespace {

template <typename D>
bool fromRecord(D *s, const Record &r, const char *method) {
    // Unlike getData, this allocates no name buffers: the sample must arrive with both, each large
    // enough for copyName.
    if (s == nullptr || s->topic_name == nullptr || s->type_name == nullptr) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, "sample");
        return false;
    }
    if (!copyName(s->topic_name, r.topicName) || !copyName(s->type_name, r.typeName)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_COPY_FAILURE_s, "topic_name or type_name (too long)");
        return false;
    }
    DDS_ReturnCode_t code = DDS_RETCODE_OK;
    // A non-null name means failure. The code is needed only to satisfy fill, because the result
    // here is a plain bool.
    if (const char *failed = fill(s, r, &code)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_COPY_FAILURE_s, failed);
        return false;
    }
    return true;
}

}  // namespace

bool DDS_PublicationBuiltinTopicData_from_recordI(DDS_PublicationBuiltinTopicData *sample,
                                                  const PRESPsRemoteEndpointRecord *record) {
    // A null record yields false without a log line, and the test must stay first because the
    // record is dereferenced for the call.
    return record != nullptr && fromRecord(sample, *record, "DDS_PublicationBuiltinTopicDataTransform");
}

bool DDS_SubscriptionBuiltinTopicData_from_recordI(DDS_SubscriptionBuiltinTopicData *sample,
                                                   const PRESPsRemoteEndpointRecord *record) {
    return record != nullptr && fromRecord(sample, *record, "DDS_SubscriptionBuiltinTopicDataTransform");
}

// Resources of the monitoring library: registration of entities and types,
// pause, resume and deletion, and the collection of what a participant or a
// group already contains.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/log/CommonTemplates.h"
#include "dds_c/dds_c_domain_contents.h"
#include "dds_c/dds_c_domain_services.h"
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"
#include "src/domain/ParticipantAccess.h"
#include "src/monitoring/MonitoringHost.h"
#include "src/monitoring/MonitoringTemplates.h"
#include "src/monitoring/ParticipantMonitoring.h"
#include "src/publication/PublisherImpl.h"
#include "src/subscription/reader/DataReaderImpl.h"
#include "src/subscription/SubscriberImpl.h"
#include "src/topic/TopicImpl.h"

// Elements use the plain initialize, finalize and copy operations, so copying a sequence
// duplicates the handles and not the resources they point to. In this code the sequence carries
// the related handles passed to OVX_Monitoring_assert_resource.
DDS_SEQUENCE_DEFINE(OVX_MonitoringResourceHandleSeq, OVX_MonitoringResourceHandle, DDS_C_API,
                    DDS_SEQUENCE_PLAIN_INITIALIZE, DDS_SEQUENCE_PLAIN_FINALIZE, DDS_SEQUENCE_PLAIN_COPY)

const PRESMonitoringResourceHandle PRESMonitoringResourceHandle_NIL = {nullptr, 0, 0};

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;
// Counts the terminator, so the longest name that fits is 255 characters.
constexpr std::size_t kNameCapacity = 256;

// Null when no monitoring library is installed. The acquire load makes the contents of the class
// visible to the thread that sees the pointer. Functions that test it before locking read it again
// afterwards, because the pointer may change while they wait for the mutex.
OVX_MonitoringClass *installedClass() { return OVX_Monitoring_g_class.load(std::memory_order_acquire); }

// Takes the global mutex unless the caller holds it; false when monitoring
// is off (nothing to do) or the lock failed (logged).
class GlobalLock {
public:
    // With alreadyLocked set nothing is taken and result_ stays OK, so neither disabled() nor
    // failed() reports anything. That path has not asked whether monitoring is on, which is one
    // reason callers still test the installed class for null.
    GlobalLock(DDS_Boolean alreadyLocked, const char *method) : taken_(false), result_(OVX_MONITORING_LOCK_OK) {
        if (!alreadyLocked) {
            result_ = OVX_Monitoring_lockI(OVX_MONITORING_LOCK_MUTEX, 0, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE, nullptr);
            taken_ = result_ == OVX_MONITORING_LOCK_OK;
            if (result_ == OVX_MONITORING_LOCK_FAILED) {
                DDSLog_exception(kSubmodule, method, OVX_LOG_FAILED_TO_LOCK_TEMPLATE, "Monitoring Library 2.0");
            }
        }
    }
    // Releases only what this object took. A caller that came in with the mutex held still holds
    // it afterwards.
    ~GlobalLock() {
        if (taken_) {
            OVX_Monitoring_unlockI(OVX_MONITORING_LOCK_MUTEX, 0, DDS_BOOLEAN_FALSE);
        }
    }
    GlobalLock(const GlobalLock &) = delete;
    GlobalLock &operator=(const GlobalLock &) = delete;
    // Kept apart from failed() because callers answer differently: monitoring being off counts as
    // success with nothing done, while a failed lock is an error where the function can return
    // one.
    bool disabled() const { return result_ == OVX_MONITORING_LOCK_NOT_ENABLED; }
    bool failed() const { return result_ == OVX_MONITORING_LOCK_FAILED; }

private:
    bool taken_;
    int result_;
};

// The fixed text takes 80 characters when a name is present, so a 200-byte buffer holds a name of
// up to 119 characters in full. With a longer one snprintf cuts the end of the message and still
// terminates it.
void formatGuid(char *out, std::size_t size, const DDS_GUID_t *guid, const char *name) {
    // Used when guid is null, as it is for type resources, so that the formatting below needs no
    // separate case.
    static const DDS_GUID_t kUnknown{};
    const DDS_Octet *v = (guid != nullptr ? guid : &kUnknown)->value;
    std::snprintf(out, size,
                  "Monitoring resource (GUID: 0x%02X%02X%02X%02X,0x%02X%02X%02X%02X,0x%02X%02X%02X%02X:"
                  "0x%02X%02X%02X%02X%s%s)\n",
                  v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14], v[15],
                  name != nullptr && *name != '\0' ? ", NAME: " : "", name != nullptr ? name : "");
}

// What registering one entity needs: its kind, name, parent, related
// resource and forwarder.
struct EntityResource {
    DDS_UnsignedLong kind = 0;
    // Borrowed from the entity or its QoS and may be null. OVX_Monitoring_assert_resource makes
    // its own trimmed copy before handing the name on.
    const char *name = nullptr;
    OVX_MonitoringResourceHandle parent = PRESMonitoringResourceHandle_NIL;
    // Tells an entity that has no related resource by nature, such as a publisher, from one whose
    // related resource exists but has no valid handle yet. assertEntity treats the two
    // differently.
    bool hasRelated = false;
    OVX_MonitoringResourceHandle related = PRESMonitoringResourceHandle_NIL;
    const OVX_MonitoringResourceForwarder *forwarder = nullptr;
};

// The entity part of a topic is the _entity member inside DDS_TopicImpl, so its offset is
// subtracted to get back to the start of the topic. The entity must really belong to a topic; for
// another kind the result would point at unrelated memory.
DDS_Topic *topicOfEntity(DDS_Entity *entity) {
    return reinterpret_cast<DDS_Topic *>(reinterpret_cast<char *>(entity) - offsetof(DDS_TopicImpl, _entity));
}

// Readers refer to a topic description, not directly to a topic, so the topic is looked up first.
// A null description, or one that yields no topic, gives the nil handle, and assertEntity then
// refuses the endpoint.
OVX_MonitoringResourceHandle topicHandle(DDS_TopicDescription *description) {
    DDS_Topic *topic = description != nullptr ? DDS_TopicDescription_get_topic(description) : nullptr;
    return topic != nullptr ? topic->_entity._monitoring_handle : PRESMonitoringResourceHandle_NIL;
}

// False for an entity kind that is not a resource.
bool describe(DDS_Entity *entity, EntityResource *out) {
    // Parent and related handles are copied as they stand now, so the order of registration
    // matters: participant, then type, topic, group and endpoint. An object registered too early
    // picks up a handle that has not been filled in.
    switch (DDS_Entity_get_entity_kind(entity)) {
        case DDS_PARTICIPANT_ENTITY_KIND: {
            auto *p = reinterpret_cast<DDS_DomainParticipant *>(entity);
            *out = {OVX_MONITORING_RESOURCE_CLASS_KIND_DOMAIN_PARTICIPANT,
                    DDS_DomainParticipant_nameI(p),
                    PRESMonitoringResourceHandle_NIL,
                    false,
                    PRESMonitoringResourceHandle_NIL,
                    &OVX_MONITORING_PARTICIPANT_FORWARDER};
            return true;
        }
        case DDS_TOPIC_ENTITY_KIND: {
            DDS_Topic *topic = topicOfEntity(entity);
            DDS_TopicDescription *description = DDS_Topic_as_topicdescription(topic);
            // Starts as nil so that a lookup which writes nothing leaves the topic without a
            // related type.
            PRESMonitoringResourceHandle type = PRESMonitoringResourceHandle_NIL;
            // Reads the handle that OVX_Monitoring_assertTypeOfTopicI arranges to have stored,
            // which is why that function is called before a topic is registered.
            DDS_DomainParticipant_get_type_monitoring_resource_handle(entity->_participant, &type,
                                                                      DDS_TopicDescription_get_type_name(description));
            *out = {OVX_MONITORING_RESOURCE_CLASS_KIND_TOPIC,
                    DDS_TopicDescription_get_name(description),
                    DDS_Entity_participantHeadI(entity)->entity._monitoring_handle,
                    true,
                    type,
                    &OVX_MONITORING_TOPIC_FORWARDER};
            return true;
        }
        case DDS_PUBLISHER_ENTITY_KIND: {
            auto *p = reinterpret_cast<DDS_PublisherImpl *>(entity);
            *out = {OVX_MONITORING_RESOURCE_CLASS_KIND_PUBLISHER,
                    p->_qos.publisher_name.name,
                    DDS_Entity_participantHeadI(entity)->entity._monitoring_handle,
                    false,
                    PRESMonitoringResourceHandle_NIL,
                    &OVX_MONITORING_PUBLISHER_FORWARDER};
            return true;
        }
        case DDS_SUBSCRIBER_ENTITY_KIND: {
            auto *s = reinterpret_cast<DDS_SubscriberImpl *>(entity);
            *out = {OVX_MONITORING_RESOURCE_CLASS_KIND_SUBSCRIBER,
                    s->_qos.subscriber_name.name,
                    DDS_Entity_participantHeadI(entity)->entity._monitoring_handle,
                    false,
                    PRESMonitoringResourceHandle_NIL,
                    &OVX_MONITORING_SUBSCRIBER_FORWARDER};
            return true;
        }
        // The parent is the writer's publisher and not the participant, so the publisher has to be
        // registered before its writers. The related resource is the topic.
        case DDS_DATAWRITER_ENTITY_KIND: {
            auto *w = reinterpret_cast<DDS_DataWriterImpl *>(entity);
            *out = {OVX_MONITORING_RESOURCE_CLASS_KIND_DATA_WRITER,
                    w->_qos.publication_name.name,
                    w->_publisher->_entity._monitoring_handle,
                    true,
                    topicHandle(DDS_Topic_as_topicdescription(w->_topic)),
                    &OVX_MONITORING_DATA_WRITER_FORWARDER};
            return true;
        }
        case DDS_DATAREADER_ENTITY_KIND: {
            auto *r = reinterpret_cast<DDS_DataReaderImpl *>(entity);
            *out = {OVX_MONITORING_RESOURCE_CLASS_KIND_DATA_READER,
                    r->_qos.subscription_name.name,
                    r->_subscriber->_entity._monitoring_handle,
                    true,
                    topicHandle(r->_topic),
                    &OVX_MONITORING_DATA_READER_FORWARDER};
            return true;
        }
        // Leaves out untouched. assertEntity takes false as nothing to register and reports
        // success.
        default:
            return false;
    }
}

// Registers entity; an entity whose related resource (its topic or type)
// is not registered is skipped. Reads the entity's records before the
// monitoring mutex is taken: while it is held no area is entered.
bool assertEntity(DDS_Entity *entity, const char *method, DDS_Boolean alreadyLocked) {
    EntityResource r;
    if (!describe(entity, &r)) {
        return true;
    }
    // A reader or writer without a valid topic handle is refused here. A topic whose type has no
    // valid handle passes this test and is registered without related handles.
    if (r.hasRelated && !OVX_MonitoringResourceHandle_isValidI(r.related) &&
        r.kind != OVX_MONITORING_RESOURCE_CLASS_KIND_TOPIC) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, method, OVX_LOG_FAILED_TO_VALIDATE_TEMPLATE,
                                  "Topic resource handle for entity name %s", r.name != nullptr ? r.name : "");
        return false;
    }
    OVX_MonitoringResourceHandle related[1] = {r.related};
    // The sequence only borrows the one-element array on the stack, with length 1 and maximum 1,
    // so no memory is allocated for it. The loan has to be returned before the function ends.
    OVX_MonitoringResourceHandleSeq relatedSeq = DDS_SEQUENCE_INITIALIZER;
    const bool useRelated = r.hasRelated && OVX_MonitoringResourceHandle_isValidI(r.related);
    if (useRelated) {
        OVX_MonitoringResourceHandleSeq_loan_contiguous(&relatedSeq, related, 1, 1);
    }
    DDS_GUID_t guid;
    // The GUID is fetched before OVX_Monitoring_assert_resource takes the mutex, in keeping with
    // the rule above.
    DDS_Entity_get_guid(entity, &guid);
    // The handle is written straight into the entity. Children registered later read it from there
    // as their parent or related handle, and a failed call leaves the previous value in place.
    const bool ok = OVX_Monitoring_assert_resource(&entity->_monitoring_handle, &guid, r.kind, r.name, entity, r.parent,
                                                   useRelated ? &relatedSeq : nullptr, r.forwarder, alreadyLocked);
    if (useRelated) {
        OVX_MonitoringResourceHandleSeq_unloan(&relatedSeq);
    }
    return ok;
}

}  // namespace

// Arguments are checked before the lock is taken, so a bad call is reported even while monitoring
// is off. True means registered or nothing to do; it does not prove that the handle now refers to
// a resource. False means a bad argument, a failed lock or a refusal by the library, and in those
// cases the handle is not written.
extern "C" DDS_C_API DDS_Boolean OVX_Monitoring_assert_resource(OVX_MonitoringResourceHandle *handle,
                                                                const DDS_GUID_t *guid, DDS_UnsignedLong kind,
                                                                const char *resource_name, void *user_resource,
                                                                OVX_MonitoringResourceHandle parent_handle,
                                                                const OVX_MonitoringResourceHandleSeq *related_handles,
                                                                const OVX_MonitoringResourceForwarder *forwarder,
                                                                DDS_Boolean already_locked) {
    static const char *const METHOD_NAME = "OVX_Monitoring_assert_resource";
    auto bad = [](const char *text) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, text);
        return DDS_BOOLEAN_FALSE;
    };
    if (handle == nullptr) {
        return bad("handle cannot be NULL.");
    }
    if (user_resource == nullptr) {
        return bad("user_resource cannot be NULL.");
    }
    // A resource needs something to be identified by, either a name or a GUID. Types are
    // registered by name alone, entities with a GUID and a name that may be null.
    if (resource_name == nullptr && guid == nullptr) {
        return bad("resource_name and user_resource_guid cannot be NULL at the same time.");
    }
    const char *source = resource_name != nullptr ? resource_name : "";
    // The length is tested before trimming, so surrounding blanks count: 250 letters followed by
    // 10 blanks are refused although the trimmed name would fit. The test also guarantees that the
    // copy below stays within the buffer.
    if (std::strlen(source) >= kNameCapacity) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_COPY_TEMPLATE, "resource_name");
        return DDS_BOOLEAN_FALSE;
    }
    char name[kNameCapacity];
    const char *begin = source;
    // Strips white space at both ends. For "  abc " the start moves forward by 2, leaving "abc "
    // with length 4, and the second loop reduces that to 3. The cast to unsigned char is needed
    // because isspace is undefined for negative values other than EOF.
    while (*begin != '\0' && std::isspace(static_cast<unsigned char>(*begin))) {
        ++begin;
    }
    std::size_t length = std::strlen(begin);
    while (length > 0 && std::isspace(static_cast<unsigned char>(begin[length - 1]))) {
        --length;
    }
    std::memcpy(name, begin, length);
    name[length] = '\0';
    // A second test of the identity rule, since a name made only of white space is empty after
    // trimming and passed the null test above.
    if (length == 0 && guid == nullptr) {
        return bad("user_resource_guid cannot be NULL if resource_name is an empty string.");
    }
    if (forwarder == nullptr) {
        return bad("forwarder cannot be NULL.");
    }
    // Only this callback of the forwarder is required here; no other member is tested.
    if (forwarder->get_metric_group_function == nullptr) {
        return bad("forwarder::get_metric_group_function cannot be NULL.");
    }
    GlobalLock lock(already_locked, METHOD_NAME);
    if (lock.disabled()) {
        return DDS_BOOLEAN_TRUE;
    }
    if (lock.failed()) {
        return DDS_BOOLEAN_FALSE;
    }
    // Read after the lock so that the class used below is the one installed at this moment. Null
    // is possible even when the lock succeeded or the caller already held it, and then there is
    // nothing to register with.
    OVX_MonitoringClass *cls = installedClass();
    if (cls == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    // Only a nil parent is replaced by the library's default parent. Any other handle contributes
    // its resource pointer without a validity test, so the caller has to pass a current one.
    void *parent =
        OVX_MonitoringResourceHandle_isNilI(parent_handle) ? cls->defaultParentResource : parent_handle.resource;
    // A library without this slot is allowed. The handle then gets a null resource with the
    // current epoch, and the call succeeds.
    if (cls->assertResource == nullptr) {
        *handle = {nullptr, 0, OVX_Monitoring_currentEpochI()};
        return DDS_BOOLEAN_TRUE;
    }
    // Output of assertResource. It stays 0, the first index, if the library does not set it.
    DDS_UnsignedLong concurrency = 0;
    void *resource =
        cls->assertResource(cls, &concurrency, guid, kind, name, user_resource, parent, related_handles, forwarder);
    // A null result is the library's refusal. The message carries both GUID and trimmed name, as
    // either one may be missing.
    if (resource == nullptr) {
        char text[200];
        formatGuid(text, sizeof text, guid, name);
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_ASSERT_TEMPLATE, text);
        return DDS_BOOLEAN_FALSE;
    }
    // The index comes from the monitoring library: one out of range would
    // later select a mutex that does not exist.
    if (concurrency >= OVX_Monitoring_eventConcurrencyLevelI()) {
        // Valid indexes run from 0 to level - 1: with a level of 4, index 3 is accepted and 4 ends
        // up here.
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_VALIDATE_TEMPLATE,
                                  "concurrency index %u of resource (level %u)", concurrency,
                                  OVX_Monitoring_eventConcurrencyLevelI());
        // The library has already created the resource, but its handle will not reach the caller,
        // so nobody could delete it later. It is taken back here while the mutex is still held.
        if (cls->deleteResource != nullptr) {
            cls->deleteResource(cls, resource);
        }
        return DDS_BOOLEAN_FALSE;
    }
    *handle = {resource, concurrency, OVX_Monitoring_currentEpochI()};
    return DDS_BOOLEAN_TRUE;
}

// The caller's hold on the global mutex ends here in both modes, but only
// when this call reached the point of holding it: an invalid handle returns
// before anything is given.
extern "C" DDS_C_API void OVX_Monitoring_delete_resource(OVX_MonitoringResourceHandle handle,
                                                         DDS_Boolean already_locked) {
    static const char *const METHOD_NAME = "OVX_Monitoring_delete_resource";
    // A cheap test before locking. In already_locked mode this return leaves the mutex with the
    // caller, who must release it.
    if (installedClass() == nullptr || !OVX_MonitoringResourceHandle_isValidI(handle)) {
        return;
    }
    // GlobalLock is not used here because its destructor leaves a caller's hold alone, whereas
    // this function gives the mutex back in both modes.
    if (!already_locked) {
        const int lock =
            OVX_Monitoring_lockI(OVX_MONITORING_LOCK_MUTEX, 0, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, nullptr);
        if (lock != OVX_MONITORING_LOCK_OK) {
            if (lock == OVX_MONITORING_LOCK_FAILED) {
                DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_LOCK_TEMPLATE, "Monitoring Library 2.0");
            }
            return;
        }
    }
    OVX_MonitoringClass *cls = installedClass();
    // The handle is tested again under the mutex, because it may have become invalid between the
    // first test and the lock.
    if (OVX_MonitoringResourceHandle_isValidI(handle) && cls->deleteResource != nullptr) {
        cls->deleteResource(cls, handle.resource);
    }
    // Reached even when the handle has become invalid or the library has no delete slot, so the
    // hold is given back on each path that gets this far. A caller that passed already_locked must
    // not unlock again after that.
    if (OVX_Monitoring_unlockI(OVX_MONITORING_LOCK_MUTEX, 0, DDS_BOOLEAN_TRUE) == OVX_MONITORING_LOCK_FAILED) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_UNLOCK_TEMPLATE, "Giving Monitoring mutex");
    }
}

// Unlike OVX_Monitoring_delete_resource, this leaves a caller's hold on the mutex in place.
// kinds_to_keep is handed to the library unchanged and may be null, as it is when a group's
// endpoints are deleted.
extern "C" DDS_C_API void OVX_Monitoring_delete_resource_children(OVX_MonitoringResourceHandle handle,
                                                                  const DDS_UnsignedLongSeq *kinds_to_keep,
                                                                  DDS_Boolean already_locked) {
    // Declared before the class is read, so the pointer fetched on the next line is the one in
    // force under the mutex.
    GlobalLock lock(already_locked, "OVX_Monitoring_delete_resource_children");
    OVX_MonitoringClass *cls = installedClass();
    if (lock.disabled() || lock.failed() || cls == nullptr) {
        return;
    }
    if (OVX_MonitoringResourceHandle_isValidI(handle) && cls->deleteResourceChildren != nullptr) {
        cls->deleteResourceChildren(cls, kinds_to_keep, handle.resource);
    }
}

namespace {

// Pause, pause children and resume: one body, the slot and message differ.
using ResourceCall = DDS_Boolean (*OVX_MonitoringClass::*)(OVX_MonitoringClass *, void *);

// An invalid handle, monitoring switched off and an empty slot all count as success, so entities
// that were not registered do not block their callers. False is left for a failed lock or a call
// that the library itself rejects.
DDS_Boolean callOnResource(OVX_MonitoringResourceHandle handle, DDS_Boolean alreadyLocked, ResourceCall slot,
                           const char *method, const char *failure) {
    if (installedClass() == nullptr || !OVX_MonitoringResourceHandle_isValidI(handle)) {
        return DDS_BOOLEAN_TRUE;
    }
    GlobalLock lock(alreadyLocked, method);
    if (lock.disabled()) {
        return DDS_BOOLEAN_TRUE;
    }
    if (lock.failed()) {
        return DDS_BOOLEAN_FALSE;
    }
    OVX_MonitoringClass *cls = installedClass();
    // Repeats the tests made before locking, since class and handle may both have changed while
    // waiting. It also covers a library that leaves this slot empty.
    if (cls == nullptr || !OVX_MonitoringResourceHandle_isValidI(handle) || cls->*slot == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    // slot is a pointer to a member that itself holds a function pointer: cls->*slot selects the
    // field and the second pair of parentheses calls it.
    if (!(cls->*slot)(cls, handle.resource)) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_FAILED_TO_PROCESS_TEMPLATE, failure);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

}  // namespace

extern "C" DDS_C_API DDS_Boolean OVX_Monitoring_pause_resource_metrics(OVX_MonitoringResourceHandle handle,
                                                                       DDS_Boolean already_locked) {
    return callOnResource(handle, already_locked, &OVX_MonitoringClass::pauseResourceMetrics,
                          "OVX_Monitoring_pause_resource_metrics", "Resource could not be paused");
}

// Has no already_locked parameter: the call takes the mutex itself through GlobalLock. The same
// holds for OVX_Monitoring_resume_resource_metrics.
extern "C" DDS_C_API DDS_Boolean OVX_Monitoring_pause_resource_children_metrics(OVX_MonitoringResourceHandle handle) {
    return callOnResource(handle, DDS_BOOLEAN_FALSE, &OVX_MonitoringClass::pauseResourceChildrenMetrics,
                          "OVX_Monitoring_pause_resource_children_metrics", "Resource children could not be paused");
}

extern "C" DDS_C_API DDS_Boolean OVX_Monitoring_resume_resource_metrics(OVX_MonitoringResourceHandle handle) {
    return callOnResource(handle, DDS_BOOLEAN_FALSE, &OVX_MonitoringClass::resumeResourceMetrics,
                          "OVX_Monitoring_resume_resource_metrics", "Resource could not be resumed");
}

namespace {

// The null test comes first, so DDS_Entity_canBeMonitored is not called with a null entity.
bool monitorable(DDS_Entity *entity) { return entity != nullptr && DDS_Entity_canBeMonitored(entity); }

// The group and its endpoints. The lists are read through the entities'
// own operations, never under the monitoring mutex.
bool collectGroup(DDS_Entity *group, bool publisher, const char *method, DDS_Boolean alreadyLocked) {
    // A group that cannot be monitored is skipped together with its endpoints, and this counts as
    // success.
    if (!monitorable(group)) {
        return true;
    }
    // The group goes first because its endpoints read their parent handle from it. If it fails,
    // the endpoints are not attempted.
    if (!assertEntity(group, method, alreadyLocked)) {
        return false;
    }
    // Endpoints are copied into one list so that both kinds share the registration loop, and so
    // that the sequence is already finalized when registration starts.
    std::vector<DDS_Entity *> endpoints;
    if (publisher) {
        DDS_DataWriterSeq writers = DDS_SEQUENCE_INITIALIZER;
        DDS_Publisher_get_all_datawriters(reinterpret_cast<DDS_Publisher *>(group), &writers);
        for (DDS_Long i = 0; i < DDS_DataWriterSeq_get_length(&writers); ++i) {
            endpoints.push_back(DDS_DataWriter_as_entity(DDS_DataWriterSeq_get(&writers, i)));
        }
        // Releases the sequence's own storage. The writers belong to the publisher, and the
        // pointers already copied are still used below.
        DDS_DataWriterSeq_finalize(&writers);
    } else {
        DDS_DataReaderSeq readers = DDS_SEQUENCE_INITIALIZER;
        DDS_Subscriber_get_all_datareaders(reinterpret_cast<DDS_Subscriber *>(group), &readers);
        for (DDS_Long i = 0; i < DDS_DataReaderSeq_get_length(&readers); ++i) {
            endpoints.push_back(DDS_DataReader_as_entity(DDS_DataReaderSeq_get(&readers, i)));
        }
        DDS_DataReaderSeq_finalize(&readers);
    }
    // A failure of one endpoint does not stop the others and does not change the result: true
    // means that the group itself was registered.
    for (DDS_Entity *endpoint : endpoints) {
        if (monitorable(endpoint)) {
            assertEntity(endpoint, method, alreadyLocked);
        }
    }
    return true;
}

}  // namespace

// Registers what exists already, from the top down: participant, topics with their types, then
// publishers and subscribers with their endpoints. Topics must precede the groups, because readers
// and writers are refused without a valid topic handle. Only a failure of the participant itself
// gives false; later failures are logged and the walk goes on.
extern "C" DDS_C_API DDS_Boolean OVX_Monitoring_collectParticipantEntities(DDS_DomainParticipant *participant,
                                                                           DDS_Boolean already_locked) {
    static const char *const METHOD_NAME = "OVX_Monitoring_collectParticipantEntities";
    if (installedClass() == nullptr || participant == nullptr ||
        !monitorable(&DDS_ParticipantHead_of(participant)->entity)) {
        return DDS_BOOLEAN_TRUE;
    }
    if (!assertEntity(&DDS_ParticipantHead_of(participant)->entity, METHOD_NAME, already_locked)) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TopicSeq topics = DDS_SEQUENCE_INITIALIZER;
    DDS_DomainParticipant_get_topics(participant, &topics);
    for (DDS_Long i = 0; i < DDS_TopicSeq_get_length(&topics); ++i) {
        DDS_Entity *topic = DDS_Topic_as_entity(DDS_TopicSeq_get(&topics, i));
        if (monitorable(topic)) {
            // The type comes before its topic, because describe() looks up the type's handle when
            // the topic is registered.
            OVX_Monitoring_assertTypeOfTopicI(topic, already_locked);
            if (!assertEntity(topic, METHOD_NAME, already_locked)) {
                DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_ASSERT_TEMPLATE,
                                 "Monitoring Topic resource");
            }
        }
    }
    DDS_TopicSeq_finalize(&topics);
    DDS_PublisherSeq publishers = DDS_SEQUENCE_INITIALIZER;
    DDS_DomainParticipant_get_publishers(participant, &publishers);
    for (DDS_Long i = 0; i < DDS_PublisherSeq_get_length(&publishers); ++i) {
        // The participant's handle is read from its entity after the registration above has filled
        // it in. If it is not valid, the call returns true without collecting anything.
        if (!OVX_Monitoring_collectPublisherEntities(DDS_ParticipantHead_of(participant)->entity._monitoring_handle,
                                                     DDS_PublisherSeq_get(&publishers, i), already_locked)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_ADD_TEMPLATE,
                             "Monitoring Publisher resource and all its contained entities");
        }
    }
    DDS_PublisherSeq_finalize(&publishers);
    DDS_SubscriberSeq subscribers = DDS_SEQUENCE_INITIALIZER;
    DDS_DomainParticipant_get_subscribers(participant, &subscribers);
    for (DDS_Long i = 0; i < DDS_SubscriberSeq_get_length(&subscribers); ++i) {
        if (!OVX_Monitoring_collectSubscriberEntities(DDS_ParticipantHead_of(participant)->entity._monitoring_handle,
                                                      DDS_SubscriberSeq_get(&subscribers, i), already_locked)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_ADD_TEMPLATE,
                             "Monitoring subscriber resource and all its contained entities");
        }
    }
    DDS_SubscriberSeq_finalize(&subscribers);
    return DDS_BOOLEAN_TRUE;
}

// parent serves only as a gate: without a valid one nothing is collected. The parent recorded for
// the publisher is taken from its participant by describe(), not from this argument.
extern "C" DDS_C_API DDS_Boolean OVX_Monitoring_collectPublisherEntities(OVX_MonitoringResourceHandle parent,
                                                                         DDS_Publisher *publisher,
                                                                         DDS_Boolean already_locked) {
    if (installedClass() == nullptr || publisher == nullptr || !OVX_MonitoringResourceHandle_isValidI(parent)) {
        return DDS_BOOLEAN_TRUE;
    }
    return collectGroup(DDS_Publisher_as_entity(publisher), true, "OVX_Monitoring_collectPublisherEntities",
                        already_locked)
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

extern "C" DDS_C_API DDS_Boolean OVX_Monitoring_collectSubscriberEntities(OVX_MonitoringResourceHandle parent,
                                                                          DDS_Subscriber *subscriber,
                                                                          DDS_Boolean already_locked) {
    if (installedClass() == nullptr || subscriber == nullptr || !OVX_MonitoringResourceHandle_isValidI(parent)) {
        return DDS_BOOLEAN_TRUE;
    }
    return collectGroup(DDS_Subscriber_as_entity(subscriber), false, "OVX_Monitoring_collectSubscriberEntities",
                        already_locked)
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

// Registers an entity with kind, parent, related handles and forwarder supplied by the caller,
// where assertEntity works them out itself. It takes the mutex on its own. Monitoring being off, a
// null entity or one that cannot be monitored all return true.
extern "C" DDS_C_API DDS_Boolean DDS_Entity_assertMonitoringDdsResource(
    DDS_Entity *self, DDS_UnsignedLong resource_class, const char *resource_name,
    OVX_MonitoringResourceHandle parent_handle, const OVX_MonitoringResourceHandleSeq *related_handles,
    const OVX_MonitoringResourceForwarder *forwarder) {
    if (!OVX_Monitoring_isEnabledFastI() || self == nullptr || !DDS_Entity_canBeMonitored(self)) {
        return DDS_BOOLEAN_TRUE;
    }
    DDS_GUID_t guid;
    DDS_Entity_get_guid(self, &guid);
    if (OVX_Monitoring_assert_resource(&self->_monitoring_handle, &guid, resource_class, resource_name, self,
                                       parent_handle, related_handles, forwarder, DDS_BOOLEAN_FALSE)) {
        return DDS_BOOLEAN_TRUE;
    }
    char text[200];
    // Shows the name as the caller gave it, before trimming. The more specific reason has been
    // logged by OVX_Monitoring_assert_resource.
    formatGuid(text, sizeof text, &guid, resource_name);
    DDSLog_exception(kSubmodule, "DDS_Entity_assertMonitoringDdsResource", OVX_LOG_FAILED_TO_ASSERT_TEMPLATE, text);
    return DDS_BOOLEAN_FALSE;
}

// ---- Entity hooks ---------------------------------------------------------------------------------

void OVX_Monitoring_assertTypeOfTopicI(DDS_Entity *topicEntity, DDS_Boolean alreadyLocked) {
    DDS_DomainParticipant *participant = topicEntity->_participant;
    DDS_TopicDescription *description = DDS_Topic_as_topicdescription(topicOfEntity(topicEntity));
    const char *typeName = DDS_TopicDescription_get_type_name(description);
    // The registry returns a const record, but the handle is stored inside it, so const has to be
    // cast away.
    PRESRegisteredType *type = const_cast<PRESRegisteredType *>(
        PRESTypeRegistry_getRegisteredType(DDS_ParticipantHead_of(participant)->type_registry, typeName));
    // The handle lives in the registered type and not in the topic, so two topics using the same
    // registered type share one resource: the first registers it, the second returns here. An
    // unknown type name is left alone without a message.
    if (type == nullptr || OVX_MonitoringResourceHandle_isValidI(type->monitoringHandle)) {
        return;
    }
    // A type has no GUID, so its name is its only identity, and a name that is empty after
    // trimming would be refused. The participant is the parent and must therefore be registered
    // first.
    if (!OVX_Monitoring_assert_resource(&type->monitoringHandle, nullptr, OVX_MONITORING_RESOURCE_CLASS_KIND_TYPE,
                                        typeName, type, DDS_ParticipantHead_of(participant)->entity._monitoring_handle,
                                        nullptr, &OVX_MONITORING_TYPE_FORWARDER, alreadyLocked)) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, "DDS_DomainParticipant_register_type",
                                  OVX_LOG_FAILED_TO_ASSERT_TEMPLATE, "Monitoring TYPE resource (NAME: %s)", typeName);
    }
}

// The participant monitoring is told of the event before the enabled test, so it gets it whether
// or not the library is on. Registration problems are only logged; the function returns nothing
// and cannot stop the enabling.
void OVX_Monitoring_onEntityEnabledI(DDS_Entity *entity, unsigned slot) {
    DDS_DomainParticipantMonitoring_onEntityEventI(entity, slot);
    if (!OVX_Monitoring_isEnabledFastI() || !monitorable(entity)) {
        return;
    }
    // A topic needs its type registered first, in the same order as in
    // OVX_Monitoring_collectParticipantEntities.
    if (DDS_Entity_get_entity_kind(entity) == DDS_TOPIC_ENTITY_KIND) {
        OVX_Monitoring_assertTypeOfTopicI(entity, DDS_BOOLEAN_FALSE);
    }
    if (!assertEntity(entity, "DDS_Entity_assertMonitoringDdsResource", DDS_BOOLEAN_FALSE)) {
        DDSLog_exception(kSubmodule, "DDS_Entity_assertMonitoringDdsResource", OVX_LOG_FAILED_TO_ASSERT_TEMPLATE,
                         "Monitoring resource");
    }
}

// First step of deleting an entity: the handle is copied to saved, also when monitoring is off,
// and collection is paused. The copy lets OVX_Monitoring_onEntityDeletedI or
// OVX_Monitoring_resumeI work without touching the entity again. False means that the pause
// failed.
bool OVX_Monitoring_onEntityDeleteI(DDS_Entity *entity, unsigned slot, OVX_MonitoringResourceHandle *saved) {
    DDS_DomainParticipantMonitoring_onEntityEventI(entity, slot);
    *saved = entity->_monitoring_handle;
    if (!OVX_Monitoring_isEnabledFastI()) {
        return true;
    }
    return OVX_Monitoring_pause_resource_metrics(*saved, DDS_BOOLEAN_FALSE) != DDS_BOOLEAN_FALSE;
}

// Second step, working from the saved copy alone. If that copy is not valid, for instance because
// the entity was not registered, OVX_Monitoring_delete_resource does nothing.
void OVX_Monitoring_onEntityDeletedI(const OVX_MonitoringResourceHandle *saved) {
    if (OVX_Monitoring_isEnabledFastI()) {
        OVX_Monitoring_delete_resource(*saved, DDS_BOOLEAN_FALSE);
    }
}

// Counterpart of the pause made in OVX_Monitoring_onEntityDeleteI. An invalid handle or disabled
// monitoring makes it do nothing.
void OVX_Monitoring_resumeI(const OVX_MonitoringResourceHandle *saved) {
    OVX_Monitoring_resume_resource_metrics(*saved);
}

// Runs before the contained entities are deleted and pairs with
// OVX_Monitoring_onContainedDeletedI. The publisher flag matters only for a group; for a
// participant it is ignored.
void OVX_Monitoring_onDeleteContainedI(DDS_Entity *parent, bool publisher) {
    if (DDS_Entity_get_entity_kind(parent) == DDS_PARTICIPANT_ENTITY_KIND) {
        DDS_DomainParticipantMonitoring_onDeleteContainedI(reinterpret_cast<DDS_DomainParticipant *>(parent));
    } else {
        DDS_DomainParticipantMonitoring_onGroupDeleteContainedI(parent, publisher);
    }
    if (OVX_Monitoring_isEnabledFastI()) {
        // Only the children are paused, since the parent itself is not being deleted.
        OVX_Monitoring_pause_resource_children_metrics(parent->_monitoring_handle);
    }
}

DDS_ReturnCode_t OVX_Monitoring_onContainedDeletedI(DDS_Entity *parent, DDS_ReturnCode_t result) {
    // Closes what OVX_Monitoring_onDeleteContainedI opened for a participant. It comes before the
    // enabled and result tests so that it also runs after a failed deletion or with monitoring
    // off.
    if (DDS_Entity_get_entity_kind(parent) == DDS_PARTICIPANT_ENTITY_KIND) {
        DDS_DomainParticipantMonitoring_endDeleteContainedI();
    }
    if (!OVX_Monitoring_isEnabledFastI()) {
        return result;
    }
    // The result is passed through unchanged on each path: monitoring does not alter what the
    // deletion reports.
    if (result != DDS_RETCODE_OK) {
        // What was not deleted goes on being collected.
        OVX_Monitoring_resume_resource_metrics(parent->_monitoring_handle);
        return result;
    }
    if (DDS_Entity_get_entity_kind(parent) == DDS_PARTICIPANT_ENTITY_KIND) {
        // Registered types are not contained entities, so their resources are kept when a
        // participant is emptied. Their handles stay in the type records, and
        // OVX_Monitoring_assertTypeOfTopicI skips a type whose handle is valid, so a new topic can
        // go on using them.
        DDS_UnsignedLong typeKind = OVX_MONITORING_RESOURCE_CLASS_KIND_TYPE;
        DDS_UnsignedLongSeq keep = DDS_SEQUENCE_INITIALIZER;
        // The list borrows the local variable typeKind, so it is unloaned after the call and not
        // finalized.
        DDS_UnsignedLongSeq_loan_contiguous(&keep, &typeKind, 1, 1);
        OVX_Monitoring_delete_resource_children(parent->_monitoring_handle, &keep, DDS_BOOLEAN_FALSE);
        DDS_UnsignedLongSeq_unloan(&keep);
    } else {
        // A publisher or subscriber has only endpoints below it, so there is no kind to keep.
        OVX_Monitoring_delete_resource_children(parent->_monitoring_handle, nullptr, DDS_BOOLEAN_FALSE);
    }
    return result;
}

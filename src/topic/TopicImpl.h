// The topic and topic-description records and the internal operations the
// participant's topic code shares with the topic's own.
//
// A DDS_Topic lives at the start of its core topic's user-object area and a
// DDS_ContentFilteredTopic at the start of its core content-filtered
// topic's: the core allocates and frees them, the library constructs them
// in place after the core created the object and destroys them in the
// finalizer the core runs before freeing the area.
//
// Locks: a topic's state mutex is a leaf lock guarding its listener, QoS
// and status; it is never held while a listener runs.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "core/pres/endpoint/PsEndpoint.h"
#include "core/pres/match/TopicAnnouncement.h"
#include "core/pres/topic/Topic.h"
#include "core/reda/Worker.h"
#include "dds_c/dds_c_domain_qos.h"
#include "dds_c/dds_c_topic.h"

// Description kinds.
enum : DDS_Long {
    DDS_TOPIC_DESCRIPTION_KIND_TOPIC = 0,
    DDS_TOPIC_DESCRIPTION_KIND_MULTITOPIC = 1,
    DDS_TOPIC_DESCRIPTION_KIND_CONTENTFILTEREDTOPIC = 2,
};

struct DDS_TopicDescriptionImpl {
    DDS_Long _kind;
    void *_presentation_object;  // PRESTopic (kind 0) or PRESContentFilteredTopic (kind 2)
    DDS_DomainParticipant *_participant;
    void *_user_object;
    DDS_Long _key_kind;
    const char *_endpoint_type_name;
};

struct DDS_TopicTypeDescriptionI;

struct DDS_TopicImpl {
    DDS_Entity *_as_entity;
    DDS_TopicDescription *_as_topic_description;
    DDS_Topic *_self;
    DDS_Entity _entity;
    DDS_TopicDescription _description;
    std::mutex _mutex;
    DDS_TopicListener _listener;
    DDS_StatusMask _mask;
    DDS_TopicQos _qos;
    DDS_InconsistentTopicStatus _inconsistent;
    DDS_StatusMask _status_changes;
    bool _enabled;
    DDS_UnsignedLong _object_id;
    PRESTopicAnnouncement *_announcement;
    bool _is_valid;
    // What its endpoints announce of its type (EndpointAnnouncement.h),
    // made on first use; guarded by _mutex.
    std::shared_ptr<const DDS_TopicTypeDescriptionI> _type_description;
};

struct DDS_ContentFilterInternal;

// A compiled expression with the class that compiled it; the class
// finalizes it when the last holder lets go.
struct DDS_ContentFilterProgramI {
    DDS_ContentFilterInternal *filter;
    void *compiled;
    DDS_ContentFilterProgramI(DDS_ContentFilterInternal *f, void *c) : filter(f), compiled(c) {}
    DDS_ContentFilterProgramI(const DDS_ContentFilterProgramI &) = delete;
    DDS_ContentFilterProgramI &operator=(const DDS_ContentFilterProgramI &) = delete;
    ~DDS_ContentFilterProgramI();
};

struct DDS_ContentFilteredTopicImpl {
    DDS_TopicDescription *_as_topic_description;
    DDS_ContentFilteredTopic *_self;
    DDS_TopicDescription _description;
    void *_user_area;
    DDS_DomainParticipant *_participant;
    DDS_Topic *_related_topic;
    bool _vendor_specific;
    // Guards the expression, parameters and compiled data; a leaf lock,
    // never held while the class compiles.
    std::mutex _mutex;
    char *_filter_class_name;
    char *_expression;
    DDS_StringSeq _parameters;
    DDS_ContentFilterInternal *_filter;
    std::shared_ptr<DDS_ContentFilterProgramI> _compiled;
    // The core readers standing on it, told of every new expression so
    // that their writers filter with it (guarded by the participant's
    // entity lock).
    std::vector<PRESPsReader *> _readers;
};

// A multi-topic: none can be created, but its accessors work on the
// record as it would be.
struct DDS_MultiTopicImpl {
    DDS_TopicDescription _description;
    char *_subscription_expression;
    DDS_StringSeq _expression_parameters;
};

// The most expression parameters a content-filtered topic takes.
inline constexpr DDS_Long DDS_CONTENTFILTEREDTOPIC_MAX_PARAMETERS = 100;

// The string-match filter's form of an expression "<member> MATCH
// <pattern>" and at most one parameter: "<member> MATCH %0" with one
// parameter, the quoted comma-separated list of the pattern and the
// parameter. DDS_RETCODE_BAD_PARAMETER (logged) for two or more parameters,
// no " MATCH " or a pattern naming a parameter other than %0.
DDS_ReturnCode_t DDS_ContentFilteredTopic_rewrite_string_matchI(const char *expression, const DDS_StringSeq *parameters,
                                                                std::string *newExpression, std::string *newParameter);
// A comma-separated list, perhaps quoted, with value added at its end
// (value's own quotes dropped; the list keeps its closing quote).
std::string DDS_ContentFilteredTopic_append_to_listI(const std::string &list, const std::string &value);
// The list without the first item equal to value (unquoted), with one
// separating comma; false when no whole item equals it.
bool DDS_ContentFilteredTopic_remove_from_listI(const std::string &list, const std::string &value, std::string *result);
// The filter of a reader on the content-filtered topic self: true when the
// expression in force keeps the deserialized sample. The record's mutex is
// held only to take the compiled expression; the class runs without it.
bool DDS_ContentFilteredTopic_evaluateI(void *self, const void *sample, const PRESFilterSampleInfo *info);
// Readers on the content-filtered topic, with the participant's entity
// lock held: attach gives the reader the filter as its writers see it
// (false when the core refuses), detach forgets the reader.
bool DDS_ContentFilteredTopic_attach_readerI(DDS_ContentFilteredTopic *self, PRESPsReader *reader);
void DDS_ContentFilteredTopic_detach_readerI(DDS_ContentFilteredTopic *self, PRESPsReader *reader);
// The core's finalizer for a content-filtered topic's user object.
void DDS_ContentFilteredTopic_finalizeI(void *context, void *userObject, REDAWorker *worker);

// The stored plug-in of a registered type, or NULL; no checks.
const PRESTypePlugin *DDS_DomainParticipant_get_type_pluginI(DDS_DomainParticipant *self, const char *type_name);

// The topic's core object.
PRESTopic *DDS_Topic_get_presentation_topicI(const DDS_Topic *self);
// Whether self points at a live topic record (made by DDS_Topic_createI
// and not yet finalized).
bool DDS_Topic_is_validI(const DDS_Topic *self);

// Creates the core topic and the DDS topic in it; NULL (logged, nothing
// left behind) on failure. *needsEnable is set when the participant is
// enabled, so that the caller enables the topic.
DDS_Topic *DDS_Topic_createI(bool *needsEnable, DDS_DomainParticipant *participant, PRESTopicTable *table,
                             const char *topicName, const char *typeName, const DDS_TopicQos *qos,
                             const DDS_TopicListener *listener, DDS_StatusMask mask, REDAWorker *worker);
// A listener whose callbacks do not cover mask is refused (logged under
// method); a listener with an empty mask is accepted with a warning.
DDS_Boolean DDS_Topic_check_listener_maskI(const DDS_TopicListener *listener, DDS_StatusMask mask, const char *method);
// The core's finalizer for a topic's user object.
void DDS_Topic_finalizeI(void *context, void *userObject, REDAWorker *worker);
DDS_ReturnCode_t DDS_Topic_enableI(DDS_Entity *self);

// The description part shared by topics and content-filtered topics.
void DDS_TopicDescription_initializeI(DDS_TopicDescription *self, DDS_DomainParticipant *participant, DDS_Long kind,
                                      const PRESTypePlugin *plugin, void *presentationObject, void *userObject);
// Whether the description's endpoint type name is type_name (byte for
// byte); false when either is missing.
DDS_Boolean DDS_TopicDescription_has_endpoint_type_nameI(DDS_TopicDescription *self, const char *type_name);

// The user area a participant's setting gives each record of a kind: it
// follows the record at the setting's alignment (8 when not positive);
// offset 0 when the size is below 1. size and alignment are what the core
// object's user-object area needs.
struct DDS_UserAreaLayout {
    std::size_t size;
    std::size_t alignment;
    std::size_t offset;
};
DDS_UserAreaLayout DDS_Topic_user_area_layoutI(std::size_t recordSize, std::size_t recordAlignment,
                                               const DDS_UserObjectSettings_t &setting);

// Whether a name is one of the builtin and channel topic names.
bool DDS_Topic_is_builtin_topic_nameI(const char *name);
// Whether a name belongs to the core's own topics.
bool DDS_Topic_is_core_reserved_nameI(const char *name);

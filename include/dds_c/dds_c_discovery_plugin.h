/* Outside discovery plug-ins: records of functions that a participant calls
 * at its discovery events, registered by the application on a participant
 * that is not yet enabled, or loaded from a shared library at enable when
 * the participant's properties name them:
 *
 *   "dds.discovery.participant.load_plugins" and
 *   "dds.discovery.endpoint.load_plugins": comma-separated prefixes P (at
 *   most 8 of each kind; prefixes match case-sensitively);
 *   P ".library" and P ".create_function": the shared library to open and
 *   the create function to find in it; or
 *   P ".create_function_ptr": the create function's address written as text.
 *   That form calls whatever address the property holds: it is honoured only
 *   because the QoS comes from the application itself; never put such a
 *   property in a QoS read from a source the application does not trust.
 *
 * The create function receives the properties under P with "P." cut off,
 * "prefix", "property_validation_action" and, for endpoint plug-ins,
 * "domain_participant_ptr" (the participant's address); the properties
 * are valid during the call only. A plug-in loaded so is registered at once,
 * and deleted with its delete_plugin slot (then its library closed) when
 * the participant is deleted or its enable fails.
 *
 * Every slot of a record must be set, except delete_plugin for a plug-in
 * that the application registers itself. The participant raises
 * on_registered when the plug-in is registered,
 * on_after_local_participant_enabled once enabling is done and
 * on_before_local_participant_deleted when the participant, once enabled,
 * is deleted; samples and keys are valid during the call only and no lock of
 * the participant is held. This library's discovery raises no other event
 * to an outside plug-in. */
#ifndef dds_c_discovery_plugin_h
#define dds_c_discovery_plugin_h

#include "dds_c/dds_c_builtin.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_qos_property.h"

DDS_C_BEGIN_DECLS

/* What a plug-in receives at registration; it names the plug-in to the
 * participant. */
typedef struct KLUV_Discovery_PluginHandleImpl *KLUV_Discovery_PluginHandle;

struct DDS_PublicationBuiltinTopicData;
struct DDS_SubscriptionBuiltinTopicData;

typedef struct KLUV_Discovery_ParticipantPlugin KLUV_Discovery_ParticipantPlugin;
struct KLUV_Discovery_ParticipantPlugin {
    DDS_Long (*compare_cookies)(const void *left, const void *right);
    void (*on_registered)(KLUV_Discovery_ParticipantPlugin *self, KLUV_Discovery_PluginHandle handle);
    DDS_Long (*get_plugin_information)(KLUV_Discovery_ParticipantPlugin *self, void *context, void *value);
    void (*on_after_local_participant_enabled)(KLUV_Discovery_ParticipantPlugin *self, void *context,
                                               const DDS_ParticipantBuiltinTopicData *participant_data);
    void (*on_after_local_participant_changed)(KLUV_Discovery_ParticipantPlugin *self, void *context,
                                               const DDS_ParticipantBuiltinTopicData *participant_data);
    void (*on_before_local_participant_deleted)(KLUV_Discovery_ParticipantPlugin *self, void *context,
                                                const DDS_BuiltinTopicKey_t *participant_key);
    void (*on_after_remote_participant_enabled)(KLUV_Discovery_ParticipantPlugin *self, void *context,
                                                const DDS_ParticipantBuiltinTopicData *participant_data);
    void (*on_before_remote_participant_ignored)(KLUV_Discovery_ParticipantPlugin *self, void *context,
                                                 const DDS_BuiltinTopicKey_t *participant_key);
    void (*delete_plugin)(KLUV_Discovery_ParticipantPlugin *self);
};

typedef struct KLUV_Discovery_EndpointPlugin KLUV_Discovery_EndpointPlugin;
struct KLUV_Discovery_EndpointPlugin {
    DDS_Long (*compare_cookies)(const void *left, const void *right);
    void (*on_registered)(KLUV_Discovery_EndpointPlugin *self, KLUV_Discovery_PluginHandle handle);
    void (*on_after_remote_participant_enabled)(KLUV_Discovery_EndpointPlugin *self, void *context,
                                                const DDS_ParticipantBuiltinTopicData *participant_data);
    void (*on_before_remote_participant_unregistered)(KLUV_Discovery_EndpointPlugin *self, void *context,
                                                      const DDS_BuiltinTopicKey_t *participant_key, void *extra1,
                                                      void *extra2);
    void (*on_before_remote_participant_deleted)(KLUV_Discovery_EndpointPlugin *self, void *context,
                                                 const DDS_BuiltinTopicKey_t *participant_key, void *extra);
    DDS_Long (*get_plugin_information)(KLUV_Discovery_EndpointPlugin *self, void *context, void *value);
    void (*on_after_local_participant_enabled)(KLUV_Discovery_EndpointPlugin *self, void *context,
                                               const DDS_ParticipantBuiltinTopicData *participant_data);
    void (*on_before_local_participant_deleted)(KLUV_Discovery_EndpointPlugin *self, void *context,
                                                const DDS_BuiltinTopicKey_t *participant_key);
    void (*on_after_local_writer_enabled)(KLUV_Discovery_EndpointPlugin *self, void *context,
                                          const struct DDS_PublicationBuiltinTopicData *publication_data);
    void (*on_after_local_writer_changed)(KLUV_Discovery_EndpointPlugin *self, void *context,
                                          const struct DDS_PublicationBuiltinTopicData *publication_data);
    void (*on_after_local_writer_deleted)(KLUV_Discovery_EndpointPlugin *self, void *context,
                                          const DDS_BuiltinTopicKey_t *writer_key);
    void (*on_after_local_reader_enabled)(KLUV_Discovery_EndpointPlugin *self, void *context,
                                          const struct DDS_SubscriptionBuiltinTopicData *subscription_data);
    void (*on_after_local_reader_changed)(KLUV_Discovery_EndpointPlugin *self, void *context,
                                          const struct DDS_SubscriptionBuiltinTopicData *subscription_data);
    void (*on_after_local_reader_deleted)(KLUV_Discovery_EndpointPlugin *self, void *context,
                                          const DDS_BuiltinTopicKey_t *reader_key);
    void (*delete_plugin)(KLUV_Discovery_EndpointPlugin *self);
};

/* The create functions that the properties name. NULL: no plug-in. */
typedef KLUV_Discovery_ParticipantPlugin *(*KLUV_Discovery_ParticipantPluginCreateFunction)(
    const DDS_PropertyQosPolicy *properties);
typedef KLUV_Discovery_EndpointPlugin *(*KLUV_Discovery_EndpointPluginCreateFunction)(
    const DDS_PropertyQosPolicy *properties);

/* Registers the plug-in with a participant that is not enabled and calls
 * its on_registered. DDS_RETCODE_BAD_PARAMETER for a NULL argument,
 * DDS_RETCODE_ERROR (the plug-in not called) when the participant is
 * enabled or the registration cannot be made. The record must stay valid
 * while the participant exists. */
DDS_C_API DDS_ReturnCode_t KLUV_Discovery_Support_register_participant_plugin(
    DDS_DomainParticipant *disabled_participant, KLUV_Discovery_ParticipantPlugin *discovery_plugin);
DDS_C_API DDS_ReturnCode_t KLUV_Discovery_Support_register_endpoint_plugin(
    DDS_DomainParticipant *disabled_participant, KLUV_Discovery_EndpointPlugin *discovery_plugin);
/* The number of endpoint plug-ins registered; -1 (logged) for a participant
 * without discovery. */
DDS_C_API DDS_Long KLUV_Discovery_Support_get_num_registered_endpoint_plugins(DDS_DomainParticipant *participant);

DDS_C_END_DECLS

#endif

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
 *   That form calls whatever address the property holds, from any QoS (a
 *   profile read from XML too): never put such a property in a QoS read
 *   from a source the application does not trust.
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
 * is deleted; on_after_local_participant_changed (participant plug-ins)
 * when what it announces changes; on_after_remote_participant_enabled for each remote
 * participant discovered, on_before_remote_participant_ignored (participant
 * plug-ins) when one is ignored and on_before_remote_participant_deleted
 * (endpoint plug-ins, extra argument NULL) when one goes for any reason, on
 * the participant's event thread; and, to endpoint plug-ins, the local
 * writer and reader slots when one is enabled, changed or deleted, on the
 * thread that does it. on_before_remote_participant_unregistered,
 * compare_cookies and get_plugin_information are not called by this
 * library's discovery. Samples and keys are valid during the call only and
 * no lock of the participant is held.
 *
 * A plug-in feeds what it learns into the participant's discovery with the
 * plug-in support functions below, passing its handle: a remote participant
 * or endpoint asserted so is treated exactly as one discovered on the wire
 * (a remote endpoint is matched with the local ones and data flows to it).
 * That is how a participant discovers endpoints statically: with endpoint
 * discovery off ("dds.discovery.endpoint.load_plugins" naming nothing and
 * the builtin endpoint discovery not selected), a plug-in asserts the
 * remote writers and readers it knows of once their participant has been
 * discovered. */
#ifndef dds_c_discovery_plugin_h
#define dds_c_discovery_plugin_h

#include "dds_c/dds_c_builtin.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_qos_property.h"
#include "dds_c/dds_c_time.h"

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

/* ---- Plug-in support: feeding discovery by hand ---------------------------- */

/* What accompanies each assertion and withdrawal; never NULL. */
typedef struct KLUV_Discovery_ChangeInfo {
    DDS_Octet identifier[16];
    DDS_Time_t timestamp;
} KLUV_Discovery_ChangeInfo;

/* A cookie groups the entities asserted under it, so that they can be
 * withdrawn together. Its handle is any address the plug-in chooses (for
 * example of an object of its own), unique while the cookie is used; its
 * value, 32 bytes compared bitwise, names it for removal by value. */
typedef void *KLUV_Discovery_CookieHandle;
typedef struct KLUV_Discovery_CookieValue {
    DDS_Octet value[32];
} KLUV_Discovery_CookieValue;

/* Every function returns DDS_RETCODE_BAD_PARAMETER for a NULL argument
 * (logged), except the assertions of remote entities, which return
 * DDS_RETCODE_ERROR; DDS_RETCODE_ERROR also when the participant's
 * discovery refuses. The participant discovery family: */
DDS_C_API DDS_ReturnCode_t KLUV_Discovery_ParticipantPluginSupport_assert_cookie(
    KLUV_Discovery_PluginHandle plugin_handle, KLUV_Discovery_CookieHandle cookie_handle,
    const KLUV_Discovery_CookieValue *cookie_value);
DDS_C_API DDS_ReturnCode_t KLUV_Discovery_ParticipantPluginSupport_remove_cookie(
    KLUV_Discovery_PluginHandle plugin, KLUV_Discovery_CookieHandle cookie_handle);
DDS_C_API DDS_ReturnCode_t KLUV_Discovery_ParticipantPluginSupport_remove_cookie_by_value(
    KLUV_Discovery_PluginHandle plugin_handle, const KLUV_Discovery_CookieValue *cookie_value);
/* The sample is read during the call only and stays the caller's.
 * DDS_RETCODE_UNSUPPORTED when discovery refuses that participant (one of
 * this process, or ignored). cookie_handle may be NULL. */
DDS_C_API DDS_ReturnCode_t KLUV_Discovery_ParticipantPluginSupport_assert_remote_participant(
    KLUV_Discovery_PluginHandle plugin_handle, const DDS_ParticipantBuiltinTopicData *remote_participant_data,
    const KLUV_Discovery_ChangeInfo *change_info, KLUV_Discovery_CookieHandle cookie_handle);
/* Unregistering and removing are one in this library: the participant and
 * its endpoints are gone at once. */
DDS_C_API DDS_ReturnCode_t KLUV_Discovery_ParticipantPluginSupport_unregister_remote_participant(
    KLUV_Discovery_PluginHandle plugin_handle, const DDS_BuiltinTopicKey_t *remote_participant_key,
    const KLUV_Discovery_ChangeInfo *change_info);
DDS_C_API DDS_ReturnCode_t KLUV_Discovery_ParticipantPluginSupport_remove_remote_participant(
    KLUV_Discovery_PluginHandle plugin_handle, KLUV_Discovery_PluginHandle discovered_by,
    const DDS_BuiltinTopicKey_t *remote_participant_key, const KLUV_Discovery_ChangeInfo *change_info);
DDS_C_API DDS_ReturnCode_t KLUV_Discovery_ParticipantPluginSupport_unregister_remote_participants_by_cookie(
    KLUV_Discovery_PluginHandle discovered_by, KLUV_Discovery_CookieHandle cookie_handle,
    const KLUV_Discovery_ChangeInfo *change_info);
DDS_C_API DDS_ReturnCode_t KLUV_Discovery_ParticipantPluginSupport_remove_remote_participants_by_cookie(
    KLUV_Discovery_PluginHandle discovered_by, KLUV_Discovery_CookieHandle cookie_handle,
    const KLUV_Discovery_ChangeInfo *change_info);

/* The endpoint discovery family. A remote writer or reader is asserted once
 * its participant is known; without unicast locators of its own it is
 * reached on its participant's default unicast locators. */
DDS_C_API DDS_ReturnCode_t KLUV_Discovery_EndpointPluginSupport_assert_cookie(
    KLUV_Discovery_PluginHandle plugin_handle, KLUV_Discovery_CookieHandle cookie_handle,
    const KLUV_Discovery_CookieValue *cookie_value);
DDS_C_API DDS_ReturnCode_t KLUV_Discovery_EndpointPluginSupport_remove_cookie(
    KLUV_Discovery_PluginHandle plugin, KLUV_Discovery_CookieHandle cookie_handle);
DDS_C_API DDS_ReturnCode_t KLUV_Discovery_EndpointPluginSupport_remove_cookie_by_value(
    KLUV_Discovery_PluginHandle plugin_handle, const KLUV_Discovery_CookieValue *cookie_value);
DDS_C_API DDS_ReturnCode_t KLUV_Discovery_EndpointPluginSupport_assert_remote_datareader(
    KLUV_Discovery_PluginHandle plugin_handle, const struct DDS_SubscriptionBuiltinTopicData *remote_datareader_data,
    const KLUV_Discovery_ChangeInfo *change_info, KLUV_Discovery_CookieHandle cookie_handle);
DDS_C_API DDS_ReturnCode_t KLUV_Discovery_EndpointPluginSupport_assert_remote_datawriter(
    KLUV_Discovery_PluginHandle discovered_by, const struct DDS_PublicationBuiltinTopicData *remote_datawriter,
    const KLUV_Discovery_ChangeInfo *change_info, KLUV_Discovery_CookieHandle cookie_handle);
DDS_C_API DDS_ReturnCode_t KLUV_Discovery_EndpointPluginSupport_unregister_remote_datareader(
    KLUV_Discovery_PluginHandle plugin_handle, const DDS_BuiltinTopicKey_t *remote_datareader_key,
    const KLUV_Discovery_ChangeInfo *change_info);
DDS_C_API DDS_ReturnCode_t KLUV_Discovery_EndpointPluginSupport_remove_remote_datareader(
    KLUV_Discovery_PluginHandle plugin_handle, const DDS_BuiltinTopicKey_t *remote_datareader_key,
    const KLUV_Discovery_ChangeInfo *change_info);
DDS_C_API DDS_ReturnCode_t KLUV_Discovery_EndpointPluginSupport_unregister_remote_datawriter(
    KLUV_Discovery_PluginHandle plugin_handle, const DDS_BuiltinTopicKey_t *remote_datawriter_key,
    const KLUV_Discovery_ChangeInfo *change_info);
DDS_C_API DDS_ReturnCode_t KLUV_Discovery_EndpointPluginSupport_remove_remote_datawriter(
    KLUV_Discovery_PluginHandle plugin_handle, const DDS_BuiltinTopicKey_t *remote_datawriter_key,
    const KLUV_Discovery_ChangeInfo *change_info);
DDS_C_API DDS_ReturnCode_t KLUV_Discovery_EndpointPluginSupport_unregister_remote_datareaders_by_cookie(
    KLUV_Discovery_PluginHandle plugin_handle, KLUV_Discovery_CookieHandle cookie_handle,
    const KLUV_Discovery_ChangeInfo *change_info);
DDS_C_API DDS_ReturnCode_t KLUV_Discovery_EndpointPluginSupport_remove_remote_datareaders_by_cookie(
    KLUV_Discovery_PluginHandle plugin_handle, KLUV_Discovery_CookieHandle cookie_handle,
    const KLUV_Discovery_ChangeInfo *change_info);
DDS_C_API DDS_ReturnCode_t KLUV_Discovery_EndpointPluginSupport_unregister_remote_datawriters_by_cookie(
    KLUV_Discovery_PluginHandle plugin_handle, KLUV_Discovery_CookieHandle cookie_handle,
    const KLUV_Discovery_ChangeInfo *change_info);
DDS_C_API DDS_ReturnCode_t KLUV_Discovery_EndpointPluginSupport_remove_remote_datawriters_by_cookie(
    KLUV_Discovery_PluginHandle plugin_handle, KLUV_Discovery_CookieHandle cookie_handle,
    const KLUV_Discovery_ChangeInfo *change_info);

/* The create functions that the properties name. NULL: no plug-in. */
typedef KLUV_Discovery_ParticipantPlugin *(*KLUV_Discovery_ParticipantPluginCreateFunction)(
    const DDS_PropertyQosPolicy *properties);
typedef KLUV_Discovery_EndpointPlugin *(*KLUV_Discovery_EndpointPluginCreateFunction)(
    const DDS_PropertyQosPolicy *properties);

/* The endpoint plug-in of static endpoint discovery, which a participant
 * whose discovery configuration has the DPSE bit loads by itself (library
 * "ovxlbedisc", carried inside this library): it takes part in nothing, and
 * the application asserts the remote endpoints through a plug-in of its
 * own. */
DDS_C_API KLUV_Discovery_EndpointPlugin *DDS_LBEDiscoveryPlugin_create(const DDS_PropertyQosPolicy *properties);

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

/* The discovery builtin topics as an application reads them: the type
 * plug-ins, type supports and typed readers of the "DCPSParticipant",
 * "DCPSPublication" and "DCPSSubscription" samples.
 *
 * The samples of these types are made by the participant's discovery, not
 * written by a writer: their plug-ins serialize nothing, and their readers
 * are the builtin subscriber's (DDS_DomainParticipant_get_builtin_subscriber,
 * then DDS_Subscriber_lookup_datareader with the topic name). */
#ifndef dds_c_builtin_discovery_h
#define dds_c_builtin_discovery_h

#include "dds_c/dds_c_builtin.h"
#include "dds_c/dds_c_builtin_topic_data.h"
#include "dds_c/dds_c_domain_qos.h"
#include "dds_c/generic/dds_c_data_TDataReader.h"

DDS_C_BEGIN_DECLS

struct PRESTypePlugin;
struct PRESTypePluginKeyHash;
struct PRESTypePluginParticipantInfo;
struct PRESTypePluginEndpointInfo;

/* One family of plug-in operations per discovery type T_:
 * DDS_<T>Plugin_new returns a heap table (NULL when out of memory) that
 * DDS_<T>Plugin_delete frees; the callbacks fill its slots. */
#define DDS_DISCOVERY_PLUGIN_DECLARE(T_)                                                                          \
    DDS_C_API struct PRESTypePlugin *T_##Plugin_new(void);                                                        \
    DDS_C_API void T_##Plugin_delete(struct PRESTypePlugin *self);                                                \
    DDS_C_API void *T_##Plugin_onParticipantAttached(void *registration_data,                                     \
        const struct PRESTypePluginParticipantInfo *info, int top_level_registration, void *container_context,  \
        const DDS_TypeCode *type_code);                                                                           \
    DDS_C_API void T_##Plugin_onParticipantDetached(void *participant_data);                                      \
    DDS_C_API void *T_##Plugin_onEndpointAttached(void *participant_data,                                         \
        const struct PRESTypePluginEndpointInfo *info, int top_level_registration, void *container_context,     \
        void *listener);                                                                                          \
    DDS_C_API void T_##Plugin_onEndpointDetached(void *endpoint_data);                                            \
    DDS_C_API int T_##Plugin_copy(void *endpoint_data, void *dst, const void *src);                               \
    DDS_C_API void *T_##Plugin_createSample(void *endpoint_data);                                                 \
    DDS_C_API void T_##Plugin_destroySample(void *endpoint_data, void *sample);                                   \
    DDS_C_API void *T_##Plugin_getSample(void *endpoint_data);                                                    \
    DDS_C_API void T_##Plugin_returnSample(void *endpoint_data, void *sample);                                    \
    DDS_C_API void *T_##Plugin_getKey(void *endpoint_data);                                                       \
    DDS_C_API void T_##Plugin_returnKey(void *endpoint_data, void *key);                                          \
    DDS_C_API int T_##Plugin_instanceToKeyHash(void *endpoint_data, struct PRESTypePluginKeyHash *key_hash,       \
        const void *instance);                                                                                    \
    DDS_C_API int T_##Plugin_instanceToKey(void *endpoint_data, void *key, const void *instance);                 \
    DDS_C_API int T_##Plugin_keyToInstance(void *endpoint_data, void *instance, const void *key);                 \
    DDS_C_API int T_##Plugin_getKeyKind(void);                                                                    \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_register_type(DDS_DomainParticipant *participant,                  \
        const char *type_name);                                                                                   \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_unregister_type(DDS_DomainParticipant *participant,                \
        const char *type_name);                                                                                   \
    DDS_C_API const char *T_##TypeSupport_get_type_name(void);

DDS_DISCOVERY_PLUGIN_DECLARE(DDS_ParticipantBuiltinTopicData)
DDS_DISCOVERY_PLUGIN_DECLARE(DDS_PublicationBuiltinTopicData)
DDS_DISCOVERY_PLUGIN_DECLARE(DDS_SubscriptionBuiltinTopicData)

/* The participant sample on the heap, initialized; destroy finalizes and
 * frees it. The _ex and _w_params forms ignore their argument. */
DDS_C_API DDS_ParticipantBuiltinTopicData *DDS_ParticipantBuiltinTopicDataPluginSupport_create_data(void);
DDS_C_API DDS_ParticipantBuiltinTopicData *DDS_ParticipantBuiltinTopicDataPluginSupport_create_data_ex(
    DDS_Boolean allocate_pointers);
DDS_C_API DDS_ParticipantBuiltinTopicData *DDS_ParticipantBuiltinTopicDataPluginSupport_create_data_w_params(
    const DDS_TypeAllocationParams_t *params);
DDS_C_API void DDS_ParticipantBuiltinTopicDataPluginSupport_destroy_data(DDS_ParticipantBuiltinTopicData *sample);
DDS_C_API void DDS_ParticipantBuiltinTopicDataPluginSupport_destroy_data_ex(DDS_ParticipantBuiltinTopicData *sample,
    DDS_Boolean deallocate_pointers);
DDS_C_API void DDS_ParticipantBuiltinTopicDataPluginSupport_destroy_data_w_params(
    DDS_ParticipantBuiltinTopicData *sample, const DDS_TypeDeallocationParams_t *params);
DDS_C_API DDS_BuiltinTopicKey_t *DDS_ParticipantBuiltinTopicDataPluginSupport_createKey(void);
DDS_C_API void DDS_ParticipantBuiltinTopicDataPluginSupport_destroyKey(DDS_BuiltinTopicKey_t *key);

DDS_DATAREADER_DECLARE(DDS_ParticipantBuiltinTopicDataDataReader, DDS_ParticipantBuiltinTopicDataSeq,
    DDS_ParticipantBuiltinTopicData, DDS_C_API)
DDS_DATAREADER_DECLARE(DDS_PublicationBuiltinTopicDataDataReader, DDS_PublicationBuiltinTopicDataSeq,
    DDS_PublicationBuiltinTopicData, DDS_C_API)
DDS_DATAREADER_DECLARE(DDS_SubscriptionBuiltinTopicDataDataReader, DDS_SubscriptionBuiltinTopicDataSeq,
    DDS_SubscriptionBuiltinTopicData, DDS_C_API)
DDS_DATAREADER_DECLARE_NEXT_SAMPLE(DDS_ParticipantBuiltinTopicDataDataReader, DDS_ParticipantBuiltinTopicData,
    DDS_C_API)
DDS_DATAREADER_DECLARE_NEXT_SAMPLE(DDS_PublicationBuiltinTopicDataDataReader, DDS_PublicationBuiltinTopicData,
    DDS_C_API)
DDS_DATAREADER_DECLARE_NEXT_SAMPLE(DDS_SubscriptionBuiltinTopicDataDataReader, DDS_SubscriptionBuiltinTopicData,
    DDS_C_API)

/* ---- The builtin subscriber and publisher ------------------------------------ */

/* The participant's builtin subscriber, created and enabled on first call;
 * NULL on failure. Its readers are made when the application first looks
 * them up by topic name, and see the other participants of the domain and
 * their writers and readers, never the participant's own. */
DDS_C_API DDS_Subscriber *DDS_DomainParticipant_get_builtin_subscriber(DDS_DomainParticipant *self);
/* The participant's builtin publisher, created and enabled on first call. */
DDS_C_API DDS_Publisher *DDS_DomainParticipant_get_builtin_publisher(DDS_DomainParticipant *self);
/* The key of the participant's own "DCPSParticipant" instance: OK, or
 * DDS_RETCODE_ERROR for a NULL participant. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_builtin_topic_key(DDS_DomainParticipant *self,
    DDS_BuiltinTopicKey_t *key);

DDS_C_END_DECLS

#endif

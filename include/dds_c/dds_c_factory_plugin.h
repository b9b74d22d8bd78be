/* Whole applications from XML: the factory creates a participant with its
 * registered types, topics, publishers, subscribers, writers, readers and
 * content-filtered topics from one "domain_participant" element of the
 * loaded documents, through a table of creation operations that an
 * application may replace. Types are registered through proxy type
 * supports: the application's own register-type functions, or dynamic data
 * for types the documents define. docs/guide.md (section 6) walks through
 * a complete application file and the program that creates it. */
#ifndef dds_c_factory_plugin_h
#define dds_c_factory_plugin_h

#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_domain_contents.h"
#include "dds_c/dds_c_dynamicdata.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_qos_config.h"
#include "dds_c/dds_c_subscription.h"
#include "dds_c/dds_c_topic.h"
#include "dds_c/dds_c_xml_application.h"

DDS_C_BEGIN_DECLS

/* Every name taken from the configuration, the domain id too. */
extern DDS_C_API const DDS_DomainParticipantConfigParams_t DDS_PARTICIPANT_CONFIG_PARAMS_DEFAULT;

/* ---- Proxy type supports ---- */

typedef DDS_ReturnCode_t (*DDS_RegisterTypeFunction)(DDS_DomainParticipant *participant, const char *type_name);
typedef DDS_ReturnCode_t (*DDS_ProxyTypeSupport_RegisterTypeFcn)(DDS_DomainParticipant *participant,
                                                                 const char *registered_type_name, void *user_data);
typedef void (*DDS_ProxyTypeSupport_DeleteUserDataFcn)(void *user_data);

typedef struct DDS_ProxyTypeSupport {
    DDS_ProxyTypeSupport_RegisterTypeFcn register_type;
    DDS_ProxyTypeSupport_DeleteUserDataFcn delete_user_data;
    void *user_data;
} DDS_ProxyTypeSupport;

DDS_C_API DDS_ProxyTypeSupport *DDS_ProxyTypeSupport_new(void);
/* Releases the user data through delete_user_data, then the proxy. */
DDS_C_API void DDS_ProxyTypeSupport_delete(DDS_ProxyTypeSupport *self);
DDS_C_API DDS_ProxyTypeSupport *DDS_FactoryPluginSupportC_createUserProxyTypeSupport(
    DDS_RegisterTypeFunction register_type_fcn);
/* Owns a dynamic-data type support made from the type code. */
DDS_C_API DDS_ProxyTypeSupport *DDS_FactoryPluginSupportC_createDynamicDataProxyTypeSupport(
    const DDS_TypeCode *type_code, const DDS_DynamicDataTypeSupportProperty *props);
/* Registers nothing. */
DDS_C_API DDS_ProxyTypeSupport *DDS_ProxyTypeSupport_create_noop_proxy_typesupport(
    DDS_RegisterTypeFunction register_type_fcn);
DDS_C_API DDS_ReturnCode_t DDS_ProxyTypeSupport_noop_register_type(DDS_DomainParticipant *participant,
                                                                   const char *registered_type_name, void *user_data);

/* ---- Creation table ---- */

typedef struct DDS_FactoryPluginSupport {
    DDS_DomainParticipant *(*createParticipant)(DDS_DomainId_t domain_id, const DDS_DomainParticipantQos *qos,
                                                const struct DDS_DomainParticipantListener *listener,
                                                DDS_StatusMask mask);
    DDS_ReturnCode_t (*deleteParticipant)(DDS_DomainParticipant *participant);
    DDS_Publisher *(*createPublisher)(DDS_DomainParticipant *participant, const DDS_PublisherQos *qos,
                                      const struct DDS_PublisherListener *listener, DDS_StatusMask mask);
    DDS_Publisher *(*getImplicitPublisher)(DDS_DomainParticipant *participant);
    DDS_Subscriber *(*createSubscriber)(DDS_DomainParticipant *participant, const DDS_SubscriberQos *qos,
                                        const struct DDS_SubscriberListener *listener, DDS_StatusMask mask);
    DDS_Subscriber *(*getImplicitSubscriber)(DDS_DomainParticipant *participant);
    DDS_Topic *(*createTopic)(DDS_DomainParticipant *participant, const char *topic_name, const char *type_name,
                              const DDS_TopicQos *qos, const struct DDS_TopicListener *listener, DDS_StatusMask mask);
    DDS_TopicDescription *(*createContentFilteredTopic)(DDS_DomainParticipant *participant, const char *name,
                                                        DDS_Topic *related_topic, const char *filter_expression,
                                                        const DDS_StringSeq *expression_parameters,
                                                        const char *filter_name);
    DDS_DataWriter *(*createDatawriter)(DDS_Publisher *publisher, DDS_Topic *topic, const DDS_DataWriterQos *qos,
                                        const struct DDS_DataWriterListener *listener, DDS_StatusMask mask);
    DDS_DataReader *(*createDatareader)(DDS_Subscriber *subscriber, DDS_TopicDescription *topic,
                                        const DDS_DataReaderQos *qos, const struct DDS_DataReaderListener *listener,
                                        DDS_StatusMask mask);
    DDS_ProxyTypeSupport *(*createDynamicDataProxyTypeSupport)(const DDS_TypeCode *type_code,
                                                               const DDS_DynamicDataTypeSupportProperty *props);
    DDS_ProxyTypeSupport *(*createUserProxyTypeSupport)(DDS_RegisterTypeFunction register_type_fcn);
} DDS_FactoryPluginSupport;

/* Replaces the factory's table: the first ten operations are required; a
 * missing user proxy creator becomes the no-op one when use_noop_user_proxy
 * and a missing dynamic-data one the builtin one when
 * use_builtin_dynamic_data_proxy, else the table is refused. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_set_factory_plugin_support_w_paramsI(
    DDS_DomainParticipantFactory *self, DDS_FactoryPluginSupport *support, DDS_Boolean use_noop_user_proxy,
    DDS_Boolean use_builtin_dynamic_data_proxy);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_set_factory_plugin_supportI(DDS_DomainParticipantFactory *self,
                                                                                    DDS_FactoryPluginSupport *support);
/* A service kind (not 0) that every participant, writer and reader made
 * from configuration takes. */
DDS_C_API DDS_ReturnCode_t
DDS_DomainParticipantFactory_set_factory_plugin_service_qosI(DDS_DomainParticipantFactory *self, DDS_Long service_kind);

/* The application's type under type_name for every participant made from
 * configuration; an XML type of that name is then not registered. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_register_type_support(
    DDS_DomainParticipantFactory *self, DDS_RegisterTypeFunction register_type_fcn, const char *type_name);

/* ---- Applications from configuration ---- */

/* configuration_name: "library::participant". A failure anywhere leaves no
 * participant behind. */
DDS_C_API DDS_DomainParticipant *DDS_DomainParticipantFactory_create_participant_from_config(
    DDS_DomainParticipantFactory *self, const char *configuration_name);
DDS_C_API DDS_DomainParticipant *DDS_DomainParticipantFactory_create_participant_from_config_w_params(
    DDS_DomainParticipantFactory *self, const char *configuration_name,
    const DDS_DomainParticipantConfigParams_t *params);

/* The topic a "topic" element describes ("library::domain::topic" or
 * "library::participant::topic"), with its type registered; an existing
 * topic of that name is returned as it is. */
DDS_C_API DDS_Topic *DDS_DomainParticipant_create_topic_from_config(DDS_DomainParticipant *self,
                                                                    const char *configuration_name);

/* The groups or endpoints one element describes ("library::participant::
 * element"), created in an existing entity; the sequence (NULL: none)
 * receives them. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_create_publishers_from_config(DDS_DomainParticipant *self,
                                                                               DDS_PublisherSeq *publishers,
                                                                               const char *configuration_name);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_create_subscribers_from_config(DDS_DomainParticipant *self,
                                                                                DDS_SubscriberSeq *subscribers,
                                                                                const char *configuration_name);
DDS_C_API DDS_ReturnCode_t DDS_Publisher_create_datawriters_from_config(DDS_Publisher *self, DDS_DataWriterSeq *writers,
                                                                        const char *configuration_name);
DDS_C_API DDS_ReturnCode_t DDS_Subscriber_create_datareaders_from_config(DDS_Subscriber *self,
                                                                         DDS_DataReaderSeq *readers,
                                                                         const char *configuration_name);
/* In the participant's implicit publisher (subscriber), made on first need. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_create_datawriters_from_config(DDS_DomainParticipant *self,
                                                                                DDS_DataWriterSeq *writers,
                                                                                const char *configuration_name);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_create_datareaders_from_config(DDS_DomainParticipant *self,
                                                                                DDS_DataReaderSeq *readers,
                                                                                const char *configuration_name);

/* ---- Entity names ---- */

#define DDS_ENTITY_FULL_NAME_MAX_LEVELS 3
#define DDS_ENTITY_FULL_NAME_BUFFER_SIZE 1540

/* Up to three levels of a "::"-separated entity name (participant, group,
 * endpoint); the levels point into the buffer. Start level_count at 0. */
typedef struct DDS_EntityFullName {
    const char *level[DDS_ENTITY_FULL_NAME_MAX_LEVELS];
    char buffer[DDS_ENTITY_FULL_NAME_BUFFER_SIZE];
    DDS_Long level_count;
} DDS_EntityFullName;

/* False for a fourth level or a name longer than the buffer holds. */
DDS_C_API DDS_Boolean DDS_EntityNameHelper_toEntityFullName(DDS_EntityFullName *self, const char *name);

DDS_C_END_DECLS

#endif

/* What a participant contains, as a whole: its publishers and subscribers
 * listed, found by name, counted and locked; and the entities and default
 * QoS values taken from XML QoS profiles. */
#ifndef dds_c_domain_contents_h
#define dds_c_domain_contents_h

#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_subscription.h"

DDS_C_BEGIN_DECLS

DDS_SEQUENCE_DECLARE(DDS_SubscriberSeq, DDS_Subscriber *, DDS_C_API)

/* Every publisher (subscriber) of the participant, newest first. An owned
 * sequence grows to hold them all; a loaned one is filled up to its maximum
 * and the call answers DDS_RETCODE_OUT_OF_RESOURCES when some did not fit.
 * The groups stay the participant's. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_publishers(DDS_DomainParticipant *self,
                                                                DDS_PublisherSeq *publishers);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_subscribers(DDS_DomainParticipant *self,
                                                                 DDS_SubscriberSeq *subscribers);
/* The newest publisher (subscriber) whose entity-name policy carries that
 * name, or NULL; the role name is not compared. */
DDS_C_API DDS_Publisher *DDS_DomainParticipant_lookup_publisher_by_name(DDS_DomainParticipant *self,
                                                                        const char *publisher_name);
DDS_C_API DDS_Subscriber *DDS_DomainParticipant_lookup_subscriber_by_name(DDS_DomainParticipant *self,
                                                                          const char *subscriber_name);

#define DDS_PUBLISHER_GROUP_KIND 0
#define DDS_SUBSCRIBER_GROUP_KIND 1
/* The number of groups of that kind; 0 on failure (logged). */
DDS_C_API DDS_Long DDS_DomainParticipant_get_user_group_countI(DDS_DomainParticipant *self, DDS_Long group_kind);
/* While locked, no publisher or subscriber is created or deleted by another
 * thread. Every lock is matched by one unlock on the same thread. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_lock_all_groupsI(DDS_DomainParticipant *self);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_unlock_all_groupsI(DDS_DomainParticipant *self);
/* Copies the user-object sizes and alignments the participant was created
 * with. */
DDS_C_API void DDS_DomainParticipant_get_user_object_qosI(DDS_DomainParticipant *self, DDS_UserObjectQosPolicy *qos);

/* ---- Writers and readers made on the participant ------------------------------------------
 * They live in the implicit publisher (subscriber), made on first need and
 * enabled as the participant's entity-factory policy says. */
DDS_C_API DDS_DataWriter *DDS_DomainParticipant_create_datawriter(DDS_DomainParticipant *self, DDS_Topic *topic,
                                                                  const DDS_DataWriterQos *qos,
                                                                  const struct DDS_DataWriterListener *listener,
                                                                  DDS_StatusMask mask);
DDS_C_API DDS_DataReader *DDS_DomainParticipant_create_datareader(DDS_DomainParticipant *self,
                                                                  DDS_TopicDescription *topic,
                                                                  const DDS_DataReaderQos *qos,
                                                                  const struct DDS_DataReaderListener *listener,
                                                                  DDS_StatusMask mask);
/* PRECONDITION_NOT_MET for an endpoint that is not the implicit group's
 * (no implicit group is made to find out). */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_delete_datawriter(DDS_DomainParticipant *self, DDS_DataWriter *writer);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_delete_datareader(DDS_DomainParticipant *self, DDS_DataReader *reader);
/* "publisher::writer" finds the writer by name in the publisher of that
 * name; a bare "writer" in the implicit publisher (none when it was never
 * made). More than two names, or an empty one, give NULL (logged). */
DDS_C_API DDS_DataWriter *DDS_DomainParticipant_lookup_datawriter_by_name(DDS_DomainParticipant *self,
                                                                          const char *datawriter_full_name);
DDS_C_API DDS_DataReader *DDS_DomainParticipant_lookup_datareader_by_name(DDS_DomainParticipant *self,
                                                                          const char *datareader_full_name);
/* The QoS a publisher (subscriber) made from now on gives its writers
 * (readers) by default. While that default comes from a profile
 * (set_default_..._qos_with_profile, or the documents' default profile), the
 * profile is read again on every call: its element whose topic_filter
 * matches topic_name, else its element without a filter (also for a NULL
 * topic_name); a publisher (subscriber) made meanwhile keeps choosing by
 * topic name in that profile. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_default_datawriter_qos(DDS_DomainParticipant *self,
                                                                            DDS_DataWriterQos *qos);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_default_datawriter_qos_w_topic_name(DDS_DomainParticipant *self,
                                                                                         DDS_DataWriterQos *qos,
                                                                                         const char *topic_name);
/* INCONSISTENT_POLICY or UNSUPPORTED leave the default unchanged. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_set_default_datawriter_qos(DDS_DomainParticipant *self,
                                                                            const DDS_DataWriterQos *qos);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_default_datareader_qos(DDS_DomainParticipant *self,
                                                                            DDS_DataReaderQos *qos);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_default_datareader_qos_w_topic_name(DDS_DomainParticipant *self,
                                                                                         DDS_DataReaderQos *qos,
                                                                                         const char *topic_name);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_set_default_datareader_qos(DDS_DomainParticipant *self,
                                                                            const DDS_DataReaderQos *qos);

/* ---- QoS profiles ------------------------------------------------------------------------
 * Profiles come from the factory's QoS provider. A NULL profile name means
 * the participant's default profile with its library (a library given is
 * then ignored); a NULL library name the participant's default library.
 * With no XML document loaded there is no profile: the operations answer
 * DDS_RETCODE_ERROR (or NULL) and log the profile or name not found. */

/* The participant's names, else the factory's; NULL when neither is set.
 * The strings stay the participant's or the factory's. */
DDS_C_API const char *DDS_DomainParticipant_get_default_library(DDS_DomainParticipant *self);
DDS_C_API const char *DDS_DomainParticipant_get_default_profile_library(DDS_DomainParticipant *self);
DDS_C_API const char *DDS_DomainParticipant_get_default_profile(DDS_DomainParticipant *self);
/* NULL clears the name; otherwise the library (profile) must exist. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_set_default_library(DDS_DomainParticipant *self,
                                                                     const char *library_name);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_set_default_profile(DDS_DomainParticipant *self,
                                                                     const char *library_name,
                                                                     const char *profile_name);

DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_set_default_publisher_qos_with_profile(DDS_DomainParticipant *self,
                                                                                        const char *library_name,
                                                                                        const char *profile_name);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_set_default_subscriber_qos_with_profile(DDS_DomainParticipant *self,
                                                                                         const char *library_name,
                                                                                         const char *profile_name);
/* These three keep the profile's names, not its QoS: each later default
 * topic (writer, reader) QoS is the profile's for the topic's name (see
 * get_default_topic_qos, get_default_datawriter_qos). A profile the
 * documents do not hold: DDS_RETCODE_ERROR, the default unchanged. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_set_default_topic_qos_with_profile(DDS_DomainParticipant *self,
                                                                                    const char *library_name,
                                                                                    const char *profile_name);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_set_default_datawriter_qos_with_profile(DDS_DomainParticipant *self,
                                                                                         const char *library_name,
                                                                                         const char *profile_name);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_set_default_datareader_qos_with_profile(DDS_DomainParticipant *self,
                                                                                         const char *library_name,
                                                                                         const char *profile_name);

DDS_C_API DDS_Publisher *DDS_DomainParticipant_create_publisher_with_profile(
    DDS_DomainParticipant *self, const char *library_name, const char *profile_name,
    const struct DDS_PublisherListener *listener, DDS_StatusMask mask);
DDS_C_API DDS_Subscriber *DDS_DomainParticipant_create_subscriber_with_profile(
    DDS_DomainParticipant *self, const char *library_name, const char *profile_name,
    const struct DDS_SubscriberListener *listener, DDS_StatusMask mask);
DDS_C_API DDS_Topic *DDS_DomainParticipant_create_topic_with_profile(DDS_DomainParticipant *self,
                                                                     const char *topic_name, const char *type_name,
                                                                     const char *library_name, const char *profile_name,
                                                                     const struct DDS_TopicListener *listener,
                                                                     DDS_StatusMask mask);
/* Through the implicit publisher (subscriber). */
DDS_C_API DDS_DataWriter *DDS_DomainParticipant_create_datawriter_with_profile(
    DDS_DomainParticipant *self, DDS_Topic *topic, const char *library_name, const char *profile_name,
    const struct DDS_DataWriterListener *listener, DDS_StatusMask mask);
DDS_C_API DDS_DataReader *DDS_DomainParticipant_create_datareader_with_profile(
    DDS_DomainParticipant *self, DDS_TopicDescription *topic, const char *library_name, const char *profile_name,
    const struct DDS_DataReaderListener *listener, DDS_StatusMask mask);

DDS_C_END_DECLS

#endif

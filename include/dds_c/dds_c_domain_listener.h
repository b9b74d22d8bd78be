/* The participant's listener: the callbacks of last resort for the
 * statuses of the participant's topics, writers and readers, and the
 * participant's own notice. */
#ifndef dds_c_domain_listener_h
#define dds_c_domain_listener_h

#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_domain_status.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_subscription.h"
#include "dds_c/dds_c_topic.h"

DDS_C_BEGIN_DECLS

struct REDAWorker;

/* A topic, writer or reader event goes to the entity's own listener when
 * its mask holds the status, else to its publisher's or subscriber's, else
 * here. Each part's callbacks receive that part's listener_data; the
 * participant's own callback receives the first word. */
typedef struct DDS_DomainParticipantListener {
    void *listener_data;
    DDS_TopicListener topic;
    DDS_PublisherListener publisher;
    DDS_SubscriberListener subscriber;
    void (*on_invalid_local_status_advance_notice)(void *listener_data, DDS_DomainParticipant *participant,
                                                   const DDS_InvalidLocalAdvanceNoticeStatus *status);
} DDS_DomainParticipantListener;

/* No listener data and no callbacks. */
#define DDS_DomainParticipantListener_INITIALIZER                                                       \
    {                                                                                                   \
        NULL, DDS_TopicListener_INITIALIZER,                                                            \
            {NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL}, \
            DDS_SubscriberListener_INITIALIZER, NULL                                                    \
    }

/* Does nothing: for a mask with DDS_INVALID_LOCAL_ADVANCE_NOTICE_STATUS
 * when the notice is not wanted. */
DDS_C_API void DDS_DomainParticipantListener_on_invalid_local_status_advance_notice_noop(
    void *listener_data, DDS_DomainParticipant *participant, const DDS_InvalidLocalAdvanceNoticeStatus *status);

/* Whether listener has every callback that mask asks for (TRUE for a NULL
 * listener or an empty mask; a listener with an empty mask is warned about
 * when warn_empty_mask is set). Each refusal is logged. worker may be NULL. */
DDS_C_API DDS_Boolean DDS_DomainParticipant_check_listener_maskI(const DDS_DomainParticipantListener *listener,
                                                                 DDS_StatusMask mask, DDS_Boolean warn_empty_mask,
                                                                 struct REDAWorker *worker);

/* Replaces the listener whole; NULL (mask ignored) removes it.
 * BAD_PARAMETER ("listener (mask mismatch)") when the mask holds a status
 * whose callback is NULL, ILLEGAL_OPERATION from a callback that may not
 * change it, ERROR (the previous listener kept) when it cannot be
 * installed. A factory before-set-listener hook may change the record and
 * the mask or veto the change with its own code. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_set_listener(DDS_DomainParticipant *self,
                                                              const DDS_DomainParticipantListener *listener,
                                                              DDS_StatusMask mask);
/* The same; an empty mask is warned about only with warn_empty_mask. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_set_listenerI(DDS_DomainParticipant *self,
                                                               const DDS_DomainParticipantListener *listener,
                                                               DDS_StatusMask mask, DDS_Boolean warn_empty_mask);
/* The stored listener (all zero when none), or the factory get-listener
 * hook's answer. A NULL participant answers an all-zero record. */
DDS_C_API DDS_DomainParticipantListener DDS_DomainParticipant_get_listener(DDS_DomainParticipant *self);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_listenerX(DDS_DomainParticipant *self,
                                                               DDS_DomainParticipantListener *listener);

DDS_C_END_DECLS

#endif

/* The participant factory: the process-wide singleton behind every
 * participant, condition and wait-set. */
#ifndef dds_c_domain_h
#define dds_c_domain_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_entity.h"
#include "dds_c/dds_c_log.h"

DDS_C_BEGIN_DECLS

/* Entity-listener hooks: a layer built on this interface observes and may
 * veto what applications do. A before-hook answers a cookie that the
 * matching after-hook receives, and vetoes by writing a non-zero result. */
typedef void *(*DDS_FactoryEntityListener_BeforeEnableFunction)(DDS_Entity *entity, DDS_ReturnCode_t *result,
                                                                void *listener_data);
typedef void (*DDS_FactoryEntityListener_AfterEnableFunction)(DDS_Entity *entity, DDS_ReturnCode_t result,
                                                              void *cookie, void *listener_data);

typedef struct DDS_FactoryEntityListener {
    /* Slots 0 to 59: the create, delete, QoS and listener hooks of each
     * entity kind; each kind's code gives them their types. */
    void (*_entity_hooks[60])(void);
    DDS_FactoryEntityListener_BeforeEnableFunction on_before_enable;
    DDS_FactoryEntityListener_AfterEnableFunction on_after_enable;
    void *listener_data;
} DDS_FactoryEntityListener;

/* Messages of the callback guard. */
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_ILLEGAL_OPERATION;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_ILLEGAL_OPERATION_EA_dd;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_ILLEGAL_OPERATION_IN_CALLBACK;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_ILLEGAL_DELETION_IN_CALLBACK;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_ILLEGAL_RECURSIVE_CALLBACK;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_RECURSIVE_CALLBACK_FAILURE_dd;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_FINALIZE_FAILURE_s;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_DESTRUCTION_FAILURE_OUTSTANDING_PARTICIPANTS_d;

/* The factory, created on the first call; NULL when it cannot be made. */
DDS_C_API DDS_DomainParticipantFactory *DDS_DomainParticipantFactory_get_instance(void);
/* Deletes the factory; DDS_RETCODE_PRECONDITION_NOT_MET while participants
 * exist, DDS_RETCODE_OK when there is none. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_finalize_instance(void);

DDS_C_END_DECLS

#endif

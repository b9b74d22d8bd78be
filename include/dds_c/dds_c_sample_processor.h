/* The sample processor: hands the samples of attached data readers, one at
 * a time, to a handler per reader, on the dispatch threads of an
 * asynchronous wait-set. With several dispatch threads several samples of
 * one reader are handled at once. */
#ifndef dds_c_sample_processor_h
#define dds_c_sample_processor_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_async_waitset.h"
#include "dds_c/dds_c_condition.h"
#include "dds_c/dds_c_sample_info.h"
#include "dds_c/dds_c_subscription.h"

DDS_C_BEGIN_DECLS

/* sample points at one sample of the reader's type (NULL when
 * sample_info->valid_data is false); both are valid only during the call. */
typedef void (*DDS_SampleHandler_OnNewSampleFunction)(void *handler_data, const void *sample,
                                                      const DDS_SampleInfo *sample_info);

typedef struct DDS_SampleHandler {
    void *handler_data;
    DDS_SampleHandler_OnNewSampleFunction on_new_sample;
} DDS_SampleHandler;

#define DDS_SampleHandler_INITIALIZER \
    { NULL, NULL }

/* Every callback may be NULL. read_condition is the condition the processor
 * made for the reader. */
typedef struct DDS_SampleProcessorListener {
    void *listener_data;
    void (*on_reader_attached)(void *listener_data, DDS_ReadCondition *read_condition);
    /* The reader keeps the handler it was attached with. */
    void (*on_reader_already_attached)(void *listener_data, DDS_ReadCondition *read_condition,
                                       const DDS_SampleHandler *sample_handler);
    /* Before the processor deletes the read condition. */
    void (*on_reader_detached)(void *listener_data, DDS_ReadCondition *read_condition);
} DDS_SampleProcessorListener;

#define DDS_SampleProcessorListener_INITIALIZER \
    { NULL, NULL, NULL, NULL }

typedef struct DDS_SampleProcessorImpl DDS_SampleProcessor;

/* With an asynchronous wait-set of its own, made from aws_property and
 * started. NULL (logged) on failure. */
DDS_C_API DDS_SampleProcessor *DDS_SampleProcessor_new(const DDS_AsyncWaitSetProperty_t *aws_property);
/* On the application's wait-set, which the application starts, stops and
 * deletes (after the processor). */
DDS_C_API DDS_SampleProcessor *DDS_SampleProcessor_new_with_aws(DDS_AsyncWaitSet *aws);
/* aws when not NULL (aws_property is then ignored), else a wait-set of its
 * own; listener may be NULL. */
DDS_C_API DDS_SampleProcessor *DDS_SampleProcessor_new_with_params(const DDS_AsyncWaitSetProperty_t *aws_property,
                                                                   DDS_AsyncWaitSet *aws,
                                                                   const DDS_SampleProcessorListener *listener);
/* Detaches every reader, stops and deletes an own wait-set and frees the
 * processor. Refused with DDS_RETCODE_PRECONDITION_NOT_MET, nothing
 * changed, from a dispatch thread of its wait-set; when a later step fails
 * its code is returned and the processor stays usable. */
DDS_C_API DDS_ReturnCode_t DDS_SampleProcessor_delete(DDS_SampleProcessor *self);

/* Returns when every dispatch thread has taken the change in; attaching an
 * attached reader keeps its former handler. A reader cannot be deleted
 * while it is attached. From a dispatch thread of the processor's wait-set
 * both are refused with DDS_RETCODE_PRECONDITION_NOT_MET. Once detach
 * returns, no handler of the reader runs or will run. */
DDS_C_API DDS_ReturnCode_t DDS_SampleProcessor_attach_reader(DDS_SampleProcessor *self, DDS_DataReader *reader,
                                                             const DDS_SampleHandler *listener);
/* Detaching a reader that is not attached succeeds. */
DDS_C_API DDS_ReturnCode_t DDS_SampleProcessor_detach_reader(DDS_SampleProcessor *self, DDS_DataReader *reader);

DDS_C_API DDS_AsyncWaitSet *DDS_SampleProcessor_get_aws(DDS_SampleProcessor *self);
DDS_C_API DDS_ReturnCode_t DDS_SampleProcessor_get_datareaders(DDS_SampleProcessor *self,
                                                               DDS_DataReaderSeq *attached_readers);
/* DDS_RETCODE_PRECONDITION_NOT_MET for a reader that is not attached. */
DDS_C_API DDS_ReturnCode_t DDS_SampleProcessor_lookup_sample_handler(DDS_SampleProcessor *self,
                                                                     DDS_SampleHandler *handler_out,
                                                                     DDS_DataReader *reader);
/* The handler of the reader whose processor condition this is;
 * DDS_RETCODE_PRECONDITION_NOT_MET for any other condition. */
DDS_C_API DDS_ReturnCode_t DDS_SampleProcessor_get_sample_handler_from_conditionI(DDS_SampleHandler *handler_out,
                                                                                  DDS_Condition *condition);

/* ---- Reader status-condition handler ---------------------------------------------------- */

/* A condition handler that serves the changed statuses of a reader, those of
 * listener_mask, through the listener's callbacks: install it in the
 * reader's status condition with DDS_Condition_set_handler and attach that
 * condition to an asynchronous wait-set. Each status is read, and its
 * change cleared, as it is served; data available is cleared by the
 * application's read or take in on_data_available. The status condition
 * keeps triggering while a status it enables has changed: enable only the
 * statuses of listener_mask. NULL (logged) for a NULL reader or listener, a
 * mask of 0, or a mask status whose callback is NULL. */
DDS_C_API DDS_ConditionHandler *DDS_DataReaderStatusConditionHandler_new(DDS_DataReader *reader,
                                                                         const DDS_DataReaderListener *listener,
                                                                         DDS_StatusMask listener_mask);
/* Remove the handler from its condition first. BAD_PARAMETER for a handler
 * that DDS_DataReaderStatusConditionHandler_new did not make. */
DDS_C_API DDS_ReturnCode_t DDS_DataReaderStatusConditionHandler_delete(DDS_ConditionHandler *self);

DDS_C_END_DECLS

#endif

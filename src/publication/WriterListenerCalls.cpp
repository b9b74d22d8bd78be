// The writer's listener run on demand, and the callbacks that do nothing,
// for listeners that must name a callback for a status they ignore.
#include "dds_c/dds_c_publication.h"
#include "src/infrastructure/entity/CallListener.h"
#include "src/publication/PublisherImpl.h"

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_call_listenerT(DDS_DataWriter *self, DDS_StatusMask mask) {
    // Tested once, because both arguments below depend on it. An invalid writer is passed on as
    // two nulls, so its fields are not read, and DDS_Entity_call_listenerI decides the return
    // code.
    const bool valid = DDS_DataWriter_is_validI(self);
    return DDS_Entity_call_listenerI(valid ? &self->_entity : nullptr, valid ? self->_writer : nullptr,
                                     PRESPsWriter_callListener, mask, DDS_SUBMODULE_MASK_PUBLICATION,
                                     "DDS_DataWriter_call_listenerT");
}

// The mask check looks only for null, so naming this function lets the bit stay in the mask. The
// event then counts as delivered: deliver consumes the status as it does after any callback that
// ran.
extern "C" DDS_C_API void DDS_DataWriterListener_on_offered_deadline_missed_noop(
    void *, DDS_DataWriter *, const DDS_OfferedDeadlineMissedStatus *) {}
extern "C" DDS_C_API void DDS_DataWriterListener_on_offered_incompatible_qos_noop(
    void *, DDS_DataWriter *, const DDS_OfferedIncompatibleQosStatus *) {}
extern "C" DDS_C_API void DDS_DataWriterListener_on_liveliness_lost_noop(void *, DDS_DataWriter *,
                                                                         const DDS_LivelinessLostStatus *) {}
extern "C" DDS_C_API void DDS_DataWriterListener_on_publication_matched_noop(void *, DDS_DataWriter *,
                                                                             const DDS_PublicationMatchedStatus *) {}
extern "C" DDS_C_API void DDS_DataWriterListener_on_reliable_writer_cache_changed_noop(
    void *, DDS_DataWriter *, const DDS_ReliableWriterCacheChangedStatus *) {}
extern "C" DDS_C_API void DDS_DataWriterListener_on_reliable_reader_activity_changed_noop(
    void *, DDS_DataWriter *, const DDS_ReliableReaderActivityChangedStatus *) {}
// No mask entry demands this callback, and a null one is passed over silently. Naming this one
// sends the event through the full delivery instead.
extern "C" DDS_C_API void DDS_DataWriterListener_on_destination_unreachable_noop(void *, DDS_DataWriter *,
                                                                                 const DDS_InstanceHandle_t *,
                                                                                 const DDS_Locator_t *) {}
// Unlike its neighbours it must return a pointer; it gives null, so no data is handed out.
extern "C" DDS_C_API void *DDS_DataWriterListener_on_data_request_noop(void *, DDS_DataWriter *, const DDS_Cookie_t *) {
    return nullptr;
}
// Releases nothing, which fits the null from on_data_request_noop. Paired with a request callback
// that allocates, it would leave that memory unreleased.
extern "C" DDS_C_API void DDS_DataWriterListener_on_data_return_noop(void *, DDS_DataWriter *, void *,
                                                                     const DDS_Cookie_t *) {}
extern "C" DDS_C_API void DDS_DataWriterListener_on_sample_removed_noop(void *, DDS_DataWriter *,
                                                                        const DDS_Cookie_t *) {}
extern "C" DDS_C_API void DDS_DataWriterListener_on_instance_replaced_noop(void *, DDS_DataWriter *,
                                                                           const DDS_InstanceHandle_t *) {}
// Meant for the member on_application_acknowledgment. The spellings differ, and C callers link
// against the one here.
extern "C" DDS_C_API void DDS_DataWriterListener_on_application_acknowledgement_noop(void *, DDS_DataWriter *,
                                                                                     const DDS_AcknowledgmentInfo *) {}
extern "C" DDS_C_API void DDS_DataWriterListener_on_service_request_accepted_noop(void *, DDS_DataWriter *,
                                                                                  const void *) {}
// The mask table has an entry for this status, so a listener that sets its bit needs a non-null
// callback such as this.
extern "C" DDS_C_API void DDS_DataWriterListener_on_empty_virtual_writer_noop(void *, DDS_DataWriter *, const void *) {}

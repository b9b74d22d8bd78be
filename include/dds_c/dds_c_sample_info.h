/* The information that comes with every received sample. Its layout is the
 * core's sample-information record (344 bytes), so that records pass between
 * the two unchanged; the fields that only the core fills are kept as
 * reserved space. */
#ifndef dds_c_sample_info_h
#define dds_c_sample_info_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_time.h"
#include "dds_c/dds_c_guid.h"
#include "dds_c/dds_c_sequence.h"
#include "dds_c/dds_c_print_format.h"

DDS_C_BEGIN_DECLS

typedef DDS_UnsignedLong DDS_SampleStateKind;
typedef DDS_UnsignedLong DDS_ViewStateKind;
typedef DDS_UnsignedLong DDS_InstanceStateKind;

typedef struct DDS_SampleInfo {
    DDS_SampleStateKind sample_state;
    DDS_ViewStateKind view_state;
    DDS_InstanceStateKind instance_state;
    DDS_Time_t source_timestamp;
    DDS_InstanceHandle_t instance_handle;
    DDS_InstanceHandle_t publication_handle;
    DDS_Long disposed_generation_count;
    DDS_Long no_writers_generation_count;
    DDS_Long sample_rank;
    DDS_Long generation_rank;
    DDS_Long absolute_generation_rank;
    DDS_Boolean valid_data;
    DDS_Time_t reception_timestamp;
    DDS_SequenceNumber_t core_sequence_numbers[2];
    DDS_GUID_t core_guid;
    DDS_SequenceNumber_t core_sequence_number;
    DDS_SampleIdentity_t sample_identity;
    DDS_SampleIdentity_t related_sample_identity;
    DDS_Long flag;
    DDS_GUID_t source_guid;
    DDS_GUID_t related_source_guid;
    DDS_GUID_t related_reader_guid;
    DDS_GUID_t auxiliary_guid;
    DDS_Octet reserved_core[44];
    DDS_Short core_word;
    DDS_Octet reserved_tail[2];
    DDS_UnsignedLong auxiliary_first;
    DDS_UnsignedLong auxiliary_second;
    DDS_Octet reserved_end[12];
} DDS_SampleInfo;

/* Sample, view and instance states, and masks over them. */
#define DDS_READ_SAMPLE_STATE ((DDS_SampleStateKind)0x1)
#define DDS_NOT_READ_SAMPLE_STATE ((DDS_SampleStateKind)0x2)
#define DDS_ANY_SAMPLE_STATE ((DDS_SampleStateKind)0xffff)
#define DDS_NEW_VIEW_STATE ((DDS_ViewStateKind)0x1)
#define DDS_NOT_NEW_VIEW_STATE ((DDS_ViewStateKind)0x2)
#define DDS_ANY_VIEW_STATE ((DDS_ViewStateKind)0xffff)
#define DDS_ALIVE_INSTANCE_STATE ((DDS_InstanceStateKind)0x1)
#define DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE ((DDS_InstanceStateKind)0x2)
#define DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE ((DDS_InstanceStateKind)0x4)
#define DDS_NOT_ALIVE_INSTANCE_STATE ((DDS_InstanceStateKind)0x6)
#define DDS_ANY_INSTANCE_STATE ((DDS_InstanceStateKind)0xffff)

/* A loaned sequence carries a read token: the reader that lent it and the
 * sample array lent with it. */
DDS_SEQUENCE_DECLARE(DDS_SampleInfoSeq, DDS_SampleInfo, DDS_C_API)

/* Empty states, invalid timestamps, NIL handles, unknown identities.
 * FALSE only for a NULL self. */
DDS_C_API DDS_Boolean DDS_SampleInfo_initialize(DDS_SampleInfo *self);
DDS_C_API void DDS_SampleInfo_finalize(DDS_SampleInfo *self);
DDS_C_API DDS_Boolean DDS_SampleInfo_copy(DDS_SampleInfo *dst, const DDS_SampleInfo *src);
/* Copy the identity of the sample (or of the sample it relates to) into
 * *identity; nothing is written when either argument is NULL. */
DDS_C_API void DDS_SampleInfo_get_sample_identity(const DDS_SampleInfo *self, DDS_SampleIdentity_t *identity);
DDS_C_API void DDS_SampleInfo_get_related_sample_identity(const DDS_SampleInfo *self, DDS_SampleIdentity_t *identity);

/* Renders a sample info (timestamp, validity, instance, states) through a
 * print format into a save context. BAD_PARAMETER for a missing argument, an
 * invalid format or a state outside its kind (what was written stays). */
DDS_C_API DDS_ReturnCode_t DDS_SampleInfoFormatter_print_w_params(const DDS_SampleInfo *self,
                                                                  struct OVXXMLSaveContext *dst,
                                                                  const DDS_PrintFormat *print_format);
/* Renders into buffer, *length bytes long. A short (or NULL) buffer gives
 * OUT_OF_RESOURCES with the length needed, terminator included, in
 * *length. */
DDS_C_API DDS_ReturnCode_t DDS_SampleInfoFormatter_to_string_w_format(const DDS_SampleInfo *self, char *buffer,
                                                                      DDS_UnsignedLong *length,
                                                                      DDS_PrintFormatKind kind);
DDS_C_API DDS_ReturnCode_t DDS_SampleInfoFormatter_to_xml(const DDS_SampleInfo *self, char *buffer,
                                                          DDS_UnsignedLong *length);
DDS_C_API DDS_ReturnCode_t DDS_SampleInfoFormatter_to_json(const DDS_SampleInfo *self, char *buffer,
                                                           DDS_UnsignedLong *length);

DDS_C_END_DECLS

#endif

/* Named indexes of a data reader and the index conditions that select the
 * reader's samples through them. */
#ifndef dds_c_subscription_index_h
#define dds_c_subscription_index_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_condition.h"
#include "dds_c/dds_c_sample_info.h"

DDS_C_BEGIN_DECLS

/* Compares two sample records (the DDS_SampleInfo of a sample as the
 * reader gives it, or an index key): below 0 when left sorts first, 0 when
 * they are equal for the index, above 0 otherwise. It runs while the
 * reader holds its cache and must not call the reader. */
typedef DDS_Long (*DDS_DataReaderIndexCompareFunction)(const DDS_SampleInfo *left, const DDS_SampleInfo *right);

/* Orders by related_sample_identity.sequence_number (high word signed, then
 * low word unsigned). */
DDS_C_API DDS_Long DDS_DataReader_correlation_index_compare(const DDS_SampleInfo *left, const DDS_SampleInfo *right);
/* Orders by related_sample_identity.writer_guid (its 16 octets as unsigned
 * bytes), then as the correlation index. */
DDS_C_API DDS_Long DDS_DataReader_related_sample_identity_index_compare(const DDS_SampleInfo *left,
                                                                        const DDS_SampleInfo *right);
/* Orders by related_source_guid (its 16 octets as unsigned bytes). */
DDS_C_API DDS_Long DDS_DataReader_related_source_guid_index_compare(const DDS_SampleInfo *left,
                                                                    const DDS_SampleInfo *right);

/* Adds an index named index_name (unique in the reader) with compare.
 * NOT_ENABLED before the reader is enabled; ERROR (logged) for a NULL name
 * or compare or a name in use. */
DDS_C_API DDS_ReturnCode_t DDS_DataReader_create_index(DDS_DataReader *self, const char *index_name,
                                                       DDS_DataReaderIndexCompareFunction compare);
/* create_index with the comparison of the same name. */
DDS_C_API DDS_ReturnCode_t DDS_DataReader_create_correlation_index(DDS_DataReader *self, const char *index_name);
DDS_C_API DDS_ReturnCode_t DDS_DataReader_create_related_sample_identity_index(DDS_DataReader *self,
                                                                               const char *index_name);
DDS_C_API DDS_ReturnCode_t DDS_DataReader_create_related_source_guid_index(DDS_DataReader *self,
                                                                           const char *index_name);
/* ERROR for an unknown name and for an index that index conditions still
 * select by (delete those first). */
DDS_C_API DDS_ReturnCode_t DDS_DataReader_delete_index(DDS_DataReader *self, const char *index_name);

/* A condition over the samples, within the three state masks, whose sample
 * record the index index_name finds equal to index_key: the key is a
 * DDS_SampleInfo with the fields the index compares set to the value
 * sought (for a correlation index, related_sample_identity.sequence_number;
 * a requester passes the sample identity of its request there to wait for
 * the replies to it). The key is copied. The condition triggers while such
 * samples are in the reader; read_w_condition and take_w_condition return
 * them. Deleted with DDS_DataReader_delete_readcondition. NULL (logged) for
 * an unknown index, a NULL key, or a reader already holding 32 query and
 * index conditions. */
DDS_C_API DDS_ReadCondition *DDS_DataReader_create_indexcondition(
    DDS_DataReader *self, DDS_SampleStateMask sample_states, DDS_ViewStateMask view_states,
    DDS_InstanceStateMask instance_states, const char *index_name, const DDS_SampleInfo *index_key);

DDS_C_END_DECLS

#endif

/* Data representation: the serialized forms in which a topic's, writer's or
 * reader's data may travel, and how a writer compresses samples. */
#ifndef dds_c_qos_representation_h
#define dds_c_qos_representation_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_sequence.h"
#include "dds_c/dds_c_xml_helper.h"

DDS_C_BEGIN_DECLS

typedef DDS_Short DDS_DataRepresentationId_t;
#define DDS_XCDR_DATA_REPRESENTATION ((DDS_DataRepresentationId_t)0)
#define DDS_XML_DATA_REPRESENTATION ((DDS_DataRepresentationId_t)1)
#define DDS_XCDR2_DATA_REPRESENTATION ((DDS_DataRepresentationId_t)2)
#define DDS_AUTO_DATA_REPRESENTATION ((DDS_DataRepresentationId_t)-1)

/* Bits of a type's allowed-representation mask. */
#define DDS_DATA_REPRESENTATION_MASK_XCDR 0x1u
#define DDS_DATA_REPRESENTATION_MASK_XML 0x2u
#define DDS_DATA_REPRESENTATION_MASK_XCDR2 0x4u

DDS_SEQUENCE_DECLARE(DDS_DataRepresentationIdSeq, DDS_DataRepresentationId_t, DDS_C_API)
DDS_SEQUENCE_DECLARE_EQUALS(DDS_DataRepresentationIdSeq, DDS_C_API)

typedef DDS_UnsignedLong DDS_CompressionIdMask;
#define DDS_COMPRESSION_ID_ZLIB 0x1u
#define DDS_COMPRESSION_ID_BZIP2 0x2u
#define DDS_COMPRESSION_ID_LZ4 0x4u
#define DDS_COMPRESSION_ID_MASK_NONE 0x0u
#define DDS_COMPRESSION_ID_MASK_ALL 0x7u

typedef struct DDS_CompressionSettings_t {
    DDS_CompressionIdMask compression_ids;
    DDS_UnsignedLong writer_compression_level; /* 0 to 10 */
    DDS_Long writer_compression_threshold;     /* -1 to 2147483647 */
} DDS_CompressionSettings_t;

typedef struct DDS_DataRepresentationQosPolicy {
    DDS_DataRepresentationIdSeq value;
    DDS_CompressionSettings_t compression_settings;
} DDS_DataRepresentationQosPolicy;

DDS_C_API void DDS_DataRepresentationQosPolicy_initialize(DDS_DataRepresentationQosPolicy *self);
DDS_C_API void DDS_DataRepresentationQosPolicy_finalize(DDS_DataRepresentationQosPolicy *self);
DDS_C_API DDS_DataRepresentationQosPolicy *DDS_DataRepresentationQosPolicy_copy(
    DDS_DataRepresentationQosPolicy *self, const DDS_DataRepresentationQosPolicy *from);
DDS_C_API DDS_Boolean DDS_DataRepresentationQosPolicy_equals(const DDS_DataRepresentationQosPolicy *a,
                                                             const DDS_DataRepresentationQosPolicy *b);
DDS_C_API void DDS_DataRepresentationQosPolicy_save(const DDS_DataRepresentationQosPolicy *self,
                                                    const DDS_DataRepresentationQosPolicy *base,
                                                    OVXXMLSaveContext *context);
/* TRUE when an element equals id. */
DDS_C_API DDS_Boolean DDS_DataRepresentationQosPolicy_contains(const DDS_DataRepresentationQosPolicy *self,
                                                               DDS_DataRepresentationId_t id);
/* Makes the list exactly [id]. */
DDS_C_API DDS_Boolean DDS_DataRepresentationQosPolicy_setOneElement(DDS_DataRepresentationQosPolicy *self,
                                                                    DDS_DataRepresentationId_t id);
/* The id to use for a type allowing the representations of mask. */
DDS_C_API DDS_DataRepresentationId_t
DDS_DataRepresentationQosPolicy_resolve_data_representation_id(DDS_DataRepresentationId_t id, DDS_UnsignedLong mask);
/* The core encapsulation id (1 or 7), or 0xffff after logging. */
DDS_C_API DDS_UnsignedShort DDS_DataRepresentationQosPolicy_getNativeEncapsulation(DDS_DataRepresentationId_t id);
DDS_C_API DDS_UnsignedShort DDS_DataRepresentationQosPolicy_getNativeEncapsulationWithRepresentationMask(
    DDS_DataRepresentationId_t id, DDS_UnsignedLong mask);

DDS_C_API DDS_CompressionSettings_t *DDS_CompressionSettings_copy(DDS_CompressionSettings_t *self,
                                                                  const DDS_CompressionSettings_t *from);
/* "DDS_COMPRESSION_ID_MASK_NONE", "DDS_COMPRESSION_ID_ZLIB", ... for one
 * id; NULL (logged) for any other value. */
DDS_C_API const char *DDS_CompressionSettings_get_compression_id_name(DDS_CompressionIdMask id);

DDS_C_END_DECLS

#endif

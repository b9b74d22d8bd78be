/* Records with which a discovery plug-in of the application describes a
 * participant or an endpoint to its peers and to the application: three
 * numbers and a value of octets, whose meaning the plug-ins and the
 * application agree on. No operation of this library reads them.
 *
 * The octet value owns its buffer unless the application loaned one to it;
 * the operations never free or resize a loaned buffer. A record that was
 * zero-filled and never initialized may be given to copy and finalize. */
#ifndef dds_c_discovery_info_h
#define dds_c_discovery_info_h

#include "dds_c/dds_c_sequence.h"
#include "dds_c/dds_c_types.h"

DDS_C_BEGIN_DECLS

#define DDS_DISCOVERY_INFORMATION_MEMBERS \
    DDS_Long number1;                     \
    DDS_Long number2;                     \
    DDS_Long number3;                     \
    DDS_OctetSeq value

typedef struct DDS_Discovery_ParticipantInformation {
    DDS_DISCOVERY_INFORMATION_MEMBERS;
} DDS_Discovery_ParticipantInformation;

typedef struct DDS_Discovery_EndpointInformation {
    DDS_DISCOVERY_INFORMATION_MEMBERS;
} DDS_Discovery_EndpointInformation;

/* The numbers 0, the value empty; always true. */
DDS_C_API DDS_Boolean DDS_Discovery_ParticipantInformation_initialize(DDS_Discovery_ParticipantInformation *self);
/* Releases the value's buffer (the numbers stay); a loaned buffer, or one
 * the value may not allocate, is kept and the fact logged. */
DDS_C_API void DDS_Discovery_ParticipantInformation_finalize(DDS_Discovery_ParticipantInformation *self);
/* Copies the numbers, then the value (growing dst's buffer to src's
 * maximum when it is too small). False when dst's buffer cannot hold the
 * value (loaned, or memory runs out): the numbers are copied already. */
DDS_C_API DDS_Boolean DDS_Discovery_ParticipantInformation_copy(DDS_Discovery_ParticipantInformation *dst,
                                                                const DDS_Discovery_ParticipantInformation *src);

DDS_C_API DDS_Boolean DDS_Discovery_EndpointInformation_initialize(DDS_Discovery_EndpointInformation *self);
DDS_C_API void DDS_Discovery_EndpointInformation_finalize(DDS_Discovery_EndpointInformation *self);
DDS_C_API DDS_Boolean DDS_Discovery_EndpointInformation_copy(DDS_Discovery_EndpointInformation *dst,
                                                             const DDS_Discovery_EndpointInformation *src);

DDS_C_END_DECLS

DDS_SEQUENCE_DECLARE(DDS_Discovery_ParticipantInformationSeq, DDS_Discovery_ParticipantInformation, DDS_C_API)
DDS_SEQUENCE_DECLARE(DDS_Discovery_EndpointInformationSeq, DDS_Discovery_EndpointInformation, DDS_C_API)

#endif

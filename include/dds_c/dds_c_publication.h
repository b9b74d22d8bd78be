/* Publication: the QoS values of publishers and data writers. */
#ifndef dds_c_publication_h
#define dds_c_publication_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_qos.h"

DDS_C_BEGIN_DECLS

DDS_C_END_DECLS

#endif

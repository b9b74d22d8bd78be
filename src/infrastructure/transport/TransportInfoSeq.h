// Internal transport-info operation.
#pragma once

#include "core/pres/participant/TransportInfo.h"
#include "dds_c/dds_c_infrastructure.h"

// Lends the sequence's buffer (grown to at least limit entries) to list, so
// that the core writes the transport infos straight into it.
bool DDS_TransportInfoSeq_setup_sequenceI(DDS_TransportInfoSeq *self, DDS_Long limit, PRESTransportInfoList *list);

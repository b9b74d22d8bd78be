#pragma once

#include "core/reda/SequenceOctet.h"
#include "dds_c/dds_c_sequence.h"

// Fills dst so that it views self's contiguous buffer (no copy); a NULL or
// unusable self gives an empty view. Valid while self keeps its buffer.
void DDS_OctetSeq_to_presentation_sequenceI(const DDS_OctetSeq *self, PRESSequenceOctet *dst);

// Makes self hold a copy of the bytes src describes (growing an owned
// buffer). DDS_RETCODE_ERROR when the length cannot be set or a byte cannot
// be stored.
DDS_ReturnCode_t DDS_OctetSeq_from_presentation_sequenceI(DDS_OctetSeq *self, const PRESSequenceOctet *src);

// Data holders: the tokens and handshake messages of the security
// plug-ins and the bodies of participant generic messages, and their
// sequence.
#include <cstring>

#include "dds_c/dds_c_string.h"
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"
#include "dds_c/dds_c_security.h"

namespace {

// Manages the life of a data holder, which owns a class_id string and two property sequences, and
// defines the sequence of holders on top of it. The small adapters give initialize, finalize and
// copy the signatures that the sequence definition uses, dropping the allocation parameters and
// turning a returned pointer into a Boolean. Finalize and copy consult the init_marker of the
// sequences, so they also cope with a holder whose memory was merely zeroed.
DDS_Boolean initializeHolderI(DDS_DataHolder *h, const DDS_TypeAllocationParams_t *) {
    return DDS_DataHolder_initialize(h);
}

void finalizeHolderI(DDS_DataHolder *h, const DDS_TypeDeallocationParams_t *) { DDS_DataHolder_finalize(h); }

DDS_Boolean copyHolderI(DDS_DataHolder *to, const DDS_DataHolder *from) {
    return DDS_DataHolder_copy(to, from) != nullptr;
}

}  // namespace

DDS_SEQUENCE_DEFINE(DDS_DataHolderSeq, DDS_DataHolder, DDS_C_API, initializeHolderI, finalizeHolderI, copyHolderI)

extern "C" {

// Both sequences are set up before the result of the string allocation is tested, so a holder that
// failed here can still be passed to finalize.
DDS_C_API DDS_Boolean DDS_DataHolder_initialize(DDS_DataHolder *self) {
    if (self == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // Earlier contents are wiped, not released, so a holder in use must be finalized first.
    std::memset(self, 0, sizeof *self);
    self->class_id = DDS_String_dup("");
    DDS_PropertySeq_initialize(&self->properties);
    DDS_BinaryPropertySeq_initialize(&self->binary_properties);
    return self->class_id != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_C_API void DDS_DataHolder_finalize(DDS_DataHolder *self) {
    if (self == nullptr) {
        return;
    }
    DDS_String_free(self->class_id);
    self->class_id = nullptr;
    // A sequence that was never initialized lacks the magic number, and finalizing it is skipped.
    if (self->properties.init_marker == DDS_SEQUENCE_MAGIC_NUMBER) {
        DDS_PropertySeq_finalize(&self->properties);
    }
    if (self->binary_properties.init_marker == DDS_SEQUENCE_MAGIC_NUMBER) {
        DDS_BinaryPropertySeq_finalize(&self->binary_properties);
    }
}

// Replaces class_id first and the sequences after it, so a null return can leave self with a
// mixture of old and new contents. Self must be initialized or zeroed, as its old string is
// released or replaced.
DDS_C_API DDS_DataHolder *DDS_DataHolder_copy(DDS_DataHolder *self, const DDS_DataHolder *source) {
    if (self == nullptr || source == nullptr) {
        return nullptr;
    }
    // A null class_id is carried over as null, since there is no text to give to the replace call.
    if (source->class_id == nullptr) {
        DDS_String_free(self->class_id);
        self->class_id = nullptr;
    } else if (DDS_String_replace(&self->class_id, source->class_id) == nullptr) {
        return nullptr;
    }
    // The target sequences are made valid before anything is copied into them, which lets a zeroed
    // holder serve as the target.
    if (self->properties.init_marker != DDS_SEQUENCE_MAGIC_NUMBER) {
        DDS_PropertySeq_initialize(&self->properties);
    }
    if (self->binary_properties.init_marker != DDS_SEQUENCE_MAGIC_NUMBER) {
        DDS_BinaryPropertySeq_initialize(&self->binary_properties);
    }
    if (source->properties.init_marker == DDS_SEQUENCE_MAGIC_NUMBER &&
        DDS_PropertySeq_copy(&self->properties, &source->properties) == nullptr) {
        return nullptr;
    }
    if (source->binary_properties.init_marker == DDS_SEQUENCE_MAGIC_NUMBER &&
        DDS_BinaryPropertySeq_copy(&self->binary_properties, &source->binary_properties) == nullptr) {
        return nullptr;
    }
    return self;
}

}  // extern "C"

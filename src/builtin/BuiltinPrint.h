// What the text printers of the discovery samples share: printing a
// sequence's elements from whichever buffer it holds.
#pragma once

#include "core/cdr/Print.h"
#include "dds_c/dds_c_builtin.h"

// A named array of the sequence's elements (its own buffer, or the element
// pointers of a lent one), each printed by print.
template <typename Seq>
void DDS_BuiltinPrint_sequenceT(const Seq &seq, OVXCdrTypePrintFunction print, const char *desc, int indent) {
    const DDS_UnsignedLong length = seq.length > 0 ? static_cast<DDS_UnsignedLong>(seq.length) : 0;
    if (seq.contiguous_buffer == nullptr && seq.discontiguous_buffer != nullptr) {
        OVXCdrType_printPointerArray(reinterpret_cast<const void *const *>(seq.discontiguous_buffer), length, print,
                                     desc, indent);
    } else {
        OVXCdrType_printArray(seq.contiguous_buffer, seq.contiguous_buffer != nullptr ? length : 0,
                              sizeof(*seq.contiguous_buffer), print, desc, indent);
    }
}

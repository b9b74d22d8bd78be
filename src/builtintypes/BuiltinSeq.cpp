// Sequences of builtin samples and of string wrappers: instances of the one
// sequence template, whose elements own their buffers. Initializing a slot
// allocates nothing; finalizing frees its buffers; copying into a slot
// allocates or replaces the buffers it needs, so sequences grow and copy.
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"
#include "src/builtintypes/BuiltinSampleImpl.h"

namespace {

template <class Tr>
bool initializeElement(typename Tr::Sample *e, const DDS_TypeAllocationParams_t *) {
    DDS_BuiltinSample<Tr>::clear(*e);
    return true;
}

template <class Tr>
void finalizeElement(typename Tr::Sample *e, const DDS_TypeDeallocationParams_t *) {
    DDS_BuiltinSample<Tr>::finalize(e);
}

template <class Tr>
bool copyElement(typename Tr::Sample *dst, const typename Tr::Sample *src) {
    return DDS_BuiltinSample<Tr>::copy(*dst, *src, DDS_BuiltinCopyMode::ELEMENT);
}

// Named hooks for the template, one set per element type.
#define BUILTIN_SEQ_HOOKS(NAME_, TRAITS_)                                              \
    bool NAME_##InitializeI(TRAITS_::Sample *e, const DDS_TypeAllocationParams_t *p) { \
        return initializeElement<TRAITS_>(e, p);                                       \
    }                                                                                  \
    void NAME_##FinalizeI(TRAITS_::Sample *e, const DDS_TypeDeallocationParams_t *p) { \
        finalizeElement<TRAITS_>(e, p);                                                \
    }                                                                                  \
    bool NAME_##CopyI(TRAITS_::Sample *dst, const TRAITS_::Sample *src) { return copyElement<TRAITS_>(dst, src); }

BUILTIN_SEQ_HOOKS(keyedString, DDS_KeyedStringTraits)
BUILTIN_SEQ_HOOKS(octets, DDS_OctetsTraits)
BUILTIN_SEQ_HOOKS(keyedOctets, DDS_KeyedOctetsTraits)
BUILTIN_SEQ_HOOKS(stringWrapper, DDS_StringTraits)

}  // namespace

DDS_SEQUENCE_DEFINE(DDS_KeyedStringSeq, DDS_KeyedString, DDS_C_API, keyedStringInitializeI, keyedStringFinalizeI,
                    keyedStringCopyI)
DDS_SEQUENCE_DEFINE(DDS_OctetsSeq, DDS_Octets, DDS_C_API, octetsInitializeI, octetsFinalizeI, octetsCopyI)
DDS_SEQUENCE_DEFINE(DDS_KeyedOctetsSeq, DDS_KeyedOctets, DDS_C_API, keyedOctetsInitializeI, keyedOctetsFinalizeI,
                    keyedOctetsCopyI)
DDS_SEQUENCE_DEFINE(DDS_StringWrapperSeq, DDS_StringWrapper, DDS_C_API, stringWrapperInitializeI,
                    stringWrapperFinalizeI, stringWrapperCopyI)

// The initialize, finalize and copy of a transport policy whose only member
// is the sequence `value`: the policies differ in their types alone.
#pragma once

#include "src/infrastructure/qos/QosPolicyEngine.h"

// TYPE and TSEQ are pasted into the function names, so the sequence type must offer _initialize,
// _set_maximum and _copy. The expansion holds extern "C" definitions and therefore belongs at
// namespace scope, once per type. Finalize gives up the storage by setting the maximum to 0; if
// the sequence refuses, as it does for a buffer it does not own, the failure is only logged
// because the function returns nothing. Copy returns self on success and null for a missing
// argument or a failed sequence copy. It works on the existing sequence of self, so self must be
// initialized first.
#define DDS_TRANSPORT_DEFINE_SEQUENCE_POLICY(TYPE, TSEQ)                                      \
    extern "C" DDS_C_API void TYPE##_initialize(TYPE *self) {                                 \
        if (!DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, #TYPE "_initialize", "self")) { \
            TSEQ##_initialize(&self->value);                                                  \
        }                                                                                     \
    }                                                                                         \
    extern "C" DDS_C_API void TYPE##_finalize(TYPE *self) {                                   \
        static const char *const METHOD_NAME = #TYPE "_finalize";                             \
        if (!DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, METHOD_NAME, "self") &&         \
            !TSEQ##_set_maximum(&self->value, 0)) {                                           \
            DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_SEQUENCE_NOT_OWNER, ""); \
        }                                                                                     \
    }                                                                                         \
    extern "C" DDS_C_API TYPE *TYPE##_copy(TYPE *self, const TYPE *src) {                     \
        static const char *const METHOD_NAME = #TYPE "_copy";                                 \
        if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, METHOD_NAME, "self") ||          \
            DDS_Argument_isMissingI(src, DDS_QOS_SUBMODULE, METHOD_NAME, "src")) {            \
            return nullptr;                                                                   \
        }                                                                                     \
        return TSEQ##_copy(&self->value, &src->value) != nullptr ? self : nullptr;            \
    }

// Locator sequences: deep-copying elements that own their encapsulation
// lists, and the conversions to and from the core's locator list.
#include <cstring>

#include "core/netio/Locator.h"
#include "src/infrastructure/transport/Locator.h"
#include "src/infrastructure/value/ValueType.h"

namespace {
constexpr int kSubmodule = DDS_SUBMODULE_MASK_INFRASTRUCTURE;
// How many encapsulations a core locator has room for. The two conversions treat it differently:
// towards the core the surplus is left out with a warning, while a core locator that claims more
// is an error.
constexpr DDS_UnsignedLong kCoreEncapsulationMax = OVX_NETIO_LOCATOR_ENCAPSULATION_MAX;
}  // namespace

static void locatorSeqFinalize(DDS_Locator_t *e) { DDS_Locator_t_finalize(e); }

// The sequence functions are generated by the header included below, which reads these macros, so
// all of them must be defined before it.
#define T DDS_Locator_t
#define TSeq DDS_LocatorSeq
#define TSEQ_API DDS_C_API
// A locator owns its encapsulation list, so its elements need real initialize, finalize and copy
// steps. With plain memory copies two sequences would point to the same list and both would
// release it.
#define TSEQ_ELEMENT_INITIALIZE(e, params) DDS_Locator_t_initialize(e)
#define TSEQ_ELEMENT_FINALIZE(e, params) locatorSeqFinalize(e)
#define TSEQ_ELEMENT_COPY(dst, src) DDS_Locator_t_copy(dst, src)
// Element equality follows the looser encapsulation rule of DDS_Locator_t_equals, so two sequences
// can compare equal although one has an empty list where the other names a single plain CDR
// identifier.
#define TSEQ_ELEMENT_EQUALS(a, b) DDS_Locator_t_equals(a, b)
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"

extern "C" {

// Fills the core's fixed-size record from the sequence. A sequence that is too long is refused as
// a whole before the record is touched; locators are never dropped silently.
DDS_C_API DDS_ReturnCode_t DDS_LocatorSeq_to_presentation_qos_policy(const DDS_LocatorSeq *self,
                                                                     PRESLocatorQosPolicy *dst, DDS_Long capacity) {
    static const char *const METHOD_NAME = "DDS_LocatorSeq_to_presentation_qos_policy";
    if (!DDS_ValueType_check_copy_argumentsI(self, dst, METHOD_NAME, "dst")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DDS_Long length = DDS_LocatorSeq_get_length(self);
    // The record holds no more than its array, whatever the caller says.
    if (length > capacity || length > PRES_LOCATOR_LIST_MAX_LENGTH) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "length");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The count goes up only after an entry is complete, so if a later locator cannot be read, the
    // record still counts just the finished entries.
    dst->count = 0;
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_Locator_t *locator = DDS_LocatorSeq_get_reference(self, i);
        if (locator == nullptr) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "locator reference");
            return DDS_RETCODE_ERROR;
        }
        OVXNetioLocator &entry = dst->locators[i];
        entry.kind = locator->kind;
        std::memcpy(entry.address, locator->address, sizeof(entry.address));
        entry.port = locator->port;
        entry.encapsulationCount = 0;
        const DDS_Long count = DDS_EncapsulationIdSeq_get_length(&locator->encapsulations);
        // Two limits end the loop: the end of the source list and the room in the core entry. The
        // second keeps the writes inside the entry's array.
        for (DDS_Long j = 0; j < count && entry.encapsulationCount < kCoreEncapsulationMax; ++j) {
            entry.encapsulations[entry.encapsulationCount++] =
                *DDS_EncapsulationIdSeq_get_reference(&locator->encapsulations, j);
        }
        // A core locator cannot carry more: say so rather than drop them
        // unnoticed.
        if (static_cast<DDS_UnsignedLong>(count) > kCoreEncapsulationMax) {
            // Only a warning: the locator is still passed on with its first encapsulations, and
            // the call can still return DDS_RETCODE_OK.
            DDSLog_messageParamString(OVX_LOG_BIT_WARN, kSubmodule, METHOD_NAME, OVX_LOG_EMPTY_TEMPLATE,
                                      "too many encapsulations, encapsulationCount: %u, maximum: %u; "
                                      "only the first %u are passed",
                                      static_cast<unsigned>(count), static_cast<unsigned>(kCoreEncapsulationMax),
                                      static_cast<unsigned>(kCoreEncapsulationMax));
        }
        ++dst->count;
    }
    return DDS_RETCODE_OK;
}

// The reverse conversion, which resizes the caller's sequence and writes over its elements in
// place. The sequence must be initialized. After an error it already has the new length, with some
// elements converted and the rest not, so the caller should not use its contents.
DDS_C_API DDS_ReturnCode_t DDS_LocatorSeq_from_presentation_qos_policy(DDS_LocatorSeq *self,
                                                                       const PRESLocatorQosPolicy *src) {
    static const char *const METHOD_NAME = "DDS_LocatorSeq_from_presentation_qos_policy";
    if (!DDS_ValueType_check_copy_argumentsI(self, src, METHOD_NAME, "src")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // An empty list gives an empty sequence, not the one the caller had.
    const DDS_Long n = src->count > 0 ? src->count : 0;
    if (!DDS_LocatorSeq_set_length(self, n)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "length");
        return DDS_RETCODE_ERROR;
    }
    for (DDS_Long i = 0; i < n; ++i) {
        DDS_Locator_t *locator = DDS_LocatorSeq_get_reference(self, i);
        if (locator == nullptr) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "locator reference");
            return DDS_RETCODE_ERROR;
        }
        const OVXNetioLocator &entry = src->locators[i];
        locator->kind = entry.kind;
        locator->port = entry.port;
        std::memcpy(locator->address, entry.address, sizeof(locator->address));
        const DDS_UnsignedLong c = entry.encapsulationCount;
        // Checked before any identifier is read, because the core entry's array has no elements
        // beyond this maximum. The check also guarantees that the cast to a signed count below
        // keeps the value.
        if (c > kCoreEncapsulationMax) {
            DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, METHOD_NAME, OVX_LOG_EMPTY_TEMPLATE,
                                      "too many encapsulations, encapsulationCount: %u, maximum: %u",
                                      static_cast<unsigned>(c), static_cast<unsigned>(kCoreEncapsulationMax));
            return DDS_RETCODE_ERROR;
        }
        // A count of 0 empties the list, so no identifiers of an earlier
        // value survive.
        const auto count = static_cast<DDS_Long>(c);
        // Length and maximum are both given as count, so a reused locator gets room for the new
        // identifiers before the loop writes them by reference.
        if (!DDS_EncapsulationIdSeq_ensure_length(&locator->encapsulations, count, count)) {
            DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, METHOD_NAME,
                                      OVX_LOG_FAILED_TO_ALLOCATE_TEMPLATE, "set encapsulation sequence maximum: %u",
                                      static_cast<unsigned>(c));
            return DDS_RETCODE_ERROR;
        }
        for (DDS_Long j = 0; j < count; ++j) {
            *DDS_EncapsulationIdSeq_get_reference(&locator->encapsulations, j) = entry.encapsulations[j];
        }
    }
    return DDS_RETCODE_OK;
}

}  // extern "C"

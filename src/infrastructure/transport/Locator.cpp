// Locators: a transport address with the encapsulations it accepts.
#include "src/infrastructure/transport/Locator.h"
#include "src/infrastructure/value/ValueType.h"

#include <cstdint>
#include <cstring>

namespace {
constexpr int kSubmodule = DDS_SUBMODULE_MASK_INFRASTRUCTURE;

// The identifiers that an empty encapsulation list can stand for. The two native identifiers have
// the values 1 and 7, the same as the little-endian ones, so they are covered as well.
bool isPlainCdr(DDS_EncapsulationId_t id) {
    return id == DDS_ENCAPSULATION_ID_CDR_BE || id == DDS_ENCAPSULATION_ID_CDR_LE ||
           id == DDS_ENCAPSULATION_ID_CDR2_BE || id == DDS_ENCAPSULATION_ID_CDR2_LE;
}

// Lists of equal length must agree element by element and in the same order, so {0, 1} does not
// match {1, 0}. The relation is not transitive: {0} matches an empty list and an empty list
// matches {1}, yet {0} does not match {1}. Do not use it for grouping or hashing locators.
bool encapsulationsMatch(const DDS_EncapsulationIdSeq *a, const DDS_EncapsulationIdSeq *b) {
    const DDS_Long lengthA = DDS_EncapsulationIdSeq_get_length(a);
    const DDS_Long lengthB = DDS_EncapsulationIdSeq_get_length(b);
    if (lengthA == lengthB) {
        for (DDS_Long i = 0; i < lengthA; ++i) {
            if (*DDS_EncapsulationIdSeq_get_reference(a, i) != *DDS_EncapsulationIdSeq_get_reference(b, i)) {
                return false;
            }
        }
        return true;
    }
    // An empty list against a single identifier, tried in both directions so that the order of the
    // arguments does not matter. Empty matches {1} but not {0xC000}, and a list of two or more
    // never matches an empty one.
    if (lengthA == 0 && lengthB == 1) {
        return isPlainCdr(*DDS_EncapsulationIdSeq_get_reference(b, 0));
    }
    if (lengthA == 1 && lengthB == 0) {
        return isPlainCdr(*DDS_EncapsulationIdSeq_get_reference(a, 0));
    }
    return false;
}

// The locator count carried by a buffer pool's pointer-sized parameter; no
// locators at all without a buffer.
std::intptr_t locatorCount(const void *buffer, void *param) {
    // The pointer value itself is the count and is never dereferenced: a param holding the value 4
    // means four locators.
    return buffer != nullptr ? reinterpret_cast<std::intptr_t>(param) : 0;
}

}  // namespace

extern "C" {

// DDS_Locator_t_initialize assigns this whole value to a new locator. Its encapsulation list is
// empty, so the plain assignment leaves no two locators sharing a buffer.
const DDS_Locator_t DDS_LOCATOR_INVALID = {-1, 0, {0}, DDS_SEQUENCE_INITIALIZER};
const DDS_Long DDS_LOCATOR_KIND_INVALID = -1;
const DDS_UnsignedLong DDS_LOCATOR_PORT_INVALID = 0;
const DDS_Octet DDS_LOCATOR_ADDRESS_INVALID[DDS_LOCATOR_ADDRESS_LENGTH_MAX] = {0};
const DDS_Long DDS_LOCATOR_KIND_ANY = 0;
const DDS_Long DDS_LOCATOR_KIND_UDPv4 = 1;
const DDS_Long DDS_LOCATOR_KIND_UDPv6 = 2;
// Has the same value as DDS_LOCATOR_KIND_UDPv6, so the number 2 alone does not tell the two kinds
// apart. Code that handles this kind must know from elsewhere which numbering is in use.
const DDS_Long DDS_LOCATOR_KIND_SHMEM_510 = 2;
const DDS_Long DDS_LOCATOR_KIND_INTRA = 3;
const DDS_Long DDS_LOCATOR_KIND_UDPv6_510 = 5;
const DDS_Long DDS_LOCATOR_KIND_TCPV4_LAN = 8;
const DDS_Long DDS_LOCATOR_KIND_TCPV4_WAN = 9;
const DDS_Long DDS_LOCATOR_KIND_TLSV4_LAN = 10;
const DDS_Long DDS_LOCATOR_KIND_TLSV4_WAN = 11;
const DDS_Long DDS_LOCATOR_KIND_RESERVED = 1000;
const DDS_Long DDS_LOCATOR_KIND_SHMEM = 0x01000000;
const DDS_Long DDS_LOCATOR_KIND_UDPv4_WAN = 0x01000001;

const DDS_EncapsulationId_t DDS_ENCAPSULATION_ID_CDR_BE = 0;
const DDS_EncapsulationId_t DDS_ENCAPSULATION_ID_CDR_LE = 1;
// The native identifiers are fixed to the little-endian values here and in the CDR2 pair below.
const DDS_EncapsulationId_t DDS_ENCAPSULATION_ID_CDR_NATIVE = 1;
const DDS_EncapsulationId_t DDS_ENCAPSULATION_ID_CDR2_BE = 6;
const DDS_EncapsulationId_t DDS_ENCAPSULATION_ID_CDR2_LE = 7;
const DDS_EncapsulationId_t DDS_ENCAPSULATION_ID_CDR2_NATIVE = 7;
const DDS_EncapsulationId_t DDS_ENCAPSULATION_ID_SHMEM_REF_PLAIN = 0xC000;
const DDS_EncapsulationId_t DDS_ENCAPSULATION_ID_SHMEM_REF_FLAT_DATA = 0xC001;

// Overwrites the locator without releasing anything. A locator that already owns an encapsulation
// list must be finalized first, or its buffer is lost.
DDS_C_API DDS_Boolean DDS_Locator_t_initialize(DDS_Locator_t *self) {
    if (!DDS_ValueType_check_selfI(self, "DDS_Locator_t_initialize")) {
        return DDS_BOOLEAN_FALSE;
    }
    *self = DDS_LOCATOR_INVALID;
    return DDS_BOOLEAN_TRUE;
}

DDS_C_API void DDS_Locator_t_finalize(DDS_Locator_t *self) {
    static const char *const METHOD_NAME = "DDS_Locator_t_finalize";
    if (!DDS_ValueType_check_selfI(self, METHOD_NAME)) {
        return;
    }
    // Lowering the maximum to 0 makes the list give up its buffer. Kind, port and address own
    // nothing and keep their values.
    if (!DDS_EncapsulationIdSeq_set_maximum(&self->encapsulations, 0)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "maximum to 0");
    }
}

// The destination must already be initialized, because the encapsulations are copied into its
// existing list. If that copy fails, kind, port and address have already been replaced, so the
// destination is then a mix of both locators.
DDS_C_API DDS_Boolean DDS_Locator_t_copy(DDS_Locator_t *self, const DDS_Locator_t *src) {
    static const char *const METHOD_NAME = "DDS_Locator_t_copy";
    if (!DDS_ValueType_check_copy_argumentsI(self, src, METHOD_NAME)) {
        return DDS_BOOLEAN_FALSE;
    }
    self->kind = src->kind;
    self->port = src->port;
    std::memcpy(self->address, src->address, sizeof(self->address));
    if (DDS_EncapsulationIdSeq_copy(&self->encapsulations, &src->encapsulations) == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "encapsulations");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_C_API DDS_Boolean DDS_LocatorsBuffer_initialize(void *buffer, void *param) {
    auto *locators = static_cast<DDS_Locator_t *>(buffer);
    for (std::intptr_t i = 0; i < locatorCount(buffer, param); ++i) {
        DDS_Locator_t_initialize(&locators[i]);
    }
    return DDS_BOOLEAN_TRUE;
}

// Must get the same param as DDS_LocatorsBuffer_initialize did, since a smaller count would leave
// the encapsulation lists of the last locators unreleased.
DDS_C_API void DDS_LocatorsBuffer_finalize(void *buffer, void *param) {
    auto *locators = static_cast<DDS_Locator_t *>(buffer);
    for (std::intptr_t i = 0; i < locatorCount(buffer, param); ++i) {
        DDS_Locator_t_finalize(&locators[i]);
    }
}

}  // extern "C"

// A null argument is reported and compares unequal, even when both are null.
DDS_Boolean DDS_Locator_t_equals(const DDS_Locator_t *left, const DDS_Locator_t *right) {
    static const char *const METHOD_NAME = "DDS_Locator_t_equals";
    if (left == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "left");
        return DDS_BOOLEAN_FALSE;
    }
    if (right == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "right");
        return DDS_BOOLEAN_FALSE;
    }
    // The fixed-size fields are compared first, so the encapsulation lists are walked only for
    // locators that agree in everything else.
    const bool equal = left->kind == right->kind && left->port == right->port &&
                       std::memcmp(left->address, right->address, sizeof(left->address)) == 0 &&
                       encapsulationsMatch(&left->encapsulations, &right->encapsulations);
    return equal ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// The encapsulation list of every locator: plain 16-bit values.
#define T DDS_EncapsulationId_t
#define TSeq DDS_EncapsulationIdSeq
#define TSEQ_API DDS_C_API
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"

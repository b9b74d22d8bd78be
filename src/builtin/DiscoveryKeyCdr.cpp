// The key-only CDR forms of the discovery samples. Their plug-ins
// serialize nothing else: a key is what the core needs to look up or
// report an instance of a builtin reader.
#include <cstring>

#include "core/cdr/CdrStream.h"
#include "core/log/CommonTemplates.h"
#include "src/builtin/DiscoveryTypes.h"
#include "src/runtime/Arguments.h"

namespace ddsdiscovery {

namespace {
constexpr std::uint32_t kKeySize = sizeof(DDS_BuiltinTopicKey_t);
constexpr std::uint32_t kHeaderSize = 4;
}  // namespace

std::uint32_t keyMaxSize(bool withHeader, std::uint32_t alignment) {
    if (!withHeader) {
        return kKeySize;
    }
    // The header starts at a two-octet boundary; sizes that would wrap
    // saturate instead.
    const std::uint64_t end =
        ((static_cast<std::uint64_t>(alignment) + 1u) & ~std::uint64_t{1}) + kHeaderSize + kKeySize;
    const std::uint64_t size = end - alignment;
    return size > 0xffffffffu ? 0xffffffffu : static_cast<std::uint32_t>(size);
}

bool serializeKey(const DDS_BuiltinTopicKey_t *key, OVXCdrStream *stream, bool withHeader, bool withKey,
                  const char *method) {
    if (stream == nullptr || (withKey && key == nullptr)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_BUILTIN, method, DDS_LOG_BAD_PARAMETER_s,
                         stream == nullptr ? "stream" : "sample");
        return false;
    }
    // The stream's own encapsulation: the header says how the stream is
    // encoded, whatever the caller asked for.
    if (withHeader && !stream->writeEncapsulation(stream->encapsulationId())) {
        return false;
    }
    return !withKey || stream->writeBytes(key, kKeySize);
}

bool deserializeKey(DDS_BuiltinTopicKey_t *key, OVXCdrStream *stream, bool withHeader, bool withKey,
                    const char *method) {
    if (DDS_Argument_isMissingI(stream, DDS_SUBMODULE_MASK_BUILTIN, method, "stream")) {
        return false;
    }
    if (withHeader) {
        std::uint16_t id = 0;
        if (!stream->readEncapsulation(id) || !OVXCdrEncapsulation_isKnown(id)) {
            return false;
        }
        stream->setEncoding(OVXCdrEncapsulation_version(id), OVXCdrEncapsulation_isLittleEndian(id));
    }
    if (!withKey) {
        return true;
    }
    if (key == nullptr) {
        // Reporting success would leave the caller with a key never read.
        DDSLog_exception(DDS_SUBMODULE_MASK_BUILTIN, method, DDS_LOG_BAD_PARAMETER_s, "Empty userData");
        return false;
    }
    unsigned char octets[kKeySize];
    if (!stream->readBytes(octets, kKeySize)) {
        return false;
    }
    std::memcpy(key, octets, kKeySize);
    return true;
}

}  // namespace ddsdiscovery

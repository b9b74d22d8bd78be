// The type plug-in functions of types coded by the sample interpreter's
// programs rather than by generated code: each one reads the programs from
// the endpoint data and runs them on the encapsulation the stream asks for.
#include "core/pres/topic/TypePluginInterpreted.h"

#include "core/cdr/typecode/TypeCode.h"

namespace {

using DefaultEndpointData = PRESTypePluginDefaultEndpointData;

DefaultEndpointData *endpointOf(void *endpointData) { return static_cast<DefaultEndpointData *>(endpointData); }

// Takes the encapsulation header off the stream and switches the stream to the version and byte
// order it names, so that the body after it is decoded the way it was written. An id that is not
// known fails before the encoding is touched.
bool readHeader(OVXCdrStream &stream) {
    std::uint16_t id = 0;
    if (!stream.readEncapsulation(id) || !OVXCdrEncapsulation_isKnown(id)) {
        return false;
    }
    stream.setEncoding(OVXCdrEncapsulation_version(id), OVXCdrEncapsulation_isLittleEndian(id));
    return true;
}

// Shared by sample and key serialization; keyOnly is handed to the interpreter to choose between
// them. Header and body are independent steps: with encapsulate 0 the id is ignored and the body
// is written in whatever encoding the stream already has, and with body 0 a null sample is
// accepted.
template <bool keyOnly>
int serializeAs(void *endpointData, const void *sample, OVXCdrStream *stream, int encapsulate, std::uint16_t id,
                int body) {
    const OVXXCdrInterpreterPrograms *programs = PRESTypePlugin_interpretedGetPrograms(endpointData);
    if (programs == nullptr || stream == nullptr) {
        return 0;
    }
    if (encapsulate) {
        // The id put on the wire is derived from the requested one and the type code, so the check
        // for a known id is made on the result and not on the argument.
        const std::uint16_t wire = PRESTypePlugin_interpretedWireEncapsulation(programs, id);
        if (!OVXCdrEncapsulation_isKnown(wire)) {
            return 0;
        }
        // The encoding has to be set before the body is serialized, since the body must match the
        // version and byte order that the header announces.
        stream->setEncoding(OVXCdrEncapsulation_version(wire), OVXCdrEncapsulation_isLittleEndian(wire));
        if (!stream->writeEncapsulation(wire)) {
            return 0;
        }
    }
    if (!body) {
        return 1;
    }
    return sample != nullptr && OVXXCdrSample_serializeToStream(programs, sample, *stream, keyOnly) && !stream->failed()
               ? 1
               : 0;
}

// The reading counterpart of serializeAs. With decapsulate 0 the stream must already carry the
// right encoding, because nothing here sets it. A failure in the body comes after the header has
// been consumed, and the stream is not rewound.
template <bool keyOnly>
int deserializeAs(void *endpointData, void *sample, OVXCdrStream *stream, int decapsulate, int body) {
    const OVXXCdrInterpreterPrograms *programs = PRESTypePlugin_interpretedGetPrograms(endpointData);
    if (programs == nullptr || stream == nullptr) {
        return 0;
    }
    if (decapsulate && !readHeader(*stream)) {
        return 0;
    }
    if (!body) {
        return 1;
    }
    return sample != nullptr && OVXXCdrSample_deserializeFromStream(programs, sample, *stream, keyOnly) ? 1 : 0;
}

// Upper bound for a sample or its key, in the encapsulation that would really be written for id.
// Without programs the result is 0.
template <bool keyOnly>
std::uint32_t maxSizeOf(void *endpointData, int includeEncapsulation, std::uint16_t id, std::uint32_t alignment) {
    const OVXXCdrInterpreterPrograms *programs = PRESTypePlugin_interpretedGetPrograms(endpointData);
    if (programs == nullptr) {
        return 0;
    }
    bool overflow = false;
    const std::uint32_t size =
        OVXXCdrSample_getMaxSerializedSize(programs, PRESTypePlugin_interpretedWireEncapsulation(programs, id), keyOnly,
                                           includeEncapsulation != 0, alignment, &overflow);
    // A size that overflows is reported as the "no bound" value 2147482623 instead of the computed
    // number, which would be meaningless to a caller sizing buffers.
    return overflow ? PRES_TYPEPLUGIN_UNBOUNDED_SERIALIZED_SIZE : size;
}

}  // namespace

// The programs hang off the participant data's userData, so endpoints attached to the same
// participant data share one set. The result is null when either record is missing or userData was
// not set; callers here test for that before using the programs.
const OVXXCdrInterpreterPrograms *PRESTypePlugin_interpretedGetPrograms(void *endpointData) {
    const DefaultEndpointData *ed = endpointOf(endpointData);
    if (ed == nullptr || ed->participantData == nullptr) {
        return nullptr;
    }
    return static_cast<const OVXXCdrInterpreterPrograms *>(ed->participantData->userData);
}

std::uint16_t PRESTypePlugin_interpretedWireEncapsulation(const OVXXCdrInterpreterPrograms *programs,
                                                          std::uint16_t id) {
    return programs == nullptr ? id : OVXCdrTypeCode_wireEncapsulation(programs->typeCode, id);
}

int PRESTypePlugin_interpretedSerialize(void *endpointData, const void *sample, OVXCdrStream *stream,
                                        int serializeEncapsulation, std::uint16_t encapsulationId, int serializeSample,
                                        void *) {
    return serializeAs<false>(endpointData, sample, stream, serializeEncapsulation, encapsulationId, serializeSample);
}

// The sample is read through the double pointer but *sample is never replaced: the caller has to
// supply an existing sample whenever deserializeSample is non-zero. The drop flag is left
// unwritten.
int PRESTypePlugin_interpretedDeserializeWithAlloc(void *endpointData, void **sample, int *, OVXCdrStream *stream,
                                                   int deserializeEncapsulation, int deserializeSample, void *) {
    return deserializeAs<false>(endpointData, sample != nullptr ? *sample : nullptr, stream, deserializeEncapsulation,
                                deserializeSample);
}

int PRESTypePlugin_interpretedSerializeKey(void *endpointData, const void *sample, OVXCdrStream *stream,
                                           int serializeEncapsulation, std::uint16_t encapsulationId, int serializeKey,
                                           void *) {
    return serializeAs<true>(endpointData, sample, stream, serializeEncapsulation, encapsulationId, serializeKey);
}

int PRESTypePlugin_interpretedDeserializeKey(void *endpointData, void **sample, int *, OVXCdrStream *stream,
                                             int deserializeEncapsulation, int deserializeKey, void *) {
    return deserializeAs<true>(endpointData, sample != nullptr ? *sample : nullptr, stream, deserializeEncapsulation,
                               deserializeKey);
}

std::uint32_t PRESTypePlugin_interpretedGetSerializedSampleMaxSize(void *endpointData, int includeEncapsulation,
                                                                   std::uint16_t encapsulationId,
                                                                   std::uint32_t currentAlignment) {
    return maxSizeOf<false>(endpointData, includeEncapsulation, encapsulationId, currentAlignment);
}

std::uint32_t PRESTypePlugin_interpretedGetSerializedKeyMaxSize(void *endpointData, int includeEncapsulation,
                                                                std::uint16_t encapsulationId,
                                                                std::uint32_t currentAlignment) {
    return maxSizeOf<true>(endpointData, includeEncapsulation, encapsulationId, currentAlignment);
}

std::uint32_t PRESTypePlugin_interpretedGetSerializedSampleMinSize(void *endpointData, int includeEncapsulation,
                                                                   std::uint16_t encapsulationId,
                                                                   std::uint32_t currentAlignment) {
    const OVXXCdrInterpreterPrograms *programs = PRESTypePlugin_interpretedGetPrograms(endpointData);
    return programs == nullptr ? 0
                               : OVXXCdrSample_getMinSerializedSize(
                                     programs, PRESTypePlugin_interpretedWireEncapsulation(programs, encapsulationId),
                                     false, includeEncapsulation != 0, currentAlignment);
}

// Measures by running the real serialization over a stream without a buffer and taking the
// distance the position moved, so the result follows the same path as serialize. A result of 0
// means failure, including a null sample.
std::uint32_t PRESTypePlugin_interpretedGetSerializedSampleSize(void *endpointData, int includeEncapsulation,
                                                                std::uint16_t encapsulationId,
                                                                std::uint32_t currentAlignment, const void *sample) {
    const OVXXCdrInterpreterPrograms *programs = PRESTypePlugin_interpretedGetPrograms(endpointData);
    if (programs == nullptr || sample == nullptr) {
        return 0;
    }
    const std::uint16_t wire = PRESTypePlugin_interpretedWireEncapsulation(programs, encapsulationId);
    OVXCdrStream counter(static_cast<unsigned char *>(nullptr), 0, OVXCdrEncapsulation_version(wire),
                         OVXCdrEncapsulation_isLittleEndian(wire));
    // With a header, counting starts at 0 and currentAlignment is ignored. Without one, it starts
    // at currentAlignment so that padding comes out right: from 6, a leading 4-byte integer is
    // padded to 8 and ends at 12, giving a size of 6.
    const std::size_t start = includeEncapsulation ? 0 : currentAlignment;
    if (!counter.seek(start) || (includeEncapsulation && !counter.writeEncapsulation(wire)) ||
        !OVXXCdrSample_serializeToStream(programs, sample, counter, false) || counter.failed() ||
        counter.position() - start > PRES_TYPEPLUGIN_UNBOUNDED_SERIALIZED_SIZE) {
        return 0;
    }
    return static_cast<std::uint32_t>(counter.position() - start);
}

// Computes the hash straight from the instance, using neither the endpoint's key-hash stream nor
// its temporary sample. On failure the length is left as it was.
int PRESTypePlugin_interpretedInstanceToKeyHash(void *endpointData, PRESTypePluginKeyHash *keyHash,
                                                const void *instance) {
    const OVXXCdrInterpreterPrograms *programs = PRESTypePlugin_interpretedGetPrograms(endpointData);
    if (programs == nullptr || keyHash == nullptr || instance == nullptr) {
        return 0;
    }
    // Reading the endpoint data without a null check is sound here, because programs are found
    // only through a non-null endpoint.
    const bool force = endpointOf(endpointData)->forceMd5 != 0;
    if (!OVXXCdrSample_computeKeyHash(programs, instance, keyHash->value, force)) {
        return 0;
    }
    keyHash->length = 16;
    return 1;
}

// The stream holds a whole sample, not just its key, so it is deserialized in full into the
// endpoint's temporary sample and hashed from there. Each call overwrites that sample, so two
// calls at once on one endpoint would mix their values. The hash is not computed if
// deserialization fails, which keeps a partly filled sample from yielding a key.
int PRESTypePlugin_interpretedSerializedSampleToKeyHash(void *endpointData, OVXCdrStream *stream,
                                                        PRESTypePluginKeyHash *keyHash, int deserializeEncapsulation,
                                                        void *) {
    DefaultEndpointData *ed = endpointOf(endpointData);
    if (ed == nullptr || ed->tempSample == nullptr) {
        return 0;
    }
    return deserializeAs<false>(endpointData, ed->tempSample, stream, deserializeEncapsulation, 1) &&
                   PRESTypePlugin_interpretedInstanceToKeyHash(endpointData, keyHash, ed->tempSample)
               ? 1
               : 0;
}

// The interpreted entries of the type-plug-in table: serialization, sizes
// and keys of a type whose samples are the plain C layout of its type code,
// done by the sample interpreter rather than by code of the type. A plug-in
// that uses them keeps its interpreter programs in the userData of its
// default participant data; the endpoint data is the default endpoint data.
//
// Locks: none. The key-hash stream of an endpoint is the caller's to
// serialize, as for every plug-in.
#pragma once

#include "core/cdr/Interpreter.h"
#include "core/pres/topic/TypePlugin.h"

// The programs behind an endpoint's data; NULL when it has none.
const OVXXCdrInterpreterPrograms *PRESTypePlugin_interpretedGetPrograms(void *endpointData);

// The identifier the encapsulation header carries for a sample of the
// programs' type asked for with id (plain CDR or XCDR2, either byte order):
// parameter lists for mutable types, delimited XCDR2 for appendable ones.
std::uint16_t PRESTypePlugin_interpretedWireEncapsulation(const OVXXCdrInterpreterPrograms *programs, std::uint16_t id);

int PRESTypePlugin_interpretedSerialize(void *endpointData, const void *sample, OVXCdrStream *stream,
                                        int serializeEncapsulation, std::uint16_t encapsulationId, int serializeSample,
                                        void *endpointQos);
// *sample must point at an initialized sample (the endpoint's pool hands
// them out so).
int PRESTypePlugin_interpretedDeserializeWithAlloc(void *endpointData, void **sample, int *dropSample,
                                                   OVXCdrStream *stream, int deserializeEncapsulation,
                                                   int deserializeSample, void *endpointQos);
int PRESTypePlugin_interpretedSerializeKey(void *endpointData, const void *sample, OVXCdrStream *stream,
                                           int serializeEncapsulation, std::uint16_t encapsulationId, int serializeKey,
                                           void *endpointQos);
int PRESTypePlugin_interpretedDeserializeKey(void *endpointData, void **sample, int *dropSample, OVXCdrStream *stream,
                                             int deserializeEncapsulation, int deserializeKey, void *endpointQos);

// Sizes: the maximum answers PRES_TYPEPLUGIN_UNBOUNDED_SERIALIZED_SIZE when
// the type has no bound.
std::uint32_t PRESTypePlugin_interpretedGetSerializedSampleMaxSize(void *endpointData, int includeEncapsulation,
                                                                   std::uint16_t encapsulationId,
                                                                   std::uint32_t currentAlignment);
std::uint32_t PRESTypePlugin_interpretedGetSerializedKeyMaxSize(void *endpointData, int includeEncapsulation,
                                                                std::uint16_t encapsulationId,
                                                                std::uint32_t currentAlignment);
std::uint32_t PRESTypePlugin_interpretedGetSerializedSampleMinSize(void *endpointData, int includeEncapsulation,
                                                                   std::uint16_t encapsulationId,
                                                                   std::uint32_t currentAlignment);
// 0 when the sample cannot be serialized.
std::uint32_t PRESTypePlugin_interpretedGetSerializedSampleSize(void *endpointData, int includeEncapsulation,
                                                                std::uint16_t encapsulationId,
                                                                std::uint32_t currentAlignment, const void *sample);

int PRESTypePlugin_interpretedInstanceToKeyHash(void *endpointData, PRESTypePluginKeyHash *keyHash,
                                                const void *instance);
// Through the endpoint's temporary sample.
int PRESTypePlugin_interpretedSerializedSampleToKeyHash(void *endpointData, OVXCdrStream *stream,
                                                        PRESTypePluginKeyHash *keyHash, int deserializeEncapsulation,
                                                        void *endpointQos);

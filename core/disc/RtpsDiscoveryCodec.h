// What the discovery runtime on the wire needs of the discovery data
// codec: the serialized payloads (encapsulation header included) of a
// participant's announcement and of an endpoint's, and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/disc/ParticipantRecord.h"
#include "core/pres/PsService.h"

// A decoded participant announcement: the record points into storage.
struct DISCRtpsDecodedParticipant {
    DISCParticipantRecord record{};
    std::shared_ptr<void> storage;
};

// False when the record cannot be written (logged by the codec).
bool DISCRtpsCodec_writeParticipant(const DISCParticipantRecord &record, std::vector<std::uint8_t> *payload);
// False for a payload that is not a usable participant announcement.
bool DISCRtpsCodec_readParticipant(const std::uint8_t *payload, std::size_t length, std::uint16_t vendorId,
                                   DISCRtpsDecodedParticipant *out);

bool DISCRtpsCodec_writeEndpoint(const PRESPsRemoteEndpointRecord &record, std::vector<std::uint8_t> *payload);
// The locators are those the endpoint announced (none: its participant's).
bool DISCRtpsCodec_readEndpoint(const std::uint8_t *payload, std::size_t length, bool isWriter,
                                std::uint16_t vendorId, PRESPsRemoteEndpointRecord *record,
                                std::vector<OVXNetioLocator> *locators);

// The discovery data on the wire: the parameter lists that announce a
// participant (SPDP), a writer or a reader (SEDP), the participant messages
// that carry liveliness, and the keys of each.
//
// Encoding writes a whole serialized payload (encapsulation header,
// parameters, sentinel) into a vector. Decoding reads a payload of any
// vendor in either byte order into a holder that owns every string and
// sequence it points at, so the records it lends stay valid as long as the
// holder does:
// - an unknown parameter is skipped, unless it carries the must-understand
//   bit, which rejects the whole sample;
// - vendor-specific parameters and locator kinds are read only from a peer
//   of our own vendor;
// - an absent parameter leaves the standard default (for QoS, the DDS
//   default of the entity kind: a writer is reliable, a reader best effort;
//   no data representation means XCDR only);
// - every length is checked against the octets and every string and
//   sequence against its bound in DISCWireDataLimits; a value that breaks
//   either rejects the sample with the parameter's id and a reason.
//
// Nothing here throws, logs or keeps state: the caller logs the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/disc/ParticipantRecord.h"
#include "core/pres/service/PsService.h"
#include "core/rtps/Message.h"
#include "core/rtps/ParameterList.h"

// Our own parameter ids (vendor-specific range): what the participant and
// endpoint records hold beyond the standard parameters. Read only from
// peers of our vendor.
enum : std::uint16_t {
    DISC_WIRE_PID_PRODUCT_VERSION = 0x8000,
    DISC_WIRE_PID_ROLE_NAME = 0x8001,
    DISC_WIRE_PID_SERVICE_KIND = 0x8002,
    DISC_WIRE_PID_TRANSPORT_INFO = 0x8003,
    DISC_WIRE_PID_REACHABILITY_LEASE_DURATION = 0x8004,
    DISC_WIRE_PID_VENDOR_BUILTIN_ENDPOINT_SET = 0x8005,
    DISC_WIRE_PID_EXTENDED_BUILTIN_ENDPOINT_SET = 0x8006,
    DISC_WIRE_PID_TRUST_PROTECTION_INFO = 0x8007,
    DISC_WIRE_PID_TRUST_ALGORITHM_INFO = 0x8008,
    DISC_WIRE_PID_PARTICIPANT_PARTITION = 0x8009,
    DISC_WIRE_PID_VIRTUAL_GUID = 0x800a,
    DISC_WIRE_PID_DISABLE_POSITIVE_ACKS = 0x800b,
    DISC_WIRE_PID_DATA_TAGS = 0x800c,
    DISC_WIRE_PID_MAX_SAMPLES_PER_REMOTE_WRITER = 0x800d,
    DISC_WIRE_PID_TYPE_OBJECT = 0x800e,
    // The reliability's acknowledgment kind, when it is not the protocol's:
    // a writer that asks for application acknowledgment and a reader that
    // gives it.
    DISC_WIRE_PID_ACKNOWLEDGMENT_KIND = 0x800f,
};

// The standard's parameter ids of secure participants and endpoints.
enum : std::uint16_t {
    DISC_WIRE_PID_IDENTITY_TOKEN = 0x1001,
    DISC_WIRE_PID_PERMISSIONS_TOKEN = 0x1002,
    DISC_WIRE_PID_ENDPOINT_SECURITY_INFO = 0x1004,
    DISC_WIRE_PID_PARTICIPANT_SECURITY_INFO = 0x1005,
};

// A token of the security plug-ins as it travels (a data holder): a class
// id and two property lists, bounded on decoding by the limits' property
// bounds (binary values by octetSequenceMaxLength).
struct DISCWireToken {
    std::string classId;
    std::vector<std::pair<std::string, std::string>> properties;
    std::vector<std::pair<std::string, std::vector<DDS_Octet>>> binaryProperties;
};

// The protection a secure participant or endpoint announces: the standard
// attribute mask and the plug-in's own.
struct DISCWireSecurityInfo {
    std::uint32_t attributes = 0;
    std::uint32_t pluginAttributes = 0;
};

// What a secure participant announces beside its parameter block.
struct DISCWireParticipantSecurity {
    bool hasIdentityToken = false;
    DISCWireToken identityToken;
    bool hasPermissionsToken = false;
    DISCWireToken permissionsToken;
    bool hasInfo = false;
    DISCWireSecurityInfo info;
};

// The standard defaults of participant data a peer leaves out.
inline constexpr OVXNtpTime DISC_WIRE_DEFAULT_LEASE_DURATION = {100, 0};

// Bounds of what a decoded sample may hold (lengths in characters without
// the terminator, or in elements; -1: no bound but the parameter's own
// length). A value over its bound rejects the sample.
struct DISCWireDataLimits {
    DDS_Long nameMaxLength;      // topic, entity and role names, filtered topic and class names
    DDS_Long typeNameMaxLength;  // type names
    DDS_Long domainTagMaxLength;
    DDS_Long octetSequenceMaxLength;   // user, topic and group data, participant message data
    DDS_Long propertyListMaxLength;    // properties, data tags (each list)
    DDS_Long propertyStringMaxLength;  // each name and each value
    DDS_Long partitionMaxCount;
    DDS_Long partitionNameMaxLength;  // each name (and the participant's joined list)
    DDS_Long filterExpressionMaxLength;
    DDS_Long filterParameterMaxCount;
    DDS_Long filterParameterMaxLength;  // each parameter
    DDS_Long typeInformationMaxLength;  // octets
    DDS_Long transportInfoMaxLength;    // entries
};
extern const DISCWireDataLimits DISC_WIRE_DATA_LIMITS_DEFAULT;

// The outcome of an encode or decode. On failure parameterId names the
// parameter at fault (0 when the fault is not one parameter's) and reason
// says why; reason is static text.
struct DISCWireDataResult {
    bool ok;
    std::uint16_t parameterId;
    const char *reason;
};

// What the RTPS message around a sample says of its sender: it decides
// whether our vendor-specific parameters are read, and fills what the
// sample leaves out.
struct DISCWireDataSource {
    DDS_UnsignedShort vendorId;         // high octet first
    DDS_UnsignedShort protocolVersion;  // major in the high octet
    DDS_Long domainId;                  // the receiver's: a participant without PID_DOMAIN_ID is in it
};

// ---- Participants --------------------------------------------------------------------------

// A decoded participant. The pointers of `parameter` (domain tag, transport
// info, user data, properties, names, partition) refer to the holder's own
// storage and are set by decoding only; copying the holder copies the
// storage and points the copy at its own (and throws std::bad_alloc like
// any container). The default multicast locators and the expects-inline-QoS
// flag are not part of the core's parameter block and are kept beside it.
class DISCWireParticipantData {
public:
    MIGRtpsGuid guid{};
    DISCParticipantParameter parameter{};
    PRESLocatorQosPolicy defaultMulticastLocators{};
    bool expectsInlineQos = false;
    DISCWireParticipantSecurity security;

    DISCWireParticipantData();
    DISCWireParticipantData(const DISCWireParticipantData &other);
    DISCWireParticipantData &operator=(const DISCWireParticipantData &other);

    // The record the builtin-topic transforms read (partial configuration 0).
    DISCParticipantRecord record() const { return DISCParticipantRecord{guid, &parameter, 0}; }

private:
    friend struct DISCWireParticipantAccess;
    void bind();
    bool hasDomainTag_ = false;
    std::string domainTag_;
    std::vector<PRESTransportInfo> transportInfo_;
    std::vector<DDS_Octet> userData_;
    std::vector<std::pair<std::string, std::string>> properties_;
    std::vector<PRESProperty> propertyElements_;
    bool hasName_ = false;
    std::string name_;
    bool hasRoleName_ = false;
    std::string roleName_;
    std::string partition_;
};

// Our participant's data as a PL_CDR_LE (or PL_CDR_BE) payload: every
// standard parameter, then our own for what the record holds beyond them.
// Only properties with the propagate flag go on the wire. The default
// multicast locators may be NULL (none).
DISCWireDataResult DISCWireData_encodeParticipant(const MIGRtpsGuid &guid, const DISCParticipantParameter &parameter,
                                                  const PRESLocatorQosPolicy *defaultMulticastLocators,
                                                  bool littleEndian, std::vector<std::uint8_t> *payload);
DISCWireDataResult DISCWireData_encodeParticipantData(const DISCWireParticipantData &data, bool littleEndian,
                                                      std::vector<std::uint8_t> *payload);

// A participant's data from a payload with a PL_CDR encapsulation header.
// keyHash (may be NULL) is the GUID of the sample's inline key hash, used
// when the list has no PID_PARTICIPANT_GUID; without either the sample is
// rejected. limits may be NULL (the defaults). On failure *data is left
// in an unspecified but valid state.
DISCWireDataResult DISCWireData_decodeParticipant(const std::uint8_t *payload, std::size_t length,
                                                  const DISCWireDataSource &source, const MIGRtpsGuid *keyHash,
                                                  const DISCWireDataLimits *limits, DISCWireParticipantData *data);

// ---- Endpoints ------------------------------------------------------------------------------

// A writer's or a reader's announcement: the core's record plus what the
// wire carries that the record does not hold.
struct DISCWireEndpointData {
    PRESPsRemoteEndpointRecord record;
    // Encoding: zero means the endpoint GUID's prefix with the participant
    // entity id. Decoding: as announced, else derived so.
    MIGRtpsGuid participantGuid{};
    // Encoding: announced when record.groupObjectId is not 0 (prefix of
    // the endpoint). Decoding: as announced (zero when absent); its object
    // id also fills record.groupObjectId.
    MIGRtpsGuid groupGuid{};
    bool hasHistory = false;
    PRESEndpointHistory history{};
    bool hasResourceLimits = false;
    PRESResourceLimitsQosPolicy resourceLimits{};
    DDS_Long transportPriority = 0;
    // Announced by the endpoints of secure participants.
    bool hasSecurityInfo = false;
    DISCWireSecurityInfo securityInfo;
};

// Fills record with the DDS defaults of a writer (isWriter) or a reader:
// what a decoded announcement holds for every parameter it leaves out.
void DISCWireData_setEndpointDefaults(PRESPsRemoteEndpointRecord *record, bool isWriter);

// A publication (record.isWriter) or subscription announcement as a PL_CDR
// payload. The record's type information goes out as it is (decoding
// keeps it in the byte order of the payload it came in). A QoS equal to the entity kind's default is still announced:
// peers differ in what they assume. Values only this library knows go out
// as their standard meaning: an automatic data representation as XCDR (a
// caller whose type allows XCDR2 only resolves it first), the "highest
// offered" presentation scope as instance, automatic type coercion as
// allowed.
DISCWireDataResult DISCWireData_encodeEndpoint(const DISCWireEndpointData &data, bool littleEndian,
                                               std::vector<std::uint8_t> *payload);

// An announcement of a writer (isWriter, from the publications topic) or a
// reader. keyHash, source and limits as for participants; the endpoint
// GUID, topic name and type name are required.
DISCWireDataResult DISCWireData_decodeEndpoint(const std::uint8_t *payload, std::size_t length, bool isWriter,
                                               const DISCWireDataSource &source, const MIGRtpsGuid *keyHash,
                                               const DISCWireDataLimits *limits, DISCWireEndpointData *data);

// ---- Keys -----------------------------------------------------------------------------------

// The key hash of every discovery kind: the GUID's 16 octets.
void DISCWireData_keyHash(const MIGRtpsGuid &guid, std::uint8_t hash[16]);
MIGRtpsGuid DISCWireData_guidFromKeyHash(const std::uint8_t hash[16]);

// The serialized key of a dispose or unregister: a parameter list with the
// GUID alone (PID_PARTICIPANT_GUID for a participant, else PID_ENDPOINT_GUID).
DISCWireDataResult DISCWireData_encodeKey(const MIGRtpsGuid &guid, bool participant, bool littleEndian,
                                          std::vector<std::uint8_t> *payload);
// The GUID of a serialized key or of a full announcement (PID_PARTICIPANT_GUID
// for a participant, else PID_ENDPOINT_GUID; PID_KEY_HASH when that is absent).
DISCWireDataResult DISCWireData_decodeKey(const std::uint8_t *payload, std::size_t length, bool participant,
                                          const DISCWireDataSource &source, MIGRtpsGuid *guid);

// ---- Participant messages -------------------------------------------------------------------

inline constexpr std::uint32_t DISC_WIRE_PARTICIPANT_MESSAGE_AUTOMATIC = 1;  // kind {0,0,0,1}
inline constexpr std::uint32_t DISC_WIRE_PARTICIPANT_MESSAGE_MANUAL = 2;     // kind {0,0,0,2}

// The liveliness message of a participant: GUID prefix, kind (its four
// octets read big-endian) and opaque data. The key is the prefix and the kind.
struct DISCWireParticipantMessage {
    MIGRtpsGuidPrefix prefix{};
    std::uint32_t kind = DISC_WIRE_PARTICIPANT_MESSAGE_AUTOMATIC;
    std::vector<DDS_Octet> data;
};

// A CDR_LE (or CDR_BE) payload.
DISCWireDataResult DISCWireData_encodeParticipantMessage(const DISCWireParticipantMessage &message, bool littleEndian,
                                                         std::vector<std::uint8_t> *payload);
// From a CDR_BE or CDR_LE payload; the data is bounded by the limits'
// octetSequenceMaxLength (limits may be NULL).
DISCWireDataResult DISCWireData_decodeParticipantMessage(const std::uint8_t *payload, std::size_t length,
                                                         const DISCWireDataLimits *limits,
                                                         DISCWireParticipantMessage *message);

// ---- Participant generic messages -------------------------------------------------------------

// A message of the secure builtin channels (handshakes, crypto tokens):
// the standard's ParticipantGenericMessage.
struct DISCWireGenericMessage {
    MIGRtpsGuid sourceGuid{};
    std::int64_t sequenceNumber = 0;
    MIGRtpsGuid relatedSourceGuid{};
    std::int64_t relatedSequenceNumber = 0;
    MIGRtpsGuid destinationParticipant{};
    MIGRtpsGuid destinationEndpoint{};
    MIGRtpsGuid sourceEndpoint{};
    std::string classId;
    std::vector<DISCWireToken> data;
};

// A CDR_LE (or CDR_BE) payload.
DISCWireDataResult DISCWireData_encodeGenericMessage(const DISCWireGenericMessage &message, bool littleEndian,
                                                     std::vector<std::uint8_t> *payload);
// From a CDR_BE or CDR_LE payload; at most propertyListMaxLength tokens, each
// bounded as in an announcement (limits may be NULL).
DISCWireDataResult DISCWireData_decodeGenericMessage(const std::uint8_t *payload, std::size_t length,
                                                     const DISCWireDataLimits *limits, DISCWireGenericMessage *message);

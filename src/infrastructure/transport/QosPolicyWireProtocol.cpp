// The wire protocol policy and the well-known ports from which every port
// of a participant is computed.
#include <cstdint>

#include "core/osapi/Utility.h"
#include "core/reda/String.h"
#include "src/infrastructure/qos/QosPolicyEngine.h"
#include "src/infrastructure/transport/QosPolicyTransport.h"

using namespace ddsqos;

// A port is port_base + domain_id_gain * domain + participant_id_gain * participant index +
// offset, and the index term is left out for multicast. With these numbers, domain 1 and
// participant 3 give builtin unicast 7400 + 250 + 6 + 10 = 7666 and user unicast 7667, while the
// multicast ports of that domain are 7650 and 7651.
extern "C" DDS_C_API const DDS_RtpsWellKnownPorts_t DDS_INTEROPERABLE_RTPS_WELL_KNOWN_PORTS = {7400, 250, 2, 0,
                                                                                               10,   1,   11};
// Here the gains are the other way round: neighbouring domains lie 10 ports apart and neighbouring
// participants 1000. Domain 1 and participant 2 give builtin unicast 7400 + 10 + 2000 + 0 = 9410
// and user unicast 9413.
extern "C" DDS_C_API const DDS_RtpsWellKnownPorts_t DDS_OVX_BACKWARDS_COMPATIBLE_RTPS_WELL_KNOWN_PORTS = {
    7400, 10, 1000, 2, 0, 1, 3};

namespace {

DDS_Boolean toBoolean(bool b) { return b ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE; }

// Upper bound of the overflow check, the largest signed 32-bit value. It is tested before
// kMaxIpPort so that an absurd result is reported with the parameters that caused it, and a merely
// too large one with the port number.
constexpr std::uint64_t kMaxRtpsPort = 2147483647u;
constexpr std::uint64_t kMaxIpPort = 65535u;

// One port formula of the validity checks: its name, the offset and whether
// the participant index takes part.
struct Formula {
    // Both names go into the logged text only. They become part of a format string, so they must
    // not contain a percent sign.
    const char *name;  // "builtin unicast", ...
    const char *offsetName;
    DDS_Long offset;
};

// Computes one port and accepts it from 0 to 65535, logging the reason for a refusal under the
// caller's method name. It relies on portsValid having checked the signs of the gains and offsets;
// domainId and participantIndex arrive unchecked.
bool formulaValid(const DDS_RtpsWellKnownPorts_t &p, const Formula &f, DDS_Long domainId, DDS_Long participantIndex,
                  bool unicast, const char *method) {
    // The operands are widened before multiplying, because a product of two 32-bit values can pass
    // the 32-bit range. Two such products plus base and offset still fit in a signed 64-bit sum.
    const std::int64_t port = std::int64_t{p.port_base} + std::int64_t{p.domain_id_gain} * domainId +
                              (unicast ? std::int64_t{p.participant_id_gain} * participantIndex : 0) + f.offset;
    // The cast turns a negative sum into a huge unsigned number, so the one comparison below
    // refuses negative ports too. Domain -40 with gain 250 gives 7400 - 10000 = -2600, which wraps
    // to far above the limit.
    const auto value = static_cast<std::uint64_t>(port);
    if (value > kMaxRtpsPort) {
        // The message's own format: the formula's name and its parameters.
        OVXOsapiFixedText<512> text;
        text.append("Detected a potential overflow in the ");
        text.append(f.name);
        text.append(
            " port calculation. Check the 'rtps_well_known_ports' values:\n\tport_base: %llu\n\t"
            "domain_id_gain: %llu\n\t");
        // The text is itself a format, so its placeholders and the arguments of the two log calls
        // must agree in number and order: four values for unicast, three for multicast. A mismatch
        // would make the logger read arguments that were not passed.
        if (unicast) {
            text.append("participant_id_gain: %llu\n\t");
        }
        text.append(f.offsetName);
        text.append(": %llu");
        // Variadic arguments are not converted to what the format expects, so each DDS_Long is
        // widened here to the exact type that %llu reads.
        const auto u = [](DDS_Long v) { return static_cast<unsigned long long>(static_cast<std::int64_t>(v)); };
        if (unicast) {
            DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_QOS_SUBMODULE, method,
                                      OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, text.c_str(), u(p.port_base),
                                      u(p.domain_id_gain), u(p.participant_id_gain), u(f.offset));
        } else {
            DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_QOS_SUBMODULE, method,
                                      OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, text.c_str(), u(p.port_base),
                                      u(p.domain_id_gain), u(f.offset));
        }
        return false;
    }
    // UDP and TCP carry 16-bit ports: a larger port would be truncated to
    // another participant's port, so it is refused rather than used.
    if (value > kMaxIpPort) {
        OVXOsapiFixedText<512> text;
        text.append("The ");
        text.append(f.name);
        text.append(
            " port calculation based in your 'rtps_well_known_ports' values gives the port "
            "number %llu, which is above 65535 and not valid for the UDP and TCP transports.");
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_QOS_SUBMODULE, method,
                                  OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, text.c_str(),
                                  static_cast<unsigned long long>(value));
        return false;
    }
    return true;
}

// Checks the builtin and the user port of one kind, unicast or multicast. For multicast neither
// participant_id_gain nor participantIndex has any influence on the result.
bool portsValid(const DDS_RtpsWellKnownPorts_t *p, DDS_Long domainId, DDS_Long participantIndex, bool unicast,
                const char *method) {
    // Has to come first, since the two formulas below read their offsets through p.
    if (DDS_Argument_isMissingI(p, DDS_QOS_SUBMODULE, method, "ports")) {
        return false;
    }
    const Formula builtin =
        unicast ? Formula{"builtin unicast", "builtin_unicast_port_offset", p->builtin_unicast_port_offset}
                : Formula{"builtin multicast", "builtin_multicast_port_offset", p->builtin_multicast_port_offset};
    const Formula user = unicast
                             ? Formula{"user unicast", "user_unicast_port_offset", p->user_unicast_port_offset}
                             : Formula{"user multicast", "user_multicast_port_offset", p->user_multicast_port_offset};
    // An offset may be 0, as the interoperable builtin multicast offset is, but a gain of 0 would
    // give neighbouring domains or participants the same port. Refusing negative values here also
    // keeps the sum in formulaValid within its 64-bit bounds.
    if (p->port_base <= 0 || p->domain_id_gain <= 0 || (unicast && p->participant_id_gain <= 0) || builtin.offset < 0 ||
        user.offset < 0) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_QOS_SUBMODULE, method,
                                  OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s",
                                  "'rtps_well_known_ports' values must be greater than 0 (except offsets, which can "
                                  "also be equal to 0).");
        return false;
    }
    // The user formula is evaluated only if the builtin one passed, so a bad set of values logs
    // one formula error and not two.
    return formulaValid(*p, builtin, domainId, participantIndex, unicast, method) &&
           formulaValid(*p, user, domainId, participantIndex, unicast, method);
}

// Names the value 0 for the three id fields of the wire policy, which share this table.
const NamedValue kAutoIdNames[] = {{0, "RTPS_AUTO_ID"}};
const NamedValue kAutoKinds[] = {
    {DDS_RTPS_AUTO_ID_FROM_IP, "RTPS_AUTO_ID_FROM_IP"},
    {DDS_RTPS_AUTO_ID_FROM_MAC, "RTPS_AUTO_ID_FROM_MAC"},
    {DDS_RTPS_AUTO_ID_FROM_UUID, "RTPS_AUTO_ID_FROM_UUID"},
};

const Field kPortFields[] = {
    number(QOS_FIELD(DDS_RtpsWellKnownPorts_t, port_base)),
    number(QOS_FIELD(DDS_RtpsWellKnownPorts_t, domain_id_gain)),
    number(QOS_FIELD(DDS_RtpsWellKnownPorts_t, participant_id_gain)),
    number(QOS_FIELD(DDS_RtpsWellKnownPorts_t, builtin_multicast_port_offset)),
    number(QOS_FIELD(DDS_RtpsWellKnownPorts_t, builtin_unicast_port_offset)),
    number(QOS_FIELD(DDS_RtpsWellKnownPorts_t, user_multicast_port_offset)),
    number(QOS_FIELD(DDS_RtpsWellKnownPorts_t, user_unicast_port_offset)),
};
// The nested policy takes its default from the interoperable ports. kWireDefault repeats the same
// seven numbers, so a change to one needs the same change in the other to keep both defaults
// alike.
const Policy kPortPolicy = makePolicy("rtps_well_known_ports", kPortFields, &DDS_INTEROPERABLE_RTPS_WELL_KNOWN_PORTS,
                                      sizeof(DDS_RtpsWellKnownPorts_t));

// Also serves the unsigned port mask: reading an unsigned value through its signed counterpart is
// allowed, and equal bits compare equal.
bool sameLong(const void *a, const void *b) {
    return *static_cast<const DDS_Long *>(a) == *static_cast<const DDS_Long *>(b);
}

// The mask needs its own save step because it is written as bit names and not as a number.
// Comparison is the plain sameLong.
const FieldOps kReservedMaskOps = {
    sizeof(DDS_UnsignedLong),
    sameLong,
    nullptr,
    nullptr,
    [](const char *, const void *self, const void *, const SaveOptions &, OVXXMLSaveContext *context) {
        static const NamedValue kBits[] = {
            {DDS_RTPS_RESERVED_PORT_BUILTIN_UNICAST, "RTPS_RESERVED_PORT_BUILTIN_UNICAST"},
            {DDS_RTPS_RESERVED_PORT_BUILTIN_MULTICAST, "RTPS_RESERVED_PORT_BUILTIN_MULTICAST"},
            {DDS_RTPS_RESERVED_PORT_USER_UNICAST, "RTPS_RESERVED_PORT_USER_UNICAST"},
            {DDS_RTPS_RESERVED_PORT_USER_MULTICAST, "RTPS_RESERVED_PORT_USER_MULTICAST"},
        };
        const auto mask = *static_cast<const DDS_UnsignedLong *>(self);
        // All four names joined by the separator take 143 characters, so the buffer has room for
        // more bits.
        OVXOsapiFixedText<512> text;
        REDAString_appendBitNames(text, mask, kBits, " | ");
        writeValue("rtps_reserved_port_mask", text.c_str(), false, context);
        // The error state belongs to the whole save, so this returns false as well when an earlier
        // step had already set it.
        return context->error == 0;
    },
};

const FieldOps kAutoKindOps = {
    sizeof(DDS_Long),
    sameLong,
    nullptr,
    nullptr,
    [](const char *, const void *self, const void *, const SaveOptions &, OVXXMLSaveContext *context) {
        const char *name = nameOf(kAutoKinds, *static_cast<const DDS_Long *>(self));
        // A kind without an entry in kAutoKinds cannot be written by name. The save is then failed
        // through the context, and no element is written for this field.
        if (name == nullptr) {
            DDSLog_exception(DDS_QOS_SUBMODULE, "DDS_WireProtocolPolicy_saveRtpsIdAutoKind",
                             DDS_LOG_INCONSISTENT_POLICY_s, "rtps_auto_id_kind");
            context->error = 1;
            return false;
        }
        writeValue("rtps_auto_id_kind", name, false, context);
        return context->error == 0;
    },
};

// Values follow the member order of the struct. A participant_id of -1 exempts the policy from the
// participant limit in DDS_WireProtocolQosPolicy_is_consistentI.
const DDS_WireProtocolQosPolicy kWireDefault = {-1,
                                                0,
                                                0,
                                                0,
                                                {7400, 250, 2, 0, 10, 1, 11},
                                                DDS_RTPS_RESERVED_PORT_MASK_DEFAULT,
                                                DDS_RTPS_AUTO_ID_FROM_UUID,
                                                DDS_BOOLEAN_FALSE,
                                                DDS_BOOLEAN_FALSE};

// The default, equality and save functions below all work through this table by way of
// kWirePolicy, so a member added to the struct needs a row here to take part in them.
const Field kWireFields[] = {
    number(QOS_FIELD(DDS_WireProtocolQosPolicy, participant_id)),
    hex(QOS_FIELD(DDS_WireProtocolQosPolicy, rtps_host_id), kAutoIdNames),
    hex(QOS_FIELD(DDS_WireProtocolQosPolicy, rtps_app_id), kAutoIdNames),
    hex(QOS_FIELD(DDS_WireProtocolQosPolicy, rtps_instance_id), kAutoIdNames),
    nested(QOS_FIELD(DDS_WireProtocolQosPolicy, rtps_well_known_ports), kPortPolicy),
    custom(QOS_FIELD(DDS_WireProtocolQosPolicy, rtps_reserved_port_mask), kReservedMaskOps),
    custom(QOS_FIELD(DDS_WireProtocolQosPolicy, rtps_auto_id_kind), kAutoKindOps),
    boolean(QOS_FIELD(DDS_WireProtocolQosPolicy, compute_crc)),
    boolean(QOS_FIELD(DDS_WireProtocolQosPolicy, check_crc)),
};
const Policy kWirePolicy = makePolicy("wire_protocol", kWireFields, &kWireDefault, sizeof(DDS_WireProtocolQosPolicy));

// Subtracts in 64 bits so that the difference itself cannot overflow. For two offsets of 0 or more
// the result fits in DDS_Long; negative offsets are refused by a rule of their own in the
// consistency check.
DDS_Long absDiff(DDS_Long a, DDS_Long b) {
    const std::int64_t d = std::int64_t{a} - b;
    return static_cast<DDS_Long>(d < 0 ? -d : d);
}

}  // namespace

// With the interoperable ports, domain 232 accepts participant indexes up to 62: the user port is
// then 7400 + 58000 + 124 + 11 = 65535. Index 63 already puts the builtin port at 65536 and is
// refused.
extern "C" DDS_C_API DDS_Boolean DDS_RtpsWellKnownPorts_isUnicastValid(const DDS_RtpsWellKnownPorts_t *ports,
                                                                       DDS_Long domain_id, DDS_Long participant_index) {
    return toBoolean(portsValid(ports, domain_id, participant_index, true, "DDS_RtpsWellKnownPorts_isUnicastValid"));
}

// The index 0 is only a filler, as the multicast formulas leave it out.
extern "C" DDS_C_API DDS_Boolean DDS_RtpsWellKnownPorts_isMulticastValid(const DDS_RtpsWellKnownPorts_t *ports,
                                                                         DDS_Long domain_id) {
    return toBoolean(portsValid(ports, domain_id, 0, false, "DDS_RtpsWellKnownPorts_isMulticastValid"));
}

extern "C" DDS_C_API void DDS_WireProtocolQosPolicy_get_default(DDS_WireProtocolQosPolicy *self) {
    if (!DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, "DDS_WireProtocolQosPolicy_get_default", "self")) {
        initialize(kWirePolicy, self);
    }
}

extern "C" DDS_C_API DDS_Boolean DDS_WireProtocolQosPolicy_equals(const DDS_WireProtocolQosPolicy *left,
                                                                  const DDS_WireProtocolQosPolicy *right) {
    return equalsOrBothNull(kWirePolicy, left, right);
}

extern "C" DDS_C_API void DDS_WireProtocolQosPolicy_save(const DDS_WireProtocolQosPolicy *self,
                                                         const DDS_WireProtocolQosPolicy *base,
                                                         OVXXMLSaveContext *context) {
    save(kWirePolicy, nullptr, self, base, SaveOptions{}, context);
}

// Works in three stages: positive base and gains, then the rules between the values, then the port
// range for a given domain. self is read at once, so it must not be null.
DDS_Boolean DDS_WireProtocolQosPolicy_is_consistentI(const DDS_WireProtocolQosPolicy *self, DDS_Long domain_id) {
    static const char *const METHOD_NAME = "DDS_WireProtocolQosPolicy_is_consistentI";
    const DDS_RtpsWellKnownPorts_t &p = self->rtps_well_known_ports;
    // Distance between the two unicast ports of one participant. It must stay below both gains:
    // with a gain of 2 and a spread of 2, the user port of participant 0 would be the builtin port
    // of participant 1.
    const DDS_Long unicastSpread = absDiff(p.builtin_unicast_port_offset, p.user_unicast_port_offset);
    const DDS_Long offsets[] = {p.builtin_multicast_port_offset, p.builtin_unicast_port_offset,
                                p.user_multicast_port_offset, p.user_unicast_port_offset};
    bool unique = true;
    bool nonNegative = true;
    // Compares each pair of offsets once. Two equal offsets would give two kinds of traffic the
    // same port number, at the latest for participant index 0.
    for (int i = 0; i < 4; ++i) {
        nonNegative = nonNegative && offsets[i] >= 0;
        for (int j = i + 1; j < 4; ++j) {
            unique = unique && offsets[i] != offsets[j];
        }
    }
    Checker c(METHOD_NAME);
    c.policy(p.port_base <= 0, "port_base > 0")
        .policy(p.domain_id_gain <= 0 || p.participant_id_gain <= 0, "X_id_gain > 0");
    // Leaving here is needed because the next rule divides by participant_id_gain, which could
    // still be 0.
    if (!c.ok()) {
        return DDS_BOOLEAN_FALSE;
    }
    // Keeps a fixed participant_id from reaching the ports of the next domain. Gains 250 and 2
    // allow ids 0 to 124, as id 125 would add 250, a whole domain step. The rule does not apply
    // when the participant gain is the larger or equal one, as in the backwards compatible ports.
    // In the last rule of the chain, the cast to unsigned makes a negative rtps_auto_id_kind fail
    // the same comparison as one above 2.
    c.policy(p.domain_id_gain > p.participant_id_gain && self->participant_id != -1 &&
                 self->participant_id >= p.domain_id_gain / p.participant_id_gain,
             "participant_index < (domain_id_gain / participant_id_gain)")
        .policy(!nonNegative, "X_port_offset >= 0")
        .policy(!unique, "X_port_offset unique")
        .policy(p.domain_id_gain <= absDiff(p.builtin_multicast_port_offset, p.user_multicast_port_offset),
                "domain_id_gain > abs(builtin_multicast_port_offset - user_multicast_port_offset)")
        .policy(p.domain_id_gain <= unicastSpread,
                "domain_id_gain > abs(builtin_unicast_port_offset - user_unicast_port_offset)")
        .policy(p.participant_id_gain <= unicastSpread,
                "participant_id_gain > abs(builtin_unicast_port_offset - user_unicast_port_offset)")
        .policy(static_cast<DDS_UnsignedLong>(self->rtps_auto_id_kind) > 2,
                "rtps_auto_id_kind should be DDS_RTPS_AUTO_ID_FROM_IP, DDS_RTPS_AUTO_ID_FROM_MAC or "
                "DDS_RTPS_AUTO_ID_FROM_UUID");
    // A domain_id of -1 skips the range check. Only multicast ports are checked, since unicast
    // ports also depend on a participant index that is not known here. With the interoperable
    // ports, domain 232 passes at 65401 and domain 233 fails at 65650.
    if (c.ok() && domain_id != -1 && !DDS_RtpsWellKnownPorts_isMulticastValid(&p, domain_id)) {
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                         "wire_protocol.rtps_well_known_ports");
        return DDS_BOOLEAN_FALSE;
    }
    return toBoolean(c.ok());
}

// The tables the XML QoS reader walks.
#include "src/infrastructure/qos/QosPolicyTables.h"

// Binds a reference to the table above, which is otherwise visible in this source file only; no
// copy is made.
const ddsqos::Policy &ddsqos::tables::wireProtocol = kWirePolicy;

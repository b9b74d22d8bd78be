// Well-known ports, their validity, and the wire protocol policy.
#include <gtest/gtest.h>

#include "src/infrastructure/transport/QosPolicyTransport.h"
#include "support/LogCapture.h"
#include "infrastructure/transport/TransportTestSupport.h"

namespace {

// Multicast ports are base + domain gain * domain + offset; unicast ports also add participant
// gain * index. For domain 1 and index 1 that gives 7400 + 250 = 7650 for builtin multicast and
// 7650 + 2 + 10 = 7662 for builtin unicast.
TEST(WellKnownPorts, InteroperableFormulas) {
    struct Case {
        DDS_Long domain;
        DDS_Long index;
        DDS_UnsignedLong builtinMulticast, builtinUnicast, userMulticast, userUnicast;
    };
    // Domain 232 is the highest whose ports still fit in 16 bits: 7400 + 232 * 250 = 65400.
    const Case cases[] = {
        {0, 0, 7400, 7410, 7401, 7411},
        {1, 1, 7650, 7662, 7651, 7663},
        {232, 0, 65400, 65410, 65401, 65411},
    };
    const auto &p = DDS_INTEROPERABLE_RTPS_WELL_KNOWN_PORTS;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.domain);
        // Multicast ports are shared by all participants of a domain, so no index is passed here.
        EXPECT_EQ(c.builtinMulticast, ddstransport::multicastPort(p, c.domain, p.builtin_multicast_port_offset));
        EXPECT_EQ(c.builtinUnicast, ddstransport::unicastPort(p, c.domain, c.index, p.builtin_unicast_port_offset));
        EXPECT_EQ(c.userMulticast, ddstransport::multicastPort(p, c.domain, p.user_multicast_port_offset));
        EXPECT_EQ(c.userUnicast, ddstransport::unicastPort(p, c.domain, c.index, p.user_unicast_port_offset));
    }
}

// Checks unicast and multicast validity separately, since a bad setting may spoil just one of
// them, and looks for the reason in the log.
TEST(WellKnownPorts, Validity) {
    DDS_RtpsWellKnownPorts_t noParticipantGain = DDS_INTEROPERABLE_RTPS_WELL_KNOWN_PORTS;
    // The participant gain enters only the unicast formula, so multicast stays valid with a gain
    // of 0.
    noParticipantGain.participant_id_gain = 0;
    DDS_RtpsWellKnownPorts_t negativeOffset = DDS_INTEROPERABLE_RTPS_WELL_KNOWN_PORTS;
    // This offset belongs to a multicast port, so the unicast check still passes.
    negativeOffset.user_multicast_port_offset = -1;
    struct Case {
        const DDS_RtpsWellKnownPorts_t *ports;
        DDS_Long domain;
        DDS_Long index;
        bool unicast;
        bool multicast;
        const char *message;
    };
    // Domain 10000000 times 250 exceeds the 32-bit signed range, and domain -100 gives a negative
    // port, 7400 - 25000; both are reported as potential overflow. The last two rows pin the
    // highest usable index for the backwards compatible ports at 58.
    const Case cases[] = {
        {&DDS_INTEROPERABLE_RTPS_WELL_KNOWN_PORTS, 232, 0, true, true, nullptr},
        // 65650 would be truncated to 114 by a 16-bit transport.
        {&DDS_INTEROPERABLE_RTPS_WELL_KNOWN_PORTS, 233, 0, false, false, "65650"},
        {&DDS_INTEROPERABLE_RTPS_WELL_KNOWN_PORTS, 10000000, 0, false, false, "potential overflow"},
        {&DDS_INTEROPERABLE_RTPS_WELL_KNOWN_PORTS, -100, 0, false, false, "potential overflow"},
        {&noParticipantGain, 0, 0, false, true, "must be greater than 0"},
        {&negativeOffset, 0, 0, true, false, "must be greater than 0"},
        {&DDS_OVX_BACKWARDS_COMPATIBLE_RTPS_WELL_KNOWN_PORTS, 0, 58, true, true, nullptr},
        {&DDS_OVX_BACKWARDS_COMPATIBLE_RTPS_WELL_KNOWN_PORTS, 0, 59, false, true, "builtin unicast port"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.domain);
        // A fresh capture for each row keeps a message logged by an earlier row from satisfying
        // this one.
        LogCapture log;
        EXPECT_EQ(c.unicast, DDS_RtpsWellKnownPorts_isUnicastValid(c.ports, c.domain, c.index) != 0);
        EXPECT_EQ(c.multicast, DDS_RtpsWellKnownPorts_isMulticastValid(c.ports, c.domain) != 0);
        // Rows with a null message check the results alone and do not require the log to be empty.
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.all();
        }
    }
}

// Each row makes one change to a default policy and expects either acceptance or a log message
// naming the broken rule.
TEST(WireProtocol, Consistency) {
    struct Case {
        // The lambdas capture nothing, so they convert to this plain function pointer.
        void (*change)(DDS_WireProtocolQosPolicy &);
        const char *message;  // nullptr: consistent
    };
    // With gains 250 and 2 the participant index must be below 125, so 124 passes and 125 fails. A
    // user unicast offset of 0 collides with the builtin multicast offset. Either gain set to 1
    // fails because the offsets it must separate, 10 and 11 or 0 and 1, differ by 1 and the
    // comparison is strict.
    const Case cases[] = {
        {[](auto &) {}, nullptr},
        {[](auto &w) { w.participant_id = 124; }, nullptr},
        {[](auto &w) { w.participant_id = 125; }, "participant_index < (domain_id_gain / participant_id_gain)"},
        {[](auto &w) {
             w.rtps_well_known_ports = DDS_OVX_BACKWARDS_COMPATIBLE_RTPS_WELL_KNOWN_PORTS;
             // This index is far above the default limit of 124, yet is accepted with these ports.
             w.participant_id = 5000;
         },
         nullptr},
        {[](auto &w) { w.rtps_well_known_ports.port_base = 0; }, "port_base > 0"},
        {[](auto &w) { w.rtps_well_known_ports.domain_id_gain = 0; }, "X_id_gain > 0"},
        {[](auto &w) { w.rtps_well_known_ports.builtin_unicast_port_offset = -1; }, "X_port_offset >= 0"},
        {[](auto &w) { w.rtps_well_known_ports.user_unicast_port_offset = 0; }, "X_port_offset unique"},
        {[](auto &w) { w.rtps_well_known_ports.participant_id_gain = 1; },
         "participant_id_gain > abs(builtin_unicast_port_offset - user_unicast_port_offset)"},
        {[](auto &w) { w.rtps_well_known_ports.domain_id_gain = 1; },
         "domain_id_gain > abs(builtin_multicast_port_offset - user_multicast_port_offset)"},
        {[](auto &w) { w.rtps_auto_id_kind = 3; }, "rtps_auto_id_kind should be"},
        {[](auto &w) { w.rtps_auto_id_kind = -1; }, "rtps_auto_id_kind should be"},
    };
    for (const auto &c : cases) {
        // The trace needs a printable label, and consistent rows have a null message.
        SCOPED_TRACE(c.message != nullptr ? c.message : "consistent");
        DDS_WireProtocolQosPolicy w;
        // Starting from the defaults in every row keeps changes from adding up.
        DDS_WireProtocolQosPolicy_get_default(&w);
        c.change(w);
        LogCapture log;
        EXPECT_EQ(c.message == nullptr, DDS_WireProtocolQosPolicy_is_consistentI(&w, -1) != 0);
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.all();
        }
    }
    // The policy is now left at its defaults and only the domain varies: 232 still yields ports
    // that fit in 16 bits, while 233 starts at 65650 and makes the same policy inconsistent.
    DDS_WireProtocolQosPolicy w;
    DDS_WireProtocolQosPolicy_get_default(&w);
    LogCapture log;
    EXPECT_TRUE(DDS_WireProtocolQosPolicy_is_consistentI(&w, 232));
    EXPECT_FALSE(DDS_WireProtocolQosPolicy_is_consistentI(&w, 233));
    EXPECT_TRUE(log.contains("wire_protocol.rtps_well_known_ports"));
}

// Saving against a base writes only the fields that differ from it, and nested elements appear
// only around such fields.
TEST(WireProtocol, Save) {
    DDS_WireProtocolQosPolicy base;
    DDS_WireProtocolQosPolicy_get_default(&base);
    // Copying the base first limits the differences to the three assignments below.
    DDS_WireProtocolQosPolicy w = base;
    w.rtps_host_id = 0xabc;
    w.rtps_well_known_ports.domain_id_gain = 300;
    w.rtps_reserved_port_mask = DDS_RTPS_RESERVED_PORT_MASK_ALL;
    // The exact comparison also fixes the element order, the indentation, the hexadecimal host id
    // and the mask written as flag names joined by " | ".
    EXPECT_EQ(
        "<wire_protocol>\n"
        "    <rtps_host_id>0xabc</rtps_host_id>\n"
        "    <rtps_well_known_ports>\n"
        "        <domain_id_gain>300</domain_id_gain>\n"
        "    </rtps_well_known_ports>\n"
        "    <rtps_reserved_port_mask>RTPS_RESERVED_PORT_BUILTIN_UNICAST | "
        "RTPS_RESERVED_PORT_BUILTIN_MULTICAST | RTPS_RESERVED_PORT_USER_UNICAST | "
        "RTPS_RESERVED_PORT_USER_MULTICAST</rtps_reserved_port_mask>\n"
        "</wire_protocol>\n",
        savedText([&](OVXXMLSaveContext *c) { DDS_WireProtocolQosPolicy_save(&w, &base, c); }));
    // Without a base there is nothing to compare with, so default values are written as well. Only
    // fragments are checked, including special values written by name.
    const std::string full =
        savedText([&](OVXXMLSaveContext *c) { DDS_WireProtocolQosPolicy_save(&base, nullptr, c); });
    EXPECT_NE(std::string::npos, full.find("<rtps_app_id>RTPS_AUTO_ID</rtps_app_id>"));
    EXPECT_NE(std::string::npos, full.find("<rtps_auto_id_kind>RTPS_AUTO_ID_FROM_UUID</rtps_auto_id_kind>"));
    EXPECT_NE(std::string::npos, full.find("<user_unicast_port_offset>11</user_unicast_port_offset>"));
    // A policy equal to its base leaves no text at all, not even an empty wire_protocol element.
    EXPECT_EQ("", savedText([&](OVXXMLSaveContext *c) { DDS_WireProtocolQosPolicy_save(&base, &base, c); }));

    // No name exists for kind 9, so saving has to fail at this field.
    w.rtps_auto_id_kind = 9;
    bool error = false;
    LogCapture log;
    const std::string text =
        savedText([&](OVXXMLSaveContext *c) { DDS_WireProtocolQosPolicy_save(&w, &base, c); }, &error);
    EXPECT_TRUE(error);
    // The closing tag is absent because saving stops at the error; text written before that point
    // may remain, so callers must check the error flag.
    EXPECT_EQ(std::string::npos, text.find("</wire_protocol>"));
    EXPECT_TRUE(log.contains("rtps_auto_id_kind"));
}

}  // namespace

// The builtin transports' settings in a participant's QoS: each child of
// a transport block is checked by its own rule and kept as a property
// named after the transport and the setting, as the participant reads it.
// Its own file because none of it is a field of a QoS value.
#include <climits>
#include <cstring>
#include <strings.h>

#include "dds_c/dds_c_xml_helper.h"
#include "src/xml/qos/XmlQosPolicyTables.h"

namespace ddsxmlqos {
namespace {

using ddstransport::BuiltinSetting;
using ddstransport::BuiltinTransportName;
using ddstransport::kBuiltinTransportNames;

// Matched ignoring case by readTransportSetting, which is given no count and stops at the closing
// NULL, so that entry must stay last. The matched text itself becomes the property value; it is
// not turned into a number here.
const char *const kBitmapNames[] = {"TRANSPORT_PROPERTY_BIT_BUFFER_ALWAYS_LOANED", "TRANSPORT_PROPERTY_BITMAP_DEFAULT",
                                    "KLUV_TRANSPORT_PROPERTY_BIT_BUFFER_ALWAYS_LOANED",
                                    "KLUV_TRANSPORT_PROPERTIES_BITMAP_DEFAULT", nullptr};
// One list serves each block that has the setting. The block is not compared with the spelling, so
// a UDPV4 name is also accepted where a UDPV6 one would be expected.
const char *const kBlockingNames[] = {"TRANSPORT_BLOCKING_ALWAYS",
                                      "KLUV_TRANSPORT_UDPV4_BLOCKING_ALWAYS",
                                      "KLUV_TRANSPORT_UDPV6_BLOCKING_ALWAYS",
                                      "KLUV_TRANSPORT_UDP_BLOCKING_ALWAYS",
                                      "TRANSPORT_BLOCKING_NEVER",
                                      "KLUV_TRANSPORT_UDPV4_BLOCKING_NEVER",
                                      "KLUV_TRANSPORT_UDPV6_BLOCKING_NEVER",
                                      "KLUV_TRANSPORT_UDP_BLOCKING_NEVER",
                                      nullptr};

// Values after the check are low, high and names; those left out are 0 and NULL. A Range row
// therefore needs both bounds, a Names row its NULL-ended list, and MaxLength uses high alone. Row
// order matters twice: transportSettingOf returns the first row that fits, and
// transportElementNames lists the tags in this order.
const TransportSetting kTransportSettings[] = {
    {BuiltinSetting::PropertiesBitmap, Check::Names, 0, 0, kBitmapNames},
    {BuiltinSetting::ThreadNamePrefix, Check::MaxLength, 0, 8},
    {BuiltinSetting::GatherSendBufferCountMax, Check::Unsigned},
    {BuiltinSetting::MessageSizeMax, Check::Unsigned},
    {BuiltinSetting::AddressBitCount, Check::Unsigned},
    {BuiltinSetting::MaxInterfaceCount, Check::Integer},
    {BuiltinSetting::AllowInterfacesList, Check::List},
    {BuiltinSetting::DenyInterfacesList, Check::List},
    {BuiltinSetting::AllowMulticastInterfacesList, Check::List},
    {BuiltinSetting::DenyMulticastInterfacesList, Check::List},
    {BuiltinSetting::ReceivedMessageCountMax, Check::Unsigned},
    {BuiltinSetting::ReceiveBufferSize, Check::Unsigned},
    {BuiltinSetting::HostId, Check::Unsigned},
    {BuiltinSetting::Use530FromUuidLocator, Check::Boolean},
    {BuiltinSetting::EnableUdpDebugging, Check::Boolean},
    {BuiltinSetting::UdpDebuggingAddress, Check::Any},
    {BuiltinSetting::UdpDebuggingPort, Check::Any},
    {BuiltinSetting::SendSocketBufferSize, Check::Integer},
    {BuiltinSetting::RecvSocketBufferSize, Check::Integer},
    {BuiltinSetting::MulticastTtl, Check::Unsigned},
    {BuiltinSetting::InterfacePollPeriod, Check::Unsigned},
    {BuiltinSetting::ProtocolOverheadMax, Check::Unsigned},
    {BuiltinSetting::UnicastEnabled, Check::Boolean},
    {BuiltinSetting::MulticastEnabled, Check::Boolean},
    {BuiltinSetting::MulticastLoopbackDisabled, Check::Boolean},
    {BuiltinSetting::ReuseMulticastReceiveResource, Check::Boolean},
    {BuiltinSetting::DisableInterfaceTracking, Check::Boolean},
    {BuiltinSetting::SendPing, Check::Boolean},
    {BuiltinSetting::ForceInterfacePollDetection, Check::Boolean},
    {BuiltinSetting::IgnoreLoopbackInterface, Check::Range, -1, 1},
    {BuiltinSetting::NoZeroCopy, Check::ZeroCopy},
    {BuiltinSetting::SendBlocking, Check::Names, 0, 0, kBlockingNames},
    {BuiltinSetting::TransportPriorityMask, Check::Integer},
    {BuiltinSetting::TransportPriorityMappingLow, Check::Integer},
    {BuiltinSetting::TransportPriorityMappingHigh, Check::Integer},
    {BuiltinSetting::PublicAddress, Check::Any},
    {BuiltinSetting::IgnoreNonrunningInterfaces, Check::Range, 0, 1},
    {BuiltinSetting::MulticastInterface, Check::Unsupported},
    {BuiltinSetting::DisableAutoInterfaceConfig, Check::Unsupported},
    {BuiltinSetting::JoinMulticastGroupTimeout, Check::Range, 0, INT_MAX},
    {BuiltinSetting::UseChecksum, Check::Boolean},
    {BuiltinSetting::EnableV4mapped, Check::Boolean},
    {BuiltinSetting::PortOffset, Check::Range, 0, 65535},
    {BuiltinSetting::BindingPingPeriod, Check::Unsigned},
    {BuiltinSetting::CommPorts, Check::List},
};

}  // namespace

// Searches from the back, so the nearest open frame wins; NULL when none is open. The pointer
// leads into self->frames and must not be kept once that frame is gone.
Frame *commPortsFrame(DDS_XMLQos *self) {
    for (auto it = self->frames.rbegin(); it != self->frames.rend(); ++it) {
        if (it->type == FrameType::CommPorts) {
            return &*it;
        }
    }
    return nullptr;
}

// Appends a JSON piece, with a separator after a previous member.
bool appendJson(Frame &ports, const std::string &piece, bool member, OVXXMLContext *ctx) {
    std::string add;
    // An empty value counts as an opening brace, so a first member gets no comma. After {"a":1 the
    // member "b":2 is added as ,"b":2 while after an opening bracket it is added as it stands.
    const char last = ports.value.empty() ? '{' : ports.value.back();
    if (member && last != '{' && last != '[') {
        add += ',';
    }
    add += piece;
    // Tested before anything is appended, so a refused piece leaves the value as it was. The comma
    // counts too: at 32767 characters a one-character piece fits alone but not with a separator.
    if (ports.value.size() + add.size() > kCommPortsMax) {
        DDS_XMLLog_parseErrorI(ctx, "DDS_XMLQos_onEndTransportBuiltinElement", "value too long");
        return false;
    }
    ports.value += add;
    return true;
}

namespace {

// Compares for equality, unlike the mask test in transportSettingOf, so block must be the value of
// one table entry.
const BuiltinTransportName *transportBlockOf(std::uint8_t block) {
    for (const BuiltinTransportName &b : kBuiltinTransportNames) {
        if (b.transport == block) {
            return &b;
        }
    }
    return nullptr;
}

}  // namespace

const TransportSetting *transportSettingOf(std::uint8_t block, const char *tag) {
    for (const TransportSetting &t : kTransportSettings) {
        // A setting's blocks are a mask of the transports that have it. A tag known only to other
        // transports is skipped and ends as NULL, which is how an element in the wrong block is
        // told apart.
        if ((t.blocks() & block) != 0 && DDS_XMLTag_equalsIgnoringCaseI(tag, t.tag())) {
            return &t;
        }
    }
    return nullptr;
}

// The full property name of the setting an element of block sets.
std::string transportPropertyName(std::uint8_t block, const char *tag) {
    // Both lookups are dereferenced directly: call this only with a block from the transport table
    // and a tag that transportSettingOf finds for it.
    return std::string(transportBlockOf(block)->prefix) +
           ddstransport::builtinSettingProperty(transportSettingOf(block, tag)->id);
}

namespace {

// Entries refer to a policy by its index in kRows, so the index is searched by policy id and
// follows a reordering of that table.
std::size_t propertyRow() {
    for (std::size_t i = 0; i < kRowCount; ++i) {
        if (kRows[i].id == DDS_PROPERTY_QOS_POLICY_ID) {
            return i;
        }
    }
    return 0;
}

}  // namespace

// Asserts a builtin transport property into the participant's properties
// and records it as the property policy's own entries are.
void transportProperty(DDS_XMLQos *self, const std::string &name, const char *value, OVXXMLContext *ctx) {
    DDS_PropertyQosPolicy &policy = self->value.participant.property;
    DDS_Property_t *element = nullptr;
    if (DDS_PropertySeq_add_or_assert_element(&policy.value, &element, name.c_str(), value, DDS_BOOLEAN_FALSE,
                                              "DDS_XMLQos_onEndTransportBuiltinElement") != DDS_RETCODE_OK) {
        // Setting the error fails the document, and returning here means no entry is recorded for
        // a property that was not stored.
        DDS_XMLLog_errorI(kEndTagMethod, "Internal error asserting the property: %s", name.c_str());
        ctx->error = 1;
        return;
    }
    element->propagate = DDS_BOOLEAN_FALSE;
    const std::size_t row = propertyRow();
    // The assert call hands back the element's address, but the entry needs its position. The name
    // may already have been in the list, so the position need not be the last one and is searched
    // for.
    for (DDS_Long i = 0; i < DDS_PropertySeq_get_length(&policy.value); ++i) {
        const char *own = DDS_PropertySeq_get_reference(&policy.value, i)->name;
        // Comparing a std::string with a NULL pointer is undefined, so unnamed properties are
        // passed over first.
        if (own != nullptr && name == own) {
            Entry entry;
            entry.row = static_cast<std::uint8_t>(row);
            entry.copy = kCopyProperty;
            entry.offset = 0;
            // For a property entry the size field carries the index in the sequence, not a byte
            // count: the third property is recorded as 2.
            entry.size = static_cast<std::uint16_t>(i);
            self->entries.push_back(entry);
            return;
        }
    }
}

// Checks the text of a builtin transport setting and keeps it as a property.
void readTransportSetting(DDS_XMLQos *self, const Frame &frame, const char *tag, const char *text, OVXXMLContext *ctx) {
    // The tag must already be known to belong to this frame's block, since the result is used
    // without a test for NULL.
    const TransportSetting &t = *transportSettingOf(frame.block, tag);
    // The parsed numbers and flags below serve only to check the text. What is stored is the text
    // as written, except for ZeroCopy.
    std::string value = text;
    DDS_Long number = 0;
    DDS_UnsignedLong unsignedNumber = 0;
    DDS_Boolean flag = DDS_BOOLEAN_FALSE;
    switch (t.check) {
        case Check::Integer:
            // A text that does not parse is reported through ctx->error, which is tested once
            // after the switch.
            DDS_XMLHelper_str_to_int(&number, text, ctx);
            break;
        case Check::Unsigned:
            DDS_XMLHelper_str_to_unsigned_int(&unsignedNumber, text, ctx);
            break;
        case Check::Boolean:
            DDS_XMLHelper_str_to_boolean(&flag, text, ctx);
            break;
        case Check::ZeroCopy:
            // A "true" in the document is stored as "false". If the text is no boolean, the value
            // chosen from the unset flag is dropped by the error test after the switch.
            DDS_XMLHelper_str_to_boolean(&flag, text, ctx);
            // Kept under the opposite name, so with the opposite value.
            value = flag ? "false" : "true";
            break;
        case Check::Range:
            DDS_XMLHelper_str_to_int(&number, text, ctx);
            // Both bounds are allowed: with -1 and 1, the values -1, 0 and 1 pass and 2 is
            // refused. The error is tested first so that a text that is no number is not reported
            // a second time as out of range.
            if (ctx->error == 0 && (number < t.low || number > t.high)) {
                badValue(ctx, tag, text, "illegal value");
            }
            break;
        case Check::Names: {
            bool known = false;
            for (const char *const *n = t.names; *n != nullptr; ++n) {
                known = known || strcasecmp(*n, text) == 0;
            }
            if (!known) {
                badValue(ctx, tag, text, "illegal value");
            }
            break;
        }
        case Check::MaxLength:
            // With a high of 8, eight bytes pass and nine are refused.
            if (std::strlen(text) > static_cast<std::size_t>(t.high)) {
                DDS_XMLLog_parseErrorI(ctx, kEndTagMethod, "%s too long", tag);
            }
            break;
        case Check::Unsupported:
            DDS_XMLLog_warnI(kEndTagMethod, "Parse warning at line %d: tag '%s' is not supported", ctx->line, tag);
            // Leaves before the property is stored and without setting an error, so the element
            // has no effect and reading goes on.
            return;
        // Any and List come here and keep their text unchecked.
        default:
            break;
    }
    // Covers the helpers and the checks above alike; an error already set before this call also
    // keeps the property from being stored.
    if (ctx->error != 0) {
        return;
    }
    transportProperty(self, transportPropertyName(frame.block, tag), value.c_str(), ctx);
}

void transportElementNames(std::vector<std::string> *names) {
    for (const BuiltinTransportName &b : kBuiltinTransportNames) {
        names->push_back(b.tag);
    }
    for (const TransportSetting &t : kTransportSettings) {
        names->push_back(t.tag());
    }
    // Unlike the names above, these come from no table, so a further element that is neither a
    // transport nor a setting has to be added here by hand.
    names->insert(names->end(), {"default", "mappings", "rtps", "host", "public"});
}

}  // namespace ddsxmlqos

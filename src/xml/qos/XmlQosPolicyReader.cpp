// The reading of policy elements: a stack of frames follows the document
// down a policy's field table, stores each value where the table puts it
// and records it for the replay that inheritance does.
#include <bit>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <strings.h>

#include "dds_c/dds_c_domain_qos.h"
#include "dds_c/dds_c_qos_availability.h"
#include "dds_c/dds_c_qos_config.h"
#include "dds_c/dds_c_qos_discovery.h"
#include "dds_c/dds_c_qos_monitoring.h"
#include "dds_c/dds_c_qos_protocol.h"
#include "dds_c/dds_c_qos_property.h"
#include "dds_c/dds_c_qos_publication.h"
#include "dds_c/dds_c_qos_transport.h"
#include "dds_c/dds_c_string.h"
#include "dds_c/dds_c_xml_helper.h"
#include "src/infrastructure/qos/QosPolicyTables.h"
#include "src/infrastructure/transport/BuiltinTransportSettings.h"
#include "src/xml/qos/XmlQosPolicyTables.h"

namespace ddsxmlqos {
namespace {

using ddsqos::Field;
using ddsqos::Kind;
using ddsqos::Policy;
using ddstransport::BuiltinTransportName;
using ddstransport::kBuiltinTransportNames;

// ---- Recording ---------------------------------------------------------------------

void record(DDS_XMLQos *self, std::int32_t offset, std::size_t size, CopyKind copy) {
    // A negative offset marks a field inside a sequence element. Such a field lives in the
    // sequence's own buffer, at no fixed place in the QoS value, so it gets no entry of its own;
    // endList records the enclosing sequence as one entry instead.
    if (offset < 0) {
        return;
    }
    // Entries hold offsets from the start of their policy, not of the whole QoS value. With a
    // policy at 100 and a field 12 bytes into it, the frame carries 112 and the entry stores 12.
    // currentRow and kind must still be those of the policy being read, or the subtraction uses
    // the wrong base.
    const std::int32_t policyOffset = kRows[self->currentRow].offset[self->kind];
    Entry entry;
    entry.row = static_cast<std::uint8_t>(self->currentRow);
    entry.copy = copy;
    entry.offset = static_cast<std::uint16_t>(offset - policyOffset);
    // For a plain field or string this is a byte count, but the name/value lists put other things
    // here: addNameValue passes the index of the pair and startNameValueList passes
    // kDropInherited. The copy kind tells which reading applies. The number must fit sixteen bits,
    // since the cast cuts off the rest.
    entry.size = static_cast<std::uint16_t>(size);
    self->entries.push_back(entry);
}

// Stores a four-byte value and records it in one step, so that the QoS value and the replay
// entries cannot drift apart. Enumerations and named constants pass through here too. With a
// negative offset the store still happens and only the entry is left out.
void storeLong(DDS_XMLQos *self, char *address, std::int32_t offset, DDS_Long value) {
    std::memcpy(address, &value, sizeof(value));
    record(self, offset, sizeof(value), kCopyField);
}

// Stores the text of a value field.
void readLeaf(DDS_XMLQos *self, const Frame &frame, const char *tag, const char *text, OVXXMLContext *ctx) {
    const Field &f = *frame.field;
    DDS_Long value = 0;
    switch (f.kind) {
        case Kind::Boolean: {
            // The text is parsed into a local first, as the number kinds below do with value, so a
            // refused text leaves the field with what it held.
            DDS_Boolean b = DDS_BOOLEAN_FALSE;
            if (!parseBoolean(text, &b)) {
                badValue(ctx, tag, text, "boolean expected, found");
                return;
            }
            std::memcpy(frame.address, &b, sizeof(b));
            record(self, frame.offset, sizeof(b), kCopyField);
            return;
        }
        case Kind::Long:
        case Kind::UnsignedLong:
        case Kind::Hex:
            // The order matters: the field's own names are tried first, then a number, and the
            // symbolic constants of signedConstant come last and only for Kind::Long. Unsigned and
            // hexadecimal fields pass true to parseInteger, which selects the unsigned reading.
            if (!lookupName(f.names, f.nameCount, text, &value) && !parseInteger(text, f.kind != Kind::Long, &value) &&
                !(f.kind == Kind::Long && signedConstant(text, &value))) {
                badValue(ctx, tag, text, "invalid number");
                return;
            }
            storeLong(self, frame.address, frame.offset, value);
            return;
        case Kind::Enum:
            // An enumeration is accepted by name only; unlike the number kinds above, there is no
            // fallback to parseInteger.
            if (!lookupName(f.names, f.nameCount, text, &value)) {
                badValue(ctx, tag, text, "invalid enumerator");
                return;
            }
            storeLong(self, frame.address, frame.offset, value);
            return;
        case Kind::Text:
            if (!lookupText(f, text, &value)) {
                badValue(ctx, tag, text, "invalid enumerator");
                return;
            }
            storeLong(self, frame.address, frame.offset, value);
            return;
        case Kind::String: {
            auto **slot = reinterpret_cast<char **>(frame.address);
            // A pointer that the field's notOwned test recognises is a string this field must not
            // release. Clearing the slot first means replaceString starts from an empty slot
            // instead of treating that string as the field's own.
            if (*slot != nullptr && f.notOwned != nullptr && f.notOwned(*slot)) {
                *slot = nullptr;
            }
            // The filter field is recognised by its predicate: builtinFilterName as notOwned means
            // that the text goes through filterNameOf before it is stored. Other string fields
            // take the text unchanged.
            const char *value = f.notOwned == builtinFilterName ? filterNameOf(text) : text;
            // xsi:nil: no string, which overrides an inherited one too.
            if (!ddsqos::replaceString(slot, frame.nil ? nullptr : value)) {
                DDS_XMLLog_parseErrorI(ctx, kEndTagMethod, "cannot copy the value of '%s'", tag);
                return;
            }
            // The entry covers the pointer, and kCopyString marks it as a string, not as plain
            // bytes that could be copied from one QoS to another and leave two owners.
            record(self, frame.offset, sizeof(char *), kCopyString);
            return;
        }
        default:
            return;
    }
}

// Octet texts are hexadecimal digit pairs or a comma-separated list of
// numbers. Two or three characters without a comma or an "x" read either way;
// the document's base format decides, and without one the text is refused
// rather than guessed.
constexpr std::size_t kMaxOctetText = 2047;

// One octet of a list: a number or one of the integer conversion's symbolic
// names, trimmed; values outside an octet are refused instead of cut to
// their low bits.
bool parseOctet(const char *begin, const char *end, DDS_Octet *out) {
    const std::string piece = DDS_XMLTrimI(std::string(begin, end).c_str());
    DDS_LongLong v = 0;
    // The wide type lets the range test see the number before it is narrowed: 256 is refused here,
    // while a cast alone would have turned it into 0. The output is written only on success.
    if (!DDS_XMLHelper_parseLongI(piece.c_str(), &v) || v < 0 || v > 255) {
        return false;
    }
    *out = static_cast<DDS_Octet>(v);
    return true;
}

// Calls each(begin, end) for every comma-separated piece of text, until it
// answers false; false when one did.
template <typename Each>
bool eachPiece(const char *text, Each each) {
    // Empty pieces are passed on, not skipped: "1,,2" gives three calls with an empty middle one,
    // "1," gives two, and an empty text gives one. The callback must therefore decide what an
    // empty piece means.
    for (const char *p = text;;) {
        const char *end = std::strchr(p, ',');
        if (!each(p, end != nullptr ? end : p + std::strlen(p))) {
            return false;
        }
        if (end == nullptr) {
            return true;
        }
        p = end + 1;
    }
}

void readOctets(DDS_XMLQos *self, const Frame &frame, const char *tag, const char *text, OVXXMLContext *ctx) {
    const std::size_t n = std::strlen(text);
    // The limit is on characters, not octets. Within it the hexadecimal form yields at most 1023
    // octets, from 2046 digits.
    if (n > kMaxOctetText) {
        DDS_XMLLog_parseErrorI(ctx, kEndTagMethod, "octet sequence too long");
        return;
    }
    // A comma or an "x" settles the format as a list without asking the document, so "0x10" is one
    // octet of value 16. Without either, a text of four or more characters is taken as digit
    // pairs: "0a1b" gives 10 and 27.
    bool list = std::strpbrk(text, ",xX") != nullptr;
    if (!list && (n == 2 || n == 3)) {
        // Zero means that the document gave no base format. One selects digit pairs and other
        // values select a list, so under base 1 the text "10" is a single pair with the value 16.
        if (ctx->byteDataBase == 0) {
            DDS_XMLLog_parseErrorI(ctx, kEndTagMethod, "processing instruction <?%s HEX|DEC?> missing",
                                   "ovx-baseformat");
            return;
        }
        list = ctx->byteDataBase != 1;
    }
    // Digit pairs need an even count. A text of three characters under base 1 ends here, because
    // it was not turned into a list above. Empty text passes with n equal to 0, skips the loop
    // below and hands on a length of 0.
    if (!list && n % 2 != 0) {
        DDS_XMLLog_parseErrorI(ctx, kEndTagMethod, "the value of '%s' is not valid for a hex binary", text);
        return;
    }
    std::vector<DDS_Octet> octets;
    if (!list) {
        for (std::size_t i = 0; i < n; i += 2) {
            // Each pair gets its own "0x" prefix so that parseInteger reads it as hexadecimal
            // whatever its digits are: "10" becomes "0x10", which is 16 and not 10. Index i + 1
            // stays inside the text because n is even by now.
            const char pair[] = {'0', 'x', text[i], text[i + 1], '\0'};
            DDS_Long v = 0;
            if (!parseInteger(pair, true, &v)) {
                badValue(ctx, tag, text, "No valid digit found in");
                return;
            }
            octets.push_back(static_cast<DDS_Octet>(v));
        }
    } else if (!eachPiece(text, [&](const char *begin, const char *end) {
                   DDS_Octet octet = 0;
                   // The octet is appended before it is parsed, to give parseOctet a place to
                   // write. If the piece is refused, the placeholder stays in the local vector,
                   // which is dropped without reaching the QoS.
                   octets.push_back(octet);
                   return parseOctet(begin, end, &octets.back());
               })) {
        badValue(ctx, tag, text, "invalid octet list");
        return;
    }
    // The sequence is touched only after the whole text has been read, so a bad octet late in the
    // text leaves the earlier value in place.
    if (!DDS_OctetSeq_from_array(reinterpret_cast<DDS_OctetSeq *>(frame.address), octets.data(),
                                 static_cast<DDS_Long>(octets.size()))) {
        DDS_XMLLog_parseErrorI(ctx, kEndTagMethod, "cannot store the value of '%s'", tag);
        return;
    }
    record(self, frame.offset, sizeof(DDS_OctetSeq), kCopyOctetSeq);
}

// A GUID: the automatic GUID's name, or sixteen octets as a list (pieces
// after the sixteenth are not read). The GUID changes only when the whole
// text reads.
void readGuid(DDS_XMLQos *self, const Frame &frame, const char *tag, const char *text, OVXXMLContext *ctx) {
    // The local starts as the automatic GUID, so when the text is one of its two names there is
    // nothing more to parse and the local is stored as it stands. Otherwise the list overwrites
    // its octets one by one.
    DDS_GUID_t guid = DDS_GUID_AUTO;
    if (strcasecmp(text, "DDS_GUID_AUTO") != 0 && strcasecmp(text, "GUID_AUTO") != 0) {
        if (std::strlen(text) > kMaxOctetText) {
            DDS_XMLLog_parseErrorI(ctx, kEndTagMethod, "octet array too long");
            return;
        }
        std::size_t count = 0;
        if (!eachPiece(text, [&](const char *begin, const char *end) {
                // Once sixteen octets are in, the first half of the condition answers true and the
                // second is not evaluated. That keeps count from running past the array and is why
                // later pieces are accepted whatever they contain.
                return count == sizeof(guid.value) || parseOctet(begin, end, &guid.value[count++]);
            })) {
            badValue(ctx, tag, text, "invalid octet list");
            return;
        }
        // Too few octets are refused, not padded. With fifteen pieces, count is 15 and the GUID in
        // the QoS stays as it was.
        if (count < sizeof(guid.value)) {
            DDS_XMLLog_parseErrorI(ctx, kEndTagMethod, "unexpected array size");
            return;
        }
    }
    std::memcpy(frame.address, &guid, sizeof(guid));
    record(self, frame.offset, sizeof(DDS_GUID_t), kCopyField);
}

// appendValue passes the number of rows in this table to lookupName as a literal 4. A row added or
// removed here needs that literal changed too.
const ddsqos::NamedValue kRepresentationNames[] = {
    {DDS_XCDR_DATA_REPRESENTATION, "XCDR_DATA_REPRESENTATION"},
    {DDS_XML_DATA_REPRESENTATION, "XML_DATA_REPRESENTATION"},
    {DDS_XCDR2_DATA_REPRESENTATION, "XCDR2_DATA_REPRESENTATION"},
    {DDS_AUTO_DATA_REPRESENTATION, "AUTO_DATA_REPRESENTATION"},
};
// The row count is again a literal, 9, in appendValue, and has to follow the table. Several names
// may give the same number, since the search goes from name to value.
const ddsqos::NamedValue kEncapsulationNames[] = {
    {0, "ENCAPSULATION_ID_CDR_BE"},
    {1, "ENCAPSULATION_ID_CDR_LE"},
    {1, "ENCAPSULATION_ID_CDR_NATIVE"},
    {128, "METP_ENCAPSULATION_ID_SHMEM_BE"},
    {129, "METP_ENCAPSULATION_ID_SHMEM_LE"},
    {130, "METP_ENCAPSULATION_ID_SHMEM"},
    {131, "METP_ENCAPSULATION_ID_IB_RDMA_READ_BE"},
    {132, "METP_ENCAPSULATION_ID_IB_RDMA_READ_LE"},
    {133, "METP_ENCAPSULATION_ID_IB_RDMA_READ"},
};

// Appends the text of an item to a list of values.
void appendValue(const Frame &list, const char *text, OVXXMLContext *ctx) {
    DDS_Long value = 0;
    // The text is checked before the list grows, so a refused item adds no element. Strings go
    // through the default branch because they need no parsing. The second switch then writes the
    // accepted value in the element's own type.
    switch (list.list->item) {
        case Item::Long:
            if (!parseInteger(text, false, &value)) {
                badValue(ctx, list.field->tag, text, "invalid number");
                return;
            }
            break;
        case Item::RepresentationId:
            // Names are tried before numbers. A number must fit the signed sixteen-bit element
            // type; 32768 is refused here, because the narrowing cast further down would otherwise
            // store a different identifier.
            if (!lookupName(kRepresentationNames, 4, text, &value) &&
                (!parseInteger(text, false, &value) || value < -32768 || value > 32767)) {
                badValue(ctx, list.field->tag, text, "invalid data representation");
                return;
            }
            break;
        case Item::EncapsulationId:
            // The number is parsed as unsigned but held in a signed long, so a large one can
            // appear negative. The cast back makes the upper test catch it: 0xFFFFFFFF is held as
            // -1, compares as 4294967295 and is refused.
            if (!lookupName(kEncapsulationNames, 9, text, &value) &&
                (!parseInteger(text, true, &value) || static_cast<DDS_UnsignedLong>(value) > 65535u)) {
                badValue(ctx, list.field->tag, text, "unsigned short expected, found");
                return;
            }
            break;
        default:
            break;
    }
    // The new element is at the end of the sequence, and slot points into its buffer. The pointer
    // is good only until the sequence grows again, so it is used at once and not kept.
    void *slot = list.list->seq->append(list.address);
    if (slot == nullptr) {
        DDS_XMLLog_parseErrorI(ctx, kEndTagMethod, "failed to ensure sequence length of '%s'", list.field->tag);
        return;
    }
    switch (list.list->item) {
        case Item::String:
            if (!ddsqos::replaceString(static_cast<char **>(slot), text)) {
                DDS_XMLLog_parseErrorI(ctx, kEndTagMethod, "duplicate string");
            }
            break;
        case Item::Long:
            *static_cast<DDS_Long *>(slot) = value;
            break;
        case Item::RepresentationId:
            *static_cast<DDS_DataRepresentationId_t *>(slot) = static_cast<DDS_DataRepresentationId_t>(value);
            break;
        case Item::EncapsulationId:
            *static_cast<DDS_EncapsulationId_t *>(slot) = static_cast<DDS_EncapsulationId_t>(value);
            break;
        default:
            break;
    }
}

// Peers may be written as the list element's own text, separated by commas;
// blanks around a peer are not part of it, and an empty peer is refused.
void appendPeers(const Frame &list, const char *text, OVXXMLContext *ctx) {
    // The text " a , b" appends "a" and then "b". In "a,,b" the first peer is already in the list
    // when the empty one is refused; nothing is taken back, and the error has to stop the
    // document.
    for (const char *p = text;;) {
        const char *end = std::strchr(p, ',');
        const std::string peer = DDS_XMLTrimI(std::string(p, end != nullptr ? end : p + std::strlen(p)).c_str());
        if (peer.empty()) {
            badValue(ctx, list.field->tag, text, "empty peer in");
            return;
        }
        appendValue(list, peer.c_str(), ctx);
        // appendValue returns nothing, so its failure is seen through the context's error flag.
        // Without this test the loop would go on appending after a failed peer.
        if (end == nullptr || ctx->error != 0) {
            return;
        }
        p = end + 1;
    }
}

// Adds (inherit false: the first of a name stays) or asserts (the last
// stays) one name/value pair, and records it by its index.
void addNameValue(DDS_XMLQos *self, const Frame &list, const Frame &item, OVXXMLContext *ctx) {
    // Both parts are needed before the library call. When both are absent the message names the
    // missing name, because hasName is tested first.
    if (!item.hasName || !item.hasValue) {
        DDS_XMLLog_parseErrorI(ctx, kEndTagMethod, "%s element has no %s specified", list.field->tag,
                               item.hasName ? "value" : "name");
        return;
    }
    // Without inheritance the library is asked to add, which refuses a name that is already there;
    // with inheritance it is asked to assert, which overwrites. This choice is what gives a
    // repeated name its first or its last value.
    const DDS_Boolean add = self->inheritList ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE;
    DDS_ReturnCode_t rc;
    if (list.list == &kPropertyList) {
        DDS_Property_t *element = nullptr;
        rc = DDS_PropertySeq_add_or_assert_element(reinterpret_cast<DDS_PropertySeq *>(list.address), &element,
                                                   item.name.c_str(), item.value.c_str(), add,
                                                   "DDS_XMLQos_onEndPropertyElement");
        // The flag is set only on success. When an add meets an existing name, the return code
        // differs from OK, so the first pair keeps its own propagate flag along with its value.
        // Data tags go through the other branch, which does not use the flag.
        if (rc == DDS_RETCODE_OK && element != nullptr) {
            element->propagate = item.propagate;
        }
    } else {
        rc = DDS_TagSeq_add_or_assert_element(reinterpret_cast<DDS_TagSeq *>(list.address), item.name.c_str(),
                                              item.value.c_str(), add, "DDS_XMLQos_onEndDataTagElement");
    }
    // A failed precondition is expected when adding: it means a repeated name, and the pair is
    // ignored. With "a"=1 followed by "a"=2 and inherit="false", the second call ends here without
    // an error and "a" stays 1. In assert mode the same code is treated as a failure.
    if (rc != DDS_RETCODE_OK && !(add && rc == DDS_RETCODE_PRECONDITION_NOT_MET)) {
        DDS_XMLLog_errorI(kEndTagMethod, "Internal error asserting the property: %s", item.name.c_str());
        ctx->error = 1;
        return;
    }
    const SeqOps &seq = *list.list->seq;
    // The pair is looked up by name, not taken to be the last one, because an assert may have
    // changed an element anywhere in the list. The index goes into the entry where other kinds
    // keep a size. A repeated name therefore records the same index again.
    for (DDS_Long i = 0; i < seq.length(list.address); ++i) {
        // Properties and tags both begin with their name.
        const char *name = *static_cast<char *const *>(seq.at(list.address, i));
        if (name != nullptr && item.name == name) {
            record(self, list.offset, static_cast<std::size_t>(i), list.list->copy);
            return;
        }
    }
}

void unknownElement(DDS_XMLQos *self, const char *tag, OVXXMLContext *ctx) {
    // The message names the policy from currentRow, so this is meant for elements below a policy.
    // A tag at the top level is reported by policyFrame, which has no current policy to name yet.
    DDS_XMLLog_parseErrorI(ctx, "DDS_XMLQos_on_start_tag", "element '%s' is not a field of '%s' in %s", tag,
                           kRows[self->currentRow].tag, kindName(self->kind));
}

// An element of a list: a value, a record or a name/value pair.
bool itemFrame(DDS_XMLQos *self, const Frame &list, Frame *out, OVXXMLContext *ctx) {
    switch (list.list->item) {
        case Item::Record:
            out->type = FrameType::Struct;
            out->table = list.list->record;
            // The offset -1 tells the fields of this record that they have no fixed place in the
            // QoS. fieldFrame passes it down, so nested fields store their values but make no
            // entries.
            out->offset = -1;
            // The element is appended at the start tag because its child fields need an address to
            // write to. An empty item therefore still adds a record. The address stays usable
            // since no sibling is appended until this item has ended.
            out->address = static_cast<char *>(list.list->seq->append(list.address));
            if (out->address == nullptr) {
                DDS_XMLLog_parseErrorI(ctx, kEndTagMethod, "failed to ensure sequence length of '%s'", list.field->tag);
                return false;
            }
            return true;
        case Item::NameValue:
            // A pair is not appended yet: its name and value gather in the frame, and endNameValue
            // puts them in the list once both are known.
            out->type = FrameType::NameValue;
            (void)self;
            return true;
        default:
            // A plain item needs nothing at its start; its text is parsed and appended at the end
            // tag by appendValue.
            out->type = FrameType::ListItem;
            return true;
    }
}

bool nilAttribute(const char **attr, bool *nil, OVXXMLContext *ctx) {
    // The engine hands attributes by their local names.
    const char *text = DDS_XMLAttributeI(attr, "nil");
    if (text == nullptr) {
        text = DDS_XMLAttributeI(attr, "xsi:nil");
    }
    *nil = false;
    // With neither attribute present, nil stays false and the call succeeds. Only an attribute
    // with an unreadable value fails, and the caller then pushes no frame.
    if (text != nullptr && !DDS_XMLHelper_parseBooleanI(text, nil)) {
        DDS_XMLLog_parseErrorI(ctx, "DDS_XMLQos_on_start_tag", "boolean expected");
        return false;
    }
    return true;
}

// The frame of a field element.
bool fieldFrame(DDS_XMLQos *self, const Frame &parent, const char *tag, const char **attr, Frame *out,
                OVXXMLContext *ctx) {
    const Policy &table = *parent.table;
    const Field *f = findField(table, tag);
    // Tables are told apart by address. Inside the built-in transport policy the transport names
    // are tried before a missing field is reported, and a match wins over a field of the same tag.
    // The block frame carries a transport, not an address, because its settings end up as
    // properties.
    if (&table == &kTransportBuiltin) {
        for (const BuiltinTransportName &b : kBuiltinTransportNames) {
            if (DDS_XMLTag_equalsIgnoringCaseI(tag, b.tag)) {
                out->type = FrameType::TransportBlock;
                out->block = b.transport;
                return true;
            }
        }
    }
    // This field is not in the generated lookup above; it is accepted only in the discovery
    // configuration table and only when findField found nothing.
    if (f == nullptr && &table == &ddsqos::tables::discoveryConfig &&
        DDS_XMLTag_equalsIgnoringCaseI(tag, kDiscoveryPluginsField.tag)) {
        f = &kDiscoveryPluginsField;
    }
    if (f == nullptr) {
        unknownElement(self, tag, ctx);
        return false;
    }
    out->field = f;
    out->address = parent.address + f->offset;
    // Address and offset move down the document together, except that -1 must stay -1. Adding a
    // field at 8 to it would give 7, which record would take for a real place in the QoS.
    out->offset = parent.offset < 0 ? -1 : parent.offset + static_cast<std::int32_t>(f->offset);
    // The tests run from the most structured form to the plainest: record, duration, list, then
    // single value. What falls through them all is treated as a leaf.
    if (const Policy *record = recordOf(*f)) {
        out->type = FrameType::Struct;
        out->table = record;
        return true;
    }
    if (f->kind == Kind::Duration) {
        out->type = FrameType::Duration;
        return true;
    }
    if (const ListDesc *list = listOf(table, *f)) {
        out->type = FrameType::List;
        out->list = list;
        // A name/value list is left alone here because its pairs normally merge with the inherited
        // ones; startNameValueList clears it when inheritance is off. For other lists the clearing
        // at the start tag also means an empty element results in an empty list.
        if (list->item != Item::NameValue) {
            // A list given replaces the inherited one as a whole.
            list->seq->clear(out->address);
        }
        return true;
    }
    out->special = specialOf(table, *f);
    // A leaf keeps the table it was found in. endLeaf needs it to find the parser of a named
    // field, and the start function compares it with kMapping to allow a nested item.
    out->table = &table;
    if (out->special == Special::Unsupported) {
        DDS_XMLLog_parseErrorI(ctx, "DDS_XMLQos_on_start_tag", "element '%s' of '%s' cannot be read from XML", tag,
                               kRows[self->currentRow].tag);
        return false;
    }
    out->type = FrameType::Leaf;
    // The nil attribute is looked at for strings only. If its value cannot be read, the result is
    // false and the field gets no frame.
    return f->kind != Kind::String || nilAttribute(attr, &out->nil, ctx);
}

// Starts a policy element: the first row of the tag that the kind holds.
void policyFrame(DDS_XMLQos *self, const char *tag, const char **attr, OVXXMLContext *ctx) {
    static const char *const METHOD_NAME = "DDS_XMLQos_on_start_tag";
    bool named = false;
    // Several rows can share a tag, each with an offset per QoS kind. A negative offset means that
    // this kind lacks the row, and the search goes on; named remembers the match so that the final
    // message can tell a misplaced policy from an unknown one.
    for (std::size_t i = 0; i < kRowCount; ++i) {
        const PolicyRow &row = kRows[i];
        if (!DDS_XMLTag_equalsIgnoringCaseI(tag, row.tag)) {
            continue;
        }
        named = true;
        if (row.offset[self->kind] < 0) {
            continue;
        }
        if (self->givenLine[i] != 0) {
            DDS_XMLLog_parseErrorI(ctx, METHOD_NAME, "duplicate policy '%s' (first given at line %d)", tag,
                                   self->givenLine[i]);
            return;
        }
        if (row.id == DDS_PROPERTY_QOS_POLICY_ID || row.id == DDS_DATATAG_QOS_POLICY_ID) {
            const char *inherit = DDS_XMLAttributeI(attr, "inherit");
            // Inheritance is the default when the attribute is absent.
            bool value = true;
            if (inherit != nullptr && !DDS_XMLHelper_parseBooleanI(inherit, &value)) {
                DDS_XMLLog_parseErrorI(ctx, METHOD_NAME, "boolean expected for attribute 'inherit'");
                return;
            }
            self->inheritList = value;
            // Starting as true makes startNameValueList do nothing, so inherited pairs remain.
            // With inherit="false" it starts as false, and the first pair, or the end of an empty
            // list, triggers the clearing.
            self->listStarted = value;
        }
        // Zero in givenLine means not given, so an unknown line is kept as -1. Storing 0 would let
        // a second copy of the policy pass the duplicate test.
        self->givenLine[i] = ctx->line > 0 ? ctx->line : -1;
        self->currentRow = i;
        // A participant factory QoS also notes which of these three policies the document gave,
        // apart from the values themselves.
        if (self->kind == DDS_XML_PARTICIPANT_FACTORY_QOS_KIND) {
            if (row.id == DDS_ENTITYFACTORY_QOS_POLICY_ID) {
                self->factorySettings.entity_factory = 1;
            } else if (row.id == DDS_LOGGING_QOS_POLICY_ID) {
                self->factorySettings.logging = 1;
            } else if (row.id == DDS_MONITORING_QOS_POLICY_ID) {
                self->factorySettings.monitoring = 1;
            }
        }
        Frame frame{FrameType::Struct};
        frame.table = row.table();
        // This pair is the base for the fields below: offset counts from the start of the QoS
        // value, and address is the same place in memory. fieldFrame adds each field's offset to
        // both.
        frame.offset = row.offset[self->kind];
        frame.address = reinterpret_cast<char *>(&self->value) + frame.offset;
        self->frames.push_back(frame);
        return;
    }
    if (named) {
        DDS_XMLLog_parseErrorI(ctx, METHOD_NAME, "policy '%s' is not part of %s", tag, kindName(self->kind));
    } else {
        DDS_XMLLog_parseErrorI(ctx, METHOD_NAME, "unknown element '%s' in %s", tag, kindName(self->kind));
    }
}

// ---- End of an element, one function per frame kind ------------------------------

void endLeaf(DDS_XMLQos *self, const Frame &frame, const char *tag, const char *text, OVXXMLContext *ctx) {
    if (frame.hasValue) {
        return;  // its item gave the value
    }
    switch (frame.special) {
        case Special::OctetSeq:
            readOctets(self, frame, tag, text, ctx);
            return;
        case Special::Guid:
            readGuid(self, frame, tag, text, ctx);
            return;
        case Special::Named: {
            DDS_Long value = 0;
            // The lookup uses the containing table and the field, the same pair from which
            // fieldFrame derived Special::Named.
            const NamedField *named = namedFieldOf(frame.table, *frame.field);
            if (!named->parse(text, tag, &value, ctx)) {
                // The value keeps what it held; the document fails.
                badValue(ctx, tag, text, "invalid value");
                return;
            }
            // The identifiers are bits of a mask, and a data writer may set at most one. The value
            // 4 has one bit and passes, 5 has two and is refused; 0 passes as well. Other QoS
            // kinds may combine them.
            if (named->oneBitInWriter && self->kind == DDS_XML_DATAWRITER_QOS_KIND &&
                std::popcount(static_cast<std::uint32_t>(value)) > 1) {
                badValue(ctx, tag, text, "more than one identifier in a data writer's QoS");
                return;
            }
            storeLong(self, frame.address, frame.offset, value);
            return;
        }
        default:
            readLeaf(self, frame, tag, text, ctx);
            return;
    }
}

void endDurationPart(DDS_XMLQos *self, const Frame &frame, const char *tag, const char *text, OVXXMLContext *ctx) {
    DDS_Long value = 0;
    if (!parseDurationPart(frame.part, text, &value)) {
        badValue(ctx, tag, text, "invalid duration part");
        return;
    }
    // The part's frame has been popped, so the top of the stack is the duration itself. The flags
    // must be set there, not on the part's copy, for the second half to see what the first one
    // did.
    Frame &duration = self->frames.back();
    char *sec = frame.address + offsetof(DDS_Duration_t, sec);
    char *nanosec = frame.address + offsetof(DDS_Duration_t, nanosec);
    const std::int32_t secOffset =
        frame.offset < 0 ? -1 : frame.offset + static_cast<std::int32_t>(offsetof(DDS_Duration_t, sec));
    const std::int32_t nanosecOffset =
        frame.offset < 0 ? -1 : frame.offset + static_cast<std::int32_t>(offsetof(DDS_Duration_t, nanosec));
    // One half alone means the other is 0.
    if (frame.part == 0) {
        // The zero goes in only while the other half has not been given. With nanosec 5 first, sec
        // becomes 0; a following sec 2 then finds nanosecGiven set and leaves the 5. Both writes
        // are recorded, so an inherited half cannot show through in the replay.
        duration.secGiven = true;
        storeLong(self, sec, secOffset, value);
        if (!duration.nanosecGiven) {
            storeLong(self, nanosec, nanosecOffset, 0);
        }
    } else {
        duration.nanosecGiven = true;
        storeLong(self, nanosec, nanosecOffset, value);
        if (!duration.secGiven) {
            storeLong(self, sec, secOffset, 0);
        }
    }
}

void endNameValuePart(DDS_XMLQos *self, const char *tag, const char *text, OVXXMLContext *ctx) {
    // The top of the stack is the enclosing pair, since the part has already been popped. The text
    // is only collected here; the pair reaches the list at its own end tag.
    Frame &item = self->frames.back();
    if (DDS_XMLTag_equalsIgnoringCaseI(tag, "name")) {
        if (item.hasName) {
            DDS_XMLLog_parseErrorI(ctx, kEndTagMethod, "name/value element has no value specified");
            return;
        }
        item.name = text;
        item.hasName = true;
    } else if (DDS_XMLTag_equalsIgnoringCaseI(tag, "value")) {
        // The order is enforced: a value before its name is refused. The last branch needs no tag
        // test because the start function lets in only name, value and propagate.
        if (!item.hasName) {
            DDS_XMLLog_parseErrorI(ctx, kEndTagMethod, "name/value element has no name specified");
            return;
        }
        item.value = text;
        item.hasValue = true;
    } else if (!parseBoolean(text, &item.propagate)) {
        badValue(ctx, tag, text, "boolean expected, found");
    }
}

// inherit="false": the first pair of a name/value list drops the inherited
// pairs, in the replay as here.
void startNameValueList(DDS_XMLQos *self, const Frame &list) {
    if (self->listStarted) {
        return;
    }
    list.list->seq->clear(list.address);
    // The marker must come before the entries of the pairs, so that the replay drops the inherited
    // ones first and not the new ones. Setting listStarted afterwards keeps the second pair from
    // erasing the first.
    record(self, list.offset, kDropInherited, list.list->copy);
    self->listStarted = true;
}

void endNameValue(DDS_XMLQos *self, const Frame &frame, OVXXMLContext *ctx) {
    // With the pair popped, the top frame is its list. The clearing has to precede the adding, or
    // it would remove the pair just added.
    const Frame &list = self->frames.back();
    startNameValueList(self, list);
    addNameValue(self, list, frame, ctx);
}

void endCommValue(DDS_XMLQos *self, const char *tag, const char *text, OVXXMLContext *ctx) {
    // Numbers stay numbers: the text is written as it stands.
    std::string piece = "\"";
    piece += tag;
    piece += "\":";
    piece += text;
    // The ports frame is further up the stack than the direct parent, so commPortsFrame looks it
    // up. A host of 7400 becomes "host":7400, without quotes around the number. The third argument
    // is true for pieces that begin a member or object and false for closing brackets.
    appendJson(*commPortsFrame(self), piece, true, ctx);
}

void endCommPorts(DDS_XMLQos *self, const Frame &frame, const char *tag, OVXXMLContext *ctx) {
    std::string json = frame.value;
    // The opening brace was set at the start tag. A default block with only host 7400 thus ends as
    // {"default":{"host":7400}}. The length is tested after the closing brace is on, so the limit
    // covers the complete text.
    json += '}';
    if (json.size() > kCommPortsMax) {
        DDS_XMLLog_parseErrorI(ctx, kEndTagMethod, "value too long");
        return;
    }
    transportProperty(self, transportPropertyName(frame.block, tag), json.c_str(), ctx);
}

void endTransportItem(DDS_XMLQos *self, const char *text, OVXXMLContext *ctx) {
    // Each list joins its own items: one list never sees another's.
    Frame &list = self->frames.back();
    // The future length is computed before anything is appended, counting the comma only when
    // there is one. A list of 3 characters and an item of 2 make 6. An item that would pass the
    // limit leaves the list as it was.
    const std::size_t joined = (list.value.empty() ? 0 : list.value.size() + 1) + std::strlen(text);
    if (joined > kTransportListMax) {
        DDS_XMLLog_parseErrorI(ctx, kEndTagMethod, "value too long");
        return;
    }
    if (!list.value.empty()) {
        list.value += ',';
    }
    list.value += text;
}

void endList(DDS_XMLQos *self, const Frame &frame, const char *text, OVXXMLContext *ctx) {
    if (frame.list->item == Item::NameValue) {
        // This covers a list without pairs: with inherit="false" it must still drop the inherited
        // ones. After a first pair, the call does nothing.
        startNameValueList(self, frame);
        return;
    }
    // The length counts only items of this element, because the list was cleared at its start tag.
    // The element's own text is therefore read only when no items were given, and the two forms do
    // not mix.
    if (DDS_XMLTag_equalsIgnoringCaseI(frame.field->tag, "initial_peers") && *text != '\0' &&
        frame.list->seq->length(frame.address) == 0) {
        appendPeers(frame, text, ctx);
    }
    if (frame.list->item != Item::EncapsulationId) {
        // One entry stands for the whole sequence, its size being that of the sequence field. A
        // list nested in a record has offset -1, so no entry is made and the outer list covers it.
        record(self, frame.offset, frame.field->ops->size, frame.list->copy);
    }
    // The subtraction below makes sense only for a real offset; -1 would turn into a huge unsigned
    // number. noteDiscoveryList gets the field's place relative to the policy, together with the
    // policy's address.
    if (frame.offset >= 0) {
        const std::int32_t policyOffset = kRows[self->currentRow].offset[self->kind];
        if (!noteDiscoveryList(self->discovery, self->currentRow, static_cast<std::size_t>(frame.offset - policyOffset),
                               reinterpret_cast<char *>(&self->value) + policyOffset)) {
            DDS_XMLLog_parseErrorI(ctx, kEndTagMethod, "failed to allocate memory for multicast_receive_addresses");
        }
    }
}

}  // namespace
}  // namespace ddsxmlqos

using namespace ddsxmlqos;

// The frame on top decides which children are allowed. A successful start pushes exactly one frame
// and a refused one pushes none, so the matching end must not be called for a refused element. The
// stack needs its root frame before the first call.
void DDS_XMLQos_startPolicyTagI(DDS_XMLQos *self, const char *tag, const char **attr, OVXXMLContext *ctx) {
    static const char *const METHOD_NAME = "DDS_XMLQos_on_start_tag";
    const Frame &parent = self->frames.back();
    Frame frame{FrameType::Struct};
    switch (parent.type) {
        case FrameType::Root:
            policyFrame(self, tag, attr, ctx);
            return;
        case FrameType::Struct:
            if (!fieldFrame(self, parent, tag, attr, &frame, ctx)) {
                return;
            }
            break;
        case FrameType::Duration:
            if (!DDS_XMLTag_equalsIgnoringCaseI(tag, "sec") && !DDS_XMLTag_equalsIgnoringCaseI(tag, "nanosec")) {
                unknownElement(self, tag, ctx);
                return;
            }
            frame.type = FrameType::DurationPart;
            frame.part = DDS_XMLTag_equalsIgnoringCaseI(tag, "sec") ? 0 : 1;
            // Both halves get the start of the duration; endDurationPart adds the position of sec
            // or nanosec itself, since it may have to write the other half as well.
            frame.address = parent.address;
            frame.offset = parent.offset;
            break;
        case FrameType::List:
            if (!DDS_XMLTag_equalsIgnoringCaseI(tag, "element")) {
                unknownElement(self, tag, ctx);
                return;
            }
            if (!itemFrame(self, parent, &frame, ctx)) {
                return;
            }
            break;
        case FrameType::TransportBlock: {
            const TransportSetting *setting = transportSettingOf(parent.block, tag);
            if (setting == nullptr) {
                unknownElement(self, tag, ctx);
                return;
            }
            // A setting whose check is a list takes item children, while others take their text
            // directly. The comm_ports tag then overrides either choice with its own frame type.
            frame.type = setting->check == Check::List ? FrameType::TransportList : FrameType::TransportChild;
            frame.block = parent.block;
            if (DDS_XMLTag_equalsIgnoringCaseI(tag, "comm_ports")) {
                frame.type = FrameType::CommPorts;
                // One character, not the literal: assigning "{" here trips the
                // compiler's false overlap warning in optimized builds.
                frame.value.assign(1, '{');
            }
            break;
        }
        case FrameType::CommPorts:
        case FrameType::CommBlock: {
            Frame &ports = *commPortsFrame(self);
            const bool top = parent.type == FrameType::CommPorts;
            // The part number tells the blocks apart: 0 is the default block, 1 the mappings array
            // and 2 one mapping in it. Only 0 and 2 take the port values, and only 1 takes items.
            // The same number selects the closing bracket at the end tag.
            const bool inMappings = parent.type == FrameType::CommBlock && parent.part == 1;
            if (top && DDS_XMLTag_equalsIgnoringCaseI(tag, "default")) {
                frame.part = 0;
                frame.type = FrameType::CommBlock;
                if (!appendJson(ports, "\"default\":{", true, ctx)) {
                    return;
                }
            } else if (top && DDS_XMLTag_equalsIgnoringCaseI(tag, "mappings")) {
                frame.part = 1;
                frame.type = FrameType::CommBlock;
                if (!appendJson(ports, "\"mappings\":[", true, ctx)) {
                    return;
                }
            } else if (inMappings && DDS_XMLTag_equalsIgnoringCaseI(tag, "element")) {
                frame.part = 2;
                frame.type = FrameType::CommBlock;
                if (!appendJson(ports, "{", true, ctx)) {
                    return;
                }
            } else if (!top && !inMappings &&
                       (DDS_XMLTag_equalsIgnoringCaseI(tag, "rtps") || DDS_XMLTag_equalsIgnoringCaseI(tag, "host") ||
                        DDS_XMLTag_equalsIgnoringCaseI(tag, "public"))) {
                // Nothing is written yet, because the member needs its text; endCommValue appends
                // name and number together.
                frame.type = FrameType::CommValue;
            } else {
                unknownElement(self, tag, ctx);
                return;
            }
            break;
        }
        case FrameType::TransportList:
            if (!DDS_XMLTag_equalsIgnoringCaseI(tag, "element")) {
                unknownElement(self, tag, ctx);
                return;
            }
            frame.type = FrameType::TransportItem;
            break;
        case FrameType::NameValue:
            if (!DDS_XMLTag_equalsIgnoringCaseI(tag, "name") && !DDS_XMLTag_equalsIgnoringCaseI(tag, "value") &&
                !DDS_XMLTag_equalsIgnoringCaseI(tag, "propagate")) {
                unknownElement(self, tag, ctx);
                return;
            }
            frame.type = FrameType::NameValuePart;
            break;
        case FrameType::Leaf:
            // A mapping's addresses may come as an "element" item: the item's
            // text is the value, and the enclosing element's text is not.
            if (parent.table != &kMapping || !DDS_XMLTag_equalsIgnoringCaseI(parent.field->tag, "addresses") ||
                !DDS_XMLTag_equalsIgnoringCaseI(tag, "element")) {
                DDS_XMLLog_parseErrorI(ctx, METHOD_NAME, "element '%s' cannot be nested in a value", tag);
                return;
            }
            // The copy is made before the flag is set, so the first item's frame still has
            // hasValue false and its text is stored. The enclosing element then finds the flag set
            // and skips its own text. A further item copies the set flag and is skipped too.
            frame = parent;
            self->frames.back().hasValue = true;
            break;
        default:
            DDS_XMLLog_parseErrorI(ctx, METHOD_NAME, "element '%s' cannot be nested in a value", tag);
            return;
    }
    // The new frame is built in a local and pushed last. The parent reference must not be used
    // after this point, since the push may move the frames.
    self->frames.push_back(frame);
}

void DDS_XMLQos_endPolicyTagI(DDS_XMLQos *self, const char *tag, const char *rawText, OVXXMLContext *ctx) {
    // The frame is copied and popped before the work starts, so the functions called below find
    // the parent on top of the stack. Several of them rely on that to reach the list, pair or
    // duration they belong to.
    const Frame frame = self->frames.back();
    self->frames.pop_back();
    // An element without text is treated as having an empty one, so the functions below can use
    // string calls without a null test.
    const char *text = rawText != nullptr ? rawText : "";
    switch (frame.type) {
        case FrameType::Leaf:
            endLeaf(self, frame, tag, text, ctx);
            return;
        case FrameType::DurationPart:
            endDurationPart(self, frame, tag, text, ctx);
            return;
        case FrameType::Duration:
            // A missing half is only worth a warning, since a lone half is valid and
            // endDurationPart has written the other as 0.
            if (!frame.secGiven || !frame.nanosecGiven) {
                DDS_XMLLog_warnI(kEndTagMethod, "line %d: '%s' of '%s' not set in '%s' (0 is used)", ctx->line,
                                 frame.secGiven ? "nanosec" : "sec", tag, kRows[self->currentRow].tag);
            }
            return;
        case FrameType::ListItem:
            appendValue(self->frames.back(), text, ctx);
            return;
        case FrameType::NameValuePart:
            endNameValuePart(self, tag, text, ctx);
            return;
        case FrameType::NameValue:
            endNameValue(self, frame, ctx);
            return;
        case FrameType::TransportChild:
            readTransportSetting(self, frame, tag, text, ctx);
            return;
        case FrameType::CommValue:
            endCommValue(self, tag, text, ctx);
            return;
        case FrameType::CommBlock:
            // Only the mappings block was opened as an array, so it alone closes with a square
            // bracket.
            appendJson(*commPortsFrame(self), frame.part == 1 ? "]" : "}", false, ctx);
            return;
        case FrameType::CommPorts:
            endCommPorts(self, frame, tag, ctx);
            return;
        case FrameType::TransportItem:
            endTransportItem(self, text, ctx);
            return;
        case FrameType::TransportList:
            // The joined items become one property when the list closes. Doing it for each item
            // would set the property repeatedly with partial lists.
            transportProperty(self, transportPropertyName(frame.block, tag), frame.value.c_str(), ctx);
            return;
        case FrameType::List:
            endList(self, frame, text, ctx);
            return;
        // Records and transport blocks need no work at their end, because their children have
        // already stored their own values.
        default:
            return;
    }
}

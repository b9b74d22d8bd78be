// What the reading of policy elements shares between its three files: the
// tables that say what each element is (policy rows, list fields, fields
// written by name), the text-to-value rules, and the builtin transport
// settings that are kept as properties. Private to src/xml/qos.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "src/infrastructure/transport/BuiltinTransportSettings.h"
#include "src/xml/qos/XmlQos.h"

namespace ddsxmlqos {

// The method name the end-tag reader logs under, whatever file reports it.
inline constexpr const char *kEndTagMethod = "DDS_XMLQos_on_end_tag";

// The size of a name/value entry that drops the inherited pairs.
constexpr std::size_t kDropInherited = 0xffff;

// ---- Tables -----------------------------------------------------------------------

// The operations of one sequence type, on untyped pointers.
struct SeqOps {
    DDS_Long (*length)(const void *seq);
    // Appends one initialized element; NULL when the sequence cannot grow.
    void *(*append)(void *seq);
    void *(*at)(void *seq, DDS_Long index);
    bool (*clear)(void *seq);
    bool (*copy)(void *dst, const void *src);
};

// What the items of a list are.
enum class Item : std::uint8_t { String, Long, RepresentationId, EncapsulationId, Record, NameValue };

struct ListDesc {
    const SeqOps *seq;
    Item item;
    const ddsqos::Policy *record;  // Item::Record
    CopyKind copy;                 // how the whole list is recorded
};

// A value written by name: the record's tag (NULL: any) and the field's;
// oneBitInWriter: a data writer's QoS takes one bit of the mask at most.
struct NamedField {
    const char *table;
    const char *field;
    bool (*parse)(const char *text, const char *tag, DDS_Long *out, OVXXMLContext *ctx);
    bool oneBitInWriter = false;
};

extern const PolicyRow kRows[];
extern const std::size_t kRowCount;
// Tables the reader treats apart: a mapping's addresses may come as an item,
// the builtin transports' children are transport blocks, and the discovery
// plug-in mask is a field the configuration's own table does not list.
extern const ddsqos::Policy kMapping;
extern const ddsqos::Policy kTransportBuiltin;
extern const ddsqos::Field kDiscoveryPluginsField;
// The property list: a list of name/value pairs holds properties when it is
// this one, data tags otherwise.
extern const ListDesc kPropertyList;

const char *kindName(unsigned kind);

// The builtin filters' names are the library's shared constants.
bool builtinFilterName(const char *name);
// The filter's shared name for one of its spellings; otherwise text itself.
const char *filterNameOf(const char *text);

const ddsqos::Field *findField(const ddsqos::Policy &table, const char *tag);
// The list a field is, or NULL.
const ListDesc *listOf(const ddsqos::Policy &table, const ddsqos::Field &f);
// The record a field is read as, or NULL.
const ddsqos::Policy *recordOf(const ddsqos::Field &f);
const NamedField *namedFieldOf(const ddsqos::Policy *table, const ddsqos::Field &f);
Special specialOf(const ddsqos::Policy &table, const ddsqos::Field &f);

// ---- Values -----------------------------------------------------------------------

bool parseInteger(const char *text, bool isUnsigned, DDS_Long *out);
bool lookupName(const ddsqos::NamedValue *names, std::size_t count, const char *text, DDS_Long *out);
bool signedConstant(const char *text, DDS_Long *out);
bool parseBoolean(const char *text, DDS_Boolean *out);
bool lookupText(const ddsqos::Field &f, const char *text, DDS_Long *out);
bool parseDurationPart(unsigned part, const char *text, DDS_Long *out);
// Logs a text that is no value of the element and fails the document.
void badValue(OVXXMLContext *ctx, const char *tag, const char *text, const char *what);

// After a list of the discovery policy (at policy) was given or replayed:
// the first initial peers bring the default multicast address unless a
// multicast list came first. False when the default cannot be stored.
bool noteDiscoveryList(ReplayState &state, std::size_t row, std::size_t offset, char *policy);

// ---- Builtin transports -----------------------------------------------------------

enum class Check : std::uint8_t {
    Any,
    Integer,
    Unsigned,
    Boolean,
    Range,
    Names,
    MaxLength,
    Unsupported,
    ZeroCopy,
    List
};

// How the text of each setting an element sets is checked; its tag, its
// property and the transports that have it are the shared table's.
struct TransportSetting {
    ddstransport::BuiltinSetting id;
    Check check;
    DDS_Long low = 0;
    DDS_Long high = 0;
    const char *const *names = nullptr;

    const char *tag() const { return ddstransport::builtinSettingName(id).tag; }
    std::uint8_t blocks() const { return ddstransport::builtinSettingName(id).transports; }
};

// An interface list, its items joined by commas, is one property value of
// bounded length.
constexpr std::size_t kTransportListMax = 0x7FFF;

// The ports of the wide-area transport are one property holding JSON text.
constexpr std::size_t kCommPortsMax = 32768;

const TransportSetting *transportSettingOf(std::uint8_t block, const char *tag);
// The full property name of the setting an element of block sets.
std::string transportPropertyName(std::uint8_t block, const char *tag);
// The innermost comm-ports frame being read.
Frame *commPortsFrame(DDS_XMLQos *self);
// Appends a JSON piece, with a separator after a previous member.
bool appendJson(Frame &ports, const std::string &piece, bool member, OVXXMLContext *ctx);
// Asserts a builtin transport property into the participant's properties
// and records it as the property policy's own entries are.
void transportProperty(DDS_XMLQos *self, const std::string &name, const char *value, OVXXMLContext *ctx);
// Checks the text of a builtin transport setting and keeps it as a property.
void readTransportSetting(DDS_XMLQos *self, const Frame &frame, const char *tag, const char *text, OVXXMLContext *ctx);
// The element names the builtin transports add, in document order.
void transportElementNames(std::vector<std::string> *names);

}  // namespace ddsxmlqos

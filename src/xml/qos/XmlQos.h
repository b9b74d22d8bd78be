// The QoS side of the XML engine: QoS element objects, profiles and
// libraries, and the table-driven reading of policy elements.
//
// A policy element is read by walking the field table of its policy (the
// same table the QoS value is saved from), so that everything saving writes
// reads back. Each stored field is recorded as a modification entry naming
// its policy row and its place inside the policy; inheritance replays the
// entries of every ancestor, most distant first, over the defaults.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_subscription.h"
#include "dds_c/dds_c_topic.h"
#include "dds_c/dds_c_xml_qos.h"
#include "src/infrastructure/qos/QosPolicyEngine.h"
#include "src/xml/XmlInternal.h"

namespace ddsxmlqos {

// Every QoS value of a QoS element, in one storage.
union QosValue {
    DDS_DomainParticipantQos participant;
    DDS_TopicQos topic;
    DDS_PublisherQos publisher;
    DDS_SubscriberQos subscriber;
    DDS_DataWriterQos writer;
    DDS_DataReaderQos reader;
    DDS_DomainParticipantFactoryQos factory;
};

// Entries hold positions in 16 bits.
static_assert(sizeof(QosValue) < 65536, "modification entries record field positions in 16 bits");

// How a recorded field is copied from one QoS value to another.
enum CopyKind : std::uint8_t {
    kCopyField = 0,
    kCopyString = 1,
    kCopyProperty = 2,
    kCopyStringSeq = 3,
    kCopyOctetSeq = 4,
    kCopyLongSeq = 5,
    kCopyEndpointGroupSeq = 6,
    kCopyTransportUnicastSettingsSeq = 7,
    kCopyTransportMulticastMappingSeq = 8,
    kCopyTransportMulticastSettingsSeq = 9,
    kCopyChannelSettingsSeq = 10,
    kCopyTransportEncapsulationSettingsSeq = 11,
    kCopyTagSeq = 12,
    kCopyDataRepresentationIdSeq = 13,
    kCopyStronglyTypedPropertySeq = 14,
    kCopyMetricSelectionSeq = 15,
    kCopyKindCount = 16,
};

// One field the document set: the policy row, the field's place inside the
// policy, its size and how it is copied.
struct Entry {
    std::uint8_t row;
    std::uint8_t copy;
    std::uint16_t offset;
    std::uint16_t size;
};

// A policy element: its tag, id and field table, and its place in each
// kind's QoS value (-1: the kind does not hold it).
struct PolicyRow {
    const char *tag;
    DDS_QosPolicyId_t id;
    const ddsqos::Policy *(*table)();
    std::int32_t offset[DDS_XML_QOS_KIND_COUNT];
};

const PolicyRow *policyRows(std::size_t *count);

// What replaying entries in order remembers: giving the initial peers sets
// the discovery multicast addresses to their default, once along a chain of
// ancestors and only when no multicast list came before (a list given
// later, in the same element or a derived one, replaces the default).
struct ReplayState {
    bool multicastGiven = false;
    bool peersDefaulted = false;
};

// Every element name a policy element may hold (with repetitions).
void elementNames(std::vector<std::string> *names);

// What an open element inside a QoS element is.
enum class FrameType : std::uint8_t {
    Root,       // the QoS element itself
    Ignored,    // an element already reported
    BaseName,   // "base_name"
    BaseEntry,  // "element" inside "base_name"
    Struct,     // a policy or a nested record: children are its fields
    Leaf,       // a value field
    Duration,   // a duration field: "sec" and "nanosec"
    DurationPart,
    List,       // a sequence field: "element" children (octets: the text)
    ListItem,   // a value of a list of values
    NameValue,  // an "element" of a property or data tag list
    NameValuePart,
    TransportBlock,  // a builtin transport's block of "transport_builtin"
    TransportChild,  // a setting of it, kept as a property
    TransportList,   // an interface list of it, kept as one joined property
    TransportItem,
    CommPorts,  // "comm_ports" of the wide-area UDP transport: JSON text
    CommBlock,  // "default", "mappings" or a mapping "element" in it
    CommValue,  // "rtps", "host" or "public"
};

// How a field that is not a plain value is read.
enum class Special : std::uint8_t {
    None,
    OctetSeq,
    Guid,   // a GUID's value: sixteen octets or the automatic GUID
    Named,  // a value written by name through its own operations
    Unsupported,
};

struct ListDesc;

struct Frame {
    explicit Frame(FrameType frameType) : type(frameType) {}

    FrameType type;
    Special special = Special::None;
    std::uint8_t part = 0;  // DurationPart: 0 sec, 1 nanosec
    bool secGiven = false;
    bool nanosecGiven = false;
    bool nil = false;                       // xsi:nil on a string element
    const ddsqos::Policy *table = nullptr;  // Struct
    const ddsqos::Field *field = nullptr;   // Leaf, Duration, List
    const ListDesc *list = nullptr;         // List
    char *address = nullptr;                // the record or field in memory
    // The place in the QoS value, or -1 inside an element of a list (the
    // whole list is recorded when it ends).
    std::int32_t offset = 0;
    // NameValue: what its children gave.
    std::string name;
    std::string value;
    // TransportBlock and its children: the block.
    std::uint8_t block = 0;
    bool hasName = false;
    bool hasValue = false;
    DDS_Boolean propagate = DDS_BOOLEAN_FALSE;
};

// The accepted nesting inside a QoS element.
constexpr std::size_t kMaxDepth = 10;

// The kind-specific operations on a QoS value.
struct KindOps {
    const char *tag;  // the element name saving writes
    DDS_ReturnCode_t (*initialize)(void *self);
    DDS_ReturnCode_t (*finalize)(void *self);
    DDS_ReturnCode_t (*copy)(void *dst, const void *src);
    void (*save)(const void *self, const void *base, const char *name, OVXXMLSaveContext *context,
                 const DDS_QosPrintFormat *format);
};

const KindOps &kindOps(unsigned kind);

// The kind a tag makes, or -1.
int kindOfTag(const char *tag);

}  // namespace ddsxmlqos

struct DDS_XMLQos {
    DDS_XMLObject base;
    unsigned kind = 0;
    char *topicFilter = nullptr;
    bool valueInitialized = false;
    bool isDefaultQos = false;
    bool inBaseName = false;
    bool resolved = false;
    // The bases in order: the attribute's, then the "base_name" list's.
    std::vector<DDS_XMLObject *> bases;
    std::vector<ddsxmlqos::Entry> entries;
    std::vector<ddsxmlqos::Frame> frames;
    // The line each policy row was given at (0: not given).
    std::vector<DDS_Long> givenLine;
    // The row of the policy being read.
    std::size_t currentRow = 0;
    // The last "property" or "data_tags" element's inherit attribute, and
    // whether its list was emptied already.
    bool inheritList = true;
    bool listStarted = true;
    DDS_XMLParticipantFactorySettings factorySettings = {0, 0, 0};
    // The discovery default, as this element's own lists give it.
    ddsxmlqos::ReplayState discovery;
    ddsxmlqos::QosValue value;
};

struct DDS_XMLQosProfile {
    DDS_XMLObject base;
    bool isDefaultQos = false;
    std::vector<DDS_XMLObject *> bases;
    // The parser, whose default QoS values answer when nothing is found.
    DDS_XMLParser *parser = nullptr;
    // The file the profile was read from (empty for a text), for messages.
    std::string document;
};

struct DDS_XMLQosLibrary {
    DDS_XMLObject base;
};

// Reads the policy element children (the dispatch of the QoS element).
void DDS_XMLQos_startPolicyTagI(DDS_XMLQos *self, const char *tag, const char **attr, OVXXMLContext *context);
void DDS_XMLQos_endPolicyTagI(DDS_XMLQos *self, const char *tag, const char *text, OVXXMLContext *context);

// Copies one recorded field from src (a QoS value of srcKind) into dst (one
// of dstKind); true when dstKind holds no such policy too. state carries
// what the entries replayed before this one left.
bool DDS_XMLQos_replayEntryI(const ddsxmlqos::Entry &entry, unsigned srcKind, const void *src, unsigned dstKind,
                             void *dst, ddsxmlqos::ReplayState *state);

// The extension class of one QoS tag for the parser, or NULL when the tag is
// not one of these.
DDS_XMLExtensionClass *DDS_XMLQos_createClassI(const char *tag, DDS_XMLParser *parser);

// While one is alive on a thread, the documents that thread loads may name
// bases that a later document holds: a base not found yet is noted, not an
// error, and resolve() looks every noted one up once all are loaded, then
// computes again what inherits from them. A base still missing then is
// logged by name and fails resolve().
class DDS_XMLBaseDeferral {
public:
    DDS_XMLBaseDeferral();
    ~DDS_XMLBaseDeferral();
    DDS_XMLBaseDeferral(const DDS_XMLBaseDeferral &) = delete;
    DDS_XMLBaseDeferral &operator=(const DDS_XMLBaseDeferral &) = delete;

    bool resolve();
    // The document the calling thread parses from now on (a file name; NULL
    // for a document given as text), for the message of a missing base.
    static void noteDocument(const char *name);

    struct Owner {
        DDS_XMLObject *object;
        int kind;  // the QoS kind; -1 for a profile
        DDS_Long line;
        std::string document;  // where the owner stands; empty for text
    };
    // Owners with a base not found, in the order met.
    std::vector<Owner> pending;
    // The names of every "base_name" list read, per owner, in order.
    std::vector<std::pair<DDS_XMLObject *, std::string>> listed;

    // The document being parsed (see noteDocument).
    std::string currentDocument;

private:
    DDS_XMLBaseDeferral *previous_;
};

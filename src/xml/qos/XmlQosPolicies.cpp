// The policy elements of QoS elements: one row per policy element, and one
// reader that walks the policy's field table for every child element.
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
#include "src/xml/qos/XmlQos.h"

namespace ddsxmlqos {
namespace {

using ddsqos::Field;
using ddsqos::Kind;
using ddsqos::Policy;

// ---- Sequences -------------------------------------------------------------------

// The operations of one sequence type, on untyped pointers.
struct SeqOps {
    // The caller must pass the sequence type these operations were built for, because the macro
    // casts the untyped pointer without a check.
    DDS_Long (*length)(const void *seq);
    // Appends one initialized element; NULL when the sequence cannot grow.
    void *(*append)(void *seq);
    // Besides plain access, addNameValue and the replay use this to reach one pair by its index.
    // The replay treats a null result as a failure.
    void *(*at)(void *seq, DDS_Long index);
    // Empties the sequence by setting its maximum to zero, not just its length. Reading a list
    // begins with this, so that items appended later do not join the inherited ones.
    bool (*clear)(void *seq);
    // Copies the whole sequence in one step for the replay. A null result of the typed copy
    // becomes false and stops the replay of that entry.
    bool (*copy)(void *dst, const void *src);
};

// Builds the operations from lambdas without captures, which convert to plain function pointers.
// Append keeps the current maximum while it suffices and otherwise grows to twice the length plus
// one: a full sequence of 3 gets a maximum of 7. Growth may move the elements, so a pointer from
// append holds just until the next append. The reader respects this because one list element
// closes before the next one opens, and nested lists grow sequences of their own.
#define SEQ_OPS(TSEQ)                                                                                     \
    SeqOps {                                                                                              \
        [](const void *s) { return TSEQ##_get_length(static_cast<const TSEQ *>(s)); },                    \
            [](void *s) -> void * {                                                                       \
                auto *seq = static_cast<TSEQ *>(s);                                                       \
                const DDS_Long n = TSEQ##_get_length(seq);                                                \
                const DDS_Long max = TSEQ##_get_maximum(seq);                                             \
                if (!TSEQ##_ensure_length(seq, n + 1, n + 1 > max ? 2 * n + 1 : max)) {                   \
                    return nullptr;                                                                       \
                }                                                                                         \
                return TSEQ##_get_reference(seq, n);                                                      \
            },                                                                                            \
            [](void *s, DDS_Long i) -> void * { return TSEQ##_get_reference(static_cast<TSEQ *>(s), i); }, \
            [](void *s) { return TSEQ##_set_maximum(static_cast<TSEQ *>(s), 0) != 0; },                   \
            [](void *d, const void *s) {                                                                  \
                return TSEQ##_copy(static_cast<TSEQ *>(d), static_cast<const TSEQ *>(s)) != nullptr;      \
            }                                                                                             \
    }

const SeqOps kStringSeqOps = SEQ_OPS(DDS_StringSeq);
const SeqOps kOctetSeqOps = SEQ_OPS(DDS_OctetSeq);
const SeqOps kLongSeqOps = SEQ_OPS(DDS_LongSeq);
const SeqOps kIdSeqOps = SEQ_OPS(DDS_DataRepresentationIdSeq);
// These operations serve reading alone. Encapsulation ids sit inside an encapsulation settings
// record, so seqOfCopyKind has no case for them and the outer list's copy carries them along.
const SeqOps kEncapsulationIdSeqOps = SEQ_OPS(DDS_EncapsulationIdSeq);
const SeqOps kEndpointGroupSeqOps = SEQ_OPS(DDS_EndpointGroupSeq);
const SeqOps kUnicastSeqOps = SEQ_OPS(DDS_TransportUnicastSettingsSeq);
const SeqOps kMulticastSeqOps = SEQ_OPS(DDS_TransportMulticastSettingsSeq);
const SeqOps kEncapsulationSeqOps = SEQ_OPS(DDS_TransportEncapsulationSettingsSeq);
const SeqOps kChannelSeqOps = SEQ_OPS(DDS_ChannelSettingsSeq);
// Properties and tags are replayed pair by pair, so these two sets of operations are used by name
// in the replay and are not found through seqOfCopyKind.
const SeqOps kPropertySeqOps = SEQ_OPS(DDS_PropertySeq);
const SeqOps kTagSeqOps = SEQ_OPS(DDS_TagSeq);
const SeqOps kMappingSeqOps = SEQ_OPS(DDS_TransportMulticastMappingSeq);
const SeqOps kMetricSelectionSeqOps = SEQ_OPS(DDS_MonitoringMetricSelectionSeq);

#undef SEQ_OPS

// The copy of a whole recorded sequence, by copy kind.
const SeqOps *seqOfCopyKind(std::uint8_t copy) {
    // The replay handles plain fields, strings, properties and tags itself before it asks here. A
    // kind without a case gives null, which the replay answers with false, so a new whole-sequence
    // copy kind needs a case here as well as a value in CopyKind.
    switch (copy) {
    case kCopyStringSeq:
        return &kStringSeqOps;
    case kCopyOctetSeq:
        return &kOctetSeqOps;
    case kCopyLongSeq:
        return &kLongSeqOps;
    case kCopyEndpointGroupSeq:
        return &kEndpointGroupSeqOps;
    case kCopyTransportUnicastSettingsSeq:
        return &kUnicastSeqOps;
    case kCopyTransportMulticastSettingsSeq:
        return &kMulticastSeqOps;
    case kCopyChannelSettingsSeq:
        return &kChannelSeqOps;
    case kCopyTransportEncapsulationSettingsSeq:
        return &kEncapsulationSeqOps;
    case kCopyDataRepresentationIdSeq:
        return &kIdSeqOps;
    case kCopyMetricSelectionSeq:
        return &kMetricSelectionSeqOps;
    case kCopyTransportMulticastMappingSeq:
        return &kMappingSeqOps;
    default:
        return nullptr;
    }
}

// What the items of a list are.
enum class Item : std::uint8_t { String, Long, RepresentationId, EncapsulationId, Record, NameValue };

}  // namespace

// Ties a list field to its sequence operations, to the way its "element" children are read and to
// the way the finished list is recorded. The frame of an open list keeps a pointer to one of
// these, so they must be objects that outlive parsing, like the constants below.
struct ListDesc {
    const SeqOps *seq;
    Item item;
    const ddsqos::Policy *record;  // Item::Record
    CopyKind copy;                 // how the whole list is recorded
};

namespace {

// Fields of the local tables that are lists: their operations are never
// used, the list description is.
const ddsqos::FieldOps kListField = {sizeof(DDS_StringSeq), nullptr, nullptr, nullptr, nullptr};

// ---- Policies without a table of their own ------------------------------------

const Field kTransportPriorityFields[] = {ddsqos::number(QOS_FIELD(DDS_TransportPriorityQosPolicy, value))};
// The one policy in this group with a default value of its own. The tables that follow pass null
// instead, and reading does not miss it: it uses a table's tag, field count and fields.
const DDS_TransportPriorityQosPolicy kTransportPriorityDefault = {0};
const Policy kTransportPriority = ddsqos::makePolicy("transport_priority", kTransportPriorityFields,
                                                     &kTransportPriorityDefault,
                                                     sizeof(DDS_TransportPriorityQosPolicy));

const Field kSelectionFields[] = {ddsqos::custom(QOS_FIELD(DDS_TransportSelectionQosPolicy, enabled_transports), kListField)};
// The tag given here is more than a label: listOf matches it against the table column of
// kListFields to decide how "enabled_transports" is read. Renaming the tag without renaming that
// row would turn the field into one that cannot be read.
const Policy kSelection =
    ddsqos::makePolicy("transport_selection", kSelectionFields, nullptr, sizeof(DDS_TransportSelectionQosPolicy));

const Field kUnicastSettingsFields[] = {
    ddsqos::custom(QOS_FIELD(DDS_TransportUnicastSettings_t, transports), kListField),
    ddsqos::number(QOS_FIELD(DDS_TransportUnicastSettings_t, receive_port), ddsqos::kLengthNames),
};
const Policy kUnicastSettings =
    ddsqos::makePolicy("unicast_settings", kUnicastSettingsFields, nullptr, sizeof(DDS_TransportUnicastSettings_t));
const Field kUnicastFields[] = {ddsqos::custom(QOS_FIELD(DDS_TransportUnicastQosPolicy, value), kListField)};
// The rows "unicast" and "default_unicast" both use this table. List lookup goes by the table's
// tag, not the element's, so the single "unicast" row in kListFields covers the participant's
// "default_unicast" too.
const Policy kUnicast = ddsqos::makePolicy("unicast", kUnicastFields, nullptr, sizeof(DDS_TransportUnicastQosPolicy));

const Field kMulticastSettingsFields[] = {
    ddsqos::custom(QOS_FIELD(DDS_TransportMulticastSettings_t, transports), kListField),
    ddsqos::string(QOS_FIELD(DDS_TransportMulticastSettings_t, receive_address)),
    ddsqos::number(QOS_FIELD(DDS_TransportMulticastSettings_t, receive_port), ddsqos::kLengthNames),
};
// Describes one element of two different lists: the "value" of a multicast policy and the
// "multicast_settings" of a channel. A field added here becomes readable in both.
const Policy kMulticastSettings = ddsqos::makePolicy("multicast_settings", kMulticastSettingsFields, nullptr,
                                                     sizeof(DDS_TransportMulticastSettings_t));
// The names carry no "DDS_" prefix because lookupName strips it from both sides before comparing,
// so either spelling of the text matches.
const ddsqos::NamedValue kMulticastKinds[] = {
    {DDS_AUTOMATIC_TRANSPORT_MULTICAST_QOS, "AUTOMATIC_TRANSPORT_MULTICAST_QOS"},
    {DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS, "UNICAST_ONLY_TRANSPORT_MULTICAST_QOS"},
};
const Field kMulticastFields[] = {
    ddsqos::custom(QOS_FIELD(DDS_TransportMulticastQosPolicy, value), kListField),
    ddsqos::enumeration(QOS_FIELD(DDS_TransportMulticastQosPolicy, kind), kMulticastKinds),
};
const Policy kMulticast =
    ddsqos::makePolicy("multicast", kMulticastFields, nullptr, sizeof(DDS_TransportMulticastQosPolicy));

const Field kEncapsulationSettingsFields[] = {
    ddsqos::custom(QOS_FIELD(DDS_TransportEncapsulationSettings_t, transports), kListField),
    ddsqos::custom(QOS_FIELD(DDS_TransportEncapsulationSettings_t, encapsulations), kListField),
};
const Policy kEncapsulationSettings = ddsqos::makePolicy("encapsulation_settings", kEncapsulationSettingsFields,
                                                         nullptr, sizeof(DDS_TransportEncapsulationSettings_t));
const Field kEncapsulationFields[] = {
    ddsqos::custom(QOS_FIELD(DDS_TransportEncapsulationQosPolicy, value), kListField)};
const Policy kEncapsulation = ddsqos::makePolicy("encapsulation", kEncapsulationFields, nullptr,
                                                 sizeof(DDS_TransportEncapsulationQosPolicy));

const Field kChannelFields[] = {
    ddsqos::custom(QOS_FIELD(DDS_ChannelSettings_t, multicast_settings), kListField),
    ddsqos::string(QOS_FIELD(DDS_ChannelSettings_t, filter_expression)),
    ddsqos::number(QOS_FIELD(DDS_ChannelSettings_t, priority)),
};
// Channels give the deepest nesting of the local tables: root, "multi_channel", "channels", its
// "element", "multicast_settings", its "element", "transports" and its "element" make eight open
// frames. That must stay within kMaxDepth, so check that limit before nesting another list here.
const Policy kChannel = ddsqos::makePolicy("channel_settings", kChannelFields, nullptr, sizeof(DDS_ChannelSettings_t));

// The builtin filters' names are the library's shared constants.
bool builtinFilterName(const char *name) {
    // Compares addresses, not characters. A string the document supplied with the same letters as
    // a builtin name is an owned copy and gives false, while the library's shared constant gives
    // true and must not be released when the field is replaced.
    return name == DDS_SQLFILTER_NAME || name == DDS_STRINGMATCHFILTER_NAME || name == DDS_PRIFILTER_NAME;
}
// The names the builtin filters may be written as; a field whose shared
// names are the builtin filters' stores the filter's own name for them.
struct FilterSpelling {
    // The address of the library's pointer, read when a filter name is looked up. The table thus
    // does not depend on what the pointer held while static data was being initialized.
    const char *const *name;
    // Rows with fewer than eight spellings are padded with null, which the search skips. The last
    // row fills all eight places, so a ninth spelling needs a larger array.
    const char *spellings[8];
};
const FilterSpelling kFilterSpellings[] = {
    {&DDS_SQLFILTER_NAME, {"DDS_SQLFILTER_NAME", "SQLFILTER_NAME", "DDS_SQL_FILTER_NAME", "SQL_FILTER_NAME"}},
    {&DDS_STRINGMATCHFILTER_NAME,
     {"DDS_STRINGMATCHFILTER_NAME", "STRINGMATCHFILTER_NAME", "DDS_STRINGMATCH_FILTER_NAME",
      "STRINGMATCH_FILTER_NAME"}},
    {&DDS_PRIFILTER_NAME,
     {"DDS_PRIFILTER_NAME", "PRIFILTER_NAME", "DDS_PRI_FILTER_NAME", "PRI_FILTER_NAME", "DDS_PRIORITYFILTER_NAME",
      "PRIORITYFILTER_NAME", "DDS_PRIORITY_FILTER_NAME", "PRIORITY_FILTER_NAME"}},
};
const char *filterNameOf(const char *text) {
    // Compares without regard to case, so "sql_filter_name" gives the value of DDS_SQLFILTER_NAME.
    // Text that matches no spelling is returned unchanged, which lets the name of a custom filter
    // pass through. The result points either at library data or at the caller's text, so it must
    // be copied before that text goes away.
    for (const FilterSpelling &f : kFilterSpellings) {
        for (const char *spelling : f.spellings) {
            if (spelling != nullptr && strcasecmp(spelling, text) == 0) {
                return *f.name;
            }
        }
    }
    return text;
}

// Passing builtinFilterName for "filter_name" has two effects in readLeaf: it tells whether the
// string held now is a shared constant, and the comparison with this very function turns on the
// translation of builtin spellings. Swapping in an equivalent predicate would silently lose the
// second effect.
const Field kMultiChannelFields[] = {
    ddsqos::custom(QOS_FIELD(DDS_MultiChannelQosPolicy, channels), kListField),
    ddsqos::string(QOS_FIELD(DDS_MultiChannelQosPolicy, filter_name), 0, builtinFilterName),
};
const Policy kMultiChannel =
    ddsqos::makePolicy("multi_channel", kMultiChannelFields, nullptr, sizeof(DDS_MultiChannelQosPolicy));

const Field kEndpointGroupFields[] = {
    ddsqos::string(QOS_FIELD(DDS_EndpointGroup_t, role_name)),
    ddsqos::number(QOS_FIELD(DDS_EndpointGroup_t, quorum_count)),
};
const Policy kEndpointGroup =
    ddsqos::makePolicy("endpoint_group", kEndpointGroupFields, nullptr, sizeof(DDS_EndpointGroup_t));

const Field kDiscoveryFields[] = {
    ddsqos::custom(QOS_FIELD(DDS_DiscoveryQosPolicy, enabled_transports), kListField),
    ddsqos::custom(QOS_FIELD(DDS_DiscoveryQosPolicy, initial_peers), kListField),
    ddsqos::custom(QOS_FIELD(DDS_DiscoveryQosPolicy, multicast_receive_addresses), kListField),
    ddsqos::number(QOS_FIELD(DDS_DiscoveryQosPolicy, metatraffic_transport_priority)),
    ddsqos::boolean(QOS_FIELD(DDS_DiscoveryQosPolicy, accept_unknown_peers)),
    ddsqos::boolean(QOS_FIELD(DDS_DiscoveryQosPolicy, enable_endpoint_discovery)),
};
// All three lists of this policy are lists of strings, and noteDiscoveryList tells them apart by
// their offset in the structure. The order of the fields in the table therefore does not matter to
// it.
const Policy kDiscovery = ddsqos::makePolicy("discovery", kDiscoveryFields, nullptr, sizeof(DDS_DiscoveryQosPolicy));

// The discovery plug-in mask, which the configuration's table leaves to
// its hand-written save.
const ddsqos::FieldOps kMaskField = {sizeof(DDS_UnsignedLong), nullptr, nullptr, nullptr, nullptr};
// fieldFrame falls back to this field when the discovery configuration's own table does not know
// the tag. Its offset is relative to that policy, so it is added to the parent frame's address
// just like an offset from the table.
const Field kDiscoveryPluginsField =
    ddsqos::custom(QOS_FIELD(DDS_DiscoveryConfigQosPolicy, builtin_discovery_plugins), kMaskField);

const Field kMetricSelectionFields[] = {
    ddsqos::string(QOS_FIELD(DDS_MonitoringMetricSelection, resource_selection)),
    ddsqos::custom(QOS_FIELD(DDS_MonitoringMetricSelection, enabled_metrics_selection), kListField),
    ddsqos::custom(QOS_FIELD(DDS_MonitoringMetricSelection, disabled_metrics_selection), kListField),
};
const Policy kMetricSelection = ddsqos::makePolicy("metric_selection", kMetricSelectionFields, nullptr,
                                                   sizeof(DDS_MonitoringMetricSelection));

const Field kTransportBuiltinFields[] = {
    ddsqos::custom(QOS_FIELD(DDS_TransportBuiltinQosPolicy, mask), kMaskField)};
// fieldFrame recognizes this policy by the table's address and then accepts the builtin transport
// blocks beside "mask". A copy of the table would read "mask" but refuse the blocks.
const Policy kTransportBuiltin = ddsqos::makePolicy("transport_builtin", kTransportBuiltinFields, nullptr,
                                                    sizeof(DDS_TransportBuiltinQosPolicy));

const Field kMappingFunctionFields[] = {
    ddsqos::string(QOS_FIELD(DDS_TransportMulticastMappingFunction_t, dll)),
    ddsqos::string(QOS_FIELD(DDS_TransportMulticastMappingFunction_t, function_name)),
};
const Policy kMappingFunction = ddsqos::makePolicy("mapping_function", kMappingFunctionFields, nullptr,
                                                   sizeof(DDS_TransportMulticastMappingFunction_t));
const Field kMappingFields[] = {
    ddsqos::string(QOS_FIELD(DDS_TransportMulticastMapping_t, addresses)),
    ddsqos::string(QOS_FIELD(DDS_TransportMulticastMapping_t, topic_expression)),
    ddsqos::nested(QOS_FIELD(DDS_TransportMulticastMapping_t, mapping_function), kMappingFunction),
};
// The start of an element compares a frame's table with the address of this object to allow an
// "element" child inside "addresses". Every reader of a mapping must therefore go on using this
// one object.
const Policy kMapping =
    ddsqos::makePolicy("multicast_mapping_element", kMappingFields, nullptr, sizeof(DDS_TransportMulticastMapping_t));
const Field kMulticastMappingFields[] = {
    ddsqos::custom(QOS_FIELD(DDS_TransportMulticastMappingQosPolicy, value), kListField)};
const Policy kMulticastMapping = ddsqos::makePolicy("multicast_mapping", kMulticastMappingFields, nullptr,
                                                    sizeof(DDS_TransportMulticastMappingQosPolicy));

const Field kPropertyFields[] = {ddsqos::custom(QOS_FIELD(DDS_PropertyQosPolicy, value), kListField)};
const Policy kProperty = ddsqos::makePolicy("property", kPropertyFields, nullptr, sizeof(DDS_PropertyQosPolicy));
const Field kDataTagFields[] = {ddsqos::custom(QOS_FIELD(DDS_DataTagQosPolicy, tags), kListField)};
const Policy kDataTags = ddsqos::makePolicy("data_tags", kDataTagFields, nullptr, sizeof(DDS_DataTagQosPolicy));

const ListDesc kStrings = {&kStringSeqOps, Item::String, nullptr, kCopyStringSeq};
const ListDesc kLongs = {&kLongSeqOps, Item::Long, nullptr, kCopyLongSeq};
const ListDesc kRepresentationIds = {&kIdSeqOps, Item::RepresentationId, nullptr, kCopyDataRepresentationIdSeq};
// The copy kind here is not put to use: the end of such a list adds no entry. The ids lie inside a
// settings record whose surrounding list is recorded and copied as a whole.
const ListDesc kEncapsulationIds = {&kEncapsulationIdSeqOps, Item::EncapsulationId, nullptr, kCopyField};
const ListDesc kUnicastList = {&kUnicastSeqOps, Item::Record, &kUnicastSettings, kCopyTransportUnicastSettingsSeq};
const ListDesc kMulticastList = {&kMulticastSeqOps, Item::Record, &kMulticastSettings,
                                 kCopyTransportMulticastSettingsSeq};
const ListDesc kEncapsulationList = {&kEncapsulationSeqOps, Item::Record, &kEncapsulationSettings,
                                     kCopyTransportEncapsulationSettingsSeq};
const ListDesc kChannelList = {&kChannelSeqOps, Item::Record, &kChannel, kCopyChannelSettingsSeq};
const ListDesc kGroupList = {&kEndpointGroupSeqOps, Item::Record, &kEndpointGroup, kCopyEndpointGroupSeq};
const ListDesc kMetricsList = {&kMetricSelectionSeqOps, Item::Record, &kMetricSelection, kCopyMetricSelectionSeq};
const ListDesc kMappingList = {&kMappingSeqOps, Item::Record, &kMapping, kCopyTransportMulticastMappingSeq};
// Unlike the other lists, this one and the tag list are recorded once per pair, with the pair's
// index as the entry's size, so that a derived QoS can override a single name and keep the rest.
const ListDesc kPropertyList = {&kPropertySeqOps, Item::NameValue, nullptr, kCopyProperty};
const ListDesc kTagList = {&kTagSeqOps, Item::NameValue, nullptr, kCopyTagSeq};

// The list fields: the record (or policy) table's tag, or NULL for any,
// and the field's tag.
struct ListField {
    // Compared with the tag of the table that holds the field, ignoring case. Null suits a field
    // name that means the same list wherever it occurs, such as "transports".
    const char *table;
    const char *field;
    const ListDesc *list;
};
// listOf takes the first row that matches both columns. The table column is needed because "value"
// names several kinds of list: under "unicast" it holds records, under "representation" ids and
// under "property" pairs. A custom field without a row here is not read as a list, and specialOf
// then decides whether it can be read at all.
const ListField kListFields[] = {
    {nullptr, "transports", &kStrings},
    {nullptr, "cpu_list", &kLongs},
    {nullptr, "encapsulations", &kEncapsulationIds},
    {"partition", "name", &kStrings},
    {"transport_selection", "enabled_transports", &kStrings},
    {"representation", "value", &kRepresentationIds},
    {"unicast", "value", &kUnicastList},
    {"multicast", "value", &kMulticastList},
    {"channel_settings", "multicast_settings", &kMulticastList},
    {"encapsulation", "value", &kEncapsulationList},
    {"multi_channel", "channels", &kChannelList},
    {"availability", "required_matched_endpoint_groups", &kGroupList},
    {"property", "value", &kPropertyList},
    {"telemetry_data", "metrics", &kMetricsList},
    {"multicast_mapping", "value", &kMappingList},
    {"profile", "string_profile", &kStrings},
    {"profile", "url_profile", &kStrings},
    {"profile", "string_profile_dtd", &kStrings},
    {"discovery", "enabled_transports", &kStrings},
    {"discovery", "initial_peers", &kStrings},
    {"discovery", "multicast_receive_addresses", &kStrings},
    {"data_tags", "tags", &kTagList},
    {nullptr, "enabled_metrics_selection", &kStrings},
    {nullptr, "disabled_metrics_selection", &kStrings},
    {nullptr, "collector_initial_peers", &kStrings},
};

// The three counts of an allocation settings record, read as a record.
const Field kAllocationFields[] = {
    ddsqos::number(QOS_FIELD(DDS_AllocationSettings_t, initial_count), ddsqos::kLengthNames),
    ddsqos::number(QOS_FIELD(DDS_AllocationSettings_t, max_count), ddsqos::kLengthNames),
    ddsqos::number(QOS_FIELD(DDS_AllocationSettings_t, incremental_count), ddsqos::kLengthNames),
};
const DDS_AllocationSettings_t kAllocationDefault = {0, 0, 0};
// This record has no tag, because it describes the inside of many differently named fields. That
// does no harm in listOf, which returns before looking at the table's tag when a field is a plain
// number, as all three are here.
const Policy kAllocation =
    ddsqos::makePolicy(nullptr, kAllocationFields, &kAllocationDefault, sizeof(DDS_AllocationSettings_t));

const Field kSequenceNumberFields[] = {
    ddsqos::number(QOS_FIELD(DDS_SequenceNumber_t, high)),
    ddsqos::unsignedNumber(QOS_FIELD(DDS_SequenceNumber_t, low)),
};
const DDS_SequenceNumber_t kSequenceNumberDefault = {0, 0};
// The two halves are separate elements with separate ranges: "high" is read as a signed and "low"
// as an unsigned 32-bit number, so the text 4294967295 is accepted for "low" and refused for
// "high".
const Policy kSequenceNumber =
    ddsqos::makePolicy(nullptr, kSequenceNumberFields, &kSequenceNumberDefault, sizeof(DDS_SequenceNumber_t));

// A GUID is written as a record whose "value" holds its sixteen octets (or
// the automatic GUID's name); the value is read by its own rule.
const ddsqos::FieldOps kGuidValueOps = {sizeof(DDS_GUID_t), nullptr, nullptr, nullptr, nullptr};
// The single field starts at offset 0 and spans the whole GUID, so the address of the "value"
// element is also the address of the record. specialOf recognizes it by the address of its
// operations.
const Field kGuidFields[] = {ddsqos::custom("value", 0, kGuidValueOps)};
const Policy kGuidRecord = ddsqos::makePolicy(nullptr, kGuidFields, &DDS_GUID_AUTO, sizeof(DDS_GUID_t));

// ---- Rows -----------------------------------------------------------------------

constexpr std::int32_t NO = -1;
// These shorten the seven offsets of a row, whose order is participant, topic, publisher,
// subscriber, writer, reader, factory. The number of the QoS kind indexes that array, so an offset
// in the wrong column would make the reader write into another policy's memory.
#define P_(M) static_cast<std::int32_t>(offsetof(DDS_DomainParticipantQos, M))
#define T_(M) static_cast<std::int32_t>(offsetof(DDS_TopicQos, M))
#define PUB_(M) static_cast<std::int32_t>(offsetof(DDS_PublisherQos, M))
#define SUB_(M) static_cast<std::int32_t>(offsetof(DDS_SubscriberQos, M))
#define W_(M) static_cast<std::int32_t>(offsetof(DDS_DataWriterQos, M))
#define R_(M) static_cast<std::int32_t>(offsetof(DDS_DataReaderQos, M))
#define F_(M) static_cast<std::int32_t>(offsetof(DDS_DomainParticipantFactoryQos, M))
// Gives a function that returns the table rather than the table's address itself, which suits the
// shared tables of the other module and, through LOCAL, the ones defined above alike.
#define TABLE(NAME) [] { return &ddsqos::tables::NAME; }
#define LOCAL(NAME) [] { return &NAME; }
// A policy of the topic and both endpoints.
#define TWR(M) {NO, T_(M), NO, NO, W_(M), R_(M), NO}

// A tag may have several rows when kinds store different structures under one name. For "protocol"
// in a data writer, the first two rows hold NO in the writer's column and the third is taken. No
// kind may hold an offset in two rows of one tag, since policyFrame stops at the first. Entries
// refer to a row by its index here, so the array must stay fixed while entries exist.
const PolicyRow kRows[] = {
    {"durability", DDS_DURABILITY_QOS_POLICY_ID, TABLE(durability), TWR(durability)},
    {"durability_service", DDS_DURABILITYSERVICE_QOS_POLICY_ID, TABLE(durabilityService),
     {NO, T_(durability_service), NO, NO, W_(durability_service), NO, NO}},
    {"deadline", DDS_DEADLINE_QOS_POLICY_ID, TABLE(deadline), TWR(deadline)},
    {"availability", DDS_AVAILABILITY_QOS_POLICY_ID, TABLE(availability),
     {NO, NO, NO, NO, W_(availability), R_(availability), NO}},
    {"latency_budget", DDS_LATENCYBUDGET_QOS_POLICY_ID, TABLE(latencyBudget), TWR(latency_budget)},
    {"liveliness", DDS_LIVELINESS_QOS_POLICY_ID, TABLE(liveliness), TWR(liveliness)},
    {"reliability", DDS_RELIABILITY_QOS_POLICY_ID, TABLE(reliability), TWR(reliability)},
    {"destination_order", DDS_DESTINATIONORDER_QOS_POLICY_ID, TABLE(destinationOrder), TWR(destination_order)},
    {"history", DDS_HISTORY_QOS_POLICY_ID, TABLE(history), TWR(history)},
    {"resource_limits", DDS_RESOURCELIMITS_QOS_POLICY_ID, TABLE(resourceLimits), TWR(resource_limits)},
    {"resource_limits", DDS_DOMAINPARTICIPANTRESOURCELIMITS_QOS_POLICY_ID, TABLE(participantResourceLimits),
     {P_(resource_limits), NO, NO, NO, NO, NO, NO}},
    {"resource_limits", DDS_SYSTEMRESOURCELIMITS_QOS_POLICY_ID, TABLE(systemResourceLimits),
     {NO, NO, NO, NO, NO, NO, F_(resource_limits)}},
    {"transport_priority", DDS_TRANSPORTPRIORITY_QOS_POLICY_ID, LOCAL(kTransportPriority), TWR(transport_priority)},
    {"lifespan", DDS_LIFESPAN_QOS_POLICY_ID, TABLE(lifespan), {NO, T_(lifespan), NO, NO, W_(lifespan), NO, NO}},
    {"user_data", DDS_USERDATA_QOS_POLICY_ID, TABLE(userData),
     {P_(user_data), NO, NO, NO, W_(user_data), R_(user_data), NO}},
    {"ownership", DDS_OWNERSHIP_QOS_POLICY_ID, TABLE(ownership), TWR(ownership)},
    {"ownership_strength", DDS_OWNERSHIPSTRENGTH_QOS_POLICY_ID, TABLE(ownershipStrength),
     {NO, NO, NO, NO, W_(ownership_strength), NO, NO}},
    {"writer_data_lifecycle", DDS_WRITERDATALIFECYCLE_QOS_POLICY_ID, TABLE(writerDataLifecycle),
     {NO, NO, NO, NO, W_(writer_data_lifecycle), NO, NO}},
    {"writer_resource_limits", DDS_DATAWRITERRESOURCELIMITS_QOS_POLICY_ID, TABLE(writerResourceLimits),
     {NO, NO, NO, NO, W_(writer_resource_limits), NO, NO}},
    {"transfer_mode", DDS_DATAWRITERTRANSFERMODE_QOS_POLICY_ID, TABLE(transferMode),
     {NO, NO, NO, NO, W_(transfer_mode), NO, NO}},
    {"protocol", DDS_DOMAINPARTICIPANTPROTOCOL_QOS_POLICY_ID, TABLE(participantProtocol),
     {P_(protocol), NO, NO, NO, NO, NO, NO}},
    {"protocol", DDS_TOPICPROTOCOL_QOS_POLICY_ID, TABLE(groupProtocol),
     {NO, T_(protocol), PUB_(protocol), SUB_(protocol), NO, NO, NO}},
    {"protocol", DDS_DATAWRITERPROTOCOL_QOS_POLICY_ID, TABLE(dataWriterProtocol),
     {NO, NO, NO, NO, W_(protocol), NO, NO}},
    {"protocol", DDS_DATAREADERPROTOCOL_QOS_POLICY_ID, TABLE(dataReaderProtocol),
     {NO, NO, NO, NO, NO, R_(protocol), NO}},
    {"publish_mode", DDS_PUBLISHMODE_QOS_POLICY_ID, TABLE(publishMode), {NO, NO, NO, NO, W_(publish_mode), NO, NO}},
    {"batch", DDS_BATCH_QOS_POLICY_ID, TABLE(batch), {NO, NO, NO, NO, W_(batch), NO, NO}},
    {"publication_name", DDS_ENTITYNAME_QOS_POLICY_ID, TABLE(entityName),
     {NO, NO, NO, NO, W_(publication_name), NO, NO}},
    {"subscription_name", DDS_ENTITYNAME_QOS_POLICY_ID, TABLE(entityName),
     {NO, NO, NO, NO, NO, R_(subscription_name), NO}},
    {"publisher_name", DDS_ENTITYNAME_QOS_POLICY_ID, TABLE(entityName), {NO, NO, PUB_(publisher_name), NO, NO, NO, NO}},
    {"subscriber_name", DDS_ENTITYNAME_QOS_POLICY_ID, TABLE(entityName),
     {NO, NO, NO, SUB_(subscriber_name), NO, NO, NO}},
    {"participant_name", DDS_ENTITYNAME_QOS_POLICY_ID, TABLE(entityName),
     {P_(participant_name), NO, NO, NO, NO, NO, NO}},
    {"type_support", DDS_TYPESUPPORT_QOS_POLICY_ID, TABLE(typeSupport),
     {P_(type_support), NO, NO, NO, W_(type_support), R_(type_support), NO}},
    {"topic_query_dispatch", DDS_TOPICQUERYDISPATCH_QOS_POLICY_ID, TABLE(topicQueryDispatch),
     {NO, NO, NO, NO, W_(topic_query_dispatch), NO, NO}},
    {"representation", DDS_DATA_REPRESENTATION_QOS_POLICY_ID, TABLE(representation), TWR(representation)},
    {"time_based_filter", DDS_TIMEBASEDFILTER_QOS_POLICY_ID, TABLE(timeBasedFilter),
     {NO, NO, NO, NO, NO, R_(time_based_filter), NO}},
    {"reader_data_lifecycle", DDS_READERDATALIFECYCLE_QOS_POLICY_ID, TABLE(readerDataLifecycle),
     {NO, NO, NO, NO, NO, R_(reader_data_lifecycle), NO}},
    {"reader_resource_limits", DDS_DATAREADERRESOURCELIMITS_QOS_POLICY_ID, TABLE(readerResourceLimits),
     {NO, NO, NO, NO, NO, R_(reader_resource_limits), NO}},
    {"type_consistency", DDS_TYPE_CONSISTENCY_ENFORCEMENT_QOS_POLICY_ID, TABLE(typeConsistency),
     {NO, NO, NO, NO, NO, R_(type_consistency), NO}},
    {"entity_factory", DDS_ENTITYFACTORY_QOS_POLICY_ID, TABLE(entityFactory),
     {P_(entity_factory), NO, PUB_(entity_factory), SUB_(entity_factory), NO, NO, F_(entity_factory)}},
    {"wire_protocol", DDS_WIREPROTOCOL_QOS_POLICY_ID, TABLE(wireProtocol), {P_(wire_protocol), NO, NO, NO, NO, NO, NO}},
    {"event", DDS_EVENT_QOS_POLICY_ID, TABLE(event), {P_(event), NO, NO, NO, NO, NO, NO}},
    {"receiver_pool", DDS_RECEIVERPOOL_QOS_POLICY_ID, TABLE(receiverPool), {P_(receiver_pool), NO, NO, NO, NO, NO, NO}},
    {"database", DDS_DATABASE_QOS_POLICY_ID, TABLE(database), {P_(database), NO, NO, NO, NO, NO, NO}},
    {"partition", DDS_PARTITION_QOS_POLICY_ID, TABLE(partition),
     {P_(partition), NO, PUB_(partition), SUB_(partition), NO, NO, NO}},
    {"topic_data", DDS_TOPICDATA_QOS_POLICY_ID, TABLE(topicData), {NO, T_(topic_data), NO, NO, NO, NO, NO}},
    {"presentation", DDS_PRESENTATION_QOS_POLICY_ID, TABLE(presentation),
     {NO, NO, PUB_(presentation), SUB_(presentation), NO, NO, NO}},
    {"group_data", DDS_GROUPDATA_QOS_POLICY_ID, TABLE(groupData),
     {NO, NO, PUB_(group_data), SUB_(group_data), NO, NO, NO}},
    {"asynchronous_publisher", DDS_ASYNCHRONOUSPUBLISHER_QOS_POLICY_ID, TABLE(asynchronousPublisher),
     {NO, NO, PUB_(asynchronous_publisher), NO, NO, NO, NO}},
    {"service", DDS_SERVICE_QOS_POLICY_ID, TABLE(service),
     {P_(service), NO, NO, NO, W_(service), R_(service), NO}},
    {"discovery", DDS_DISCOVERY_QOS_POLICY_ID, LOCAL(kDiscovery), {P_(discovery), NO, NO, NO, NO, NO, NO}},
    {"user_object", DDS_USEROBJECT_QOS_POLICY_ID, TABLE(userObject), {P_(user_object), NO, NO, NO, NO, NO, NO}},
    {"discovery_config", DDS_DISCOVERYCONFIG_QOS_POLICY_ID, TABLE(discoveryConfig),
     {P_(discovery_config), NO, NO, NO, NO, NO, NO}},
    {"multicast_mapping", DDS_TRANSPORTMULTICASTMAPPING_QOS_POLICY_ID, LOCAL(kMulticastMapping),
     {P_(multicast_mapping), NO, NO, NO, NO, NO, NO}},
    {"profile", DDS_PROFILE_QOS_POLICY_ID, TABLE(profile), {NO, NO, NO, NO, NO, NO, F_(profile)}},
    {"transport_builtin", DDS_TRANSPORTBUILTIN_QOS_POLICY_ID, LOCAL(kTransportBuiltin),
     {P_(transport_builtin), NO, NO, NO, NO, NO, NO}},
    {"transport_selection", DDS_TRANSPORTSELECTION_QOS_POLICY_ID, LOCAL(kSelection),
     {NO, NO, NO, NO, W_(transport_selection), R_(transport_selection), NO}},
    {"unicast", DDS_TRANSPORTUNICAST_QOS_POLICY_ID, LOCAL(kUnicast), {NO, NO, NO, NO, W_(unicast), R_(unicast), NO}},
    {"default_unicast", DDS_TRANSPORTUNICAST_QOS_POLICY_ID, LOCAL(kUnicast),
     {P_(default_unicast), NO, NO, NO, NO, NO, NO}},
    {"multicast", DDS_TRANSPORTMULTICAST_QOS_POLICY_ID, LOCAL(kMulticast), {NO, NO, NO, NO, NO, R_(multicast), NO}},
    {"encapsulation", DDS_TRANSPORTENCAPSULATION_QOS_POLICY_ID, LOCAL(kEncapsulation),
     {NO, NO, NO, NO, W_(encapsulation), R_(encapsulation), NO}},
    {"multi_channel", DDS_MULTICHANNEL_QOS_POLICY_ID, LOCAL(kMultiChannel),
     {NO, NO, NO, NO, W_(multi_channel), NO, NO}},
    {"property", DDS_PROPERTY_QOS_POLICY_ID, LOCAL(kProperty),
     {P_(property), NO, NO, NO, W_(property), R_(property), NO}},
    {"data_tags", DDS_DATATAG_QOS_POLICY_ID, LOCAL(kDataTags), {NO, NO, NO, NO, W_(data_tags), R_(data_tags), NO}},
    {"logging", DDS_LOGGING_QOS_POLICY_ID, TABLE(logging), {NO, NO, NO, NO, NO, NO, F_(logging)}},
    {"monitoring", DDS_MONITORING_QOS_POLICY_ID, TABLE(monitoring), {NO, NO, NO, NO, NO, NO, F_(monitoring)}},
};

#undef TWR
#undef LOCAL
#undef TABLE
#undef F_
#undef R_
#undef W_
#undef SUB_
#undef PUB_
#undef T_
#undef P_

// record() casts the row index to 8 bits without a check, so the 256th row would have its entries
// replayed on the wrong policy. This turns that into a build error.
static_assert(sizeof(kRows) / sizeof(kRows[0]) < 256, "entries name their row in 8 bits");

const char *const kMethod = "DDS_XMLQos_on_end_tag";

// The size of a name/value entry that drops the inherited pairs.
constexpr std::size_t kDropInherited = 0xffff;

const char *kindName(unsigned kind) { return DDS_XML_QOS_KIND_NAMES[kind]; }

// ---- Values ---------------------------------------------------------------------

// A 32-bit integer in the C locale: optional sign, decimal digits or 0x and
// hexadecimal digits, nothing else. False when it does not fit.
bool parseInteger(const char *text, bool isUnsigned, DDS_Long *out) {
    // Shared by signed, unsigned and hexadecimal fields. The result is written just before
    // returning true, so a refused text leaves the caller's value alone. Blanks are not skipped,
    // and a leading zero does not mean octal: "010" is ten.
    const char *p = text;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    unsigned base = 10;
    // A bare "0x" passes this test and is then refused by the check for an empty rest, as is a
    // sign that stands alone.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    if (*p == '\0') {
        return false;
    }
    unsigned long long value = 0;
    for (; *p != '\0'; ++p) {
        unsigned digit;
        if (*p >= '0' && *p <= '9') {
            digit = static_cast<unsigned>(*p - '0');
        } else if (base == 16 && *p >= 'a' && *p <= 'f') {
            digit = static_cast<unsigned>(*p - 'a' + 10);
        } else if (base == 16 && *p >= 'A' && *p <= 'F') {
            digit = static_cast<unsigned>(*p - 'A' + 10);
        } else {
            return false;
        }
        // The range is checked after each digit. The value is at most 0xffffffff before the step,
        // so multiplying by 16 and adding 15 cannot overflow 64 bits, however long the text is.
        value = value * base + digit;
        if (value > 0xffffffffULL) {
            return false;
        }
    }
    // Hexadecimal text gives a bit pattern even for a signed field, so "0xffffffff" is stored as
    // -1 there. A minus sign is accepted in this branch for zero alone: "-0" reads and "-1" is
    // refused.
    if (isUnsigned || base == 16) {
        if (negative && value != 0) {
            return false;
        }
        *out = static_cast<DDS_Long>(static_cast<DDS_UnsignedLong>(value));
        return true;
    }
    // The negative side reaches one further than the positive side: "-2147483648" fits and
    // "2147483648" does not. The negation below is done in 64 bits, because that magnitude has no
    // positive 32-bit form.
    if (negative ? value > 0x80000000ULL : value > 0x7fffffffULL) {
        return false;
    }
    *out = negative ? static_cast<DDS_Long>(-static_cast<long long>(value)) : static_cast<DDS_Long>(value);
    return true;
}

// A name of the table: as written, with or without the "DDS_" prefix, in
// any letter case.
bool lookupName(const ddsqos::NamedValue *names, std::size_t count, const char *text, DDS_Long *out) {
    // The prefix is dropped from both the text and the table's name, so
    // "dds_xcdr_data_representation" finds "XCDR_DATA_REPRESENTATION". The first match wins. With
    // a count of zero the names are not touched, which lets fields without names call this as
    // well.
    const char *bare = strncasecmp(text, "DDS_", 4) == 0 ? text + 4 : text;
    for (std::size_t i = 0; i < count; ++i) {
        const char *name = names[i].name;
        const char *nameBare = strncasecmp(name, "DDS_", 4) == 0 ? name + 4 : name;
        if (strcasecmp(nameBare, bare) == 0) {
            *out = names[i].value;
            return true;
        }
    }
    return false;
}

// Signed fields also take the constants of the signed text conversion
// (the thread priorities, THREAD_STACK_SIZE_DEFAULT, LENGTH_UNLIMITED, ...)
// after their own names, so that every signed element reads the same texts.
bool signedConstant(const char *text, DDS_Long *out) {
    // The shared conversion works in 64 bits and the field takes the 32-bit cast of its result.
    // readLeaf asks here last, and for Kind::Long alone, so a field's own name with the same
    // spelling is found first.
    DDS_LongLong value = 0;
    if (!DDS_XMLHelper_parseLongI(text, &value)) {
        return false;
    }
    *out = static_cast<DDS_Long>(value);
    return true;
}

// Bridges the helper's bool and the DDS boolean type, which need not have the same size. The
// output is left alone when the text is refused.
bool parseBoolean(const char *text, DDS_Boolean *out) {
    bool value = false;
    if (!DDS_XMLHelper_parseBooleanI(text, &value)) {
        return false;
    }
    *out = value ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    return true;
}

// A 32-bit field of an enumerated kind written through a text function:
// the value whose text the text is.
bool lookupText(const Field &f, const char *text, DDS_Long *out) {
    // The field offers just a function from value to text, so the reverse is found by trying the
    // values 0 to 63. Values without a text are skipped, which allows gaps in the enumeration. An
    // enumerator from 64 upward would not be found by this search.
    for (DDS_Long v = 0; v < 64; ++v) {
        const char *name = f.text(v);
        if (name != nullptr && strcasecmp(name, text) == 0) {
            *out = v;
            return true;
        }
    }
    return false;
}

// Tries the symbolic names first and a number second. INFINITE and INFINITY are two spellings of
// one value for each half. On failure the output may already hold a rejected number, so the caller
// must look at the result before using it.
bool parseDurationPart(unsigned part, const char *text, DDS_Long *out) {
    static const ddsqos::NamedValue kSec[] = {{DDS_DURATION_INFINITE_SEC_VALUE, "DURATION_INFINITE_SEC"},
                                              {DDS_DURATION_INFINITE_SEC_VALUE, "DURATION_INFINITY_SEC"},
                                              {0, "DURATION_ZERO_SEC"},
                                              {DDS_DURATION_AUTO_SEC, "DURATION_AUTO_SEC"}};
    static const ddsqos::NamedValue kNanosec[] = {
        {static_cast<DDS_Long>(DDS_DURATION_INFINITE_NSEC_VALUE), "DURATION_INFINITE_NSEC"},
        {static_cast<DDS_Long>(DDS_DURATION_INFINITE_NSEC_VALUE), "DURATION_INFINITY_NSEC"},
        {0, "DURATION_ZERO_NSEC"},
        {static_cast<DDS_Long>(DDS_DURATION_AUTO_NSEC), "DURATION_AUTO_NSEC"}};
    // Seconds are signed: the automatic duration is saved as -1 seconds, and
    // whether a duration suits its policy is the QoS check's to say.
    if (part == 0) {
        return lookupName(kSec, std::size(kSec), text, out) || parseInteger(text, false, out);
    }
    if (lookupName(kNanosec, std::size(kNanosec), text, out)) {
        return true;
    }
    // A plain number must be below one second: 999999999 is accepted and 1000000000 refused. The
    // one larger value allowed is the infinite marker, so that a duration saved as a number reads
    // back.
    return parseInteger(text, true, out) &&
           (static_cast<DDS_UnsignedLong>(*out) < 1000000000u ||
            static_cast<DDS_UnsignedLong>(*out) == DDS_DURATION_INFINITE_NSEC_VALUE);
}

// ---- Fields that are not plain values --------------------------------------------

const ListDesc *listOf(const Policy &table, const Field &f) {
    // Plain kinds are turned away before any tag is compared, so a number that happens to be
    // called "value" or "name" is not taken for a list.
    if (f.kind != Kind::Custom) {
        return nullptr;
    }
    for (const ListField &l : kListFields) {
        if (DDS_XMLTag_equalsIgnoringCaseI(f.tag, l.field) && (l.table == nullptr || DDS_XMLTag_equalsIgnoringCaseI(table.tag, l.table))) {
            return l.list;
        }
    }
    return nullptr;
}

// ---- Values written by name through their own operations -----------------------------

bool fromMapping(const DDS_LoggingQosPolicyStringMapping *table, const char *text, DDS_Long *out) {
    // The mapping ends with an entry whose name is null. The "DDS_" prefix is stripped from the
    // text alone, so the names in the mapping are matched as they stand.
    const char *bare = strncasecmp(text, "DDS_", 4) == 0 ? text + 4 : text;
    for (; table->name != nullptr; ++table) {
        if (strcasecmp(table->name, bare) == 0) {
            *out = table->value;
            return true;
        }
    }
    return false;
}

// The unnamed parameters are there so that this function fits the parse pointer of NamedField,
// which the mask parsers need in full.
bool parseVerbosity(const char *text, const char *, DDS_Long *out, OVXXMLContext *) {
    return fromMapping(DDS_LoggingQosPolicy_g_VerbosityStringMapping, text, out);
}
bool parseCategory(const char *text, const char *, DDS_Long *out, OVXXMLContext *) {
    return fromMapping(DDS_LoggingQosPolicy_g_CategoryStringMapping, text, out);
}
bool parsePrintFormat(const char *text, const char *, DDS_Long *out, OVXXMLContext *) {
    return fromMapping(DDS_LoggingQosPolicy_g_PrintFormatStringMapping, text, out);
}

bool parseAutoIdKind(const char *text, const char *, DDS_Long *out, OVXXMLContext *) {
    static const ddsqos::NamedValue kKinds[] = {
        {DDS_RTPS_AUTO_ID_FROM_IP, "RTPS_AUTO_ID_FROM_IP"},
        {DDS_RTPS_AUTO_ID_FROM_MAC, "RTPS_AUTO_ID_FROM_MAC"},
        {DDS_RTPS_AUTO_ID_FROM_UUID, "RTPS_AUTO_ID_FROM_UUID"},
    };
    // The count is written by hand and must follow the array above; a name added without raising
    // it would not be found.
    return lookupName(kKinds, 3, text, out);
}

bool parseReservedPortMask(const char *text, const char *tag, DDS_Long *out, OVXXMLContext *ctx) {
    // The number after each value matches how many spellings follow it. The default, 0x7, is the
    // union of the first three bits and leaves out user multicast, which is 0x8.
    static const DDS_XMLHelperMaskName kBits[] = {
        {0x1, 3, {"DDS_RTPS_RESERVED_PORT_BUILTIN_UNICAST", "RTPS_RESERVED_PORT_BUILTIN_UNICAST", "BUILTIN_UNICAST"}, 0},
        {0x2, 3, {"DDS_RTPS_RESERVED_PORT_BUILTIN_MULTICAST", "RTPS_RESERVED_PORT_BUILTIN_MULTICAST", "BUILTIN_MULTICAST"}, 0},
        {0x4, 3, {"DDS_RTPS_RESERVED_PORT_USER_UNICAST", "RTPS_RESERVED_PORT_USER_UNICAST", "USER_UNICAST"}, 0},
        {0x8, 3, {"DDS_RTPS_RESERVED_PORT_USER_MULTICAST", "RTPS_RESERVED_PORT_USER_MULTICAST", "USER_MULTICAST"}, 0},
        {static_cast<DDS_Long>(0xffffffffu), 3, {"DDS_RTPS_RESERVED_PORT_MASK_ALL", "RTPS_RESERVED_PORT_MASK_ALL", "MASK_ALL"}, 0},
        {0, 3, {"DDS_RTPS_RESERVED_PORT_MASK_NONE", "RTPS_RESERVED_PORT_MASK_NONE", "MASK_NONE"}, 0},
        {0x7, 3, {"DDS_RTPS_RESERVED_PORT_MASK_DEFAULT", "RTPS_RESERVED_PORT_MASK_DEFAULT", "MASK_DEFAULT"}, 0},
    };
    // Saving writes no name at all for an empty mask.
    if (*text == '\0') {
        *out = 0;
        return true;
    }
    return DDS_XMLHelper_get_bitmask_values(out, tag, text, kBits, sizeof(kBits) / sizeof(kBits[0]), ctx) != 0;
}

bool parseThreadMask(const char *text, const char *tag, DDS_Long *out, OVXXMLContext *ctx) {
    // The conversion can report trouble through its result or through the context, so both are
    // checked. An error that the context already carried makes this fail too.
    return DDS_XMLHelper_str_to_thread_settings_kind_mask(out, tag, text, ctx) != 0 && ctx->error == 0;
}

bool parseBuiltinChannels(const char *text, const char *tag, DDS_Long *out, OVXXMLContext *ctx) {
    static const DDS_XMLHelperMaskName kBits[] = {
        {DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL, 2,
         {"DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL", "DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL"}, 0},
        {DDS_DISCOVERYCONFIG_TYPE_LOOKUP_SERVICE_REQUEST_CHANNEL, 2,
         {"DDS_DISCOVERYCONFIG_TYPE_LOOKUP_SERVICE_REQUEST_CHANNEL", "DISCOVERYCONFIG_TYPE_LOOKUP_SERVICE_REQUEST_CHANNEL"}, 0},
        {DDS_DISCOVERYCONFIG_TYPE_LOOKUP_SERVICE_REPLY_CHANNEL, 2,
         {"DDS_DISCOVERYCONFIG_TYPE_LOOKUP_SERVICE_REPLY_CHANNEL", "DISCOVERYCONFIG_TYPE_LOOKUP_SERVICE_REPLY_CHANNEL"}, 0},
        {DDS_DISCOVERYCONFIG_TYPE_LOOKUP_SERVICE_CHANNEL, 2,
         {"DDS_DISCOVERYCONFIG_TYPE_LOOKUP_SERVICE_CHANNEL", "DISCOVERYCONFIG_TYPE_LOOKUP_SERVICE_CHANNEL"}, 0},
        {DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_ALL, 2,
         {"DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_ALL", "DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_ALL"}, 0},
        {DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_NONE, 2,
         {"DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_NONE", "DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_NONE"}, 0},
        {DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_DEFAULT, 2,
         {"DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_DEFAULT", "DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_DEFAULT"}, 0},
    };
    // Empty text gets no special treatment here, unlike in the parsers for the reserved ports and
    // the discovery plug-ins; it goes to the shared helper as it is.
    return DDS_XMLHelper_get_bitmask_values(out, tag, text, kBits, sizeof(kBits) / sizeof(kBits[0]), ctx) != 0;
}

bool parseDiscoveryPlugins(const char *text, const char *tag, DDS_Long *out, OVXXMLContext *ctx) {
    static const DDS_XMLHelperMaskName kBits[] = {
        {DDS_DISCOVERYCONFIG_BUILTIN_SPDP, 2, {"DDS_DISCOVERYCONFIG_BUILTIN_SPDP", "DISCOVERYCONFIG_BUILTIN_SPDP"}, 0},
        {DDS_DISCOVERYCONFIG_BUILTIN_SEDP, 2, {"DDS_DISCOVERYCONFIG_BUILTIN_SEDP", "DISCOVERYCONFIG_BUILTIN_SEDP"}, 0},
        {DDS_DISCOVERYCONFIG_BUILTIN_SDP, 3, {"DDS_DISCOVERYCONFIG_BUILTIN_SDP", "DISCOVERYCONFIG_BUILTIN_SDP", "SDP"}, 0},
        {DDS_DISCOVERYCONFIG_BUILTIN_EDS, 2, {"DDS_DISCOVERYCONFIG_BUILTIN_EDS", "DISCOVERYCONFIG_BUILTIN_EDS"}, 0},
        {DDS_DISCOVERYCONFIG_BUILTIN_DPSE, 2, {"DDS_DISCOVERYCONFIG_BUILTIN_DPSE", "DISCOVERYCONFIG_BUILTIN_DPSE"}, 0},
        {DDS_DISCOVERYCONFIG_BUILTIN_SPDP2, 2, {"DDS_DISCOVERYCONFIG_BUILTIN_SPDP2", "DISCOVERYCONFIG_BUILTIN_SPDP2"}, 0},
        {DDS_DISCOVERYCONFIG_BUILTIN_SDP2, 3, {"DDS_DISCOVERYCONFIG_BUILTIN_SDP2", "DISCOVERYCONFIG_BUILTIN_SDP2", "SDP2"}, 0},
        {DDS_DISCOVERYCONFIG_BUILTIN_PLUGIN_MASK_NONE, 2,
         {"DDS_DISCOVERYCONFIG_BUILTIN_PLUGIN_MASK_NONE", "DISCOVERYCONFIG_BUILTIN_PLUGIN_MASK_NONE"}, 0},
        {DDS_DISCOVERYCONFIG_BUILTIN_PLUGIN_MASK_DEFAULT, 2,
         {"DDS_DISCOVERYCONFIG_BUILTIN_PLUGIN_MASK_DEFAULT", "DISCOVERYCONFIG_BUILTIN_PLUGIN_MASK_DEFAULT"}, 0},
    };
    // Saving writes an empty element for a mask without the simple plug-ins.
    if (*text == '\0') {
        *out = 0;
        return true;
    }
    return DDS_XMLHelper_get_bitmask_values(out, tag, text, kBits, sizeof(kBits) / sizeof(kBits[0]), ctx) != 0;
}

bool parseBuiltinTransportMask(const char *text, const char *tag, DDS_Long *out, OVXXMLContext *ctx) {
    // Lists names for single transports and for whole masks side by side. INTRA is a known name
    // with the value 0, so it stands for no bit of its own.
    static const DDS_XMLHelperMaskName kBits[] = {
        {DDS_TRANSPORTBUILTIN_UDPv4, 3, {"DDS_TRANSPORTBUILTIN_UDPv4", "TRANSPORTBUILTIN_UDPv4", "UDPv4"}, 0},
        {DDS_TRANSPORTBUILTIN_UDPv4_WAN, 3, {"DDS_TRANSPORTBUILTIN_UDPv4_WAN", "TRANSPORTBUILTIN_UDPv4_WAN", "UDPv4_WAN"}, 0},
        {DDS_TRANSPORTBUILTIN_SHMEM, 3, {"DDS_TRANSPORTBUILTIN_SHMEM", "TRANSPORTBUILTIN_SHMEM", "SHMEM"}, 0},
        {DDS_TRANSPORTBUILTIN_UDPv6, 3, {"DDS_TRANSPORTBUILTIN_UDPv6", "TRANSPORTBUILTIN_UDPv6", "UDPv6"}, 0},
        {static_cast<DDS_Long>(DDS_TRANSPORTBUILTIN_MASK_ALL), 3,
         {"DDS_TRANSPORTBUILTIN_MASK_ALL", "TRANSPORTBUILTIN_MASK_ALL", "MASK_ALL"}, 0},
        {DDS_TRANSPORTBUILTIN_MASK_NONE, 3, {"DDS_TRANSPORTBUILTIN_MASK_NONE", "TRANSPORTBUILTIN_MASK_NONE", "MASK_NONE"}, 0},
        {DDS_TRANSPORTBUILTIN_MASK_DEFAULT, 3,
         {"DDS_TRANSPORTBUILTIN_MASK_DEFAULT", "TRANSPORTBUILTIN_MASK_DEFAULT", "MASK_DEFAULT"}, 0},
        {0, 1, {"INTRA", nullptr, nullptr}, 1},
    };
    return DDS_XMLHelper_get_bitmask_values(out, tag, text, kBits, sizeof(kBits) / sizeof(kBits[0]), ctx) != 0;
}

bool parseCompressionIds(const char *text, const char *tag, DDS_Long *out, OVXXMLContext *ctx) {
    static const DDS_XMLHelperMaskName kBits[] = {
        {DDS_COMPRESSION_ID_ZLIB, 3, {"DDS_COMPRESSION_ID_ZLIB", "COMPRESSION_ID_ZLIB", "ZLIB"}, 0},
        {DDS_COMPRESSION_ID_BZIP2, 3, {"DDS_COMPRESSION_ID_BZIP2", "COMPRESSION_ID_BZIP2", "BZIP2"}, 0},
        {DDS_COMPRESSION_ID_LZ4, 3, {"DDS_COMPRESSION_ID_LZ4", "COMPRESSION_ID_LZ4", "LZ4"}, 0},
        {static_cast<DDS_Long>(DDS_COMPRESSION_ID_MASK_ALL), 3,
         {"DDS_COMPRESSION_ID_MASK_ALL", "COMPRESSION_ID_MASK_ALL", "MASK_ALL"}, 0},
        {DDS_COMPRESSION_ID_MASK_NONE, 3, {"DDS_COMPRESSION_ID_MASK_NONE", "COMPRESSION_ID_MASK_NONE", "MASK_NONE"}, 0},
    };
    // Several algorithms may be named here, since a reader may accept more than one. The limit of
    // one for a data writer depends on the QoS kind, which this function does not know, so the end
    // of the element checks it.
    return DDS_XMLHelper_get_bitmask_values(out, tag, text, kBits, sizeof(kBits) / sizeof(kBits[0]), ctx) != 0;
}

// A value written by name: the record's tag (NULL: any) and the field's;
// oneBitInWriter: a data writer's QoS takes one bit of the mask at most.
struct NamedField {
    // Null matches the field in any record. A tag limits the row to one record, for a field name
    // that means different things in different places.
    const char *table;
    const char *field;
    // Returns false when the text is refused. The result is stored as 32 bits by storeLong, so it
    // suits just fields of that width.
    bool (*parse)(const char *text, const char *tag, DDS_Long *out, OVXXMLContext *ctx);
    bool oneBitInWriter = false;
};
// Order matters: the "mask" of "transport_builtin" has to come before the general "mask" row,
// because the first match is taken. The other way round, transport names would be parsed as thread
// settings.
const NamedField kNamedFields[] = {
    {"transport_builtin", "mask", parseBuiltinTransportMask},
    {nullptr, "mask", parseThreadMask},
    {nullptr, "verbosity", parseVerbosity},
    {nullptr, "category", parseCategory},
    {nullptr, "print_format", parsePrintFormat},
    {nullptr, "rtps_auto_id_kind", parseAutoIdKind},
    {nullptr, "rtps_reserved_port_mask", parseReservedPortMask},
    {nullptr, "enabled_builtin_channels", parseBuiltinChannels},
    {nullptr, "builtin_discovery_plugins", parseDiscoveryPlugins},
    // A writer compresses with one algorithm at most.
    {"compression_settings", "compression_ids", parseCompressionIds, true},
};

// The table may be null, and then just the rows that apply to any record can match. The start of
// an element asks this to classify a field and its end asks again to find the parser, so both must
// pass the same table.
const NamedField *namedFieldOf(const Policy *table, const Field &f) {
    for (const NamedField &n : kNamedFields) {
        if (DDS_XMLTag_equalsIgnoringCaseI(f.tag, n.field) && (n.table == nullptr || (table != nullptr && DDS_XMLTag_equalsIgnoringCaseI(table->tag, n.table)))) {
            return &n;
        }
    }
    return nullptr;
}

// Decides how a custom field is read once fieldFrame has ruled out records and lists. Fields
// written by name come first because they are known by tag, whatever their operations are.
Special specialOf(const Policy &table, const Field &f) {
    if (f.kind != Kind::Custom) {
        return Special::None;
    }
    if (namedFieldOf(&table, f) != nullptr) {
        return Special::Named;
    }
    if (f.ops == &kGuidValueOps) {
        return Special::Guid;
    }
    // Size and tag together mark an octet sequence. A "value" that has a row in kListFields does
    // not get this far, because fieldFrame asks listOf first.
    if (f.ops->size == sizeof(DDS_OctetSeq) && DDS_XMLTag_equalsIgnoringCaseI(f.tag, "value")) {
        return Special::OctetSeq;
    }
    // A custom field that nothing above recognizes is reported when its element opens, instead of
    // having text written into a structure of unknown layout.
    return Special::Unsupported;
}

// The record a field is read as, when it is one.
const Policy *recordOf(const Field &f) {
    // Nested structures carry their table with them. The rest of the function finds a table for
    // custom fields whose own description has none, going by their operations, tag or size. Null
    // means the field is not a record, and the callers then try durations, lists and single
    // values.
    if (f.kind == Kind::Struct) {
        return f.nested;
    }
    if (f.kind != Kind::Custom) {
        return nullptr;
    }
    // Allocation settings are known by the address of their shared operations, so any field that
    // uses them reads as the three counts, whatever its tag is.
    if (f.ops == &ddsqos::kAllocationSettingsOps) {
        return &kAllocation;
    }
    if (DDS_XMLTag_equalsIgnoringCaseI(f.tag, "initial_virtual_sequence_number")) {
        return &kSequenceNumber;
    }
    if (f.tag != nullptr && f.ops->size == sizeof(DDS_GUID_t) && DDS_XMLTag_equalsIgnoringCaseI(f.tag, "virtual_guid")) {
        return &kGuidRecord;
    }
    // The builtin endpoints of the discovery configuration.
    const std::string tag = f.tag;
    // Case matters in this comparison, but the tag tested comes from the field table and not from
    // the document, so the letter case of the document has no influence.
    const auto endsWith = [&](const char *suffix) {
        const std::size_t n = std::strlen(suffix);
        return tag.size() >= n && tag.compare(tag.size() - n, n, suffix) == 0;
    };
    if (endsWith("_publish_mode")) {
        return &ddsqos::tables::publishMode;
    }
    if (endsWith("_data_lifecycle")) {
        return &ddsqos::tables::writerDataLifecycle;
    }
    if (endsWith("_latency_budget")) {
        return &ddsqos::tables::latencyBudget;
    }
    if (tag == "asynchronous_publisher") {
        return &ddsqos::tables::asynchronousPublisher;
    }
    // The suffix alone could also fit a field of another type. The size check keeps the table of
    // the reliable writer protocol from being laid over a smaller or different structure; the
    // reader case below does the same.
    if (endsWith("_writer") && f.ops->size == sizeof(DDS_RtpsReliableWriterProtocol_t)) {
        return &ddsqos::tables::rtpsReliableWriter;
    }
    if (endsWith("_reader") && f.ops->size == sizeof(DDS_RtpsReliableReaderProtocol_t)) {
        return &ddsqos::tables::rtpsReliableReader;
    }
    return nullptr;
}

const Field *findField(const Policy &table, const char *tag) {
    // Takes the first field whose tag matches, ignoring case. The caller decides what an unknown
    // tag means, since two policies accept children beyond their tables.
    for (std::size_t i = 0; i < table.count; ++i) {
        if (DDS_XMLTag_equalsIgnoringCaseI(tag, table.fields[i].tag)) {
            return &table.fields[i];
        }
    }
    return nullptr;
}

// ---- Recording ---------------------------------------------------------------------

void record(DDS_XMLQos *self, std::int32_t offset, std::size_t size, CopyKind copy) {
    // A negative offset marks memory inside a list element. It has no fixed place in the QoS
    // value, so nothing is recorded now and the end of the outermost list records the whole list.
    if (offset < 0) {
        return;
    }
    // Positions are stored relative to the policy because one policy lies at different places in
    // different kinds. With the policy at 200 in a writer, a field at 208 is recorded as 8; if the
    // policy lies at 120 in a reader, the replay writes to 128. currentRow must still name the
    // policy being read.
    const std::int32_t policyOffset = kRows[self->currentRow].offset[self->kind];
    Entry entry;
    entry.row = static_cast<std::uint8_t>(self->currentRow);
    entry.copy = copy;
    entry.offset = static_cast<std::uint16_t>(offset - policyOffset);
    // For properties and tags this is no size but the index of the pair, or kDropInherited to
    // empty the list.
    entry.size = static_cast<std::uint16_t>(size);
    // Entries stay in document order, and the replay relies on it: a later entry for the same
    // place overwrites an earlier one. Recording a field twice is harmless, since both entries
    // copy what the source finally holds.
    self->entries.push_back(entry);
}

const char *const kDefaultDiscoveryMulticast = "builtin.udpv4://239.255.0.1";

// After a list of the discovery policy (at policy) was given or replayed:
// the first initial peers bring the default multicast address unless a
// multicast list came first. False when the default cannot be stored.
bool noteDiscoveryList(ReplayState &state, std::size_t row, std::size_t offset, char *policy) {
    // Called after each list outside a list element, whatever its policy, so other policies leave
    // here with success and without touching the state.
    if (!DDS_XMLTag_equalsIgnoringCaseI(kRows[row].tag, "discovery")) {
        return true;
    }
    auto *discovery = reinterpret_cast<DDS_DiscoveryQosPolicy *>(policy);
    // Lists are told apart by their offset in the policy. A multicast list needs no more than this
    // note, because the caller has already stored its addresses.
    if (offset == offsetof(DDS_DiscoveryQosPolicy, multicast_receive_addresses)) {
        state.multicastGiven = true;
        return true;
    }
    if (offset != offsetof(DDS_DiscoveryQosPolicy, initial_peers) || state.peersDefaulted) {
        return true;
    }
    // Set even when no default is written, so just the first initial peers in a chain can bring
    // it. If an ancestor gives peers, a nearer one a multicast list and the element itself peers
    // again, the default appears at the first step, the list replaces it at the second and the
    // third leaves that list alone.
    state.peersDefaulted = true;
    if (state.multicastGiven) {
        return true;
    }
    // Cuts or grows the list to one element before writing it, so the default replaces addresses
    // that came from the QoS defaults instead of joining them.
    return DDS_StringSeq_ensure_length(&discovery->multicast_receive_addresses, 1, 1) &&
           DDS_String_replace(DDS_StringSeq_get_reference(&discovery->multicast_receive_addresses, 0),
                              kDefaultDiscoveryMulticast) != nullptr;
}

// Writes four bytes, so the field must be 32 bits wide; enumerations and masks are stored this way
// too. The memory changes even when the offset is negative, and just the entry is left out then.
void storeLong(DDS_XMLQos *self, char *address, std::int32_t offset, DDS_Long value) {
    std::memcpy(address, &value, sizeof(value));
    record(self, offset, sizeof(value), kCopyField);
}

// The word order puts the complaint first, so callers pass phrases that read on into the quoted
// text, such as "boolean expected, found".
void badValue(OVXXMLContext *ctx, const char *tag, const char *text, const char *what) {
    DDS_XMLLog_parseErrorI(ctx, kMethod, "%s '%s' for element '%s'", what, text, tag);
}

// Stores the text of a value field.
void readLeaf(DDS_XMLQos *self, const Frame &frame, const char *tag, const char *text, OVXXMLContext *ctx) {
    const Field &f = *frame.field;
    DDS_Long value = 0;
    switch (f.kind) {
    case Kind::Boolean: {
        // Copied with the size of the DDS boolean and not through storeLong, which would overwrite
        // the bytes next to the field.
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
        // Tries the field's own names, then an integer, then the shared signed constants, so a
        // field can give a word its own meaning. Unsigned and hexadecimal fields skip the last
        // step. A Long field without a name for LENGTH_UNLIMITED accepts that word through the
        // third step.
        if (!lookupName(f.names, f.nameCount, text, &value) &&
            !parseInteger(text, f.kind != Kind::Long, &value) &&
            !(f.kind == Kind::Long && signedConstant(text, &value))) {
            badValue(ctx, tag, text, "invalid number");
            return;
        }
        storeLong(self, frame.address, frame.offset, value);
        return;
    // Enumerators must be written by name; a number is refused here even if it equals a valid
    // value.
    case Kind::Enum:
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
        // A shared constant is forgotten rather than released before the new string goes in.
        // Without this, replaceString would treat memory of the library as owned by the field.
        if (*slot != nullptr && f.notOwned != nullptr && f.notOwned(*slot)) {
            *slot = nullptr;
        }
        const char *value = f.notOwned == builtinFilterName ? filterNameOf(text) : text;
        // xsi:nil: no string, which overrides an inherited one too.
        if (!ddsqos::replaceString(slot, frame.nil ? nullptr : value)) {
            DDS_XMLLog_parseErrorI(ctx, kMethod, "cannot copy the value of '%s'", tag);
            return;
        }
        // Recorded as a string and not as a plain field, because copying the pointer would leave
        // two QoS values owning the same memory.
        record(self, frame.offset, sizeof(char *), kCopyString);
        return;
    }
    // Records, durations and custom fields get frames or readers of their own, so no text is
    // stored for them here.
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
    // The range is tested on the wide number before the cast, so 255 is the largest octet accepted
    // and a negative one is refused.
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
    // Text with n commas gives n + 1 pieces, and empty text gives one empty piece. "1,,2"
    // therefore calls each() three times, with nothing between the bounds of the second. Pieces
    // are ranges within the text, untrimmed and without a terminating zero.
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
    // Works out which notation the text uses, collects all octets in a local vector and stores
    // them at the end, so a text that fails halfway leaves the field's old value in place.
    const std::size_t n = std::strlen(text);
    if (n > kMaxOctetText) {
        DDS_XMLLog_parseErrorI(ctx, kMethod, "octet sequence too long");
        return;
    }
    bool list = std::strpbrk(text, ",xX") != nullptr;
    // "10" could be the octet 16 or the number 10. A base of 1 in the context means hexadecimal,
    // any other value but 0 means a list, and 0 means the document did not say. Longer texts
    // without a comma or an "x" are taken as digit pairs.
    if (!list && (n == 2 || n == 3)) {
        if (ctx->byteDataBase == 0) {
            DDS_XMLLog_parseErrorI(ctx, kMethod, "processing instruction <?%s HEX|DEC?> missing", "ovx-baseformat");
            return;
        }
        list = ctx->byteDataBase != 1;
    }
    // Digit pairs need an even length. Three characters in hexadecimal notation, such as "ABC",
    // end here, and so does a single character.
    if (!list && n % 2 != 0) {
        DDS_XMLLog_parseErrorI(ctx, kMethod, "the value of '%s' is not valid for a hex binary", text);
        return;
    }
    std::vector<DDS_Octet> octets;
    if (!list) {
        // "0AFF" gives the octets 10 and 255. The pair is dressed up with a 0x prefix so that
        // parseInteger checks both characters; a sign or blank inside a pair is refused because
        // none may follow the prefix. Empty text makes no pass and leads to a sequence of length
        // 0.
        for (std::size_t i = 0; i < n; i += 2) {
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
                   // The place is added first and parsed into afterwards. If the piece is refused,
                   // the extra octet does not matter, since the whole vector is thrown away.
                   octets.push_back(octet);
                   return parseOctet(begin, end, &octets.back());
               })) {
        badValue(ctx, tag, text, "invalid octet list");
        return;
    }
    if (!DDS_OctetSeq_from_array(reinterpret_cast<DDS_OctetSeq *>(frame.address), octets.data(),
                                 static_cast<DDS_Long>(octets.size()))) {
        DDS_XMLLog_parseErrorI(ctx, kMethod, "cannot store the value of '%s'", tag);
        return;
    }
    // The octet copy kind makes the replay copy the elements instead of the sequence structure,
    // whose buffer would otherwise be shared by two QoS values.
    record(self, frame.offset, sizeof(DDS_OctetSeq), kCopyOctetSeq);
}

// A GUID: the automatic GUID's name, or sixteen octets as a list (pieces
// after the sixteenth are not read). The GUID changes only when the whole
// text reads.
void readGuid(DDS_XMLQos *self, const Frame &frame, const char *tag, const char *text, OVXXMLContext *ctx) {
    // Starts from the automatic GUID, so both of its names need no further work: the text is not
    // parsed and this value is stored.
    DDS_GUID_t guid = DDS_GUID_AUTO;
    if (strcasecmp(text, "DDS_GUID_AUTO") != 0 && strcasecmp(text, "GUID_AUTO") != 0) {
        if (std::strlen(text) > kMaxOctetText) {
            DDS_XMLLog_parseErrorI(ctx, kMethod, "octet array too long");
            return;
        }
        std::size_t count = 0;
        if (!eachPiece(text, [&](const char *begin, const char *end) {
                // The left side stops the writing: once sixteen octets are in, it is true and
                // parseOctet is not called, so the index stays within the array. The remaining
                // pieces are walked over without being checked.
                return count == sizeof(guid.value) || parseOctet(begin, end, &guid.value[count++]);
            })) {
            badValue(ctx, tag, text, "invalid octet list");
            return;
        }
        // Fewer than sixteen octets are refused rather than filled up with the automatic GUID's
        // octets that the local copy still holds.
        if (count < sizeof(guid.value)) {
            DDS_XMLLog_parseErrorI(ctx, kMethod, "unexpected array size");
            return;
        }
    }
    std::memcpy(frame.address, &guid, sizeof(guid));
    record(self, frame.offset, sizeof(DDS_GUID_t), kCopyField);
}

// appendValue passes the number of these names as a literal 4, so an addition here has to be made
// there too.
const ddsqos::NamedValue kRepresentationNames[] = {
    {DDS_XCDR_DATA_REPRESENTATION, "XCDR_DATA_REPRESENTATION"},
    {DDS_XML_DATA_REPRESENTATION, "XML_DATA_REPRESENTATION"},
    {DDS_XCDR2_DATA_REPRESENTATION, "XCDR2_DATA_REPRESENTATION"},
    {DDS_AUTO_DATA_REPRESENTATION, "AUTO_DATA_REPRESENTATION"},
};
// Several names may share a value, as the little-endian and native names do with 1, because this
// table is searched by name. Its length is passed as a literal 9 in appendValue.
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
    // The text is turned into a number before the sequence grows, so a refused item leaves no
    // blank element behind. Strings need no check and take the default path.
    DDS_Long value = 0;
    switch (list.list->item) {
    case Item::Long:
        if (!parseInteger(text, false, &value)) {
            badValue(ctx, list.field->tag, text, "invalid number");
            return;
        }
        break;
    case Item::RepresentationId:
        // Numbers are accepted beside the names but must fit the 16-bit signed id they are cast to
        // below; without the range check 65536 would be stored as 0.
        if (!lookupName(kRepresentationNames, 4, text, &value) &&
            (!parseInteger(text, false, &value) || value < -32768 || value > 32767)) {
            badValue(ctx, list.field->tag, text, "invalid data representation");
            return;
        }
        break;
    case Item::EncapsulationId:
        // As with the representation ids, a number has to survive the cast to the narrower type,
        // here an unsigned 16-bit one with 65535 as its largest value.
        if (!lookupName(kEncapsulationNames, 9, text, &value) &&
            (!parseInteger(text, true, &value) || static_cast<DDS_UnsignedLong>(value) > 65535u)) {
            badValue(ctx, list.field->tag, text, "unsigned short expected, found");
            return;
        }
        break;
    default:
        break;
    }
    void *slot = list.list->seq->append(list.address);
    // Reached when the sequence cannot grow. The list keeps the items it had, and the parse error
    // is what makes the document fail.
    if (slot == nullptr) {
        DDS_XMLLog_parseErrorI(ctx, kMethod, "failed to ensure sequence length of '%s'", list.field->tag);
        return;
    }
    switch (list.list->item) {
    case Item::String:
        if (!ddsqos::replaceString(static_cast<char **>(slot), text)) {
            DDS_XMLLog_parseErrorI(ctx, kMethod, "duplicate string");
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
    // "a, b" appends the two peers a and b. With "a,,b" the first peer is already in the list when
    // the empty one is found; it is not taken back, since the error fails the document anyway.
    for (const char *p = text;;) {
        const char *end = std::strchr(p, ',');
        const std::string peer = DDS_XMLTrimI(std::string(p, end != nullptr ? end : p + std::strlen(p)).c_str());
        if (peer.empty()) {
            badValue(ctx, list.field->tag, text, "empty peer in");
            return;
        }
        appendValue(list, peer.c_str(), ctx);
        // appendValue reports through the context and returns nothing, so the error is checked
        // here to end the loop instead of repeating the report for each remaining peer.
        if (end == nullptr || ctx->error != 0) {
            return;
        }
        p = end + 1;
    }
}

// Adds (inherit false: the first of a name stays) or asserts (the last
// stays) one name/value pair, and records it by its index.
void addNameValue(DDS_XMLQos *self, const Frame &list, const Frame &item, OVXXMLContext *ctx) {
    // A pair without a name or value is refused before the list is touched. If both are missing,
    // the message speaks of the name.
    if (!item.hasName || !item.hasValue) {
        DDS_XMLLog_parseErrorI(ctx, kMethod, "%s element has no %s specified", list.field->tag,
                               item.hasName ? "value" : "name");
        return;
    }
    // The attribute is turned round on purpose: with inheritance a pair has to override an
    // inherited one of the same name, so it is asserted; without it there is nothing to override
    // and it is added.
    const DDS_Boolean add = self->inheritList ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE;
    DDS_ReturnCode_t rc;
    if (list.list == &kPropertyList) {
        DDS_Property_t *element = nullptr;
        rc = DDS_PropertySeq_add_or_assert_element(reinterpret_cast<DDS_PropertySeq *>(list.address), &element,
                                                   item.name.c_str(), item.value.c_str(), add,
                                                   "DDS_XMLQos_onEndPropertyElement");
        // The flag is set on the element that the call hands back. When an add was turned down
        // because the name exists, the first pair keeps its own flag.
        if (rc == DDS_RETCODE_OK && element != nullptr) {
            element->propagate = item.propagate;
        }
    } else {
        rc = DDS_TagSeq_add_or_assert_element(reinterpret_cast<DDS_TagSeq *>(list.address), item.name.c_str(),
                                              item.value.c_str(), add, "DDS_XMLQos_onEndDataTagElement");
    }
    // An unmet precondition during an add means that the name is already there. That is no error,
    // because the first pair is meant to stay.
    if (rc != DDS_RETCODE_OK && !(add && rc == DDS_RETCODE_PRECONDITION_NOT_MET)) {
        DDS_XMLLog_errorI(kMethod, "Internal error asserting the property: %s", item.name.c_str());
        ctx->error = 1;
        return;
    }
    // Looks the pair up again to learn its index, which is what the entry stores. With a=1, b=2
    // and then a=3, index 0 is recorded twice; the replay reads the source's current pair at that
    // index, so both entries carry a=3.
    const SeqOps &seq = *list.list->seq;
    for (DDS_Long i = 0; i < seq.length(list.address); ++i) {
        // Properties and tags both begin with their name.
        const char *name = *static_cast<char *const *>(seq.at(list.address, i));
        if (name != nullptr && item.name == name) {
            record(self, list.offset, static_cast<std::size_t>(i), list.list->copy);
            return;
        }
    }
}


// ---- Builtin transports -----------------------------------------------------------

// The settings of the builtin transports are properties named after the
// transport and the setting, by the names the participant reads.
using ddstransport::BuiltinSetting;
using ddstransport::BuiltinTransportName;
using ddstransport::kBuiltinTransportNames;

// Any accepts all text. List settings are not checked by readTransportSetting, since they have
// child elements and are read through frames of their own. The other values name the tests made
// there.
enum class Check : std::uint8_t { Any, Integer, Unsigned, Boolean, Range, Names, MaxLength, Unsupported, ZeroCopy, List };

// Ends with null, which is how readTransportSetting finds the end. The names are used for checking
// alone: the property keeps the word as the document wrote it.
const char *const kBitmapNames[] = {"TRANSPORT_PROPERTY_BIT_BUFFER_ALWAYS_LOANED", "TRANSPORT_PROPERTY_BITMAP_DEFAULT",
                                    "KLUV_TRANSPORT_PROPERTY_BIT_BUFFER_ALWAYS_LOANED",
                                    "KLUV_TRANSPORT_PROPERTIES_BITMAP_DEFAULT", nullptr};
const char *const kBlockingNames[] = {"TRANSPORT_BLOCKING_ALWAYS", "KLUV_TRANSPORT_UDPV4_BLOCKING_ALWAYS",
                                      "KLUV_TRANSPORT_UDPV6_BLOCKING_ALWAYS", "KLUV_TRANSPORT_UDP_BLOCKING_ALWAYS",
                                      "TRANSPORT_BLOCKING_NEVER", "KLUV_TRANSPORT_UDPV4_BLOCKING_NEVER",
                                      "KLUV_TRANSPORT_UDPV6_BLOCKING_NEVER", "KLUV_TRANSPORT_UDP_BLOCKING_NEVER",
                                      nullptr};

// How the text of each setting an element sets is checked; its tag, its
// property and the transports that have it are the shared table's.
struct TransportSetting {
    BuiltinSetting id;
    Check check;
    // For Range these are the inclusive bounds. MaxLength uses the upper one as the number of
    // characters allowed, and the other checks ignore both.
    DDS_Long low = 0;
    DDS_Long high = 0;
    const char *const *names = nullptr;

    const char *tag() const { return ddstransport::builtinSettingName(id).tag; }
    // A bit set of transports, so one row can serve a setting that several transports share.
    std::uint8_t blocks() const { return ddstransport::builtinSettingName(id).transports; }
};
// A setting is found by its tag and the bit of the open block, so a tag that is valid in one
// transport is an unknown element in another. "comm_ports" is marked as a list but gets a
// different frame when it opens, because its content becomes JSON text instead of joined items.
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

// An interface list, its items joined by commas, is one property value of
// bounded length.
constexpr std::size_t kTransportListMax = 0x7FFF;

// The ports of the wide-area transport are one property holding JSON text.
constexpr std::size_t kCommPortsMax = 32768;

// Searches from the innermost frame outward, so it also works from within a mapping. The pointer
// goes into the frame vector and is invalid after the next push. Callers use it while a
// "comm_ports" element is open, which is why they do not test for null.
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
    // The last character written tells whether a comma is due. After "{" or "[" the piece is the
    // first member and needs none; after a number or a closing bracket it does. Two ports 1 and 2
    // in the default block give {"default":{"rtps":1,"host":2} before the outer brace is closed.
    const char last = ports.value.empty() ? '{' : ports.value.back();
    if (member && last != '{' && last != '[') {
        add += ',';
    }
    add += piece;
    // Measured before anything is added, so a failure leaves the text as it was. The outermost
    // closing brace is added elsewhere and measured there again.
    if (ports.value.size() + add.size() > kCommPortsMax) {
        DDS_XMLLog_parseErrorI(ctx, "DDS_XMLQos_onEndTransportBuiltinElement", "value too long");
        return false;
    }
    ports.value += add;
    return true;
}

const BuiltinTransportName *transportBlockOf(std::uint8_t block) {
    // Compares for equality and not by bits, because an open block stands for a single transport.
    for (const BuiltinTransportName &b : kBuiltinTransportNames) {
        if (b.transport == block) {
            return &b;
        }
    }
    return nullptr;
}

const TransportSetting *transportSettingOf(std::uint8_t block, const char *tag) {
    for (const TransportSetting &t : kTransportSettings) {
        // Both conditions are needed: the bit says that the transport has the setting, and the tag
        // says which setting it is. Null means the element does not belong in this block.
        if ((t.blocks() & block) != 0 && DDS_XMLTag_equalsIgnoringCaseI(tag, t.tag())) {
            return &t;
        }
    }
    return nullptr;
}

// The full property name of the setting an element of block sets.
std::string transportPropertyName(std::uint8_t block, const char *tag) {
    // Neither lookup is tested for null. The caller must pass a block that fieldFrame opened and a
    // tag that the start of the element has already found in it.
    return std::string(transportBlockOf(block)->prefix) +
           ddstransport::builtinSettingProperty(transportSettingOf(block, tag)->id);
}

std::size_t propertyRow() {
    // Finds the row by its policy id, so kRows can be reordered without a fixed index going stale.
    for (std::size_t i = 0; i < sizeof(kRows) / sizeof(kRows[0]); ++i) {
        if (kRows[i].id == DDS_PROPERTY_QOS_POLICY_ID) {
            return i;
        }
    }
    return 0;
}

// Asserts a builtin transport property into the participant's properties
// and records it as the property policy's own entries are.
void transportProperty(DDS_XMLQos *self, const std::string &name, const char *value, OVXXMLContext *ctx) {
    // Uses the participant member of the union directly. That holds because the
    // "transport_builtin" row has an offset for participants alone, so policyFrame refuses the
    // element in any other kind.
    DDS_PropertyQosPolicy &policy = self->value.participant.property;
    DDS_Property_t *element = nullptr;
    // Asserts, so a setting given again replaces the earlier value, as does one that overrides a
    // property inherited under the same name.
    if (DDS_PropertySeq_add_or_assert_element(&policy.value, &element, name.c_str(), value, DDS_BOOLEAN_FALSE,
                                              "DDS_XMLQos_onEndTransportBuiltinElement") != DDS_RETCODE_OK) {
        DDS_XMLLog_errorI(kMethod, "Internal error asserting the property: %s", name.c_str());
        ctx->error = 1;
        return;
    }
    element->propagate = DDS_BOOLEAN_FALSE;
    const std::size_t row = propertyRow();
    for (DDS_Long i = 0; i < DDS_PropertySeq_get_length(&policy.value); ++i) {
        const char *own = DDS_PropertySeq_get_reference(&policy.value, i)->name;
        if (own != nullptr && name == own) {
            // Built by hand because record() would name the policy being read, which is
            // "transport_builtin", while the change lies in the property policy. Offset 0 takes
            // the list to be that policy's first member, and the size field holds the pair's
            // index.
            Entry entry;
            entry.row = static_cast<std::uint8_t>(row);
            entry.copy = kCopyProperty;
            entry.offset = 0;
            entry.size = static_cast<std::uint16_t>(i);
            self->entries.push_back(entry);
            return;
        }
    }
}

// Checks the text of a builtin transport setting and keeps it as a property.
void readTransportSetting(DDS_XMLQos *self, const Frame &frame, const char *tag, const char *text,
                          OVXXMLContext *ctx) {
    const TransportSetting &t = *transportSettingOf(frame.block, tag);
    // The property keeps the text as written. The conversions below serve to find errors, and
    // their numbers are dropped, so hexadecimal or symbolic text reaches the property unchanged.
    std::string value = text;
    DDS_Long number = 0;
    DDS_UnsignedLong unsignedNumber = 0;
    DDS_Boolean flag = DDS_BOOLEAN_FALSE;
    switch (t.check) {
    case Check::Integer:
        DDS_XMLHelper_str_to_int(&number, text, ctx);
        break;
    case Check::Unsigned:
        DDS_XMLHelper_str_to_unsigned_int(&unsignedNumber, text, ctx);
        break;
    case Check::Boolean:
        DDS_XMLHelper_str_to_boolean(&flag, text, ctx);
        break;
    case Check::ZeroCopy:
        DDS_XMLHelper_str_to_boolean(&flag, text, ctx);
        // Kept under the opposite name, so with the opposite value.
        value = flag ? "false" : "true";
        break;
    case Check::Range:
        DDS_XMLHelper_str_to_int(&number, text, ctx);
        // Tests the range just when the number was readable, so a bad text is reported once and
        // not a second time as out of range.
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
        if (std::strlen(text) > static_cast<std::size_t>(t.high)) {
            DDS_XMLLog_parseErrorI(ctx, kMethod, "%s too long", tag);
        }
        break;
    case Check::Unsupported:
        // A warning and not an error: the document goes on loading, and no property is made.
        DDS_XMLLog_warnI(kMethod, "Parse warning at line %d: tag '%s' is not supported", ctx->line, tag);
        return;
    default:
        break;
    }
    // The helpers report through the context instead of a result, so this one test covers all the
    // checks above and keeps a refused text out of the properties.
    if (ctx->error != 0) {
        return;
    }
    transportProperty(self, transportPropertyName(frame.block, tag), value.c_str(), ctx);
}

void unknownElement(DDS_XMLQos *self, const char *tag, OVXXMLContext *ctx) {
    // Names the policy and not the nested record the element stood in, because records such as
    // allocation settings have no tag to print.
    DDS_XMLLog_parseErrorI(ctx, "DDS_XMLQos_on_start_tag", "element '%s' is not a field of '%s' in %s", tag,
                           kRows[self->currentRow].tag, kindName(self->kind));
}

// An element of a list: a value, a record or a name/value pair.
bool itemFrame(DDS_XMLQos *self, const Frame &list, Frame *out, OVXXMLContext *ctx) {
    switch (list.list->item) {
    // The element is appended when it opens, so its children write straight into the sequence. The
    // offset -1 spreads to all fields below it and keeps them from being recorded one by one.
    case Item::Record:
        out->type = FrameType::Struct;
        out->table = list.list->record;
        out->offset = -1;
        out->address = static_cast<char *>(list.list->seq->append(list.address));
        if (out->address == nullptr) {
            DDS_XMLLog_parseErrorI(ctx, kMethod, "failed to ensure sequence length of '%s'", list.field->tag);
            return false;
        }
        return true;
    case Item::NameValue:
        // Nothing is appended yet, since a pair can be added just when both its name and its value
        // are known.
        out->type = FrameType::NameValue;
        (void)self;
        return true;
    default:
        out->type = FrameType::ListItem;
        return true;
    }
}

bool nilAttribute(const char **attr, bool *nil, OVXXMLContext *ctx) {
    // The engine hands attributes by their local names.
    const char *text = DDS_XMLAttributeI(attr, "nil");
    // The fallback covers attributes that arrive with their prefix still on. Without either, nil
    // is false and the text of the element counts.
    if (text == nullptr) {
        text = DDS_XMLAttributeI(attr, "xsi:nil");
    }
    *nil = false;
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
    // Tested before the missing-field check below, because the names of the transport blocks are
    // not fields of the table. Other tags, such as "mask", go on through the normal path.
    if (&table == &kTransportBuiltin) {
        for (const BuiltinTransportName &b : kBuiltinTransportNames) {
            if (DDS_XMLTag_equalsIgnoringCaseI(tag, b.tag)) {
                out->type = FrameType::TransportBlock;
                out->block = b.transport;
                return true;
            }
        }
    }
    if (f == nullptr && &table == &ddsqos::tables::discoveryConfig && DDS_XMLTag_equalsIgnoringCaseI(tag, kDiscoveryPluginsField.tag)) {
        f = &kDiscoveryPluginsField;
    }
    if (f == nullptr) {
        unknownElement(self, tag, ctx);
        return false;
    }
    out->field = f;
    // Address and offset run in parallel: with the parent at offset 400 and the field at 16, the
    // frame gets 416. Inside a list element the address still moves while the offset stays -1, so
    // values are written but not recorded.
    out->address = parent.address + f->offset;
    out->offset = parent.offset < 0 ? -1 : parent.offset + static_cast<std::int32_t>(f->offset);
    // Records are tried before lists and single values because many of them are custom fields,
    // which specialOf would otherwise report as unreadable.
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
        // Pairs are spared here, since a "property" element adds to what was inherited unless its
        // inherit attribute says no. Other lists are emptied when they open, so an element without
        // items gives an empty list.
        if (list->item != Item::NameValue) {
            // A list given replaces the inherited one as a whole.
            list->seq->clear(out->address);
        }
        return true;
    }
    out->special = specialOf(table, *f);
    // Kept for the end of the element, where namedFieldOf needs the record's table again to choose
    // the same parser.
    out->table = &table;
    if (out->special == Special::Unsupported) {
        DDS_XMLLog_parseErrorI(ctx, "DDS_XMLQos_on_start_tag", "element '%s' of '%s' cannot be read from XML", tag,
                               kRows[self->currentRow].tag);
        return false;
    }
    out->type = FrameType::Leaf;
    // Just strings can be nil. Other fields succeed at once and their attributes are not looked
    // at.
    return f->kind != Kind::String || nilAttribute(attr, &out->nil, ctx);
}

// Starts a policy element: the first row of the tag that the kind holds.
void policyFrame(DDS_XMLQos *self, const char *tag, const char **attr, OVXXMLContext *ctx) {
    const char *method = "DDS_XMLQos_on_start_tag";
    // Separates two failures after the loop: a tag that exists but has no place in this kind, and
    // a tag that no row knows.
    bool named = false;
    for (std::size_t i = 0; i < sizeof(kRows) / sizeof(kRows[0]); ++i) {
        const PolicyRow &row = kRows[i];
        if (!DDS_XMLTag_equalsIgnoringCaseI(tag, row.tag)) {
            continue;
        }
        named = true;
        // Passes over rows meant for other kinds. For "resource_limits" in a participant, the
        // first row has no participant offset and the second one is used.
        if (row.offset[self->kind] < 0) {
            continue;
        }
        // Checked per row and before anything changes, so a second element of the same policy
        // cannot add to or replace what the first one gave.
        if (self->givenLine[i] != 0) {
            DDS_XMLLog_parseErrorI(ctx, method, "duplicate policy '%s' (first given at line %d)", tag,
                                   self->givenLine[i]);
            return;
        }
        if (row.id == DDS_PROPERTY_QOS_POLICY_ID || row.id == DDS_DATATAG_QOS_POLICY_ID) {
            const char *inherit = DDS_XMLAttributeI(attr, "inherit");
            bool value = true;
            if (inherit != nullptr && !DDS_XMLHelper_parseBooleanI(inherit, &value)) {
                DDS_XMLLog_parseErrorI(ctx, method, "boolean expected for attribute 'inherit'");
                return;
            }
            // Both flags start from the attribute. With inherit="false", listStarted is false, and
            // the first pair, or the end of the list if there is none, empties the list and sets
            // it to true. With inheritance it is true from the start and nothing is emptied.
            self->inheritList = value;
            self->listStarted = value;
        }
        // Zero means not given, so an unknown line is stored as -1; otherwise a duplicate in a
        // text without line numbers would go unnoticed.
        self->givenLine[i] = ctx->line > 0 ? ctx->line : -1;
        self->currentRow = i;
        // Notes that the factory's document mentioned these policies at all, even if the element
        // turns out to be empty.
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
        frame.offset = row.offset[self->kind];
        // The members of the union share one start address, so the offset taken from the kind's
        // own structure leads to the policy in that member. Field offsets are added to this
        // address from here on.
        frame.address = reinterpret_cast<char *>(&self->value) + frame.offset;
        self->frames.push_back(frame);
        return;
    }
    if (named) {
        DDS_XMLLog_parseErrorI(ctx, method, "policy '%s' is not part of %s", tag, kindName(self->kind));
    } else {
        DDS_XMLLog_parseErrorI(ctx, method, "unknown element '%s' in %s", tag, kindName(self->kind));
    }
}

// Follows the same lookups as fieldFrame, so the names listed match what can be read. The depth
// limit of eight bounds the recursion should tables come to refer to each other.
void collectNames(const Policy &table, std::vector<std::string> *names, int depth) {
    for (std::size_t i = 0; i < table.count && depth < 8; ++i) {
        const Field &f = table.fields[i];
        names->push_back(f.tag);
        // The plug-in mask is missing from the table, so it is slipped in once, beside the first
        // field.
        if (&table == &ddsqos::tables::discoveryConfig && i == 0) {
            names->push_back(kDiscoveryPluginsField.tag);
        }
        if (const Policy *record = recordOf(f)) {
            collectNames(*record, names, depth + 1);
        } else if (const ListDesc *list = listOf(table, f); list != nullptr && list->record != nullptr) {
            collectNames(*list->record, names, depth + 1);
        }
    }
}

}  // namespace

void elementNames(std::vector<std::string> *names) {
    // These elements are made by the reader itself and stand in no field table, so they are listed
    // by hand. The same goes for the names inside "comm_ports" further down. A new built-in
    // element has to be added here as well as in the start of an element.
    names->insert(names->end(), {"base_name", "element", "sec", "nanosec", "name", "value", "propagate"});
    for (const BuiltinTransportName &b : kBuiltinTransportNames) {
        names->push_back(b.tag);
    }
    for (const TransportSetting &t : kTransportSettings) {
        names->push_back(t.tag());
    }
    names->insert(names->end(), {"default", "mappings", "rtps", "host", "public"});
    for (const PolicyRow &row : kRows) {
        names->push_back(row.tag);
        collectNames(*row.table(), names, 0);
    }
}

const PolicyRow *policyRows(std::size_t *count) {
    *count = sizeof(kRows) / sizeof(kRows[0]);
    // The array is static, so the caller may keep the pointer. An index into it is what Entry::row
    // holds.
    return kRows;
}

}  // namespace ddsxmlqos

using namespace ddsxmlqos;

void DDS_XMLQos_startPolicyTagI(DDS_XMLQos *self, const char *tag, const char **attr, OVXXMLContext *ctx) {
    const char *method = "DDS_XMLQos_on_start_tag";
    // A reference into the frame vector, good until the push at the end; the new frame is
    // therefore finished first. The root frame must already be on the stack.
    const Frame &parent = self->frames.back();
    Frame frame{FrameType::Struct};
    switch (parent.type) {
    case FrameType::Root:
        policyFrame(self, tag, attr, ctx);
        return;
    case FrameType::Struct:
        // On failure the error has been reported and no frame is pushed, so the stack still ends
        // with the parent.
        if (!fieldFrame(self, parent, tag, attr, &frame, ctx)) {
            return;
        }
        break;
    case FrameType::Duration:
        if (!DDS_XMLTag_equalsIgnoringCaseI(tag, "sec") && !DDS_XMLTag_equalsIgnoringCaseI(tag, "nanosec")) {
            unknownElement(self, tag, ctx);
            return;
        }
        // Both halves take over the address and offset of the whole duration. The end of the
        // element adds the place of the member, because writing one half may also have to write
        // the other.
        frame.type = FrameType::DurationPart;
        frame.part = DDS_XMLTag_equalsIgnoringCaseI(tag, "sec") ? 0 : 1;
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
        // The general rule comes first and "comm_ports" overrides it. Its text starts with the
        // opening brace, whose partner is added when the element ends.
        frame.type = setting->check == Check::List ? FrameType::TransportList : FrameType::TransportChild;
        frame.block = parent.block;
        if (DDS_XMLTag_equalsIgnoringCaseI(tag, "comm_ports")) {
            frame.type = FrameType::CommPorts;
            frame.value = "{";
        }
        break;
    }
    case FrameType::CommPorts:
    case FrameType::CommBlock: {
        // Taken before the push below, which could move the frames. When the parent is the
        // "comm_ports" element itself, this is the same frame.
        Frame &ports = *commPortsFrame(self);
        // The part number remembers which block is open: 0 for "default", 1 for "mappings" and 2
        // for one mapping. Ports may stand in 0 and 2, while 1 takes "element" children alone. The
        // end of the element uses the number to choose the closing bracket.
        const bool top = parent.type == FrameType::CommPorts;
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
        } else if (!top && !inMappings && (DDS_XMLTag_equalsIgnoringCaseI(tag, "rtps") || DDS_XMLTag_equalsIgnoringCaseI(tag, "host") || DDS_XMLTag_equalsIgnoringCaseI(tag, "public"))) {
            // Nothing is written to the JSON text yet, since the name and the number go in
            // together when the element ends.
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
        if (!DDS_XMLTag_equalsIgnoringCaseI(tag, "name") && !DDS_XMLTag_equalsIgnoringCaseI(tag, "value") && !DDS_XMLTag_equalsIgnoringCaseI(tag, "propagate")) {
            unknownElement(self, tag, ctx);
            return;
        }
        frame.type = FrameType::NameValuePart;
        break;
    case FrameType::Leaf:
        // A mapping's addresses may come as an "element" item: the item's
        // text is the value, and the enclosing element's text is not.
        if (parent.table != &kMapping || !DDS_XMLTag_equalsIgnoringCaseI(parent.field->tag, "addresses") || !DDS_XMLTag_equalsIgnoringCaseI(tag, "element")) {
            DDS_XMLLog_parseErrorI(ctx, method, "element '%s' cannot be nested in a value", tag);
            return;
        }
        // The item becomes a second frame for the same field, with the same address and offset, so
        // its text is read as the value of "addresses". The copy must be made before the parent is
        // marked: the mark tells the parent's end to skip its own text, and copied too early it
        // would make the item skip its text as well.
        frame = parent;
        self->frames.back().hasValue = true;
        break;
    // Single values, pair members and ports hold text, so a child inside any of them is an error.
    default:
        DDS_XMLLog_parseErrorI(ctx, method, "element '%s' cannot be nested in a value", tag);
        return;
    }
    self->frames.push_back(frame);
}

void DDS_XMLQos_endPolicyTagI(DDS_XMLQos *self, const char *tag, const char *rawText, OVXXMLContext *ctx) {
    // A copy and not a reference, because the frame is removed on the next line. From then on the
    // last frame is the parent, which the cases below use to pass results upward.
    const Frame frame = self->frames.back();
    self->frames.pop_back();
    // An element without text counts as empty text, which some values accept, such as an empty
    // mask, and others refuse.
    const char *text = rawText != nullptr ? rawText : "";
    switch (frame.type) {
    case FrameType::Leaf:
        if (frame.hasValue) {
            return;  // its item gave the value
        }
        if (frame.special == Special::OctetSeq) {
            readOctets(self, frame, tag, text, ctx);
        } else if (frame.special == Special::Guid) {
            readGuid(self, frame, tag, text, ctx);
        } else if (frame.special == Special::Named) {
            DDS_Long value = 0;
            const NamedField *named = namedFieldOf(frame.table, *frame.field);
            if (!named->parse(text, tag, &value, ctx)) {
                // The value keeps what it held; the document fails.
                badValue(ctx, tag, text, "invalid value");
                return;
            }
            // Counts the bits of the mask: two algorithms such as bits 1 and 2 give 3, which has
            // two bits set and is refused for a data writer. No bit or one bit passes, and other
            // kinds are not limited.
            if (named->oneBitInWriter && self->kind == DDS_XML_DATAWRITER_QOS_KIND &&
                std::popcount(static_cast<std::uint32_t>(value)) > 1) {
                badValue(ctx, tag, text, "more than one identifier in a data writer's QoS");
                return;
            }
            storeLong(self, frame.address, frame.offset, value);
        } else {
            readLeaf(self, frame, tag, text, ctx);
        }
        return;
    case FrameType::DurationPart: {
        DDS_Long value = 0;
        if (!parseDurationPart(frame.part, text, &value)) {
            badValue(ctx, tag, text, "invalid duration part");
            return;
        }
        Frame &duration = self->frames.back();
        char *sec = frame.address + offsetof(DDS_Duration_t, sec);
        char *nanosec = frame.address + offsetof(DDS_Duration_t, nanosec);
        // Adds the member's place to the offset but keeps -1 as it is, since a duration inside a
        // list element must stay unrecorded.
        const std::int32_t secOffset =
            frame.offset < 0 ? -1 : frame.offset + static_cast<std::int32_t>(offsetof(DDS_Duration_t, sec));
        const std::int32_t nanosecOffset =
            frame.offset < 0 ? -1 : frame.offset + static_cast<std::int32_t>(offsetof(DDS_Duration_t, nanosec));
        // One half alone means the other is 0.
        if (frame.part == 0) {
            // The flags of the enclosing duration decide whether the other half is zeroed. With
            // sec 5 and then nanosec 100, the first step stores 5 and 0, and the second stores 100
            // and keeps the 5. This also stops an inherited half from mixing with a new one, and
            // the order of the two elements does not matter.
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
        return;
    }
    case FrameType::Duration:
        // An incomplete duration is allowed, so this warns and lets the document go on.
        if (!frame.secGiven || !frame.nanosecGiven) {
            DDS_XMLLog_warnI(kMethod, "line %d: '%s' of '%s' not set in '%s' (0 is used)", ctx->line,
                             frame.secGiven ? "nanosec" : "sec", tag, kRows[self->currentRow].tag);
        }
        return;
    case FrameType::ListItem:
        // The item's own frame holds no address; the list that is now on top of the stack has the
        // sequence to append to.
        appendValue(self->frames.back(), text, ctx);
        return;
    case FrameType::NameValuePart: {
        Frame &item = self->frames.back();
        if (DDS_XMLTag_equalsIgnoringCaseI(tag, "name")) {
            // A name has to come before its value, and a second name in one pair is refused. The
            // propagate flag may stand anywhere and keeps its false default when it is missing.
            if (item.hasName) {
                DDS_XMLLog_parseErrorI(ctx, kMethod, "name/value element has no value specified");
                return;
            }
            item.name = text;
            item.hasName = true;
        } else if (DDS_XMLTag_equalsIgnoringCaseI(tag, "value")) {
            if (!item.hasName) {
                DDS_XMLLog_parseErrorI(ctx, kMethod, "name/value element has no name specified");
                return;
            }
            item.value = text;
            item.hasValue = true;
        } else if (!parseBoolean(text, &item.propagate)) {
            badValue(ctx, tag, text, "boolean expected, found");
        }
        return;
    }
    case FrameType::NameValue: {
        Frame &list = self->frames.back();
        if (!self->listStarted) {
            // inherit="false": the inherited pairs are dropped, in the
            // replay as here.
            list.list->seq->clear(list.address);
            // Recorded before the pair's own entry, so the replay empties the list first. In the
            // other order it would drop the pair it had just copied.
            record(self, list.offset, kDropInherited, list.list->copy);
            self->listStarted = true;
        }
        addNameValue(self, list, frame, ctx);
        return;
    }
    case FrameType::TransportChild:
        readTransportSetting(self, frame, tag, text, ctx);
        return;
    case FrameType::CommValue: {
        // Numbers stay numbers: the text is written as it stands.
        std::string piece = "\"";
        piece += tag;
        piece += "\":";
        piece += text;
        appendJson(*commPortsFrame(self), piece, true, ctx);
        return;
    }
    case FrameType::CommBlock:
        // The array of mappings closes with a square bracket, the other two blocks with a brace.
        // Passing false for member keeps a comma from being put before the bracket.
        appendJson(*commPortsFrame(self), frame.part == 1 ? "]" : "}", false, ctx);
        return;
    case FrameType::CommPorts: {
        std::string json = frame.value;
        // The last brace is added to a copy of the text outside appendJson, so the length limit is
        // tested here once more before the property is made.
        json += '}';
        if (json.size() > kCommPortsMax) {
            DDS_XMLLog_parseErrorI(ctx, kMethod, "value too long");
            return;
        }
        transportProperty(self, transportPropertyName(frame.block, tag), json.c_str(), ctx);
        return;
    }
    case FrameType::TransportItem: {
        // Each list joins its own items: one list never sees another's.
        Frame &list = self->frames.back();
        // Counts the comma that will join the items: after an item of 2 characters, one of 4 gives
        // 2 + 1 + 4 = 7. The test comes before the change, so a list that would grow too long
        // keeps its earlier items.
        const std::size_t joined = (list.value.empty() ? 0 : list.value.size() + 1) + std::strlen(text);
        if (joined > kTransportListMax) {
            DDS_XMLLog_parseErrorI(ctx, kMethod, "value too long");
            return;
        }
        if (!list.value.empty()) {
            list.value += ',';
        }
        list.value += text;
        return;
    }
    case FrameType::TransportList:
        // A list without items still sets its property, with an empty value, and so overrides an
        // inherited list of interfaces.
        transportProperty(self, transportPropertyName(frame.block, tag), frame.value.c_str(), ctx);
        return;
    case FrameType::List:
        if (frame.list->item == Item::NameValue) {
            // Covers a list without any pair, where no pair's end has emptied it. The inherited
            // pairs are dropped all the same, and the drop is recorded for the replay.
            if (!self->listStarted) {
                frame.list->seq->clear(frame.address);
                record(self, frame.offset, kDropInherited, frame.list->copy);
                self->listStarted = true;
            }
            return;
        }
        // The text counts as peers just when no "element" child gave one. The length shows this
        // because the list was emptied when it opened.
        if (DDS_XMLTag_equalsIgnoringCaseI(frame.field->tag, "initial_peers") && *text != '\0' && frame.list->seq->length(frame.address) == 0) {
            appendPeers(frame, text, ctx);
        }
        // Recorded once, after all items are in. Inside a list element the offset is negative and
        // record() does nothing, so the outer list carries the inner one.
        if (frame.list->item != Item::EncapsulationId) {
            record(self, frame.offset, frame.field->ops->size, frame.list->copy);
        }
        if (frame.offset >= 0) {
            const std::int32_t policyOffset = kRows[self->currentRow].offset[self->kind];
            // Runs after the list has been stored. The default address it may add gets no entry of
            // its own; the replay calls the same function and works the default out again along
            // its own chain.
            if (!noteDiscoveryList(self->discovery, self->currentRow,
                                   static_cast<std::size_t>(frame.offset - policyOffset),
                                   reinterpret_cast<char *>(&self->value) + policyOffset)) {
                DDS_XMLLog_parseErrorI(ctx, kMethod, "failed to allocate memory for multicast_receive_addresses");
            }
        }
        return;
    default:
        return;
    }
}

bool DDS_XMLQos_replayEntryI(const Entry &entry, unsigned srcKind, const void *src, unsigned dstKind, void *dst,
                             ReplayState *state) {
    // The row and the relative offset are all that is needed to find the field in both values. The
    // source must be of a kind that holds the policy, which is true for the kind that recorded the
    // entry.
    const PolicyRow &row = kRows[entry.row];
    // Entries without a place in the target are passed over as a success, so one kind can take
    // what it shares with another: a topic skips the writer's "batch" and accepts its
    // "reliability".
    if (row.offset[dstKind] < 0) {
        return true;
    }
    const char *from = static_cast<const char *>(src) + row.offset[srcKind] + entry.offset;
    char *to = static_cast<char *>(dst) + row.offset[dstKind] + entry.offset;
    switch (entry.copy) {
    case kCopyField:
        // Fit for fields without memory of their own, such as numbers, booleans, durations' halves
        // and GUIDs. Anything that points to memory has a copy kind of its own.
        std::memcpy(to, from, entry.size);
        return true;
    case kCopyString: {
        auto **slot = reinterpret_cast<char **>(to);
        // The shared names a default may hold are the library's own.
        if (*slot == DDS_DEFAULT_FLOW_CONTROLLER_NAME || *slot == DDS_FIXED_RATE_FLOW_CONTROLLER_NAME ||
            *slot == DDS_ON_DEMAND_FLOW_CONTROLLER_NAME || builtinFilterName(*slot)) {
            *slot = nullptr;
        }
        // A null source string is copied as null, which is how a nil element in the document
        // overrides a string inherited from an ancestor.
        return ddsqos::replaceString(slot, *reinterpret_cast<char *const *>(from));
    }
    case kCopyProperty:
    case kCopyTagSeq: {
        const bool property = entry.copy == kCopyProperty;
        const SeqOps &seq = property ? kPropertySeqOps : kTagSeqOps;
        // Tested before the size is used as an index, since the marker 0xffff shares the field
        // with real indexes.
        if (entry.size == kDropInherited) {
            return seq.clear(to);
        }
        // The constness is cast away because the operations take untyped, writable pointers; the
        // pair itself is just read. An index that no longer exists gives null and fails the
        // replay.
        void *item = seq.at(const_cast<char *>(from), entry.size);
        if (item == nullptr) {
            return false;
        }
        if (property) {
            const auto *p = static_cast<const DDS_Property_t *>(item);
            DDS_Property_t *element = nullptr;
            // Asserts even where the document's pair was added, because the replay runs from the
            // most distant ancestor forward and the nearer value has to win.
            if (DDS_PropertySeq_add_or_assert_element(reinterpret_cast<DDS_PropertySeq *>(to), &element, p->name,
                                                      p->value, DDS_BOOLEAN_FALSE,
                                                      "DDS_XMLQos_getResolvedQos") != DDS_RETCODE_OK) {
                return false;
            }
            // The call takes a name and a value alone, so the flag has to be carried over
            // separately.
            element->propagate = p->propagate;
            return true;
        }
        const auto *t = static_cast<const DDS_Tag *>(item);
        return DDS_TagSeq_add_or_assert_element(reinterpret_cast<DDS_TagSeq *>(to), t->name, t->value,
                                                DDS_BOOLEAN_FALSE, "DDS_XMLQos_getResolvedQos") == DDS_RETCODE_OK;
    }
    default: {
        const SeqOps *seq = seqOfCopyKind(entry.copy);
        // Replaces the target's list as a whole instead of merging the two. A copy kind without
        // operations fails here too.
        if (seq == nullptr || !seq->copy(to, from)) {
            return false;
        }
        // Lists of strings are the one kind that can be discovery peers or addresses, so the
        // others skip the check. Passing no state leaves the default address out. To get it right,
        // the caller has to hand the same state to each entry along the chain.
        return entry.copy != kCopyStringSeq || state == nullptr ||
               noteDiscoveryList(*state, entry.row, entry.offset,
                                 static_cast<char *>(dst) + row.offset[dstKind]);
    }
    }
}

// The tables of the policy elements: one row per policy element, the
// local tables of policies and records the QoS tables leave out, which
// fields are lists, records or values written by name, and the text rules
// of the values. Also the replay of a recorded field, which copies by the
// same tables. Reading documents walks these; it lives next door.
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

using ddsqos::Field;
using ddsqos::Kind;
using ddsqos::Policy;

namespace {

// ---- Sequences -------------------------------------------------------------------

#define SEQ_OPS(TSEQ)                                                                                                \
    SeqOps {                                                                                                         \
        [](const void *s) { return TSEQ##_get_length(static_cast<const TSEQ *>(s)); },                               \
            [](void *s) -> void * {                                                                                  \
                auto *seq = static_cast<TSEQ *>(s);                                                                  \
                const DDS_Long n = TSEQ##_get_length(seq);                                                           \
                const DDS_Long max = TSEQ##_get_maximum(seq);                                                        \
                if (!TSEQ##_ensure_length(seq, n + 1, n + 1 > max ? 2 * n + 1 : max)) {                              \
                    return nullptr;                                                                                  \
                }                                                                                                    \
                return TSEQ##_get_reference(seq, n);                                                                 \
            },                                                                                                       \
            [](void *s, DDS_Long i) -> void * { return TSEQ##_get_reference(static_cast<TSEQ *>(s), i); },           \
            [](void *s) { return TSEQ##_set_maximum(static_cast<TSEQ *>(s), 0) != 0; }, [](void *d, const void *s) { \
                return TSEQ##_copy(static_cast<TSEQ *>(d), static_cast<const TSEQ *>(s)) != nullptr;                 \
            }                                                                                                        \
    }

// Each set holds five operations in a fixed order: length, append, reference by index, clear and
// copy. Append keeps the maximum while the new length fits and otherwise raises it to 2n + 1: with
// n = 4 and a maximum of 4 it asks for length 5 and maximum 9, with n = 2 and a maximum of 4 it
// stays at 4. It returns the new last element, or null when the sequence cannot grow. Growing may
// move the elements, so a reference taken before an append must not be used after it.
const SeqOps kStringSeqOps = SEQ_OPS(DDS_StringSeq);
const SeqOps kOctetSeqOps = SEQ_OPS(DDS_OctetSeq);
const SeqOps kLongSeqOps = SEQ_OPS(DDS_LongSeq);
const SeqOps kIdSeqOps = SEQ_OPS(DDS_DataRepresentationIdSeq);
const SeqOps kEncapsulationIdSeqOps = SEQ_OPS(DDS_EncapsulationIdSeq);
const SeqOps kEndpointGroupSeqOps = SEQ_OPS(DDS_EndpointGroupSeq);
const SeqOps kUnicastSeqOps = SEQ_OPS(DDS_TransportUnicastSettingsSeq);
const SeqOps kMulticastSeqOps = SEQ_OPS(DDS_TransportMulticastSettingsSeq);
const SeqOps kEncapsulationSeqOps = SEQ_OPS(DDS_TransportEncapsulationSettingsSeq);
const SeqOps kChannelSeqOps = SEQ_OPS(DDS_ChannelSettingsSeq);
const SeqOps kPropertySeqOps = SEQ_OPS(DDS_PropertySeq);
const SeqOps kTagSeqOps = SEQ_OPS(DDS_TagSeq);
const SeqOps kMappingSeqOps = SEQ_OPS(DDS_TransportMulticastMappingSeq);
const SeqOps kMetricSelectionSeqOps = SEQ_OPS(DDS_MonitoringMetricSelectionSeq);

#undef SEQ_OPS

// The copy of a whole recorded sequence, by copy kind.
const SeqOps *seqOfCopyKind(std::uint8_t copy) {
    // The result is only for copy kinds that replace a whole list. A new copy kind of that sort
    // needs a case here, or its replay ends in failure.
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
        // Plain fields, strings, properties and tags end here too. The replay handles those four
        // in cases of its own before it asks for a sequence, so null means an entry that cannot be
        // copied.
        default:
            return nullptr;
    }
}

// Fields of the local tables that are lists: their operations are never
// used, the list description is.
const ddsqos::FieldOps kListField = {sizeof(DDS_StringSeq), nullptr, nullptr, nullptr, nullptr};

// ---- Policies without a table of their own ------------------------------------

const Field kTransportPriorityFields[] = {ddsqos::number(QOS_FIELD(DDS_TransportPriorityQosPolicy, value))};
// The policy has a single number, and this all-zero value is what its table gives as the default.
const DDS_TransportPriorityQosPolicy kTransportPriorityDefault = {0};
const Policy kTransportPriority = ddsqos::makePolicy(
    "transport_priority", kTransportPriorityFields, &kTransportPriorityDefault, sizeof(DDS_TransportPriorityQosPolicy));

// The entry only ties a tag to an offset. What the list holds is found by listOf, through the pair
// "transport_selection" and "enabled_transports".
const Field kSelectionFields[] = {
    ddsqos::custom(QOS_FIELD(DDS_TransportSelectionQosPolicy, enabled_transports), kListField)};
// The tag given here is one half of the key in kListFields. If it changes without the row there,
// listOf returns null for the field and its strings are no longer read as a list.
const Policy kSelection =
    ddsqos::makePolicy("transport_selection", kSelectionFields, nullptr, sizeof(DDS_TransportSelectionQosPolicy));

// One element of a unicast list. Its "transports" list is found without regard to the table's tag,
// because that row of kListFields has no table.
const Field kUnicastSettingsFields[] = {
    ddsqos::custom(QOS_FIELD(DDS_TransportUnicastSettings_t, transports), kListField),
    ddsqos::number(QOS_FIELD(DDS_TransportUnicastSettings_t, receive_port), ddsqos::kLengthNames),
};
// This table describes a list element and not a policy, so it has no row in kRows. It is reached
// through the record pointer of kUnicastList.
const Policy kUnicastSettings =
    ddsqos::makePolicy("unicast_settings", kUnicastSettingsFields, nullptr, sizeof(DDS_TransportUnicastSettings_t));
// The policy is nothing but one list, whose elements are read by kUnicastSettings.
const Field kUnicastFields[] = {ddsqos::custom(QOS_FIELD(DDS_TransportUnicastQosPolicy, value), kListField)};
// Two rows share this table, "unicast" and "default_unicast". The list lookup compares the table's
// tag and not the row's, so the one "unicast" entry in kListFields serves both.
const Policy kUnicast = ddsqos::makePolicy("unicast", kUnicastFields, nullptr, sizeof(DDS_TransportUnicastQosPolicy));

// The same shape as a unicast element with an address added. Both the multicast policy and a
// channel's own multicast list use it.
const Field kMulticastSettingsFields[] = {
    ddsqos::custom(QOS_FIELD(DDS_TransportMulticastSettings_t, transports), kListField),
    ddsqos::string(QOS_FIELD(DDS_TransportMulticastSettings_t, receive_address)),
    ddsqos::number(QOS_FIELD(DDS_TransportMulticastSettings_t, receive_port), ddsqos::kLengthNames),
};
// Reached through kMulticastList, and so from two places: the value of the multicast policy and
// the multicast_settings of a channel.
const Policy kMulticastSettings = ddsqos::makePolicy("multicast_settings", kMulticastSettingsFields, nullptr,
                                                     sizeof(DDS_TransportMulticastSettings_t));
// The names stand without the "DDS_" prefix. lookupName drops the prefix on both sides before it
// compares, so the prefixed forms need no rows of their own.
const ddsqos::NamedValue kMulticastKinds[] = {
    {DDS_AUTOMATIC_TRANSPORT_MULTICAST_QOS, "AUTOMATIC_TRANSPORT_MULTICAST_QOS"},
    {DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS, "UNICAST_ONLY_TRANSPORT_MULTICAST_QOS"},
};
// Besides its list the policy has an enumerated field, which is read by the names above and not
// through kListFields.
const Field kMulticastFields[] = {
    ddsqos::custom(QOS_FIELD(DDS_TransportMulticastQosPolicy, value), kListField),
    ddsqos::enumeration(QOS_FIELD(DDS_TransportMulticastQosPolicy, kind), kMulticastKinds),
};
// Only the data reader has a row entry for this policy; the writer, the topic and the participant
// have none.
const Policy kMulticast =
    ddsqos::makePolicy("multicast", kMulticastFields, nullptr, sizeof(DDS_TransportMulticastQosPolicy));

// Both fields are lists inside a list element. Each is found by its tag alone, since their rows in
// kListFields name no table.
const Field kEncapsulationSettingsFields[] = {
    ddsqos::custom(QOS_FIELD(DDS_TransportEncapsulationSettings_t, transports), kListField),
    ddsqos::custom(QOS_FIELD(DDS_TransportEncapsulationSettings_t, encapsulations), kListField),
};
// Reached as the element record of kEncapsulationList, so collectNames also finds the names of
// these two inner lists.
const Policy kEncapsulationSettings = ddsqos::makePolicy("encapsulation_settings", kEncapsulationSettingsFields,
                                                         nullptr, sizeof(DDS_TransportEncapsulationSettings_t));
// The list tag "value" is shared by several policies, so the table's tag "encapsulation" is what
// selects the right element type.
const Field kEncapsulationFields[] = {
    ddsqos::custom(QOS_FIELD(DDS_TransportEncapsulationQosPolicy, value), kListField)};
// Used for the writer and the reader alike; each has its own offset in the row.
const Policy kEncapsulation =
    ddsqos::makePolicy("encapsulation", kEncapsulationFields, nullptr, sizeof(DDS_TransportEncapsulationQosPolicy));

// Lists nest here: multi_channel holds channels, a channel holds multicast settings, and each of
// those holds a list of transports. Code that walks these tables has to be able to recurse.
const Field kChannelFields[] = {
    ddsqos::custom(QOS_FIELD(DDS_ChannelSettings_t, multicast_settings), kListField),
    ddsqos::string(QOS_FIELD(DDS_ChannelSettings_t, filter_expression)),
    ddsqos::number(QOS_FIELD(DDS_ChannelSettings_t, priority)),
};
// The tag "channel_settings" is the key under which kListFields finds the multicast list of a
// channel.
const Policy kChannel = ddsqos::makePolicy("channel_settings", kChannelFields, nullptr, sizeof(DDS_ChannelSettings_t));

}  // namespace

// The builtin filters' names are the library's shared constants.
bool builtinFilterName(const char *name) {
    // The test compares addresses and not text. A separately allocated string that reads the same
    // as a builtin name gives false, which is what lets callers tell a shared constant from a
    // string that the field holds for itself.
    return name == DDS_SQLFILTER_NAME || name == DDS_STRINGMATCHFILTER_NAME || name == DDS_PRIFILTER_NAME;
}

namespace {

// The names the builtin filters may be written as; a field whose shared
// names are the builtin filters' stores the filter's own name for them.
struct FilterSpelling {
    // The address of the library's name variable is kept, not the name itself, so the name is read
    // at the time of the lookup.
    const char *const *name;
    // Eight is the longest set of spellings in use. Shorter sets leave null pointers at the end,
    // which the search has to pass over.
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
}  // namespace

// Turns a written filter name into the library's shared constant, in any letter case. For example
// "sql_filter_name" gives DDS_SQLFILTER_NAME itself, so builtinFilterName then holds for the
// result.
const char *filterNameOf(const char *text) {
    for (const FilterSpelling &f : kFilterSpellings) {
        for (const char *spelling : f.spellings) {
            // The null test must come first, since the unused places of the shorter sets are null
            // and strcasecmp may not be given null.
            if (spelling != nullptr && strcasecmp(spelling, text) == 0) {
                return *f.name;
            }
        }
    }
    // Any other name comes back as the caller's own pointer. Nothing is copied, so the result
    // lives only as long as the text that was passed in.
    return text;
}

namespace {

// The filter name carries builtinFilterName as its test for shared names, because the field may
// point at a constant of the library instead of a string of its own.
const Field kMultiChannelFields[] = {
    ddsqos::custom(QOS_FIELD(DDS_MultiChannelQosPolicy, channels), kListField),
    ddsqos::string(QOS_FIELD(DDS_MultiChannelQosPolicy, filter_name), 0, builtinFilterName),
};
// Only the data writer has this policy in its row.
const Policy kMultiChannel =
    ddsqos::makePolicy("multi_channel", kMultiChannelFields, nullptr, sizeof(DDS_MultiChannelQosPolicy));

// A role name and a count make up one required group of the availability policy, whose list field
// finds this record through kGroupList.
const Field kEndpointGroupFields[] = {
    ddsqos::string(QOS_FIELD(DDS_EndpointGroup_t, role_name)),
    ddsqos::number(QOS_FIELD(DDS_EndpointGroup_t, quorum_count)),
};
// An element record, reached through kGroupList and not from kRows.
const Policy kEndpointGroup =
    ddsqos::makePolicy("endpoint_group", kEndpointGroupFields, nullptr, sizeof(DDS_EndpointGroup_t));

// Three of these fields are string lists. Two of them, the initial peers and the multicast
// addresses, depend on each other when read or replayed; noteDiscoveryList keeps that rule and
// knows them by their offsets.
const Field kDiscoveryFields[] = {
    ddsqos::custom(QOS_FIELD(DDS_DiscoveryQosPolicy, enabled_transports), kListField),
    ddsqos::custom(QOS_FIELD(DDS_DiscoveryQosPolicy, initial_peers), kListField),
    ddsqos::custom(QOS_FIELD(DDS_DiscoveryQosPolicy, multicast_receive_addresses), kListField),
    ddsqos::number(QOS_FIELD(DDS_DiscoveryQosPolicy, metatraffic_transport_priority)),
    ddsqos::boolean(QOS_FIELD(DDS_DiscoveryQosPolicy, accept_unknown_peers)),
    ddsqos::boolean(QOS_FIELD(DDS_DiscoveryQosPolicy, enable_endpoint_discovery)),
};
// The tag serves twice: as the key of the three string lists in kListFields, and as the row's tag,
// written again in kRows, that noteDiscoveryList tests.
const Policy kDiscovery = ddsqos::makePolicy("discovery", kDiscoveryFields, nullptr, sizeof(DDS_DiscoveryQosPolicy));

// The discovery plug-in mask, which the configuration's table leaves to
// its hand-written save.
const ddsqos::FieldOps kMaskField = {sizeof(DDS_UnsignedLong), nullptr, nullptr, nullptr, nullptr};
}  // namespace

// As this field is in no table, findField cannot return it when given the discovery
// configuration's table. collectNames adds its tag by hand for the same reason, while namedFieldOf
// finds its parser by the tag alone.
const Field kDiscoveryPluginsField =
    ddsqos::custom(QOS_FIELD(DDS_DiscoveryConfigQosPolicy, builtin_discovery_plugins), kMaskField);

namespace {

// Both selections are string lists, found by tag alone. The resource selection is a plain string.
const Field kMetricSelectionFields[] = {
    ddsqos::string(QOS_FIELD(DDS_MonitoringMetricSelection, resource_selection)),
    ddsqos::custom(QOS_FIELD(DDS_MonitoringMetricSelection, enabled_metrics_selection), kListField),
    ddsqos::custom(QOS_FIELD(DDS_MonitoringMetricSelection, disabled_metrics_selection), kListField),
};
// The element record of the "metrics" list in the telemetry data, reached through kMetricsList.
const Policy kMetricSelection =
    ddsqos::makePolicy("metric_selection", kMetricSelectionFields, nullptr, sizeof(DDS_MonitoringMetricSelection));

// The field has no operations to read it with. Its text is parsed by the entry for "mask" in
// kNamedFields.
const Field kTransportBuiltinFields[] = {ddsqos::custom(QOS_FIELD(DDS_TransportBuiltinQosPolicy, mask), kMaskField)};
}  // namespace

// The tag decides how "mask" is read: under "transport_builtin" the names are transports, under
// any other table they are thread settings.
const Policy kTransportBuiltin =
    ddsqos::makePolicy("transport_builtin", kTransportBuiltinFields, nullptr, sizeof(DDS_TransportBuiltinQosPolicy));

namespace {

// A record inside a record: it has no row and no list, and is reached by way of the nested field
// in kMappingFields.
const Field kMappingFunctionFields[] = {
    ddsqos::string(QOS_FIELD(DDS_TransportMulticastMappingFunction_t, dll)),
    ddsqos::string(QOS_FIELD(DDS_TransportMulticastMappingFunction_t, function_name)),
};
// This must stay above kMappingFields, which refers to it.
const Policy kMappingFunction = ddsqos::makePolicy("mapping_function", kMappingFunctionFields, nullptr,
                                                   sizeof(DDS_TransportMulticastMappingFunction_t));
// The first two fields are plain strings. The third is a struct field, for which recordOf returns
// its nested table.
const Field kMappingFields[] = {
    ddsqos::string(QOS_FIELD(DDS_TransportMulticastMapping_t, addresses)),
    ddsqos::string(QOS_FIELD(DDS_TransportMulticastMapping_t, topic_expression)),
    ddsqos::nested(QOS_FIELD(DDS_TransportMulticastMapping_t, mapping_function), kMappingFunction),
};
}  // namespace

// One element of the mapping list. Its tag is the record's own and differs from the policy's tag
// "multicast_mapping", which is the one kListFields uses.
const Policy kMapping =
    ddsqos::makePolicy("multicast_mapping_element", kMappingFields, nullptr, sizeof(DDS_TransportMulticastMapping_t));

namespace {

// As with unicast, the whole policy is one list under the tag "value".
const Field kMulticastMappingFields[] = {
    ddsqos::custom(QOS_FIELD(DDS_TransportMulticastMappingQosPolicy, value), kListField)};
// Only the participant has this policy in its row.
const Policy kMulticastMapping = ddsqos::makePolicy("multicast_mapping", kMulticastMappingFields, nullptr,
                                                    sizeof(DDS_TransportMulticastMappingQosPolicy));

// The list is of name and value pairs, which kPropertyList describes; there is no record table for
// them.
const Field kPropertyFields[] = {ddsqos::custom(QOS_FIELD(DDS_PropertyQosPolicy, value), kListField)};
const Policy kProperty = ddsqos::makePolicy("property", kPropertyFields, nullptr, sizeof(DDS_PropertyQosPolicy));
// The list's tag is "tags" here and not "value", and kListFields has to spell it the same way.
const Field kDataTagFields[] = {ddsqos::custom(QOS_FIELD(DDS_DataTagQosPolicy, tags), kListField)};
const Policy kDataTags = ddsqos::makePolicy("data_tags", kDataTagFields, nullptr, sizeof(DDS_DataTagQosPolicy));

// A description gives the sequence operations, how one item is read, the table of a record item
// and the copy kind used in replay. The table is null unless the item kind is Record.
const ListDesc kStrings = {&kStringSeqOps, Item::String, nullptr, kCopyStringSeq};
const ListDesc kLongs = {&kLongSeqOps, Item::Long, nullptr, kCopyLongSeq};
const ListDesc kRepresentationIds = {&kIdSeqOps, Item::RepresentationId, nullptr, kCopyDataRepresentationIdSeq};
// seqOfCopyKind has no case for this sequence. The list occurs inside an encapsulation settings
// element, and the outer list has a copy kind of its own that copies whole elements.
const ListDesc kEncapsulationIds = {&kEncapsulationIdSeqOps, Item::EncapsulationId, nullptr, kCopyField};
// The three parts must agree: the operations, the record table and the copy kind all speak of the
// same element type. The operations work on untyped pointers, so the compiler does not notice a
// mismatch.
const ListDesc kUnicastList = {&kUnicastSeqOps, Item::Record, &kUnicastSettings, kCopyTransportUnicastSettingsSeq};
const ListDesc kMulticastList = {&kMulticastSeqOps, Item::Record, &kMulticastSettings,
                                 kCopyTransportMulticastSettingsSeq};
const ListDesc kEncapsulationList = {&kEncapsulationSeqOps, Item::Record, &kEncapsulationSettings,
                                     kCopyTransportEncapsulationSettingsSeq};
const ListDesc kChannelList = {&kChannelSeqOps, Item::Record, &kChannel, kCopyChannelSettingsSeq};
const ListDesc kGroupList = {&kEndpointGroupSeqOps, Item::Record, &kEndpointGroup, kCopyEndpointGroupSeq};
const ListDesc kMetricsList = {&kMetricSelectionSeqOps, Item::Record, &kMetricSelection, kCopyMetricSelectionSeq};
const ListDesc kMappingList = {&kMappingSeqOps, Item::Record, &kMapping, kCopyTransportMulticastMappingSeq};

}  // namespace

// Replay with this copy kind goes by single elements: an entry names one property, which is merged
// by name into the target instead of replacing the whole list.
const ListDesc kPropertyList = {&kPropertySeqOps, Item::NameValue, nullptr, kCopyProperty};

namespace {

// Tags are merged by name like properties, but with a copy kind of their own because the target
// sequence has another type.
const ListDesc kTagList = {&kTagSeqOps, Item::NameValue, nullptr, kCopyTagSeq};

// The list fields: the record (or policy) table's tag, or NULL for any,
// and the field's tag.
struct ListField {
    // The tag compared is that of the table passed to listOf, which for a list element is the
    // record's tag and not the tag of the policy around it.
    const char *table;
    const char *field;
    const ListDesc *list;
};
// The first matching row wins, so a row without a table hides any later row with the same field
// tag. Tags such as "value" or "enabled_transports" occur in several policies and need their table
// named; those without a table mean the same list wherever they occur.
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
// The fallback for an allocation record is zero in all three counts.
const DDS_AllocationSettings_t kAllocationDefault = {0, 0, 0};
// The record has no tag of its own, as the same table serves each field that has the allocation
// operations; the element's name comes from that field.
const Policy kAllocation =
    ddsqos::makePolicy(nullptr, kAllocationFields, &kAllocationDefault, sizeof(DDS_AllocationSettings_t));

// A sequence number is 64 bits in two halves. The high half is signed and the low half unsigned,
// so the low half takes texts up to 4294967295, which a signed field would refuse.
const Field kSequenceNumberFields[] = {
    ddsqos::number(QOS_FIELD(DDS_SequenceNumber_t, high)),
    ddsqos::unsignedNumber(QOS_FIELD(DDS_SequenceNumber_t, low)),
};
// Both halves start at zero, so a document that gives only one of them leaves the other at zero if
// this default is the starting point.
const DDS_SequenceNumber_t kSequenceNumberDefault = {0, 0};
// Without a tag, as recordOf picks this table by the tag of the field that holds the number.
const Policy kSequenceNumber =
    ddsqos::makePolicy(nullptr, kSequenceNumberFields, &kSequenceNumberDefault, sizeof(DDS_SequenceNumber_t));

// A GUID is written as a record whose "value" holds its sixteen octets (or
// the automatic GUID's name); the value is read by its own rule.
const ddsqos::FieldOps kGuidValueOps = {sizeof(DDS_GUID_t), nullptr, nullptr, nullptr, nullptr};
// Offset 0 with the size of the whole GUID: the "value" element covers the entire record.
// specialOf recognises the field by the address of its operations, so these must not be shared
// with another kind of field.
const Field kGuidFields[] = {ddsqos::custom("value", 0, kGuidValueOps)};
// The default is the automatic GUID, so a record that gives no value stands for that one.
const Policy kGuidRecord = ddsqos::makePolicy(nullptr, kGuidFields, &DDS_GUID_AUTO, sizeof(DDS_GUID_t));

// ---- Rows -----------------------------------------------------------------------

constexpr std::int32_t NO = -1;
// The offsets are narrowed to a signed 32-bit type so that they can stand beside NO in one array.
// The macros follow the order of the columns: participant, topic, publisher, subscriber, writer,
// reader, factory.
#define P_(M) static_cast<std::int32_t>(offsetof(DDS_DomainParticipantQos, M))
#define T_(M) static_cast<std::int32_t>(offsetof(DDS_TopicQos, M))
#define PUB_(M) static_cast<std::int32_t>(offsetof(DDS_PublisherQos, M))
#define SUB_(M) static_cast<std::int32_t>(offsetof(DDS_SubscriberQos, M))
#define W_(M) static_cast<std::int32_t>(offsetof(DDS_DataWriterQos, M))
#define R_(M) static_cast<std::int32_t>(offsetof(DDS_DataReaderQos, M))
#define F_(M) static_cast<std::int32_t>(offsetof(DDS_DomainParticipantFactoryQos, M))
#define TABLE(NAME) [] { return &ddsqos::tables::NAME; }
#define LOCAL(NAME) [] { return &NAME; }
// A policy of the topic and both endpoints.
#define TWR(M) \
    { NO, T_(M), NO, NO, W_(M), R_(M), NO }

}  // namespace

// An element is identified by its tag and the QoS kind together. "resource_limits" has three rows
// and "protocol" four, but for one kind at most one of them has an offset. For a writer,
// "protocol" leads to the data writer's table and the other three rows hold NO in that column.
// Recorded entries store the index of a row here, so an entry is meaningful only with the table in
// the order it was recorded with.
const PolicyRow kRows[] = {
    {"durability", DDS_DURABILITY_QOS_POLICY_ID, TABLE(durability), TWR(durability)},
    {"durability_service",
     DDS_DURABILITYSERVICE_QOS_POLICY_ID,
     TABLE(durabilityService),
     {NO, T_(durability_service), NO, NO, W_(durability_service), NO, NO}},
    {"deadline", DDS_DEADLINE_QOS_POLICY_ID, TABLE(deadline), TWR(deadline)},
    {"availability",
     DDS_AVAILABILITY_QOS_POLICY_ID,
     TABLE(availability),
     {NO, NO, NO, NO, W_(availability), R_(availability), NO}},
    {"latency_budget", DDS_LATENCYBUDGET_QOS_POLICY_ID, TABLE(latencyBudget), TWR(latency_budget)},
    {"liveliness", DDS_LIVELINESS_QOS_POLICY_ID, TABLE(liveliness), TWR(liveliness)},
    {"reliability", DDS_RELIABILITY_QOS_POLICY_ID, TABLE(reliability), TWR(reliability)},
    {"destination_order", DDS_DESTINATIONORDER_QOS_POLICY_ID, TABLE(destinationOrder), TWR(destination_order)},
    {"history", DDS_HISTORY_QOS_POLICY_ID, TABLE(history), TWR(history)},
    {"resource_limits", DDS_RESOURCELIMITS_QOS_POLICY_ID, TABLE(resourceLimits), TWR(resource_limits)},
    {"resource_limits",
     DDS_DOMAINPARTICIPANTRESOURCELIMITS_QOS_POLICY_ID,
     TABLE(participantResourceLimits),
     {P_(resource_limits), NO, NO, NO, NO, NO, NO}},
    {"resource_limits",
     DDS_SYSTEMRESOURCELIMITS_QOS_POLICY_ID,
     TABLE(systemResourceLimits),
     {NO, NO, NO, NO, NO, NO, F_(resource_limits)}},
    {"transport_priority", DDS_TRANSPORTPRIORITY_QOS_POLICY_ID, LOCAL(kTransportPriority), TWR(transport_priority)},
    {"lifespan", DDS_LIFESPAN_QOS_POLICY_ID, TABLE(lifespan), {NO, T_(lifespan), NO, NO, W_(lifespan), NO, NO}},
    {"user_data",
     DDS_USERDATA_QOS_POLICY_ID,
     TABLE(userData),
     {P_(user_data), NO, NO, NO, W_(user_data), R_(user_data), NO}},
    {"ownership", DDS_OWNERSHIP_QOS_POLICY_ID, TABLE(ownership), TWR(ownership)},
    {"ownership_strength",
     DDS_OWNERSHIPSTRENGTH_QOS_POLICY_ID,
     TABLE(ownershipStrength),
     {NO, NO, NO, NO, W_(ownership_strength), NO, NO}},
    {"writer_data_lifecycle",
     DDS_WRITERDATALIFECYCLE_QOS_POLICY_ID,
     TABLE(writerDataLifecycle),
     {NO, NO, NO, NO, W_(writer_data_lifecycle), NO, NO}},
    {"writer_resource_limits",
     DDS_DATAWRITERRESOURCELIMITS_QOS_POLICY_ID,
     TABLE(writerResourceLimits),
     {NO, NO, NO, NO, W_(writer_resource_limits), NO, NO}},
    {"transfer_mode",
     DDS_DATAWRITERTRANSFERMODE_QOS_POLICY_ID,
     TABLE(transferMode),
     {NO, NO, NO, NO, W_(transfer_mode), NO, NO}},
    {"protocol",
     DDS_DOMAINPARTICIPANTPROTOCOL_QOS_POLICY_ID,
     TABLE(participantProtocol),
     {P_(protocol), NO, NO, NO, NO, NO, NO}},
    {"protocol",
     DDS_TOPICPROTOCOL_QOS_POLICY_ID,
     TABLE(groupProtocol),
     {NO, T_(protocol), PUB_(protocol), SUB_(protocol), NO, NO, NO}},
    {"protocol",
     DDS_DATAWRITERPROTOCOL_QOS_POLICY_ID,
     TABLE(dataWriterProtocol),
     {NO, NO, NO, NO, W_(protocol), NO, NO}},
    {"protocol",
     DDS_DATAREADERPROTOCOL_QOS_POLICY_ID,
     TABLE(dataReaderProtocol),
     {NO, NO, NO, NO, NO, R_(protocol), NO}},
    {"publish_mode", DDS_PUBLISHMODE_QOS_POLICY_ID, TABLE(publishMode), {NO, NO, NO, NO, W_(publish_mode), NO, NO}},
    {"batch", DDS_BATCH_QOS_POLICY_ID, TABLE(batch), {NO, NO, NO, NO, W_(batch), NO, NO}},
    {"publication_name",
     DDS_ENTITYNAME_QOS_POLICY_ID,
     TABLE(entityName),
     {NO, NO, NO, NO, W_(publication_name), NO, NO}},
    {"subscription_name",
     DDS_ENTITYNAME_QOS_POLICY_ID,
     TABLE(entityName),
     {NO, NO, NO, NO, NO, R_(subscription_name), NO}},
    {"publisher_name", DDS_ENTITYNAME_QOS_POLICY_ID, TABLE(entityName), {NO, NO, PUB_(publisher_name), NO, NO, NO, NO}},
    {"subscriber_name",
     DDS_ENTITYNAME_QOS_POLICY_ID,
     TABLE(entityName),
     {NO, NO, NO, SUB_(subscriber_name), NO, NO, NO}},
    {"participant_name",
     DDS_ENTITYNAME_QOS_POLICY_ID,
     TABLE(entityName),
     {P_(participant_name), NO, NO, NO, NO, NO, NO}},
    {"type_support",
     DDS_TYPESUPPORT_QOS_POLICY_ID,
     TABLE(typeSupport),
     {P_(type_support), NO, NO, NO, W_(type_support), R_(type_support), NO}},
    {"topic_query_dispatch",
     DDS_TOPICQUERYDISPATCH_QOS_POLICY_ID,
     TABLE(topicQueryDispatch),
     {NO, NO, NO, NO, W_(topic_query_dispatch), NO, NO}},
    {"representation", DDS_DATA_REPRESENTATION_QOS_POLICY_ID, TABLE(representation), TWR(representation)},
    {"time_based_filter",
     DDS_TIMEBASEDFILTER_QOS_POLICY_ID,
     TABLE(timeBasedFilter),
     {NO, NO, NO, NO, NO, R_(time_based_filter), NO}},
    {"reader_data_lifecycle",
     DDS_READERDATALIFECYCLE_QOS_POLICY_ID,
     TABLE(readerDataLifecycle),
     {NO, NO, NO, NO, NO, R_(reader_data_lifecycle), NO}},
    {"reader_resource_limits",
     DDS_DATAREADERRESOURCELIMITS_QOS_POLICY_ID,
     TABLE(readerResourceLimits),
     {NO, NO, NO, NO, NO, R_(reader_resource_limits), NO}},
    {"type_consistency",
     DDS_TYPE_CONSISTENCY_ENFORCEMENT_QOS_POLICY_ID,
     TABLE(typeConsistency),
     {NO, NO, NO, NO, NO, R_(type_consistency), NO}},
    {"entity_factory",
     DDS_ENTITYFACTORY_QOS_POLICY_ID,
     TABLE(entityFactory),
     {P_(entity_factory), NO, PUB_(entity_factory), SUB_(entity_factory), NO, NO, F_(entity_factory)}},
    {"wire_protocol", DDS_WIREPROTOCOL_QOS_POLICY_ID, TABLE(wireProtocol), {P_(wire_protocol), NO, NO, NO, NO, NO, NO}},
    {"event", DDS_EVENT_QOS_POLICY_ID, TABLE(event), {P_(event), NO, NO, NO, NO, NO, NO}},
    {"receiver_pool", DDS_RECEIVERPOOL_QOS_POLICY_ID, TABLE(receiverPool), {P_(receiver_pool), NO, NO, NO, NO, NO, NO}},
    {"database", DDS_DATABASE_QOS_POLICY_ID, TABLE(database), {P_(database), NO, NO, NO, NO, NO, NO}},
    {"partition",
     DDS_PARTITION_QOS_POLICY_ID,
     TABLE(partition),
     {P_(partition), NO, PUB_(partition), SUB_(partition), NO, NO, NO}},
    {"topic_data", DDS_TOPICDATA_QOS_POLICY_ID, TABLE(topicData), {NO, T_(topic_data), NO, NO, NO, NO, NO}},
    {"presentation",
     DDS_PRESENTATION_QOS_POLICY_ID,
     TABLE(presentation),
     {NO, NO, PUB_(presentation), SUB_(presentation), NO, NO, NO}},
    {"group_data",
     DDS_GROUPDATA_QOS_POLICY_ID,
     TABLE(groupData),
     {NO, NO, PUB_(group_data), SUB_(group_data), NO, NO, NO}},
    {"asynchronous_publisher",
     DDS_ASYNCHRONOUSPUBLISHER_QOS_POLICY_ID,
     TABLE(asynchronousPublisher),
     {NO, NO, PUB_(asynchronous_publisher), NO, NO, NO, NO}},
    {"service", DDS_SERVICE_QOS_POLICY_ID, TABLE(service), {P_(service), NO, NO, NO, W_(service), R_(service), NO}},
    {"discovery", DDS_DISCOVERY_QOS_POLICY_ID, LOCAL(kDiscovery), {P_(discovery), NO, NO, NO, NO, NO, NO}},
    {"user_object", DDS_USEROBJECT_QOS_POLICY_ID, TABLE(userObject), {P_(user_object), NO, NO, NO, NO, NO, NO}},
    {"discovery_config",
     DDS_DISCOVERYCONFIG_QOS_POLICY_ID,
     TABLE(discoveryConfig),
     {P_(discovery_config), NO, NO, NO, NO, NO, NO}},
    {"multicast_mapping",
     DDS_TRANSPORTMULTICASTMAPPING_QOS_POLICY_ID,
     LOCAL(kMulticastMapping),
     {P_(multicast_mapping), NO, NO, NO, NO, NO, NO}},
    {"profile", DDS_PROFILE_QOS_POLICY_ID, TABLE(profile), {NO, NO, NO, NO, NO, NO, F_(profile)}},
    {"transport_builtin",
     DDS_TRANSPORTBUILTIN_QOS_POLICY_ID,
     LOCAL(kTransportBuiltin),
     {P_(transport_builtin), NO, NO, NO, NO, NO, NO}},
    {"transport_selection",
     DDS_TRANSPORTSELECTION_QOS_POLICY_ID,
     LOCAL(kSelection),
     {NO, NO, NO, NO, W_(transport_selection), R_(transport_selection), NO}},
    {"unicast", DDS_TRANSPORTUNICAST_QOS_POLICY_ID, LOCAL(kUnicast), {NO, NO, NO, NO, W_(unicast), R_(unicast), NO}},
    {"default_unicast",
     DDS_TRANSPORTUNICAST_QOS_POLICY_ID,
     LOCAL(kUnicast),
     {P_(default_unicast), NO, NO, NO, NO, NO, NO}},
    {"multicast", DDS_TRANSPORTMULTICAST_QOS_POLICY_ID, LOCAL(kMulticast), {NO, NO, NO, NO, NO, R_(multicast), NO}},
    {"encapsulation",
     DDS_TRANSPORTENCAPSULATION_QOS_POLICY_ID,
     LOCAL(kEncapsulation),
     {NO, NO, NO, NO, W_(encapsulation), R_(encapsulation), NO}},
    {"multi_channel",
     DDS_MULTICHANNEL_QOS_POLICY_ID,
     LOCAL(kMultiChannel),
     {NO, NO, NO, NO, W_(multi_channel), NO, NO}},
    {"property",
     DDS_PROPERTY_QOS_POLICY_ID,
     LOCAL(kProperty),
     {P_(property), NO, NO, NO, W_(property), R_(property), NO}},
    {"data_tags", DDS_DATATAG_QOS_POLICY_ID, LOCAL(kDataTags), {NO, NO, NO, NO, W_(data_tags), R_(data_tags), NO}},
    {"logging", DDS_LOGGING_QOS_POLICY_ID, TABLE(logging), {NO, NO, NO, NO, NO, NO, F_(logging)}},
    {"monitoring", DDS_MONITORING_QOS_POLICY_ID, TABLE(monitoring), {NO, NO, NO, NO, NO, NO, F_(monitoring)}},
};

namespace {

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

}  // namespace

// Counts the rows from the array itself, so adding a row needs no second change.
const std::size_t kRowCount = sizeof(kRows) / sizeof(kRows[0]);
// With fewer than 256 rows the highest index is 254, which fits the 8 bits of an entry. One row
// too many stops the build instead of letting an index wrap round to a different policy.
static_assert(sizeof(kRows) / sizeof(kRows[0]) < 256, "entries name their row in 8 bits");

// The kind is used as an index without a check, so the caller must pass a valid QoS kind.
const char *kindName(unsigned kind) { return DDS_XML_QOS_KIND_NAMES[kind]; }

namespace {

// ---- Values ---------------------------------------------------------------------

}  // namespace

// A 32-bit integer in the C locale: optional sign, decimal digits or 0x and
// hexadecimal digits, nothing else. False when it does not fit.
bool parseInteger(const char *text, bool isUnsigned, DDS_Long *out) {
    // The text must not be null. Spaces are not skipped, so a caller has to trim the text first: "
    // 5" and "5 " are both refused.
    const char *p = text;
    bool negative = false;
    // One sign at most is taken. In "+-5" the second sign reaches the digit loop and is refused
    // there.
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    unsigned base = 10;
    // Only the 0x prefix changes the base. A leading zero alone does not mean octal, so "010" is
    // ten.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    // Catches the empty text, a sign alone and "0x" without digits, all of which would otherwise
    // pass the loop below as zero.
    if (*p == '\0') {
        return false;
    }
    // The 64-bit type leaves room for one step past the limit: the value is at most 0xffffffff
    // before it is multiplied by at most 16, so it cannot overflow before the check.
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
        value = value * base + digit;
        // Checked after every digit and not once at the end, so that a text of any length cannot
        // wrap round to a small number. "4294967296" fails at its last digit.
        if (value > 0xffffffffULL) {
            return false;
        }
    }
    // Hexadecimal is read as a bit pattern even for a signed field: "0xffffffff" gives -1. In
    // decimal the same signed field stops at 2147483647.
    if (isUnsigned || base == 16) {
        // A minus sign makes no sense for an unsigned value or a bit pattern, so "-1" and "-0x10"
        // are refused here, while "-0" passes as zero.
        if (negative && value != 0) {
            return false;
        }
        *out = static_cast<DDS_Long>(static_cast<DDS_UnsignedLong>(value));
        return true;
    }
    // The negative range reaches one further than the positive: "-2147483648" fits and
    // "2147483648" does not. The value is negated in 64 bits, since the negative limit has no
    // positive counterpart in 32.
    if (negative ? value > 0x80000000ULL : value > 0x7fffffffULL) {
        return false;
    }
    *out = negative ? static_cast<DDS_Long>(-static_cast<long long>(value)) : static_cast<DDS_Long>(value);
    // The output has been written only on the ways that return true, so a failed call leaves the
    // caller's value as it was.
    return true;
}

// A name of the table: as written, with or without the "DDS_" prefix, in
// any letter case.
bool lookupName(const ddsqos::NamedValue *names, std::size_t count, const char *text, DDS_Long *out) {
    // One prefix is dropped from each side, so "dds_unicast_only_transport_multicast_qos" matches
    // "UNICAST_ONLY_TRANSPORT_MULTICAST_QOS" just as the bare name does.
    const char *bare = strncasecmp(text, "DDS_", 4) == 0 ? text + 4 : text;
    for (std::size_t i = 0; i < count; ++i) {
        const char *name = names[i].name;
        const char *nameBare = strncasecmp(name, "DDS_", 4) == 0 ? name + 4 : name;
        // The first match wins. Several names may share one value, but of two equal names only the
        // first can be found.
        if (strcasecmp(nameBare, bare) == 0) {
            *out = names[i].value;
            return true;
        }
    }
    // The output is left alone when no name matches, which lets callers go on to parse the same
    // text as a number.
    return false;
}

// Signed fields also take the constants of the signed text conversion
// (the thread priorities, THREAD_STACK_SIZE_DEFAULT, LENGTH_UNLIMITED, ...)
// after their own names, so that every signed element reads the same texts.
bool signedConstant(const char *text, DDS_Long *out) {
    // The conversion works in 64 bits, so it needs a variable of its own before the result goes
    // into the 32-bit field.
    DDS_LongLong value = 0;
    if (!DDS_XMLHelper_parseLongI(text, &value)) {
        return false;
    }
    *out = static_cast<DDS_Long>(value);
    return true;
}

// Goes through a C++ bool because the helper and the field have different boolean types. The
// output is written only when the text was understood.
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
    // There is no table to search, only a function from value to text, so the values from 0 to 63
    // are tried in turn. An enumerator outside that range cannot be found this way.
    for (DDS_Long v = 0; v < 64; ++v) {
        const char *name = f.text(v);
        // Values without a text give null and are passed over. The whole name is compared here:
        // unlike lookupName, this does not make the "DDS_" prefix optional.
        if (name != nullptr && strcasecmp(name, text) == 0) {
            *out = v;
            return true;
        }
    }
    return false;
}

// Reads one half of a duration; part 0 is the seconds and any other value the nanoseconds. Each
// half knows only its own names, so "DURATION_ZERO_SEC" is refused as nanoseconds.
bool parseDurationPart(unsigned part, const char *text, DDS_Long *out) {
    // The infinite value has two spellings, INFINITE and INFINITY, and each needs its own row. The
    // "DDS_" forms work through lookupName.
    static const ddsqos::NamedValue kSec[] = {{DDS_DURATION_INFINITE_SEC_VALUE, "DURATION_INFINITE_SEC"},
                                              {DDS_DURATION_INFINITE_SEC_VALUE, "DURATION_INFINITY_SEC"},
                                              {0, "DURATION_ZERO_SEC"},
                                              {DDS_DURATION_AUTO_SEC, "DURATION_AUTO_SEC"}};
    // The nanosecond constants are cast because the name table holds signed values. The bits stay
    // the same, and the range check below casts them back.
    static const ddsqos::NamedValue kNanosec[] = {
        {static_cast<DDS_Long>(DDS_DURATION_INFINITE_NSEC_VALUE), "DURATION_INFINITE_NSEC"},
        {static_cast<DDS_Long>(DDS_DURATION_INFINITE_NSEC_VALUE), "DURATION_INFINITY_NSEC"},
        {0, "DURATION_ZERO_NSEC"},
        {static_cast<DDS_Long>(DDS_DURATION_AUTO_NSEC), "DURATION_AUTO_NSEC"}};
    // Seconds are signed: the automatic duration is saved as -1 seconds, and
    // whether a duration suits its policy is the QoS check's to say.
    if (part == 0) {
        // The names come first. A text that is no name leaves the output untouched and is then
        // tried as a signed number.
        return lookupName(kSec, std::size(kSec), text, out) || parseInteger(text, false, out);
    }
    // A name is accepted without the range check below, as the infinite and automatic values need
    // not be less than one second.
    if (lookupName(kNanosec, std::size(kNanosec), text, out)) {
        return true;
    }
    // A number must stay below one second: 999999999 passes and 1000000000 does not, unless it is
    // exactly the infinite value. The output may already be written when this returns false, so
    // the caller must not use it then.
    return parseInteger(text, true, out) && (static_cast<DDS_UnsignedLong>(*out) < 1000000000u ||
                                             static_cast<DDS_UnsignedLong>(*out) == DDS_DURATION_INFINITE_NSEC_VALUE);
}

namespace {

// ---- Fields that are not plain values --------------------------------------------

}  // namespace

// Finds how a list field is read. A null result means that the field is no list, and callers then
// go on to recordOf or specialOf.
const ListDesc *listOf(const Policy &table, const Field &f) {
    // List fields are marked as custom in the tables, so the other kinds can be ruled out before
    // any tags are compared.
    if (f.kind != Kind::Custom) {
        return nullptr;
    }
    for (const ListField &l : kListFields) {
        // The field tag is compared first and the table's tag only when the row names one. "value"
        // in the partition table therefore finds nothing, while "name" there finds the string
        // list.
        if (DDS_XMLTag_equalsIgnoringCaseI(f.tag, l.field) &&
            (l.table == nullptr || DDS_XMLTag_equalsIgnoringCaseI(table.tag, l.table))) {
            return l.list;
        }
    }
    return nullptr;
}

namespace {

// ---- Values written by name through their own operations -----------------------------

bool fromMapping(const DDS_LoggingQosPolicyStringMapping *table, const char *text, DDS_Long *out) {
    // The prefix is dropped from the text only. The mapping's own names are compared as they
    // stand, so they match only when they are written without "DDS_".
    const char *bare = strncasecmp(text, "DDS_", 4) == 0 ? text + 4 : text;
    // The mapping has no count; it ends at the entry whose name is null.
    for (; table->name != nullptr; ++table) {
        if (strcasecmp(table->name, bare) == 0) {
            *out = table->value;
            return true;
        }
    }
    return false;
}

// The functions of this group share one signature so that kNamedFields can point at them. The tag
// and the context go unused where a plain lookup is enough.
bool parseVerbosity(const char *text, const char *, DDS_Long *out, OVXXMLContext *) {
    return fromMapping(DDS_LoggingQosPolicy_g_VerbosityStringMapping, text, out);
}
// Same search as for the verbosity with the library's table of categories; an unknown name gives
// false and writes nothing.
bool parseCategory(const char *text, const char *, DDS_Long *out, OVXXMLContext *) {
    return fromMapping(DDS_LoggingQosPolicy_g_CategoryStringMapping, text, out);
}
// The print format is read as one name from the mapping and not as a set of names joined together.
bool parsePrintFormat(const char *text, const char *, DDS_Long *out, OVXXMLContext *) {
    return fromMapping(DDS_LoggingQosPolicy_g_PrintFormatStringMapping, text, out);
}

bool parseAutoIdKind(const char *text, const char *, DDS_Long *out, OVXXMLContext *) {
    // The count passed below is written out by hand, so a kind added to this table needs the 3
    // raised with it.
    static const ddsqos::NamedValue kKinds[] = {
        {DDS_RTPS_AUTO_ID_FROM_IP, "RTPS_AUTO_ID_FROM_IP"},
        {DDS_RTPS_AUTO_ID_FROM_MAC, "RTPS_AUTO_ID_FROM_MAC"},
        {DDS_RTPS_AUTO_ID_FROM_UUID, "RTPS_AUTO_ID_FROM_UUID"},
    };
    return lookupName(kKinds, 3, text, out);
}

bool parseReservedPortMask(const char *text, const char *tag, DDS_Long *out, OVXXMLContext *ctx) {
    // The default is the sum of the first three bits: 0x1 | 0x2 | 0x4 = 0x7, which leaves out user
    // multicast, 0x8. The second member of each entry is the number of names that follow and must
    // be kept in step with them.
    static const DDS_XMLHelperMaskName kBits[] = {
        {0x1,
         3,
         {"DDS_RTPS_RESERVED_PORT_BUILTIN_UNICAST", "RTPS_RESERVED_PORT_BUILTIN_UNICAST", "BUILTIN_UNICAST"},
         0},
        {0x2,
         3,
         {"DDS_RTPS_RESERVED_PORT_BUILTIN_MULTICAST", "RTPS_RESERVED_PORT_BUILTIN_MULTICAST", "BUILTIN_MULTICAST"},
         0},
        {0x4, 3, {"DDS_RTPS_RESERVED_PORT_USER_UNICAST", "RTPS_RESERVED_PORT_USER_UNICAST", "USER_UNICAST"}, 0},
        {0x8, 3, {"DDS_RTPS_RESERVED_PORT_USER_MULTICAST", "RTPS_RESERVED_PORT_USER_MULTICAST", "USER_MULTICAST"}, 0},
        {static_cast<DDS_Long>(0xffffffffu),
         3,
         {"DDS_RTPS_RESERVED_PORT_MASK_ALL", "RTPS_RESERVED_PORT_MASK_ALL", "MASK_ALL"},
         0},
        {0, 3, {"DDS_RTPS_RESERVED_PORT_MASK_NONE", "RTPS_RESERVED_PORT_MASK_NONE", "MASK_NONE"}, 0},
        {0x7, 3, {"DDS_RTPS_RESERVED_PORT_MASK_DEFAULT", "RTPS_RESERVED_PORT_MASK_DEFAULT", "MASK_DEFAULT"}, 0},
    };
    // Saving writes no name at all for an empty mask.
    if (*text == '\0') {
        *out = 0;
        // Returning here keeps the empty text away from the helper, so that a saved empty mask
        // reads back as 0.
        return true;
    }
    // The number of entries is taken from the array, so a new bit needs only a new entry. The
    // helper returns a C integer, of which any value but 0 counts as success.
    return DDS_XMLHelper_get_bitmask_values(out, tag, text, kBits, sizeof(kBits) / sizeof(kBits[0]), ctx) != 0;
}

bool parseThreadMask(const char *text, const char *tag, DDS_Long *out, OVXXMLContext *ctx) {
    // Success takes both a nonzero result and a context without an error. The context must
    // therefore not be null, and an error it already held before the call makes this fail as well.
    return DDS_XMLHelper_str_to_thread_settings_kind_mask(out, tag, text, ctx) != 0 && ctx->error == 0;
}

bool parseBuiltinChannels(const char *text, const char *tag, DDS_Long *out, OVXXMLContext *ctx) {
    // Besides the single channels the table has names for combined masks, so a document can give a
    // whole set in one name. Only the full names are accepted, with or without "DDS_".
    static const DDS_XMLHelperMaskName kBits[] = {
        {DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL,
         2,
         {"DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL", "DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL"},
         0},
        {DDS_DISCOVERYCONFIG_TYPE_LOOKUP_SERVICE_REQUEST_CHANNEL,
         2,
         {"DDS_DISCOVERYCONFIG_TYPE_LOOKUP_SERVICE_REQUEST_CHANNEL",
          "DISCOVERYCONFIG_TYPE_LOOKUP_SERVICE_REQUEST_CHANNEL"},
         0},
        {DDS_DISCOVERYCONFIG_TYPE_LOOKUP_SERVICE_REPLY_CHANNEL,
         2,
         {"DDS_DISCOVERYCONFIG_TYPE_LOOKUP_SERVICE_REPLY_CHANNEL", "DISCOVERYCONFIG_TYPE_LOOKUP_SERVICE_REPLY_CHANNEL"},
         0},
        {DDS_DISCOVERYCONFIG_TYPE_LOOKUP_SERVICE_CHANNEL,
         2,
         {"DDS_DISCOVERYCONFIG_TYPE_LOOKUP_SERVICE_CHANNEL", "DISCOVERYCONFIG_TYPE_LOOKUP_SERVICE_CHANNEL"},
         0},
        {DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_ALL,
         2,
         {"DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_ALL", "DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_ALL"},
         0},
        {DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_NONE,
         2,
         {"DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_NONE", "DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_NONE"},
         0},
        {DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_DEFAULT,
         2,
         {"DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_DEFAULT", "DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_DEFAULT"},
         0},
    };
    // Unlike the reserved port mask, an empty text is not caught first and goes to the helper as
    // it is.
    return DDS_XMLHelper_get_bitmask_values(out, tag, text, kBits, sizeof(kBits) / sizeof(kBits[0]), ctx) != 0;
}

bool parseDiscoveryPlugins(const char *text, const char *tag, DDS_Long *out, OVXXMLContext *ctx) {
    // Only the SDP and SDP2 entries have a short third name, hence their count of 3; the others
    // have 2. A wrong count would hide a name or read a place that holds none.
    static const DDS_XMLHelperMaskName kBits[] = {
        {DDS_DISCOVERYCONFIG_BUILTIN_SPDP, 2, {"DDS_DISCOVERYCONFIG_BUILTIN_SPDP", "DISCOVERYCONFIG_BUILTIN_SPDP"}, 0},
        {DDS_DISCOVERYCONFIG_BUILTIN_SEDP, 2, {"DDS_DISCOVERYCONFIG_BUILTIN_SEDP", "DISCOVERYCONFIG_BUILTIN_SEDP"}, 0},
        {DDS_DISCOVERYCONFIG_BUILTIN_SDP,
         3,
         {"DDS_DISCOVERYCONFIG_BUILTIN_SDP", "DISCOVERYCONFIG_BUILTIN_SDP", "SDP"},
         0},
        {DDS_DISCOVERYCONFIG_BUILTIN_EDS, 2, {"DDS_DISCOVERYCONFIG_BUILTIN_EDS", "DISCOVERYCONFIG_BUILTIN_EDS"}, 0},
        {DDS_DISCOVERYCONFIG_BUILTIN_DPSE, 2, {"DDS_DISCOVERYCONFIG_BUILTIN_DPSE", "DISCOVERYCONFIG_BUILTIN_DPSE"}, 0},
        {DDS_DISCOVERYCONFIG_BUILTIN_SPDP2,
         2,
         {"DDS_DISCOVERYCONFIG_BUILTIN_SPDP2", "DISCOVERYCONFIG_BUILTIN_SPDP2"},
         0},
        {DDS_DISCOVERYCONFIG_BUILTIN_SDP2,
         3,
         {"DDS_DISCOVERYCONFIG_BUILTIN_SDP2", "DISCOVERYCONFIG_BUILTIN_SDP2", "SDP2"},
         0},
        {DDS_DISCOVERYCONFIG_BUILTIN_PLUGIN_MASK_NONE,
         2,
         {"DDS_DISCOVERYCONFIG_BUILTIN_PLUGIN_MASK_NONE", "DISCOVERYCONFIG_BUILTIN_PLUGIN_MASK_NONE"},
         0},
        {DDS_DISCOVERYCONFIG_BUILTIN_PLUGIN_MASK_DEFAULT,
         2,
         {"DDS_DISCOVERYCONFIG_BUILTIN_PLUGIN_MASK_DEFAULT", "DISCOVERYCONFIG_BUILTIN_PLUGIN_MASK_DEFAULT"},
         0},
    };
    // Saving writes an empty element for a mask without the simple plug-ins.
    if (*text == '\0') {
        *out = 0;
        // The empty element is a valid mask of 0 here, so it succeeds without going through the
        // helper.
        return true;
    }
    return DDS_XMLHelper_get_bitmask_values(out, tag, text, kBits, sizeof(kBits) / sizeof(kBits[0]), ctx) != 0;
}

bool parseBuiltinTransportMask(const char *text, const char *tag, DDS_Long *out, OVXXMLContext *ctx) {
    // The entry for INTRA adds no bit to the mask, as its value is 0, and it is the one entry with
    // a single name. Its count of 1 keeps the two null places after it from being read as names.
    static const DDS_XMLHelperMaskName kBits[] = {
        {DDS_TRANSPORTBUILTIN_UDPv4, 3, {"DDS_TRANSPORTBUILTIN_UDPv4", "TRANSPORTBUILTIN_UDPv4", "UDPv4"}, 0},
        {DDS_TRANSPORTBUILTIN_UDPv4_WAN,
         3,
         {"DDS_TRANSPORTBUILTIN_UDPv4_WAN", "TRANSPORTBUILTIN_UDPv4_WAN", "UDPv4_WAN"},
         0},
        {DDS_TRANSPORTBUILTIN_SHMEM, 3, {"DDS_TRANSPORTBUILTIN_SHMEM", "TRANSPORTBUILTIN_SHMEM", "SHMEM"}, 0},
        {DDS_TRANSPORTBUILTIN_UDPv6, 3, {"DDS_TRANSPORTBUILTIN_UDPv6", "TRANSPORTBUILTIN_UDPv6", "UDPv6"}, 0},
        {static_cast<DDS_Long>(DDS_TRANSPORTBUILTIN_MASK_ALL),
         3,
         {"DDS_TRANSPORTBUILTIN_MASK_ALL", "TRANSPORTBUILTIN_MASK_ALL", "MASK_ALL"},
         0},
        {DDS_TRANSPORTBUILTIN_MASK_NONE,
         3,
         {"DDS_TRANSPORTBUILTIN_MASK_NONE", "TRANSPORTBUILTIN_MASK_NONE", "MASK_NONE"},
         0},
        {DDS_TRANSPORTBUILTIN_MASK_DEFAULT,
         3,
         {"DDS_TRANSPORTBUILTIN_MASK_DEFAULT", "TRANSPORTBUILTIN_MASK_DEFAULT", "MASK_DEFAULT"},
         0},
        {0, 1, {"INTRA", nullptr, nullptr}, 1},
    };
    // An empty text is passed on to the helper here, while the reserved port mask and the
    // discovery plug-ins treat it as 0 themselves.
    return DDS_XMLHelper_get_bitmask_values(out, tag, text, kBits, sizeof(kBits) / sizeof(kBits[0]), ctx) != 0;
}

bool parseCompressionIds(const char *text, const char *tag, DDS_Long *out, OVXXMLContext *ctx) {
    // The names are the same sort of bit names as for the other masks. That a writer may give only
    // one algorithm is not checked here but marked on the entry in kNamedFields.
    static const DDS_XMLHelperMaskName kBits[] = {
        {DDS_COMPRESSION_ID_ZLIB, 3, {"DDS_COMPRESSION_ID_ZLIB", "COMPRESSION_ID_ZLIB", "ZLIB"}, 0},
        {DDS_COMPRESSION_ID_BZIP2, 3, {"DDS_COMPRESSION_ID_BZIP2", "COMPRESSION_ID_BZIP2", "BZIP2"}, 0},
        {DDS_COMPRESSION_ID_LZ4, 3, {"DDS_COMPRESSION_ID_LZ4", "COMPRESSION_ID_LZ4", "LZ4"}, 0},
        {static_cast<DDS_Long>(DDS_COMPRESSION_ID_MASK_ALL),
         3,
         {"DDS_COMPRESSION_ID_MASK_ALL", "COMPRESSION_ID_MASK_ALL", "MASK_ALL"},
         0},
        {DDS_COMPRESSION_ID_MASK_NONE, 3, {"DDS_COMPRESSION_ID_MASK_NONE", "COMPRESSION_ID_MASK_NONE", "MASK_NONE"}, 0},
    };
    return DDS_XMLHelper_get_bitmask_values(out, tag, text, kBits, sizeof(kBits) / sizeof(kBits[0]), ctx) != 0;
}

// The order matters for "mask": the entry for transport_builtin must come before the one without a
// table, which would otherwise match first and read transport names as thread settings.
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

}  // namespace

// The table may be null when the caller does not know it. Then only entries without a table can
// match, so "mask" is read as a thread mask and "compression_ids" is not found.
const NamedField *namedFieldOf(const Policy *table, const Field &f) {
    for (const NamedField &n : kNamedFields) {
        if (DDS_XMLTag_equalsIgnoringCaseI(f.tag, n.field) &&
            (n.table == nullptr || (table != nullptr && DDS_XMLTag_equalsIgnoringCaseI(table->tag, n.table)))) {
            return &n;
        }
    }
    return nullptr;
}

// Sorts out the custom fields that need a rule of their own. The tests run from the most specific
// to the least, and the first that holds decides.
Special specialOf(const Policy &table, const Field &f) {
    // Fields of other kinds carry enough in the table to be read directly.
    if (f.kind != Kind::Custom) {
        return Special::None;
    }
    // Names come before the tests on size and operations, because kMaskField and other custom
    // fields here have no working operations to go by.
    if (namedFieldOf(&table, f) != nullptr) {
        return Special::Named;
    }
    // Compares the address of the operations, since the tag "value" is used by many other fields.
    if (f.ops == &kGuidValueOps) {
        return Special::Guid;
    }
    // Size and tag are the only signs of an octet sequence. The test does not consult kListFields,
    // and a list with the tag "value" may have the same size, so callers should ask listOf first.
    if (f.ops->size == sizeof(DDS_OctetSeq) && DDS_XMLTag_equalsIgnoringCaseI(f.tag, "value")) {
        return Special::OctetSeq;
    }
    // Also the answer for lists and records, which have their own lookups. It means that no
    // special rule applies here, so it should be reached only after listOf and recordOf have found
    // nothing.
    return Special::Unsupported;
}

// The record a field is read as, when it is one.
const Policy *recordOf(const Field &f) {
    // Real struct fields carry their record. The tests that follow are for custom fields, whose
    // record has to be told from their operations, tag or size.
    if (f.kind == Kind::Struct) {
        return f.nested;
    }
    if (f.kind != Kind::Custom) {
        return nullptr;
    }
    // Known by the address of the shared operations, so a field with any tag is read as the three
    // counts if it uses them.
    if (f.ops == &ddsqos::kAllocationSettingsOps) {
        return &kAllocation;
    }
    if (DDS_XMLTag_equalsIgnoringCaseI(f.tag, "initial_virtual_sequence_number")) {
        return &kSequenceNumber;
    }
    // The size is tested along with the tag, so that a field called "virtual_guid" with another
    // layout is not read as a GUID.
    if (f.tag != nullptr && f.ops->size == sizeof(DDS_GUID_t) &&
        DDS_XMLTag_equalsIgnoringCaseI(f.tag, "virtual_guid")) {
        return &kGuidRecord;
    }
    // The builtin endpoints of the discovery configuration.
    const std::string tag = f.tag;
    // The length is tested first because the subtraction would wrap round for a tag shorter than
    // the suffix. This comparison minds the letter case, unlike the tag tests above.
    const auto endsWith = [&](const char *suffix) {
        const std::size_t n = std::strlen(suffix);
        return tag.size() >= n && tag.compare(tag.size() - n, n, suffix) == 0;
    };
    // The suffix stands for a family of fields, one for each builtin endpoint, which all share the
    // table of the ordinary policy. A new field with such an ending is picked up without a change
    // here, so it must have that policy's layout.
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
    // The ending "_writer" alone is too common to rely on, so the size must match as well before
    // the field is treated as a reliable writer protocol.
    if (endsWith("_writer") && f.ops->size == sizeof(DDS_RtpsReliableWriterProtocol_t)) {
        return &ddsqos::tables::rtpsReliableWriter;
    }
    if (endsWith("_reader") && f.ops->size == sizeof(DDS_RtpsReliableReaderProtocol_t)) {
        return &ddsqos::tables::rtpsReliableReader;
    }
    // Not a record. Callers then try listOf or specialOf, as collectNames does with listOf.
    return nullptr;
}

// Looks a tag up in one table without regard to case. It does not go into nested records, and the
// pointer it returns is into the table itself, so it stays valid as long as the table does.
const Field *findField(const Policy &table, const char *tag) {
    for (std::size_t i = 0; i < table.count; ++i) {
        if (DDS_XMLTag_equalsIgnoringCaseI(tag, table.fields[i].tag)) {
            return &table.fields[i];
        }
    }
    return nullptr;
}

namespace {

// Stored only when the initial peers are given without a multicast list before them.
const char *const kDefaultDiscoveryMulticast = "builtin.udpv4://239.255.0.1";

}  // namespace

// After a list of the discovery policy (at policy) was given or replayed:
// the first initial peers bring the default multicast address unless a
// multicast list came first. False when the default cannot be stored.
bool noteDiscoveryList(ReplayState &state, std::size_t row, std::size_t offset, char *policy) {
    // Called after any string list, so lists of other policies pass through here and must succeed
    // without a change.
    if (!DDS_XMLTag_equalsIgnoringCaseI(kRows[row].tag, "discovery")) {
        return true;
    }
    // The pointer must be to the start of the policy and not to the list that was just stored, as
    // the function writes to a different list of the same policy.
    auto *discovery = reinterpret_cast<DDS_DiscoveryQosPolicy *>(policy);
    // A multicast list given first is recorded so that later peers leave it alone. One given after
    // the peers needs no rule, since it simply replaces the default.
    if (offset == offsetof(DDS_DiscoveryQosPolicy, multicast_receive_addresses)) {
        state.multicastGiven = true;
        return true;
    }
    // The default is considered once for each state. Without that mark, a second peers list would
    // consider it again after the first had already settled the matter.
    if (offset != offsetof(DDS_DiscoveryQosPolicy, initial_peers) || state.peersDefaulted) {
        return true;
    }
    // Set before the multicast test, so that the first peers list settles the question whether or
    // not it brings the default.
    state.peersDefaulted = true;
    if (state.multicastGiven) {
        return true;
    }
    // The list is set to exactly one address. Peers given alone therefore also replace multicast
    // addresses that the target already held, for instance from its defaults.
    return DDS_StringSeq_ensure_length(&discovery->multicast_receive_addresses, 1, 1) &&
           DDS_String_replace(DDS_StringSeq_get_reference(&discovery->multicast_receive_addresses, 0),
                              kDefaultDiscoveryMulticast) != nullptr;
}

// The value comes before the tag in the message: with the words "Invalid value", the text "abc"
// and the tag "depth" it reads "Invalid value 'abc' for element 'depth'".
void badValue(OVXXMLContext *ctx, const char *tag, const char *text, const char *what) {
    DDS_XMLLog_parseErrorI(ctx, kEndTagMethod, "%s '%s' for element '%s'", what, text, tag);
}

namespace {

// Gathers the tags of a table and of the records and list elements below it. Names are not checked
// for duplicates, so a tag used by several tables appears several times.
void collectNames(const Policy &table, std::vector<std::string> *names, int depth) {
    // The depth is part of the loop condition, so a table at depth 8 adds nothing. This bounds the
    // recursion to eight levels starting from depth 0, even if tables should refer to each other.
    for (std::size_t i = 0; i < table.count && depth < 8; ++i) {
        const Field &f = table.fields[i];
        names->push_back(f.tag);
        // The test on the index adds the extra name once instead of once for every field of the
        // table.
        if (&table == &ddsqos::tables::discoveryConfig && i == 0) {
            names->push_back(kDiscoveryPluginsField.tag);
        }
        // A field is taken as a record first and as a list only if it is none. Lists of plain
        // items have no record, so they add just their own tag.
        if (const Policy *record = recordOf(f)) {
            collectNames(*record, names, depth + 1);
        } else if (const ListDesc *list = listOf(table, f); list != nullptr && list->record != nullptr) {
            collectNames(*list->record, names, depth + 1);
        }
    }
}

}  // namespace

// Appends to the vector without clearing it, so the caller may collect other names before or
// after.
void elementNames(std::vector<std::string> *names) {
    // These are names of the document's structure and of item parts, which the tables do not all
    // hold: "sec" and "nanosec" are the halves of a duration, and "propagate" belongs to a
    // property.
    names->insert(names->end(), {"base_name", "element", "sec", "nanosec", "name", "value", "propagate"});
    transportElementNames(names);
    for (const PolicyRow &row : kRows) {
        names->push_back(row.tag);
        // Each policy starts again at depth 0. Rows that share a table, such as the five entity
        // names, add its field tags once for each row.
        collectNames(*row.table(), names, 0);
    }
}

const PolicyRow *policyRows(std::size_t *count) {
    *count = kRowCount;
    // The rows are static, so the caller gets them without owning them and must not free them.
    return kRows;
}

}  // namespace ddsxmlqos

using namespace ddsxmlqos;

// Copies one recorded field from one QoS structure to another, possibly of another kind. An entry
// holds no value, only where the value lies and how to copy it, so the source must still hold it.
// Entries have to be replayed in their recorded order, since a later one overwrites an earlier one
// and the discovery default depends on which list came first.
bool DDS_XMLQos_replayEntryI(const Entry &entry, unsigned srcKind, const void *src, unsigned dstKind, void *dst,
                             ReplayState *state) {
    const PolicyRow &row = kRows[entry.row];
    // A target kind without this policy is no error; the entry is simply skipped. The source kind
    // is not tested, so it must be one that has the policy.
    if (row.offset[dstKind] < 0) {
        return true;
    }
    // The entry's offset counts from the start of the policy, so the same entry fits any kind that
    // has it. With the policy at 200 in the source and 320 in the target, an entry offset of 8
    // copies from 208 to 328.
    const char *from = static_cast<const char *>(src) + row.offset[srcKind] + entry.offset;
    char *to = static_cast<char *>(dst) + row.offset[dstKind] + entry.offset;
    switch (entry.copy) {
        case kCopyField:
            // Here the entry's size is a number of bytes. The copy is shallow, so this kind suits
            // only fields that own no memory.
            std::memcpy(to, from, entry.size);
            return true;
        case kCopyString: {
            // The field holds a pointer, so the address computed above is that of the pointer and
            // not of the text.
            auto **slot = reinterpret_cast<char **>(to);
            // The shared names a default may hold are the library's own.
            if (*slot == DDS_DEFAULT_FLOW_CONTROLLER_NAME || *slot == DDS_FIXED_RATE_FLOW_CONTROLLER_NAME ||
                *slot == DDS_ON_DEMAND_FLOW_CONTROLLER_NAME || builtinFilterName(*slot)) {
                *slot = nullptr;
            }
            // At this point the slot holds null or a string of its own. The source string is
            // handed over as a value to replace it with, and the source field itself stays
            // unchanged.
            return ddsqos::replaceString(slot, *reinterpret_cast<char *const *>(from));
        }
        case kCopyProperty:
        case kCopyTagSeq: {
            const bool property = entry.copy == kCopyProperty;
            const SeqOps &seq = property ? kPropertySeqOps : kTagSeqOps;
            // For these two kinds the size is not in bytes: it is the index of one element in the
            // source list, or this marker, which empties the target list and drops what it had
            // inherited up to then.
            if (entry.size == kDropInherited) {
                return seq.clear(to);
            }
            // The cast is there only because the operation takes a pointer that is not const; the
            // source element is only read.
            void *item = seq.at(const_cast<char *>(from), entry.size);
            if (item == nullptr) {
                return false;
            }
            if (property) {
                const auto *p = static_cast<const DDS_Property_t *>(item);
                DDS_Property_t *element = nullptr;
                // An element with the same name gets the new value and any other is added, so
                // inherited properties that the source does not name remain.
                if (DDS_PropertySeq_add_or_assert_element(reinterpret_cast<DDS_PropertySeq *>(to), &element, p->name,
                                                          p->value, DDS_BOOLEAN_FALSE,
                                                          "DDS_XMLQos_getResolvedQos") != DDS_RETCODE_OK) {
                    return false;
                }
                // The call above was given false for this flag, so the source's own setting has to
                // be copied afterwards through the element that the call returned.
                element->propagate = p->propagate;
                return true;
            }
            // A tag has only its name and value to carry over, so no step follows the call.
            const auto *t = static_cast<const DDS_Tag *>(item);
            return DDS_TagSeq_add_or_assert_element(reinterpret_cast<DDS_TagSeq *>(to), t->name, t->value,
                                                    DDS_BOOLEAN_FALSE, "DDS_XMLQos_getResolvedQos") == DDS_RETCODE_OK;
        }
        default: {
            // The remaining kinds replace a whole list. A kind unknown to seqOfCopyKind gives null
            // and makes the replay fail instead of being skipped.
            const SeqOps *seq = seqOfCopyKind(entry.copy);
            if (seq == nullptr || !seq->copy(to, from)) {
                return false;
            }
            // Only string lists can be peers or multicast addresses, so other lists are done here.
            // The policy's start is passed and not the field's address, and a null state turns the
            // discovery default off. To have an effect, the same state must be passed for all
            // entries of one replay.
            return entry.copy != kCopyStringSeq || state == nullptr ||
                   noteDiscoveryList(*state, entry.row, entry.offset, static_cast<char *>(dst) + row.offset[dstKind]);
        }
    }
}

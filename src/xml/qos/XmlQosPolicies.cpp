// The policy elements of QoS elements: one row per policy element, and one
// reader that walks the policy's field table for every child element.
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <strings.h>

#include "dds_c/dds_c_domain_qos.h"
#include "dds_c/dds_c_qos_publication.h"
#include "dds_c/dds_c_xml_helper.h"
#include "src/infrastructure/qos/QosPolicyTables.h"
#include "src/xml/qos/XmlQos.h"

namespace ddsxmlqos {
namespace {

using ddsqos::Field;
using ddsqos::Kind;
using ddsqos::Policy;

// ---- Policies without a table of their own ------------------------------------

const Field kTransportPriorityFields[] = {ddsqos::number(QOS_FIELD(DDS_TransportPriorityQosPolicy, value))};
const DDS_TransportPriorityQosPolicy kTransportPriorityDefault = {0};
const Policy kTransportPriority = ddsqos::makePolicy("transport_priority", kTransportPriorityFields,
                                                     &kTransportPriorityDefault,
                                                     sizeof(DDS_TransportPriorityQosPolicy));

// The three counts of an allocation settings record, read as a record.
const Field kAllocationFields[] = {
    ddsqos::number(QOS_FIELD(DDS_AllocationSettings_t, initial_count), ddsqos::kLengthNames),
    ddsqos::number(QOS_FIELD(DDS_AllocationSettings_t, max_count), ddsqos::kLengthNames),
    ddsqos::number(QOS_FIELD(DDS_AllocationSettings_t, incremental_count), ddsqos::kLengthNames),
};
const DDS_AllocationSettings_t kAllocationDefault = {0, 0, 0};
const Policy kAllocation =
    ddsqos::makePolicy(nullptr, kAllocationFields, &kAllocationDefault, sizeof(DDS_AllocationSettings_t));

const Field kSequenceNumberFields[] = {
    ddsqos::number(QOS_FIELD(DDS_SequenceNumber_t, high)),
    ddsqos::unsignedNumber(QOS_FIELD(DDS_SequenceNumber_t, low)),
};
const DDS_SequenceNumber_t kSequenceNumberDefault = {0, 0};
const Policy kSequenceNumber =
    ddsqos::makePolicy(nullptr, kSequenceNumberFields, &kSequenceNumberDefault, sizeof(DDS_SequenceNumber_t));

// ---- Rows -----------------------------------------------------------------------

constexpr std::int32_t NO = -1;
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
#define TWR(M) {NO, T_(M), NO, NO, W_(M), R_(M), NO}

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

static_assert(sizeof(kRows) / sizeof(kRows[0]) < 256, "entries name their row in 8 bits");

const char *const kMethod = "DDS_XMLQos_on_end_tag";

bool tagIs(const char *tag, const char *name) { return name != nullptr && strcasecmp(tag, name) == 0; }

const char *kindName(unsigned kind) { return DDS_XML_QOS_KIND_NAMES[kind]; }

// ---- Values ---------------------------------------------------------------------

// A 32-bit integer in the C locale: optional sign, decimal digits or 0x and
// hexadecimal digits, nothing else. False when it does not fit.
bool parseInteger(const char *text, bool isUnsigned, DDS_Long *out) {
    const char *p = text;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    unsigned base = 10;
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
        value = value * base + digit;
        if (value > 0xffffffffULL) {
            return false;
        }
    }
    if (isUnsigned || base == 16) {
        if (negative && value != 0) {
            return false;
        }
        *out = static_cast<DDS_Long>(static_cast<DDS_UnsignedLong>(value));
        return true;
    }
    if (negative ? value > 0x80000000ULL : value > 0x7fffffffULL) {
        return false;
    }
    *out = negative ? static_cast<DDS_Long>(-static_cast<long long>(value)) : static_cast<DDS_Long>(value);
    return true;
}

// A name of the table: as written, with or without the "DDS_" prefix, in
// any letter case.
bool lookupName(const ddsqos::NamedValue *names, std::size_t count, const char *text, DDS_Long *out) {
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
    for (DDS_Long v = 0; v < 64; ++v) {
        const char *name = f.text(v);
        if (name != nullptr && strcasecmp(name, text) == 0) {
            *out = v;
            return true;
        }
    }
    return false;
}

bool parseDurationPart(unsigned part, const char *text, DDS_Long *out) {
    static const ddsqos::NamedValue kSec[] = {{DDS_DURATION_INFINITE_SEC_VALUE, "DURATION_INFINITE_SEC"},
                                              {DDS_DURATION_INFINITE_SEC_VALUE, "DURATION_INFINITY_SEC"},
                                              {0, "DURATION_ZERO_SEC"}};
    static const ddsqos::NamedValue kNanosec[] = {
        {static_cast<DDS_Long>(DDS_DURATION_INFINITE_NSEC_VALUE), "DURATION_INFINITE_NSEC"},
        {static_cast<DDS_Long>(DDS_DURATION_INFINITE_NSEC_VALUE), "DURATION_INFINITY_NSEC"},
        {0, "DURATION_ZERO_NSEC"}};
    if (part == 0) {
        if (lookupName(kSec, 3, text, out)) {
            return true;
        }
        return parseInteger(text, false, out) && *out >= 0;
    }
    if (lookupName(kNanosec, 3, text, out)) {
        return true;
    }
    return parseInteger(text, true, out) &&
           (static_cast<DDS_UnsignedLong>(*out) < 1000000000u ||
            static_cast<DDS_UnsignedLong>(*out) == DDS_DURATION_INFINITE_NSEC_VALUE);
}

// ---- Fields that are not plain values --------------------------------------------

Special specialOf(const char *policyTag, const Field &f) {
    if (f.kind != Kind::Custom) {
        return Special::None;
    }
    if (tagIs(f.tag, "cpu_list")) {
        return Special::LongSeq;
    }
    if (tagIs(f.tag, "mask")) {
        return Special::ThreadMask;
    }
    if (policyTag != nullptr && tagIs(policyTag, "representation") && tagIs(f.tag, "value")) {
        return Special::IdSeq;
    }
    if (f.ops->size == sizeof(DDS_OctetSeq) && tagIs(f.tag, "value")) {
        return Special::OctetSeq;
    }
    if (f.ops->size == sizeof(DDS_StringSeq) &&
        (tagIs(f.tag, "name") || tagIs(f.tag, "enabled_metrics_selection") ||
         tagIs(f.tag, "disabled_metrics_selection") || tagIs(f.tag, "collector_initial_peers"))) {
        return Special::StringSeq;
    }
    return Special::Unsupported;
}

// The record a custom field stands for, when it is read as one.
const Policy *recordOf(const Field &f) {
    if (f.kind == Kind::Struct) {
        return f.nested;
    }
    if (f.kind != Kind::Custom) {
        return nullptr;
    }
    if (f.ops == &ddsqos::kAllocationSettingsOps) {
        return &kAllocation;
    }
    if (tagIs(f.tag, "initial_virtual_sequence_number")) {
        return &kSequenceNumber;
    }
    return nullptr;
}

const Field *findField(const Policy &table, const char *tag) {
    for (std::size_t i = 0; i < table.count; ++i) {
        if (tagIs(tag, table.fields[i].tag)) {
            return &table.fields[i];
        }
    }
    return nullptr;
}

// ---- Recording ---------------------------------------------------------------------

void record(DDS_XMLQos *self, std::uint32_t offset, std::size_t size, CopyKind copy) {
    const std::int32_t policyOffset = kRows[self->currentRow].offset[self->kind];
    Entry entry;
    entry.row = static_cast<std::uint8_t>(self->currentRow);
    entry.copy = copy;
    entry.offset = static_cast<std::uint16_t>(offset - static_cast<std::uint32_t>(policyOffset));
    entry.size = static_cast<std::uint16_t>(size);
    self->entries.push_back(entry);
}

char *fieldAt(DDS_XMLQos *self, std::uint32_t offset) { return reinterpret_cast<char *>(&self->value) + offset; }

void storeLong(DDS_XMLQos *self, std::uint32_t offset, DDS_Long value) {
    std::memcpy(fieldAt(self, offset), &value, sizeof(value));
    record(self, offset, sizeof(value), kCopyField);
}

bool badValue(OVXXMLContext *ctx, const char *tag, const char *text, const char *what) {
    DDS_XMLLog_parseErrorI(ctx, kMethod, "%s '%s' for element '%s'", what, text, tag);
    return false;
}

// Stores the text of a value field.
void readLeaf(DDS_XMLQos *self, const Frame &frame, const char *tag, const char *text, OVXXMLContext *ctx) {
    const Field &f = *frame.field;
    DDS_Long value = 0;
    switch (f.kind) {
    case Kind::Boolean: {
        DDS_Boolean b = DDS_BOOLEAN_FALSE;
        if (!parseBoolean(text, &b)) {
            badValue(ctx, tag, text, "boolean expected, found");
            return;
        }
        std::memcpy(fieldAt(self, frame.offset), &b, sizeof(b));
        record(self, frame.offset, sizeof(b), kCopyField);
        return;
    }
    case Kind::Long:
    case Kind::UnsignedLong:
    case Kind::Hex:
        if (!lookupName(f.names, f.nameCount, text, &value) &&
            !parseInteger(text, f.kind != Kind::Long, &value)) {
            badValue(ctx, tag, text, "invalid number");
            return;
        }
        storeLong(self, frame.offset, value);
        return;
    case Kind::Enum:
        if (!lookupName(f.names, f.nameCount, text, &value)) {
            badValue(ctx, tag, text, "invalid enumerator");
            return;
        }
        storeLong(self, frame.offset, value);
        return;
    case Kind::Text:
        if (!lookupText(f, text, &value)) {
            badValue(ctx, tag, text, "invalid enumerator");
            return;
        }
        storeLong(self, frame.offset, value);
        return;
    case Kind::String: {
        auto **slot = reinterpret_cast<char **>(fieldAt(self, frame.offset));
        const char *old = *slot;
        if (old != nullptr && f.notOwned != nullptr && f.notOwned(old)) {
            *slot = nullptr;
        }
        if (!ddsqos::replaceString(slot, text)) {
            DDS_XMLLog_parseErrorI(ctx, kMethod, "cannot copy the value of '%s'", tag);
            return;
        }
        record(self, frame.offset, sizeof(char *), kCopyString);
        return;
    }
    default:
        return;
    }
}

void readThreadMask(DDS_XMLQos *self, const Frame &frame, const char *tag, const char *text, OVXXMLContext *ctx) {
    DDS_Long mask = 0;
    if (!DDS_XMLHelper_str_to_thread_settings_kind_mask(&mask, tag, text, ctx) || ctx->error) {
        ctx->error = 1;
        return;
    }
    storeLong(self, frame.offset, mask);
}

void readOctets(DDS_XMLQos *self, const Frame &frame, const char *tag, const char *text, OVXXMLContext *ctx) {
    auto *seq = reinterpret_cast<DDS_OctetSeq *>(fieldAt(self, frame.offset));
    std::vector<DDS_Octet> octets;
    std::string item;
    for (const char *p = text;; ++p) {
        if (*p == ',' || *p == '\0') {
            const std::string trimmed = DDS_XMLTrimI(item.c_str());
            DDS_Long v = 0;
            if (!(trimmed.empty() && *p == '\0' && octets.empty()) &&
                (!parseInteger(trimmed.c_str(), false, &v) || v < 0 || v > 255)) {
                badValue(ctx, tag, text, "invalid octet list");
                return;
            }
            if (!trimmed.empty()) {
                octets.push_back(static_cast<DDS_Octet>(v));
            }
            item.clear();
            if (*p == '\0') {
                break;
            }
        } else {
            item += *p;
        }
    }
    if (!DDS_OctetSeq_from_array(seq, octets.data(), static_cast<DDS_Long>(octets.size()))) {
        DDS_XMLLog_parseErrorI(ctx, kMethod, "cannot store the value of '%s'", tag);
        return;
    }
    record(self, frame.offset, sizeof(DDS_OctetSeq), kCopyOctetSeq);
}

void appendItem(DDS_XMLQos *self, const Frame &list, const char *text, OVXXMLContext *ctx) {
    void *seq = fieldAt(self, list.offset);
    bool ok = true;
    DDS_Long value = 0;
    switch (list.special) {
    case Special::StringSeq:
        ok = DDS_StringSeq_addElement(static_cast<DDS_StringSeq *>(seq), text) != 0;
        break;
    case Special::LongSeq: {
        if (!parseInteger(text, false, &value)) {
            badValue(ctx, list.field->tag, text, "invalid number");
            return;
        }
        auto *longs = static_cast<DDS_LongSeq *>(seq);
        const DDS_Long n = DDS_LongSeq_get_length(longs);
        ok = DDS_LongSeq_ensure_length(longs, n + 1, n + 1) != 0;
        if (ok) {
            *DDS_LongSeq_get_reference(longs, n) = value;
        }
        break;
    }
    case Special::IdSeq: {
        static const ddsqos::NamedValue kIds[] = {{DDS_XCDR_DATA_REPRESENTATION, "XCDR_DATA_REPRESENTATION"},
                                                  {DDS_XML_DATA_REPRESENTATION, "XML_DATA_REPRESENTATION"},
                                                  {DDS_XCDR2_DATA_REPRESENTATION, "XCDR2_DATA_REPRESENTATION"},
                                                  {DDS_AUTO_DATA_REPRESENTATION, "AUTO_DATA_REPRESENTATION"}};
        if (!lookupName(kIds, 4, text, &value) && (!parseInteger(text, false, &value) || value < -32768 ||
                                                  value > 32767)) {
            badValue(ctx, list.field->tag, text, "invalid data representation");
            return;
        }
        auto *ids = static_cast<DDS_DataRepresentationIdSeq *>(seq);
        const DDS_Long n = DDS_DataRepresentationIdSeq_get_length(ids);
        ok = DDS_DataRepresentationIdSeq_ensure_length(ids, n + 1, n + 1) != 0;
        if (ok) {
            *DDS_DataRepresentationIdSeq_get_reference(ids, n) = static_cast<DDS_DataRepresentationId_t>(value);
        }
        break;
    }
    default:
        break;
    }
    if (!ok) {
        DDS_XMLLog_parseErrorI(ctx, kMethod, "cannot add an element to '%s'", list.field->tag);
    }
}

// A list given in a document replaces the inherited one as a whole.
void clearList(DDS_XMLQos *self, const Frame &list) {
    void *seq = fieldAt(self, list.offset);
    switch (list.special) {
    case Special::StringSeq:
        DDS_StringSeq_set_maximum(static_cast<DDS_StringSeq *>(seq), 0);
        break;
    case Special::LongSeq:
        DDS_LongSeq_set_length(static_cast<DDS_LongSeq *>(seq), 0);
        break;
    case Special::IdSeq:
        DDS_DataRepresentationIdSeq_set_length(static_cast<DDS_DataRepresentationIdSeq *>(seq), 0);
        break;
    default:
        break;
    }
}

CopyKind listCopyKind(Special special) {
    switch (special) {
    case Special::StringSeq:
        return kCopyStringSeq;
    case Special::LongSeq:
        return kCopyLongSeq;
    case Special::IdSeq:
        return kCopyDataRepresentationIdSeq;
    default:
        return kCopyOctetSeq;
    }
}

void unknownElement(DDS_XMLQos *self, const char *tag, OVXXMLContext *ctx) {
    DDS_XMLLog_parseErrorI(ctx, "DDS_XMLQos_on_start_tag", "element '%s' is not a field of '%s' in %s", tag,
                           kRows[self->currentRow].tag, kindName(self->kind));
}

// The frame of a field element.
bool fieldFrame(DDS_XMLQos *self, const Policy &table, std::uint32_t base, const char *tag, Frame *out,
                OVXXMLContext *ctx) {
    const Field *f = findField(table, tag);
    if (f == nullptr) {
        unknownElement(self, tag, ctx);
        return false;
    }
    out->field = f;
    out->offset = base + static_cast<std::uint32_t>(f->offset);
    if (const Policy *record = recordOf(*f)) {
        out->type = FrameType::Struct;
        out->table = record;
        return true;
    }
    if (f->kind == Kind::Duration) {
        out->type = FrameType::Duration;
        return true;
    }
    out->special = specialOf(table.tag, *f);
    switch (out->special) {
    case Special::StringSeq:
    case Special::LongSeq:
    case Special::IdSeq:
        out->type = FrameType::List;
        clearList(self, *out);
        return true;
    case Special::Unsupported:
        DDS_XMLLog_parseErrorI(ctx, "DDS_XMLQos_on_start_tag", "element '%s' of '%s' cannot be read from XML", tag,
                               kRows[self->currentRow].tag);
        return false;
    default:
        out->type = FrameType::Leaf;
        return true;
    }
}

}  // namespace

const PolicyRow *policyRows(std::size_t *count) {
    *count = sizeof(kRows) / sizeof(kRows[0]);
    return kRows;
}

}  // namespace ddsxmlqos

using namespace ddsxmlqos;

void DDS_XMLQos_startPolicyTagI(DDS_XMLQos *self, const char *tag, const char **, OVXXMLContext *ctx) {
    const char *method = "DDS_XMLQos_on_start_tag";
    const Frame &parent = self->frames.back();
    Frame frame{FrameType::Struct};
    switch (parent.type) {
    case FrameType::Root: {
        // A policy element: the first row of the tag that the kind holds.
        std::size_t count = 0;
        const PolicyRow *rows = policyRows(&count);
        bool named = false;
        for (std::size_t i = 0; i < count; ++i) {
            if (!tagIs(tag, rows[i].tag)) {
                continue;
            }
            named = true;
            if (rows[i].offset[self->kind] < 0) {
                continue;
            }
            if (self->givenLine[i] != 0) {
                DDS_XMLLog_parseErrorI(ctx, method, "duplicate policy '%s' (first given at line %d)", tag,
                                       self->givenLine[i]);
                return;
            }
            self->givenLine[i] = ctx->line > 0 ? ctx->line : -1;
            self->currentRow = i;
            frame.table = rows[i].table();
            frame.offset = static_cast<std::uint32_t>(rows[i].offset[self->kind]);
            if (self->kind == DDS_XML_PARTICIPANT_FACTORY_QOS_KIND) {
                if (rows[i].id == DDS_ENTITYFACTORY_QOS_POLICY_ID) {
                    self->factorySettings.entity_factory = 1;
                } else if (rows[i].id == DDS_LOGGING_QOS_POLICY_ID) {
                    self->factorySettings.logging = 1;
                } else if (rows[i].id == DDS_MONITORING_QOS_POLICY_ID) {
                    self->factorySettings.monitoring = 1;
                }
            }
            self->frames.push_back(frame);
            return;
        }
        if (named) {
            DDS_XMLLog_parseErrorI(ctx, method, "policy '%s' is not part of %s", tag, kindName(self->kind));
        } else {
            DDS_XMLLog_parseErrorI(ctx, method, "unknown element '%s' in %s", tag, kindName(self->kind));
        }
        return;
    }
    case FrameType::Struct:
        if (!fieldFrame(self, *parent.table, parent.offset, tag, &frame, ctx)) {
            return;
        }
        break;
    case FrameType::Duration:
        if (!tagIs(tag, "sec") && !tagIs(tag, "nanosec")) {
            unknownElement(self, tag, ctx);
            return;
        }
        frame.type = FrameType::DurationPart;
        frame.part = tagIs(tag, "sec") ? 0 : 1;
        frame.offset = parent.offset;
        break;
    case FrameType::List:
        if (!tagIs(tag, "element")) {
            unknownElement(self, tag, ctx);
            return;
        }
        frame.type = FrameType::ListItem;
        break;
    default:
        DDS_XMLLog_parseErrorI(ctx, method, "element '%s' cannot be nested in a value", tag);
        return;
    }
    self->frames.push_back(frame);
}

void DDS_XMLQos_endPolicyTagI(DDS_XMLQos *self, const char *tag, const char *rawText, OVXXMLContext *ctx) {
    const Frame frame = self->frames.back();
    self->frames.pop_back();
    const char *text = rawText != nullptr ? rawText : "";
    switch (frame.type) {
    case FrameType::Leaf:
        if (frame.special == Special::OctetSeq) {
            readOctets(self, frame, tag, text, ctx);
        } else if (frame.special == Special::ThreadMask) {
            readThreadMask(self, frame, tag, text, ctx);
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
        const std::uint32_t sec = frame.offset + static_cast<std::uint32_t>(offsetof(DDS_Duration_t, sec));
        const std::uint32_t nanosec = frame.offset + static_cast<std::uint32_t>(offsetof(DDS_Duration_t, nanosec));
        if (frame.part == 0) {
            duration.secGiven = true;
            storeLong(self, sec, value);
            // "sec" alone means whole seconds.
            if (!duration.nanosecGiven) {
                storeLong(self, nanosec, 0);
            }
        } else {
            duration.nanosecGiven = true;
            storeLong(self, nanosec, value);
            if (!duration.secGiven) {
                storeLong(self, sec, 0);
            }
        }
        return;
    }
    case FrameType::Duration:
        if (!frame.secGiven || !frame.nanosecGiven) {
            DDS_XMLLog_warnI(kMethod, "line %d: '%s' of '%s' not set in '%s' (0 is used)", ctx->line,
                             frame.secGiven ? "nanosec" : "sec", tag, kRows[self->currentRow].tag);
        }
        return;
    case FrameType::ListItem:
        appendItem(self, self->frames.back(), text, ctx);
        return;
    case FrameType::List:
        record(self, frame.offset, frame.field->ops->size, listCopyKind(frame.special));
        return;
    default:
        return;
    }
}

bool DDS_XMLQos_replayEntryI(const Entry &entry, unsigned srcKind, const void *src, unsigned dstKind, void *dst) {
    const PolicyRow &row = kRows[entry.row];
    if (row.offset[dstKind] < 0) {
        return true;
    }
    const char *from = static_cast<const char *>(src) + row.offset[srcKind] + entry.offset;
    char *to = static_cast<char *>(dst) + row.offset[dstKind] + entry.offset;
    switch (entry.copy) {
    case kCopyField:
        std::memcpy(to, from, entry.size);
        return true;
    case kCopyString: {
        auto **slot = reinterpret_cast<char **>(to);
        // The flow controller names a default holds are the library's own.
        if (*slot == DDS_DEFAULT_FLOW_CONTROLLER_NAME || *slot == DDS_FIXED_RATE_FLOW_CONTROLLER_NAME ||
            *slot == DDS_ON_DEMAND_FLOW_CONTROLLER_NAME) {
            *slot = nullptr;
        }
        return ddsqos::replaceString(slot, *reinterpret_cast<char *const *>(from));
    }
    case kCopyStringSeq:
        return DDS_StringSeq_copy(reinterpret_cast<DDS_StringSeq *>(to),
                                  reinterpret_cast<const DDS_StringSeq *>(from)) != nullptr;
    case kCopyOctetSeq:
        return DDS_OctetSeq_copy(reinterpret_cast<DDS_OctetSeq *>(to),
                                 reinterpret_cast<const DDS_OctetSeq *>(from)) != nullptr;
    case kCopyLongSeq:
        return DDS_LongSeq_copy(reinterpret_cast<DDS_LongSeq *>(to), reinterpret_cast<const DDS_LongSeq *>(from)) !=
               nullptr;
    case kCopyDataRepresentationIdSeq:
        return DDS_DataRepresentationIdSeq_copy(reinterpret_cast<DDS_DataRepresentationIdSeq *>(to),
                                                reinterpret_cast<const DDS_DataRepresentationIdSeq *>(from)) !=
               nullptr;
    default:
        return false;
    }
}

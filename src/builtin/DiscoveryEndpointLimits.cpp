// The limits a participant puts on what it accepts of a peer's endpoint
// announcement (partitions, properties, type names, filters), as one table
// of rows from the participant's resource limits to the discovery readers'
// properties, and the admission of an announcement against them.
#include "src/builtin/DiscoveryEndpointLimits.h"

#include <strings.h>

#include <cstring>
#include <initializer_list>

#include "core/log/CommonTemplates.h"
#include "core/reda/StringConvert.h"
#include "dds_c/dds_c_log.h"
#include "dds_c/dds_c_typecode.h"
#include "dds_c/dds_c_typeobject.h"

namespace {

// Carries discovery limits from a participant's resource limits to the point where a peer's
// announcement is judged. addProperties writes the limits as integer properties, read parses them
// back into a DDS_DiscoveryEndpointLimits, and the admit overloads compare a sample with the
// result. The first two walk the same table through forEachLimit, so a reader kind looks up the
// property names that were written for it. The DDS_DiscoveryLimit value ties everything together,
// as it indexes both the table rows and the parsed values. Most excesses refuse the sample, but
// oversized type information and surplus transport entries are removed from it instead.
constexpr int kSubmodule = DDS_SUBMODULE_MASK_BUILTIN;
using Limits = DDS_DomainParticipantResourceLimitsQosPolicy;
using Source = DDS_Long Limits::*;

// One limit: its property, the name a parse failure gives, and where the
// participant's resource limits keep it for the participant, publication,
// subscription and topic readers (none: the reader has no such limit).
// Some properties are added only with a positive value.
struct Row {
    // Used by both addProperties and read, so the name is spelled in one place and the two sides
    // cannot drift apart.
    const char *property;
    const char *field;
    // Pointers to members, indexed by topic kind; they are applied to a concrete policy in
    // addProperties.
    Source source[DISC_BUILTIN_TOPIC_KIND_COUNT];
    // When set, a value of zero or less adds no property, and read then leaves that limit at its
    // default.
    bool onlyPositive;
};

// Rows are matched to DDS_DiscoveryLimit by position alone, so a new row must stand at the index
// of its enumerator; otherwise a sample would be measured against another row's limit. Within a
// row, the position in the source list is the topic kind: for user data a publication reader takes
// writer_user_data_max_length, and a topic reader takes nothing.
const Row kRows[DDS_DISCOVERY_LIMIT_COUNT] = {
    {"DiscBuiltinUserDataMaxLength",
     "userDataMaximumLength",
     {&Limits::participant_user_data_max_length, &Limits::writer_user_data_max_length,
      &Limits::reader_user_data_max_length, nullptr},
     false},
    {"DiscBuiltinTopicGroupDataMaxLength",
     "groupDataMaximumLength",
     {nullptr, &Limits::publisher_group_data_max_length, &Limits::subscriber_group_data_max_length, nullptr},
     false},
    {"DiscBuiltinTopicDataMaxLength",
     "topicDataMaximumLength",
     {nullptr, &Limits::topic_data_max_length, &Limits::topic_data_max_length, &Limits::topic_data_max_length},
     false},
    {"DiscBuiltinMaxPartitions",
     "maximumPartitions",
     {&Limits::max_partitions, &Limits::max_partitions, &Limits::max_partitions, nullptr},
     false},
    {"DiscBuiltinPartitionMaxLength",
     "partitionMaximumLength",
     {&Limits::max_partition_cumulative_characters, &Limits::max_partition_cumulative_characters,
      &Limits::max_partition_cumulative_characters, nullptr},
     false},
    {"DiscBuiltinTypeCodeMaxLength",
     "typeCodeMaximumSerializedLength",
     {nullptr, &Limits::type_code_max_serialized_length, &Limits::type_code_max_serialized_length, nullptr},
     false},
    {"DiscBTOMSL",
     "typeObjectMaximumSerializedLength",
     {nullptr, &Limits::type_object_max_serialized_length, &Limits::type_object_max_serialized_length, nullptr},
     false},
    {"DiscBSTODAT",
     "serializedTypeObjectDynamicAllocationThreshold",
     {nullptr, &Limits::serialized_type_object_dynamic_allocation_threshold,
      &Limits::serialized_type_object_dynamic_allocation_threshold, nullptr},
     false},
    {"DiscBTOMDL",
     "typeObjectMaximumDeserializedLength",
     {nullptr, &Limits::type_object_max_deserialized_length, &Limits::type_object_max_deserialized_length, nullptr},
     false},
    {"DiscBDTODAT",
     "deserializedTypeObjectDynamicAllocationThreshold",
     {nullptr, &Limits::deserialized_type_object_dynamic_allocation_threshold,
      &Limits::deserialized_type_object_dynamic_allocation_threshold, nullptr},
     false},
    {"DiscBuiltinPropertyListMaxLength",
     "propertyListMaximumLength",
     {&Limits::participant_property_list_max_length, &Limits::writer_property_list_max_length,
      &Limits::reader_property_list_max_length, nullptr},
     false},
    {"DiscBuiltinPropertyStringMaxLength",
     "propertyStringMaximumLength",
     {&Limits::participant_property_string_max_length, &Limits::writer_property_string_max_length,
      &Limits::reader_property_string_max_length, nullptr},
     false},
    {"DiscTransportInfoListMaxLength",
     "transportInfoListMaximumLength",
     {&Limits::transport_info_list_max_length, nullptr, nullptr, nullptr},
     false},
    {"DiscBuiltinDataTagListMaxLength",
     "dataTagListMaximumLength",
     {nullptr, &Limits::writer_data_tag_list_max_length, &Limits::reader_data_tag_list_max_length, nullptr},
     false},
    {"DiscBuiltinDataTagStringMaxLength",
     "dataTagStringMaximumLength",
     {nullptr, &Limits::writer_data_tag_string_max_length, &Limits::reader_data_tag_string_max_length, nullptr},
     false},
    {"DiscBuiltinCFTPropertyMaxLength",
     "contentFilterPropertyMaximumLength",
     {nullptr, nullptr, &Limits::contentfilter_property_max_length, nullptr},
     true},
    {"DiscBuiltinLocatorFilterSeqMaxLength",
     "locatorFilterSeqMaximumLength",
     {nullptr, &Limits::channel_seq_max_length, nullptr, nullptr},
     true},
    {"DiscBuiltinLocatorFilterExpMaxLength",
     "locatorFilterExpMaximumLength",
     {nullptr, &Limits::channel_filter_expression_max_length, nullptr, nullptr},
     true},
};

// The participant reader lists its few limits in an order of its own;
// the endpoint readers follow the table.
const DDS_DiscoveryLimit kParticipantOrder[] = {
    DDS_DISCOVERY_LIMIT_USER_DATA,      DDS_DISCOVERY_LIMIT_PROPERTY_LIST,        DDS_DISCOVERY_LIMIT_PROPERTY_STRINGS,
    DDS_DISCOVERY_LIMIT_TRANSPORT_INFO, DDS_DISCOVERY_LIMIT_PARTITION_CHARACTERS, DDS_DISCOVERY_LIMIT_MAX_PARTITIONS,
};

// Calls f with the limit and its row for the limits that apply to the given reader kind. The
// callback cannot end the walk, so callers keep their own success flag and do nothing once it is
// false.
template <typename F>
void forEachLimit(DISCBuiltinTopicKind kind, F &&f) {
    if (kind == DISC_BUILTIN_TOPIC_PARTICIPANT) {
        // No null check is made here, so a limit in this list must have a participant source. A
        // row that gains a participant source also has to be added to the list, or the participant
        // reader will neither receive nor read it.
        for (DDS_DiscoveryLimit l : kParticipantOrder) {
            f(l, kRows[l]);
        }
        return;
    }
    // A null source means that the kind has no such limit. For the topic reader this leaves just
    // the topic data row.
    for (int l = 0; l < DDS_DISCOVERY_LIMIT_COUNT; ++l) {
        if (kRows[l].source[kind] != nullptr) {
            f(static_cast<DDS_DiscoveryLimit>(l), kRows[l]);
        }
    }
}

// Read before the limits; it decides whether they are enforced.
const char *const kSimplePlugin = "dds.builtin.discovery.is_simple_plugin";

// 1 true, 0 false, -1 not a Boolean.
int booleanOf(const char *text) {
    // Case is ignored but the whole text must match, so "YES" gives 1 while "on" or "true " gives
    // -1. The text must not be null.
    for (const char *t : {"true", "yes", "1"}) {
        if (strcasecmp(text, t) == 0) {
            return 1;
        }
    }
    for (const char *f : {"false", "no", "0"}) {
        if (strcasecmp(text, f) == 0) {
            return 0;
        }
    }
    return -1;
}

void refuse(const char *method, const char *what) { DDSLog_exception(kSubmodule, method, DDS_LOG_GET_FAILURE_s, what); }

// Whether a length fits its limit (no limit when the endpoint takes any
// size); refused with message when not.
bool fits(const DDS_DiscoveryEndpointLimits &self, DDS_Long length, DDS_DiscoveryLimit limit, const char *message,
          const char *method) {
    // An empty member passes even when its limit is zero or negative. Otherwise the limit itself
    // is still allowed: with a limit of 256, a length of 256 fits and 257 is refused.
    if (!self.isPooled || length <= 0 || length <= self.value[limit]) {
        return true;
    }
    refuse(method, message);
    return false;
}

// A partition list fits when it has no more names than the limit and its
// names joined by commas, with a terminator, fit the characters.
bool partitionFits(const DDS_DiscoveryEndpointLimits &self, const DDS_PartitionQosPolicy &partition,
                   const char *method) {
    const DDS_Long count = DDS_StringSeq_get_length(&partition.name);
    // An empty list passes without looking at the limits, in line with the treatment of empty
    // members in fits.
    if (!self.isPooled || count == 0) {
        return true;
    }
    DDS_Long characters = 0;
    for (DDS_Long i = 0; i < count; ++i) {
        const char *name = *DDS_StringSeq_get_reference(&partition.name, i);
        // The extra 1 stands for the comma after a name, or for the terminator after the last one.
        // The names "A" and "BC" count 2 + 3 = 5, the size of "A,BC" with its terminator. A null
        // name counts as an empty one.
        characters += static_cast<DDS_Long>((name != nullptr ? std::strlen(name) : 0) + 1);
    }
    // Either excess refuses the sample, and both give the same message.
    if (count > self.value[DDS_DISCOVERY_LIMIT_MAX_PARTITIONS] ||
        characters > self.value[DDS_DISCOVERY_LIMIT_PARTITION_CHARACTERS]) {
        refuse(method, "unmatched partition max length");
        return false;
    }
    return true;
}

// Null counts like an empty text, 1 for the terminator, so callers need not check for it.
DDS_Long textLength(const char *text) { return static_cast<DDS_Long>((text != nullptr ? std::strlen(text) : 0) + 1); }

// The characters of the names and values of a property or tag list, each
// with its terminator.
template <typename Seq, typename Element>
DDS_Long pairCharacters(const Seq &seq, DDS_Long (*length)(const Seq *), Element *(*at)(const Seq *, DDS_Long)) {
    // The accessors are passed in so that one loop serves both property and tag sequences. An
    // element with name "a" and value "bc" adds 2 + 3 = 5.
    DDS_Long characters = 0;
    for (DDS_Long i = 0; i < length(&seq); ++i) {
        characters += textLength(at(&seq, i)->name) + textLength(at(&seq, i)->value);
    }
    return characters;
}

DDS_Long propertyCharacters(const DDS_PropertyQosPolicy &p) {
    return pairCharacters(p.value, DDS_PropertySeq_get_length, DDS_PropertySeq_get_reference);
}

// Type information beyond its limit is left out of the sample, the
// endpoint still shown (a limit of 0 carries none). The type code is made
// from the type object: one kept within its limit keeps the type code too,
// whatever the type code's own limit (0 by default).
template <typename D>
void trimTypes(const DDS_DiscoveryEndpointLimits &self, D *s) {
    if (!self.isPooled) {
        return;
    }
    // The sign is tested before the cast, because a negative limit turned into an unsigned number
    // would be huge and let everything through. With a negative limit even size 0 is over.
    const auto over = [&](DDS_UnsignedLong size, DDS_DiscoveryLimit limit) {
        return self.value[limit] < 0 || size > static_cast<DDS_UnsignedLong>(self.value[limit]);
    };
    // The type object is judged first, since the test on the type code below depends on whether it
    // survived. The pointer is cleared after the delete so that neither that test nor a later
    // owner of the sample meets a deleted object.
    if (s->type_object != nullptr &&
        over(DDS_TypeObject_get_serialized_size(s->type_object), DDS_DISCOVERY_LIMIT_TYPE_OBJECT_SERIALIZED)) {
        DDS_TypeObject_delete(s->type_object);
        s->type_object = nullptr;
    }
    // Reached with no type object when the peer sent none or when it was just removed; in both
    // cases the type code has to meet its own limit.
    if (s->type_code != nullptr && s->type_object == nullptr) {
        DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
        const DDS_UnsignedLong size = DDS_TypeCode_get_serialized_size(s->type_code, &ex);
        // A type code whose size cannot be determined is dropped like one that is too large.
        if (ex != DDS_TC_EXCEPTION_NONE || over(size, DDS_DISCOVERY_LIMIT_TYPE_CODE)) {
            DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), s->type_code, &ex);
            s->type_code = nullptr;
        }
    }
}

// A reader without a filter has none; its limit applies only when set
// (the property is added for a positive limit only).
DDS_Long contentFilterCharacters(const DDS_DiscoveryEndpointLimits &self, const DDS_ContentFilterProperty_t &p) {
    // A result of 0 passes in fits, so a reader without a filter and a limit that is not set both
    // lead to acceptance.
    if (p.content_filter_topic_name == nullptr || p.content_filter_topic_name[0] == '\0' ||
        self.value[DDS_DISCOVERY_LIMIT_CONTENT_FILTER_PROPERTY] <= 0) {
        return 0;
    }
    // Each text counts with its terminator. For the names "cft", "T" and "SQL" and the expression
    // "x>5" this is 4 + 2 + 4 + 4 = 14, and a parameter "1" raises it to 16.
    DDS_Long characters = textLength(p.content_filter_topic_name) + textLength(p.related_topic_name) +
                          textLength(p.filter_class_name) + textLength(p.filter_expression);
    for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&p.expression_parameters); ++i) {
        characters += textLength(*DDS_StringSeq_get_reference(&p.expression_parameters, i));
    }
    return characters;
}

// The members every endpoint sample has.
template <typename D>
bool endpointFits(const DDS_DiscoveryEndpointLimits &self, const D &s, const char *method) {
    // The checks stop at the first member that does not fit, so a refused sample logs one message
    // even if several members are too large.
    return fits(self, DDS_OctetSeq_get_length(&s.user_data.value), DDS_DISCOVERY_LIMIT_USER_DATA,
                "unmatched user data max length", method) &&
           partitionFits(self, s.partition, method) &&
           fits(self, DDS_OctetSeq_get_length(&s.topic_data.value), DDS_DISCOVERY_LIMIT_TOPIC_DATA,
                "unmatched topic data max length", method) &&
           fits(self, DDS_OctetSeq_get_length(&s.group_data.value), DDS_DISCOVERY_LIMIT_GROUP_DATA,
                "unmatched group data max length", method) &&
           fits(self, DDS_PropertySeq_get_length(&s.property.value), DDS_DISCOVERY_LIMIT_PROPERTY_LIST, "property",
                method) &&
           fits(self, propertyCharacters(s.property), DDS_DISCOVERY_LIMIT_PROPERTY_STRINGS, "property strings",
                method) &&
           fits(self, DDS_TagSeq_get_length(&s.data_tags.tags), DDS_DISCOVERY_LIMIT_DATA_TAG_LIST, "data_tags",
                method) &&
           fits(self, pairCharacters(s.data_tags.tags, DDS_TagSeq_get_length, DDS_TagSeq_get_reference),
                DDS_DISCOVERY_LIMIT_DATA_TAG_STRINGS, "data_tags strings", method);
}

}  // namespace

// Adds the limits for one reader kind to the policy. After a failure the properties added so far
// stay in the policy, so a caller that gets false should not treat it as complete.
bool DDS_DiscoveryEndpointLimits_addProperties(DDS_PropertyQosPolicy *policy, DISCBuiltinTopicKind kind,
                                               const DDS_DomainParticipantResourceLimitsQosPolicy &limits,
                                               const char *method) {
    bool ok = true;
    forEachLimit(kind, [&](DDS_DiscoveryLimit, const Row &row) {
        // The source pointer can be applied without a check because forEachLimit passes only rows
        // that have one for this kind.
        const DDS_Long value = limits.*row.source[kind];
        // After the first failure the remaining rows are passed over, which keeps the log to a
        // single message.
        if (!ok || (row.onlyPositive && value <= 0)) {
            return;
        }
        if (DDS_PropertyQosPolicyHelper_add_integer_property(policy, row.property, value) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, method, DDS_LOG_SET_FAILURE_s, row.property);
            ok = false;
        }
    });
    return ok;
}

// Self is reset first, so nothing from an earlier read survives. A false return leaves it partly
// filled, with the limits parsed before the failure.
bool DDS_DiscoveryEndpointLimits_read(DDS_DiscoveryEndpointLimits *self, const DDS_PropertyQosPolicy *policy,
                                      DISCBuiltinTopicKind kind, const char *method) {
    *self = DDS_DiscoveryEndpointLimits{};
    // Without a policy the defaults stand, and this counts as success.
    if (policy == nullptr) {
        return true;
    }
    // A missing mode property keeps the default mode, whereas one that is present without a usable
    // Boolean value is an error.
    if (const DDS_Property_t *mode = DDS_PropertyQosPolicyHelper_lookup_property(policy, kSimplePlugin)) {
        const int simple = mode->value != nullptr ? booleanOf(mode->value) : -1;
        if (simple < 0) {
            DDSLog_exception(kSubmodule, method, OVX_LOG_INVALID_s, "plug-in mode property value");
            return false;
        }
        // The property states the opposite of the flag: "false" gives 0 and sets isPooled, which
        // turns the limits on, while "true" clears it and fits then accepts any length.
        self->isPooled = simple == 0;
    }
    bool ok = true;
    forEachLimit(kind, [&](DDS_DiscoveryLimit limit, const Row &row) {
        // A missing property is not an error and leaves the limit at its default; this is the
        // normal case for rows added only with a positive value. Once a parse has failed, the null
        // pointer also ends the later visits early.
        const DDS_Property_t *p = ok ? DDS_PropertyQosPolicyHelper_lookup_property(policy, row.property) : nullptr;
        if (p == nullptr) {
            return;
        }
        // A property without a value is tested before parsing and reported as a failure, with an
        // empty text in the message.
        if (p->value == nullptr || !REDAString_strToLong(p->value, &self->value[limit])) {
            DDSLog_exception(kSubmodule, method, OVX_LOG_PARSER_FAILURE_ss, row.field,
                             p->value != nullptr ? p->value : "");
            ok = false;
        }
    });
    return ok;
}

// The members that can refuse the sample are checked before the transport list is shortened, so a
// refused participant sample is left unchanged.
bool DDS_DiscoveryEndpointLimits_admit(const DDS_DiscoveryEndpointLimits &self, DDS_ParticipantBuiltinTopicData *s,
                                       const char *method) {
    if (!fits(self, DDS_OctetSeq_get_length(&s->user_data.value), DDS_DISCOVERY_LIMIT_USER_DATA,
              "unmatched user data max length", method) ||
        !fits(self, DDS_PropertySeq_get_length(&s->property.value), DDS_DISCOVERY_LIMIT_PROPERTY_LIST, "property",
              method) ||
        !fits(self, propertyCharacters(s->property), DDS_DISCOVERY_LIMIT_PROPERTY_STRINGS, "property strings",
              method) ||
        !partitionFits(self, s->partition, method)) {
        return false;
    }
    const DDS_Long transports = self.value[DDS_DISCOVERY_LIMIT_TRANSPORT_INFO];
    // Too many transport entries do not refuse the participant; the list is cut to the limit. With
    // a limit of 2, a list of 5 keeps its first 2 entries, and a negative limit leaves an empty
    // list.
    if (self.isPooled && DDS_TransportInfoSeq_get_length(&s->transport_info) > transports) {
        DDS_TransportInfoSeq_set_length(&s->transport_info, transports < 0 ? 0 : transports);
    }
    return true;
}

// Trimming comes first and changes the sample, even when one of the checks after it refuses it.
// Type information that is too large therefore costs the endpoint its types but not its admission.
bool DDS_DiscoveryEndpointLimits_admit(const DDS_DiscoveryEndpointLimits &self, DDS_PublicationBuiltinTopicData *s,
                                       const char *method) {
    trimTypes(self, s);
    return endpointFits(self, *s, method);
}

// Works as for a publication, with the filter checked last and only when the common members fit.
bool DDS_DiscoveryEndpointLimits_admit(const DDS_DiscoveryEndpointLimits &self, DDS_SubscriptionBuiltinTopicData *s,
                                       const char *method) {
    trimTypes(self, s);
    return endpointFits(self, *s, method) &&
           fits(self, contentFilterCharacters(self, s->content_filter_property),
                DDS_DISCOVERY_LIMIT_CONTENT_FILTER_PROPERTY, "content filter property", method);
}

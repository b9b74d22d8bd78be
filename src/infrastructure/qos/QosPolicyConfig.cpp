// Protocol, profile and logging policies, and the participant configuration
// parameters.
#include <cstring>

#include "core/osapi/Heap.h"
#include "core/osapi/Utility.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "src/infrastructure/qos/QosPolicyEngine.h"

using namespace ddsqos;

namespace {
// Narrows a C++ bool to the two DDS constants, so the C functions below return exactly
// DDS_BOOLEAN_TRUE or DDS_BOOLEAN_FALSE.
DDS_Boolean toBoolean(bool b) { return b ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE; }
}  // namespace

// ---- Protocol policies --------------------------------------------------------

namespace {
// The default is handed over untyped and serves both policies below, including the one sized for
// the publisher type. A member added to the publisher type would therefore need a default record
// of its own, as this one would be too short to compare against.
const DDS_DomainParticipantProtocolQosPolicy kProtocolDefault = {DDS_BOOLEAN_FALSE};
const Field kParticipantProtocolFields[] = {
    boolean(QOS_FIELD(DDS_DomainParticipantProtocolQosPolicy, vendor_specific_entity)),
};
// Hidden: written when asked for or set; the whole element is commented.
const Field kGroupProtocolFields[] = {
    boolean(QOS_FIELD(DDS_PublisherProtocolQosPolicy, vendor_specific_entity), kHidden),
};
// Both protocol policies are written under the same element name. They are kept apart because the
// participant's flag is an ordinary field while the one of the groups is hidden.
const Policy kParticipantProtocolPolicy = makePolicy("protocol", kParticipantProtocolFields, &kProtocolDefault,
                                                     sizeof(DDS_DomainParticipantProtocolQosPolicy));
// Built from the publisher type but also used for subscribers and topics, so the offset of the
// flag and the record size are taken from DDS_PublisherProtocolQosPolicy for all three.
const Policy kGroupProtocolPolicy =
    makePolicy("protocol", kGroupProtocolFields, &kProtocolDefault, sizeof(DDS_PublisherProtocolQosPolicy));

// These checks guard that sharing: they stop the build once one of the three types changes size.
// They don't notice members that swap places within the same size, so a change to one type has to
// be made in the other two as well.
static_assert(sizeof(DDS_PublisherProtocolQosPolicy) == sizeof(DDS_SubscriberProtocolQosPolicy));
static_assert(sizeof(DDS_PublisherProtocolQosPolicy) == sizeof(DDS_TopicProtocolQosPolicy));

// Common body of the three save functions. It receives the address of the flag and passes it on as
// the address of the whole record, to which the field offset is then applied. That works as long
// as vendor_specific_entity is the first member of each type.
void saveGroupProtocol(const DDS_Boolean *self, const DDS_Boolean *base, DDS_Boolean as_comment,
                       DDS_Boolean include_hidden_fields, OVXXMLSaveContext *context) {
    // A clear flag is written only on request. With the flag false and include_hidden_fields false
    // nothing comes out; setting either one lets the save go ahead. A null self writes nothing in
    // both cases.
    if (self == nullptr || (!*self && !include_hidden_fields)) {
        return;
    }
    SaveOptions options;
    options.commentWhole = as_comment != 0;
    // Passed on as well because the field is marked hidden in its table; without this option a
    // clear flag would get past the test above and could still be held back by the field's own
    // rule.
    options.includeHidden = include_hidden_fields != 0;
    save(kGroupProtocolPolicy, nullptr, self, base, options, context);
}
}  // namespace

// Each line generates the equality function of one type from a field table. The last three share
// one table, which the size checks above make possible.
DDS_QOS_DEFINE_EQUALS(DDS_DomainParticipantProtocolQosPolicy, kParticipantProtocolPolicy)
DDS_QOS_DEFINE_EQUALS(DDS_PublisherProtocolQosPolicy, kGroupProtocolPolicy)
DDS_QOS_DEFINE_EQUALS(DDS_SubscriberProtocolQosPolicy, kGroupProtocolPolicy)
DDS_QOS_DEFINE_EQUALS(DDS_TopicProtocolQosPolicy, kGroupProtocolPolicy)

extern "C" DDS_C_API void DDS_DomainParticipantProtocolQosPolicy_save(
    const DDS_DomainParticipantProtocolQosPolicy *self, const DDS_DomainParticipantProtocolQosPolicy *base,
    DDS_Boolean as_comment, OVXXMLSaveContext *context) {
    SaveOptions options;
    options.commentWhole = as_comment != 0;
    save(kParticipantProtocolPolicy, nullptr, self, base, options, context);
}

// Generates the exported save function of a type. A null record is turned into a null flag pointer
// here, since taking the address of a member through a null pointer is undefined behaviour;
// saveGroupProtocol can then test for null itself.
#define DDS_QOS_DEFINE_GROUP_PROTOCOL_SAVE(TYPE)                                                           \
    extern "C" DDS_C_API void TYPE##_save(const TYPE *self, const TYPE *base, DDS_Boolean as_comment,      \
                                          DDS_Boolean include_hidden_fields, OVXXMLSaveContext *context) { \
        saveGroupProtocol(self != nullptr ? &self->vendor_specific_entity : nullptr,                       \
                          base != nullptr ? &base->vendor_specific_entity : nullptr, as_comment,           \
                          include_hidden_fields, context);                                                 \
    }
DDS_QOS_DEFINE_GROUP_PROTOCOL_SAVE(DDS_PublisherProtocolQosPolicy)
DDS_QOS_DEFINE_GROUP_PROTOCOL_SAVE(DDS_SubscriberProtocolQosPolicy)
DDS_QOS_DEFINE_GROUP_PROTOCOL_SAVE(DDS_TopicProtocolQosPolicy)

// ---- Profiles --------------------------------------------------------------------------

namespace {

// Operations for a string sequence inside a policy, given by position: size, equality, copy,
// finalize and save. The sequence functions return a DDS boolean or a pointer, and each lambda
// turns that into the plain bool the table expects.
const FieldOps kProfileSeqOps = {
    sizeof(DDS_StringSeq),
    [](const void *a, const void *b) {
        return DDS_StringSeq_equals(static_cast<const DDS_StringSeq *>(a), static_cast<const DDS_StringSeq *>(b)) != 0;
    },
    [](void *d, const void *s) {
        return DDS_StringSeq_copy(static_cast<DDS_StringSeq *>(d), static_cast<const DDS_StringSeq *>(s)) != nullptr;
    },
    [](void *self) {
        auto *seq = static_cast<DDS_StringSeq *>(self);
        // Only a sequence that owns its memory is released, by setting its maximum to 0. One that
        // holds a loan is passed over without a message, as its buffer belongs to the lender; the
        // log entry is for an owned sequence that could not be released.
        if (DDS_StringSeq_has_ownership(seq) && !DDS_StringSeq_set_maximum(seq, 0)) {
            DDSLog_exception(DDS_QOS_SUBMODULE, "DDS_ProfileQosPolicy_finalize", DDS_LOG_SEQUENCE_NOT_OWNER, 0);
        }
    },
    [](const char *tag, const void *self, const void *base, const SaveOptions &, OVXXMLSaveContext *context) {
        DDS_XMLHelper_save_string_seq(tag, static_cast<const DDS_StringSeq *>(self),
                                      static_cast<const DDS_StringSeq *>(base), DDS_BOOLEAN_FALSE, context);
        // Success is read from the context and not from the helper call, so an error still set
        // there from an earlier element also makes this field report failure.
        return context->error == 0;
    },
};

using Profile = DDS_ProfileQosPolicy;
// No profile strings or URLs, no DTD lines and nothing ignored. The values are matched to the
// members by position, so a member inserted in the type needs its value at the same place here.
const Profile kProfileDefault = {DDS_SEQUENCE_INITIALIZER, DDS_SEQUENCE_INITIALIZER, DDS_BOOLEAN_FALSE,
                                 DDS_BOOLEAN_FALSE,        DDS_BOOLEAN_FALSE,        DDS_SEQUENCE_INITIALIZER,
                                 DDS_BOOLEAN_FALSE};
// In the order of the copy (flags first) is not needed: the save order.
const Field kProfileFields[] = {
    custom(QOS_FIELD(Profile, string_profile), kProfileSeqOps),
    custom(QOS_FIELD(Profile, url_profile), kProfileSeqOps),
    boolean(QOS_FIELD(Profile, ignore_user_profile)),
    boolean(QOS_FIELD(Profile, ignore_environment_profile)),
    boolean(QOS_FIELD(Profile, ignore_resource_profile)),
    custom(QOS_FIELD(Profile, string_profile_dtd), kProfileSeqOps),
    boolean(QOS_FIELD(Profile, ignore_is_default_qos_attribute)),
};
// The one description behind initialize, finalize, copy, equals and save of this policy. A member
// left out of the field table would be overlooked by the operations that walk it.
const Policy kProfilePolicy = makePolicy("profile", kProfileFields, &kProfileDefault, sizeof(Profile));

}  // namespace

extern "C" DDS_C_API void DDS_ProfileQosPolicy_initialize(Profile *self) { initialize(kProfilePolicy, self); }
extern "C" DDS_C_API void DDS_ProfileQosPolicy_finalize(Profile *self) { finalize(kProfilePolicy, self); }

// The bool of the engine becomes the C convention of the copy functions: self on success, NULL on
// failure. Callers have to test the result, as NULL is the only failure they can see.
extern "C" DDS_C_API Profile *DDS_ProfileQosPolicy_copy(Profile *self, const Profile *from) {
    return checkedCopy(kProfilePolicy, self, from, "DDS_ProfileQosPolicy_copy", "from") ? self : nullptr;
}

DDS_QOS_DEFINE_EQUALS(DDS_ProfileQosPolicy, kProfilePolicy)

extern "C" DDS_C_API void DDS_ProfileQosPolicy_save(const Profile *self, const Profile *base, DDS_Boolean as_comment,
                                                    OVXXMLSaveContext *context) {
    SaveOptions options;
    options.commentWhole = as_comment != 0;
    save(kProfilePolicy, nullptr, self, base, options, context);
}

// ---- Logging -----------------------------------------------------------------------------

extern "C" DDS_C_API const DDS_LoggingQosPolicyStringMapping DDS_LoggingQosPolicy_g_VerbosityStringMapping[] = {
    {0, "SILENT"}, {3, "ERROR"}, {7, "WARNING"}, {15, "LOCAL"}, {31, "REMOTE"}, {63, "ALL"}, {0, nullptr}};
// The null name ends each of these tables. The value can't mark the end, because 0 is already in
// use by a real entry, here PLATFORM and SILENT in the verbosity table.
extern "C" DDS_C_API const DDS_LoggingQosPolicyStringMapping DDS_LoggingQosPolicy_g_CategoryStringMapping[] = {
    {0, "PLATFORM"},  {1, "COMMUNICATION"}, {2, "DATABASE"}, {3, "ENTITIES"}, {4, "API"},
    {5, "DISCOVERY"}, {6, "SECURITY"},      {7, "USER"},     {8, "ALL"},      {0, nullptr}};
// The numbers are matched as whole values and not bit by bit, so a format that differs from an
// entry in a single bit has no name.
extern "C" DDS_C_API const DDS_LoggingQosPolicyStringMapping DDS_LoggingQosPolicy_g_PrintFormatStringMapping[] = {
    {0x3412, "DEFAULT"}, {0x3512, "TIMESTAMPED"}, {0x3E16, "VERBOSE"}, {0x3F16, "VERBOSE_TIMESTAMPED"},
    {0x366F, "DEBUG"},   {0x11, "MINIMAL"},       {0x3F7F, "MAXIMAL"}, {0, nullptr}};

namespace {

// Linear search up to the null name. In the verbosity table 7 gives "WARNING", while 8 lies
// between two entries and gives nullptr; values are not rounded to a neighbour.
const char *mappedName(const DDS_LoggingQosPolicyStringMapping *table, DDS_Long value) {
    for (; table->name != nullptr; ++table) {
        if (table->value == value) {
            return table->name;
        }
    }
    return nullptr;
}

// A value written by its name in a mapping table; a value without a name
// is not written.
template <const DDS_LoggingQosPolicyStringMapping *Table>
const FieldOps kMappedOps = {
    sizeof(DDS_Long),
    [](const void *a, const void *b) { return *static_cast<const DDS_Long *>(a) == *static_cast<const DDS_Long *>(b); },
    nullptr,
    nullptr,
    [](const char *tag, const void *self, const void *base, const SaveOptions &, OVXXMLSaveContext *context) {
        // The base value is translated as well, so the helper gets two names to compare and not
        // two numbers. A null base and a base value without a name both arrive as a null base
        // name.
        const char *baseName = base != nullptr ? mappedName(Table, *static_cast<const DDS_Long *>(base)) : nullptr;
        DDS_XMLHelper_save_string(tag, mappedName(Table, *static_cast<const DDS_Long *>(self)), baseName,
                                  DDS_BOOLEAN_FALSE, context);
        return context->error == 0;
    },
};

using Logging = DDS_LoggingQosPolicy;
// Read through the tables above, 3 is "ERROR", 8 is "ALL" and 0x3412 is "DEFAULT". There is no
// output file or suffix, and both file limits start at -1.
const Logging kLoggingDefault = {3, 8, 0x3412, nullptr, nullptr, -1, -1};
const Field kLoggingFields[] = {
    custom(QOS_FIELD(Logging, verbosity), kMappedOps<DDS_LoggingQosPolicy_g_VerbosityStringMapping>),
    custom(QOS_FIELD(Logging, category), kMappedOps<DDS_LoggingQosPolicy_g_CategoryStringMapping>),
    custom(QOS_FIELD(Logging, print_format), kMappedOps<DDS_LoggingQosPolicy_g_PrintFormatStringMapping>),
    // Written whenever they differ from the base, another name included.
    string(QOS_FIELD(Logging, output_file)),
    string(QOS_FIELD(Logging, output_file_suffix)),
    number(QOS_FIELD(Logging, max_bytes_per_file)),
    number(QOS_FIELD(Logging, max_files)),
};
// Connects the element name, the fields and their defaults. The three mapped fields are written by
// name, the two file names as strings and the two limits as numbers.
const Policy kLoggingPolicy = makePolicy("logging", kLoggingFields, &kLoggingDefault, sizeof(Logging));

}  // namespace

// A plain assignment that sets both string pointers to null without releasing what they held. Use
// it on raw storage or after finalize; on a record that owns file names it would leak them.
extern "C" DDS_C_API void DDS_LoggingQosPolicy_initialize(Logging *self) { *self = kLoggingDefault; }

DDS_QOS_DEFINE_FINALIZE(DDS_LoggingQosPolicy, kLoggingPolicy)
DDS_QOS_DEFINE_EQUALS(DDS_LoggingQosPolicy, kLoggingPolicy)

extern "C" DDS_C_API Logging *DDS_LoggingQosPolicy_copy(Logging *self, const Logging *from) {
    // A struct assignment would leave two records pointing at the same file names, so the copy
    // goes through the field table, where output_file and output_file_suffix are described as
    // strings.
    return checkedCopy(kLoggingPolicy, self, from, "DDS_LoggingQosPolicy_copy", "from") ? self : nullptr;
}

// Takes no as_comment argument, unlike the protocol and profile versions; the default options are
// used in every call.
extern "C" DDS_C_API void DDS_LoggingQoSPolicy_save(const Logging *self, const Logging *base,
                                                    OVXXMLSaveContext *context) {
    save(kLoggingPolicy, nullptr, self, base, SaveOptions{}, context);
}

// ---- Participant configuration parameters ------------------------------------------------

extern "C" DDS_C_API const char *const DDS_ENTITY_NAME_USE_XML_CONFIG = "com.ovx.dds.domain.entity_name_use_xml_config";
// This constant and the one before it work as markers by address as well as by text: isSentinel
// compares pointers, so a second definition with the same characters would not be recognised.
extern "C" DDS_C_API const char *const DDS_QOS_ELEMENT_NAME_USE_XML_CONFIG =
    "com.ovx.dds.domain.qos_element_name_use_xml_config";
extern "C" DDS_C_API const DDS_Long DDS_DOMAIN_ID_USE_XML_CONFIG = -1;

namespace {

using ConfigParams = DDS_DomainParticipantConfigParams_t;

// Compares addresses on purpose. A heap copy of the same text is not a sentinel and has to be
// freed, while the constants themselves were never allocated and must not be.
bool isSentinel(const char *s) {
    return s == DDS_ENTITY_NAME_USE_XML_CONFIG || s == DDS_QOS_ELEMENT_NAME_USE_XML_CONFIG;
}

// Pairs a pointer to member with the name used in log messages, which lets one loop serve all the
// strings of the record.
struct StringMember {
    char *ConfigParams::*field;
    const char *name;
};
// Initialize, finalize, copy and equals all walk this list. A string member added to the type but
// not here would be left unset, never freed, not copied and ignored in comparisons.
const StringMember kStringMembers[] = {
    {&ConfigParams::participant_name, "participant_name"},
    {&ConfigParams::participant_qos_library_name, "participant_qos_library_name"},
    {&ConfigParams::participant_qos_profile_name, "participant_qos_profile_name"},
    {&ConfigParams::domain_entity_qos_library_name, "domain_entity_qos_library_name"},
    {&ConfigParams::domain_entity_qos_profile_name, "domain_entity_qos_profile_name"},
};

}  // namespace

// Expects raw storage or a finalized record, since the old pointers are overwritten without being
// freed. Each string becomes a separate heap copy of its marker text, so the record owns its
// strings and finalize can free them one by one.
extern "C" DDS_C_API void DDS_DomainParticipantConfigParams_t_initialize(ConfigParams *self) {
    self->domain_id = DDS_DOMAIN_ID_USE_XML_CONFIG;
    for (const StringMember &m : kStringMembers) {
        // participant_name gets the entity-name marker; the four library and profile names get the
        // one for QoS elements.
        self->*m.field = OVXOsapiUtility_strDuplicate(m.field == &ConfigParams::participant_name
                                                          ? DDS_ENTITY_NAME_USE_XML_CONFIG
                                                          : DDS_QOS_ELEMENT_NAME_USE_XML_CONFIG);
    }
}

// Accepts null and does nothing then. Otherwise it works on any mix of heap strings and marker
// constants, because each field is tested separately.
extern "C" DDS_C_API void DDS_DomainParticipantConfigParams_t_finalize(ConfigParams *self) {
    if (self == nullptr) {
        return;
    }
    for (const StringMember &m : kStringMembers) {
        // A field may have been pointed straight at one of the constants instead of at a copy.
        // Passing such a pointer to the heap would be an invalid free.
        if (!isSentinel(self->*m.field)) {
            freeString(&(self->*m.field));
        }
    }
}

// Replaces one string of the record. The field must hold null, a heap string or one of the two
// constants; an uninitialized pointer would be taken for a heap string. The copy below calls this
// for each entry of kStringMembers.
extern "C" DDS_C_API DDS_Boolean DDS_DomainParticipantConfigParams_t_copyStringMember(char **field,
                                                                                      const char *source) {
    if (isSentinel(*field)) {
        *field = nullptr;  // never written into nor freed
    }
    return toBoolean(replaceString(field, source));
}

extern "C" DDS_C_API ConfigParams *DDS_DomainParticipantConfigParams_t_copy(ConfigParams *self,
                                                                            const ConfigParams *src) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantConfigParams_t_copy";
    if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(src, DDS_QOS_SUBMODULE, METHOD_NAME, "src")) {
        return nullptr;
    }
    // Copying a record onto itself counts as an error, not as a copy with nothing to do. Replacing
    // a string would otherwise act on the very string that is being read.
    if (self == src) {
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s,
                         "self and src cannot be the same pointer");
        return nullptr;
    }
    // Set before the strings, so the domain id has changed even when a string copy fails
    // afterwards.
    self->domain_id = src->domain_id;
    bool ok = true;
    for (const StringMember &m : kStringMembers) {
        if (!DDS_DomainParticipantConfigParams_t_copyStringMember(&(self->*m.field), src->*m.field)) {
            DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, m.name);
            ok = false;  // the other fields are still copied
        }
    }
    // NULL means that at least one string failed, not that the destination is as it was. Nothing
    // is rolled back, so self may then hold new values next to fields that failed.
    return ok ? self : nullptr;
}

extern "C" DDS_C_API DDS_Boolean DDS_DomainParticipantConfigParams_t_equals(const ConfigParams *left,
                                                                            const ConfigParams *right) {
    // Two null pointers count as equal, and null against a record as different: the pointer
    // comparison covers both cases before anything is dereferenced.
    if (left == nullptr || right == nullptr) {
        return toBoolean(left == right);
    }
    if (left->domain_id != right->domain_id) {
        return DDS_BOOLEAN_FALSE;
    }
    // The domain ids were compared first because that is cheap; the strings follow in table order
    // and the first difference ends the search.
    for (const StringMember &m : kStringMembers) {
        if (!stringEquals(left->*m.field, right->*m.field)) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

// The tables the XML QoS reader walks.
#include "src/infrastructure/qos/QosPolicyTables.h"

// The policies are local to this file, so these references are how other files reach them. They
// bind to the same objects the functions above use, which keeps reading and writing on one field
// table.
const ddsqos::Policy &ddsqos::tables::participantProtocol = kParticipantProtocolPolicy;

const ddsqos::Policy &ddsqos::tables::groupProtocol = kGroupProtocolPolicy;

const ddsqos::Policy &ddsqos::tables::logging = kLoggingPolicy;

const ddsqos::Policy &ddsqos::tables::profile = kProfilePolicy;

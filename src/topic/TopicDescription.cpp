// What topics and content-filtered topics have in common: the description
// a reader is created on.
#include <cstring>

#include "core/log/CommonTemplates.h"
#include "src/runtime/Arguments.h"
#include "src/topic/TopicImpl.h"

namespace {

// Handed to both the argument checks and the log calls in this unit, so that everything it reports
// carries the topic submodule.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_TOPIC;

// The nine names of the builtin topics and channels.
constexpr const char *kBuiltinTopicNames[] = {
    "DCPSParticipant",
    "DCPSPublication",
    "DCPSSubscription",
    "DCPSTopic",
    "DCPSParticipantStatelessMessage",
    "DCPSParticipantVolatileMessageSecure",
    "DDSServiceRequest",
    "DDSTypeLookupServiceRequest",
    "DDSTypeLookupServiceReply",
};

// The core's own topics.
constexpr const char *kCoreTopicNames[] = {
    "PRESServiceRequest",           "PRESServiceRequestSecure",
    "PRESTypeLookupServiceRequest", "PRESTypeLookupServiceRequestSecure",
    "PRESTypeLookupServiceReply",   "PRESTypeLookupServiceReplySecure",
};

// Taking the table by reference keeps its length in the type, so N is deduced and a name added to
// a table needs no count changed elsewhere. The match is exact and case-sensitive over the whole
// name: "DCPSTopic" is found, "DCPSTopics" is not.
template <std::size_t N>
bool inTable(const char *const (&table)[N], const char *name) {
    // strcmp must not be given a null pointer, so a missing name counts as being in no table.
    if (name == nullptr) {
        return false;
    }
    for (const char *entry : table) {
        if (std::strcmp(entry, name) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The two name tables share no entry, so no name satisfies both this test and the core one. The
// monitoring topics further down are not in this table either: "DCPSPeriodicStatusMonitoring"
// gives false here.
bool DDS_Topic_is_builtin_topic_nameI(const char *name) { return inTable(kBuiltinTopicNames, name); }

bool DDS_Topic_is_core_reserved_nameI(const char *name) { return inTable(kCoreTopicNames, name); }

// Works out one block that holds the record at its start and the user area behind it. With a
// 100-byte record aligned to 8 and a setting of size 20 and alignment 16, the offset is 115 / 16 *
// 16 = 112, the size 112 + 20 = 132 and the alignment 16.
DDS_UserAreaLayout DDS_Topic_user_area_layoutI(std::size_t recordSize, std::size_t recordAlignment,
                                               const DDS_UserObjectSettings_t &setting) {
    DDS_UserAreaLayout layout{recordSize, recordAlignment, 0};
    // A size of zero or below leaves the record's own size and alignment untouched. Offset 0 can
    // then stand for "no user area", because a real area starts behind a record that is not empty.
    if (setting.size < 1) {
        return layout;
    }
    const std::size_t alignment = setting.alignment > 0 ? static_cast<std::size_t>(setting.alignment) : 8;
    // Integer division rounds the record size up to the next multiple of the alignment, and a size
    // that is already a multiple stays as it is: 96 at alignment 16 gives 111 / 16 * 16 = 96.
    layout.offset = (recordSize + alignment - 1) / alignment * alignment;
    layout.size = layout.offset + static_cast<std::size_t>(setting.size);
    // The block starts with the record, so it needs the stricter of the two alignments; an offset
    // that is a multiple of 16 helps only if the block itself starts on such a boundary.
    layout.alignment = alignment > recordAlignment ? alignment : recordAlignment;
    return layout;
}

// The kind and the presentation object must agree, because the getters below cast the untyped
// pointer on the strength of the kind alone. A PRESTopic goes with the topic kind, a
// PRESContentFilteredTopic with the content-filtered kind.
void DDS_TopicDescription_initializeI(DDS_TopicDescription *self, DDS_DomainParticipant *participant, DDS_Long kind,
                                      const PRESTypePlugin *plugin, void *presentationObject, void *userObject) {
    self->_presentation_object = presentationObject;
    // Both the plug-in and its getKeyKind callback may be absent; the key kind is then 0.
    self->_key_kind = plugin != nullptr && plugin->getKeyKind != nullptr ? plugin->getKeyKind() : 0;
    // Only the pointer is kept, so the plug-in's string has to outlive the description.
    self->_endpoint_type_name = plugin != nullptr ? plugin->endpointTypeName : nullptr;
    self->_kind = kind;
    self->_participant = participant;
    self->_user_object = userObject;
}

extern "C" DDS_C_API const char *DDS_TopicDescription_get_name(DDS_TopicDescription *self) {
    static const char *const METHOD_NAME = "DDS_TopicDescription_get_name";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self")) {
        return nullptr;
    }
    // The name is not stored in the description but asked of the core object each time, and the
    // kind decides which type the pointer is cast to.
    switch (self->_kind) {
        case DDS_TOPIC_DESCRIPTION_KIND_TOPIC:
            return PRESTopic_getName(static_cast<PRESTopic *>(self->_presentation_object));
        case DDS_TOPIC_DESCRIPTION_KIND_CONTENTFILTEREDTOPIC:
            return PRESContentFilteredTopic_getName(
                static_cast<PRESContentFilteredTopic *>(self->_presentation_object));
        // A multi-topic ends up here too: it has a kind of its own but no core object to ask.
        default:
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "self->_kind");
            return nullptr;
    }
}

extern "C" DDS_C_API const char *DDS_TopicDescription_get_endpoint_type_name(DDS_TopicDescription *self) {
    if (DDS_Argument_isMissingI(self, kSubmodule, "DDS_TopicDescription_get_endpoint_type_name", "self")) {
        return nullptr;
    }
    // Unlike the registered type name, this comes from the field set at initialization and does
    // not depend on the kind. It is null when there was no plug-in.
    return self->_endpoint_type_name;
}

DDS_Boolean DDS_TopicDescription_has_endpoint_type_nameI(DDS_TopicDescription *self, const char *type_name) {
    // A null self is not reported here; it simply counts as having no endpoint type name. Two
    // missing names do not match each other either.
    const char *mine = self != nullptr ? self->_endpoint_type_name : nullptr;
    return mine != nullptr && type_name != nullptr && std::strcmp(mine, type_name) == 0 ? DDS_BOOLEAN_TRUE
                                                                                        : DDS_BOOLEAN_FALSE;
}

extern "C" DDS_C_API const char *DDS_TopicDescription_get_type_name(DDS_TopicDescription *self) {
    static const char *const METHOD_NAME = "DDS_TopicDescription_get_type_name";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self")) {
        return nullptr;
    }
    switch (self->_kind) {
        case DDS_TOPIC_DESCRIPTION_KIND_TOPIC:
            return PRESTopic_getTypeName(static_cast<PRESTopic *>(self->_presentation_object));
        case DDS_TOPIC_DESCRIPTION_KIND_CONTENTFILTEREDTOPIC:
            // A content-filtered topic's type name is that of its related topic, hence the extra
            // step through the core.
            return PRESTopic_getTypeName(PRESContentFilteredTopic_getRelatedTopic(
                static_cast<PRESContentFilteredTopic *>(self->_presentation_object)));
        default:
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "self->_kind");
            return nullptr;
    }
}

extern "C" DDS_C_API DDS_DomainParticipant *DDS_TopicDescription_get_participant(DDS_TopicDescription *self) {
    return DDS_Argument_isMissingI(self, kSubmodule, "DDS_TopicDescription_get_participant", "self")
               ? nullptr
               : self->_participant;
}

extern "C" DDS_C_API DDS_Topic *DDS_TopicDescription_get_topic(DDS_TopicDescription *self) {
    static const char *const METHOD_NAME = "DDS_TopicDescription_get_topic";
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "self is NULL");
        return nullptr;
    }
    switch (self->_kind) {
        case DDS_TOPIC_DESCRIPTION_KIND_TOPIC:
            return DDS_Topic_narrow(self);
        case DDS_TOPIC_DESCRIPTION_KIND_CONTENTFILTEREDTOPIC:
            // For a content-filtered topic the caller gets the related topic, not the description
            // that was passed in.
            return DDS_ContentFilteredTopic_get_related_topic(DDS_ContentFilteredTopic_narrow(self));
        default:
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                             "invalid TopicDescription kind");
            return nullptr;
    }
}

namespace {

// The endpoints of the monitoring topics have ids of their own, the same
// in every participant, so that the monitoring tools know them.
struct ExternalBuiltinTopic {
    // Name and type name together form the key; the three ids after them are the possible answers
    // for that topic.
    const char *name;
    const char *typeName;
    DDS_UnsignedLong writer;
    DDS_UnsignedLong isolatedReader;
    DDS_UnsignedLong reader;
};
constexpr ExternalBuiltinTopic kExternalBuiltinTopics[] = {
    {"DCPSPeriodicStatusMonitoring", "dds::monitoring::Periodic", 0x183u, 0x1843cu, 0x184u},
    {"DCPSEventStatusMonitoring", "dds::monitoring::Event", 0x283u, 0x2843cu, 0x284u},
    {"DCPSLoggingStatusMonitoring", "dds::monitoring::Logging", 0x383u, 0x3843cu, 0x384u},
};

}  // namespace

// Finds the fixed object id of a monitoring endpoint from its topic's name and type. For
// "DCPSEventStatusMonitoring" with type "dds::monitoring::Event", role 2 gives 0x283, another role
// with hint 0x3c gives 0x2843c, and another role with any other hint gives 0x284. The result 0
// means no fixed id, which is unambiguous because no table entry is 0.
extern "C" DDS_C_API DDS_UnsignedLong DDS_Entity_generateExternalBuiltinObjectId(
    DDS_Long role, DDS_TopicDescription *topic_description, DDS_UnsignedLong kind_hint) {
    // The getters are skipped for a null description, so that case ends in 0 without going through
    // their argument checks.
    const char *name = topic_description != nullptr ? DDS_TopicDescription_get_name(topic_description) : nullptr;
    const char *typeName =
        topic_description != nullptr ? DDS_TopicDescription_get_type_name(topic_description) : nullptr;
    if (name == nullptr || typeName == nullptr) {
        return 0;
    }
    for (const ExternalBuiltinTopic &t : kExternalBuiltinTopics) {
        // Both strings must match: a topic that merely reuses a monitoring name with another type
        // gets no fixed id.
        if (std::strcmp(t.name, name) == 0 && std::strcmp(t.typeName, typeName) == 0) {
            // The hint matters for readers only; with role 2 it is ignored.
            return role == 2 ? t.writer : kind_hint == 0x3cu ? t.isolatedReader : t.reader;
        }
    }
    return 0;
}

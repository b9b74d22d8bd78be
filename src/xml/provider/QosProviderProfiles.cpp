// QoS values, names and types the provider answers from its tree: one
// getter over the traits of each QoS kind.
#include <cstring>
#include <string>

#include "core/xml/XmlObject.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_domain_qos.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_string.h"
#include "dds_c/dds_c_subscription.h"
#include "dds_c/dds_c_topic.h"
#include "src/infrastructure/qos/DomainParticipantFactoryQos.h"
#include "src/infrastructure/qos/DomainParticipantQos.h"
#include "src/publication/DataWriterQos.h"
#include "src/publication/PublisherQos.h"
#include "src/subscription/qos/SubscriptionQos.h"
#include "src/topic/TopicQos.h"
#include "src/xml/XmlInternal.h"
#include "src/xml/provider/QosProviderImpl.h"

namespace {

// What differs between the QoS kinds: the tags an element of the
// kind itself has, the profile's value through the engine, the element's
// own value, and the value operations.
template <typename Qos>
struct Kind;

// The getter arguments are expressions, not functions: they expand inside the bodies below and
// must use those parameter names, p, missing and topic for PROFILE_GETTER, e for ELEMENT_GETTER, q
// for DEFAULTS. QOS is pasted in front of _initialize, _finalize and _copy, so it has to be the
// plain type name. A new kind needs one more invocation and no change to the templates that use
// Kind.
#define DDS_PROVIDER_KIND(QOS, TAG1, TAG2, TEXT, PROFILE_GETTER, ELEMENT_GETTER, DEFAULTS)       \
    template <>                                                                                  \
    struct Kind<QOS> {                                                                           \
        static constexpr const char *kTags[2] = {TAG1, TAG2};                                    \
        static constexpr const char *kText = TEXT;                                               \
        static const QOS *ofProfile(DDS_XMLObject *p, DDS_Boolean *missing, const char *topic) { \
            return PROFILE_GETTER;                                                               \
        }                                                                                        \
        static const QOS *ofElement(const DDS_XMLObject *e) { return ELEMENT_GETTER; }           \
        static DDS_ReturnCode_t defaults(QOS *q) { return DEFAULTS; }                            \
        static DDS_ReturnCode_t initialize(QOS *q) { return QOS##_initialize(q); }               \
        static DDS_ReturnCode_t finalize(QOS *q) { return QOS##_finalize(q); }                   \
        static DDS_ReturnCode_t copy(QOS *out, const QOS *in) { return QOS##_copy(out, in); }    \
    };

// DEFAULTS is a comma expression here and for the subscriber: the result of the defaults call is
// not used, and the expression yields DDS_RETCODE_OK to fit the common signature. The extra
// nullptr in both getters is the settings output, which
// DDS_QosProvider_get_default_participant_factory_qos asks for with its own direct calls.
DDS_PROVIDER_KIND(DDS_DomainParticipantFactoryQos, "participant_factory_qos", nullptr,
                  "Domain Participant Factory XML QoS profile",
                  DDS_XMLQosProfile_get_participant_factory_dds_qos_filtered(p, nullptr, missing, topic),
                  DDS_XMLParticipantFactoryQos_get_dds_qos(e, nullptr),
                  (DDS_DomainParticipantFactoryQos_get_defaultI(q), DDS_RETCODE_OK))
DDS_PROVIDER_KIND(DDS_DomainParticipantQos, "participant_qos", "domain_participant_qos",
                  "Domain Participant XML QoS profile",
                  DDS_XMLQosProfile_get_participant_dds_qos_filtered(p, missing, topic),
                  DDS_XMLParticipantQos_get_dds_qos(e), DDS_DomainParticipantQos_get_defaultI(q))
DDS_PROVIDER_KIND(DDS_TopicQos, "topic_qos", nullptr, "Topic XML QoS profile",
                  DDS_XMLQosProfile_get_topic_dds_qos_filtered(p, missing, topic), DDS_XMLTopicQos_get_dds_qos(e),
                  DDS_TopicQos_get_defaultI(q))
DDS_PROVIDER_KIND(DDS_PublisherQos, "publisher_qos", nullptr, "Publisher XML QoS profile",
                  DDS_XMLQosProfile_get_publisher_dds_qos_filtered(p, missing, topic),
                  DDS_XMLPublisherQos_get_dds_qos(e), DDS_PublisherQos_get_defaultI(q))
DDS_PROVIDER_KIND(DDS_SubscriberQos, "subscriber_qos", nullptr, "Subscriber XML QoS profile",
                  DDS_XMLQosProfile_get_subscriber_dds_qos_filtered(p, missing, topic),
                  DDS_XMLSubscriberQos_get_dds_qos(e), (DDS_SubscriberQos_get_defaultI(q), DDS_RETCODE_OK))
DDS_PROVIDER_KIND(DDS_DataWriterQos, "datawriter_qos", "writer_qos", nullptr,
                  DDS_XMLQosProfile_get_datawriter_dds_qos_filtered(p, missing, topic),
                  DDS_XMLDataWriterQos_get_dds_qos(e), DDS_DataWriterQos_get_defaultI(q))
DDS_PROVIDER_KIND(DDS_DataReaderQos, "datareader_qos", "reader_qos", "DataReader XML QoS profile",
                  DDS_XMLQosProfile_get_datareader_dds_qos_filtered(p, missing, topic),
                  DDS_XMLDataReaderQos_get_dds_qos(e), DDS_DataReaderQos_get_defaultI(q))
#undef DDS_PROVIDER_KIND

template <typename Qos>
bool isOwnTag(const DDS_XMLObject *element) {
    // Either spelling counts, so a writer element may be datawriter_qos or writer_qos. For kinds
    // with one tag the second comparison is made against NULL, so the helper has to take NULL as
    // no match.
    return DDS_XMLObject_tagEqualsIgnoringCaseI(element, Kind<Qos>::kTags[0]) ||
           DDS_XMLObject_tagEqualsIgnoringCaseI(element, Kind<Qos>::kTags[1]);
}

// The value of a resolved element for the kind: NULL with *useDefaults set
// for an element of another kind.
template <typename Qos>
const Qos *valueOf(DDS_XMLObject *element, const char *topic, bool *useDefaults) {
    *useDefaults = false;
    // A profile can hold several kinds, so the engine picks the value out of it and applies the
    // topic filter. This is the one branch where topic has an effect.
    if (DDS_XMLObject_tagEqualsIgnoringCaseI(element, "qos_profile")) {
        // The engine needs somewhere to report a missing value, but the flag is not looked at
        // here: whatever pointer it returns is the answer.
        DDS_Boolean missing = DDS_BOOLEAN_FALSE;
        return Kind<Qos>::ofProfile(element, &missing, topic);
    }
    // The name led straight to a single QoS element, whose value is taken as it stands, without
    // topic filtering.
    if (isOwnTag<Qos>(element)) {
        return Kind<Qos>::ofElement(element);
    }
    *useDefaults = true;
    // Two kinds of NULL leave this function. With *useDefaults true the element belongs to another
    // kind; with it false the engine had no value for a fitting element. Callers must read the
    // flag before they judge the pointer.
    return nullptr;
}

// Common body of the *_qos_from_profile operations: it resolves the two names to an element, takes
// the value of the kind from it through valueOf, and copies that into qos. The caller's qos must
// already be initialized, because it is either finalized or copied over. It is left untouched when
// an argument is NULL, the lookup fails or the element yields no value.
template <typename Qos>
DDS_ReturnCode_t fromProfile(DDS_QosProvider *self, Qos *qos, const char *library, const char *profile,
                             const char *topic, const char *method) {
    if (self == nullptr || qos == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, method, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_XMLObject *element = DDS_QosProvider_lookup_object_from_profileI(self, library, profile);
    if (element == nullptr) {
        // kText is NULL for DDS_DataWriterQos alone, so a failed lookup for a writer returns
        // DDS_RETCODE_ERROR without a message from this function.
        if (Kind<Qos>::kText != nullptr) {
            // The message with both names needs both strings; if either was left NULL, the text of
            // the kind is logged instead.
            if (library != nullptr && profile != nullptr) {
                DDSLog_exception(DDS_SUBMODULE_MASK_XML, method, DDS_LOG_PROFILE_NOT_FOUND_ss, library, profile);
            } else {
                DDSLog_exception(DDS_SUBMODULE_MASK_XML, method, DDS_LOG_NOT_FOUND_s, Kind<Qos>::kText);
            }
        }
        return DDS_RETCODE_ERROR;
    }
    bool useDefaults = false;
    const Qos *value = valueOf<Qos>(element, topic, &useDefaults);
    // The element exists but is of another kind, which is not an error: asking for a DDS_TopicQos
    // under a name that resolves to a publisher_qos element gives the topic defaults.
    if (useDefaults) {
        // The old contents are released and the value set up afresh before the defaults go in, so
        // nothing of the caller's earlier settings survives. The order matters: initializing first
        // would lose what the old value held.
        Kind<Qos>::finalize(qos);
        Kind<Qos>::initialize(qos);
        return Kind<Qos>::defaults(qos);
    }
    // Reached only for an element of the right kind, since the other kinds returned above; here
    // the engine itself gave no value.
    if (value == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, method, DDS_LOG_BAD_PARAMETER_s, "self");
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, method, OVX_LOG_ANY_FAILURE_s, "qos copy failure");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DDS_ReturnCode_t rc = Kind<Qos>::copy(qos, value);
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, method, OVX_LOG_ANY_FAILURE_s, "qos copy failure");
    }
    return rc;
}

// Names of the root's children whose tag is one of two, into the sequence.
DDS_ReturnCode_t childNames(DDS_XMLObject *parent, DDS_StringSeq *names, const char *tag1, const char *tag2,
                            const char *what, const char *method) {
    // Both passes below use this one test. They must agree, because the first sizes the sequence
    // and the second writes one slot for each match.
    auto wanted = [tag1, tag2](const DDS_XMLObject *o) {
        return DDS_XMLObject_tagEqualsIgnoringCaseI(o, tag1) || DDS_XMLObject_tagEqualsIgnoringCaseI(o, tag2);
    };
    // Counting first lets the sequence be sized once, before a slot is written.
    DDS_Long count = 0;
    for (DDS_XMLObject *o = DDS_XMLObject_get_first_child(parent); o != nullptr;
         o = DDS_XMLObject_get_next_sibling(o)) {
        count += wanted(o) ? 1 : 0;
    }
    // The sequence is not touched when nothing matches, so it keeps its former length. Callers
    // therefore set the length to 0 beforehand, or old names would pass for results.
    if (count == 0) {
        return DDS_RETCODE_OK;
    }
    // From here on the length is count, even if a later step fails.
    if (!DDS_StringSeq_ensure_length(names, count, count)) {
        DDS_XMLLog_errorI(method, "ERROR: error setting %s sequence length to %d", what, static_cast<int>(count));
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    DDS_Long i = 0;
    for (DDS_XMLObject *o = DDS_XMLObject_get_first_child(parent); o != nullptr;
         o = DDS_XMLObject_get_next_sibling(o)) {
        if (!wanted(o)) {
            continue;
        }
        const char *name = DDS_XMLObject_get_name(o);
        // The index advances only for matching children. With children qos_library, types,
        // qos_library and the tag qos_library, count is 2 and the names go to slots 0 and 1, in
        // document order.
        char **slot = DDS_StringSeq_get_reference(names, i++);
        // A sequence that owns its strings has them freed and replaced through the string
        // functions. A child without a name leaves a NULL slot there, so readers of the result
        // must allow for NULL.
        if (DDS_StringSeq_has_ownership(names)) {
            if (name == nullptr) {
                // The slot may still hold a string from earlier use of the sequence; it is freed
                // before the pointer is cleared.
                DDS_String_free(*slot);
                *slot = nullptr;
            } else if (DDS_String_replace(slot, name) == nullptr) {
                DDS_XMLLog_errorI(method, "ERROR: error setting %s sequence length to %d", what,
                                  static_cast<int>(count));
                // The slots before this one are already filled and the length stays at count, so
                // after a failure the contents are not a usable list.
                return DDS_RETCODE_OUT_OF_RESOURCES;
            }
        } else if (*slot != nullptr) {
            std::strcpy(*slot, name != nullptr ? name : "");
        }
    }
    return DDS_RETCODE_OK;
}

// Library names of the root: distinct, since a library read in several
// documents is one library.
DDS_ReturnCode_t libraryNames(DDS_QosProvider *self, DDS_StringSeq *names, const char *tag1, const char *tag2,
                              const char *method) {
    if (self == nullptr || names == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, method, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "names");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Emptied before anything can fail, so a failed load, an empty provider or a tree with no
    // matching library leaves no names from an earlier call.
    DDS_StringSeq_set_length(names, 0);
    if (!DDS_QosProvider_ensureLoadedI(self, method)) {
        return DDS_RETCODE_ERROR;
    }
    // Loading can succeed with no documents to read; that is an empty answer, not an error.
    if (self->root == nullptr) {
        return DDS_RETCODE_OK;
    }
    DDS_ReturnCode_t rc = childNames(self->root, names, tag1, tag2, "libraries", method);
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    // Drop repeated names (the same library read from several documents).
    DDS_Long kept = 0;
    // Compacts in place: slots 0 to kept - 1 hold the distinct names found so far, in order of
    // first appearance. For A, B, A, C the second A is skipped with kept at 2, then C at index 3
    // moves to slot 2, and the final length is 3.
    for (DDS_Long i = 0; i < DDS_StringSeq_get_length(names); ++i) {
        char **current = DDS_StringSeq_get_reference(names, i);
        bool repeated = false;
        for (DDS_Long j = 0; j < kept && !repeated; ++j) {
            const char *earlier = DDS_StringSeq_get(names, j);
            // Names are compared with case, unlike tags, and without regard to the tag, so a
            // type_library and a types element of the same name count once. A NULL name equals
            // nothing, so each nameless library is kept.
            repeated = earlier != nullptr && *current != nullptr && std::strcmp(earlier, *current) == 0;
        }
        if (!repeated) {
            if (kept != i) {
                char **target = DDS_StringSeq_get_reference(names, kept);
                if (DDS_StringSeq_has_ownership(names)) {
                    // Swapping pointers, rather than overwriting one, keeps each string in exactly
                    // one slot, so none is lost or owned twice.
                    std::swap(*target, *current);
                } else if (*target != nullptr && *current != nullptr) {
                    std::strcpy(*target, *current);
                }
            }
            ++kept;
        }
    }
    // Cuts off the tail, where the repeated names have ended up.
    DDS_StringSeq_set_length(names, kept);
    return rc;
}

}  // namespace

// ---- QoS from profiles ---------------------------------------------------------------

extern "C" DDS_C_API DDS_ReturnCode_t DDS_QosProvider_get_participant_factory_qos_from_profile(
    DDS_QosProvider *self, DDS_DomainParticipantFactoryQos *qos, const char *library_name, const char *profile_name) {
    // This operation has no topic parameter, so NULL goes down as the topic. The QoS type of the
    // argument selects the Kind specialization; the string only labels log messages.
    return fromProfile(self, qos, library_name, profile_name, nullptr,
                       "DDS_QosProvider_get_participant_factory_qos_from_profile");
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_QosProvider_get_participant_qos_from_profile(DDS_QosProvider *self,
                                                                                       DDS_DomainParticipantQos *qos,
                                                                                       const char *library_name,
                                                                                       const char *profile_name) {
    return fromProfile(self, qos, library_name, profile_name, nullptr,
                       "DDS_QosProvider_get_participant_qos_from_profile");
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_QosProvider_get_topic_qos_from_profile(DDS_QosProvider *self,
                                                                                 DDS_TopicQos *qos,
                                                                                 const char *library_name,
                                                                                 const char *profile_name,
                                                                                 const char *topic_name) {
    // topic_name matters only if the names resolve to a qos_profile; a topic_qos element reached
    // directly gives its value whatever the topic.
    return fromProfile(self, qos, library_name, profile_name, topic_name, "DDS_QosProvider_get_topic_qos_from_profile");
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_QosProvider_get_publisher_qos_from_profile(DDS_QosProvider *self,
                                                                                     DDS_PublisherQos *qos,
                                                                                     const char *library_name,
                                                                                     const char *profile_name) {
    return fromProfile(self, qos, library_name, profile_name, nullptr,
                       "DDS_QosProvider_get_publisher_qos_from_profile");
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_QosProvider_get_subscriber_qos_from_profile(DDS_QosProvider *self,
                                                                                      DDS_SubscriberQos *qos,
                                                                                      const char *library_name,
                                                                                      const char *profile_name) {
    return fromProfile(self, qos, library_name, profile_name, nullptr,
                       "DDS_QosProvider_get_subscriber_qos_from_profile");
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_QosProvider_get_datawriter_qos_from_profile(DDS_QosProvider *self,
                                                                                      DDS_DataWriterQos *qos,
                                                                                      const char *library_name,
                                                                                      const char *profile_name,
                                                                                      const char *topic_name) {
    return fromProfile(self, qos, library_name, profile_name, topic_name,
                       "DDS_QosProvider_get_datawriter_qos_from_profile");
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_QosProvider_get_datareader_qos_from_profile(DDS_QosProvider *self,
                                                                                      DDS_DataReaderQos *qos,
                                                                                      const char *library_name,
                                                                                      const char *profile_name,
                                                                                      const char *topic_name) {
    return fromProfile(self, qos, library_name, profile_name, topic_name,
                       "DDS_QosProvider_get_datareader_qos_from_profile");
}

// ---- Default QoS values --------------------------------------------------------------

extern "C" DDS_C_API const DDS_DomainParticipantQos *DDS_QosProvider_get_default_participant_qos(
    DDS_QosProvider *self) {
    // Unlike the from_profile operations, this hands out a pointer to the value instead of filling
    // a caller's copy.
    DDS_XMLObject *element = DDS_QosProvider_get_default_qos_profileI(self);
    if (element == nullptr) {
        return nullptr;
    }
    bool useDefaults = false;
    const DDS_DomainParticipantQos *value = valueOf<DDS_DomainParticipantQos>(element, nullptr, &useDefaults);
    // An element of another kind gives NULL here, where fromProfile would fill in the defaults, so
    // the caller learns that no participant value is configured.
    return useDefaults ? nullptr : value;
}

extern "C" DDS_C_API const DDS_DomainParticipantFactoryQos *DDS_QosProvider_get_default_participant_factory_qos(
    DDS_QosProvider *self, DDS_XMLParticipantFactorySettings *settings) {
    // There is no call to DDS_QosProvider_ensureLoadedI here: with no tree yet, the answer is
    // NULL. The root must be a dds element because the next call reads the factory profile from
    // one.
    if (self == nullptr || self->root == nullptr || !DDS_XMLObject_tagEqualsIgnoringCaseI(self->root, "dds")) {
        return nullptr;
    }
    // A profile designated for the factory takes precedence; the general default profile is
    // consulted only when there is none.
    DDS_XMLObject *factoryProfile = DDS_XMLDds_get_default_participant_factory_profile(self->root);
    DDS_XMLObject *element =
        factoryProfile != nullptr ? factoryProfile : DDS_QosProvider_get_default_qos_profileI(self);
    if (element == nullptr) {
        return nullptr;
    }
    // Settings are gathered locally, zeroed first, so that the caller's structure is written only
    // together with a value.
    DDS_XMLParticipantFactorySettings found{};
    const DDS_DomainParticipantFactoryQos *value = nullptr;
    if (DDS_XMLObject_tagEqualsIgnoringCaseI(element, "qos_profile")) {
        // valueOf is not used because this operation needs both the settings and the missing flag,
        // which valueOf does not pass on.
        DDS_Boolean missing = DDS_BOOLEAN_FALSE;
        value = DDS_XMLQosProfile_get_participant_factory_dds_qos_filtered(element, &found, &missing, nullptr);
        // Only a profile named for the factory falls back on the defaults.
        if (missing && factoryProfile == nullptr) {
            value = nullptr;
        }
    } else if (DDS_XMLObject_tagEqualsIgnoringCaseI(element, "participant_factory_qos")) {
        value = DDS_XMLParticipantFactoryQos_get_dds_qos(element, &found);
    }
    // When NULL is returned, *settings keeps what the caller had in it. A caller with no interest
    // in the settings may pass NULL.
    if (value != nullptr && settings != nullptr) {
        *settings = found;
    }
    return value;
}

// ---- Names and types -----------------------------------------------------------------

extern "C" DDS_C_API DDS_ReturnCode_t DDS_QosProvider_get_qos_profile_libraries(DDS_QosProvider *self,
                                                                                DDS_StringSeq *library_names) {
    return libraryNames(self, library_names, "qos_library", nullptr, "DDS_QosProvider_get_qos_profile_libraries");
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_QosProvider_get_type_libraries(DDS_QosProvider *self,
                                                                         DDS_StringSeq *library_names) {
    // Types can sit under either of two tags, and libraries of both forms land in one list.
    return libraryNames(self, library_names, "type_library", "types", "DDS_QosProvider_get_type_libraries");
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_QosProvider_get_qos_profiles(DDS_QosProvider *self,
                                                                       DDS_StringSeq *profile_names,
                                                                       const char *library_name) {
    static const char *const METHOD_NAME = "DDS_QosProvider_get_qos_profiles";
    if (self == nullptr || profile_names == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "profile_names");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_StringSeq_set_length(profile_names, 0);
    if (!DDS_QosProvider_ensureLoadedI(self, METHOD_NAME)) {
        return DDS_RETCODE_ERROR;
    }
    if (self->root == nullptr) {
        return DDS_RETCODE_OK;
    }
    // The fallback is the library of the default profile, not defaultLibrary, which serves the
    // type lookup below.
    if (library_name == nullptr) {
        library_name = self->defaultProfileLibrary;
        if (library_name == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, DDS_LOG_LIBRARY_NOT_FOUND_s, "NULL(default)");
            return DDS_RETCODE_ERROR;
        }
    }
    // This lookup proves that the library exists and supplies its tag; the loop below then gathers
    // the parts.
    DDS_XMLObject *library = DDS_XMLObject_lookup(self->root, library_name);
    if (library == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, DDS_LOG_LIBRARY_NOT_FOUND_s, library_name);
        return DDS_RETCODE_ERROR;
    }
    // Every part of a library read in several documents holds profiles.
    DDS_StringSeq part = DDS_SEQUENCE_INITIALIZER;
    // The loop has no return in it: failures go through rc, which stops both loops, so that part
    // is always finalized at the end.
    DDS_ReturnCode_t rc = DDS_RETCODE_OK;
    for (DDS_XMLObject *o = DDS_XMLObject_get_first_child(self->root); o != nullptr && rc == DDS_RETCODE_OK;
         o = DDS_XMLObject_get_next_sibling(o)) {
        // A part must match in tag, ignoring case, and in name, exactly. The tag test keeps out an
        // element of another sort that happens to share the library's name.
        if (!DDS_XMLObject_tagEqualsIgnoringCaseI(o, OVXXMLObject_getTagName(library)) ||
            DDS_XMLObject_get_name(o) == nullptr || std::strcmp(DDS_XMLObject_get_name(o), library_name) != 0) {
            continue;
        }
        rc = childNames(o, &part, "qos_profile", nullptr, "profiles", METHOD_NAME);
        for (DDS_Long i = 0; rc == DDS_RETCODE_OK && i < DDS_StringSeq_get_length(&part); ++i) {
            const char *name = DDS_StringSeq_get(&part, i);
            // Names are appended part by part and not made distinct: a profile present in two
            // parts is listed twice. A nameless profile becomes an empty string.
            if (!DDS_StringSeq_addElement(profile_names, name != nullptr ? name : "")) {
                DDS_XMLLog_errorI(METHOD_NAME, "ERROR: error setting %s sequence length to %d", "profiles",
                                  static_cast<int>(DDS_StringSeq_get_length(profile_names) + 1));
                rc = DDS_RETCODE_OUT_OF_RESOURCES;
            }
        }
        // Needed because childNames leaves the sequence alone when it finds nothing. If one part
        // had two profiles and the next none, those two names would otherwise be appended again.
        DDS_StringSeq_set_length(&part, 0);
    }
    DDS_StringSeq_finalize(&part);
    return rc;
}

extern "C" DDS_C_API DDS_TypeCode *DDS_QosProvider_get_typecode_from_type_library(DDS_QosProvider *self,
                                                                                  const char *library_name,
                                                                                  const char *type_name) {
    static const char *const METHOD_NAME = "DDS_QosProvider_get_typecode_from_type_library";
    if (!DDS_QosProvider_ensureLoadedI(self, METHOD_NAME)) {
        return nullptr;
    }
    // Only the library has a default; a NULL type_name is refused below.
    if (library_name == nullptr) {
        library_name = self->defaultLibrary;
        if (library_name == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, DDS_LOG_NOT_FOUND_s, "library");
            return nullptr;
        }
    }
    if (type_name == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "type_name");
        return nullptr;
    }
    DDS_XMLObject *type = DDS_QosProvider_lookup_objectI(self, library_name, type_name);
    if (type == nullptr) {
        DDS_XMLLog_warnI(METHOD_NAME, "ERROR: Type '%s::%s' not found", library_name, type_name);
        return nullptr;
    }
    // The lookup goes by name and can land on an element that is not a type. Only these five tags
    // are converted to a type code; anything else ends in the error after the loop, with the same
    // text as the warning for a name that was not found.
    for (const char *typeTag : {"struct", "valuetype", "union", "typedef", "enum"}) {
        if (DDS_XMLObject_tagEqualsIgnoringCaseI(type, typeTag)) {
            return DDS_XMLTypeCode_get_dds_typecode(type);
        }
    }
    DDS_XMLLog_errorI(METHOD_NAME, "ERROR: Type '%s::%s' not found", library_name, type_name);
    return nullptr;
}

// Applications from XML: a participant configuration becomes a participant
// with its topics (types registered through proxy type supports), its
// publishers and subscribers, and their writers and readers, each element
// repeated as its multiplicity says. Publishers and subscribers share one
// template, writers and readers another; every entity is made through the
// plug-in's creation table.
#include "src/domain/FactoryXmlPlugin.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Heap.h"
#include "core/osapi/thread/ActivityContext.h"
#include "dds_c/dds_c_domain_profiles.h"
#include "dds_c/dds_c_qos_property.h"
#include "dds_c/dds_c_string.h"
#include "src/domain/DomainParticipantFactory.h"
#include "src/domain/participant/DomainParticipantImpl.h"
#include "src/runtime/Arguments.h"
#include "src/xml/XmlInternal.h"
#include "src/xml/app/XmlApplication.h"

namespace {

// Turns elements of loaded XML documents into live entities and keeps the state this needs in the
// DDS_FactoryXmlPlugin hung on the factory: creation table, type registrations and service kind. A
// public call checks its arguments, has configurationElement load the profiles and find the
// element, checks the tag, and hands the element to createParticipant, createGroups,
// createEndpoints or assertTopic. These work downwards, a group making its endpoints and an
// endpoint asserting its topic, which in turn registers its type. Type supports and a replacement
// creation table must be in place before the creations that should use them. Containers can throw,
// so the creation bodies run inside guarded and failures come back as return codes or NULL.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;

// ---- The default creation table ---------------------------------------------------------------

DDS_DomainParticipant *createParticipantC(DDS_DomainId_t domainId, const DDS_DomainParticipantQos *qos,
                                          const struct DDS_DomainParticipantListener *, DDS_StatusMask mask) {
    // The listener parameter is dropped and NULL passed on. The calls through the table in this
    // code pass a NULL listener and an empty mask, so nothing is lost here.
    return DDS_DomainParticipantFactory_create_participant(DDS_DomainParticipantFactory_get_instance(), domainId, qos,
                                                           nullptr, mask);
}
DDS_ReturnCode_t deleteParticipantC(DDS_DomainParticipant *participant) {
    return DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), participant);
}
DDS_Publisher *createPublisherC(DDS_DomainParticipant *p, const DDS_PublisherQos *qos,
                                const struct DDS_PublisherListener *, DDS_StatusMask mask) {
    return DDS_DomainParticipant_create_publisher(p, qos, nullptr, mask);
}
DDS_Subscriber *createSubscriberC(DDS_DomainParticipant *p, const DDS_SubscriberQos *qos,
                                  const struct DDS_SubscriberListener *, DDS_StatusMask mask) {
    return DDS_DomainParticipant_create_subscriber(p, qos, nullptr, mask);
}
DDS_Topic *createTopicC(DDS_DomainParticipant *p, const char *name, const char *type, const DDS_TopicQos *qos,
                        const struct DDS_TopicListener *, DDS_StatusMask mask) {
    return DDS_DomainParticipant_create_topic(p, name, type, qos, nullptr, mask);
}
DDS_TopicDescription *createContentFilteredTopicC(DDS_DomainParticipant *p, const char *name, DDS_Topic *related,
                                                  const char *expression, const DDS_StringSeq *parameters,
                                                  const char *filter) {
    // The table deals in topic descriptions, so that a reader can be given a plain or a filtered
    // topic alike. The conversion is made only for a topic that was really created; a failure
    // stays NULL.
    DDS_ContentFilteredTopic *cft =
        DDS_DomainParticipant_create_contentfilteredtopic_with_filter(p, name, related, expression, parameters, filter);
    return cft != nullptr ? DDS_ContentFilteredTopic_as_topicdescription(cft) : nullptr;
}
DDS_DataWriter *createDatawriterC(DDS_Publisher *publisher, DDS_Topic *topic, const DDS_DataWriterQos *qos,
                                  const struct DDS_DataWriterListener *, DDS_StatusMask mask) {
    return DDS_Publisher_create_datawriter(publisher, topic, qos, nullptr, mask);
}
DDS_DataReader *createDatareaderC(DDS_Subscriber *subscriber, DDS_TopicDescription *topic, const DDS_DataReaderQos *qos,
                                  const struct DDS_DataReaderListener *, DDS_StatusMask mask) {
    return DDS_Subscriber_create_datareader(subscriber, topic, qos, nullptr, mask);
}

// The initialisers are positional: their order has to follow the member order of
// DDS_FactoryPluginSupport. The two implicit group entries are the library functions themselves,
// since their signatures already fit and there is no listener to drop.
constexpr DDS_FactoryPluginSupport kDefaultSupport = {
    createParticipantC,
    deleteParticipantC,
    createPublisherC,
    DDS_DomainParticipant_get_implicit_publisher,
    createSubscriberC,
    DDS_DomainParticipant_get_implicit_subscriber,
    createTopicC,
    createContentFilteredTopicC,
    createDatawriterC,
    createDatareaderC,
    DDS_FactoryPluginSupportC_createDynamicDataProxyTypeSupport,
    DDS_FactoryPluginSupportC_createUserProxyTypeSupport,
};

// One type registration; a NIL handle serves every participant.
struct ProxyInfo {
    // The participant the proxy was made for. Dynamic proxies carry it because their buffer
    // properties come from that participant's element; supports registered by the application have
    // the NIL handle.
    DDS_InstanceHandle_t handle;
    std::string name;
    // Owned by the plug-in: released in DDS_FactoryXmlPlugin_delete, not by the record, so copying
    // a ProxyInfo does not duplicate ownership.
    DDS_ProxyTypeSupport *proxy;
};

// Both sides of the match in assertRegisteredType go through this test, since a NIL handle there
// stands for "any participant".
bool isNil(const DDS_InstanceHandle_t &handle) { return DDS_InstanceHandle_equals(&handle, &DDS_HANDLE_NIL); }

}  // namespace

// State shared by the operations below, reached through pluginOf. The infos vector owns the
// proxies it points to, while the factory pointer is only a way back to the owner and is not
// released here.
struct DDS_FactoryXmlPlugin {
    // Starts as the C functions above;
    // DDS_DomainParticipantFactory_set_factory_plugin_support_w_paramsI replaces the whole table
    // at once, after checking that it is complete.
    DDS_FactoryPluginSupport support = kDefaultSupport;
    // Used for profile and default QoS lookups, participant name lookups and the factory mutex
    // that covers infos.
    DDS_DomainParticipantFactory *factory = nullptr;
    // Only grows while the plug-in lives, under the factory mutex.
    std::vector<ProxyInfo> infos;
    // Zero means "leave the service kind of the QoS alone". Another value overwrites it in the
    // participants, writers and readers created afterwards; the publisher and subscriber QoS is
    // not touched.
    DDS_Long serviceKind = 0;
};

// Returns NULL when the heap gives no memory, after logging it. The caller owns the result and
// gives it back to DDS_FactoryXmlPlugin_delete.
DDS_FactoryXmlPlugin *DDS_FactoryXmlPlugin_new(DDS_DomainParticipantFactory *factory) {
    auto *self = OVXOsapiHeap_new<DDS_FactoryXmlPlugin>("struct DDS_FactoryXmlPlugin");
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_FactoryXmlPlugin_new", OVX_LOG_CREATION_FAILURE_s, "FactoryXmlPlugin");
        return nullptr;
    }
    self->factory = factory;
    return self;
}

// Accepts NULL, so it can be called on a factory whose plug-in was never made.
void DDS_FactoryXmlPlugin_delete(DDS_FactoryXmlPlugin *self) {
    if (self == nullptr) {
        return;
    }
    // The proxies have to go first: the vector holds bare pointers, and destroying it with the
    // plug-in would release only the records.
    for (ProxyInfo &info : self->infos) {
        DDS_ProxyTypeSupport_delete(info.proxy);
    }
    OVXOsapiHeap_delete(self);
}

// Asks for everything to come from the XML: the domain id -1 makes createParticipant use the
// element's own domain, and the strings are sentinels recognised by content in isNameSentinel and
// isQosSentinel. The casts are needed because the fields are plain char pointers; the literals
// must not be written to.
extern "C" DDS_C_API const DDS_DomainParticipantConfigParams_t DDS_PARTICIPANT_CONFIG_PARAMS_DEFAULT = {
    -1,
    const_cast<char *>("com.ovx.dds.domain.entity_name_use_xml_config"),
    const_cast<char *>("com.ovx.dds.domain.qos_element_name_use_xml_config"),
    const_cast<char *>("com.ovx.dds.domain.qos_element_name_use_xml_config"),
    const_cast<char *>("com.ovx.dds.domain.qos_element_name_use_xml_config"),
    const_cast<char *>("com.ovx.dds.domain.qos_element_name_use_xml_config"),
};

namespace {

// Longest entity name a configuration may compose (element name, "#" and
// an index): longer names are refused rather than cut.
constexpr std::size_t kMaxEntityName = 255;

// Gives NULL both for a NULL factory and for one without a plug-in, so callers can test the result
// once instead of two pointers.
DDS_FactoryXmlPlugin *pluginOf(DDS_DomainParticipantFactory *factory) {
    return factory != nullptr ? static_cast<DDS_FactoryXmlPlugin *>(factory->xmlPlugin) : nullptr;
}

// Compares the characters rather than the pointer, so a caller's own copy of the sentinel string
// counts as well. NULL is not the sentinel, which means that a NULL library and profile select the
// named profile branch.
bool isQosSentinel(const char *name) {
    return name != nullptr && std::strcmp(name, DDS_QOS_ELEMENT_NAME_USE_XML_CONFIG) == 0;
}

bool isNameSentinel(const char *name) {
    return name != nullptr && std::strcmp(name, DDS_ENTITY_NAME_USE_XML_CONFIG) == 0;
}

// Whether the QoS comes from the configuration (either name is the
// sentinel) rather than from the named profile.
bool qosFromConfiguration(const char *library, const char *profile, const char *what) {
    // One sentinel is enough to choose the configuration. With the sentinel as library and "P" as
    // profile, lib is true and prof false: the status message says that the profile name is
    // ignored, and the result is true. With neither a sentinel the result is false and the caller
    // looks up the named profile.
    const bool lib = isQosSentinel(library);
    const bool prof = isQosSentinel(profile);
    if (lib != prof) {
        DDS_XMLLog_statusI("DDS_FactoryXmlPlugin_isQosFromConfigurationRequired",
                           "%s_qos_%s_name indicates to use the QoS specified in the configuration file.\n"
                           "The content of %s_qos_%s_name will be ignored",
                           what, lib ? "library" : "profile", what, lib ? "profile" : "library");
    }
    return lib || prof;
}

bool setName(char **slot, const char *name, const char *method, const char *what) {
    // Replaces the string in place, so the slot must hold NULL or a string of the DDS string
    // functions. Calling it again for the next instance is therefore fine: the QoS keeps owning
    // one name at a time.
    if (DDS_String_replace(slot, name) == nullptr) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s, what);
        return false;
    }
    return true;
}

// The name of instance index of an element: the element's own for the
// first, then the element's with "#" and the index.
std::string instanceName(const char *base, DDS_Long index) {
    // Index 0 keeps the plain name, so an element of multiplicity 1 creates an entity named just
    // like the element. For "Writer" the indexes 0, 1 and 2 give "Writer", "Writer#1" and
    // "Writer#2".
    std::string name = base;
    if (index > 0) {
        name += '#';
        name += std::to_string(index);
    }
    return name;
}

// The names of the n instances of an element.
bool instanceNames(const char *base, DDS_Long n, std::vector<std::string> *out, const char *method) {
    // All names are composed before the caller creates anything, so a name that is too long is
    // found while there is still nothing to undo. A base of 254 characters passes for index 0, but
    // with "#1" it has 256, above the limit of 255, and the whole element is refused. A
    // multiplicity of 0 yields no names and succeeds.
    for (DDS_Long i = 0; i < n; ++i) {
        std::string name = instanceName(base, i);
        if (name.size() > kMaxEntityName) {
            DDSLog_exception(kSubmodule, method, OVX_LOG_CREATION_FAILURE_s, "Compound name too long");
            return false;
        }
        out->push_back(std::move(name));
    }
    return true;
}

// The output sequences the creations fill, one overload per kind.
#define DDS_FACTORY_PLUGIN_SEQ(SEQ, ENTITY)                                             \
    bool ddsSeqEnsure(SEQ *seq, DDS_Long n) {                                           \
        if (!SEQ##_ensure_length(seq, n, n)) {                                          \
            DDSLog_exception(kSubmodule, "DDS_FactoryXmlPlugin", OVX_LOG_ANY_FAILURE_s, \
                             "Ensure output " #SEQ " length");                          \
            return false;                                                               \
        }                                                                               \
        return true;                                                                    \
    }                                                                                   \
    ENTITY **ddsSeqRef(SEQ *seq, DDS_Long i) { return SEQ##_get_reference(seq, i); }
// Overloading on the sequence type lets the templates below fill any output sequence without
// naming its functions. ddsSeqEnsure has to succeed first: ddsSeqRef returns the address of a slot
// and relies on the length being n already.
DDS_FACTORY_PLUGIN_SEQ(DDS_PublisherSeq, DDS_Publisher)
DDS_FACTORY_PLUGIN_SEQ(DDS_SubscriberSeq, DDS_Subscriber)
DDS_FACTORY_PLUGIN_SEQ(DDS_DataWriterSeq, DDS_DataWriter)
DDS_FACTORY_PLUGIN_SEQ(DDS_DataReaderSeq, DDS_DataReader)
#undef DDS_FACTORY_PLUGIN_SEQ

const char *fullName(DDS_XMLObject *object) { return OVXXMLObject_getFullyQualifiedName(object); }

// Runs body; a std::bad_alloc from the containers becomes failure.
template <typename R, typename F>
R guarded(const char *method, R failure, F body) noexcept {
    // Every exception is caught, not just std::bad_alloc, and all are logged as lack of memory.
    // The function is noexcept, so nothing may escape it, and the C callers above never see an
    // exception. R is deduced from failure, which is why a pointer result needs a typed null
    // there.
    try {
        return body();
    } catch (...) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s, "out of memory");
        return failure;
    }
}

// ---- Types and topics -----------------------------------------------------------------------

bool isBuiltinTypeName(const char *name) {
    // The match is exact and case sensitive. assertTopic goes straight to creating the topic for
    // these names, with no register type element or proxy needed.
    for (const char *b : {"DDS::String", "DDS::KeyedString", "DDS::Octets", "DDS::KeyedOctets"}) {
        if (std::strcmp(name, b) == 0) {
            return true;
        }
    }
    return false;
}

// Makes typeName known to the participant in two steps. Under the factory mutex it finds a fitting
// proxy or builds one from the XML type definition; outside the mutex it lets the proxy register
// the type. xmlParticipant may be NULL, for a topic of a domain, and registerType may be NULL when
// the application is expected to have supplied the type support.
DDS_ReturnCode_t assertRegisteredType(DDS_FactoryXmlPlugin *self, DDS_DomainParticipant *participant,
                                      DDS_XMLParticipant *xmlParticipant, DDS_XMLRegisterType *registerType,
                                      const char *typeName) {
    static const char *const METHOD_NAME = "DDS_FactoryXmlPlugin_assertRegisteredType";
    // Ties a new dynamic proxy to this participant. Another participant using the same type name
    // then gets a proxy of its own, built with its own buffer settings.
    const DDS_InstanceHandle_t handle = DDS_DomainParticipant_get_instance_handle(participant);
    DDS_ProxyTypeSupport *proxy = nullptr;
    // Tells "nothing to register" apart from "proxy found", since both leave the mutex section
    // with DDS_RETCODE_OK and only the second sets proxy.
    bool skip = false;
    const DDS_ReturnCode_t found =
        DDS_DomainParticipantFactory_underMutexI(self->factory, METHOD_NAME, [&]() -> DDS_ReturnCode_t {
            // Searched before the XML definition is looked at, so a support registered by the
            // application, stored with the NIL handle, wins over a type described in the XML. A
            // participant whose own handle is NIL is matched by name alone.
            for (const ProxyInfo &info : self->infos) {
                if (info.name == typeName &&
                    (isNil(info.handle) || isNil(handle) || DDS_InstanceHandle_equals(&info.handle, &handle))) {
                    proxy = info.proxy;
                    return DDS_RETCODE_OK;
                }
            }
            // There is neither a proxy of that name nor a definition to build one from, so the
            // topic cannot be created.
            if (registerType == nullptr) {
                DDS_XMLLog_errorI(METHOD_NAME,
                                  "type support or XML RegisterType \"%s\" not found in XML Participant \"%s\"",
                                  typeName, xmlParticipant != nullptr ? fullName(&xmlParticipant->base) : "");
                return DDS_RETCODE_ERROR;
            }
            const DDS_TypeCode *tc = DDS_XMLRegisterType_get_type_code(registerType);
            if (tc == nullptr) {
                // An element without a type definition is normally an error, because the
                // application should have registered the type. With the no-op proxy in the table,
                // user types are not expected to be registered through this plug-in, so the step
                // is skipped and reported as success.
                if (self->support.createUserProxyTypeSupport == DDS_ProxyTypeSupport_create_noop_proxy_typesupport) {
                    skip = true;
                    return DDS_RETCODE_OK;
                }
                DDS_XMLLog_errorI(METHOD_NAME, "failed to get type definition for XML <register_type name=\"%s\">",
                                  registerType->base.name);
                return DDS_RETCODE_ERROR;
            }
            DDS_DynamicDataTypeSupportProperty props = DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT;
            // -1 means the element gives no minimum size, and the library's default initial size
            // stays. The same value also drives a reader property in ReaderSide::extra and a
            // filter property in participantQos.
            if (xmlParticipant != nullptr && xmlParticipant->sample_buffer_min_size != -1) {
                props.serialization.initial_size_serialized = xmlParticipant->sample_buffer_min_size;
            }
            if (xmlParticipant != nullptr) {
                props.serialization.trim_memory_on_deserialize = xmlParticipant->sample_buffer_trim_to_size;
            }
            proxy = self->support.createDynamicDataProxyTypeSupport(tc, &props);
            if (proxy == nullptr) {
                DDS_XMLLog_errorI(METHOD_NAME, "!create ProxyTypeSupport for registered type name \"%s\"", typeName);
                return DDS_RETCODE_ERROR;
            }
            // The inner guard keeps an exception from passing through the function that holds the
            // factory mutex. If the record cannot be stored, nobody would own the new proxy, so it
            // is deleted here and proxy reset before the failure is returned.
            return guarded(METHOD_NAME, DDS_RETCODE_ERROR,
                           [&] {
                               self->infos.push_back(ProxyInfo{handle, typeName, proxy});
                               return DDS_RETCODE_OK;
                           }) == DDS_RETCODE_OK
                       ? DDS_RETCODE_OK
                       : (DDS_ProxyTypeSupport_delete(proxy), proxy = nullptr, DDS_RETCODE_ERROR);
        });
    if (found != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "Assert registered type");
        return found;
    }
    if (skip) {
        return DDS_RETCODE_OK;
    }
    // Done on every call, also when the proxy was found in the list: the list is shared by the
    // factory's participants, but a type has to be registered in each participant that uses it.
    // The mutex is no longer held here, so registration code may itself use the factory.
    const DDS_ReturnCode_t rc = proxy->register_type(participant, typeName, proxy->user_data);
    if (rc != DDS_RETCODE_OK) {
        DDS_XMLLog_errorI(METHOD_NAME, "Error registering type with registered name \"%s\"", typeName);
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "Assert registered type");
    }
    return rc;
}

// The register type a topic names: looked up in its participant (and the
// participant's domain), or, for a topic of a domain, in that domain and its
// bases.
DDS_XMLRegisterType *registerTypeFor(DDS_XMLParticipant *xmlParticipant, DDS_XMLTopic *xmlTopic, const char *ref) {
    // The participant's own lookup already covers its domain, so the walk below is needed only
    // when there is no participant element.
    if (xmlParticipant != nullptr) {
        return DDS_XMLParticipant_get_xml_register_type(xmlParticipant, ref);
    }
    DDS_XMLObject *parent = xmlTopic->base.parent;
    // The tag is checked before the parent is treated as a domain; the cast further down depends
    // on it. A topic with any other parent has no register type, and the caller then falls back to
    // the reference itself as the type name.
    if (parent == nullptr || std::strcmp(OVXXMLObject_getTagName(parent), "domain") != 0) {
        return nullptr;
    }
    auto *domain = reinterpret_cast<DDS_XMLDomain *>(parent);
    for (DDS_XMLRegisterType *t = DDS_XMLDomain_get_first_xml_register_type(domain); t != nullptr;
         t = DDS_XMLDomain_get_next_xml_register_type(domain, t)) {
        // Register types are matched by their name in the document, not by the name they are
        // registered under; assertTopic asks for the registered name afterwards. The first match
        // in the order of the walk is taken.
        if (std::strcmp(OVXXMLObject_getScopeName(reinterpret_cast<DDS_XMLObject *>(t)), ref) == 0) {
            return t;
        }
    }
    return nullptr;
}

// The participant's topic of the element's name: an existing one, else a new
// one with its type registered.
DDS_Topic *assertTopic(DDS_FactoryXmlPlugin *self, DDS_DomainParticipant *participant,
                       DDS_XMLParticipant *xmlParticipant, DDS_XMLTopic *xmlTopic,
                       const DDS_DomainParticipantConfigParams_t *params) {
    // Safe to repeat for the same element: createParticipant asserts all topics of the participant
    // first, and each endpoint asserts its topic again and gets the existing one.
    static const char *const METHOD_NAME = "DDS_FactoryXmlPlugin_assertTopic";
    const char *topicName = DDS_XMLTopic_get_topic_name(xmlTopic);
    if (DDS_TopicDescription *existing = DDS_DomainParticipant_lookup_topicdescription(participant, topicName)) {
        // Topics and filtered topics share one name space in the participant. A filtered topic of
        // this name cannot serve as the topic, so NULL is returned instead of creating a second
        // description. An existing topic is returned as it is: its type and QoS are not compared
        // with the element.
        DDS_Topic *topic = DDS_Topic_narrow(existing);
        if (topic == nullptr) {
            DDS_XMLLog_errorI(METHOD_NAME, "Topic description \"%s\" is not a Topic", topicName);
        }
        return topic;
    }
    // With a register type element the type name is the one it is registered under. Without one
    // the reference is taken as the type name itself, which is how built-in types and types
    // registered by the application are named.
    const char *ref = DDS_XMLTopic_get_xml_register_type_name(xmlTopic);
    DDS_XMLRegisterType *registerType = registerTypeFor(xmlParticipant, xmlTopic, ref);
    const char *typeName = registerType != nullptr ? DDS_XMLRegisterType_get_registered_type_name(registerType) : ref;
    // The type must be registered before createTopic runs, since a topic can only be made for a
    // type name its participant knows.
    if (!isBuiltinTypeName(typeName) &&
        assertRegisteredType(self, participant, xmlParticipant, registerType, typeName) != DDS_RETCODE_OK) {
        return nullptr;
    }
    DDS_TopicQos qos;
    DDS_TopicQos_initialize(&qos);
    bool ok;
    const char *what = "TopicQos";
    // Three sources, tried in this order: the profile named by the caller, the element's own
    // topic_qos, and the participant's default for this topic name. The variable what follows the
    // choice so that the failure message names the right source.
    if (!qosFromConfiguration(params->domain_entity_qos_library_name, params->domain_entity_qos_profile_name,
                              "domain_entity")) {
        ok = DDS_DomainParticipantFactory_get_topic_qos_from_profile_w_topic_name(
                 self->factory, &qos, params->domain_entity_qos_library_name, params->domain_entity_qos_profile_name,
                 nullptr) == DDS_RETCODE_OK;
    } else if (DDS_XMLApplication_childWithTagI(&xmlTopic->base, "topic_qos") != nullptr) {
        ok = DDS_XMLTopic_get_topic_qos(xmlTopic, &qos) != DDS_BOOLEAN_FALSE;
    } else {
        what = "default topic QoS";
        ok = DDS_DomainParticipant_get_default_topic_qos_w_topic_name(participant, &qos, topicName) == DDS_RETCODE_OK;
    }
    DDS_Topic *topic = nullptr;
    // The branches only set ok or topic and do not return, so the finalize below releases the QoS
    // on success and on failure alike.
    if (!ok) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_GET_FAILURE_s, what);
    } else {
        topic = self->support.createTopic(participant, topicName, typeName, &qos, nullptr, 0);
        if (topic == nullptr) {
            DDS_XMLLog_errorI(METHOD_NAME, "!create Topic \"%s\" described by XML Topic \"%s\"", topicName,
                              fullName(&xmlTopic->base));
        }
    }
    DDS_TopicQos_finalize(&qos);
    return topic;
}

// ---- Writers and readers --------------------------------------------------------------------

// What writers and readers share, named after the kind; each side adds
// what the kind needs beyond it.
#define DDS_FACTORY_ENDPOINT_BASE(BASE, KIND, kind, GROUP, NAME)                                                      \
    struct BASE {                                                                                                     \
        using Xml = DDS_XML##KIND;                                                                                    \
        using Group = DDS_##GROUP;                                                                                    \
        using Entity = DDS_##KIND;                                                                                    \
        using Qos = DDS_##KIND##Qos;                                                                                  \
        using Seq = DDS_##KIND##Seq;                                                                                  \
        static constexpr const char *kWhat = #KIND;                                                                   \
        static void init(Qos *q) { DDS_##KIND##Qos_initialize(q); }                                                   \
        static void fini(Qos *q) { DDS_##KIND##Qos_finalize(q); }                                                     \
        static DDS_EntityNameQosPolicy *name(Qos *q) { return &q->NAME; }                                             \
        static DDS_DomainParticipant *participantOf(Group *g) { return DDS_##GROUP##_get_participant(g); }            \
        static DDS_XMLParticipant *xmlParticipantOf(Xml *x) { return DDS_XML##KIND##_get_parent_xml_participant(x); } \
        static bool own(Xml *x, Qos *q) { return DDS_XML##KIND##_get_##kind##_qos(x, q) != DDS_BOOLEAN_FALSE; }       \
        static DDS_ReturnCode_t groupDefault(Group *g, Qos *q, const char *topic) {                                   \
            return DDS_##GROUP##_get_default_##kind##_qos_w_topic_name(g, q, topic);                                  \
        }                                                                                                             \
        static DDS_ReturnCode_t profile(DDS_DomainParticipantFactory *f, Qos *q, const char *l, const char *p) {      \
            return DDS_DomainParticipantFactory_get_##kind##_qos_from_profile_w_topic_name(f, q, l, p, nullptr);      \
        }                                                                                                             \
    };
// The macro supplies the operations whose names differ only by kind. What differs in substance,
// extra and create, is added in WriterSide and ReaderSide, and createEndpoints calls all of them
// through Side.
DDS_FACTORY_ENDPOINT_BASE(WriterBase, DataWriter, datawriter, Publisher, publication_name)
DDS_FACTORY_ENDPOINT_BASE(ReaderBase, DataReader, datareader, Subscriber, subscription_name)
#undef DDS_FACTORY_ENDPOINT_BASE

struct WriterSide : WriterBase {
    // Writers need no property beyond the common ones. The function exists because createEndpoints
    // calls extra for both kinds.
    static bool extra(DDS_XMLParticipant *, Qos *) { return true; }
    // The XML element and the index are unused here: they matter for readers, whose filtered topic
    // depends on the instance. A writer always takes the topic itself.
    static Entity *create(DDS_FactoryXmlPlugin *self, DDS_DomainParticipant *, Group *g, DDS_Topic *topic, Xml *,
                          DDS_Long, const Qos *q) {
        return self->support.createDatawriter(g, topic, q, nullptr, 0);
    }
};

// The reader's topic description for instance i: its content-filtered
// topic when its element has a filter (reused when one of that name exists),
// else the topic itself.
DDS_TopicDescription *readerTopic(DDS_FactoryXmlPlugin *self, DDS_DomainParticipant *participant, DDS_Topic *topic,
                                  DDS_XMLDataReader *xml, DDS_Long index) {
    static const char *const METHOD_NAME = "DDS_FactoryXmlPlugin_assertContentFilteredTopic";
    // Without a filter every instance reads the same topic, so the index plays no part.
    if (!DDS_XMLDataReader_has_filter(xml)) {
        return DDS_Topic_as_topicdescription(topic);
    }
    // Each instance has its own filtered topic, named like the entities: with the filtered topic
    // name "F" and multiplicity 2, the readers use "F" and "F#1".
    const std::string name = instanceName(DDS_XMLDataReader_get_filtered_topic_name(xml), index);
    if (name.size() > kMaxEntityName) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "compose ContentFilteredTopic name");
        return nullptr;
    }
    // Reuse is the normal case when a reader element is repeated over several subscribers. With
    // two subscribers and two readers each, the first subscriber creates "F" and "F#1"; for the
    // second both are found, and the warning says that the element's filter settings are not
    // applied again.
    if (DDS_TopicDescription *existing = DDS_DomainParticipant_lookup_topicdescription(participant, name.c_str())) {
        if (DDS_ContentFilteredTopic_narrow(existing) == nullptr) {
            DDS_XMLLog_errorI(METHOD_NAME, "Topic description \"%s\" is not a ContentFilteredTopic", name.c_str());
            return nullptr;
        }
        DDS_XMLLog_warnI(METHOD_NAME,
                         " ContentFilteredTopic with name\"%s\" already exists.\nFilter settings in XML DataReader "
                         "\"%s\" will be ignored",
                         name.c_str(), fullName(&xml->base));
        return existing;
    }
    // The related topic was asserted by createEndpoints just before, and it has to exist while the
    // filtered topic does.
    DDS_TopicDescription *td = self->support.createContentFilteredTopic(
        participant, name.c_str(), topic, DDS_XMLDataReader_get_filter_expression(xml),
        DDS_XMLDataReader_get_filter_parameters(xml), DDS_XMLDataReader_get_filter_name(xml));
    if (td == nullptr) {
        DDS_XMLLog_errorI(METHOD_NAME, "!create ContentFilteredTopic \"%s\" from XML DataReader \"%s\"", name.c_str(),
                          fullName(&xml->base));
    }
    return td;
}

// Adds the reader's pool buffer property and the choice of topic description; createEndpoints does
// the rest in common with the writers.
struct ReaderSide : ReaderBase {
    // Passes the participant element's minimum sample size on to the reader as the limit of its
    // pooled buffers. At -1 the QoS stays as it came from its source; a size of 1024 becomes the
    // property value "1024", since property values are strings.
    static bool extra(DDS_XMLParticipant *xml, Qos *q) {
        if (xml->sample_buffer_min_size == -1) {
            return true;
        }
        const std::string value = std::to_string(xml->sample_buffer_min_size);
        return DDS_PropertyQosPolicyHelper_assert_property(
                   &q->property, "dds.data_reader.history.memory_manager.fast_pool.pool_buffer_max_size", value.c_str(),
                   DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK;
    }
    static Entity *create(DDS_FactoryXmlPlugin *self, DDS_DomainParticipant *participant, Group *g, DDS_Topic *topic,
                          Xml *xml, DDS_Long index, const Qos *q) {
        // A failed description has already been logged in readerTopic; NULL lets createEndpoints
        // report a failed creation without calling the table.
        DDS_TopicDescription *td = readerTopic(self, participant, topic, xml, index);
        return td != nullptr ? self->support.createDatareader(g, td, q, nullptr, 0) : nullptr;
    }
};

// Creates the n writers or readers of one element in one group. Everything that can fail without
// leaving an entity behind comes first: names, topic element, topic, QoS and output sequence. Only
// then does the loop create entities. If one creation fails, those already made stay in the group;
// createParticipant removes them together with the participant. out may be NULL when the caller
// does not want the entities.
template <typename Side>
DDS_ReturnCode_t createEndpoints(DDS_FactoryXmlPlugin *self, typename Side::Seq *out, typename Side::Group *group,
                                 typename Side::Xml *xml, const DDS_DomainParticipantConfigParams_t *params) {
    static const char *const METHOD_NAME = "DDS_FactoryXmlPlugin_createEndpoints";
    return guarded(METHOD_NAME, DDS_RETCODE_OUT_OF_RESOURCES, [&]() -> DDS_ReturnCode_t {
        const DDS_Long n = xml->multiplicity;
        std::vector<std::string> names;
        if (!instanceNames(xml->base.name, n, &names, METHOD_NAME)) {
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        // The endpoint's topic_ref is resolved among the topics of the participant element that
        // contains it, even when the group belongs to a participant that was not made from that
        // element.
        DDS_XMLParticipant *xmlParticipant = Side::xmlParticipantOf(xml);
        if (xmlParticipant == nullptr) {
            DDS_XMLLog_errorI(METHOD_NAME, "!get \"%s\" XML %s's parent XML Participant", fullName(&xml->base),
                              Side::kWhat);
            return DDS_RETCODE_ERROR;
        }
        // A dangling reference is reported apart from other failures, as
        // DDS_RETCODE_PRECONDITION_NOT_MET.
        DDS_XMLTopic *xmlTopic = DDS_XMLParticipant_get_xml_topic(xmlParticipant, xml->topic_ref);
        if (xmlTopic == nullptr) {
            DDS_XMLLog_errorI(METHOD_NAME,
                              "XML Participant \"%s\" does not contain XML Topic \"%s\" referred by XML %s \"%s\"",
                              fullName(&xmlParticipant->base), xml->topic_ref, Side::kWhat, fullName(&xml->base));
            return DDS_RETCODE_PRECONDITION_NOT_MET;
        }
        DDS_DomainParticipant *participant = Side::participantOf(group);
        // Uses the group's real participant and creates the topic there if it does not exist yet.
        // This is what lets writers or readers be created from a configuration in an existing
        // group without creating their topic first.
        DDS_Topic *topic = assertTopic(self, participant, xmlParticipant, xmlTopic, params);
        if (topic == nullptr) {
            DDS_XMLLog_errorI(METHOD_NAME, "!assert topic for XML Topic \"%s\" in XML Participant \"%s\"",
                              xml->topic_ref, fullName(&xmlParticipant->base));
            return DDS_RETCODE_ERROR;
        }
        typename Side::Qos qos;
        Side::init(&qos);
        // Releases the QoS on each of the many returns below, and when a container throws. It must
        // come after Side::init, because it would otherwise finalize a QoS that was never
        // initialised.
        struct Finalize {
            typename Side::Qos *q;
            ~Finalize() { Side::fini(q); }
        } finalize{&qos};
        // Same order as for topics: the caller's profile, then the element's own QoS, then the
        // default of the group for this topic name.
        if (!qosFromConfiguration(params->domain_entity_qos_library_name, params->domain_entity_qos_profile_name,
                                  "domain_entity")) {
            const DDS_ReturnCode_t rc = Side::profile(self->factory, &qos, params->domain_entity_qos_library_name,
                                                      params->domain_entity_qos_profile_name);
            if (rc != DDS_RETCODE_OK) {
                DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_GET_FAILURE_s, Side::kWhat);
                return rc;
            }
        } else if (DDS_XMLEndpoint_getXmlQos(xml) != nullptr) {
            if (!Side::own(xml, &qos)) {
                DDS_XMLLog_errorI(METHOD_NAME, "!get \"%s\" XML %s's QoS", fullName(&xml->base), Side::kWhat);
                return DDS_RETCODE_ERROR;
            }
        } else {
            const DDS_ReturnCode_t rc = Side::groupDefault(group, &qos, DDS_XMLTopic_get_topic_name(xmlTopic));
            if (rc != DDS_RETCODE_OK) {
                DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_GET_FAILURE_s, "default endpoint QoS");
                return rc;
            }
        }
        DDS_EntityNameQosPolicy *entityName = Side::name(&qos);
        // The role name is the same for all instances of the element and the entity name differs:
        // "Writer" and "Writer#1" both have the role "Writer". A role set by the QoS is kept.
        if (entityName->role_name == nullptr &&
            !setName(&entityName->role_name, xml->base.name, METHOD_NAME, "Set entity role name")) {
            return DDS_RETCODE_ERROR;
        }
        // Comes after the QoS has been fetched, so the configured service kind overrides whatever
        // the profile, the element or the default said.
        if (self->serviceKind != 0) {
            qos.service.kind = static_cast<DDS_ServiceQosPolicyKind>(self->serviceKind);
        }
        if (!Side::extra(xmlParticipant, &qos)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "Memory manager fast pool property");
            return DDS_RETCODE_ERROR;
        }
        // Sized before the first creation, so a lack of memory shows while no entity exists. With
        // a multiplicity of 0 the caller gets an empty sequence and success.
        if (out != nullptr && !ddsSeqEnsure(out, n)) {
            return DDS_RETCODE_ERROR;
        }
        // Taken before the loop, because the first setName fills the name and the test would then
        // be true for every later instance. When the QoS brings a name of its own, all instances
        // carry that name instead of the numbered ones.
        const bool named = entityName->name != nullptr;
        for (DDS_Long i = 0; i < n; ++i) {
            if (!named && !setName(&entityName->name, names[static_cast<std::size_t>(i)].c_str(), METHOD_NAME,
                                   "Set entity name")) {
                return DDS_RETCODE_ERROR;
            }
            // One QoS object serves all instances; between two creations only its entity name is
            // changed.
            typename Side::Entity *entity = Side::create(self, participant, group, topic, xml, i, &qos);
            if (entity == nullptr) {
                DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, Side::kWhat);
                return DDS_RETCODE_ERROR;
            }
            if (out != nullptr) {
                *ddsSeqRef(out, i) = entity;
            }
        }
        return DDS_RETCODE_OK;
    });
}

// ---- Publishers and subscribers -------------------------------------------------------------

// One side per group kind; the entity, QoS and operation names follow the
// kind's name.
#define DDS_FACTORY_GROUP_SIDE(SIDE, KIND, kind, ENDPOINT, ENDPOINT_TAG)                                         \
    struct SIDE {                                                                                                \
        using Xml = DDS_XML##KIND;                                                                               \
        using Entity = DDS_##KIND;                                                                               \
        using Qos = DDS_##KIND##Qos;                                                                             \
        using Seq = DDS_##KIND##Seq;                                                                             \
        using Endpoint = ENDPOINT;                                                                               \
        static constexpr const char *kWhat = #KIND;                                                              \
        static constexpr const char *kTag = #kind;                                                               \
        static constexpr const char *kQosTag = #kind "_qos";                                                     \
        static constexpr const char *kEndpointTag = ENDPOINT_TAG;                                                \
        static void init(Qos *q) { DDS_##KIND##Qos_initialize(q); }                                              \
        static void fini(Qos *q) { DDS_##KIND##Qos_finalize(q); }                                                \
        static DDS_EntityNameQosPolicy *name(Qos *q) { return &q->kind##_name; }                                 \
        static bool own(Xml *x, Qos *q) { return DDS_XML##KIND##_get_##kind##_qos(x, q) != DDS_BOOLEAN_FALSE; }  \
        static DDS_ReturnCode_t participantDefault(DDS_DomainParticipant *p, Qos *q) {                           \
            return DDS_DomainParticipant_get_default_##kind##_qos(p, q);                                         \
        }                                                                                                        \
        static DDS_ReturnCode_t setParticipantDefault(DDS_DomainParticipant *p, const Qos *q) {                  \
            return DDS_DomainParticipant_set_default_##kind##_qos(p, q);                                         \
        }                                                                                                        \
        static DDS_ReturnCode_t profile(DDS_DomainParticipantFactory *f, Qos *q, const char *l, const char *p) { \
            return DDS_DomainParticipantFactory_get_##kind##_qos_from_profile(f, q, l, p);                       \
        }                                                                                                        \
        static Entity *create(DDS_FactoryXmlPlugin *self, DDS_DomainParticipant *p, const Qos *q) {              \
            return self->support.create##KIND(p, q, nullptr, 0);                                                 \
        }                                                                                                        \
        static Entity *implicit(DDS_FactoryXmlPlugin *self, DDS_DomainParticipant *p) {                          \
            return self->support.getImplicit##KIND(p);                                                           \
        }                                                                                                        \
    };
// Endpoint ties each group kind to its writers or readers: createGroups needs only the group side
// and finds the endpoint tag and type through it. The table entries are built from KIND as well,
// so the member names createPublisher and getImplicitPublisher, and their subscriber counterparts,
// must keep this pattern.
DDS_FACTORY_GROUP_SIDE(PublisherSide, Publisher, publisher, WriterSide, "data_writer")
DDS_FACTORY_GROUP_SIDE(SubscriberSide, Subscriber, subscriber, ReaderSide, "data_reader")
#undef DDS_FACTORY_GROUP_SIDE

// The group's own writers or readers, in document order.
template <typename Side>
std::vector<typename Side::Endpoint::Xml *> endpointsOf(typename Side::Xml *group) {
    // Only direct children are visited, and the tag decides whether a child is an endpoint;
    // others, such as the group's QoS, are passed over. The cast is valid because the tag was
    // compared first.
    std::vector<typename Side::Endpoint::Xml *> out;
    for (DDS_XMLObject *e = DDS_XMLObject_get_first_child(&group->base); e != nullptr;
         e = DDS_XMLObject_get_next_sibling(e)) {
        if (std::strcmp(OVXXMLObject_getTagName(e), Side::kEndpointTag) == 0) {
            out.push_back(reinterpret_cast<typename Side::Endpoint::Xml *>(e));
        }
    }
    return out;
}

// Creates the n groups of one element, then gives each of them every endpoint of the element. With
// a publisher of multiplicity 2 holding one writer of multiplicity 3, six writers result, and each
// publisher has "Writer", "Writer#1" and "Writer#2". On failure, what was made stays in the
// participant, which createParticipant deletes as a whole.
template <typename Side>
DDS_ReturnCode_t createGroups(DDS_FactoryXmlPlugin *self, typename Side::Seq *out, DDS_DomainParticipant *participant,
                              typename Side::Xml *xml, const DDS_DomainParticipantConfigParams_t *params) {
    static const char *const METHOD_NAME = "DDS_FactoryXmlPlugin_createGroups";
    return guarded(METHOD_NAME, DDS_RETCODE_OUT_OF_RESOURCES, [&]() -> DDS_ReturnCode_t {
        const DDS_Long n = xml->multiplicity;
        std::vector<std::string> names;
        if (!instanceNames(xml->base.name, n, &names, METHOD_NAME)) {
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        typename Side::Qos qos;
        Side::init(&qos);
        // As in createEndpoints, ties the finalize to the scope, so the early returns and an
        // exception from the vectors release the QoS too.
        struct Finalize {
            typename Side::Qos *q;
            ~Finalize() { Side::fini(q); }
        } finalize{&qos};
        DDS_ReturnCode_t rc = DDS_RETCODE_OK;
        // The caller's profile comes first, then the element's own QoS, then the participant's
        // default. The default matters for order as well: createDirectEndpoints changes its name,
        // see createAllGroups.
        if (!qosFromConfiguration(params->domain_entity_qos_library_name, params->domain_entity_qos_profile_name,
                                  "domain_entity")) {
            rc = Side::profile(self->factory, &qos, params->domain_entity_qos_library_name,
                               params->domain_entity_qos_profile_name);
        } else if (DDS_XMLApplication_childWithTagI(&xml->base, Side::kQosTag) != nullptr) {
            rc = Side::own(xml, &qos) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
        } else {
            rc = Side::participantDefault(participant, &qos);
        }
        if (rc != DDS_RETCODE_OK) {
            DDS_XMLLog_errorI(METHOD_NAME, "!get \"%s\" XML %s's QoS", fullName(&xml->base), Side::kWhat);
            return rc;
        }
        DDS_EntityNameQosPolicy *entityName = Side::name(&qos);
        if (entityName->role_name == nullptr &&
            !setName(&entityName->role_name, xml->base.name, METHOD_NAME, "Set entity role name")) {
            return DDS_RETCODE_ERROR;
        }
        // Keeps the groups at hand for the endpoint loop below, also when the caller passed no
        // output sequence.
        std::vector<typename Side::Entity *> created;
        // Must be read before the loop writes the first name; afterwards a generated name could
        // not be told from one given by the QoS.
        const bool named = entityName->name != nullptr;
        for (DDS_Long i = 0; i < n; ++i) {
            if (!named && !setName(&entityName->name, names[static_cast<std::size_t>(i)].c_str(), METHOD_NAME,
                                   "Set entity name")) {
                return DDS_RETCODE_ERROR;
            }
            typename Side::Entity *group = Side::create(self, participant, &qos);
            if (group == nullptr) {
                DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, Side::kWhat);
                DDS_XMLLog_errorI(METHOD_NAME, "!create %ss from XML %s \"%s\"", Side::kWhat, Side::kWhat,
                                  fullName(&xml->base));
                return DDS_RETCODE_ERROR;
            }
            created.push_back(group);
        }
        // Filled before the endpoints are made, so the caller's sequence already holds the groups
        // when an endpoint fails and an error is returned.
        if (out != nullptr) {
            if (!ddsSeqEnsure(out, n)) {
                return DDS_RETCODE_ERROR;
            }
            for (DDS_Long i = 0; i < n; ++i) {
                *ddsSeqRef(out, i) = created[static_cast<std::size_t>(i)];
            }
        }
        // The endpoint element is the outer loop: an element is finished in all groups before the
        // next one starts. The first failure ends both loops.
        for (auto *e : endpointsOf<Side>(xml)) {
            for (typename Side::Entity *group : created) {
                rc = createEndpoints<typename Side::Endpoint>(self, nullptr, group, e, params);
                if (rc != DDS_RETCODE_OK) {
                    DDS_XMLLog_errorI(METHOD_NAME, "!create endpoints from XML %s \"%s\"", Side::kWhat,
                                      fullName(&xml->base));
                    return rc;
                }
            }
        }
        return DDS_RETCODE_OK;
    });
}

// The writers (readers) placed directly under the participant element go to
// its implicit publisher (subscriber), whose default QoS is named
// "implicit" first.
template <typename Side>
DDS_ReturnCode_t createDirectEndpoints(DDS_FactoryXmlPlugin *self, DDS_DomainParticipant *participant,
                                       DDS_XMLParticipant *xml, const DDS_DomainParticipantConfigParams_t *params) {
    static const char *const METHOD_NAME = "DDS_FactoryXmlPlugin_createDirectEndpoints";
    // Leaves early so that a participant without direct endpoints neither gets an implicit group
    // nor has its default QoS changed.
    if (DDS_XMLParticipant_getFirstXmlElement(xml, Side::kEndpointTag) == nullptr) {
        return DDS_RETCODE_OK;
    }
    typename Side::Qos qos;
    Side::init(&qos);
    DDS_EntityNameQosPolicy *entityName = Side::name(&qos);
    // Starts from the current default so that only the two names change and the other policies
    // stay as the participant was given them.
    DDS_ReturnCode_t rc = Side::participantDefault(participant, &qos);
    if (rc == DDS_RETCODE_OK &&
        (!setName(&entityName->name, "implicit", METHOD_NAME, "Set implicit group name") ||
         !setName(&entityName->role_name, "implicit", METHOD_NAME, "Set implicit group role"))) {
        rc = DDS_RETCODE_ERROR;
    }
    if (rc == DDS_RETCODE_OK) {
        // Has to precede the request for the implicit group, which takes its QoS from this default
        // when it is first made. The participant keeps the changed default afterwards.
        rc = Side::setParticipantDefault(participant, &qos);
    }
    // Finalized here on every path, as nothing below needs the QoS; rc carries any earlier failure
    // into the next step.
    Side::fini(&qos);
    typename Side::Entity *group = rc == DDS_RETCODE_OK ? Side::implicit(self, participant) : nullptr;
    if (group == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_GET_FAILURE_s, "Implicit group");
        return DDS_RETCODE_ERROR;
    }
    // The whole participant element is searched by tag through the same pair of functions as in
    // the test above, and each element becomes its own set of endpoints in the one implicit group.
    for (DDS_XMLObject *e = DDS_XMLParticipant_getFirstXmlElement(xml, Side::kEndpointTag); e != nullptr;
         e = DDS_XMLParticipant_getNextXmlElement(xml, e, Side::kEndpointTag)) {
        rc = createEndpoints<typename Side::Endpoint>(self, nullptr, group,
                                                      reinterpret_cast<typename Side::Endpoint::Xml *>(e), params);
        if (rc != DDS_RETCODE_OK) {
            return rc;
        }
    }
    return DDS_RETCODE_OK;
}

// ---- Participants --------------------------------------------------------------------------

// The element's name, or the name with "#" and the first index no
// participant of the factory bears.
bool uniqueParticipantName(DDS_FactoryXmlPlugin *self, const char *base, std::string *out) {
    // If participants named "App" and "App#1" already exist, the indexes 0 and 1 are taken and
    // index 2 gives "App#2". The loop is bounded, and since longer indexes only lengthen the name,
    // it stops at the first one above the limit.
    for (DDS_Long i = 0; i < 1000000; ++i) {
        *out = i == 0 ? std::string(base) : std::string(base) + "#" + std::to_string(i);
        if (out->size() > kMaxEntityName) {
            break;
        }
        // The lookup asks the factory, so participants the application created by other means
        // count too if they bear the name.
        if (DDS_DomainParticipantFactory_lookup_participant_by_name(self->factory, out->c_str()) == nullptr) {
            return true;
        }
    }
    DDSLog_exception(kSubmodule, "DDS_FactoryXmlPlugin_composeParticipantName", OVX_LOG_ANY_FAILURE_s,
                     "compose participant name");
    return false;
}

// Fills qos, already initialised by the caller, in layers: first a complete QoS from its source,
// then names, buffer properties and service kind on top. Later layers must stay after the fetch,
// which would overwrite them. The caller finalizes qos whatever the result.
bool participantQos(DDS_FactoryXmlPlugin *self, DDS_XMLParticipant *xml,
                    const DDS_DomainParticipantConfigParams_t *params, const std::string &uniqueName,
                    DDS_DomainParticipantQos *qos) {
    static const char *const METHOD_NAME = "DDS_FactoryXmlPlugin_createParticipantWithNameI";
    bool ok;
    // Chosen by the participant's own pair of names, separate from the pair for the entities
    // inside it. The configuration means the element's QoS if it has one, else the factory's
    // default.
    if (qosFromConfiguration(params->participant_qos_library_name, params->participant_qos_profile_name,
                             "participant")) {
        ok = DDS_XMLParticipant_getXmlParticipantQos(xml) != nullptr
                 ? DDS_XMLParticipant_get_participant_qos(xml, qos) != DDS_BOOLEAN_FALSE
                 : DDS_DomainParticipantFactory_get_default_participant_qos(self->factory, qos) == DDS_RETCODE_OK;
    } else {
        ok = DDS_DomainParticipantFactory_get_participant_qos_from_profile(
                 self->factory, qos, params->participant_qos_library_name, params->participant_qos_profile_name) ==
             DDS_RETCODE_OK;
    }
    if (!ok) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_GET_FAILURE_s, "ParticipantQoS");
        return false;
    }
    // The name is settled in order of precedence: one given by the caller, then one set in the
    // QoS, then the generated unique name. The text "EntityName" in the QoS counts as not set. A
    // name from the caller or the QoS is used unchanged, without "#" and an index.
    DDS_EntityNameQosPolicy *name = &qos->participant_name;
    const char *given = params->participant_name;
    if (given != nullptr && !isNameSentinel(given)) {
        ok = setName(&name->name, given, METHOD_NAME, "Set entity name");
    } else if (name->name == nullptr || std::strcmp(name->name, "EntityName") == 0) {
        ok = setName(&name->name, uniqueName.c_str(), METHOD_NAME, "Set entity name");
    }
    // The role is the plain element name, so participants made from the same element share it even
    // though their names differ.
    if (ok && name->role_name == nullptr) {
        ok = setName(&name->role_name, xml->base.name, METHOD_NAME, "Set entity role name");
    }
    // The trim setting is passed on only together with a minimum size: at -1 neither property is
    // touched. With a size of 4096 and trimming on, the properties get "4096" and "1". The second
    // is not attempted if the first fails.
    if (ok && xml->sample_buffer_min_size != -1) {
        const std::string size = std::to_string(xml->sample_buffer_min_size);
        ok = DDS_PropertyQosPolicyHelper_assert_property(&qos->property,
                                                         "dds.content_filter.sql.deserialized_sample.min_buffer_size",
                                                         size.c_str(), DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK &&
             (!xml->sample_buffer_trim_to_size ||
              DDS_PropertyQosPolicyHelper_assert_property(&qos->property,
                                                          "dds.content_filter.sql.deserialized_sample.trim_to_size",
                                                          "1", DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK);
        if (!ok) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                             "content filter sql deserialized sample property");
        }
    }
    if (self->serviceKind != 0) {
        qos->service.kind = static_cast<DDS_ServiceQosPolicyKind>(self->serviceKind);
    }
    return ok;
}

// Creates the groups of one kind and then the direct endpoints, and that order matters.
// createDirectEndpoints renames the participant's default group QoS to "implicit"; a group element
// without a QoS of its own starts from that default, so if it came later it would take the name
// "implicit" instead of its own.
template <typename Side>
DDS_ReturnCode_t createAllGroups(DDS_FactoryXmlPlugin *self, DDS_DomainParticipant *participant,
                                 DDS_XMLParticipant *xml, const DDS_DomainParticipantConfigParams_t *params) {
    for (DDS_XMLObject *g = DDS_XMLParticipant_getFirstXmlElement(xml, Side::kTag); g != nullptr;
         g = DDS_XMLParticipant_getNextXmlElement(xml, g, Side::kTag)) {
        const DDS_ReturnCode_t rc =
            createGroups<Side>(self, nullptr, participant, reinterpret_cast<typename Side::Xml *>(g), params);
        if (rc != DDS_RETCODE_OK) {
            DDS_XMLLog_errorI("DDS_FactoryXmlPlugin_createParticipant", "!create %ss from XML Participant \"%s\"",
                              Side::kWhat, fullName(&xml->base));
            return rc;
        }
    }
    return createDirectEndpoints<Side>(self, participant, xml, params);
}

// Creates the participant first, then its topics, then publishers with their writers, then
// subscribers with their readers. The result is the complete participant or NULL. The typed null
// given to guarded fixes the result type, which a plain nullptr would not.
DDS_DomainParticipant *createParticipant(DDS_FactoryXmlPlugin *self, DDS_XMLParticipant *xml,
                                         const DDS_DomainParticipantConfigParams_t *params) {
    static const char *const METHOD_NAME = "DDS_FactoryXmlPlugin_createParticipant";
    return guarded(METHOD_NAME, static_cast<DDS_DomainParticipant *>(nullptr), [&]() -> DDS_DomainParticipant * {
        std::string uniqueName;
        // Composed even if the caller or the QoS gives a name, so an element name above the length
        // limit fails here in every case.
        if (!uniqueParticipantName(self, xml->base.name, &uniqueName)) {
            return nullptr;
        }
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        DDS_DomainParticipant *participant = nullptr;
        if (participantQos(self, xml, params, uniqueName, &qos)) {
            // -1 in the parameters leaves the choice to the element; any other value, 0 included,
            // overrides it.
            const DDS_Long domain = params->domain_id == -1 ? DDS_XMLParticipant_get_domain_id(xml) : params->domain_id;
            participant = self->support.createParticipant(domain, &qos, nullptr, 0);
        }
        // Runs whether or not the participant was created, and before the test below, so that
        // neither return leaks the QoS.
        DDS_DomainParticipantQos_finalize(&qos);
        if (participant == nullptr) {
            DDS_XMLLog_errorI(METHOD_NAME, "!create DomainParticipants from XML Participant \"%s\"",
                              fullName(&xml->base));
            return nullptr;
        }
        // What was made goes with the participant on every way out but
        // success, an exception included: a failed creation leaves nothing
        // behind.
        struct Undo {
            DDS_FactoryXmlPlugin *self;
            DDS_DomainParticipant *participant;
            // The contained entities go first because a participant that still has any refuses to
            // be deleted. The deletion goes through the table, so a participant made by a replaced
            // createParticipant is taken back by its counterpart.
            ~Undo() {
                if (participant != nullptr) {
                    DDS_DomainParticipant_delete_contained_entities(participant);
                    self->support.deleteParticipant(participant);
                }
            }
        } undo{self, participant};
        bool ok = true;
        // Topics are made even when no endpoint refers to them. The endpoints then find them by
        // name, since assertTopic looks for an existing topic first.
        for (DDS_XMLObject *t = DDS_XMLParticipant_getFirstXmlElement(xml, "topic"); ok && t != nullptr;
             t = DDS_XMLParticipant_getNextXmlElement(xml, t, "topic")) {
            ok = assertTopic(self, participant, xml, reinterpret_cast<DDS_XMLTopic *>(t), params) != nullptr;
            if (!ok) {
                DDS_XMLLog_errorI(METHOD_NAME, "!assert topic for XML Topic \"%s\" in XML Participant \"%s\"",
                                  fullName(t), fullName(&xml->base));
            }
        }
        // The short circuit stops at the first failure, so subscribers are not attempted when a
        // topic or a publisher failed.
        ok = ok && createAllGroups<PublisherSide>(self, participant, xml, params) == DDS_RETCODE_OK &&
             createAllGroups<SubscriberSide>(self, participant, xml, params) == DDS_RETCODE_OK;
        if (!ok) {
            return nullptr;
        }
        // Hands the participant over to the caller: with NULL in place the destructor does
        // nothing. It must remain the last step before the return.
        undo.participant = nullptr;
        return participant;
    });
}

// The element of a configuration name under the factory's documents.
DDS_XMLObject *configurationElement(DDS_DomainParticipantFactory *factory, const char *name, const char *method) {
    // The documents are loaded before the lookup, outside the mutex section that follows. A load
    // failure ends the search, even if the wanted element might already be present.
    if (DDS_DomainParticipantFactory_load_profilesI(factory, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_LOAD_PROFILE_FAILURE, 0);
        return nullptr;
    }
    DDS_XMLObject *element = nullptr;
    // The result of the section is not needed: element is set only by a successful lookup and is
    // NULL otherwise, which is what callers test.
    DDS_DomainParticipantFactory_underMutexI(factory, method, [&] {
        DDS_XMLObject *root = DDS_QosProvider_get_xml_root(factory->qosProvider);
        if (root == nullptr) {
            DDSLog_exception(kSubmodule, method, OVX_LOG_GET_FAILURE_s, "XML profiles");
            return DDS_RETCODE_ERROR;
        }
        element = DDS_XMLObject_lookup(root, name);
        if (element == nullptr) {
            DDS_XMLLog_errorI(method, "configuration '%s' not found", name);
        }
        return DDS_RETCODE_OK;
    });
    return element;
}

}  // namespace

// ---- The factory's operations ----------------------------------------------------------------

extern "C" DDS_C_API DDS_DomainParticipant *DDS_DomainParticipantFactory_create_participant_from_config_w_params(
    DDS_DomainParticipantFactory *self, const char *configuration_name,
    const DDS_DomainParticipantConfigParams_t *params) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_create_participant_from_config_w_params";
    // The checks run in order and stop at the first missing argument, which is also the one
    // logged. A factory without the plug-in is treated like a missing argument.
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(configuration_name, kSubmodule, METHOD_NAME, "configuration_name") ||
        DDS_Argument_isMissingI(params, kSubmodule, METHOD_NAME, "params") ||
        DDS_Argument_isMissingI(pluginOf(self), kSubmodule, METHOD_NAME, "xmlPlugin")) {
        return nullptr;
    }
    OVXOsapiActivityGuard activity(0, "CREATE %s", "DP");
    DDS_XMLObject *element = configurationElement(self, configuration_name, METHOD_NAME);
    if (element == nullptr) {
        return nullptr;
    }
    // The lookup accepts the name of any element in the documents, so the tag must be compared
    // before the cast: a name that leads to a publisher is found but refused here.
    if (std::strcmp(OVXXMLObject_getTagName(element), "domain_participant") != 0) {
        DDS_XMLLog_errorI(METHOD_NAME, "the element '%s' is not a participant configuration", configuration_name);
        return nullptr;
    }
    DDS_DomainParticipant *participant =
        createParticipant(pluginOf(self), reinterpret_cast<DDS_XMLParticipant *>(element), params);
    if (participant == nullptr) {
        DDS_XMLLog_errorI(METHOD_NAME, "!create DomainParticipant from configuration \"%s\"", configuration_name);
    }
    return participant;
}

extern "C" DDS_C_API DDS_DomainParticipant *DDS_DomainParticipantFactory_create_participant_from_config(
    DDS_DomainParticipantFactory *self, const char *configuration_name) {
    // Checked here so that the log names the function the application called; the name of the
    // configuration is checked by the function it forwards to.
    if (DDS_Argument_isMissingI(self, kSubmodule, "DDS_DomainParticipantFactory_create_participant_from_config",
                                "self")) {
        return nullptr;
    }
    return DDS_DomainParticipantFactory_create_participant_from_config_w_params(self, configuration_name,
                                                                                &DDS_PARTICIPANT_CONFIG_PARAMS_DEFAULT);
}

// Stores a type support for use by every participant created later from XML. It must be called
// before the topics that need it are created, since assertRegisteredType fails for a type with
// neither a stored support nor a definition. A type name can be registered once: the second
// attempt returns an error and the first support stays.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_register_type_support(
    DDS_DomainParticipantFactory *self, DDS_RegisterTypeFunction register_type_fcn, const char *type_name) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_register_type_support";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(reinterpret_cast<const void *>(register_type_fcn), kSubmodule, METHOD_NAME,
                                "register_type_fcn") ||
        DDS_Argument_isMissingI(type_name, kSubmodule, METHOD_NAME, "type_name") ||
        DDS_Argument_isMissingI(pluginOf(self), kSubmodule, METHOD_NAME, "xmlPlugin")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "REGISTER TYPE %s", type_name);
    DDS_FactoryXmlPlugin *plugin = pluginOf(self);
    const DDS_ReturnCode_t rc = DDS_DomainParticipantFactory_underMutexI(self, METHOD_NAME, [&]() -> DDS_ReturnCode_t {
        // Made before the search for duplicates, so each way out that does not store the proxy has
        // to delete it.
        DDS_ProxyTypeSupport *proxy = plugin->support.createUserProxyTypeSupport(register_type_fcn);
        if (proxy == nullptr) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "UserProxyTypeSupport");
            return DDS_RETCODE_ERROR;
        }
        for (const ProxyInfo &info : plugin->infos) {
            // Only names are compared, not handles: a name already held by a dynamic proxy of some
            // participant is refused as well.
            if (info.name == type_name) {
                DDS_XMLLog_warnI(METHOD_NAME,
                                 "Type registration information already exists for registered type name \"%s\"",
                                 type_name);
                DDS_ProxyTypeSupport_delete(proxy);
                return DDS_RETCODE_ERROR;
            }
        }
        return guarded(METHOD_NAME, DDS_RETCODE_ERROR,
                       [&] {
                           // The NIL handle makes the record match any participant in
                           // assertRegisteredType. From here on the list owns the proxy.
                           plugin->infos.push_back(ProxyInfo{DDS_HANDLE_NIL, type_name, proxy});
                           return DDS_RETCODE_OK;
                       }) == DDS_RETCODE_OK
                   ? DDS_RETCODE_OK
                   : (DDS_ProxyTypeSupport_delete(proxy), DDS_RETCODE_ERROR);
    });
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_ss,
                         "Register type support with name: ", type_name);
    }
    return rc;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_set_factory_plugin_support_w_paramsI(
    DDS_DomainParticipantFactory *self, DDS_FactoryPluginSupport *support, DDS_Boolean use_noop_user_proxy,
    DDS_Boolean use_builtin_dynamic_data_proxy) {
    static const char *const METHOD_NAME = "DDS_FactoryXmlPlugin_setFactoryPluginSupportI";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(support, kSubmodule, METHOD_NAME, "factoryPluginSupport") ||
        DDS_Argument_isMissingI(pluginOf(self), kSubmodule, METHOD_NAME, "xmlPlugin")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const char *problem = nullptr;
    // These ten entries have no substitute, so each must be given. The creation functions call
    // them without testing for NULL.
    if (support->createParticipant == nullptr || support->deleteParticipant == nullptr ||
        support->createPublisher == nullptr || support->getImplicitPublisher == nullptr ||
        support->createSubscriber == nullptr || support->getImplicitSubscriber == nullptr ||
        support->createTopic == nullptr || support->createContentFilteredTopic == nullptr ||
        support->createDatawriter == nullptr || support->createDatareader == nullptr) {
        problem = "FactoryPluginSupport. Incomplete implementation";
    } else if (support->createUserProxyTypeSupport == nullptr && !use_noop_user_proxy) {
        problem = "FactoryPluginSupport: createUserProxyTypeSupport not specified";
    } else if (support->createDynamicDataProxyTypeSupport == nullptr && !use_builtin_dynamic_data_proxy) {
        problem = "FactoryPluginSupport: createDynamicDataProxyTypeSupport not specified";
    }
    if (problem != nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, problem);
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "set factoryPluginSupport");
        return DDS_RETCODE_ERROR;
    }
    // The no-op proxy is more than a filler: assertRegisteredType compares the entry with this
    // very function to decide that a type without definition may be skipped.
    if (support->createUserProxyTypeSupport == nullptr) {
        support->createUserProxyTypeSupport = DDS_ProxyTypeSupport_create_noop_proxy_typesupport;
    }
    if (support->createDynamicDataProxyTypeSupport == nullptr) {
        support->createDynamicDataProxyTypeSupport = DDS_FactoryPluginSupportC_createDynamicDataProxyTypeSupport;
    }
    // Copied by value, so the caller's table need not outlive the call. Nothing is copied until
    // all checks have passed.
    pluginOf(self)->support = *support;
    return DDS_RETCODE_OK;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_set_factory_plugin_supportI(
    DDS_DomainParticipantFactory *self, DDS_FactoryPluginSupport *support) {
    // A NULL table cannot be copied, so it is passed on for the other function to check and log as
    // a missing argument.
    if (support == nullptr) {
        return DDS_DomainParticipantFactory_set_factory_plugin_support_w_paramsI(self, support, DDS_BOOLEAN_FALSE,
                                                                                 DDS_BOOLEAN_FALSE);
    }
    // The caller's table stays as it is.
    DDS_FactoryPluginSupport copy = *support;
    // Both flags are off, so both proxy functions must be present in the caller's table; no
    // substitutes are filled in.
    return DDS_DomainParticipantFactory_set_factory_plugin_support_w_paramsI(self, &copy, DDS_BOOLEAN_FALSE,
                                                                             DDS_BOOLEAN_FALSE);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_set_factory_plugin_service_qosI(
    DDS_DomainParticipantFactory *self, DDS_Long service_kind) {
    if (DDS_Argument_isMissingI(self, kSubmodule, "DDS_DomainParticipantFactory_set_factory_plugin_service_qosI",
                                "self") ||
        pluginOf(self) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Affects only entities created from now on: the value is read when their QoS is put together.
    // Setting 0 again restores the service kind of the QoS itself.
    pluginOf(self)->serviceKind = service_kind;
    return DDS_RETCODE_OK;
}

// ---- Parts of a configuration in existing entities ------------------------------------------

// A topic element of a participant or of a domain; its participant element
// (none for a domain's topic) only says where its type is found.
extern "C" DDS_C_API DDS_Topic *DDS_DomainParticipant_create_topic_from_config(DDS_DomainParticipant *self,
                                                                               const char *configuration_name) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_create_topic_from_config";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(configuration_name, kSubmodule, METHOD_NAME, "configuration_name")) {
        return nullptr;
    }
    OVXOsapiActivityGuard activity(0, "CREATE %s", "Topic");
    // A participant is all the caller hands in, so the plug-in and the documents are those of the
    // factory singleton.
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_FactoryXmlPlugin *plugin = pluginOf(factory);
    DDS_XMLObject *element =
        plugin != nullptr ? configurationElement(factory, configuration_name, METHOD_NAME) : nullptr;
    if (element == nullptr) {
        return nullptr;
    }
    DDS_XMLObject *parent = element->parent;
    // The parent is tested here as well because its tag is read in the next step. A topic element
    // is meaningful only inside a participant or a domain.
    if (std::strcmp(OVXXMLObject_getTagName(element), "topic") != 0 || parent == nullptr) {
        DDS_XMLLog_errorI(METHOD_NAME, "Element \"%s\" is not a XML Topic object", configuration_name);
        return nullptr;
    }
    // Left NULL for a domain's topic; registerTypeFor then searches the domain, and the buffer
    // settings of a participant element are not applied to the type.
    auto *xmlParticipant = std::strcmp(OVXXMLObject_getTagName(parent), "domain_participant") == 0
                               ? reinterpret_cast<DDS_XMLParticipant *>(parent)
                               : nullptr;
    // Default parameters are enough, since assertTopic reads only the two QoS names for contained
    // entities. If the participant already has a topic of this name, that topic is returned and no
    // new one made.
    DDS_DomainParticipantConfigParams_t params;
    DDS_DomainParticipantConfigParams_t_initialize(&params);
    DDS_Topic *topic = assertTopic(plugin, self, xmlParticipant, reinterpret_cast<DDS_XMLTopic *>(element), &params);
    DDS_DomainParticipantConfigParams_t_finalize(&params);
    return topic;
}

namespace {

// The frame shared by the four sequence operations below: argument checks, lookup, tag check,
// default parameters and the closing error message. The actual creation is passed in as create,
// which is called with the plug-in, the element and the parameters.
template <typename Create>
DDS_ReturnCode_t fromConfig(const void *self, const char *configurationName, const char *method, const char *tag,
                            Create create) {
    if (DDS_Argument_isMissingI(self, kSubmodule, method, "self") ||
        DDS_Argument_isMissingI(configurationName, kSubmodule, method, "configuration_name")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    if (pluginOf(factory) == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    DDS_XMLObject *element = configurationElement(factory, configurationName, method);
    if (element == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    // The tag protects the cast made by the caller's lambda. A wrong kind of element is the
    // caller's mistake and gives DDS_RETCODE_BAD_PARAMETER, whereas an element that is not found
    // gives DDS_RETCODE_ERROR.
    if (std::strcmp(OVXXMLObject_getTagName(element), tag) != 0) {
        DDS_XMLLog_errorI(method, "Element \"%s\" is not a XML %s object", configurationName, tag);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DomainParticipantConfigParams_t params;
    DDS_DomainParticipantConfigParams_t_initialize(&params);
    // The parameters are finalized right after, without a guard object: the creations passed in
    // run inside guarded and do not throw.
    const DDS_ReturnCode_t rc = create(pluginOf(factory), element, &params);
    DDS_DomainParticipantConfigParams_t_finalize(&params);
    if (rc != DDS_RETCODE_OK) {
        DDS_XMLLog_errorI(method, "!create %s from configuration \"%s\"", tag, configurationName);
    }
    return rc;
}

// The entities of one side from the element named: make (createGroups or
// createEndpoints of the side) with the owner and the output sequence.
template <typename Side, typename Owner, typename Make>
DDS_ReturnCode_t sideFromConfig(Owner *self, typename Side::Seq *out, const char *configurationName, const char *method,
                                const char *tag, Make make) {
    return fromConfig(
        self, configurationName, method, tag,
        [&](DDS_FactoryXmlPlugin *plugin, DDS_XMLObject *e, const DDS_DomainParticipantConfigParams_t *p) {
            return make(plugin, out, self, reinterpret_cast<typename Side::Xml *>(e), p);
        });
}

}  // namespace

// Creates the publishers with their writers, and the topics these need, in an existing
// participant. The sequence receives the publishers only and may be NULL. With an element "Pub" of
// multiplicity 2 it gets two entries, named "Pub" and "Pub#1" unless the QoS gives a name.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_create_publishers_from_config(
    DDS_DomainParticipant *self, DDS_PublisherSeq *publishers, const char *configuration_name) {
    return sideFromConfig<PublisherSide>(self, publishers, configuration_name,
                                         "DDS_DomainParticipant_create_publishers_from_config", "publisher",
                                         createGroups<PublisherSide>);
}

// The subscriber counterpart. Readers with a filter also create filtered topics in the
// participant, or reuse those of the same name.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_create_subscribers_from_config(
    DDS_DomainParticipant *self, DDS_SubscriberSeq *subscribers, const char *configuration_name) {
    return sideFromConfig<SubscriberSide>(self, subscribers, configuration_name,
                                          "DDS_DomainParticipant_create_subscribers_from_config", "subscriber",
                                          createGroups<SubscriberSide>);
}

// Adds the writers of one element to an existing publisher, whichever publisher element the writer
// stands under in the document. Its topic is created in the publisher's participant if it is not
// there yet.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_Publisher_create_datawriters_from_config(DDS_Publisher *self,
                                                                                   DDS_DataWriterSeq *writers,
                                                                                   const char *configuration_name) {
    return sideFromConfig<WriterSide>(self, writers, configuration_name, "DDS_Publisher_create_datawriters_from_config",
                                      "data_writer", createEndpoints<WriterSide>);
}

// Works for readers as the previous function does for writers; the subscriber element around the
// reader is not consulted.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_Subscriber_create_datareaders_from_config(DDS_Subscriber *self,
                                                                                    DDS_DataReaderSeq *readers,
                                                                                    const char *configuration_name) {
    return sideFromConfig<ReaderSide>(self, readers, configuration_name,
                                      "DDS_Subscriber_create_datareaders_from_config", "data_reader",
                                      createEndpoints<ReaderSide>);
}

// ---- Entity names ----------------------------------------------------------------------------

extern "C" DDS_C_API DDS_Boolean DDS_EntityNameHelper_toEntityFullName(DDS_EntityFullName *self, const char *name) {
    // Splits a qualified name at "::" inside one copy. For "Lib::App" the buffer holds "Lib", a
    // zero, the second colon and "App", with level[0] at offset 0, level[1] at offset 5 and
    // level_count 2. The levels point into the structure's own buffer, so a plain copy of the
    // structure would still refer to the original.
    static const char *const METHOD_NAME = "DDS_EntityNameHelper_toEntityFullName";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(name, kSubmodule, METHOD_NAME, "name")) {
        return DDS_BOOLEAN_FALSE;
    }
    // The levels share the buffer: a name that does not fit is refused
    // rather than written past it.
    if (std::strlen(name) + 1 > sizeof(self->buffer)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "Entity name too long");
        return DDS_BOOLEAN_FALSE;
    }
    // The length includes the terminator, so the last level is terminated without further work.
    std::memcpy(self->buffer, name, std::strlen(name) + 1);
    self->level_count = 0;
    char *piece = self->buffer;
    for (;;) {
        // Tested before the level is stored, so a name with exactly the maximum number of levels
        // is accepted and one more is refused. On refusal the structure keeps the levels split so
        // far and must not be used.
        if (self->level_count == DDS_ENTITY_FULL_NAME_MAX_LEVELS) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "Level equal to maximum");
            return DDS_BOOLEAN_FALSE;
        }
        self->level[self->level_count++] = piece;
        // The current piece is stored before the separator is sought, so a name without "::" gives
        // one level, and so does an empty name, whose single level is empty.
        char *sep = std::strstr(piece, "::");
        if (sep == nullptr) {
            return DDS_BOOLEAN_TRUE;
        }
        *sep = '\0';
        // Skips both colons. A name ending in "::" therefore adds an empty last level, since the
        // piece then starts at the terminator.
        piece = sep + 2;
    }
}

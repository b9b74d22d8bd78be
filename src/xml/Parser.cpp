// The DDS-level XML parser: registers the element classes, loads documents
// from strings, files and URL lists into one tree under a dds root, and the
// root and configuration-variable elements.
#include <cstdio>
#include <cstring>
#include <new>

#include "src/infrastructure/qos/DomainParticipantFactoryQos.h"
#include "src/infrastructure/qos/DomainParticipantQos.h"
#include "src/publication/DataWriterQos.h"
#include "src/publication/PublisherQos.h"
#include "src/subscription/qos/SubscriptionQos.h"
#include "src/topic/TopicQos.h"
#include "src/xml/XmlInternal.h"
#include "src/xml/app/XmlApplication.h"
#include "src/xml/qos/XmlQos.h"

namespace {

// Elements whose classes other parts of the library supply; until one
// registers its own class, an element of such a tag is refused.
struct DeferredClass {
    // Element name that createOther offers to the QoS and the application class factories before
    // it falls back on a refusing class.
    const char *tag;
    bool flag1;
};

// Position matters: otherTag and createOther map index i to entry i - 1, and the classes are
// registered in this order. The counts are derived from the table, so a new entry is picked up
// without changing them.
constexpr DeferredClass kDeferred[] = {
    {"qos_library", true},
    {"participant_qos", false},
    {"domain_participant_qos", false},
    {"topic_qos", false},
    {"publisher_qos", false},
    {"subscriber_qos", false},
    {"writer_qos", false},
    {"datawriter_qos", false},
    {"reader_qos", false},
    {"datareader_qos", false},
    {"qos_profile", false},
    {"participant_factory_qos", false},
    {"domain_library", true},
    {"domain", false},
    {"register_type", false},
    {"topic", false},
    {"domain_participant_library", true},
    {"participant_library", false},
    {"application", false},
    {"domain_participant", false},
    {"publisher", false},
    {"subscriber", false},
    {"data_writer", false},
    {"data_reader", false},
};

constexpr std::size_t kDeferredCount = sizeof(kDeferred) / sizeof(kDeferred[0]);

// Constructor for tags that neither factory supplies. It reports a parse error that names the tag
// and returns null, so the element is turned down aloud instead of being ignored.
DDS_XMLObject *refuseNew(const DDS_XMLExtensionClass *cls, DDS_XMLObject *, const char **, OVXXMLContext *ctx) {
    DDS_XMLLog_parseErrorI(ctx, "DDS_XMLParser_parse", "element '%s' is not supported yet", cls->tag);
    return nullptr;
}

// refuseNew creates no object, so its delete counterpart has nothing to release.
void refuseDelete(DDS_XMLObject *) {}
// Fills the start-tag slot of classes that take nothing from a start tag: the dds root, the
// refused tags and configuration_variables.
void nothingStart(DDS_XMLObject *, const char *, const char **, OVXXMLContext *) {}
void nothingEnd(DDS_XMLObject *, const char *, const char *, OVXXMLContext *) {}

// ---- configuration_variables ---------------------------------------------

struct DDS_XMLUserEnv {
    // Must stay the first member, because the callbacks receive a DDS_XMLObject pointer and cast
    // it to DDS_XMLUserEnv.
    DDS_XMLObject base;
    bool hasName;
    // name and value collect one variable at a time; userEnvEnd empties them when the surrounding
    // element tag closes.
    std::string name;
    bool hasValue;
    std::string value;
};

// Creates the collector for one configuration_variables element. The structure has std::string
// members, so it is made with OVXOsapiHeap_new and undone with OVXOsapiHeap_delete; the
// allocateStructure and freeStructure pair used for the plain structures would not construct or
// destroy the strings.
DDS_XMLObject *userEnvNew(const DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr,
                          OVXXMLContext *ctx) {
    auto *self = OVXOsapiHeap_new<DDS_XMLUserEnv>("DDS_XMLUserEnv");
    if (self == nullptr ||
        !OVXXMLObject_initialize(&self->base, cls, parent, DDS_XMLAttributeI(attr, "name"), nullptr)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, "DDS_XMLUserEnv_new", OVX_LOG_INIT_FAILURE_s, "DDS_XMLUserEnv");
        OVXOsapiHeap_delete(self);
        ctx->error = 1;
        return nullptr;
    }
    return &self->base;
}

// Gathers a variable over three end tags: name and value store their text, and the closing element
// tag hands the pair to the engine. Nothing is sent before that, so name and value may come in
// either order.
void userEnvEnd(DDS_XMLObject *object, const char *tag, const char *text, OVXXMLContext *ctx) {
    static const char *const METHOD_NAME = "DDS_XMLUserEnv_onEndTag";
    auto *self = reinterpret_cast<DDS_XMLUserEnv *>(object);
    if (DDS_XMLTag_equalsIgnoringCaseI(tag, "name")) {
        if (text == nullptr || text[0] == '\0') {
            DDS_XMLLog_parseErrorI(ctx, METHOD_NAME, "name cannot be empty");
            return;
        }
        self->name = text;
        self->hasName = true;
    } else if (DDS_XMLTag_equalsIgnoringCaseI(tag, "value")) {
        // Unlike a name, a value may be empty, so null text is stored as an empty string.
        self->value = text != nullptr ? text : "";
        self->hasValue = true;
    } else if (DDS_XMLTag_equalsIgnoringCaseI(tag, "element")) {
        // An element without a name is dropped without an error, while one without a value is
        // passed on with an empty string.
        if (self->hasName && !self->name.empty()) {
            // createOther gives this class the parser's engine as its userData, which is what
            // makes the cast valid.
            auto *engine = static_cast<OVXXMLParser *>(object->extensionClass->userData);
            if (!OVXXMLParser_addUserEnvironmentVariable(engine, self->name.c_str(),
                                                         self->hasValue ? self->value.c_str() : "")) {
                DDS_XMLLog_parseErrorI(ctx, METHOD_NAME, "copy value");
                return;
            }
        }
        // Without this reset, an element that lacks a value would inherit the value of the element
        // before it.
        self->name.clear();
        self->value.clear();
        self->hasName = self->hasValue = false;
    }
}

void freeDirectory(DDS_XMLParser *self);

}  // namespace

namespace {

// Slot 0 of include_directories holds a heap copy of the current file's directory, owned by the
// parser. Clearing the slot after the release lets every parse and the final cleanup call this
// without freeing the same copy twice.
void freeDirectory(DDS_XMLParser *self) {
    OVXOsapiHeap_freeString(const_cast<char *>(self->include_directories[0]));
    self->include_directories[0] = nullptr;
}

// The builtin tags besides the type classes, in the order they are created
// and registered: the root, the classes of other parts, the configuration
// variables and the type library.
constexpr std::size_t kOtherCount = 1 + kDeferredCount + 2;

// Must agree with the index ranges in createOther. With the 24 table entries, 0 is dds, 1 to 24
// are the table, 25 is configuration_variables and 26 is type_library.
const char *otherTag(std::size_t i) {
    if (i == 0) {
        return "dds";
    }
    if (i <= kDeferredCount) {
        return kDeferred[i - 1].tag;
    }
    return i == kDeferredCount + 1 ? "configuration_variables" : "type_library";
}

// Unregisters every builtin tag and deletes the class the engine gives
// back for it.
void unregisterBuiltins(DDS_XMLParser *self) {
    // The parser stores no pointers to these classes once they are registered, so the engine's
    // return value is the way back to them for deletion.
    for (std::size_t i = 0; i < kOtherCount; ++i) {
        OVXXMLExtensionClass_delete(OVXXMLParser_unregisterExtensionClass(&self->engine, otherTag(i)));
    }
    // The type classes are owned through the array instead. The tag is read before its class is
    // deleted, and the loop variable is a reference so that the slot itself is cleared; a second
    // call then passes over it.
    for (DDS_XMLExtensionClass *&cls : self->type_classes) {
        if (cls != nullptr) {
            OVXXMLParser_unregisterExtensionClass(&self->engine, cls->tag);
            OVXXMLExtensionClass_delete(cls);
            cls = nullptr;
        }
    }
}

// Builds the class for one index without registering it; null means that creation failed. The
// second argument becomes userData, which callbacks cast back to a fixed type: the engine for
// configuration_variables, the type parameters for type_library. Passing a different pointer would
// break those casts without a compile error.
DDS_XMLExtensionClass *createOther(DDS_XMLParser *self, std::size_t i) {
    if (i == 0) {
        return DDS_XMLExtensionClass_newI("dds", nullptr, 0, 1, nullptr, nothingStart, nothingEnd, DDS_XMLDds_new,
                                          DDS_XMLDds_delete, DDS_XMLDds_save);
    }
    if (i <= kDeferredCount) {
        // A null answer from a factory is taken to mean that the tag is not one of its own. The
        // QoS factory is asked first and so wins over the application factory, and a tag unknown
        // to both gets the refusing callbacks.
        if (DDS_XMLExtensionClass *qos = DDS_XMLQos_createClassI(kDeferred[i - 1].tag, self)) {
            return qos;
        }
        if (DDS_XMLExtensionClass *app = DDS_XMLApplication_createClassI(kDeferred[i - 1].tag, self)) {
            return app;
        }
        return DDS_XMLExtensionClass_newI(kDeferred[i - 1].tag, self, kDeferred[i - 1].flag1, 0, nullptr, nothingStart,
                                          nothingEnd, refuseNew, refuseDelete, nullptr);
    }
    if (i == kDeferredCount + 1) {
        return DDS_XMLExtensionClass_newI("configuration_variables", &self->engine, 1, 0, nullptr, nothingStart,
                                          userEnvEnd, userEnvNew, DDS_XMLObject_deleteRecordI<DDS_XMLUserEnv>, nullptr);
    }
    // type_library: the types element's object without a save.
    const DDS_XMLExtensionClass *types = self->type_classes[0];
    // The callbacks are taken from the first type class, so the type classes must exist before
    // this index is reached. registerBuiltins creates them ahead of its loop for that reason.
    return DDS_XMLExtensionClass_newI("type_library", &self->type_params, 1, 0, nullptr, types->onStartTag,
                                      types->onEndTag, types->newObject, types->deleteObject, nullptr);
}

// Works in two phases: the classes are all created first and registered afterwards. A creation
// failure therefore finds nothing in the engine and can delete the classes directly, while a
// registration failure has to take them out of the engine as well.
bool registerBuiltins(DDS_XMLParser *self) {
    static const char *const METHOD_NAME = "DDS_XMLParser_register_builtin_extensions";
    // Zeroed because the cleanup walks the whole array, including entries that a failed creation
    // did not reach.
    DDS_XMLExtensionClass *others[kOtherCount] = {};
    bool ok = DDS_XMLTypeClasses_create(self->type_classes, &self->type_params, true, false);
    for (std::size_t i = 0; ok && i < kOtherCount; ++i) {
        others[i] = createOther(self, i);
        ok = others[i] != nullptr;
    }
    if (!ok) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "XML class extension");
        for (DDS_XMLExtensionClass *cls : others) {
            OVXXMLExtensionClass_delete(cls);
        }
        // Nothing is registered at this point. The call is made for the type classes already
        // created, which it deletes and whose slots it clears.
        unregisterBuiltins(self);
        return false;
    }
    for (std::size_t i = 0; ok && i < kOtherCount; ++i) {
        ok = OVXXMLParser_registerExtensionClass(&self->engine, others[i]);
        if (!ok) {
            DDS_XMLLog_errorI(METHOD_NAME, "Error registering the extension %s", others[i]->tag);
        }
    }
    // This loop takes the first null as the end of the array, so the type classes must fill it
    // without gaps.
    for (int i = 0; ok && self->type_classes[i] != nullptr; ++i) {
        ok = OVXXMLParser_registerExtensionClass(&self->engine, self->type_classes[i]);
        if (!ok) {
            DDS_XMLLog_errorI(METHOD_NAME, "Error registering the extension %s", self->type_classes[i]->tag);
        }
    }
    if (!ok) {
        // The classes registered come back from the engine; the others are
        // deleted here.
        for (DDS_XMLExtensionClass *cls : others) {
            // Taking the tag out first keeps the engine from holding a pointer to a deleted class.
            // The return value is not needed, since cls is the pointer to delete whether or not
            // its registration was reached.
            OVXXMLParser_unregisterExtensionClass(&self->engine, cls->tag);
            OVXXMLExtensionClass_delete(cls);
        }
        // What remains for this call is the type classes; the other tags have just left the engine
        // and are not deleted a second time.
        unregisterBuiltins(self);
    }
    return ok;
}

// Adds a hint after a failed parse if the document declared a version whose text is not exactly
// 7.6.0, so 7.6 also triggers it. The status test keeps failures other than parse errors from
// being blamed on the version. Both facts come from the engine's last parse, so this must run
// before another one starts.
void versionHint(DDS_XMLParser *self) {
    const char *version = OVXXMLParser_getLastXmlVersion(&self->engine);
    if (self->engine.lastStatus == OVX_XML_PARSER_STATUS_PARSE_ERROR && version != nullptr &&
        std::strcmp(version, "7.6.0") != 0) {
        DDS_XMLLog_errorI("DDS_XMLParser_parse",
                          "The version declared in this file ('%s') is different from the version of this library "
                          "('%s'). If these versions are not compatible, that incompatibility could be the cause of "
                          "the parsing error",
                          version, "7.6.0");
    }
}

// For a parser told to ignore default profiles, this clears the root's two pointers to them; the
// profiles themselves are not removed from the tree. The tag is tested before the cast because the
// fields exist only in a DDS_XMLDds.
void afterParse(DDS_XMLParser *self, DDS_XMLObject *root) {
    if (root != nullptr && self->ignore_default_profiles &&
        DDS_XMLTag_equalsIgnoringCaseI(root->extensionClass->tag, "dds")) {
        auto *dds = reinterpret_cast<DDS_XMLDds *>(root);
        dds->defaultQosProfile = nullptr;
        dds->defaultParticipantFactoryProfile = nullptr;
    }
}

// Loads a single URL, or the items of a bracketed group by calling itself. Success with *loaded
// false can mean that there was nothing to load, which is not an error. *rootOut starts as the
// tree passed in, so such a call hands the same tree back. alternative marks an item from inside
// brackets and serves only to silence the warning about a missing file.
DDS_ReturnCode_t parseUrl(DDS_XMLParser *self, DDS_XMLObject **rootOut, bool *loaded, const char **dtd,
                          DDS_Long dtdCount, const std::string &url, DDS_XMLObject *root, bool alternative) {
    static const char *const METHOD_NAME = "DDS_XMLParser_parse_from_url_group";
    *loaded = false;
    *rootOut = root;
    std::size_t first = url.find_first_not_of(" \t");
    if (first != std::string::npos && url[first] == '[') {
        const std::size_t last = url.rfind(']');
        if (last == std::string::npos || last < first) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "malformed url");
            return DDS_RETCODE_ERROR;
        }
        const std::string inner = url.substr(first + 1, last - first - 1);
        std::size_t start = 0;
        while (true) {
            const std::size_t bar = inner.find('|', start);
            const std::string item = inner.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
            // Kept because the nested call may set *rootOut to null when it fails; the tree as it
            // stood before this item is then put back.
            DDS_XMLObject *current = *rootOut;
            bool itemLoaded = false;
            const DDS_ReturnCode_t rc = parseUrl(self, rootOut, &itemLoaded, dtd, dtdCount, item, current, true);
            // An item that exists but is refused or does not parse ends the group with its error.
            // Later alternatives stand in for missing files, not for broken ones.
            if (rc != DDS_RETCODE_OK) {
                DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "load profile");
                *rootOut = current;
                return rc;
            }
            if (itemLoaded) {
                *loaded = true;
                return DDS_RETCODE_OK;
            }
            // The last item was reached and none reported itself loaded. That is still success,
            // with *loaded left false.
            if (bar == std::string::npos) {
                return DDS_RETCODE_OK;
            }
            start = bar + 1;
        }
    }
    const std::size_t fileMark = url.find("file://");
    const std::size_t strMark = url.find("str://\"");
    if (fileMark != std::string::npos || strMark == std::string::npos) {
        std::string name = fileMark != std::string::npos ? url.substr(fileMark + 7) : url;
        // A blank item is skipped as success. A list such as a.xml; ends in an empty group and
        // relies on this.
        if (name.find_first_not_of(" \t") == std::string::npos) {
            return DDS_RETCODE_OK;
        }
        // A path may be quoted or have blanks around it (lists are often
        // written one group per line).
        name = DDS_XMLTrimI(name.c_str());
        // The size test keeps a lone quotation mark, which is both front and back, from counting
        // as a pair. Blanks inside the quotation marks are trimmed as well.
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
            name = DDS_XMLTrimI(name.substr(1, name.size() - 2).c_str());
        }
        // Reached by a quoted path with nothing in it, such as "", which is an error, unlike the
        // blank item above.
        if (name.empty()) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "invalid URL");
            return DDS_RETCODE_ERROR;
        }
        // Checked before parsing because the parse returns null for a missing and for a refused
        // file alike, while here the first is success with nothing loaded and the second is an
        // error.
        const DDS_XMLFileState state = DDS_XMLFile_checkI(name.c_str(), METHOD_NAME, false);
        if (state == DDS_XMLFileState::Missing) {
            // Alternatives that do not exist are expected; a single URL
            // that names no file is worth telling.
            if (!alternative) {
                DDS_XMLLog_warnI(METHOD_NAME, "URL '%s' names no readable file: nothing loaded from it", url.c_str());
            }
            return DDS_RETCODE_OK;
        }
        if (state == DDS_XMLFileState::Refused) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "load profiles");
            *rootOut = nullptr;
            return DDS_RETCODE_ERROR;
        }
        *loaded = true;
        // Calls the guarded entry, so running out of memory inside the parse arrives here as a
        // null result, not as an exception.
        DDS_XMLObject *result = DDS_XMLParser_parse_from_file(self, dtd, dtdCount, name.c_str(), root);
        if (result == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                             fileMark != std::string::npos ? "load profiles" : "Malformed xml url");
            *rootOut = nullptr;
            return DDS_RETCODE_ERROR;
        }
        *rootOut = result;
        return DDS_RETCODE_OK;
    }
    std::string document = url.substr(strMark + 7);
    // Searching from the end finds the closing quotation mark, so the attribute values inside the
    // document can keep theirs. Whatever follows the closing mark is cut off with it.
    const std::size_t quote = document.rfind('"');
    if (quote == std::string::npos) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "Malformed xml url");
        return DDS_RETCODE_ERROR;
    }
    document.erase(quote);
    const char *fragments[] = {document.c_str()};
    DDS_XMLObject *result = DDS_XMLParser_parse_from_string(self, dtd, dtdCount, fragments, 1, root);
    if (result == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "load profile");
        *rootOut = nullptr;
        return DDS_RETCODE_ERROR;
    }
    *rootOut = result;
    return DDS_RETCODE_OK;
}

}  // namespace

// ---- Root element -------------------------------------------------------------------

DDS_XMLTypes *DDS_XMLTypes_newDetachedI();
void DDS_XMLTypes_deleteDetachedI(DDS_XMLTypes *self);

// Creates the dds root together with a separately allocated types object in detached, which the
// root owns. If either cannot be set up, the parts already made are released, the context is
// marked as failed and null is returned.
DDS_XMLObject *DDS_XMLDds_new(const DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr,
                              OVXXMLContext *ctx) {
    auto *self = OVXOsapiHeap_allocateStructure<DDS_XMLDds>("DDS_XMLDds");
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, "DDS_XMLDds_new", OVX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(DDS_XMLDds)));
        ctx->error = 1;
        return nullptr;
    }
    // The two default profile pointers have to start as null, because the getters below return
    // them as they stand.
    std::memset(self, 0, sizeof(*self));
    self->detached = DDS_XMLTypes_newDetachedI();
    // The short circuit initializes the base only once the detached types exist. On failure the
    // base is not finalized, since it was either not reached or not initialized.
    if (self->detached == nullptr ||
        !OVXXMLObject_initialize(&self->base, cls, parent, DDS_XMLAttributeI(attr, "name"), nullptr)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, "DDS_XMLDds_new", OVX_LOG_INIT_FAILURE_s, "XML root object");
        DDS_XMLTypes_deleteDetachedI(self->detached);
        OVXOsapiHeap_freeStructure(self);
        ctx->error = 1;
        return nullptr;
    }
    return &self->base;
}

// Delete callback of the dds class. The structure's memory is released last, because the detached
// types and the base are both reached through it.
void DDS_XMLDds_delete(DDS_XMLObject *object) {
    auto *self = reinterpret_cast<DDS_XMLDds *>(object);
    DDS_XMLTypes_deleteDetachedI(self->detached);
    OVXXMLObject_finalize(&self->base);
    OVXOsapiHeap_freeStructure(self);
}

// Expects a dds root, as the pointer is cast without a tag check. The pointer stored in the root
// is returned, not a copy of the profile; null means that no default is set, which includes the
// case where afterParse cleared it.
extern "C" DDS_C_API DDS_XMLObject *DDS_XMLDds_get_default_qos_profile(const DDS_XMLObject *root) {
    return reinterpret_cast<const DDS_XMLDds *>(root)->defaultQosProfile;
}

// Follows the same rules as the getter above: the root must be a dds element, and the result may
// be null.
extern "C" DDS_C_API DDS_XMLObject *DDS_XMLDds_get_default_participant_factory_profile(const DDS_XMLObject *root) {
    return reinterpret_cast<const DDS_XMLDds *>(root)->defaultParticipantFactoryProfile;
}

// ---- Parser ----------------------------------------------------------------------------

namespace {

// The seven default QoS values: each is initialized, marked and filled
// with its kind's default, in this order.
bool initializeDefaultQos(DDS_XMLParser *self) {
    static const char *const METHOD_NAME = "DDS_XMLParser_initialize";
    if (DDS_DomainParticipantQos_initialize(&self->default_participant_qos) != DDS_RETCODE_OK) {
        DDS_XMLLog_errorI(METHOD_NAME, "Failed to initialize Participant QoS");
        return false;
    }
    // Set as soon as the value is initialized and before its defaults are filled in, so that
    // finalizeDefaultQos also releases a value whose defaults could not be obtained.
    self->default_participant_qos_initialized = DDS_BOOLEAN_TRUE;
    if (DDS_DomainParticipantQos_get_defaultI(&self->default_participant_qos) != DDS_RETCODE_OK) {
        DDS_XMLLog_errorI(METHOD_NAME, "Failed to get Default Participant QoS");
        return false;
    }
    // Does for the other six kinds what is written out above for the participant. The lambda is
    // generic because each kind has its own structure type and its own functions; it raises the
    // flag between the two calls in the same way.
    const auto fill = [&](auto *qos, DDS_Boolean *flag, auto initialize, auto getDefault) {
        if (initialize(qos) != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVX_LOG_INIT_FAILURE_s, "default QoS");
            return false;
        }
        *flag = DDS_BOOLEAN_TRUE;
        return getDefault(qos);
    };
    // The chain stops at the first failure. Kinds after it keep the false flags left by the memset
    // in DDS_XMLParser_initialize_w_params and are passed over on release.
    return fill(&self->default_factory_qos, &self->default_factory_qos_initialized,
                DDS_DomainParticipantFactoryQos_initialize,
                [](DDS_DomainParticipantFactoryQos *q) {
                    // This getter's call yields no result to test, so the wrapper returns true to
                    // fit the chain; the subscriber's is wrapped the same way.
                    DDS_DomainParticipantFactoryQos_get_defaultI(q);
                    return true;
                }) &&
           fill(&self->default_topic_qos, &self->default_topic_qos_initialized, DDS_TopicQos_initialize,
                [](DDS_TopicQos *q) { return DDS_TopicQos_get_defaultI(q) == DDS_RETCODE_OK; }) &&
           fill(&self->default_publisher_qos, &self->default_publisher_qos_initialized, DDS_PublisherQos_initialize,
                [](DDS_PublisherQos *q) { return DDS_PublisherQos_get_defaultI(q) == DDS_RETCODE_OK; }) &&
           fill(&self->default_subscriber_qos, &self->default_subscriber_qos_initialized, DDS_SubscriberQos_initialize,
                [](DDS_SubscriberQos *q) {
                    DDS_SubscriberQos_get_defaultI(q);
                    return true;
                }) &&
           fill(&self->default_datawriter_qos, &self->default_datawriter_qos_initialized, DDS_DataWriterQos_initialize,
                [](DDS_DataWriterQos *q) { return DDS_DataWriterQos_get_defaultI(q) == DDS_RETCODE_OK; }) &&
           fill(&self->default_datareader_qos, &self->default_datareader_qos_initialized, DDS_DataReaderQos_initialize,
                [](DDS_DataReaderQos *q) { return DDS_DataReaderQos_get_defaultI(q) == DDS_RETCODE_OK; });
}

void finalizeDefaultQos(DDS_XMLParser *self) {
    // The flag alone decides whether a value is finalized. The function can therefore run on a set
    // that was only partly initialized, and it finds nothing to do when called again.
    const auto release = [](auto *qos, DDS_Boolean *flag, auto finalize) {
        if (*flag) {
            finalize(qos);
            *flag = DDS_BOOLEAN_FALSE;
        }
    };
    release(&self->default_participant_qos, &self->default_participant_qos_initialized,
            DDS_DomainParticipantQos_finalize);
    release(&self->default_factory_qos, &self->default_factory_qos_initialized,
            DDS_DomainParticipantFactoryQos_finalize);
    release(&self->default_topic_qos, &self->default_topic_qos_initialized, DDS_TopicQos_finalize);
    release(&self->default_publisher_qos, &self->default_publisher_qos_initialized, DDS_PublisherQos_finalize);
    release(&self->default_subscriber_qos, &self->default_subscriber_qos_initialized, DDS_SubscriberQos_finalize);
    release(&self->default_datawriter_qos, &self->default_datawriter_qos_initialized, DDS_DataWriterQos_finalize);
    release(&self->default_datareader_qos, &self->default_datareader_qos_initialized, DDS_DataReaderQos_finalize);
}

// Releases what an initialized parser holds; the engine goes last.
void finalizeParser(DDS_XMLParser *self) {
    // Has to run while the engine is still alive, because the classes are fetched back from it.
    unregisterBuiltins(self);
    finalizeDefaultQos(self);
    freeDirectory(self);
    DDS_XMLFileInfoList_delete(self->file_info_list);
    self->file_info_list = nullptr;
    // type_params holds a second pointer to the list just deleted, so both are cleared.
    self->type_params.fileInfoList = nullptr;
    OVXXMLParser_finalize(&self->engine);
}

}  // namespace

// Sets up the engine, the default QoS values, the list of included files and the builtin classes
// in that order, and undoes the work on failure, so a false result needs no finalize call. The
// memory is zeroed without a look at its contents: calling this on a live parser would lose
// everything it owns, which DDS_XMLParser_initialize prevents with its check.
bool DDS_XMLParser_initialize_w_params(DDS_XMLParser *self, bool ignoreDefaultProfiles) {
    static const char *const METHOD_NAME = "DDS_XMLParser_initialize";
    std::memset(static_cast<void *>(self), 0, sizeof(*self));
    if (!OVXXMLParser_initialize(&self->engine)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVX_LOG_INIT_FAILURE_s, "parser");
        // Returns without finalizeParser, which would need an initialized engine to unregister the
        // classes from.
        return false;
    }
    self->ignore_default_profiles = ignoreDefaultProfiles ? 1 : 0;
    bool ok = initializeDefaultQos(self);
    // 2147483647 is the largest signed 32-bit value; it serves as the length of strings and
    // sequences that have no bound.
    self->type_params.unboundedStringLength = 2147483647;
    self->type_params.unboundedSequenceLength = 2147483647;
    // This pointer and the next lead into the parser itself, as does the engine pointer kept by
    // configuration_variables. An initialized parser must therefore not be moved or copied byte by
    // byte.
    self->type_params.includeDirectories = self->include_directories;
    self->type_params.classes = self->type_classes;
    if (ok) {
        self->file_info_list = DDS_XMLFileInfoList_new();
        self->type_params.fileInfoList = self->file_info_list;
        if (self->file_info_list == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s,
                             "XML include file info list");
            ok = false;
        }
    }
    if (ok) {
        try {
            ok = registerBuiltins(self);
        } catch (...) {
            unregisterBuiltins(self);
            ok = false;
        }
        if (!ok) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVX_LOG_ANY_s,
                             "Error registering builtin XML extensions");
        }
    }
    if (!ok) {
        // Can handle a half-built parser because the memset left the flags and pointers of the
        // steps not reached at zero.
        finalizeParser(self);
    }
    return ok;
}

// Returns a heap parser that the caller releases with DDS_XMLParser_delete, or null. A failed
// initialization has already cleaned up after itself, so only the structure is freed here.
DDS_XMLParser *DDS_XMLParser_new_w_params(bool ignoreDefaultProfiles) {
    auto *self = OVXOsapiHeap_allocateStructure<DDS_XMLParser>("DDS_XMLParser");
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, "DDS_XMLParser_new", OVX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(DDS_XMLParser)));
        return nullptr;
    }
    if (!DDS_XMLParser_initialize_w_params(self, ignoreDefaultProfiles)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, "DDS_XMLParser_new", OVX_LOG_INIT_FAILURE_s, "parser");
        OVXOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

extern "C" DDS_C_API DDS_XMLParser *DDS_XMLParser_new(void) { return DDS_XMLParser_new_w_params(false); }

extern "C" DDS_C_API DDS_Boolean DDS_XMLParser_initialize(DDS_XMLParser *self) {
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, "DDS_XMLParser_initialize", DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    // A second call leaves a live parser as it is and reports success. The check reads the engine
    // before anything is written to it, so the structure must already hold defined contents.
    if (OVXXMLParser_isInitialized(&self->engine)) {
        return DDS_BOOLEAN_TRUE;
    }
    return DDS_XMLParser_initialize_w_params(self, false) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

extern "C" DDS_C_API void DDS_XMLParser_finalize(DDS_XMLParser *self) {
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, "DDS_XMLParser_finalize", DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    // A parser that is not initialized is passed over, since finalizeParser works through the
    // engine.
    if (OVXXMLParser_isInitialized(&self->engine)) {
        finalizeParser(self);
    }
}

// Meant for parsers from DDS_XMLParser_new or DDS_XMLParser_new_w_params, because the structure
// itself is freed too. A parser that lives inside another object or on the stack needs
// DDS_XMLParser_finalize instead.
extern "C" DDS_C_API void DDS_XMLParser_delete(DDS_XMLParser *self) {
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, "DDS_XMLParser_delete", DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    DDS_XMLParser_finalize(self);
    OVXOsapiHeap_freeStructure(self);
}

extern "C" DDS_C_API DDS_Boolean DDS_XMLParser_register_extension_class(DDS_XMLParser *self,
                                                                        DDS_XMLExtensionClass *extension) {
    static const char *const METHOD_NAME = "DDS_XMLParser_register_extension_class";
    if (self == nullptr || extension == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "extension");
        return DDS_BOOLEAN_FALSE;
    }
    // A class that the engine turns down is not deleted here, so after a false result its release
    // is still up to the caller.
    if (!OVXXMLParser_registerExtensionClass(&self->engine, extension)) {
        DDS_XMLLog_errorI(METHOD_NAME, "Error registering extension");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

extern "C" DDS_C_API DDS_XMLExtensionClass *DDS_XMLParser_unregister_extension_class(DDS_XMLParser *self,
                                                                                     const char *tagName) {
    static const char *const METHOD_NAME = "DDS_XMLParser_unregister_extension_class";
    if (self == nullptr || tagName == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "tagName");
        return nullptr;
    }
    // The type classes stay: included files are read with them.
    for (DDS_XMLExtensionClass *typeClass : self->type_classes) {
        // The array would also keep its pointer to a class that the caller may go on to delete,
        // and unregisterBuiltins would then delete it again. The caller gets null, the same answer
        // as for a bad parameter.
        if (typeClass != nullptr && DDS_XMLTag_equalsIgnoringCaseI(typeClass->tag, tagName)) {
            return nullptr;
        }
    }
    // Other builtin tags can be taken out this way. Their class has then left the engine, so the
    // parser's own cleanup does not find it and its release passes to the caller.
    return OVXXMLParser_unregisterExtensionClass(&self->engine, tagName);
}

// Parses a document given as xml_count text fragments, with root as the existing tree or null. The
// engine does the reading; this function checks the arguments, resets what an earlier file left
// behind and applies the default profile rule to the result.
static DDS_XMLObject *DDS_XMLParser_parse_from_string_unguardedI(DDS_XMLParser *self, const char **dtd_str,
                                                                 DDS_Long dtd_count, const char **xml_str,
                                                                 DDS_Long xml_count, DDS_XMLObject *root) {
    static const char *const METHOD_NAME = "DDS_XMLParser_parse_from_string";
    if (self == nullptr || xml_str == nullptr || xml_count <= 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    // A count of 0 selects the builtin DTD, and dtd_str may then be null. Any other count needs
    // the fragments.
    if (dtd_count != 0 && dtd_str == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "dtd_str");
        return nullptr;
    }
    // Text has no directory of its own. Both records of the previous file's directory are cleared,
    // as they would otherwise still describe a file unrelated to this text.
    freeDirectory(self);
    self->type_params.currentDirectory[0] = '\0';
    DDS_XMLBaseDeferral::noteDocument(nullptr);
    DDS_XMLObject *result = OVXXMLParser_parseFromString(&self->engine, dtd_count != 0 ? dtd_str : DDS_XML_DTD,
                                                         dtd_count != 0 ? dtd_count : DDS_XML_DTD_FRAGMENT_COUNT,
                                                         xml_str, xml_count, root, nullptr);
    if (result == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVX_LOG_ANY_s, "Error parsing string");
        // Called straight after the failure, while the engine's last status and version still
        // belong to this document.
        versionHint(self);
        return nullptr;
    }
    afterParse(self, result);
    return result;
}

// Parses one file with its directory as the first include directory. The checks come before any
// state is touched, so a bad argument or an unreadable file leaves the parser's record of the
// previous file as it was. After them the directory, the file list and the document name are
// replaced, and only then does the engine start.
static DDS_XMLObject *DDS_XMLParser_parse_from_file_unguardedI(DDS_XMLParser *self, const char **dtd_str,
                                                               DDS_Long dtd_count, const char *file_name,
                                                               DDS_XMLObject *root) {
    static const char *const METHOD_NAME = "DDS_XMLParser_parse_from_file";
    if (self == nullptr || file_name == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    if (dtd_count != 0 && dtd_str == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "dtd_str");
        return nullptr;
    }
    // Anything but Readable is an error here, a missing file included. parseUrl makes its own
    // check beforehand so that it can treat a missing file as nothing to load.
    if (DDS_XMLFile_checkI(file_name, METHOD_NAME, true) != DDS_XMLFileState::Readable) {
        DDS_XMLLog_errorI(METHOD_NAME, "Failed to parse File: %s", file_name);
        return nullptr;
    }
    freeDirectory(self);
    DDS_XMLLog_statusI(METHOD_NAME, "Loading file: %s", file_name);
    const std::string directory = DDS_XMLPath_directoryI(file_name);
    if (!directory.empty()) {
        // The allocation is given the length without the terminator, while the memcpy takes size()
        // + 1 bytes to include it. The parser owns the copy once it is in slot 0, so a failure in
        // a later step leaves it for the next freeDirectory.
        char *copy = OVXOsapiHeap_allocateString(directory.size());
        if (copy == nullptr) {
            DDS_XMLLog_errorI(METHOD_NAME, "Failed to allocate include path (%lu bytes)",
                              static_cast<unsigned long>(directory.size()));
            return nullptr;
        }
        std::memcpy(copy, directory.c_str(), directory.size() + 1);
        self->include_directories[0] = copy;
    }
    // The list is restarted for each top-level file, and the file itself is entered before the
    // parse begins, so entries of an earlier document do not carry over.
    DDS_XMLFileInfoList_clear(self->file_info_list);
    bool listed = false;
    DDS_XMLFileInfo *record = DDS_XMLFileInfoList_assertFile(self->file_info_list, &listed, file_name);
    if (record == nullptr) {
        DDS_XMLLog_errorI(METHOD_NAME, "Failed to assert file into XML file info list");
        return nullptr;
    }
    DDS_XMLBaseDeferral::noteDocument(file_name);
    std::snprintf(self->type_params.currentDirectory, sizeof(self->type_params.currentDirectory), "%s",
                  directory.c_str());
    DDS_XMLObject *result =
        OVXXMLParser_parseFromFile(&self->engine, dtd_count != 0 ? dtd_str : DDS_XML_DTD,
                                   dtd_count != 0 ? dtd_count : DDS_XML_DTD_FRAGMENT_COUNT, file_name, root, nullptr);
    if (result == nullptr) {
        DDS_XMLLog_errorI(METHOD_NAME, "Failed to parse File: %s", file_name);
        versionHint(self);
        return nullptr;
    }
    afterParse(self, result);
    return result;
}

// Loads one group: a single URL or alternatives in brackets. DDS_RETCODE_OK does not promise that
// anything was loaded, since a missing file is not an error. The pointer arguments are checked
// before parseUrl, which writes through both output pointers at once.
DDS_ReturnCode_t DDS_XMLParser_parse_from_url_group(DDS_XMLParser *self, DDS_XMLObject **root_out, bool *loaded,
                                                    const char **dtd_str, DDS_Long dtd_count, const char *url_group,
                                                    DDS_XMLObject *root) {
    if (root_out == nullptr || loaded == nullptr || url_group == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, "DDS_XMLParser_parse_from_url_group", DDS_LOG_BAD_PARAMETER_s,
                         root_out == nullptr ? "root_out" : (loaded == nullptr ? "loaded" : "url_group"));
        return DDS_RETCODE_BAD_PARAMETER;
    }
    try {
        return parseUrl(self, root_out, loaded, dtd_str, dtd_count, url_group, root, false);
    } catch (const std::bad_alloc &) {
        // Raised by the strings that parseUrl builds itself; the file and string entries it calls
        // have guards of their own. *root_out is set back so that the caller still holds the tree
        // it passed in.
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, "DDS_XMLParser_parse_from_url_group", OVX_LOG_ANY_FAILURE_s,
                         "out of resources: url list");
        *root_out = root;
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
}

// Loads groups separated by semicolons, each into the tree left by the one before. The list
// a.xml;[b.xml|c.xml] is cut at position 5, and the tree from a.xml becomes the root for the
// bracketed group. If root is null and nothing gets loaded, the result is null although no group
// failed.
static DDS_XMLObject *DDS_XMLParser_parse_from_url_list_unguardedI(DDS_XMLParser *self, const char **dtd_str,
                                                                   DDS_Long dtd_count, const char *url_list,
                                                                   DDS_XMLObject *root) {
    if (url_list == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, "DDS_XMLParser_parse_from_url_list", DDS_LOG_BAD_PARAMETER_s,
                         "url_list");
        return nullptr;
    }
    std::string list(url_list);
    DDS_XMLObject *current = root;
    std::size_t start = 0;
    while (true) {
        const std::size_t semi = list.find(';', start);
        const std::string group = list.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
        DDS_XMLObject *next = current;
        bool loaded = false;
        if (DDS_XMLParser_parse_from_url_group(self, &next, &loaded, dtd_str, dtd_count, group.c_str(), current) !=
            DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, "DDS_XMLParser_parse_from_url_list", OVX_LOG_ANY_FAILURE_s,
                             "load profiles form url group");
            // A tree the caller passed stays the caller's; one that the
            // earlier groups started is nobody's once the list fails.
            DDS_XMLObject *built = next != nullptr ? next : current;
            // A null root means that any tree present was started by this call, and that is the
            // one case in which it is freed.
            if (root == nullptr && built != nullptr) {
                OVXXMLParser_freeDOM(&self->engine, built);
            }
            return nullptr;
        }
        // After a successful group next is null only if there was no tree yet and none was made.
        // current is null then too, so no tree is lost.
        if (next != nullptr) {
            current = next;
        }
        if (semi == std::string::npos) {
            return current;
        }
        start = semi + 1;
    }
}

extern "C" DDS_C_API const char *DDS_XMLParser_get_last_xml_version(const DDS_XMLParser *self) {
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, "DDS_XMLParser_get_last_xml_version", DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    // Returns the engine's pointer unchanged. It can be null, which versionHint tests for before
    // it compares.
    return OVXXMLParser_getLastXmlVersion(&self->engine);
}

extern "C" DDS_C_API void DDS_XMLParser_free_dom(DDS_XMLParser *self, DDS_XMLObject *root) {
    if (root == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, "DDS_XMLParser_free_dom", DDS_LOG_BAD_PARAMETER_s, "DOM");
        return;
    }
    // A null parser is accepted and passed on as a null engine, whereas a null root is logged as a
    // bad parameter.
    OVXXMLParser_freeDOM(self != nullptr ? &self->engine : nullptr, root);
}

namespace {

// The DTD fragments a string sequence holds: count 0 for the builtin DTD,
// -1 for a sequence that cannot be used.
DDS_Long dtdOf(DDS_StringSeq *dtd, const char ***fragments) {
    *fragments = nullptr;
    // The result follows the count rule of the parse functions: an empty sequence gives 0 with
    // null fragments, which selects the builtin DTD there.
    const DDS_Long length = DDS_StringSeq_get_length(dtd);
    if (length < 0) {
        DDS_XMLLog_errorI("DDS_XMLParser_parseFromStringProfileDtd",
                          "Bad parameter: Length of string_profile_dtd (%u) exceeds %u.", static_cast<unsigned>(length),
                          2147483647u);
        return -1;
    }
    if (length == 0) {
        return 0;
    }
    *fragments = const_cast<const char **>(DDS_StringSeq_get_contiguous_buffer(dtd));
    // The fragments are the sequence's own buffer, so the sequence must stay alive and unchanged
    // until the parse returns. A null buffer for a sequence that is not empty becomes -1.
    return *fragments != nullptr ? length : -1;
}

}  // namespace

DDS_XMLObject *DDS_XMLParser_parseFromStringProfileDtdAndString(DDS_XMLParser *self, DDS_StringSeq *string_profile_dtd,
                                                                const char **xml_str, DDS_Long xml_count,
                                                                DDS_XMLObject *root) {
    const char **dtd = nullptr;
    // A null sequence counts as an empty one. Since dtdOf has already turned an unusable sequence
    // into -1, the parse below receives either 0 or a count with matching fragments.
    const DDS_Long count = string_profile_dtd != nullptr ? dtdOf(string_profile_dtd, &dtd) : 0;
    if (count < 0) {
        return nullptr;
    }
    return DDS_XMLParser_parse_from_string(self, dtd, count, xml_str, xml_count, root);
}

DDS_XMLObject *DDS_XMLParser_parseFromStringProfileDtdAndFile(DDS_XMLParser *self, DDS_StringSeq *string_profile_dtd,
                                                              const char *file_name, DDS_XMLObject *root) {
    const char **dtd = nullptr;
    // Chooses the DTD in the same way as the string version; an unusable sequence returns null
    // before the file is looked at.
    const DDS_Long count = string_profile_dtd != nullptr ? dtdOf(string_profile_dtd, &dtd) : 0;
    if (count < 0) {
        return nullptr;
    }
    return DDS_XMLParser_parse_from_file(self, dtd, count, file_name, root);
}

// Entry points: memory exhaustion becomes a failure, never an exception.

extern "C" DDS_C_API DDS_XMLObject *DDS_XMLParser_parse_from_string(DDS_XMLParser *self, const char **dtd_str,
                                                                    DDS_Long dtd_count, const char **xml_str,
                                                                    DDS_Long xml_count, DDS_XMLObject *root) {
    // The null passed here is the result when the guard catches an exception, which must not cross
    // the extern "C" boundary. The lambda refers to the parameters by reference, so it may run
    // only while this call is active.
    return DDS_XMLGuardI("DDS_XMLParser_parse_from_string", static_cast<DDS_XMLObject *>(nullptr), [&] {
        return DDS_XMLParser_parse_from_string_unguardedI(self, dtd_str, dtd_count, xml_str, xml_count, root);
    });
}

extern "C" DDS_C_API DDS_XMLObject *DDS_XMLParser_parse_from_file(DDS_XMLParser *self, const char **dtd_str,
                                                                  DDS_Long dtd_count, const char *file_name,
                                                                  DDS_XMLObject *root) {
    // parseUrl loads its files through this entry too, so a failure in one file of a list reaches
    // it as null and is logged with the URL errors.
    return DDS_XMLGuardI("DDS_XMLParser_parse_from_file", static_cast<DDS_XMLObject *>(nullptr), [&] {
        return DDS_XMLParser_parse_from_file_unguardedI(self, dtd_str, dtd_count, file_name, root);
    });
}

extern "C" DDS_C_API DDS_XMLObject *DDS_XMLParser_parse_from_url_list(DDS_XMLParser *self, const char **dtd_str,
                                                                      DDS_Long dtd_count, const char *url_list,
                                                                      DDS_XMLObject *root) {
    // Covers the strings made while the list is cut into groups; the work on each group has its
    // own handler in DDS_XMLParser_parse_from_url_group.
    return DDS_XMLGuardI("DDS_XMLParser_parse_from_url_list", static_cast<DDS_XMLObject *>(nullptr), [&] {
        return DDS_XMLParser_parse_from_url_list_unguardedI(self, dtd_str, dtd_count, url_list, root);
    });
}

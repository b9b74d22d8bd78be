// The DDS-level XML parser: registers the element classes, loads documents
// from strings, files and URL lists into one tree under a dds root, and the
// root and configuration-variable elements.
#include <cstdio>
#include <cstring>

#include "src/xml/XmlInternal.h"

namespace {

// Elements whose classes other parts of the library supply; until one
// registers its own class, an element of such a tag is refused.
struct DeferredClass {
    const char *tag;
    bool flag1;
};

constexpr DeferredClass kDeferred[] = {
    {"qos_library", true}, {"participant_qos", false}, {"domain_participant_qos", false},
    {"topic_qos", false}, {"publisher_qos", false}, {"subscriber_qos", false}, {"writer_qos", false},
    {"datawriter_qos", false}, {"reader_qos", false}, {"datareader_qos", false}, {"qos_profile", false},
    {"participant_factory_qos", false}, {"domain_library", true}, {"domain", false}, {"register_type", false},
    {"topic", false}, {"domain_participant_library", true}, {"participant_library", false},
    {"application", false}, {"domain_participant", false}, {"publisher", false}, {"subscriber", false},
    {"data_writer", false}, {"data_reader", false},
};

constexpr std::size_t kDeferredCount = sizeof(kDeferred) / sizeof(kDeferred[0]);

DDS_XMLObject *refuseNew(const DDS_XMLExtensionClass *cls, DDS_XMLObject *, const char **, OVXXMLContext *ctx) {
    DDS_XMLLog_parseErrorI(ctx, "DDS_XMLParser_parse", "element '%s' is not supported yet", cls->tag);
    return nullptr;
}

void refuseDelete(DDS_XMLObject *) {}
void nothingStart(DDS_XMLObject *, const char *, const char **, OVXXMLContext *) {}
void nothingEnd(DDS_XMLObject *, const char *, const char *, OVXXMLContext *) {}

// ---- configuration_variables ---------------------------------------------

struct DDS_XMLUserEnv {
    DDS_XMLObject base;
    bool hasName;
    std::string name;
    bool hasValue;
    std::string value;
};

DDS_XMLObject *userEnvNew(const DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr,
                          OVXXMLContext *ctx) {
    auto *self = OVXOsapiHeap_new<DDS_XMLUserEnv>("DDS_XMLUserEnv");
    if (self == nullptr || !OVXXMLObject_initialize(&self->base, cls, parent, DDS_XMLAttributeI(attr, "name"), nullptr)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, "DDS_XMLUserEnv_new", OVX_LOG_INIT_FAILURE_s, "DDS_XMLUserEnv");
        OVXOsapiHeap_delete(self);
        ctx->error = 1;
        return nullptr;
    }
    return &self->base;
}

void userEnvDelete(DDS_XMLObject *object) {
    auto *self = reinterpret_cast<DDS_XMLUserEnv *>(object);
    OVXXMLObject_finalize(&self->base);
    OVXOsapiHeap_delete(self);
}

void userEnvEnd(DDS_XMLObject *object, const char *tag, const char *text, OVXXMLContext *ctx) {
    const char *method = "DDS_XMLUserEnv_onEndTag";
    auto *self = reinterpret_cast<DDS_XMLUserEnv *>(object);
    if (OVXXMLObject_tagEquals(tag, "name")) {
        if (text == nullptr || text[0] == '\0') {
            DDS_XMLLog_parseErrorI(ctx, method, "name cannot be empty");
            return;
        }
        self->name = text;
        self->hasName = true;
    } else if (OVXXMLObject_tagEquals(tag, "value")) {
        self->value = text != nullptr ? text : "";
        self->hasValue = true;
    } else if (OVXXMLObject_tagEquals(tag, "element")) {
        if (self->hasName && !self->name.empty()) {
            auto *engine = static_cast<OVXXMLParser *>(object->extensionClass->userData);
            if (!OVXXMLParser_addUserEnvironmentVariable(engine, self->name.c_str(),
                                                         self->hasValue ? self->value.c_str() : "")) {
                DDS_XMLLog_parseErrorI(ctx, method, "copy value");
                return;
            }
        }
        self->name.clear();
        self->value.clear();
        self->hasName = self->hasValue = false;
    }
}

void freeDirectory(DDS_XMLParser *self);

}  // namespace

struct DDS_XMLParser {
    OVXXMLParser engine;
    DDS_XMLExtensionClass *typeClasses[DDS_XML_TYPE_CLASS_COUNT + 1];
    // Directory of the file being loaded, then the end of the include list.
    const char *includeDirectories[2];
    DDS_XMLFileInfoList *fileInfoList;
    DDS_XMLTypeCodeParserParams params;
    bool ignoreDefaultProfiles;
    std::vector<DDS_XMLExtensionClass *> otherClasses;
};

namespace {

void freeDirectory(DDS_XMLParser *self) {
    OVXOsapiHeap_freeString(const_cast<char *>(self->includeDirectories[0]));
    self->includeDirectories[0] = nullptr;
}

void unregisterBuiltins(DDS_XMLParser *self) {
    for (DDS_XMLExtensionClass *&cls : self->otherClasses) {
        OVXXMLParser_unregisterExtensionClass(&self->engine, cls->tag);
        OVXXMLExtensionClass_delete(cls);
    }
    self->otherClasses.clear();
    for (DDS_XMLExtensionClass *&cls : self->typeClasses) {
        if (cls != nullptr) {
            OVXXMLParser_unregisterExtensionClass(&self->engine, cls->tag);
            OVXXMLExtensionClass_delete(cls);
            cls = nullptr;
        }
    }
}

bool registerBuiltins(DDS_XMLParser *self) {
    const char *method = "DDS_XMLParser_register_builtin_extensions";
    auto add = [&](DDS_XMLExtensionClass *cls) {
        if (cls == nullptr) {
            return false;
        }
        self->otherClasses.push_back(cls);
        return true;
    };
    bool ok = add(DDS_XMLExtensionClass_newI("dds", nullptr, 0, 1, nullptr, nothingStart, nothingEnd, DDS_XMLDds_new,
                                             DDS_XMLDds_delete, DDS_XMLDds_save));
    for (std::size_t i = 0; ok && i < kDeferredCount; ++i) {
        ok = add(DDS_XMLExtensionClass_newI(kDeferred[i].tag, self, kDeferred[i].flag1, 0, nullptr, nothingStart,
                                            nothingEnd, refuseNew, refuseDelete, nullptr));
    }
    ok = ok && add(DDS_XMLExtensionClass_newI("configuration_variables", &self->engine, 1, 0, nullptr, nothingStart,
                                              userEnvEnd, userEnvNew, userEnvDelete, nullptr));
    ok = ok && DDS_XMLTypeClasses_create(self->typeClasses, &self->params, true, false);
    // type_library: the types element's object without a save.
    DDS_XMLExtensionClass *types = ok ? self->typeClasses[0] : nullptr;
    ok = ok && add(DDS_XMLExtensionClass_newI("type_library", &self->params, 1, 0, nullptr, types->onStartTag,
                                              types->onEndTag, types->newObject, types->deleteObject, nullptr));
    if (!ok) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, method, OVX_LOG_CREATION_FAILURE_s, "XML class extension");
        unregisterBuiltins(self);
        return false;
    }
    for (DDS_XMLExtensionClass *cls : self->otherClasses) {
        if (!OVXXMLParser_registerExtensionClass(&self->engine, cls)) {
            DDS_XMLLog_errorI(method, "Error registering the extension %s", cls->tag);
            ok = false;
        }
    }
    for (int i = 0; ok && self->typeClasses[i] != nullptr; ++i) {
        if (!OVXXMLParser_registerExtensionClass(&self->engine, self->typeClasses[i])) {
            DDS_XMLLog_errorI(method, "Error registering the extension %s", self->typeClasses[i]->tag);
            ok = false;
        }
    }
    if (!ok) {
        unregisterBuiltins(self);
    }
    return ok;
}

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

void afterParse(DDS_XMLParser *self, DDS_XMLObject *root) {
    if (root != nullptr && self->ignoreDefaultProfiles && OVXXMLObject_tagEquals(root->extensionClass->tag, "dds")) {
        auto *dds = reinterpret_cast<DDS_XMLDds *>(root);
        dds->defaultQosProfile = nullptr;
        dds->defaultParticipantFactoryProfile = nullptr;
    }
}

bool fileOpens(const char *name) {
    FILE *f = std::fopen(name, "rb");
    if (f == nullptr) {
        return false;
    }
    std::fclose(f);
    return true;
}

DDS_ReturnCode_t parseUrl(DDS_XMLParser *self, DDS_XMLObject **rootOut, bool *loaded, const char **dtd,
                          DDS_Long dtdCount, const std::string &url, DDS_XMLObject *root, bool alternative) {
    const char *method = "DDS_XMLParser_parse_from_url_group";
    *loaded = false;
    *rootOut = root;
    std::size_t first = url.find_first_not_of(" \t");
    if (first != std::string::npos && url[first] == '[') {
        const std::size_t last = url.rfind(']');
        if (last == std::string::npos || last < first) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, method, OVX_LOG_ANY_FAILURE_s, "malformed url");
            return DDS_RETCODE_ERROR;
        }
        const std::string inner = url.substr(first + 1, last - first - 1);
        std::size_t start = 0;
        while (true) {
            const std::size_t bar = inner.find('|', start);
            const std::string item = inner.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
            DDS_XMLObject *current = *rootOut;
            bool itemLoaded = false;
            const DDS_ReturnCode_t rc = parseUrl(self, rootOut, &itemLoaded, dtd, dtdCount, item, current, true);
            if (rc != DDS_RETCODE_OK) {
                DDSLog_exception(DDS_SUBMODULE_MASK_XML, method, OVX_LOG_ANY_FAILURE_s, "load profile");
                *rootOut = current;
                return rc;
            }
            if (itemLoaded) {
                *loaded = true;
                return DDS_RETCODE_OK;
            }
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
        if (name.find_first_not_of(" \t") == std::string::npos) {
            return DDS_RETCODE_OK;
        }
        if (!fileOpens(name.c_str())) {
            // Alternatives that do not exist are expected; a single URL
            // that names no file is worth telling.
            if (!alternative) {
                DDS_XMLLog_warnI(method, "URL '%s' names no readable file: nothing loaded from it", url.c_str());
            }
            return DDS_RETCODE_OK;
        }
        *loaded = true;
        DDS_XMLObject *result = DDS_XMLParser_parse_from_file(self, dtd, dtdCount, name.c_str(), root);
        if (result == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, method, OVX_LOG_ANY_FAILURE_s,
                             fileMark != std::string::npos ? "load profiles" : "Malformed xml url");
            *rootOut = nullptr;
            return DDS_RETCODE_ERROR;
        }
        *rootOut = result;
        return DDS_RETCODE_OK;
    }
    std::string document = url.substr(strMark + 7);
    const std::size_t quote = document.rfind('"');
    if (quote == std::string::npos) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, method, OVX_LOG_ANY_FAILURE_s, "Malformed xml url");
        return DDS_RETCODE_ERROR;
    }
    document.erase(quote);
    const char *fragments[] = {document.c_str()};
    DDS_XMLObject *result = DDS_XMLParser_parse_from_string(self, dtd, dtdCount, fragments, 1, root);
    if (result == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, method, OVX_LOG_ANY_FAILURE_s, "load profile");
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

DDS_XMLObject *DDS_XMLDds_new(const DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr,
                              OVXXMLContext *ctx) {
    auto *self = OVXOsapiHeap_allocateStructure<DDS_XMLDds>("DDS_XMLDds");
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, "DDS_XMLDds_new", OVX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(DDS_XMLDds)));
        ctx->error = 1;
        return nullptr;
    }
    std::memset(self, 0, sizeof(*self));
    self->detached = DDS_XMLTypes_newDetachedI();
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

void DDS_XMLDds_delete(DDS_XMLObject *object) {
    auto *self = reinterpret_cast<DDS_XMLDds *>(object);
    DDS_XMLTypes_deleteDetachedI(self->detached);
    OVXXMLObject_finalize(&self->base);
    OVXOsapiHeap_freeStructure(self);
}

extern "C" DDS_C_API DDS_XMLObject *DDS_XMLDds_get_default_qos_profile(const DDS_XMLObject *root) {
    return reinterpret_cast<const DDS_XMLDds *>(root)->defaultQosProfile;
}

extern "C" DDS_C_API DDS_XMLObject *DDS_XMLDds_get_default_participant_factory_profile(const DDS_XMLObject *root) {
    return reinterpret_cast<const DDS_XMLDds *>(root)->defaultParticipantFactoryProfile;
}

// ---- Parser ----------------------------------------------------------------------------

DDS_XMLParser *DDS_XMLParser_new_w_params(bool ignoreDefaultProfiles) {
    auto *self = OVXOsapiHeap_new<DDS_XMLParser>("DDS_XMLParser");
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, "DDS_XMLParser_new", OVX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(DDS_XMLParser)));
        return nullptr;
    }
    bool ok = OVXXMLParser_initialize(&self->engine);
    self->ignoreDefaultProfiles = ignoreDefaultProfiles;
    self->params.unboundedStringLength = 2147483647;
    self->params.unboundedSequenceLength = 2147483647;
    self->params.includeDirectories = self->includeDirectories;
    self->params.classes = self->typeClasses;
    self->fileInfoList = ok ? DDS_XMLFileInfoList_new() : nullptr;
    self->params.fileInfoList = self->fileInfoList;
    try {
        ok = ok && self->fileInfoList != nullptr && registerBuiltins(self);
    } catch (...) {
        unregisterBuiltins(self);
        ok = false;
    }
    if (!ok) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, "DDS_XMLParser_new", OVX_LOG_INIT_FAILURE_s, "parser");
        DDS_XMLFileInfoList_delete(self->fileInfoList);
        OVXXMLParser_finalize(&self->engine);
        OVXOsapiHeap_delete(self);
        return nullptr;
    }
    return self;
}

extern "C" DDS_C_API DDS_XMLParser *DDS_XMLParser_new(void) {
    return DDS_XMLParser_new_w_params(false);
}

extern "C" DDS_C_API void DDS_XMLParser_delete(DDS_XMLParser *self) {
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, "DDS_XMLParser_delete", DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    unregisterBuiltins(self);
    freeDirectory(self);
    DDS_XMLFileInfoList_delete(self->fileInfoList);
    OVXXMLParser_finalize(&self->engine);
    OVXOsapiHeap_delete(self);
}

extern "C" DDS_C_API DDS_Boolean DDS_XMLParser_register_extension_class(DDS_XMLParser *self,
                                                                       DDS_XMLExtensionClass *extension) {
    const char *method = "DDS_XMLParser_register_extension_class";
    if (self == nullptr || extension == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, method, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "extension");
        return DDS_BOOLEAN_FALSE;
    }
    if (!OVXXMLParser_registerExtensionClass(&self->engine, extension)) {
        DDS_XMLLog_errorI(method, "Error registering extension");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

extern "C" DDS_C_API DDS_XMLExtensionClass *DDS_XMLParser_unregister_extension_class(DDS_XMLParser *self,
                                                                                    const char *tagName) {
    const char *method = "DDS_XMLParser_unregister_extension_class";
    if (self == nullptr || tagName == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, method, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "tagName");
        return nullptr;
    }
    // The type classes stay: included files are read with them.
    for (DDS_XMLExtensionClass *typeClass : self->typeClasses) {
        if (typeClass != nullptr && OVXXMLObject_tagEquals(typeClass->tag, tagName)) {
            return nullptr;
        }
    }
    DDS_XMLExtensionClass *cls = OVXXMLParser_unregisterExtensionClass(&self->engine, tagName);
    // A builtin class handed to the caller is no longer the parser's.
    for (auto it = self->otherClasses.begin(); it != self->otherClasses.end(); ++it) {
        if (*it == cls) {
            self->otherClasses.erase(it);
            break;
        }
    }
    return cls;
}

static DDS_XMLObject *DDS_XMLParser_parse_from_string_unguardedI(DDS_XMLParser *self, const char **dtd_str,
    DDS_Long dtd_count, const char **xml_str, DDS_Long xml_count, DDS_XMLObject *root) {
    const char *method = "DDS_XMLParser_parse_from_string";
    if (self == nullptr || xml_str == nullptr || xml_count <= 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, method, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    if (dtd_count != 0 && dtd_str == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, method, DDS_LOG_BAD_PARAMETER_s, "dtd_str");
        return nullptr;
    }
    freeDirectory(self);
    self->params.currentDirectory[0] = '\0';
    DDS_XMLObject *result = OVXXMLParser_parseFromString(&self->engine, dtd_count != 0 ? dtd_str : DDS_XML_DTD,
        dtd_count != 0 ? dtd_count : DDS_XML_DTD_FRAGMENT_COUNT, xml_str, xml_count, root, nullptr);
    if (result == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, method, OVX_LOG_ANY_s, "Error parsing string");
        versionHint(self);
        return nullptr;
    }
    afterParse(self, result);
    return result;
}

static DDS_XMLObject *DDS_XMLParser_parse_from_file_unguardedI(DDS_XMLParser *self, const char **dtd_str,
    DDS_Long dtd_count, const char *file_name, DDS_XMLObject *root) {
    const char *method = "DDS_XMLParser_parse_from_file";
    if (self == nullptr || file_name == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, method, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    if (dtd_count != 0 && dtd_str == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, method, DDS_LOG_BAD_PARAMETER_s, "dtd_str");
        return nullptr;
    }
    freeDirectory(self);
    DDS_XMLLog_statusI(method, "Loading file: %s", file_name);
    const std::string directory = DDS_XMLPath_directoryI(file_name);
    if (!directory.empty()) {
        char *copy = OVXOsapiHeap_allocateString(directory.size());
        if (copy == nullptr) {
            DDS_XMLLog_errorI(method, "Failed to allocate include path (%lu bytes)",
                              static_cast<unsigned long>(directory.size()));
            return nullptr;
        }
        std::memcpy(copy, directory.c_str(), directory.size() + 1);
        self->includeDirectories[0] = copy;
    }
    DDS_XMLFileInfoList_clear(self->fileInfoList);
    bool listed = false;
    std::string digest;
    if (!DDS_XMLFileInfoList_assertFile(self->fileInfoList, &listed, file_name, &digest)) {
        DDS_XMLLog_errorI(method, "Failed to assert file into XML file info list");
        return nullptr;
    }
    self->fileInfoList->reading.push_back(digest);
    std::snprintf(self->params.currentDirectory, sizeof(self->params.currentDirectory), "%s", directory.c_str());
    DDS_XMLObject *result = OVXXMLParser_parseFromFile(&self->engine, dtd_count != 0 ? dtd_str : DDS_XML_DTD,
        dtd_count != 0 ? dtd_count : DDS_XML_DTD_FRAGMENT_COUNT, file_name, root, nullptr);
    self->fileInfoList->reading.clear();
    if (result == nullptr) {
        DDS_XMLLog_errorI(method, "Failed to parse File: %s", file_name);
        versionHint(self);
        return nullptr;
    }
    afterParse(self, result);
    return result;
}

static DDS_XMLObject *DDS_XMLParser_parse_from_url_list_unguardedI(DDS_XMLParser *self, const char **dtd_str,
    DDS_Long dtd_count, const char *url_list, DDS_XMLObject *root) {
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
        if (parseUrl(self, &next, &loaded, dtd_str, dtd_count, group, current, false) != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, "DDS_XMLParser_parse_from_url_list", OVX_LOG_ANY_FAILURE_s,
                             "load profiles form url group");
            return nullptr;
        }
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
    return OVXXMLParser_getLastXmlVersion(&self->engine);
}

extern "C" DDS_C_API void DDS_XMLParser_free_dom(DDS_XMLParser *self, DDS_XMLObject *root) {
    if (root == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, "DDS_XMLParser_free_dom", DDS_LOG_BAD_PARAMETER_s, "DOM");
        return;
    }
    OVXXMLParser_freeDOM(self != nullptr ? &self->engine : nullptr, root);
}

namespace {

// The DTD fragments a string sequence holds: count 0 for the builtin DTD,
// -1 for a sequence that cannot be used.
DDS_Long dtdOf(DDS_StringSeq *dtd, const char ***fragments) {
    *fragments = nullptr;
    const DDS_Long length = DDS_StringSeq_get_length(dtd);
    if (length < 0) {
        DDS_XMLLog_errorI("DDS_XMLParser_parseFromStringProfileDtd", "Bad parameter: Length of string_profile_dtd (%u) exceeds %u.",
                          static_cast<unsigned>(length), 2147483647u);
        return -1;
    }
    if (length == 0) {
        return 0;
    }
    *fragments = const_cast<const char **>(DDS_StringSeq_get_contiguous_buffer(dtd));
    return *fragments != nullptr ? length : -1;
}

}  // namespace

DDS_XMLObject *DDS_XMLParser_parseFromStringProfileDtdAndString(DDS_XMLParser *self,
    DDS_StringSeq *string_profile_dtd, const char **xml_str, DDS_Long xml_count, DDS_XMLObject *root) {
    const char **dtd = nullptr;
    const DDS_Long count = string_profile_dtd != nullptr ? dtdOf(string_profile_dtd, &dtd) : 0;
    if (count < 0) {
        return nullptr;
    }
    return DDS_XMLParser_parse_from_string(self, dtd, count, xml_str, xml_count, root);
}

DDS_XMLObject *DDS_XMLParser_parseFromStringProfileDtdAndFile(DDS_XMLParser *self,
    DDS_StringSeq *string_profile_dtd, const char *file_name, DDS_XMLObject *root) {
    const char **dtd = nullptr;
    const DDS_Long count = string_profile_dtd != nullptr ? dtdOf(string_profile_dtd, &dtd) : 0;
    if (count < 0) {
        return nullptr;
    }
    return DDS_XMLParser_parse_from_file(self, dtd, count, file_name, root);
}

// Entry points: memory exhaustion becomes a failure, never an exception.

extern "C" DDS_C_API DDS_XMLObject *DDS_XMLParser_parse_from_string(DDS_XMLParser *self, const char **dtd_str,
    DDS_Long dtd_count, const char **xml_str, DDS_Long xml_count, DDS_XMLObject *root) {
    return DDS_XMLGuardI("DDS_XMLParser_parse_from_string", static_cast<DDS_XMLObject *>(nullptr),
                         [&] { return DDS_XMLParser_parse_from_string_unguardedI(self, dtd_str, dtd_count, xml_str, xml_count, root); });
}

extern "C" DDS_C_API DDS_XMLObject *DDS_XMLParser_parse_from_file(DDS_XMLParser *self, const char **dtd_str,
    DDS_Long dtd_count, const char *file_name, DDS_XMLObject *root) {
    return DDS_XMLGuardI("DDS_XMLParser_parse_from_file", static_cast<DDS_XMLObject *>(nullptr),
                         [&] { return DDS_XMLParser_parse_from_file_unguardedI(self, dtd_str, dtd_count, file_name, root); });
}

extern "C" DDS_C_API DDS_XMLObject *DDS_XMLParser_parse_from_url_list(DDS_XMLParser *self, const char **dtd_str,
    DDS_Long dtd_count, const char *url_list, DDS_XMLObject *root) {
    return DDS_XMLGuardI("DDS_XMLParser_parse_from_url_list", static_cast<DDS_XMLObject *>(nullptr),
                         [&] { return DDS_XMLParser_parse_from_url_list_unguardedI(self, dtd_str, dtd_count, url_list, root); });
}

// The QoS provider: loading the configured sources into one document tree,
// the default library and profile, object lookups, and run-time loading,
// unloading and saving of single elements.
#include "src/xml/provider/QosProviderImpl.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/xml/XmlObject.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_string.h"
#include "src/xml/XmlInternal.h"
#include "src/xml/qos/XmlQos.h"

namespace {

// The loading helpers below run inside DDS_QosProvider_load_profilesI and log under its name, so
// their messages point at the call the application made.
const char *const kLoad = "DDS_QosProvider_load_profilesI";

// Two null pointers do not count as the same text here; lastNamesake tests that case by itself so
// that unnamed elements can match.
bool sameText(const char *a, const char *b) { return a != nullptr && b != nullptr && std::strcmp(a, b) == 0; }

bool tagIsOneOf(const DDS_XMLObject *o, std::initializer_list<const char *> tags) {
    for (const char *tag : tags) {
        if (DDS_XMLObject_tagEqualsIgnoringCaseI(o, tag)) {
            return true;
        }
    }
    return false;
}

// Replaces an owned name with a copy of value (NULL clears it).
bool replaceName(char **slot, const char *value) {
    // The copy is made before the old string is freed. So value may point into *slot itself, and a
    // failed allocation leaves the old name in place.
    char *copy = nullptr;
    if (value != nullptr) {
        copy = OVXOsapiHeap_allocateString(std::strlen(value));
        if (copy == nullptr) {
            return false;
        }
        std::strcpy(copy, value);
    }
    OVXOsapiHeap_freeString(*slot);
    *slot = copy;
    return true;
}

// Concatenates the pieces with nothing between them and skips null ones: "ab", null, "c" gives
// "abc". A document may therefore be split at any character, even within a tag.
std::string joined(const DDS_StringSeq &seq) {
    std::string out;
    for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&seq); ++i) {
        const char *piece = DDS_StringSeq_get(&seq, i);
        if (piece != nullptr) {
            out += piece;
        }
    }
    return out;
}

// The DTD every document but the builtin ones is checked with: the
// policy's, else the builtin one.
struct Dtd {
    std::string text;
    // Points into text of the same object. A copied Dtd would still point at the original's text,
    // which is why the helpers take it by reference or pointer.
    const char *pieces[1] = {nullptr};
    explicit Dtd(const DDS_QosProvider *p) : text(joined(p->policy.string_profile_dtd)) { pieces[0] = text.c_str(); }
    // With empty text the parser gets a null array and a count of 0. The two go together, so get
    // and count test the same condition.
    const char **get() { return text.empty() ? nullptr : pieces; }
    DDS_Long count() const { return text.empty() ? 0 : 1; }
};

// Adds a document to the tree; false when it fails (the tree is then as it
// was before).
bool parseText(DDS_QosProvider *self, Dtd *dtd, const char *const *pieces, DDS_Long count) {
    DDS_XMLObject *root = DDS_XMLParser_parse_from_string(self->parser, dtd != nullptr ? dtd->get() : nullptr,
                                                          dtd != nullptr ? dtd->count() : 0,
                                                          const_cast<const char **>(pieces), count, self->root);
    if (root == nullptr) {
        return false;
    }
    // The parser is handed the tree so far and returns the root to use from now on. Storing it
    // here is what makes the next document join the same tree; for the first document of a load
    // the root passed in is null.
    self->root = root;
    return true;
}

// Missing is kept apart from Failed because an absent file does not end a load: loadResource goes
// on to its next directory and loadWorkingDirectory to its next file, while Failed stops both.
enum class FileResult { Loaded, Missing, Failed };

FileResult parseFile(DDS_QosProvider *self, Dtd &dtd, const char *path) {
    switch (DDS_XMLFile_checkI(path, kLoad, false)) {
        // Returns without a message, since the default locations are optional. The Refused case
        // below is logged and fails the load.
        case DDS_XMLFileState::Missing:
            return FileResult::Missing;
        case DDS_XMLFileState::Refused:
            DDS_XMLLog_errorI(kLoad, "ERROR: loading profiles file '%s'", path);
            return FileResult::Failed;
        case DDS_XMLFileState::Readable:
            break;
    }
    DDS_XMLObject *root = DDS_XMLParser_parse_from_file(self->parser, dtd.get(), dtd.count(), path, self->root);
    if (root == nullptr) {
        DDS_XMLLog_errorI(kLoad, "ERROR: loading profiles file '%s'", path);
        return FileResult::Failed;
    }
    // Reached only after a successful parse, so a failed file leaves self->root at the tree built
    // from the earlier documents.
    self->root = root;
    return FileResult::Loaded;
}

const char *envValue(const char *name) { return std::getenv(name); }

// Parses the two builtin documents, the baseline root first, so they are the start of the tree
// that later sources are added to.
DDS_ReturnCode_t loadBuiltin(DDS_QosProvider *self) {
    const char *flag = envValue("KLUV_LOAD_BUILTIN_QOS_PROFILES");
    // Just the first character is tested: "0" and "01" both skip the builtin documents, while an
    // unset variable, an empty one or "no" loads them. Skipping counts as success.
    if (flag != nullptr && flag[0] == '0') {
        return DDS_RETCODE_OK;
    }
    // The second document is not tried when the first fails. What the first one added stays in
    // self->root until DDS_QosProvider_load_profilesI releases the half-built tree.
    if (!parseText(self, nullptr, DDS_BASELINE_ROOT_XML, DDS_BASELINE_ROOT_XML_COUNT) ||
        !parseText(self, nullptr, DDS_BUILTIN_XML, DDS_BUILTIN_XML_COUNT)) {
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// The documents a load reads besides the builtin ones, as loadAll reads
// them; sourcesBeyondBuiltin looks for the same.
const char *const kResourceDirectories[] = {"/resource/qos_profiles_7.6.0/xml", "/resource/xml"};
const char *const kWorkingDirectoryFiles[] = {"KLUV_QOS_PROFILES.xml", "USER_QOS_PROFILES.xml"};
const char *const kProfilesVariable = "KLUV_QOS_PROFILES";

// Builds the full file name. With a home of "/opt/k" and the directory "/resource/xml" the result
// is "/opt/k//resource/xml/KLUV_QOS_PROFILES.xml"; POSIX treats the doubled slash as one.
// loadResource and sourcesBeyondBuiltin both use it, so they look at the same paths.
std::string resourcePath(const char *home, const char *directory) {
    return std::string(home) + "/" + directory + "/KLUV_QOS_PROFILES.xml";
}

// Loads at most one resource file: the directories are tried in the order of kResourceDirectories
// and the first file found ends the search. No KLUVHOME, or no file in either directory, is
// success.
DDS_ReturnCode_t loadResource(DDS_QosProvider *self, Dtd &dtd) {
    const char *home = envValue("KLUVHOME");
    if (home == nullptr) {
        return DDS_RETCODE_OK;
    }
    for (const char *directory : kResourceDirectories) {
        const std::string path = resourcePath(home, directory);
        // A path of 4095 characters is still accepted; one of 4096 fails the whole load instead of
        // being passed over.
        if (path.size() > 4095) {
            DDS_XMLLog_errorI(kLoad, "builtin profile path too long");
            return DDS_RETCODE_ERROR;
        }
        switch (parseFile(self, dtd, path.c_str())) {
            case FileResult::Loaded:
                return DDS_RETCODE_OK;
            case FileResult::Failed:
                return DDS_RETCODE_ERROR;
            case FileResult::Missing:
                // Leaves the switch, not the loop, so the next directory is tried.
                break;
        }
    }
    return DDS_RETCODE_OK;
}

// One URL group: a missing file tries the next alternative; a group that
// reads nothing fails with the group's text, which names every file tried.
DDS_ReturnCode_t loadUrlGroup(DDS_QosProvider *self, Dtd &dtd, const std::string &group) {
    // A blank group is accepted as nothing to do. Empty parts do occur, for example after a
    // trailing semicolon in the environment list.
    if (group.find_first_not_of(" \t\r\n") == std::string::npos) {
        return DDS_RETCODE_OK;
    }
    // Starts as the current root so that a call which succeeds without setting it keeps the tree.
    // self->root changes only after the return code has been checked.
    DDS_XMLObject *next = self->root;
    bool loaded = false;
    const DDS_ReturnCode_t rc = DDS_XMLParser_parse_from_url_group(self->parser, &next, &loaded, dtd.get(), dtd.count(),
                                                                   group.c_str(), self->root);
    if (rc != DDS_RETCODE_OK) {
        DDS_XMLLog_errorI(kLoad, "ERROR: loading profiles file '%s'", group.c_str());
        return rc;
    }
    if (next != nullptr) {
        self->root = next;
    }
    // Inline text counts as found even though no file was read.
    if (!loaded && group.find("str://") == std::string::npos) {
        DDS_XMLLog_errorI(kLoad, "ERROR: opening profiles group files '%s'", group.c_str());
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Splits the list at semicolons and loads the groups from left to right, stopping at the first
// failure. For "a;b;" the groups are "a", "b" and "": the last start equals the length of the
// list, which substr allows, and loadUrlGroup accepts the empty rest.
DDS_ReturnCode_t loadUrlList(DDS_QosProvider *self, Dtd &dtd, const std::string &list) {
    std::size_t start = 0;
    while (true) {
        const std::size_t semi = list.find(';', start);
        const DDS_ReturnCode_t rc =
            loadUrlGroup(self, dtd, list.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
        // The last group has no semicolon after it, so its result is the result of the list.
        // Testing the code first also ends the walk early on a failure.
        if (rc != DDS_RETCODE_OK || semi == std::string::npos) {
            return rc;
        }
        start = semi + 1;
    }
}

// Unlike the resource directories, these names are not alternatives: both files are read when both
// exist, in array order. Missing files are skipped, and a file that fails ends the load.
DDS_ReturnCode_t loadWorkingDirectory(DDS_QosProvider *self, Dtd &dtd) {
    for (const char *name : kWorkingDirectoryFiles) {
        if (parseFile(self, dtd, name) == FileResult::Failed) {
            return DDS_RETCODE_ERROR;
        }
    }
    return DDS_RETCODE_OK;
}

// Reads the URL groups of the policy first, in sequence order, and then its inline text. Null
// entries in the URL sequence are passed over.
DDS_ReturnCode_t loadPolicy(DDS_QosProvider *self, Dtd &dtd) {
    for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&self->policy.url_profile); ++i) {
        const char *group = DDS_StringSeq_get(&self->policy.url_profile, i);
        const DDS_ReturnCode_t rc = group != nullptr ? loadUrlGroup(self, dtd, group) : DDS_RETCODE_OK;
        if (rc != DDS_RETCODE_OK) {
            return rc;
        }
    }
    const std::string text = joined(self->policy.string_profile);
    if (text.empty()) {
        return DDS_RETCODE_OK;
    }
    // Borrows the characters of text, which must therefore stay unchanged until the parse is done.
    const char *pieces[] = {text.c_str()};
    return parseText(self, &dtd, pieces, 1) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
}

// After a load: names that still resolve stay; others give way to the
// documents' default profile.
DDS_ReturnCode_t updateDefaults(DDS_QosProvider *self) {
    // The profile the new documents mark as default, or null when there is none or the policy says
    // to ignore the marks. Its names are borrowed from the tree; replaceName copies them into the
    // provider.
    DDS_XMLObject *marked = DDS_QosProvider_get_default_qos_profileI(self);
    const char *library = marked != nullptr ? DDS_XMLObject_get_name(DDS_XMLObject_get_parent(marked)) : nullptr;
    const char *profile = marked != nullptr ? DDS_XMLObject_get_name(marked) : nullptr;
    // Library and profile are judged as a pair: if either name is null, or the two no longer
    // resolve together in the new tree, both are replaced.
    const bool keepProfile =
        self->defaultProfile != nullptr && self->defaultProfileLibrary != nullptr &&
        DDS_QosProvider_lookup_objectI(self, self->defaultProfileLibrary, self->defaultProfile) != nullptr;
    if (!keepProfile) {
        // When the marked profile has no name the library is passed as null too, so the provider
        // does not keep a library without its profile.
        if (!replaceName(&self->defaultProfileLibrary, profile != nullptr ? library : nullptr) ||
            !replaceName(&self->defaultProfile, profile)) {
            DDS_XMLLog_errorI(kLoad, "update default profile");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
    }
    DDS_XMLObject *current = self->defaultLibrary != nullptr && self->root != nullptr
                                 ? DDS_XMLObject_lookup(self->root, self->defaultLibrary)
                                 : nullptr;
    // The default library is decided separately from the default profile. Say the names were
    // library A and profile A::P, and a reload finds A without P but marks B::Q: the profile
    // becomes B::Q while the library stays A. If A is gone as well, the library becomes B, or null
    // when no profile is marked.
    if (!DDS_XMLObject_tagEqualsIgnoringCaseI(current, "qos_library") && !replaceName(&self->defaultLibrary, library)) {
        DDS_XMLLog_errorI(kLoad, "update default library");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    return DDS_RETCODE_OK;
}

// Runs the stages in a fixed order: builtin, resource, environment, working directory, policy.
// Each stage runs only if those before it succeeded, and the three in the middle can be switched
// off in the policy. Nothing is undone here on failure; DDS_QosProvider_load_profilesI drops the
// partial tree and restores the old one.
DDS_ReturnCode_t loadAll(DDS_QosProvider *self) {
    // Built once from the policy and shared by the sources, so its text must live until the last
    // parse of the load.
    Dtd dtd(self);
    // A profile may inherit from one of a document loaded after its own.
    DDS_XMLBaseDeferral deferral;
    DDS_ReturnCode_t rc = loadBuiltin(self);
    if (rc == DDS_RETCODE_OK && !self->policy.ignore_resource_profile) {
        rc = loadResource(self, dtd);
    }
    if (rc == DDS_RETCODE_OK && !self->policy.ignore_environment_profile) {
        const char *list = envValue(kProfilesVariable);
        if (list != nullptr) {
            rc = loadUrlList(self, dtd, list);
        }
    }
    if (rc == DDS_RETCODE_OK && !self->policy.ignore_user_profile) {
        rc = loadWorkingDirectory(self, dtd);
    }
    if (rc == DDS_RETCODE_OK) {
        rc = loadPolicy(self, dtd);
    }
    // Has to follow the last source, since a base may be defined in any of the documents, and
    // precede updateDefaults, so that default names are chosen only for a load that holds
    // together. A base that cannot be resolved fails the load.
    if (rc == DDS_RETCODE_OK && !deferral.resolve()) {
        DDS_XMLLog_errorI(kLoad, "ERROR: resolving the bases of the loaded profiles");
        rc = DDS_RETCODE_ERROR;
    }
    if (rc == DDS_RETCODE_OK) {
        rc = updateDefaults(self);
    }
    return rc;
}

// Whether a load would read a document of the application's: a file that
// is there (or cannot be read, which the load reports), a list in the
// environment or text or URLs in the policy.
bool sourcesBeyondBuiltin(const DDS_QosProvider *self) {
    // As the load tells a missing file, without its messages.
    auto present = [](const char *path) {
        // stat needs no read permission on the file itself, so an unreadable file still counts as
        // present and is left for the load to report.
        struct stat info {};
        return ::stat(path, &info) == 0;
    };
    const char *home = envValue("KLUVHOME");
    if (!self->policy.ignore_resource_profile && home != nullptr) {
        for (const char *directory : kResourceDirectories) {
            if (present(resourcePath(home, directory).c_str())) {
                return true;
            }
        }
    }
    // A variable that is set but empty also counts, although loading it would read nothing.
    // Entries of the URL sequence below are likewise counted without looking at their text.
    if (!self->policy.ignore_environment_profile && envValue(kProfilesVariable) != nullptr) {
        return true;
    }
    if (!self->policy.ignore_user_profile) {
        for (const char *name : kWorkingDirectoryFiles) {
            if (present(name)) {
                return true;
            }
        }
    }
    return DDS_StringSeq_get_length(&self->policy.url_profile) > 0 || !joined(self->policy.string_profile).empty();
}

// Walks up the parents from object, which itself counts as within: isWithin(x, x) is true. A null
// object gives false.
bool isWithin(const DDS_XMLObject *object, const DDS_XMLObject *ancestor) {
    for (const DDS_XMLObject *o = object; o != nullptr; o = DDS_XMLObject_get_parent(o)) {
        if (o == ancestor) {
            return true;
        }
    }
    return false;
}

// The element an element operation names: "" (and "::", when loading) is
// the root, "types" the first types element.
DDS_XMLObject *findElement(const DDS_QosProvider *self, const char *name, bool typesFallsBackOnRoot) {
    if (self->root == nullptr || name == nullptr) {
        return nullptr;
    }
    if (name[0] == '\0' || std::strcmp(name, "::") == 0) {
        return self->root;
    }
    // A load into "types" may name a parent that does not exist yet: with the fallback the root is
    // returned and the loaded text can bring its own types element. Saving passes false, so there
    // a missing types element is reported as not found.
    if (std::strcmp(name, "types") == 0) {
        DDS_XMLObject *types = DDS_XMLObject_get_first_child_with_tag(self->root, "types");
        return types != nullptr || !typesFallsBackOnRoot ? types : self->root;
    }
    return DDS_XMLObject_lookup(self->root, name);
}

// The last child of parent with the tag and name of model.
DDS_XMLObject *lastNamesake(DDS_XMLObject *parent, const DDS_XMLObject *model) {
    // Goes backwards from the last child, so the first match is the most recent one in document
    // order. Tags are compared without regard to case, names exactly.
    for (DDS_XMLObject *o = DDS_XMLObject_get_last_child(parent); o != nullptr; o = DDS_XMLObject_get_prev_sibling(o)) {
        const char *name = DDS_XMLObject_get_name(o);
        const char *wanted = DDS_XMLObject_get_name(model);
        if (DDS_XMLObject_tagEqualsIgnoringCaseI(o, OVXXMLObject_getTagName(model)) &&
            ((name == nullptr && wanted == nullptr) || sameText(name, wanted))) {
            return o;
        }
    }
    return nullptr;
}

}  // namespace

// ---- Creation ------------------------------------------------------------------------

extern "C" DDS_C_API DDS_QosProvider *DDS_QosProvider_new(const DDS_ProfileQosPolicy *profile) {
    static const char *const METHOD_NAME = "DDS_QosProvider_new";
    auto *self = OVXOsapiHeap_allocateStructure<DDS_QosProvider>("DDS_QosProvider");
    if (self == nullptr) {
        DDS_XMLLog_errorI(METHOD_NAME, "allocate DDS_QosProvider");
        return nullptr;
    }
    // Zeroed before anything else so that the root and the three default names start as null, the
    // state the rest of the code reads as "not loaded" and "no default".
    std::memset(static_cast<void *>(self), 0, sizeof(*self));
    DDS_ProfileQosPolicy_initialize(&self->policy);
    // A null profile keeps the initialized policy. From here on each failure must release what
    // exists so far: the policy, then the structure.
    if (profile != nullptr && DDS_ProfileQosPolicy_copy(&self->policy, profile) == nullptr) {
        DDS_ProfileQosPolicy_finalize(&self->policy);
        OVXOsapiHeap_freeStructure(self);
        return nullptr;
    }
    self->parser = DDS_XMLParser_new();
    if (self->parser == nullptr) {
        DDS_XMLLog_errorI(METHOD_NAME, "QosProvider OVXXMLParser_new");
        DDS_ProfileQosPolicy_finalize(&self->policy);
        OVXOsapiHeap_freeStructure(self);
        return nullptr;
    }
    self->parser->ignore_default_profiles = self->policy.ignore_is_default_qos_attribute ? 1 : 0;
    // No document has been read yet. The tree is built by the first
    // DDS_QosProvider_load_profilesI, which several calls below trigger through
    // DDS_QosProvider_ensureLoadedI.
    return self;
}

extern "C" DDS_C_API void DDS_QosProvider_delete(DDS_QosProvider *self) {
    if (self == nullptr) {
        return;
    }
    // The tree is freed through the parser, so it has to go before the parser is deleted.
    DDS_QosProvider_finalize_profilesI(self);
    DDS_XMLParser_delete(self->parser);
    for (char **name : {&self->defaultLibrary, &self->defaultProfileLibrary, &self->defaultProfile}) {
        OVXOsapiHeap_freeString(*name);
    }
    DDS_ProfileQosPolicy_finalize(&self->policy);
    OVXOsapiHeap_freeStructure(self);
}

// ---- Loading -------------------------------------------------------------------------

extern "C" DDS_C_API DDS_ReturnCode_t DDS_QosProvider_load_profilesI(DDS_QosProvider *self, DDS_Boolean reload) {
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, kLoad, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Makes repeated calls cheap, which is what lets DDS_QosProvider_ensureLoadedI run at the head
    // of a method. A load that succeeds without reading any document leaves the root null, so the
    // next call loads again.
    if (self->root != nullptr && !reload) {
        return DDS_RETCODE_OK;
    }
    // A reload builds a new tree beside the one in force, which stays in
    // force when the new one fails (a malformed file must not leave the
    // process without the profiles it runs on).
    DDS_XMLObject *previous = self->root;
    // With a null root the first parse starts a tree of its own instead of adding to the one in
    // force.
    self->root = nullptr;
    const DDS_ReturnCode_t rc = DDS_XMLGuardI(kLoad, DDS_RETCODE_OUT_OF_RESOURCES, [&] { return loadAll(self); });
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, kLoad, DDS_LOG_LOAD_PROFILE_FAILURE, 0);
        // Frees the half-built new tree and must run before previous is put back, or it would free
        // the tree that is to stay.
        DDS_QosProvider_finalize_profilesI(self);
        self->root = previous;
        return rc;
    }
    // The old tree goes only once the new one is complete. After a successful reload, pointers to
    // elements of the old tree are dangling; the default names survive because they are the
    // provider's own copies.
    if (previous != nullptr) {
        DDS_XMLParser_free_dom(self->parser, previous);
    }
    return rc;
}

// Loads on first use and adds a message under the caller's method name when that fails. A null
// self fails inside the load as well, so callers may use self freely once this returns true.
bool DDS_QosProvider_ensureLoadedI(DDS_QosProvider *self, const char *method) {
    if (DDS_QosProvider_load_profilesI(self, DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK) {
        return true;
    }
    DDSLog_exception(DDS_SUBMODULE_MASK_XML, method, DDS_LOG_LOAD_PROFILE_FAILURE, 0);
    return false;
}

bool DDS_QosProvider_reads_only_builtinI(const DDS_QosProvider *self) {
    try {
        // A null self gives false, as does an exception below. False is the cautious answer: it
        // does not claim that the builtin documents are the only source.
        return self != nullptr && !sourcesBeyondBuiltin(self);
    } catch (...) {
        return false;  // the load reports what failed
    }
}

extern "C" DDS_C_API void DDS_QosProvider_finalize_profilesI(DDS_QosProvider *self) {
    // May be called repeatedly, since the root is cleared after it is freed. The default names are
    // left alone, so a later load can keep them if they still resolve.
    if (self != nullptr && self->root != nullptr) {
        DDS_XMLParser_free_dom(self->parser, self->root);
        self->root = nullptr;
    }
}

extern "C" DDS_C_API DDS_Boolean DDS_QosProvider_are_profiles_loaded(const DDS_QosProvider *self) {
    // Tells whether there is a tree, not whether a load was tried: it is also false after a load
    // that succeeded but read no document.
    return self != nullptr && self->root != nullptr;
}

extern "C" DDS_C_API DDS_XMLObject *DDS_QosProvider_get_xml_root(const DDS_QosProvider *self) {
    return self != nullptr ? self->root : nullptr;
}

extern "C" DDS_C_API DDS_XMLParser *DDS_QosProvider_get_xml_parser(const DDS_QosProvider *self) {
    return self != nullptr ? self->parser : nullptr;
}

// ---- Default names -------------------------------------------------------------------

extern "C" DDS_C_API const char *DDS_QosProvider_get_default_library(const DDS_QosProvider *self) {
    // The caller gets the provider's own string, not a copy. It is freed when the default library
    // is next replaced or the provider is deleted; the two getters below follow the same rule.
    return self != nullptr ? self->defaultLibrary : nullptr;
}

extern "C" DDS_C_API const char *DDS_QosProvider_get_default_profile_library(const DDS_QosProvider *self) {
    return self != nullptr ? self->defaultProfileLibrary : nullptr;
}

extern "C" DDS_C_API const char *DDS_QosProvider_get_default_profile(const DDS_QosProvider *self) {
    return self != nullptr ? self->defaultProfile : nullptr;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_QosProvider_set_default_library(DDS_QosProvider *self,
                                                                          const char *library_name) {
    static const char *const METHOD_NAME = "DDS_QosProvider_set_default_library";
    if (!DDS_QosProvider_ensureLoadedI(self, METHOD_NAME)) {
        return DDS_RETCODE_ERROR;
    }
    // Null clears the default library without a lookup. A name must resolve to a qos_library in
    // the loaded tree, and a rejected name leaves the old default in place.
    if (library_name != nullptr) {
        // The root can still be null after a successful load, namely when the builtin documents
        // are switched off and no other source was found.
        DDS_XMLObject *library = self->root != nullptr ? DDS_XMLObject_lookup(self->root, library_name) : nullptr;
        if (!DDS_XMLObject_tagEqualsIgnoringCaseI(library, "qos_library")) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, DDS_LOG_LIBRARY_NOT_FOUND_s, library_name);
            return DDS_RETCODE_ERROR;
        }
    }
    if (!replaceName(&self->defaultLibrary, library_name)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, DDS_LOG_OUT_OF_RESOURCES_s, "library name");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    return DDS_RETCODE_OK;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_QosProvider_set_default_profile(DDS_QosProvider *self,
                                                                          const char *library_name,
                                                                          const char *profile_name) {
    static const char *const METHOD_NAME = "DDS_QosProvider_set_default_profile";
    if (!DDS_QosProvider_ensureLoadedI(self, METHOD_NAME)) {
        return DDS_RETCODE_ERROR;
    }
    // A null profile clears both names and ignores library_name. Clearing allocates nothing, so
    // replaceName cannot fail here and its result is not needed.
    if (profile_name == nullptr) {
        replaceName(&self->defaultProfile, nullptr);
        replaceName(&self->defaultProfileLibrary, nullptr);
        return DDS_RETCODE_OK;
    }
    if (library_name == nullptr) {
        library_name = self->defaultLibrary;
        if (library_name == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, DDS_LOG_NOT_FOUND_s, "library");
            return DDS_RETCODE_ERROR;
        }
    }
    // Checked before either name is touched, so an unknown profile leaves the current defaults as
    // they were.
    if (DDS_QosProvider_lookup_objectI(self, library_name, profile_name) == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, DDS_LOG_PROFILE_NOT_FOUND_ss, library_name, profile_name);
        return DDS_RETCODE_ERROR;
    }
    // The library may be the default library's own storage.
    const std::string library(library_name);
    if (!replaceName(&self->defaultProfileLibrary, library.c_str())) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, DDS_LOG_OUT_OF_RESOURCES_s, "library name");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    if (!replaceName(&self->defaultProfile, profile_name)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, DDS_LOG_OUT_OF_RESOURCES_s, "profile name");
        replaceName(&self->defaultProfileLibrary, nullptr);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    return DDS_RETCODE_OK;
}

// Gives null when the policy ignores the default marks or the root is not a dds element, the type
// of root DDS_XMLDds_get_default_qos_profile is called for. updateDefaults takes this null as "no
// marked profile".
extern "C" DDS_C_API DDS_XMLObject *DDS_QosProvider_get_default_qos_profileI(const DDS_QosProvider *self) {
    if (self == nullptr || self->root == nullptr || self->policy.ignore_is_default_qos_attribute ||
        !DDS_XMLObject_tagEqualsIgnoringCaseI(self->root, "dds")) {
        return nullptr;
    }
    return DDS_XMLDds_get_default_qos_profile(self->root);
}

// ---- Lookups -------------------------------------------------------------------------

extern "C" DDS_C_API DDS_XMLObject *DDS_QosProvider_lookup_objectI(const DDS_QosProvider *self,
                                                                   const char *library_name, const char *object_name) {
    if (self == nullptr || self->root == nullptr || library_name == nullptr || object_name == nullptr) {
        return nullptr;
    }
    // The library is looked up by itself first because its tag decides below which kinds of object
    // may be returned.
    DDS_XMLObject *library = DDS_XMLObject_lookup(self->root, library_name);
    if (library == nullptr) {
        return nullptr;
    }
    // Libraries of one name in several documents form one scope: look the
    // object up by its qualified name so that every part is searched.
    const std::string qualified = std::string(library_name) + "::" + object_name;
    DDS_XMLObject *object = DDS_XMLObject_lookup(self->root, qualified.c_str());
    if (object == nullptr) {
        return nullptr;
    }
    // The object's tag must fit the library's. A qos_profile asked for in a type library gives
    // null even though the name resolves, and so does a struct asked for in a qos_library.
    if (DDS_XMLObject_tagEqualsIgnoringCaseI(library, "type_library") ||
        DDS_XMLObject_tagEqualsIgnoringCaseI(library, "types")) {
        return tagIsOneOf(object, {"struct", "union", "enum", "valuetype", "typedef"}) ? object : nullptr;
    }
    if (DDS_XMLObject_tagEqualsIgnoringCaseI(library, "qos_library")) {
        return tagIsOneOf(object,
                          {"writer_qos", "datawriter_qos", "reader_qos", "datareader_qos", "publisher_qos",
                           "subscriber_qos", "topic_qos", "participant_qos", "domain_participant_qos", "qos_profile"})
                   ? object
                   : nullptr;
    }
    // Libraries of another kind give null, so an element found under, say, an application library
    // is not handed out.
    return nullptr;
}

// Loads the documents on first use, fills in missing names from the defaults and logs what is not
// found. DDS_QosProvider_lookup_objectI, by contrast, searches the tree as it stands and logs
// nothing itself.
extern "C" DDS_C_API DDS_XMLObject *DDS_QosProvider_lookup_object_from_profileI(DDS_QosProvider *self,
                                                                                const char *library_name,
                                                                                const char *profile_name) {
    static const char *const METHOD_NAME = "DDS_QosProvider_lookup_object_from_profileI";
    if (!DDS_QosProvider_ensureLoadedI(self, METHOD_NAME)) {
        return nullptr;
    }
    if (profile_name == nullptr) {
        profile_name = self->defaultProfile;
        // The defaults are taken as a pair, and a library passed by the caller is dropped. With
        // the default profile B::P, a call with library "A" and a null profile looks up B::P, not
        // A::P.
        library_name = self->defaultProfileLibrary;
        if (profile_name == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, DDS_LOG_NOT_FOUND_s, "profile");
            return nullptr;
        }
    }
    if (library_name == nullptr) {
        // For a profile named without a library the default library is used, not the default
        // profile's library, unless the profile itself came from the defaults and has no library.
        library_name = self->defaultLibrary;
        if (library_name == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, DDS_LOG_NOT_FOUND_s, "library");
            return nullptr;
        }
    }
    DDS_XMLObject *object = DDS_QosProvider_lookup_objectI(self, library_name, profile_name);
    if (object == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, DDS_LOG_PROFILE_NOT_FOUND_ss, library_name, profile_name);
    }
    return object;
}

// ---- Policy copy ---------------------------------------------------------------------

extern "C" DDS_C_API void DDS_QosProvider_set_profile_qos(DDS_QosProvider *self, const DDS_ProfileQosPolicy *from) {
    if (self == nullptr || from == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, "DDS_QosProvider_set_profile_qos", DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "from");
        return;
    }
    // Changes the policy but not the tree already loaded: new URLs or inline text are read at the
    // first load or the next reload. The DTD text is read again for each load, and also for each
    // DDS_QosProvider_load_xml_element.
    DDS_ProfileQosPolicy_copy(&self->policy, from);
}

extern "C" DDS_C_API void DDS_QosProvider_get_profile_qos(const DDS_QosProvider *self, DDS_ProfileQosPolicy *to) {
    if (self == nullptr || to == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, "DDS_QosProvider_get_profile_qos", DDS_LOG_BAD_PARAMETER_s,
                         to == nullptr ? "self" : "from");
        return;
    }
    DDS_ProfileQosPolicy_copy(to, &self->policy);
}

// ---- Elements at run time ------------------------------------------------------------

extern "C" DDS_C_API DDS_ReturnCode_t DDS_QosProvider_load_xml_element(DDS_QosProvider *self, const char **element_name,
                                                                       const char *parent_name,
                                                                       const char *xml_element_str) {
    static const char *const METHOD_NAME = "DDS_QosProvider_load_xml_element";
    if (self == nullptr || element_name == nullptr || xml_element_str == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : (element_name == nullptr ? "element_name" : "xml_element_str"));
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // A null parent name stands for the root. The documents are not loaded on demand here: without
    // a tree findElement returns null and the call ends as a bad parameter.
    DDS_XMLObject *parent = findElement(self, parent_name != nullptr ? parent_name : "", true);
    if (parent == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, DDS_LOG_NOT_FOUND_s,
                         parent_name != nullptr ? parent_name : "NULL");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_XMLGuardI(METHOD_NAME, DDS_RETCODE_OUT_OF_RESOURCES, [&]() -> DDS_ReturnCode_t {
        // The text is wrapped in the start and end tags of every element
        // from the root down to the parent, so that the parse reopens the
        // parent's scope and the new elements land in it.
        std::vector<DDS_XMLObject *> chain;
        for (DDS_XMLObject *o = parent; o != nullptr; o = DDS_XMLObject_get_parent(o)) {
            // Inserting at the front turns the walk from parent to root into a list from root to
            // parent, the order in which the start tags are written.
            chain.insert(chain.begin(), o);
        }
        std::string text;
        for (DDS_XMLObject *o : chain) {
            text += "<";
            text += OVXXMLObject_getTagName(o);
            const char *name = DDS_XMLObject_get_name(o);
            // The root is written without a name. For a parent qos_library "L" under a dds root,
            // the text opens dds, then qos_library with name="L", holds the caller's XML, and
            // closes qos_library and then dds.
            if (o != self->root && name != nullptr) {
                text += " name=\"";
                text += name;
                text += "\"";
            }
            text += ">\n";
        }
        text += xml_element_str;
        // The end tags need the reverse order, innermost first, for the text to be well formed.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            text += "\n</";
            text += OVXXMLObject_getTagName(*it);
            text += ">";
        }
        Dtd dtd(self);
        const char *pieces[] = {text.c_str()};
        if (!parseText(self, &dtd, pieces, 1)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "xml_element_str");
            return DDS_RETCODE_BAD_PARAMETER;
        }
        // The parse may have made new elements beside the originals in chain, so the new content
        // is sought from the current root down, taking the last element with the same tag and name
        // at each level. Index 0 is the root itself, hence the start at 1.
        DDS_XMLObject *level = self->root;
        for (std::size_t i = 1; i < chain.size() && level != nullptr; ++i) {
            level = lastNamesake(level, chain[i]);
        }
        // The new content comes last under its parent, so its last child is the element to report.
        // When the caller's text holds several elements, the name returned is that of the last
        // one.
        DDS_XMLObject *added = level != nullptr ? DDS_XMLObject_get_last_child(level) : nullptr;
        if (added == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "xml_element_str");
            return DDS_RETCODE_BAD_PARAMETER;
        }
        // A leading "::" is dropped, so "::L::P" is returned as "L::P". The pointer leads into the
        // element's own name and is not a copy: the caller must not free it, nor use it once the
        // element is unloaded.
        const char *qualified = OVXXMLObject_getFullyQualifiedName(added);
        *element_name = qualified != nullptr && std::strncmp(qualified, "::", 2) == 0 ? qualified + 2 : qualified;
        return DDS_RETCODE_OK;
    });
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_QosProvider_unload_xml_elementI(DDS_QosProvider *self,
                                                                          DDS_XMLObject *element) {
    static const char *const METHOD_NAME = "DDS_QosProvider_unload_xml_elementI";
    if (self == nullptr || element == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // An element without a parent is the root, or is not in a tree; neither can be unloaded here.
    // DDS_QosProvider_finalize_profilesI is the way to drop the whole tree.
    if (DDS_XMLObject_get_parent(element) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The root's default slots must not outlive what they point to.
    if (DDS_XMLObject_tagEqualsIgnoringCaseI(self->root, "dds")) {
        // The cast holds only for a dds root, which the tag test above establishes.
        auto *dds = reinterpret_cast<DDS_XMLDds *>(self->root);
        for (DDS_XMLObject **slot : {&dds->defaultQosProfile, &dds->defaultParticipantFactoryProfile}) {
            if (*slot != nullptr && isWithin(*slot, element)) {
                *slot = nullptr;
            }
        }
    }
    // The order matters. The slots above are cleared while the parent links can still be walked,
    // and the element leaves the tree before it is freed, so that the lookups below cannot reach
    // it.
    OVXXMLObject_unlink(element);
    OVXXMLParser_freeDOM(&self->parser->engine, element);
    // Default names that named the removed element (or something in it) no
    // longer resolve: clear them rather than leave a dangling default.
    if (self->defaultProfile != nullptr &&
        DDS_QosProvider_lookup_objectI(self, self->defaultProfileLibrary, self->defaultProfile) == nullptr) {
        replaceName(&self->defaultProfile, nullptr);
        replaceName(&self->defaultProfileLibrary, nullptr);
    }
    // Checked apart from the profile, because the default library can be a different one. Another
    // library of the same name still in the tree keeps the default valid.
    if (self->defaultLibrary != nullptr &&
        !DDS_XMLObject_tagEqualsIgnoringCaseI(DDS_XMLObject_lookup(self->root, self->defaultLibrary), "qos_library")) {
        replaceName(&self->defaultLibrary, nullptr);
    }
    return DDS_RETCODE_OK;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_QosProvider_unload_xml_element(DDS_QosProvider *self,
                                                                         const char *element_name) {
    static const char *const METHOD_NAME = "DDS_QosProvider_unload_xml_element";
    if (self == nullptr || self->root == nullptr || element_name == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s,
                         element_name == nullptr ? "name" : "self");
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, DDS_LOG_NOT_FOUND_s,
                         element_name != nullptr ? element_name : "NULL");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_XMLObject *element = DDS_XMLObject_lookup(self->root, element_name);
    if (element == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, DDS_LOG_NOT_FOUND_s, element_name);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // A library read from several documents (or extended at run time) is
    // several elements of one name: the name removes all of them.
    DDS_XMLObject *parent = DDS_XMLObject_get_parent(element);
    // Removes namesakes from the last one back to element. element is the model for the
    // comparison, so it must be freed last, by the call after the loop. For the root, which has no
    // parent, the loop is skipped and that call refuses it.
    for (DDS_XMLObject *namesake = parent != nullptr ? lastNamesake(parent, element) : nullptr;
         namesake != nullptr && namesake != element; namesake = lastNamesake(parent, element)) {
        const DDS_ReturnCode_t rc = DDS_QosProvider_unload_xml_elementI(self, namesake);
        // Stops at the first failure; namesakes already removed stay removed.
        if (rc != DDS_RETCODE_OK) {
            return rc;
        }
    }
    return DDS_QosProvider_unload_xml_elementI(self, element);
}

namespace {

// Shared by the two exported save calls, which differ in the children flag and the method name
// used for logging. It does not load the documents: a null self or an empty tree is reported as
// element not found.
DDS_ReturnCode_t save(DDS_QosProvider *self, OVXXMLSaveContext *dst, const char *element_name, bool children,
                      const char *method) {
    if (dst == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, method, DDS_LOG_BAD_PARAMETER_s, "dst");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_XMLObject *element = self != nullptr ? findElement(self, element_name, false) : nullptr;
    if (element == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, method, DDS_LOG_NOT_FOUND_s,
                         element_name != nullptr ? element_name : "NULL");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (children) {
        DDS_XMLObject_save_children(element, dst);
    } else {
        DDS_XMLObject_save(element, dst);
    }
    // Says that the element was found and passed to the save call, nothing about what was written
    // to dst.
    return DDS_RETCODE_OK;
}

}  // namespace

extern "C" DDS_C_API DDS_ReturnCode_t DDS_QosProvider_save_xml_element(DDS_QosProvider *self, OVXXMLSaveContext *dst,
                                                                       const char *element_name) {
    return save(self, dst, element_name, false, "DDS_QosProvider_save_xml_element");
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_QosProvider_save_xml_element_children(DDS_QosProvider *self,
                                                                                OVXXMLSaveContext *dst,
                                                                                const char *element_name) {
    return save(self, dst, element_name, true, "DDS_QosProvider_save_xml_element_children");
}

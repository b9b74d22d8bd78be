// The types-only parser: a parser that knows the type elements alone, and
// the type codes read from XML files through it. The type elements and
// their container are the other files' job.
#include <cstring>
#include <string>
#include <vector>

#include "src/typecode/TypeCodeImpl.h"
#include "src/xml/XmlTypeHelpers.h"

// Reads type definitions from XML files or strings with a parser that knows ten type elements, and
// turns a named type in a file into a type code. A parser record ties together the engine, the
// extension classes registered with it and the parameters those classes read while parsing.
// Creation registers the classes, a parse call returns an object tree, and the tree is to be freed
// through the parser before the parser itself is deleted. The type code path runs that whole
// sequence in one call and clones its result before the tree goes. Include elements come back here
// for a nested parser that shares the outer one's file list, so one load reads each listed file
// once.
struct DDS_XMLTypeCodeParser {
    OVXXMLParser engine;
    DDS_XMLTypeCodeParserParams params;
    // Ends at the first null entry, hence one slot more than there are classes.
    DDS_XMLExtensionClass *classes[DDS_XML_TYPE_CLASS_COUNT + 1];
    // True when the caller supplied the classes. They then stay the caller's, and deleting the
    // parser must leave them alone.
    bool classesGiven;
    // Set when the parameters brought no list. With a borrowed list it stays null, so a nested
    // parser leaves the outer parser's list in place.
    DDS_XMLFileInfoList *ownFileInfoList;
};

// ---- Types-only parser ----------------------------------------------------------

DDS_XMLTypeCodeParser *DDS_XMLTypeCodeParser_new_w_include_class_info(const DDS_XMLTypeCodeParserParams *params) {
    static const char *const METHOD_NAME = "DDS_XMLTypeCodeParser_new_w_include_class_info";
    auto *self = OVXOsapiHeap_allocateStructure<DDS_XMLTypeCodeParser>("DDS_XMLTypeCodeParser");
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVX_LOG_INIT_FAILURE_s, "parser");
        return nullptr;
    }
    // Clearing the whole record makes the class array null-terminated from the start and leaves
    // both ownership fields at "nothing owned", which the deletion on a failed start relies on.
    std::memset(self, 0, sizeof(*self));
    // Nothing but the record exists yet at this point, so a failure frees just that and does not
    // go through the full deletion.
    if (!OVXXMLParser_initialize(&self->engine)) {
        OVXOsapiHeap_freeStructure(self);
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVX_LOG_INIT_FAILURE_s, "parser");
        return nullptr;
    }
    // The structure is copied, but its pointers are shared: the include directory array has to
    // outlive the parser. The copied current directory is how a nested parser starts in the
    // directory of the included file.
    self->params = *params;
    self->params.currentDirectory[DDS_XML_PATH_MAX - 1] = '\0';
    if (self->params.fileInfoList == nullptr) {
        self->ownFileInfoList = DDS_XMLFileInfoList_new();
        self->params.fileInfoList = self->ownFileInfoList;
    }
    bool ok = self->params.fileInfoList != nullptr;
    // Given classes are borrowed. They keep their own user data, so classes passed on from an
    // outer parser go on reading and writing the outer parser's parameters, not this copy.
    if (ok && params->classes != nullptr) {
        self->classesGiven = true;
        for (int i = 0; i < DDS_XML_TYPE_CLASS_COUNT && params->classes[i] != nullptr; ++i) {
            self->classes[i] = params->classes[i];
        }
    } else if (ok) {
        // The classes keep the address of this record's parameters as user data, so the record
        // must outlive them. On failure the array comes back with null entries and there is
        // nothing to register or free.
        ok = DDS_XMLTypeClasses_create(self->classes, &self->params, false, true);
    }
    for (int i = 0; ok && self->classes[i] != nullptr; ++i) {
        if (!OVXXMLParser_registerExtensionClass(&self->engine, self->classes[i])) {
            DDS_XMLLog_errorI(METHOD_NAME, "Error registering the extension %s", self->classes[i]->tag);
            ok = false;
        }
    }
    // The include element hands these parameters to its nested parser, which then finds the
    // classes here and reuses them instead of building a second set.
    self->params.classes = self->classes;
    if (!ok) {
        DDS_XMLLog_errorI(METHOD_NAME, "Error registering builtin XML extensions");
        DDS_XMLTypeCodeParser_delete(self);
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVX_LOG_INIT_FAILURE_s, "parser");
        return nullptr;
    }
    return self;
}

// Parses with the built-in DTD straight into an existing tree: root is the element that receives
// the definitions and nesting the context of the parse under way. The path must already be
// resolved, checked and listed, since none of that happens here.
DDS_XMLObject *DDS_XMLTypeCodeParser_parseIncludedFile(DDS_XMLTypeCodeParser *self, const char *fileName,
                                                       DDS_XMLObject *root, const OVXXMLContext *nesting) {
    return OVXXMLParser_parseFromFile(&self->engine, DDS_XML_TYPECODE_DTD, DDS_XML_TYPECODE_DTD_FRAGMENT_COUNT,
                                      fileName, root, nesting);
}

extern "C" DDS_C_API DDS_XMLTypeCodeParser *DDS_XMLTypeCodeParser_new(DDS_Long unbounded_string_length,
                                                                      DDS_Long unbounded_sequence_length,
                                                                      const char **include_paths,
                                                                      DDS_XMLExtensionClass **extension_classes) {
    // Zeroed parameters mean no file list and an empty current directory, so the parser creates
    // and owns its list. The include path array must end with a null pointer and stay valid as
    // long as the parser; null extension classes ask for the built-in set.
    DDS_XMLTypeCodeParserParams params{};
    params.unboundedStringLength = unbounded_string_length;
    params.unboundedSequenceLength = unbounded_sequence_length;
    params.includeDirectories = include_paths;
    params.classes = extension_classes;
    return DDS_XMLTypeCodeParser_new_w_include_class_info(&params);
}

extern "C" DDS_C_API void DDS_XMLTypeCodeParser_delete(DDS_XMLTypeCodeParser *self) {
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, "DDS_XMLTypeCodeParser_delete", DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    // These must stay the same tags that DDS_XMLTypeClasses_create builds; a new class needs its
    // tag here too, or it stays registered when the parser goes.
    static const char *const kTags[] = {"types",     "module", "enum",    "bitset", "struct",
                                        "valuetype", "union",  "typedef", "const",  "include"};
    if (OVXXMLParser_isInitialized(&self->engine)) {
        for (const char *tag : kTags) {
            OVXXMLParser_unregisterExtensionClass(&self->engine, tag);
        }
    }
    // Classes are deleted after they are unregistered, so the engine does not hold a class that is
    // already gone.
    if (!self->classesGiven) {
        for (int i = 0; i < DDS_XML_TYPE_CLASS_COUNT; ++i) {
            if (self->classes[i] != nullptr) {
                OVXXMLExtensionClass_delete(self->classes[i]);
            }
        }
    }
    DDS_XMLFileInfoList_delete(self->ownFileInfoList);
    OVXXMLParser_finalize(&self->engine);
    OVXOsapiHeap_freeStructure(self);
}

static DDS_XMLObject *DDS_XMLTypeCodeParser_parse_from_file_unguardedI(DDS_XMLTypeCodeParser *self,
                                                                       const char **dtd_str, DDS_Long dtd_count,
                                                                       const char *file_name) {
    static const char *const METHOD_NAME = "DDS_XMLTypeCodeParser_parse_from_file";
    if (self == nullptr || file_name == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "file_name");
        return nullptr;
    }
    // A count of zero selects the built-in DTD, whatever dtd_str is; a null array is an error when
    // the count promises fragments.
    if (dtd_count != 0 && dtd_str == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "dtd_str");
        return nullptr;
    }
    // The include directories come before the name as given. With directories "a" and "b", "t.xml"
    // is tried as "a/t.xml", then "b/t.xml", and is used as plain "t.xml" when both are missing.
    std::string chosen = file_name;
    for (const char **dir = self->params.includeDirectories; dir != nullptr && *dir != nullptr; ++dir) {
        // The 1 is for the slash, and the limit leaves room for the terminating null. A candidate
        // that is too long ends the call rather than being passed over.
        if (std::strlen(*dir) + std::strlen(file_name) + 1 > DDS_XML_PATH_MAX - 1) {
            DDS_XMLLog_errorI(METHOD_NAME, "filename is too long: %s%s", *dir, file_name);
            return nullptr;
        }
        const std::string candidate = std::string(*dir) + "/" + file_name;
        // The first candidate that exists wins even if it cannot be read; the stricter check after
        // the loop then rejects it, and later directories are not tried.
        if (DDS_XMLFile_checkI(candidate.c_str(), METHOD_NAME, false) != DDS_XMLFileState::Missing) {
            chosen = candidate;
            break;
        }
    }
    if (DDS_XMLFile_checkI(chosen.c_str(), METHOD_NAME, true) != DDS_XMLFileState::Readable) {
        DDS_XMLLog_errorI(METHOD_NAME, "Error parsing XML");
        return nullptr;
    }
    // Each load starts with an empty list. The main file is then entered first, so that an include
    // leading back to it is recognised as already read.
    DDS_XMLFileInfoList_clear(self->params.fileInfoList);
    bool listed = false;
    DDS_XMLFileInfo *record = DDS_XMLFileInfoList_assertFile(self->params.fileInfoList, &listed, chosen.c_str());
    if (record == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVX_LOG_ASSERT_FAILURE_s, "file info");
        return nullptr;
    }
    // Relative includes are looked up here first. The include element appends its file name
    // without adding a slash, so the directory text has to bring its own.
    std::snprintf(self->params.currentDirectory, sizeof(self->params.currentDirectory), "%s",
                  DDS_XMLPath_directoryI(chosen).c_str());
    DDS_XMLObject *root = OVXXMLParser_parseFromFile(&self->engine, dtd_count != 0 ? dtd_str : DDS_XML_TYPECODE_DTD,
                                                     dtd_count != 0 ? dtd_count : DDS_XML_TYPECODE_DTD_FRAGMENT_COUNT,
                                                     chosen.c_str(), nullptr, nullptr);
    if (root == nullptr) {
        DDS_XMLLog_errorI(METHOD_NAME, "Error parsing XML");
    }
    return root;
}

static DDS_XMLObject *DDS_XMLTypeCodeParser_parse_from_string_unguardedI(DDS_XMLTypeCodeParser *self,
                                                                         const char **dtd_str, DDS_Long dtd_count,
                                                                         const char *text, DDS_Long length) {
    static const char *const METHOD_NAME = "DDS_XMLTypeCodeParser_parse_from_string";
    // An empty text is refused like a missing one, and both are reported as a bad "text".
    if (self == nullptr || text == nullptr || length <= 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "text");
        return nullptr;
    }
    if (dtd_count != 0 && dtd_str == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "dtd_str");
        return nullptr;
    }
    // A string has no directory, so relative includes in it are searched in the include
    // directories and then taken as written.
    self->params.currentDirectory[0] = '\0';
    // The text is given by length and need not end in a null; the copy supplies one. It has to
    // live until the parse returns, because the fragment array points into it.
    const std::string document(text, static_cast<std::size_t>(length));
    const char *fragments[] = {document.c_str()};
    DDS_XMLObject *root = OVXXMLParser_parseFromString(&self->engine, dtd_count != 0 ? dtd_str : DDS_XML_TYPECODE_DTD,
                                                       dtd_count != 0 ? dtd_count : DDS_XML_TYPECODE_DTD_FRAGMENT_COUNT,
                                                       fragments, 1, nullptr, nullptr);
    if (root == nullptr) {
        DDS_XMLLog_errorI(METHOD_NAME, "Error parsing XML");
    }
    return root;
}

extern "C" DDS_C_API void DDS_XMLTypeCodeParser_free_dom(DDS_XMLTypeCodeParser *self, DDS_XMLObject *root) {
    if (root == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, "DDS_XMLTypeCodeParser_free_dom", DDS_LOG_BAD_PARAMETER_s, "DOM");
        return;
    }
    // The parser may be null here, in which case the tree is freed without an engine; the tree
    // itself is required.
    OVXXMLParser_freeDOM(self != nullptr ? &self->engine : nullptr, root);
}

// ---- Type codes from XML files ----------------------------------------------------

static DDS_TypeCode *DDS_TypeCodeFactory_create_tc_from_xml_file_unguardedI(
    DDS_TypeCodeFactory *self, const char *file_path, const char *type_name, const DDS_StringSeq *include_paths,
    DDS_Long unbounded_string_length, DDS_Long unbounded_sequence_length, DDS_TypeCodeExceptionCode *ex) {
    static const char *const METHOD_NAME = "DDS_TypeCodeFactory_create_tc_from_xml_file";
    if (ex != nullptr) {
        *ex = DDS_TC_EXCEPTION_NONE;
    }
    if (self == nullptr || file_path == nullptr || type_name == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : (file_path == nullptr ? "file_path" : "type_name"));
        if (ex != nullptr) {
            *ex = DDS_TC_EXCEPTION_BAD_PARAM;
        }
        return nullptr;
    }
    // Holds borrowed pointers into include_paths. The parser keeps the address of this array, so
    // it must not be changed or go out of scope before the parser is deleted.
    std::vector<const char *> directories;
    const DDS_Long count = include_paths != nullptr ? DDS_StringSeq_get_length(include_paths) : 0;
    for (DDS_Long i = 0; i < count; ++i) {
        const char *dir = *DDS_StringSeq_get_reference(const_cast<DDS_StringSeq *>(include_paths), i);
        // A null entry would end the list early and hide the directories after it, so it is left
        // out.
        if (dir != nullptr) {
            directories.push_back(dir);
        }
    }
    directories.push_back(nullptr);

    DDS_XMLTypeCodeParserParams params{};
    params.unboundedStringLength = unbounded_string_length;
    params.unboundedSequenceLength = unbounded_sequence_length;
    params.includeDirectories = directories.data();
    DDS_XMLTypeCodeParser *parser = DDS_XMLTypeCodeParser_new_w_include_class_info(&params);
    if (parser == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, METHOD_NAME, DDS_LOG_CREATE_FAILURE_s, "parser");
        return nullptr;
    }
    DDS_TypeCode *result = nullptr;
    // The guarded entry point is called on purpose: an exception in the parse arrives here as a
    // null root, and the parser below is still deleted.
    DDS_XMLObject *root = DDS_XMLTypeCodeParser_parse_from_file(parser, DDS_XML_TYPECODE_DTD,
                                                                DDS_XML_TYPECODE_DTD_FRAGMENT_COUNT, file_path);
    if (root == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "error parsing types file");
    } else {
        // Finding the name is not enough. A typedef, constant or module of that name is refused as
        // not found, because just the four tags tested below yield a result.
        DDS_XMLObject *object = OVXXMLObject_lookUp(root, type_name);
        if (object == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                             "error getting XML object");
        } else if (!DDS_XMLObject_tagEqualsIgnoringCaseI(object, "struct") &&
                   !DDS_XMLObject_tagEqualsIgnoringCaseI(object, "valuetype") &&
                   !DDS_XMLObject_tagEqualsIgnoringCaseI(object, "union") &&
                   !DDS_XMLObject_tagEqualsIgnoringCaseI(object, "enum")) {
            DDS_XMLLog_errorI(METHOD_NAME, "ERROR: Type '%s::%s' not found", file_path, type_name);
        } else {
            // The type code in the tree goes with the tree, so the caller gets a clone, made
            // before the tree is freed.
            result = DDS_TypeCodeFactory_clone_tc_optimized_with_nodeI(
                self, reinterpret_cast<DDS_XMLTypeObject *>(object)->typeCode, DDS_BOOLEAN_FALSE, nullptr, ex);
            if (result == nullptr) {
                DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                                 "error cloning typecode");
            }
        }
        // The tree goes first, since its objects belong to the classes and engine that the
        // parser's deletion tears down.
        DDS_XMLTypeCodeParser_free_dom(parser, root);
    }
    DDS_XMLTypeCodeParser_delete(parser);
    return result;
}

// Entry points: memory exhaustion becomes a failure, never an exception.

extern "C" DDS_C_API DDS_XMLObject *DDS_XMLTypeCodeParser_parse_from_file(DDS_XMLTypeCodeParser *self,
                                                                          const char **dtd_str, DDS_Long dtd_count,
                                                                          const char *file_name) {
    // The null pointer is what the caller gets when the guarded body throws. The lambda captures
    // by reference, which is sound because it runs before this call returns.
    return DDS_XMLGuardI("DDS_XMLTypeCodeParser_parse_from_file", static_cast<DDS_XMLObject *>(nullptr), [&] {
        return DDS_XMLTypeCodeParser_parse_from_file_unguardedI(self, dtd_str, dtd_count, file_name);
    });
}

extern "C" DDS_C_API DDS_XMLObject *DDS_XMLTypeCodeParser_parse_from_string(DDS_XMLTypeCodeParser *self,
                                                                            const char **dtd_str, DDS_Long dtd_count,
                                                                            const char *text, DDS_Long length) {
    return DDS_XMLGuardI("DDS_XMLTypeCodeParser_parse_from_string", static_cast<DDS_XMLObject *>(nullptr), [&] {
        return DDS_XMLTypeCodeParser_parse_from_string_unguardedI(self, dtd_str, dtd_count, text, length);
    });
}

extern "C" DDS_C_API DDS_TypeCode *DDS_TypeCodeFactory_create_tc_from_xml_file(
    DDS_TypeCodeFactory *self, const char *file_path, const char *type_name, const DDS_StringSeq *include_paths,
    DDS_Long unbounded_string_length, DDS_Long unbounded_sequence_length, DDS_TypeCodeExceptionCode *ex) {
    return DDS_XMLGuardI("DDS_TypeCodeFactory_create_tc_from_xml_file", static_cast<DDS_TypeCode *>(nullptr), [&] {
        return DDS_TypeCodeFactory_create_tc_from_xml_file_unguardedI(
            self, file_path, type_name, include_paths, unbounded_string_length, unbounded_sequence_length, ex);
    });
}

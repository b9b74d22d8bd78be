// What the XML rooms share: the element records, the type-definition
// parameters, the expression evaluator and the log helpers.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

#include "core/log/CommonTemplates.h"
#include "core/log/Log.h"
#include "core/osapi/Heap.h"
#include "core/xml/XmlParser.h"
#include "dds_c/dds_c_typecode.h"
#include "dds_c/dds_c_xml.h"

// Log templates of the DDS-level parser.
extern const OVXLogMessageTemplate DDS_LOG_XML_EXPRESSION_PARSE_FAILURE_ds;
extern const OVXLogMessageTemplate DDS_LOG_XML_EXPRESSION_TOKEN_TOO_LONG_FAILURE_ds;

// A free-text error of the XML submodule.
void DDS_XMLLog_errorI(const char *method, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
void DDS_XMLLog_warnI(const char *method, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
void DDS_XMLLog_statusI(const char *method, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
// "Parse error at line %d: <text>" and the context's error flag raised.
void DDS_XMLLog_parseErrorI(OVXXMLContext *context, const char *method, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;
void DDS_XMLLog_outOfResourcesI(const char *method);

// Runs the body of an entry point: memory exhaustion (std::bad_alloc from
// the containers) is logged and gives the failure value, never an
// exception through the C interface.
template <typename R, typename F>
R DDS_XMLGuardI(const char *method, R failure, F body) noexcept {
    try {
        return body();
    } catch (...) {
        DDS_XMLLog_outOfResourcesI(method);
        return failure;
    }
}
void DDS_XMLLog_requiredAttributeI(OVXXMLContext *context, const char *method, const char *attribute);

DDS_Boolean DDS_XMLObject_is_matching_tag(const char *left, const char *right);
// The delete callback of an element record T made by OVXOsapiHeap_new with
// its DDS_XMLObject `base` first (finalizing a base never initialized does
// nothing). NULL is nothing to delete.
template <typename T>
void DDS_XMLObject_deleteRecordI(DDS_XMLObject *object) {
    auto *self = reinterpret_cast<T *>(object);
    if (self == nullptr) {
        return;
    }
    OVXXMLObject_finalize(&self->base);
    OVXOsapiHeap_delete(self);
}

// Tags compare without regard to case throughout the XML rooms, as the
// parser matches an element to its class; NULL on either side never matches.
inline bool DDS_XMLTag_equalsIgnoringCaseI(const char *tag, const char *name) {
    return OVXXMLObject_tagEquals(tag, name);
}
// The same rule for the tag of an element's class; no element, no match.
inline bool DDS_XMLObject_tagEqualsIgnoringCaseI(const DDS_XMLObject *object, const char *name) {
    return object != nullptr && DDS_XMLTag_equalsIgnoringCaseI(OVXXMLObject_getTagName(object), name);
}
DDS_XMLExtensionClass *DDS_XMLExtensionClass_newI(const char *tag_name, void *user_data, DDS_Boolean flag1,
                                                  DDS_Boolean flag2, const char *scope_name,
                                                  DDS_XMLExtensionClass_OnStartTagFcn on_start_tag_fcn,
                                                  DDS_XMLExtensionClass_OnEndTagFcn on_end_tag_fcn,
                                                  DDS_XMLExtensionClass_NewFcn new_object_fcn,
                                                  DDS_XMLExtensionClass_DeleteFcn delete_object_fcn,
                                                  DDS_XMLExtensionClass_SaveFcn save_fcn);

// Boolean text as the configuration format accepts it; false when the text
// is not a boolean.
bool DDS_XMLHelper_parseBooleanI(const char *text, bool *value);
// A signed 32-bit integer as DDS_XMLHelper_str_to_int reads it (its
// symbolic names included), without reporting anything.
bool DDS_XMLHelper_parseLongI(const char *text, DDS_LongLong *value);

// ---- File-info list -----------------------------------------------------

#define DDS_XML_FILE_INFO_POOL_SIZE 32
#define DDS_XML_FILE_INFO_LIST_INITIALIZED 123456

// One file read during a load: the MD5 digest of its content.
struct DDS_XMLFileInfo {
    DDS_XMLFileInfo *next;
    DDS_XMLFileInfo *prev;
    bool fromPool;
    unsigned char digest[16];
};

// Digests of the files read during one load, so that no file content is
// parsed twice. The first records come from the pool, so that a load of up
// to 32 files allocates none; further ones are allocated one by one.
struct DDS_XMLFileInfoList {
    DDS_Long initialized;
    DDS_XMLFileInfo pool[DDS_XML_FILE_INFO_POOL_SIZE];
    DDS_Long poolInUse;
    // In the order the records were added.
    DDS_XMLFileInfo *head;
    DDS_XMLFileInfo *tail;
    DDS_Long count;
};

DDS_XMLFileInfoList *DDS_XMLFileInfoList_new();
void DDS_XMLFileInfoList_delete(DDS_XMLFileInfoList *self);
// Removes every record: allocated ones are freed, pool records become free.
void DDS_XMLFileInfoList_clear(DDS_XMLFileInfoList *self);
// The record of the file's digest, in the list afterwards; alreadyListed
// tells whether it was there before. NULL (logged) when the file cannot be
// read or no record can be had.
DDS_XMLFileInfo *DDS_XMLFileInfoList_assertFile(DDS_XMLFileInfoList *self, bool *alreadyListed, const char *fileName);

// ---- The QoS provider ----------------------------------------------------

// Whether a load would read the builtin documents alone: no file, no list
// in the environment, nothing in the policy. Those mark no default
// profile, so the default QoS values need no document read then, and a
// process that names no profile never parses XML.
bool DDS_QosProvider_reads_only_builtinI(const struct DDS_QosProvider *self);

// ---- Reading files -------------------------------------------------------

// Configuration documents are read whole: a larger file is refused.
constexpr long long DDS_XML_FILE_SIZE_MAX = 64LL * 1024 * 1024;

enum class DDS_XMLFileState { Readable, Missing, Refused };

// Whether the named file can be read as a document: a regular file (after
// symbolic links) of at most DDS_XML_FILE_SIZE_MAX bytes. A device, a FIFO
// or a directory would never end or never start. Missing and Refused are
// logged under method (Missing only when logMissing).
DDS_XMLFileState DDS_XMLFile_checkI(const char *fileName, const char *method, bool logMissing);

// One group of a URL list: a file name, a "file://" or "str://\"" URL, or
// alternatives "[a|b|...]" of which the first that exists is loaded. The
// root after it goes to root_out (NULL after a failed parse); loaded tells
// whether a file was read.
DDS_ReturnCode_t DDS_XMLParser_parse_from_url_group(DDS_XMLParser *self, DDS_XMLObject **root_out, bool *loaded,
                                                    const char **dtd_str, DDS_Long dtd_count, const char *url_group,
                                                    DDS_XMLObject *root);

// ---- Type-definition parameters ----------------------------------------

// DDS_XMLTypeCodeParserParams (public) is the user data of every type
// class; the type context (the two bounds) comes first.

// The directory part of a path with its trailing separator; empty when the
// path has none.
std::string DDS_XMLPath_directoryI(const std::string &path);

// ---- Expressions ---------------------------------------------------------

struct DDS_ExpressionValue {
    DDS_TCKind kind;  // DDS_TK_LONGLONG, DDS_TK_ULONGLONG or DDS_TK_DOUBLE
    union {
        DDS_LongLong ll;
        DDS_UnsignedLongLong ull;
        DDS_Double d;
    } value;
};

#define DDS_XML_EXPRESSION_OK 0
#define DDS_XML_EXPRESSION_MALFORMED 2
#define DDS_XML_EXPRESSION_UNRESOLVED 3
#define DDS_XML_EXPRESSION_INTERNAL 4

// Evaluates text in value->kind. Names are resolved from object (constants
// and enumerators); report makes an unresolved name an error with messages.
int DDS_XMLObject_evaluate_expression(DDS_XMLObject *object, DDS_ExpressionValue *value, const char *text, bool report,
                                      DDS_Long line, OVXXMLContext *context);
// The value of a constant or enumerator named from object: 0, 3 or 4.
int DDS_XMLTypeCode_get_const_value(DDS_XMLObject *object, const char *name, DDS_ExpressionValue *value, bool report);

// ---- Element records ------------------------------------------------------

struct DDS_XMLTypeObject;

// A name or expression that waits for the end of its types element.
enum DDS_XMLSymbolKind {
    DDS_XML_SYMBOL_MEMBER_TYPE = 0,
    DDS_XML_SYMBOL_BASE_TYPE = 1,
    DDS_XML_SYMBOL_DISCRIMINATOR_TYPE = 2,
    DDS_XML_SYMBOL_CONST_TYPE = 3,
    DDS_XML_SYMBOL_EXPRESSION = 4,
};

struct DDS_XMLSymbol {
    DDS_XMLSymbolKind kind;
    DDS_XMLObject *owner;
    std::string text;
    DDS_Long line;
    DDS_TCKind tcKind;  // what an expression bounds: string, wstring, sequence, array
    DDS_Long memberIndex;
    DDS_Long dimensionIndex;
    DDS_Long labelIndex;
    DDS_XMLObject *resolved;
};

struct DDS_XMLTypes {
    DDS_XMLObject base;
    // Newest last; the resolution visits them newest first.
    std::vector<DDS_XMLSymbol *> unresolved;
    std::vector<DDS_XMLTypeObject *> enums;
};

struct DDS_XMLDds {
    DDS_XMLObject base;
    DDS_XMLTypes *detached;
    DDS_XMLObject *defaultQosProfile;
    DDS_XMLObject *defaultParticipantFactoryProfile;
};

struct DDS_XMLModule {
    DDS_XMLObject base;
    DDS_Long autoid;
    DDS_UnsignedLong dataRepresentationMask;
    DDS_UnsignedLong flags;
};

struct DDS_XMLConst {
    DDS_XMLObject base;
    bool numeric;
    bool evaluated;
    std::string valueText;
    DDS_ExpressionValue value;
    std::string typeText;
    bool hasNonBasicTypeName;
    std::string nonBasicTypeName;
};

struct DDS_XMLInclude {
    DDS_XMLObject base;
    std::string fileName;
};

// The object of struct, valuetype, union, typedef, enum and bitset.
struct DDS_XMLTypeObject {
    DDS_XMLObject base;
    DDS_TypeCode *typeCode;
    bool topLevel;
    // The type code's nested flag.
    bool nested;
    DDS_Long autoid;
    std::vector<bool> explicitIds;
    DDS_Long lastMemberId;
    // union
    std::vector<DDS_Long> pendingLabels;
    DDS_Long memberCounter;
    DDS_UnsignedLong flags;
    DDS_UnsignedLong dataRepresentationMask;
    // enum
    DDS_LongLong nextValue;
    DDS_XMLTypes *enumList;
    // bitset
    DDS_Long bitBound;
    DDS_Long nextFlagValue;
    std::vector<std::string> flagNames;
    std::vector<DDS_Long> flagValues;
};

bool DDS_XMLTypeObject_isTypeTag(const char *tag);
// False (with a parse error) when a type or constant of the same name is in
// the object's scope already.
bool DDS_XMLObject_checkUniqueNameI(DDS_XMLObject *self, OVXXMLContext *ctx);
// The attribute's value, or NULL.
const char *DDS_XMLAttributeI(const char **attr, const char *name);
// The text without blanks at either end.
std::string DDS_XMLTrimI(const char *text);
// The name of the type code of a type object ("A::B" for B in module A), or
// empty when it has none.
std::string DDS_XMLTypeCode_get_dds_typecode_name(DDS_XMLObject *object);
DDS_XMLExtensionClass *DDS_XMLTypeObject_createClassI(const char *tag, DDS_XMLTypeCodeParserParams *params, bool flag1,
                                                      bool withSave);
bool DDS_XMLModule_parseAnnotationFlags(DDS_XMLModule *module, const char **attr, const DDS_TypeCode *base,
                                        DDS_UnsignedLong *flags, OVXXMLContext *ctx);
DDS_UnsignedLong DDS_XMLModule_parseDataRepresentationMask(DDS_XMLModule *module, bool flatData, const char **attr,
                                                           OVXXMLContext *ctx);
// Whether found may serve the entry's role; logs why not.
bool DDS_XMLTypeCode_validateSymbol(DDS_XMLSymbolKind kind, DDS_XMLObject *owner, DDS_XMLObject *found,
                                    const char *name, DDS_Long line);
void DDS_XMLTypeCode_reportNotFoundTypeSymbol(const char *name, DDS_Long line);
bool DDS_XMLConst_validateConstTypeSymbol(DDS_XMLConst *self, DDS_XMLObject *found, const char *name, DDS_Long line);
DDS_XMLTypes *DDS_XMLTypes_getUnresolvedSymbolsList(DDS_XMLObject *object);
// Records a name or expression of owner that is resolved when the document
// ends (the index arguments say where its value goes; -1: nowhere). False,
// logged under method, when owner has no types container to hold it or the
// record cannot be allocated.
bool DDS_XMLTypes_addSymbolI(DDS_XMLObject *owner, DDS_XMLSymbolKind kind, const std::string &text, OVXXMLContext *ctx,
                             const char *method, DDS_TCKind tcKind = DDS_TK_NULL, DDS_Long memberIndex = -1,
                             DDS_Long dimensionIndex = -1, DDS_Long labelIndex = -1);
DDS_XMLTypes *DDS_XMLTypes_getEnumList(DDS_XMLObject *object);
const DDS_TypeCode *DDS_XMLTypeCode_unresolvedType();

// Creates the ten type classes (types, module, enum, bitset, struct,
// valuetype, union, typedef, const, include) into classes; with save
// callbacks for the DDS parser. False after deleting what was created.
bool DDS_XMLTypeClasses_create(DDS_XMLExtensionClass **classes, DDS_XMLTypeCodeParserParams *params, bool withSave,
                               bool typesOnly);

// Class callbacks of the root and of the save operations, shared between
// the parsers.
DDS_XMLObject *DDS_XMLDds_new(const DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr,
                              OVXXMLContext *context);
void DDS_XMLDds_delete(DDS_XMLObject *self);
void DDS_XMLDds_save(const DDS_XMLObject *self, OVXXMLSaveContext *dst);

void DDS_XMLTypes_save(const DDS_XMLObject *self, OVXXMLSaveContext *dst);
void DDS_XMLModule_save(const DDS_XMLObject *self, OVXXMLSaveContext *dst);
void DDS_XMLConst_save(const DDS_XMLObject *self, OVXXMLSaveContext *dst);
void DDS_XMLInclude_save(const DDS_XMLObject *self, OVXXMLSaveContext *dst);
void DDS_XMLStruct_save(const DDS_XMLObject *self, OVXXMLSaveContext *dst);
void DDS_XMLUnion_save(const DDS_XMLObject *self, OVXXMLSaveContext *dst);
void DDS_XMLTypedef_save(const DDS_XMLObject *self, OVXXMLSaveContext *dst);
void DDS_XMLEnum_save(const DDS_XMLObject *self, OVXXMLSaveContext *dst);
void DDS_XMLBitset_save(const DDS_XMLObject *self, OVXXMLSaveContext *dst);

// The types-only parser with the given parameters (classes NULL: its own).
DDS_XMLTypeCodeParser *DDS_XMLTypeCodeParser_new_w_include_class_info(const DDS_XMLTypeCodeParserParams *params);
// Parses a file into root (as an included document of nesting).
DDS_XMLObject *DDS_XMLTypeCodeParser_parseIncludedFile(DDS_XMLTypeCodeParser *self, const char *fileName,
                                                       DDS_XMLObject *root, const OVXXMLContext *nesting);

// The DDS parser with the flag that clears the root's default-profile slots
// after every parse.
DDS_XMLParser *DDS_XMLParser_new_w_params(bool ignoreDefaultProfiles);
bool DDS_XMLParser_initialize_w_params(DDS_XMLParser *self, bool ignoreDefaultProfiles);
// Parses with the DTD held in a string sequence (empty: the builtin DTD).
DDS_XMLObject *DDS_XMLParser_parseFromStringProfileDtdAndString(DDS_XMLParser *self, DDS_StringSeq *string_profile_dtd,
                                                                const char **xml_str, DDS_Long xml_count,
                                                                DDS_XMLObject *root);
DDS_XMLObject *DDS_XMLParser_parseFromStringProfileDtdAndFile(DDS_XMLParser *self, DDS_StringSeq *string_profile_dtd,
                                                              const char *file_name, DDS_XMLObject *root);

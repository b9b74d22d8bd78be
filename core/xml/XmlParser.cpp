// The XML engine over libxml2, loaded with the first document. External
// entities are refused while this engine parses, by a loader installed once
// for the process (libxml2's loader is process-wide).
#include "core/xml/XmlParser.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlIO.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <strings.h>

#include "core/log/Log.h"
#include "core/osapi/Heap.h"
#include "core/osapi/Library.h"

const OVXLogMessageTemplate OVXXML_LOG_PARSER_PARSE_FAILURE_ds = {0x160001, "Parse error at line %d: %s\n"};
const OVXLogMessageTemplate OVXXML_LOG_PARSER_PARSE_FAILURE_s = {0x160002, "Parse error: %s\n"};
const OVXLogMessageTemplate OVXXML_LOG_PARSER_PARSE_FAILURE_dss = {0x160003, "Parse error at line %d: '%s' %s\n"};
const OVXLogMessageTemplate OVXXML_LOG_PARSER_REQUIRED_ATTRIBUTE_FAILURE_ds = {
    0x160004, "Parse error at line %d: Attribute '%s' is required\n"};
const OVXLogMessageTemplate OVXXML_LOG_PARSER_INTERNAL_FAILURE_ds = {0x160005, "Internal error at line %d: %s\n"};
const OVXLogMessageTemplate OVXXML_LOG_PARSER_PARSE_WARNING_ds = {0x160006, "Parse warning at line %d: %s\n"};

struct OVXXMLParserState {
    std::vector<OVXXMLExtensionClass *> classes;
    std::map<std::string, std::string> variables;
    std::string lastVersion;
    bool hasLastVersion = false;
};

namespace {

// The libxml2 functions this engine calls, bound when the first document is
// read: programs that read none never load libxml2 and its character-set
// libraries.
// clang-format off
#define OVX_XML2_SYMBOLS(X)                                                                                  \
    X(xmlCtxtReadMemory) X(xmlDocGetRootElement) X(xmlFree) X(xmlFreeDoc) X(xmlFreeDtd) X(xmlFreeParserCtxt) \
    X(xmlFreeValidCtxt) X(xmlGetExternalEntityLoader) X(xmlGetLineNo) X(xmlGetProp) X(xmlIOParseDTD)          \
    X(xmlInitParser) X(xmlNewParserCtxt) X(xmlNewValidCtxt) X(xmlNodeGetContent) X(xmlNodeListGetString)      \
    X(xmlParserInputBufferCreateMem) X(xmlSetExternalEntityLoader) X(xmlSetGenericErrorFunc)                  \
    X(xmlSetStructuredErrorFunc) X(xmlValidateDtd)
// clang-format on

// xmlFree is a variable holding the function: its slot is its address.
struct Xml2 {
    static constexpr const char *kName = DDS_C_LIBXML2_SONAME;
    OVX_OSAPI_LIBRARY_SYMBOLS(OVX_XML2_SYMBOLS)
};

// Only once parseText has loaded it.
const Xml2 &xml2() { return *OVXOsapiLibrary_loadOnce<Xml2>(); }

static const char *const METHOD_NAME = "OVXXMLParser_parse";

// Set while this engine reads a document or a DTD on this thread: the
// entity loader then refuses every external resource.
thread_local bool t_parsing = false;
// The file this engine reads on this thread (NULL for a text), for messages.
thread_local const char *t_document = nullptr;
// libxml2's loader is one per process; the one it had is kept to defer to
// outside this engine's parses.
xmlExternalEntityLoader g_previousLoader = nullptr;

// What variables may make of one text, and of all the texts of a document:
// far beyond any configuration, far below what exhausts a process.
constexpr std::size_t kMaxSubstitutedText = std::size_t{1} << 20;
constexpr std::size_t kMaxSubstitutedDocument = std::size_t{16} << 20;

// Called from inside libxml2: nothing may be thrown through it. A refused
// entity adds nothing to the text it stands in, so the refusal is logged.
xmlParserInputPtr refusingLoader(const char *url, const char *id, xmlParserCtxtPtr ctxt) noexcept {
    if (!t_parsing) {
        return g_previousLoader != nullptr ? g_previousLoader(url, id, ctxt) : nullptr;
    }
    try {
        const int line = ctxt != nullptr && ctxt->input != nullptr ? ctxt->input->line : 0;
        std::string message =
            std::string("external entity '") + (url != nullptr ? url : (id != nullptr ? id : "")) + "' is not loaded";
        if (t_document != nullptr) {
            message += std::string(" (file '") + t_document + "')";
        }
        DDSLog_warn(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVXXML_LOG_PARSER_PARSE_WARNING_ds, line, message.c_str());
    } catch (...) {
    }
    return nullptr;
}

void installLoader() {
    static std::once_flag once;
    std::call_once(once, [] {
        xml2().xmlInitParser();
        g_previousLoader = xml2().xmlGetExternalEntityLoader();
        xml2().xmlSetExternalEntityLoader(refusingLoader);
    });
}

struct ErrorCollector {
    std::vector<std::pair<int, std::string>> errors;
    bool lost = false;
};

void ignoreGeneric(void *, const char *, ...) {}

// Called from inside libxml2: nothing may be thrown through it.
void collectError(void *userData, xmlErrorPtr error) noexcept {
    auto *collector = static_cast<ErrorCollector *>(userData);
    if (error == nullptr || error->level == XML_ERR_WARNING) {
        return;
    }
    try {
        std::string message = error->message != nullptr ? error->message : "unknown error";
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
            message.pop_back();
        }
        collector->errors.emplace_back(error->line, message);
    } catch (...) {
        collector->lost = true;
    }
}

// Routes libxml2's messages to the collector for the length of one read.
class ScopedErrors {
public:
    explicit ScopedErrors(ErrorCollector *collector) {
        t_parsing = true;
        xml2().xmlSetStructuredErrorFunc(collector, collectError);
        xml2().xmlSetGenericErrorFunc(nullptr, ignoreGeneric);
    }
    ~ScopedErrors() {
        xml2().xmlSetStructuredErrorFunc(nullptr, nullptr);
        xml2().xmlSetGenericErrorFunc(nullptr, nullptr);
        t_parsing = false;
    }
};

void reportErrors(const ErrorCollector &collector, const char *what) {
    if (collector.errors.empty()) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVXXML_LOG_PARSER_PARSE_FAILURE_s, what);
    }
    for (const auto &[line, message] : collector.errors) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVXXML_LOG_PARSER_PARSE_FAILURE_ds, line,
                         message.c_str());
    }
}

std::string join(const char **fragments, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (fragments[i] != nullptr) {
            text += fragments[i];
        }
    }
    return text;
}

// The blanks a text loses at its ends: what layout puts around a value.
// A carriage return is not one of them: a document's own line ends reach
// the text as line feeds, so a carriage return was written as a reference.
constexpr const char *kLayoutBlanks = " \t\n\f\v";

std::string trimmed(const std::string &text) {
    const std::size_t first = text.find_first_not_of(kLayoutBlanks);
    if (first == std::string::npos) {
        return std::string();
    }
    const std::size_t last = text.find_last_not_of(kLayoutBlanks);
    return text.substr(first, last - first + 1);
}

struct XmlTextFree {
    void operator()(xmlChar *text) const { (*xml2().xmlFree)(text); }
};
// Text that libxml2 allocated for the caller.
using XmlText = std::unique_ptr<xmlChar, XmlTextFree>;

struct Walk {
    OVXXMLParser *parser;
    OVXXMLContext context;
    // The file read, or NULL for a text.
    const char *document;
    // What configuration variables added to the document's texts so far.
    std::size_t substituted;
};

void logParseError(const Walk &walk, const std::string &message) {
    const std::string text = walk.document != nullptr ? message + " (file '" + walk.document + "')" : message;
    DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVXXML_LOG_PARSER_PARSE_FAILURE_ds, walk.context.line,
                     text.c_str());
}

// Replaces $(NAME) references; false (with a message) for an unknown name,
// an unterminated reference, or a text that the values make too long.
bool substitute(Walk &walk, const std::string &in, std::string &out) {
    out.clear();
    std::size_t pos = 0;
    while (true) {
        const std::size_t start = in.find("$(", pos);
        if (start == std::string::npos) {
            out.append(in, pos, std::string::npos);
            return true;
        }
        out.append(in, pos, start - pos);
        const std::size_t end = in.find(')', start + 2);
        if (end == std::string::npos) {
            logParseError(walk, "unterminated configuration variable reference");
            return false;
        }
        const std::string name = in.substr(start + 2, end - start - 2);
        const auto &variables = walk.parser->state->variables;
        const auto found = variables.find(name);
        const char *env = found == variables.end() ? std::getenv(name.c_str()) : nullptr;
        if (found == variables.end() && env == nullptr) {
            logParseError(walk, "configuration variable '" + name + "' is not defined");
            return false;
        }
        const std::size_t length = found != variables.end() ? found->second.size() : std::strlen(env);
        // Values made of other values grow by a factor at each step: the
        // bounds refuse them before they are built.
        const bool textTooLong = out.size() + length > kMaxSubstitutedText;
        if (textTooLong || walk.substituted + length > kMaxSubstitutedDocument) {
            logParseError(walk, "configuration variable '" + name + "' expands the " +
                                    (textTooLong ? "text beyond " + std::to_string(kMaxSubstitutedText)
                                                 : "document beyond " + std::to_string(kMaxSubstitutedDocument)) +
                                    " bytes");
            return false;
        }
        walk.substituted += length;
        if (found != variables.end()) {
            out += found->second;
        } else {
            out += env;
        }
        pos = end + 1;
    }
}

OVXXMLExtensionClass *findClass(const OVXXMLParser *parser, const char *tag) {
    for (OVXXMLExtensionClass *cls : parser->state->classes) {
        if (OVXXMLObject_tagEquals(cls->tag, tag)) {
            return cls;
        }
    }
    return nullptr;
}

// The element's character content, variables replaced, without the blanks
// of layout at its ends; blanks a CDATA section holds are the value's own.
// Entities are replaced by libxml2 while it reads, under its own bounds on
// their expansion; entities left as references (external ones, never
// loaded) add nothing.
bool elementText(Walk &walk, xmlNode *node, std::string &text) {
    struct Piece {
        std::string text;
        bool cdata;
    };
    std::vector<Piece> pieces;
    for (xmlNode *child = node->children; child != nullptr; child = child->next) {
        if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && child->content != nullptr) {
            Piece piece{std::string(), child->type == XML_CDATA_SECTION_NODE};
            if (!substitute(walk, reinterpret_cast<const char *>(child->content), piece.text)) {
                return false;
            }
            pieces.push_back(std::move(piece));
        }
    }
    // Layout blanks go from the text pieces at each end, up to the first
    // CDATA section or character of the value.
    for (auto it = pieces.begin(); it != pieces.end() && !it->cdata; ++it) {
        const std::size_t first = it->text.find_first_not_of(kLayoutBlanks);
        it->text.erase(0, first);
        if (first != std::string::npos) {
            break;
        }
    }
    for (auto it = pieces.rbegin(); it != pieces.rend() && !it->cdata; ++it) {
        const std::size_t last = it->text.find_last_not_of(kLayoutBlanks);
        it->text.erase(last == std::string::npos ? 0 : last + 1);
        if (last != std::string::npos) {
            break;
        }
    }
    text.clear();
    for (const Piece &piece : pieces) {
        text += piece.text;
    }
    return true;
}

bool walkElement(Walk &walk, xmlNode *node, OVXXMLObject *enclosing, OVXXMLObject **created, OVXXMLObject *mergeRoot);

// The base format instruction applies to what follows it in the document,
// as a reader in document order meets it; other instructions and other
// words leave the base as it was.
void readInstruction(Walk &walk, const xmlNode *node) {
    if (node->type != XML_PI_NODE || node->name == nullptr ||
        std::strcmp(reinterpret_cast<const char *>(node->name), "ovx-baseformat") != 0) {
        return;
    }
    const std::string word = trimmed(node->content != nullptr ? reinterpret_cast<const char *>(node->content) : "");
    if (strcasecmp(word.c_str(), "HEX") == 0) {
        walk.context.byteDataBase = 1;
    } else if (strcasecmp(word.c_str(), "DEC") == 0) {
        walk.context.byteDataBase = 2;
    }
}

bool walkChildren(Walk &walk, xmlNode *node, OVXXMLObject *enclosing) {
    for (xmlNode *child = node->children; child != nullptr; child = child->next) {
        readInstruction(walk, child);
        if (child->type == XML_ELEMENT_NODE && !walkElement(walk, child, enclosing, nullptr, nullptr)) {
            return false;
        }
    }
    return true;
}

// created receives the object made for a document root; mergeRoot, when
// given, stands for the document root element.
bool walkElement(Walk &walk, xmlNode *node, OVXXMLObject *enclosing, OVXXMLObject **created, OVXXMLObject *mergeRoot) {
    const char *tag = reinterpret_cast<const char *>(node->name);
    walk.context.line = static_cast<DDS_Long>(xml2().xmlGetLineNo(node));
    const DDS_Long line = walk.context.line;

    std::vector<std::string> attrStorage;
    for (xmlAttr *attr = node->properties; attr != nullptr; attr = attr->next) {
        const XmlText value(xml2().xmlNodeListGetString(node->doc, attr->children, 1));
        std::string substituted;
        if (!substitute(walk, value != nullptr ? reinterpret_cast<const char *>(value.get()) : "", substituted)) {
            return false;
        }
        attrStorage.emplace_back(reinterpret_cast<const char *>(attr->name));
        attrStorage.push_back(std::move(substituted));
    }
    std::vector<const char *> attrs;
    for (const std::string &s : attrStorage) {
        attrs.push_back(s.c_str());
    }
    attrs.push_back(nullptr);

    if (mergeRoot != nullptr) {
        // A document merges into a root of its own kind; an included
        // document's root is a scope whose content joins the including
        // element; another scope that may be a root (a types document
        // loaded into a configuration tree) becomes a child of the root.
        const OVXXMLExtensionClass *rootClass = findClass(walk.parser, tag);
        const bool scopeRoot = rootClass != nullptr && rootClass->rootAllowed && rootClass->scope;
        if (walk.context.nesting == nullptr && !OVXXMLObject_tagEquals(tag, OVXXMLObject_getTagName(mergeRoot)) &&
            scopeRoot) {
            return walkElement(walk, node, mergeRoot, nullptr, nullptr);
        }
        const bool fits = walk.context.nesting != nullptr
                              ? scopeRoot
                              : OVXXMLObject_tagEquals(tag, OVXXMLObject_getTagName(mergeRoot));
        if (!fits) {
            const std::string message = std::string("root element '") + tag + "' cannot be merged here";
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVXXML_LOG_PARSER_PARSE_FAILURE_ds, line,
                             message.c_str());
            return false;
        }
        return walkChildren(walk, node, mergeRoot);
    }

    OVXXMLExtensionClass *cls = findClass(walk.parser, tag);
    if (enclosing == nullptr && (cls == nullptr || !cls->rootAllowed)) {
        const std::string message = std::string("element '") + tag + "' cannot be the root of a document";
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVXXML_LOG_PARSER_PARSE_FAILURE_ds, line,
                         message.c_str());
        return false;
    }
    if (cls != nullptr) {
        OVXXMLObject *object = cls->newObject(cls, enclosing, attrs.data(), &walk.context);
        if (object == nullptr || walk.context.error) {
            if (object != nullptr && enclosing == nullptr) {
                OVXXMLObject_deleteTree(object);
            }
            if (!walk.context.error) {
                const std::string message = std::string("element '") + tag + "' could not be created";
                DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVXXML_LOG_PARSER_PARSE_FAILURE_ds, line,
                                 message.c_str());
            }
            return false;
        }
        object->line = line;
        // What an included document defines is written back as its include.
        if (walk.context.nesting != nullptr) {
            object->noSave = 1;
        }
        if (object->parent == nullptr && enclosing != nullptr) {
            OVXXMLObject_appendChild(enclosing, object);
        }
        if (created != nullptr) {
            *created = object;
        }
        if (!walkChildren(walk, node, object)) {
            return false;
        }
        std::string text;
        if (!elementText(walk, node, text)) {
            return false;
        }
        walk.context.line = line;
        cls->onEndTag(object, tag, text.c_str(), &walk.context);
        return !walk.context.error;
    }

    const OVXXMLExtensionClass *owner = enclosing->extensionClass;
    if (!enclosing->ignore) {
        owner->onStartTag(enclosing, tag, attrs.data(), &walk.context);
        if (walk.context.error) {
            return false;
        }
    }
    if (!walkChildren(walk, node, enclosing)) {
        return false;
    }
    std::string text;
    if (!elementText(walk, node, text)) {
        return false;
    }
    walk.context.line = static_cast<DDS_Long>(xml2().xmlGetLineNo(node));
    if (!enclosing->ignore) {
        owner->onEndTag(enclosing, tag, text.c_str(), &walk.context);
    }
    return !walk.context.error;
}

xmlDtdPtr readDtd(const std::string &text, ErrorCollector &errors) {
    xmlParserInputBufferPtr input =
        xml2().xmlParserInputBufferCreateMem(text.data(), static_cast<int>(text.size()), XML_CHAR_ENCODING_NONE);
    if (input == nullptr) {
        return nullptr;
    }
    (void)errors;
    return xml2().xmlIOParseDTD(nullptr, input, XML_CHAR_ENCODING_NONE);  // takes the input
}

OVXXMLObject *parseText(OVXXMLParser *self, const char **dtd, int dtdCount, const std::string &document,
                        const char *url, OVXXMLObject *root, const OVXXMLContext *nesting) {
    self->lastStatus = OVX_XML_PARSER_STATUS_PARSE_ERROR;
    const char *why = nullptr;
    if (OVXOsapiLibrary_loadOnce<Xml2>(&why) == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVXXML_LOG_PARSER_PARSE_FAILURE_s, why);
        return nullptr;
    }
    installLoader();
    self->state->hasLastVersion = false;
    // An included file is read inside the walk of the file that includes it.
    struct CurrentDocument {
        const char *previous = t_document;
        explicit CurrentDocument(const char *url) { t_document = url; }
        ~CurrentDocument() { t_document = previous; }
    } current(url);

    ErrorCollector errors;
    // libxml2's records go with these owners on every path out.
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(nullptr, xml2().xmlFreeDoc);
    {
        ScopedErrors scope(&errors);
        std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> ctxt(xml2().xmlNewParserCtxt(),
                                                                        xml2().xmlFreeParserCtxt);
        if (ctxt == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVXXML_LOG_PARSER_PARSE_FAILURE_s,
                             "out of memory creating the XML reader");
            return nullptr;
        }
        doc.reset(xml2().xmlCtxtReadMemory(ctxt.get(), document.data(), static_cast<int>(document.size()), url, nullptr,
                                           XML_PARSE_NONET | XML_PARSE_BIG_LINES | XML_PARSE_NOENT));
        ctxt.reset();
        if (doc == nullptr) {
            reportErrors(errors, "document is not well-formed");
            return nullptr;
        }
        xmlNode *docRoot = xml2().xmlDocGetRootElement(doc.get());
        if (docRoot != nullptr) {
            const XmlText version(xml2().xmlGetProp(docRoot, BAD_CAST "version"));
            if (version != nullptr) {
                self->state->lastVersion = reinterpret_cast<const char *>(version.get());
                self->state->hasLastVersion = true;
            }
        }
        if (dtdCount > 0) {
            std::unique_ptr<xmlDtd, void (*)(xmlDtdPtr)> dtdTree(readDtd(join(dtd, dtdCount), errors),
                                                                 xml2().xmlFreeDtd);
            if (dtdTree == nullptr) {
                reportErrors(errors, "the DTD cannot be read");
                return nullptr;
            }
            std::unique_ptr<xmlValidCtxt, void (*)(xmlValidCtxtPtr)> valid(xml2().xmlNewValidCtxt(),
                                                                           xml2().xmlFreeValidCtxt);
            if (valid == nullptr || xml2().xmlValidateDtd(valid.get(), doc.get(), dtdTree.get()) != 1) {
                reportErrors(errors, "document is not valid");
                return nullptr;
            }
        }
    }

    Walk walk{self, OVXXMLContext{}, url, 0};
    walk.context.parse = doc.get();
    walk.context.nesting = nesting;
    for (const xmlNode *prolog = doc->children; prolog != nullptr && prolog->type != XML_ELEMENT_NODE;
         prolog = prolog->next) {
        readInstruction(walk, prolog);
    }
    OVXXMLObject *created = nullptr;
    // What the tree held before, so that a failed document can be taken out.
    OVXXMLObject *lastBefore = root != nullptr ? root->lastChild : nullptr;
    bool ok = false;
    try {
        ok = walkElement(walk, xml2().xmlDocGetRootElement(doc.get()), nullptr, &created, root);
    } catch (...) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVXXML_LOG_PARSER_PARSE_FAILURE_ds, walk.context.line,
                         "out of memory");
    }
    doc.reset();
    if (!ok) {
        if (root == nullptr) {
            OVXXMLObject_deleteTree(created);
        } else {
            while (root->lastChild != nullptr && root->lastChild != lastBefore) {
                OVXXMLObject_deleteTree(root->lastChild);
            }
        }
        return nullptr;
    }
    self->lastStatus = OVX_XML_PARSER_STATUS_OK;
    return root != nullptr ? root : created;
}

}  // namespace

bool OVXXMLParser_initialize(OVXXMLParser *self) {
    std::memset(self, 0, sizeof(*self));
    self->state = OVXOsapiHeap_new<OVXXMLParserState>("OVXXMLParserState");
    if (self->state == nullptr) {
        return false;
    }
    self->initialized = OVX_XML_PARSER_INITIALIZED;
    return true;
}

void OVXXMLParser_finalize(OVXXMLParser *self) {
    if (!OVXXMLParser_isInitialized(self)) {
        return;
    }
    OVXOsapiHeap_delete(self->state);
    self->state = nullptr;
    self->initialized = 0;
}

bool OVXXMLParser_registerExtensionClass(OVXXMLParser *self, OVXXMLExtensionClass *cls) {
    if (cls == nullptr || cls->tag == nullptr || findClass(self, cls->tag) != nullptr) {
        return false;
    }
    try {
        self->state->classes.push_back(cls);
    } catch (...) {
        return false;
    }
    return true;
}

OVXXMLExtensionClass *OVXXMLParser_unregisterExtensionClass(OVXXMLParser *self, const char *tag) {
    auto &classes = self->state->classes;
    for (auto it = classes.begin(); it != classes.end(); ++it) {
        if (OVXXMLObject_tagEquals((*it)->tag, tag)) {
            OVXXMLExtensionClass *cls = *it;
            classes.erase(it);
            return cls;
        }
    }
    return nullptr;
}

bool OVXXMLParser_addUserEnvironmentVariable(OVXXMLParser *self, const char *name, const char *value) {
    try {
        self->state->variables[name] = value != nullptr ? value : "";
    } catch (...) {
        return false;
    }
    return true;
}

OVXXMLObject *OVXXMLParser_parseFromString(OVXXMLParser *self, const char **dtd, int dtdCount, const char **xml,
                                           int xmlCount, OVXXMLObject *root, const OVXXMLContext *nesting) {
    try {
        return parseText(self, dtd, dtdCount, join(xml, xmlCount), nullptr, root, nesting);
    } catch (...) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVXXML_LOG_PARSER_PARSE_FAILURE_s, "out of memory");
        return nullptr;
    }
}

OVXXMLObject *OVXXMLParser_parseFromFile(OVXXMLParser *self, const char **dtd, int dtdCount, const char *fileName,
                                         OVXXMLObject *root, const OVXXMLContext *nesting) {
    try {
        FILE *file = std::fopen(fileName, "rb");
        if (file == nullptr) {
            const std::string message = std::string("cannot open file '") + fileName + "'";
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVXXML_LOG_PARSER_PARSE_FAILURE_s, message.c_str());
            self->lastStatus = OVX_XML_PARSER_STATUS_PARSE_ERROR;
            return nullptr;
        }
        std::string text;
        char block[4096];
        std::size_t n;
        while ((n = std::fread(block, 1, sizeof(block), file)) > 0) {
            text.append(block, n);
        }
        const bool failed = std::ferror(file) != 0;
        std::fclose(file);
        if (failed) {
            const std::string message = std::string("cannot read file '") + fileName + "'";
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVXXML_LOG_PARSER_PARSE_FAILURE_s, message.c_str());
            return nullptr;
        }
        return parseText(self, dtd, dtdCount, text, fileName, root, nesting);
    } catch (...) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVXXML_LOG_PARSER_PARSE_FAILURE_s, "out of memory");
        return nullptr;
    }
}

const char *OVXXMLParser_getCurrentDocument() { return t_document; }

const char *OVXXMLParser_getLastXmlVersion(const OVXXMLParser *self) {
    return self->state->hasLastVersion ? self->state->lastVersion.c_str() : nullptr;
}

void OVXXMLParser_freeDOM(OVXXMLParser *, OVXXMLObject *root) { OVXXMLObject_deleteTree(root); }

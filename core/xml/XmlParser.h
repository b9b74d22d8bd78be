// The XML engine: reads a document with libxml2, checks it against a DTD
// given as text, and walks the checked tree in document order, calling the
// registered extension classes with the line of each element.
//
// For each element whose tag has a class (tags compare without regard to
// case), the class's new callback creates its object under the nearest
// enclosing object; the object's on_end_tag runs when the element closes.
// An element without a class of its own is handed to the nearest enclosing
// object: on_start_tag when it opens, on_end_tag with its text (layout
// blanks at both ends removed, but not those inside a CDATA section) when it
// closes. Configuration variables, written $(NAME) in attribute values and
// texts, are replaced by the values added to the parser, or else by the
// environment; what they make of a text and of a document is bounded.
//
// Network access and external entities are never loaded (a reference to one
// is logged as a warning); internal entities are replaced by libxml2 under
// its bounds on expansion. A document that fails (malformed, invalid, or a
// callback raising the context's error flag) leaves nothing of itself in the
// tree.
//
// Locks: none; one parser is used by one thread at a time.
#pragma once

#include "core/xml/XmlObject.h"

#define OVX_XML_PARSER_INITIALIZED 0x50415253u
// The parser's status after a document failed to parse or validate.
#define OVX_XML_PARSER_STATUS_OK 0
#define OVX_XML_PARSER_STATUS_PARSE_ERROR 2

// The parser record (OVXXMLParser) is declared with the public parser.

bool OVXXMLParser_initialize(OVXXMLParser *self);
void OVXXMLParser_finalize(OVXXMLParser *self);
inline bool OVXXMLParser_isInitialized(const OVXXMLParser *self) {
    return self->initialized == OVX_XML_PARSER_INITIALIZED;
}

bool OVXXMLParser_registerExtensionClass(OVXXMLParser *self, OVXXMLExtensionClass *cls);
OVXXMLExtensionClass *OVXXMLParser_unregisterExtensionClass(OVXXMLParser *self, const char *tag);
bool OVXXMLParser_addUserEnvironmentVariable(OVXXMLParser *self, const char *name, const char *value);

// Parse a document against the DTD fragments, merging it into root (NULL:
// the document's root element makes a new root). nesting is the context of
// the parse that includes this document, or NULL.
OVXXMLObject *OVXXMLParser_parseFromString(OVXXMLParser *self, const char **dtd, int dtdCount, const char **xml,
                                           int xmlCount, OVXXMLObject *root, const OVXXMLContext *nesting);
OVXXMLObject *OVXXMLParser_parseFromFile(OVXXMLParser *self, const char **dtd, int dtdCount, const char *fileName,
                                         OVXXMLObject *root, const OVXXMLContext *nesting);
const char *OVXXMLParser_getLastXmlVersion(const OVXXMLParser *self);
// The file this thread's parse is reading (the innermost include), or NULL
// when it reads a text or nothing.
const char *OVXXMLParser_getCurrentDocument();
void OVXXMLParser_freeDOM(OVXXMLParser *self, OVXXMLObject *root);

// Log templates of the engine and of the element classes.
extern const OVXLogMessageTemplate OVXXML_LOG_PARSER_PARSE_FAILURE_ds;
extern const OVXLogMessageTemplate OVXXML_LOG_PARSER_PARSE_FAILURE_s;
extern const OVXLogMessageTemplate OVXXML_LOG_PARSER_PARSE_FAILURE_dss;
extern const OVXLogMessageTemplate OVXXML_LOG_PARSER_REQUIRED_ATTRIBUTE_FAILURE_ds;
extern const OVXLogMessageTemplate OVXXML_LOG_PARSER_INTERNAL_FAILURE_ds;
extern const OVXLogMessageTemplate OVXXML_LOG_PARSER_PARSE_WARNING_ds;

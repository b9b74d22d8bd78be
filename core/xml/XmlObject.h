// The XML object tree: the header every element object begins with, the
// extension classes that build element objects, name scopes and lookups.
//
// A class whose first flag is set opens a name scope: its objects take part
// in fully qualified names and are searched by lookups. Scope objects of one
// class and name under one parent form one scope (a module or a types
// element may appear several times, in one or several documents). An unnamed
// scope object takes its class's name-scope name. The second flag lets an
// element of the class be the root of a document.
//
// Locks: none; a tree is used by one thread at a time.
#pragma once

#include "dds_c/dds_c_xml.h"

#define OVX_XML_OBJECT_INITIALIZED 0x584D4C4Fu

struct OVXXMLObject {
    DDS_UnsignedLong initialized;
    const OVXXMLExtensionClass *extensionClass;
    OVXXMLObject *parent;
    OVXXMLObject *firstChild;
    OVXXMLObject *lastChild;
    OVXXMLObject *next;
    OVXXMLObject *prev;
    DDS_Long childCount;
    char *name;
    char *baseName;
    // Built on first request, freed with the object.
    char *fullyQualifiedName;
    DDS_Boolean ignore;
    DDS_Boolean hidden;
    DDS_Boolean noSave;
    // Line of the element's start tag.
    DDS_Long line;
};

OVXXMLExtensionClass *OVXXMLExtensionClass_new(const char *tag, void *userData, bool scope, bool rootAllowed,
                                               const char *scopeName, DDS_XMLExtensionClass_OnStartTagFcn onStartTag,
                                               DDS_XMLExtensionClass_OnEndTagFcn onEndTag,
                                               DDS_XMLExtensionClass_NewFcn newObject,
                                               DDS_XMLExtensionClass_DeleteFcn deleteObject,
                                               DDS_XMLExtensionClass_SaveFcn save);
void OVXXMLExtensionClass_delete(OVXXMLExtensionClass *self);
// The same in storage the caller holds.
bool OVXXMLExtensionClass_initialize(OVXXMLExtensionClass *self, const char *tag, void *userData, bool scope,
                                     bool rootAllowed, const char *scopeName,
                                     DDS_XMLExtensionClass_OnStartTagFcn onStartTag,
                                     DDS_XMLExtensionClass_OnEndTagFcn onEndTag, DDS_XMLExtensionClass_NewFcn newObject,
                                     DDS_XMLExtensionClass_DeleteFcn deleteObject, DDS_XMLExtensionClass_SaveFcn save);
void OVXXMLExtensionClass_finalize(OVXXMLExtensionClass *self);

// Prepares the header and appends the object to its parent's children
// (parent NULL: a root). Finalizing unlinks it again.
bool OVXXMLObject_initialize(OVXXMLObject *self, const OVXXMLExtensionClass *cls, OVXXMLObject *parent,
                             const char *name, const char *baseName);
void OVXXMLObject_finalize(OVXXMLObject *self);
inline bool OVXXMLObject_isInitialized(const OVXXMLObject *self) {
    return self->initialized == OVX_XML_OBJECT_INITIALIZED;
}

void OVXXMLObject_appendChild(OVXXMLObject *parent, OVXXMLObject *child);
void OVXXMLObject_unlink(OVXXMLObject *child);
// Unlinks and deletes the object and its subtree through the classes'
// delete callbacks, children first.
void OVXXMLObject_deleteTree(OVXXMLObject *self);

const char *OVXXMLObject_getTagName(const OVXXMLObject *self);
// The name used in scopes: the object's name, or its class's scope name.
const char *OVXXMLObject_getScopeName(const OVXXMLObject *self);
const char *OVXXMLObject_getFullyQualifiedName(OVXXMLObject *self);
OVXXMLObject *OVXXMLObject_getRoot(const OVXXMLObject *self);
OVXXMLObject *OVXXMLObject_lookUp(OVXXMLObject *self, const char *name);
OVXXMLObject *OVXXMLObject_lookUpChild(OVXXMLObject *self, const char *name);
// Another object of the same name in self's scope (all the elements that
// form the scope of self's parent), or NULL.
OVXXMLObject *OVXXMLObject_findNamesake(OVXXMLObject *self);
bool OVXXMLObject_tagEquals(const char *left, const char *right);

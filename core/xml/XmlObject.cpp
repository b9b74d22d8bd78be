// The XML object tree and its name scopes. Lookups walk the scopes of an
// object's ancestors, so that a name is found where the document put it.
#include "core/xml/XmlObject.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <string_view>

#include "core/osapi/Assert.h"
#include "core/osapi/Heap.h"

namespace {

// Builds and searches a tree of XML objects linked through parent, sibling and child pointers.
// Each object borrows an extension class, which says whether it is a scope and how it is deleted,
// and owns heap copies of its names. Relative lookups climb from an object through its ancestors,
// and at each scope resolvePath follows the name part by part through findInScope. That search
// covers all the objects forming one scope, through forEachScopeMember. Callers must keep the
// extension class alive as long as its objects, and unlink children before freeing them.
char *duplicate(const char *text) {
    if (text == nullptr) {
        return nullptr;
    }
    const std::size_t length = std::strlen(text);
    char *copy = OVXOsapiHeap_allocateString(length);
    if (copy != nullptr) {
        std::memcpy(copy, text, length + 1);
    }
    return copy;
}

bool isScope(const OVXXMLObject *object) { return object->extensionClass != nullptr && object->extensionClass->scope; }

// Names compare with case, tags without. Objects lacking both their own name and a class scope
// name are never the same scope, even as themselves, which is why visitSiblings tests identity
// first.
bool sameScope(const OVXXMLObject *a, const OVXXMLObject *b) {
    const char *na = OVXXMLObject_getScopeName(a);
    const char *nb = OVXXMLObject_getScopeName(b);
    return na != nullptr && nb != nullptr && std::strcmp(na, nb) == 0 &&
           OVXXMLObject_tagEquals(OVXXMLObject_getTagName(a), OVXXMLObject_getTagName(b));
}

using ScopeVisitFn = OVXXMLObject *(*)(void *context, OVXXMLObject *member);

OVXXMLObject *forEachScopeMemberI(OVXXMLObject *scope, ScopeVisitFn f, void *context);

// The members of one scope under one member of its parent's scope.
struct ScopeSiblings {
    OVXXMLObject *scope;
    ScopeVisitFn f;
    void *context;
};

OVXXMLObject *visitSiblings(void *context, OVXXMLObject *parentMember) {
    // One stage of the descent: parentMember is one of the objects forming the parent scope, and
    // its matching children go to the next stage's callback.
    auto *up = static_cast<ScopeSiblings *>(context);
    for (OVXXMLObject *sibling = parentMember->firstChild; sibling != nullptr; sibling = sibling->next) {
        if (sibling == up->scope || (isScope(sibling) && sameScope(sibling, up->scope))) {
            if (OVXXMLObject *found = up->f(up->context, sibling); found != nullptr) {
                return found;
            }
        }
    }
    return nullptr;
}

// Calls f on every object that forms one scope with the given one: the
// scope objects of the same class and name under every object that forms
// one scope with its parent (so a module reopened under another types
// element, or in another document, is the same scope), until f returns
// non-NULL. Allocates nothing.
OVXXMLObject *forEachScopeMemberI(OVXXMLObject *scope, ScopeVisitFn f, void *context) {
    // The climb ends at the root or at a non-scope object, which stands only for itself.
    if (scope->parent == nullptr || !isScope(scope)) {
        return f(context, scope);
    }
    // The recursion climbs first and visits on the way back down. For B inside A under the root,
    // the root's children matching A are visited, and under each of them the children matching B.
    // Each record lives in its caller's stack frame, which outlasts the nested call that uses it.
    ScopeSiblings up{scope, f, context};
    return forEachScopeMemberI(scope->parent, visitSiblings, &up);
}

// Passes a capturing lambda through the plain function pointer by handing over its address as the
// context; f stays alive until the walk returns.
template <typename F>
OVXXMLObject *forEachScopeMember(OVXXMLObject *scope, F f) {
    return forEachScopeMemberI(
        scope, [](void *context, OVXXMLObject *member) { return (*static_cast<F *>(context))(member); }, &f);
}

// The named child of a scope. Unnamed scope children (types elements) are
// transparent to a search that does not name them.
OVXXMLObject *findInScope(OVXXMLObject *scope, std::string_view name, int depth) {
    // Bounds the recursion through nested unnamed scopes; beyond 64 levels the name counts as not
    // found.
    if (depth > 64) {
        return nullptr;
    }
    return forEachScopeMember(scope, [&](OVXXMLObject *member) -> OVXXMLObject * {
        // Direct children are tried before the contents of unnamed scopes, so within one member a
        // nearer name hides a deeper one.
        for (OVXXMLObject *child = member->firstChild; child != nullptr; child = child->next) {
            const char *childName = OVXXMLObject_getScopeName(child);
            if (childName != nullptr && name == childName) {
                return child;
            }
        }
        for (OVXXMLObject *child = member->firstChild; child != nullptr; child = child->next) {
            // The test is on the object's own name, so a scope with only a class scope name is
            // still searched through.
            if (isScope(child) && child->name == nullptr) {
                if (OVXXMLObject *found = findInScope(child, name, depth + 1); found != nullptr) {
                    return found;
                }
            }
        }
        return nullptr;
    });
}

// Follows a path of names separated by "::" from a scope.
OVXXMLObject *resolvePath(OVXXMLObject *scope, std::string_view path) {
    OVXXMLObject *current = scope;
    while (true) {
        // For "A::B" the separator is at 1, the part is "A", and removing three characters leaves
        // "B". A path ending in "::" leaves an empty part and fails.
        const std::size_t sep = path.find("::");
        const std::string_view part = path.substr(0, sep);
        if (part.empty()) {
            return nullptr;
        }
        // Reaching any one of several reopened scopes is enough, since the next round searches all
        // the objects that form it.
        current = findInScope(current, part, 0);
        if (current == nullptr || sep == std::string_view::npos) {
            return current;
        }
        path.remove_prefix(sep + 2);
    }
}

}  // namespace

// Building a name allocates: memory exhaustion gives no name.
static const char *buildFullyQualifiedName(OVXXMLObject *self);

bool OVXXMLObject_tagEquals(const char *left, const char *right) {
    return left != nullptr && right != nullptr && strcasecmp(left, right) == 0;
}

bool OVXXMLExtensionClass_initialize(OVXXMLExtensionClass *self, const char *tag, void *userData, bool scope,
                                     bool rootAllowed, const char *scopeName,
                                     DDS_XMLExtensionClass_OnStartTagFcn onStartTag,
                                     DDS_XMLExtensionClass_OnEndTagFcn onEndTag, DDS_XMLExtensionClass_NewFcn newObject,
                                     DDS_XMLExtensionClass_DeleteFcn deleteObject, DDS_XMLExtensionClass_SaveFcn save) {
    // Zeroing first lets finalize run on a half-filled class when a copy fails.
    std::memset(self, 0, sizeof(*self));
    self->tag = duplicate(tag);
    self->scopeName = duplicate(scopeName);
    // The tag is required, while a null scope name is allowed; only a failed copy of a given one
    // is an error.
    if (self->tag == nullptr || (scopeName != nullptr && self->scopeName == nullptr)) {
        OVXXMLExtensionClass_finalize(self);
        return false;
    }
    self->userData = userData;
    self->scope = scope ? 1 : 0;
    self->rootAllowed = rootAllowed ? 1 : 0;
    self->onStartTag = onStartTag;
    self->onEndTag = onEndTag;
    self->newObject = newObject;
    self->deleteObject = deleteObject;
    self->save = save;
    return true;
}

void OVXXMLExtensionClass_finalize(OVXXMLExtensionClass *self) {
    OVXOsapiHeap_freeString(self->tag);
    OVXOsapiHeap_freeString(self->scopeName);
    std::memset(self, 0, sizeof(*self));
}

OVXXMLExtensionClass *OVXXMLExtensionClass_new(const char *tag, void *userData, bool scope, bool rootAllowed,
                                               const char *scopeName, DDS_XMLExtensionClass_OnStartTagFcn onStartTag,
                                               DDS_XMLExtensionClass_OnEndTagFcn onEndTag,
                                               DDS_XMLExtensionClass_NewFcn newObject,
                                               DDS_XMLExtensionClass_DeleteFcn deleteObject,
                                               DDS_XMLExtensionClass_SaveFcn save) {
    auto *self = OVXOsapiHeap_allocateStructure<OVXXMLExtensionClass>("OVXXMLExtensionClass");
    if (self == nullptr) {
        return nullptr;
    }
    if (!OVXXMLExtensionClass_initialize(self, tag, userData, scope, rootAllowed, scopeName, onStartTag, onEndTag,
                                         newObject, deleteObject, save)) {
        // The failed initialize has already released its strings, so only the structure is left to
        // free.
        OVXOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

void OVXXMLExtensionClass_delete(OVXXMLExtensionClass *self) {
    if (self == nullptr) {
        return;
    }
    OVXXMLExtensionClass_finalize(self);
    OVXOsapiHeap_freeStructure(self);
}

bool OVXXMLObject_initialize(OVXXMLObject *self, const OVXXMLExtensionClass *cls, OVXXMLObject *parent,
                             const char *name, const char *baseName) {
    std::memset(self, 0, sizeof(*self));
    self->extensionClass = cls;
    self->name = duplicate(name);
    self->baseName = duplicate(baseName);
    // A null copy is an error only when a name was given. Failing here, before the object is
    // linked, keeps a half-built child out of the parent's list.
    if ((name != nullptr && self->name == nullptr) || (baseName != nullptr && self->baseName == nullptr)) {
        OVXOsapiHeap_freeString(self->name);
        OVXOsapiHeap_freeString(self->baseName);
        self->name = self->baseName = nullptr;
        return false;
    }
    // finalize does nothing without this mark, so it is set only once both names are in place.
    self->initialized = OVX_XML_OBJECT_INITIALIZED;
    if (parent != nullptr) {
        OVXXMLObject_appendChild(parent, self);
    }
    return true;
}

void OVXXMLObject_finalize(OVXXMLObject *self) {
    if (!OVXXMLObject_isInitialized(self)) {
        return;
    }
    // Unlinking comes first, so that no sibling or parent still points at the object once its
    // storage goes. Children are not visited here; deleteTree removes them beforehand.
    OVXXMLObject_unlink(self);
    OVXOsapiHeap_freeString(self->name);
    OVXOsapiHeap_freeString(self->baseName);
    OVXOsapiHeap_freeString(self->fullyQualifiedName);
    self->name = self->baseName = self->fullyQualifiedName = nullptr;
    // Clearing the mark makes a second finalize return at once.
    self->initialized = 0;
}

// The child's old links are overwritten, so it must not be in another parent's list at this point.
void OVXXMLObject_appendChild(OVXXMLObject *parent, OVXXMLObject *child) {
    child->parent = parent;
    child->next = nullptr;
    child->prev = parent->lastChild;
    if (parent->lastChild != nullptr) {
        parent->lastChild->next = child;
    } else {
        parent->firstChild = child;
    }
    parent->lastChild = child;
    ++parent->childCount;
}

// An object without a parent is left alone, so repeating the call is harmless. This lets
// deleteTree unlink an object that finalize may unlink again.
void OVXXMLObject_unlink(OVXXMLObject *child) {
    OVXXMLObject *parent = child->parent;
    if (parent == nullptr) {
        return;
    }
    if (child->prev != nullptr) {
        child->prev->next = child->next;
    } else {
        parent->firstChild = child->next;
    }
    if (child->next != nullptr) {
        child->next->prev = child->prev;
    } else {
        parent->lastChild = child->prev;
    }
    OVX_ASSERT(parent->childCount > 0);
    --parent->childCount;
    // Only the child's own position is cleared; its subtree stays attached to it.
    child->parent = child->next = child->prev = nullptr;
}

void OVXXMLObject_deleteTree(OVXXMLObject *self) {
    if (self == nullptr) {
        return;
    }
    // Children are deleted newest first, so that an object's later siblings
    // (which may refer to it) go before it.
    while (self->lastChild != nullptr) {
        OVXXMLObject_deleteTree(self->lastChild);
    }
    // This unlink is what ends the caller's loop over lastChild, even when the class has no
    // deleteObject. The object's memory is left to that callback.
    OVXXMLObject_unlink(self);
    if (self->extensionClass != nullptr && self->extensionClass->deleteObject != nullptr) {
        self->extensionClass->deleteObject(self);
    }
}

const char *OVXXMLObject_getTagName(const OVXXMLObject *self) {
    return self->extensionClass != nullptr ? self->extensionClass->tag : nullptr;
}

const char *OVXXMLObject_getScopeName(const OVXXMLObject *self) {
    if (self->name != nullptr) {
        return self->name;
    }
    return self->extensionClass != nullptr ? self->extensionClass->scopeName : nullptr;
}

OVXXMLObject *OVXXMLObject_getRoot(const OVXXMLObject *self) {
    const OVXXMLObject *current = self;
    while (current->parent != nullptr) {
        current = current->parent;
    }
    return const_cast<OVXXMLObject *>(current);
}

const char *OVXXMLObject_getFullyQualifiedName(OVXXMLObject *self) {
    // The name is kept after the first successful build, so the object's ancestors must be in
    // place before the first call. The string belongs to the object and lasts until finalize.
    if (self->fullyQualifiedName != nullptr) {
        return self->fullyQualifiedName;
    }
    try {
        return buildFullyQualifiedName(self);
    } catch (...) {
        return nullptr;
    }
}

static const char *buildFullyQualifiedName(OVXXMLObject *self) {
    std::string result;
    const char *own = OVXXMLObject_getScopeName(self);
    result = own != nullptr ? own : "";
    // Stops short of the root, whose name is not part of the result. For S in module M under the
    // root, "S" becomes "M::S" and then "::M::S". Ancestors that are not scopes add nothing.
    for (const OVXXMLObject *scope = self->parent; scope != nullptr && scope->parent != nullptr;
         scope = scope->parent) {
        if (!isScope(scope)) {
            continue;
        }
        const char *name = OVXXMLObject_getScopeName(scope);
        result = std::string(name != nullptr ? name : "") + "::" + result;
    }
    result = "::" + result;
    // If this copy fails the field stays null, so a later call tries again.
    self->fullyQualifiedName = duplicate(result.c_str());
    return self->fullyQualifiedName;
}

OVXXMLObject *OVXXMLObject_lookUp(OVXXMLObject *self, const char *name) {
    std::string_view path(name);
    if (path.empty()) {
        return nullptr;
    }
    if (path.substr(0, 2) == "::") {
        // A leading "::" makes the path absolute: "::A::B" is resolved as "A::B" from the root
        // alone, with no climb.
        return resolvePath(OVXXMLObject_getRoot(self), path.substr(2));
    }
    for (OVXXMLObject *scope = self; scope != nullptr; scope = scope->parent) {
        // The starting object and the root are searched even if they are not scopes; other
        // ancestors must be scopes.
        if (scope != self && !isScope(scope) && scope->parent != nullptr) {
            continue;
        }
        // The whole path must resolve from one starting scope. If an inner scope has A but no B in
        // it, "A::B" is still sought further out.
        OVXXMLObject *found = resolvePath(scope, path);
        if (found != nullptr) {
            return found;
        }
    }
    return nullptr;
}

// Looks only at this object's direct children, in list order; unlike lookUp, it enters neither
// reopened nor unnamed scopes.
OVXXMLObject *OVXXMLObject_lookUpChild(OVXXMLObject *self, const char *name) {
    for (OVXXMLObject *child = self->firstChild; child != nullptr; child = child->next) {
        const char *childName = OVXXMLObject_getScopeName(child);
        if (childName != nullptr && std::strcmp(childName, name) == 0) {
            return child;
        }
    }
    return nullptr;
}

OVXXMLObject *OVXXMLObject_findNamesake(OVXXMLObject *self) {
    const char *name = OVXXMLObject_getScopeName(self);
    if (name == nullptr || self->parent == nullptr) {
        return nullptr;
    }
    // Searches everything that forms the parent's scope, so a clash is found even when the two
    // objects sit in different openings of one module. Tags are not compared, so a reopened module
    // counts as a namesake of the first.
    return forEachScopeMember(self->parent, [&](OVXXMLObject *member) -> OVXXMLObject * {
        for (OVXXMLObject *child = member->firstChild; child != nullptr; child = child->next) {
            const char *childName = OVXXMLObject_getScopeName(child);
            if (child != self && childName != nullptr && std::strcmp(childName, name) == 0) {
                return child;
            }
        }
        return nullptr;
    });
}

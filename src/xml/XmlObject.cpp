// The DDS view of the XML object tree and of extension classes: argument
// checks in front of the engine's operations, and the save traversal.
#include "src/xml/XmlInternal.h"

namespace {

// Gate in front of nearly all entry points below: a null argument is logged under the given method
// and argument names, and false tells the caller to return its failure value (null, 0,
// DDS_BOOLEAN_FALSE or nothing). Callers put it first in a condition, so short-circuit evaluation
// keeps them from reading fields through a null pointer.
bool checked(const void *arg, const char *method, const char *name) {
    if (arg == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, method, DDS_LOG_BAD_PARAMETER_s, name);
        return false;
    }
    return true;
}

// Walks away from self in one direction and returns the nearest sibling whose tag matches without
// regard to case. The walk starts at the neighbour, so self is not a candidate, and a caller can
// step through all matches by passing the last result back in.
DDS_XMLObject *siblingWithTag(const DDS_XMLObject *self, const char *tag, bool forward) {
    for (DDS_XMLObject *s = forward ? self->next : self->prev; s != nullptr; s = forward ? s->next : s->prev) {
        if (DDS_XMLTag_equalsIgnoringCaseI(OVXXMLObject_getTagName(s), tag)) {
            return s;
        }
    }
    return nullptr;
}

// Maps the three short QoS tag names to their long forms and hands back other tags unchanged. The
// result is either a static string or the caller's own pointer, so there is nothing to free, and
// in the second case it lives no longer than the argument.
const char *canonicalTag(const char *tag) {
    static const char *const kAliases[][2] = {
        {"writer_qos", "datawriter_qos"},
        {"reader_qos", "datareader_qos"},
        {"participant_qos", "domain_participant_qos"},
    };
    // One pass is enough because no long form appears as a short form in the table. A new entry
    // that mapped to another entry's short form would not be followed further.
    for (const auto &alias : kAliases) {
        if (DDS_XMLTag_equalsIgnoringCaseI(tag, alias[0])) {
            return alias[1];
        }
    }
    return tag;
}

}  // namespace

// Both sides are mapped to the long form first, so an alias matches on either side: Writer_QoS
// against datawriter_qos becomes datawriter_qos twice and is true, while writer_qos against
// reader_qos becomes datawriter_qos against datareader_qos and is false. The tag searches further
// down compare without this mapping.
DDS_Boolean DDS_XMLObject_is_matching_tag(const char *left, const char *right) {
    // A null tag matches nothing, not even another null, and this is not logged as a bad
    // parameter.
    if (left == nullptr || right == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_XMLTag_equalsIgnoringCaseI(canonicalTag(left), canonicalTag(right)) ? DDS_BOOLEAN_TRUE
                                                                                   : DDS_BOOLEAN_FALSE;
}

// Sets up an object in storage the caller supplies. Just self and extension_class are required
// here; parent, name and base_name go to the engine unchecked, and DDS_XMLObject_get_base allows
// for a null parent and a null base name.
extern "C" DDS_C_API DDS_Boolean DDS_XMLObject_initialize(DDS_XMLObject *self,
                                                          const DDS_XMLExtensionClass *extension_class,
                                                          DDS_XMLObject *parent, const char *name,
                                                          const char *base_name) {
    static const char *const METHOD_NAME = "DDS_XMLObject_initialize";
    if (!checked(self, METHOD_NAME, "self") || !checked(extension_class, METHOD_NAME, "extension_class")) {
        return DDS_BOOLEAN_FALSE;
    }
    // An engine failure gets its own log message, since the false result alone does not tell it
    // from a rejected argument.
    if (!OVXXMLObject_initialize(self, extension_class, parent, name, base_name)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVX_LOG_INIT_FAILURE_s, "XML object");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

extern "C" DDS_C_API void DDS_XMLObject_finalize(DDS_XMLObject *self) {
    if (checked(self, "DDS_XMLObject_finalize", "self")) {
        OVXXMLObject_finalize(self);
    }
}

extern "C" DDS_C_API const char *DDS_XMLObject_get_tag_name(const DDS_XMLObject *self) {
    return checked(self, "DDS_XMLObject_get_tag_name", "self") ? OVXXMLObject_getTagName(self) : nullptr;
}

// Hands out the object's own pointer, not a copy. Null means either a null self, which is logged,
// or an object without a name, which is not.
extern "C" DDS_C_API const char *DDS_XMLObject_get_name(const DDS_XMLObject *self) {
    return checked(self, "DDS_XMLObject_get_name", "self") ? self->name : nullptr;
}

extern "C" DDS_C_API const char *DDS_XMLObject_get_fully_qualified_name(DDS_XMLObject *self) {
    return checked(self, "DDS_XMLObject_get_fully_qualified_name", "self") ? OVXXMLObject_getFullyQualifiedName(self)
                                                                           : nullptr;
}

extern "C" DDS_C_API DDS_XMLObject *DDS_XMLObject_get_parent(const DDS_XMLObject *self) {
    return checked(self, "DDS_XMLObject_get_parent", "self") ? self->parent : nullptr;
}

extern "C" DDS_C_API DDS_XMLObject *DDS_XMLObject_get_root(const DDS_XMLObject *self) {
    return checked(self, "DDS_XMLObject_get_root", "self") ? OVXXMLObject_getRoot(self) : nullptr;
}

// The base is kept as a name and looked up again on each call, so the answer follows the present
// state of the tree. An object without a base name gives null with no log entry.
extern "C" DDS_C_API DDS_XMLObject *DDS_XMLObject_get_base(DDS_XMLObject *self) {
    if (!checked(self, "DDS_XMLObject_get_base", "self") || self->baseName == nullptr) {
        return nullptr;
    }
    // The search starts at the parent, the scope in which the object itself sits. An object
    // without a parent has no such scope, so it starts at itself.
    return OVXXMLObject_lookUp(self->parent != nullptr ? self->parent : self, self->baseName);
}

// Null is also the normal answer for an object without children; the log entry is what marks a
// null self. The other navigation getters behave the same way at the ends of their lists.
extern "C" DDS_C_API DDS_XMLObject *DDS_XMLObject_get_first_child(const DDS_XMLObject *self) {
    return checked(self, "DDS_XMLObject_get_first_child", "self") ? self->firstChild : nullptr;
}

extern "C" DDS_C_API DDS_XMLObject *DDS_XMLObject_get_last_child(const DDS_XMLObject *self) {
    return checked(self, "DDS_XMLObject_get_last_child", "self") ? self->lastChild : nullptr;
}

extern "C" DDS_C_API DDS_XMLObject *DDS_XMLObject_get_next_sibling(const DDS_XMLObject *self) {
    return checked(self, "DDS_XMLObject_get_next_sibling", "self") ? self->next : nullptr;
}

extern "C" DDS_C_API DDS_XMLObject *DDS_XMLObject_get_prev_sibling(const DDS_XMLObject *self) {
    return checked(self, "DDS_XMLObject_get_prev_sibling", "self") ? self->prev : nullptr;
}

// Zero stands both for an object without children and for a null self.
extern "C" DDS_C_API DDS_Long DDS_XMLObject_get_child_count(const DDS_XMLObject *self) {
    return checked(self, "DDS_XMLObject_get_child_count", "self") ? self->childCount : 0;
}

extern "C" DDS_C_API DDS_XMLObject *DDS_XMLObject_get_first_child_with_tag(const DDS_XMLObject *self,
                                                                           const char *child_tag_name) {
    static const char *const METHOD_NAME = "DDS_XMLObject_get_first_child_with_tag";
    if (!checked(self, METHOD_NAME, "self") || !checked(child_tag_name, METHOD_NAME, "child_tag_ame")) {
        return nullptr;
    }
    // Children are tried from first to last, so the earliest match wins. Calling
    // DDS_XMLObject_get_next_sibling_with_tag on the result goes on to the next match with the
    // same comparison.
    for (DDS_XMLObject *c = self->firstChild; c != nullptr; c = c->next) {
        if (DDS_XMLTag_equalsIgnoringCaseI(OVXXMLObject_getTagName(c), child_tag_name)) {
            return c;
        }
    }
    return nullptr;
}

extern "C" DDS_C_API DDS_XMLObject *DDS_XMLObject_get_next_sibling_with_tag(const DDS_XMLObject *self,
                                                                            const char *sibling_tag_name) {
    static const char *const METHOD_NAME = "DDS_XMLObject_get_next_sibling_with_tag";
    if (!checked(self, METHOD_NAME, "self") || !checked(sibling_tag_name, METHOD_NAME, "sibling_tag_name")) {
        return nullptr;
    }
    return siblingWithTag(self, sibling_tag_name, true);
}

extern "C" DDS_C_API DDS_XMLObject *DDS_XMLObject_get_prev_sibling_with_tag(const DDS_XMLObject *self,
                                                                            const char *sibling_tag_name) {
    static const char *const METHOD_NAME = "DDS_XMLObject_get_prev_sibling_with_tag";
    if (!checked(self, METHOD_NAME, "self") || !checked(sibling_tag_name, METHOD_NAME, "sibling_tag_name")) {
        return nullptr;
    }
    return siblingWithTag(self, sibling_tag_name, false);
}

// The name goes to the same engine search that DDS_XMLObject_get_base uses to resolve a base name,
// but here it starts at self.
extern "C" DDS_C_API DDS_XMLObject *DDS_XMLObject_lookup(DDS_XMLObject *self, const char *name) {
    static const char *const METHOD_NAME = "DDS_XMLObject_lookup";
    if (!checked(self, METHOD_NAME, "self") || !checked(name, METHOD_NAME, "name")) {
        return nullptr;
    }
    return OVXXMLObject_lookUp(self, name);
}

extern "C" DDS_C_API DDS_XMLObject *DDS_XMLObject_lookup_child(DDS_XMLObject *self, const char *child_name) {
    static const char *const METHOD_NAME = "DDS_XMLObject_lookup_child";
    if (!checked(self, METHOD_NAME, "self") || !checked(child_name, METHOD_NAME, "child_name")) {
        return nullptr;
    }
    return OVXXMLObject_lookUpChild(self, child_name);
}

// The body that DDS_XMLObject_save runs inside its guard, which is why METHOD_NAME carries the
// public name. It writes nothing itself: the object's class decides the output through its save
// callback.
static void DDS_XMLObject_save_unguardedI(const DDS_XMLObject *self, OVXXMLSaveContext *dst) {
    static const char *const METHOD_NAME = "DDS_XMLObject_save";
    if (!checked(self, METHOD_NAME, "self") || !checked(dst, METHOD_NAME, "dst")) {
        return;
    }
    // A hidden object, or one whose class has no save callback, is passed over silently together
    // with its children, because children are reached only when a callback asks for them.
    // extensionClass is read without a test; DDS_XMLObject_initialize refuses a null one.
    if (!self->hidden && self->extensionClass->save != nullptr) {
        self->extensionClass->save(self, dst);
    }
}

static void DDS_XMLObject_save_children_unguardedI(const DDS_XMLObject *self, OVXXMLSaveContext *dst) {
    static const char *const METHOD_NAME = "DDS_XMLObject_save_children";
    if (!checked(self, METHOD_NAME, "self") || !checked(dst, METHOD_NAME, "dst")) {
        return;
    }
    // Children are written one level deeper than the caller's own tag, so a callback must not
    // raise the depth itself around this call. For a module at depth 1, its children see depth 2
    // and its closing tag sees 1 again.
    ++dst->depth;
    // The loop goes on after a child has set dst->error. Stopping is left to the callbacks, which
    // have to test that field before they write, as those in XmlSave.cpp do through skip().
    for (const DDS_XMLObject *c = self->firstChild; c != nullptr; c = c->next) {
        // The callback is called directly, without a guard of its own, so an exception from it
        // leaves the loop and reaches the guard around this function.
        if (!c->hidden && c->extensionClass->save != nullptr) {
            c->extensionClass->save(c, dst);
        }
    }
    --dst->depth;
}

extern "C" DDS_C_API DDS_XMLExtensionClass *DDS_XMLExtensionClass_new(
    const char *tag_name, void *user_data, DDS_Boolean flag1, DDS_Boolean flag2,
    DDS_XMLExtensionClass_OnStartTagFcn on_start_tag_fcn, DDS_XMLExtensionClass_OnEndTagFcn on_end_tag_fcn,
    DDS_XMLExtensionClass_NewFcn new_object_fcn, DDS_XMLExtensionClass_DeleteFcn delete_object_fcn,
    DDS_XMLExtensionClass_SaveFcn save_fcn) {
    // The null is scope_name, which the public signature does not offer. Internal code that needs
    // a scope can call DDS_XMLExtensionClass_newI itself.
    return DDS_XMLExtensionClass_newI(tag_name, user_data, flag1, flag2, nullptr, on_start_tag_fcn, on_end_tag_fcn,
                                      new_object_fcn, delete_object_fcn, save_fcn);
}

namespace {

// The callbacks a class needs, checked in this order (save may be NULL).
bool checkedClassArguments(const char *method, const char *tag_name,
                           DDS_XMLExtensionClass_OnStartTagFcn on_start_tag_fcn,
                           DDS_XMLExtensionClass_OnEndTagFcn on_end_tag_fcn,
                           DDS_XMLExtensionClass_NewFcn new_object_fcn,
                           DDS_XMLExtensionClass_DeleteFcn delete_object_fcn) {
    // The chain stops at the first null, so one call logs at most one missing argument. The casts
    // turn function pointers into the object pointer that checked() takes and serve just for the
    // null test.
    return checked(tag_name, method, "tag_name") &&
           checked(reinterpret_cast<void *>(on_start_tag_fcn), method, "on_start_tag_fcn") &&
           checked(reinterpret_cast<void *>(on_end_tag_fcn), method, "on_end_tag_fcn") &&
           checked(reinterpret_cast<void *>(new_object_fcn), method, "new_object_fcn") &&
           checked(reinterpret_cast<void *>(delete_object_fcn), method, "delete_object_fcn");
}

}  // namespace

DDS_XMLExtensionClass *DDS_XMLExtensionClass_newI(const char *tag_name, void *user_data, DDS_Boolean flag1,
                                                  DDS_Boolean flag2, const char *scope_name,
                                                  DDS_XMLExtensionClass_OnStartTagFcn on_start_tag_fcn,
                                                  DDS_XMLExtensionClass_OnEndTagFcn on_end_tag_fcn,
                                                  DDS_XMLExtensionClass_NewFcn new_object_fcn,
                                                  DDS_XMLExtensionClass_DeleteFcn delete_object_fcn,
                                                  DDS_XMLExtensionClass_SaveFcn save_fcn) {
    // The public name, without the trailing I, so that log entries name the function applications
    // call.
    static const char *const METHOD_NAME = "DDS_XMLExtensionClass_new";
    if (!checkedClassArguments(METHOD_NAME, tag_name, on_start_tag_fcn, on_end_tag_fcn, new_object_fcn,
                               delete_object_fcn)) {
        return nullptr;
    }
    // The != 0 turns whatever non-zero DDS_Boolean the caller passes into true before it reaches
    // the engine.
    DDS_XMLExtensionClass *cls =
        OVXXMLExtensionClass_new(tag_name, user_data, flag1 != 0, flag2 != 0, scope_name, on_start_tag_fcn,
                                 on_end_tag_fcn, new_object_fcn, delete_object_fcn, save_fcn);
    if (cls == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "XML extension class");
    }
    return cls;
}

// Fills a class in storage the caller supplies, whereas DDS_XMLExtensionClass_new gets the object
// from the engine. The argument checks are the same, with self tested ahead of them.
extern "C" DDS_C_API DDS_Boolean DDS_XMLExtensionClass_initialize(DDS_XMLExtensionClass *self, const char *tag_name,
                                                                  void *user_data, DDS_Boolean flag1, DDS_Boolean flag2,
                                                                  DDS_XMLExtensionClass_OnStartTagFcn on_start_tag_fcn,
                                                                  DDS_XMLExtensionClass_OnEndTagFcn on_end_tag_fcn,
                                                                  DDS_XMLExtensionClass_NewFcn new_object_fcn,
                                                                  DDS_XMLExtensionClass_DeleteFcn delete_object_fcn,
                                                                  DDS_XMLExtensionClass_SaveFcn save_fcn) {
    static const char *const METHOD_NAME = "DDS_XMLExtensionClass_initialize";
    if (!checked(self, METHOD_NAME, "self") ||
        !checkedClassArguments(METHOD_NAME, tag_name, on_start_tag_fcn, on_end_tag_fcn, new_object_fcn,
                               delete_object_fcn)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!OVXXMLExtensionClass_initialize(self, tag_name, user_data, flag1 != 0, flag2 != 0, nullptr, on_start_tag_fcn,
                                         on_end_tag_fcn, new_object_fcn, delete_object_fcn, save_fcn)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVX_LOG_INIT_FAILURE_s, "XML extension class");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

extern "C" DDS_C_API void DDS_XMLExtensionClass_finalize(DDS_XMLExtensionClass *self) {
    if (checked(self, "DDS_XMLExtensionClass_finalize", "self")) {
        OVXXMLExtensionClass_finalize(self);
    }
}

// A null self is logged and otherwise ignored, so this differs from free() and delete, which
// accept null silently.
extern "C" DDS_C_API void DDS_XMLExtensionClass_delete(DDS_XMLExtensionClass *self) {
    if (checked(self, "DDS_XMLExtensionClass_delete", "self")) {
        OVXXMLExtensionClass_delete(self);
    }
}

extern "C" DDS_C_API const char *DDS_XMLExtensionClass_get_tag_name(const DDS_XMLExtensionClass *self) {
    return checked(self, "DDS_XMLExtensionClass_get_tag_name", "self") ? self->tag : nullptr;
}

// Null is ambiguous here: it is the answer for a null self and also a legal stored value, since
// user_data is not checked when the class is made.
extern "C" DDS_C_API void *DDS_XMLExtensionClass_get_user_data(const DDS_XMLExtensionClass *self) {
    return checked(self, "DDS_XMLExtensionClass_get_user_data", "self") ? self->userData : nullptr;
}

// Entry points: memory exhaustion becomes a failure, never an exception.

extern "C" DDS_C_API void DDS_XMLObject_save(const DDS_XMLObject *self, OVXXMLSaveContext *dst) {
    // The lambda returns true even when the body rejected an argument or skipped a hidden object,
    // so false comes from the fallback value handed to the guard. A rejected null self is
    // therefore logged while dst->error stays as it was.
    if (!DDS_XMLGuardI("DDS_XMLObject_save", false, [&] {
            DDS_XMLObject_save_unguardedI(self, dst);
            return true;
        })) {
        // The function returns nothing, so the failure travels in the save context. Savers that
        // test this field on entry then write nothing more.
        dst->error = 1;
    }
}

// Save callbacks call this for their nested content, so guards nest. The innermost one stops the
// exception and sets dst->error, and the callbacks further out carry on and write their closing
// tags.
extern "C" DDS_C_API void DDS_XMLObject_save_children(const DDS_XMLObject *self, OVXXMLSaveContext *dst) {
    if (!DDS_XMLGuardI("DDS_XMLObject_save_children", false, [&] {
            DDS_XMLObject_save_children_unguardedI(self, dst);
            return true;
        })) {
        dst->error = 1;
    }
}

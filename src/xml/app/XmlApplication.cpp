// The element objects of domain libraries (domains, registered types,
// topics) and participant libraries (participants, publishers, subscribers,
// data writers, data readers): one table of classes, one walk over an
// element and its bases, one QoS lookup for every kind.
#include "src/xml/app/XmlApplication.h"

#include <strings.h>

#include <cstring>
#include <vector>

#include "dds_c/dds_c_string.h"
#include "src/runtime/Arguments.h"
#include "src/xml/qos/XmlQos.h"

namespace {

// Passed as the submodule to the DDSLog_exception calls and the missing-argument checks below, so
// their messages are all logged under the XML submodule.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_XML;
// Bases further than this (or a chain that comes back) are not followed.
constexpr int kMaxBaseDepth = 32;

// Gives log calls a printable string: an element without a name yields "", so a "%s" does not
// receive NULL from here.
const char *nameOf(const DDS_XMLObject *object) { return object->name != nullptr ? object->name : ""; }

// Replaces *slot by a heap copy of text (NULL: none); false without memory.
bool replace(char **slot, const char *text) {
    // The copy is made before the old string is freed. If memory runs out, *slot still holds its
    // former value, and text may even point into the string being replaced. The slot must hold
    // NULL or a string of this same heap on entry, because the old value goes to freeString.
    char *copy = nullptr;
    if (text != nullptr) {
        // The length goes in without the terminator, yet the copy below writes one byte more. For
        // "abc" the call gets 3 and four bytes are written, so the code counts on allocateString
        // to add room for the terminator.
        copy = OVXOsapiHeap_allocateString(std::strlen(text));
        if (copy == nullptr) {
            return false;
        }
        std::memcpy(copy, text, std::strlen(text) + 1);
    }
    // Reached for NULL text too: copy is then still NULL, so the call clears the slot and returns
    // true. Callers use this for optional attributes, where an absent value is not a failure.
    OVXOsapiHeap_freeString(*slot);
    *slot = copy;
    return true;
}

// Clearing the slot after the free leaves no stale pointer behind, so a second release or a later
// replace() on the same field does not free the old string again.
void release(char **slot) {
    OVXOsapiHeap_freeString(*slot);
    *slot = nullptr;
}

// A 32-bit integer attribute or text; a text that does not convert fails the
// document.
bool readLong(const char *text, DDS_Long *out, OVXXMLContext *ctx, const char *method) {
    // *out is written only after a successful conversion, so on failure the caller's earlier value
    // survives. The false return goes along with ctx->error, which means callers need not flag the
    // parse again themselves.
    DDS_LongLong value = 0;
    if (!DDS_XMLHelper_parseLongI(text, &value)) {
        DDS_XMLLog_errorI(method, "Line %d: No valid digit found", static_cast<int>(ctx->line));
        ctx->error = 1;
        return false;
    }
    *out = static_cast<DDS_Long>(value);
    return true;
}

// "multiplicity": 1 when absent. A negative count has no meaning (the
// entities it would create cannot be counted) and is refused.
bool readMultiplicity(const char **attr, DDS_Long *out, OVXXMLContext *ctx, const char *method) {
    *out = 1;
    // An absent attribute leaves the 1 that was stored first. "0" is accepted, since only values
    // below zero are refused: "3" gives 3, "0" gives 0 and "-1" fails the parse.
    const char *text = DDS_XMLAttributeI(attr, "multiplicity");
    if (text == nullptr) {
        return true;
    }
    if (!readLong(text, out, ctx, method)) {
        return false;
    }
    if (*out < 0) {
        DDS_XMLLog_parseErrorI(ctx, method, "multiplicity cannot be a negative number");
        return false;
    }
    // On a true result *out is zero or more. On a false one it may hold the rejected negative
    // number, so callers have to drop the record instead of using the field.
    return true;
}

// Compares names only, case-sensitively, and returns the first match in document order whatever
// its tag is. Callers check the tag themselves, so an element of another kind can hide a later one
// that has the same name.
DDS_XMLObject *firstChildNamed(DDS_XMLObject *self, const char *name) {
    for (DDS_XMLObject *child = self->firstChild; child != nullptr; child = child->next) {
        if (child->name != nullptr && std::strcmp(child->name, name) == 0) {
            return child;
        }
    }
    return nullptr;
}

// The element and its bases of the same tag, most derived first. A base of
// another tag ends the chain with a warning; a loop or a chain deeper than
// kMaxBaseDepth ends it too.
std::vector<DDS_XMLObject *> chainOf(DDS_XMLObject *self, const char *kindTag, const char *what) {
    // The element itself goes in without a tag check, so the result has at least one entry and
    // callers must pass an element of the right kind. Its bases are then appended one at a time,
    // nearest first.
    std::vector<DDS_XMLObject *> chain{self};
    for (DDS_XMLObject *base = DDS_XMLObject_get_base(self); base != nullptr; base = DDS_XMLObject_get_base(base)) {
        if (!DDS_XMLObject_tagEqualsIgnoringCaseI(base, kindTag)) {
            DDS_XMLLog_warnI("DDS_XMLObject_narrow", "Element \"%s\" is not a XML %s object", nameOf(base), what);
            break;
        }
        // Guards against bases that refer back to each other. With A based on B and B based on A,
        // the chain becomes A, B; the next base is A again, which is already in the list, so the
        // walk stops there.
        bool seen = false;
        for (DDS_XMLObject *o : chain) {
            seen = seen || o == base;
        }
        // The size counts the element itself, so at most 32 entries come back: the element and 31
        // bases. The check comes before the push, which keeps the limit exact. Stopping here is
        // silent, unlike the wrong-tag case above.
        if (seen || chain.size() >= kMaxBaseDepth) {
            break;
        }
        chain.push_back(base);
    }
    return chain;
}

// The elements of the tag over the chain: each level's own in document
// order, leaving out an element when a more derived level has a child of
// the same name and tag (whatever level that child is at).
std::vector<DDS_XMLObject *> elementsOf(DDS_XMLObject *self, const char *kindTag, const char *what, const char *tag) {
    // Level 0 is the element itself and higher levels are its bases in turn. firstOf() and
    // nextOf() both take their order from this list, so a change in the order or the filtering
    // here changes what both of them return.
    const std::vector<DDS_XMLObject *> chain = chainOf(self, kindTag, what);
    std::vector<DDS_XMLObject *> out;
    for (std::size_t level = 0; level < chain.size(); ++level) {
        for (DDS_XMLObject *child = chain[level]->firstChild; child != nullptr; child = child->next) {
            if (!DDS_XMLObject_tagEqualsIgnoringCaseI(child, tag)) {
                continue;
            }
            // Example: a participant has a publisher P1, and its base has publishers P1 and P2. At
            // level 0 the own P1 is kept; at level 1 the base's P1 is found again by name in level
            // 0 and dropped, while P2 stays. The result is own P1, then base P2.
            bool overridden = false;
            // Only more derived levels are searched, so two elements of the same name within one
            // level are both kept. An element without a name cannot be overridden, as there is
            // nothing to match it by.
            for (std::size_t derived = 0; derived < level && !overridden && child->name != nullptr; ++derived) {
                // firstChildNamed() yields just the first child of that name, and its tag must
                // match as well. A derived topic named X therefore does not hide a base's
                // register_type named X.
                overridden = DDS_XMLObject_tagEqualsIgnoringCaseI(firstChildNamed(chain[derived], child->name), tag);
            }
            if (!overridden) {
                out.push_back(child);
            }
        }
    }
    return out;
}

// Builds the full merged list and takes its head, so the first element may come from a base when
// the element itself has no child of the tag. The vectors allocate, which is why the work is done
// inside the guard, with nullptr as its fallback value.
DDS_XMLObject *firstOf(DDS_XMLObject *self, const char *kindTag, const char *what, const char *tag) {
    return DDS_XMLGuardI<DDS_XMLObject *>("DDS_XMLObject_getFirstXmlElement", nullptr, [&]() -> DDS_XMLObject * {
        const std::vector<DDS_XMLObject *> all = elementsOf(self, kindTag, what, tag);
        return all.empty() ? nullptr : all.front();
    });
}

DDS_XMLObject *nextOf(DDS_XMLObject *self, DDS_XMLObject *current, const char *kindTag, const char *what,
                      const char *tag) {
    // No position is kept between calls: the list is rebuilt each time and current is located by
    // pointer. Changing the tree in the middle of an iteration therefore changes what follows, and
    // a full iteration costs one rebuild per element.
    return DDS_XMLGuardI<DDS_XMLObject *>("DDS_XMLObject_getNextXmlElement", nullptr, [&]() -> DDS_XMLObject * {
        const std::vector<DDS_XMLObject *> all = elementsOf(self, kindTag, what, tag);
        // Writing the bound as i + 1 < size keeps an empty list from wrapping the unsigned size
        // below zero, and leaves out the last element, which has no successor. An element that is
        // not in the list, such as an overridden one, also ends the iteration with nullptr.
        for (std::size_t i = 0; i + 1 < all.size(); ++i) {
            if (all[i] == current) {
                return all[i + 1];
            }
        }
        return nullptr;
    });
}

// ---- QoS of an element object ------------------------------------------------------------

const void *valueOf(DDS_XMLObject *qos, unsigned kind) {
    // The six getters return different types, so the result is passed on untyped. It may only be
    // used with the KindOps of the same kind. An unlisted kind gives nullptr, which elementQos()
    // treats as having no value.
    switch (kind) {
        case DDS_XML_PARTICIPANT_QOS_KIND:
            return DDS_XMLParticipantQos_get_dds_qos(qos);
        case DDS_XML_TOPIC_QOS_KIND:
            return DDS_XMLTopicQos_get_dds_qos(qos);
        case DDS_XML_PUBLISHER_QOS_KIND:
            return DDS_XMLPublisherQos_get_dds_qos(qos);
        case DDS_XML_SUBSCRIBER_QOS_KIND:
            return DDS_XMLSubscriberQos_get_dds_qos(qos);
        case DDS_XML_DATAWRITER_QOS_KIND:
            return DDS_XMLDataWriterQos_get_dds_qos(qos);
        case DDS_XML_DATAREADER_QOS_KIND:
            return DDS_XMLDataReaderQos_get_dds_qos(qos);
        default:
            return nullptr;
    }
}

// The tag list must end with nullptr, as that entry is the only thing that stops the loop. Tags
// are compared without regard to case.
bool anyTag(const DDS_XMLObject *object, const char *const *tags) {
    for (; *tags != nullptr; ++tags) {
        if (DDS_XMLObject_tagEqualsIgnoringCaseI(object, *tags)) {
            return true;
        }
    }
    return false;
}

// The order of the children decides, not the order of the tags. If an element holds both a
// writer_qos and a datawriter_qos, the one written first in the document is returned.
DDS_XMLObject *childWithTags(DDS_XMLObject *self, const char *const *tags) {
    for (DDS_XMLObject *child = self->firstChild; child != nullptr; child = child->next) {
        if (anyTag(child, tags)) {
            return child;
        }
    }
    return nullptr;
}

// The QoS of an element: its own QoS element, else the document's default
// profile (for the topic name given), else the library defaults. out is
// initialized by the caller.
bool elementQos(DDS_XMLObject *self, const char *const *ownTags, unsigned kind, const char *topicName, void *out,
                const char *method, const char *what) {
    // The copy, initialize and finalize operations for this kind. out is an untyped pointer, so
    // its real type must agree with kind; the accessors at the end pair the two.
    const ddsxmlqos::KindOps &ops = ddsxmlqos::kindOps(kind);
    // An own QoS element settles the matter. If it is of the wrong kind or has no value, the call
    // fails and does not go on to the default profile, so a broken setting is not hidden behind
    // default values.
    if (DDS_XMLObject *own = childWithTags(self, ownTags)) {
        const void *value = DDS_XMLQos_get_kind(own) == static_cast<DDS_Long>(kind) ? valueOf(own, kind) : nullptr;
        if (value == nullptr) {
            DDSLog_exception(kSubmodule, method, OVX_LOG_GET_FAILURE_s, what);
            return false;
        }
        if (ops.copy(out, value) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s, "Copy QoS");
            return false;
        }
        return true;
    }
    // Reached only when the element has no QoS of its own. The document's default can be a whole
    // profile, handled first, or a single QoS element, which counts only if both its tag and its
    // kind fit the one wanted.
    DDS_XMLObject *profile = DDS_XMLDds_get_default_qos_profile(OVXXMLObject_getRoot(self));
    const void *value = nullptr;
    if (DDS_XMLObject_tagEqualsIgnoringCaseI(profile, "qos_profile")) {
        DDS_Boolean notFound = DDS_BOOLEAN_TRUE;
        // The topic name lets the profile choose a QoS by topic, and it is NULL for kinds without
        // a topic. Success is judged by the returned pointer alone; notFound is there because the
        // call takes it and is not read afterwards.
        DDS_XMLObject *found = DDS_XMLQosProfile_get_generic_dds_qos_filtered(
            profile, static_cast<DDS_XMLQosKind>(kind), &notFound, topicName);
        value = found != nullptr ? valueOf(found, kind) : nullptr;
    } else if (profile != nullptr && anyTag(profile, ownTags) &&
               DDS_XMLQos_get_kind(profile) == static_cast<DDS_Long>(kind)) {
        value = valueOf(profile, kind);
    }
    if (value != nullptr) {
        // Tells the user that the settings come from the document's default and not from the
        // element itself. The full name is logged because short names can repeat in different
        // libraries.
        DDS_XMLLog_warnI(method, "Default QoS profile will be used for entity %s",
                         OVXXMLObject_getFullyQualifiedName(self));
        if (ops.copy(out, value) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s, "Copy QoS");
            return false;
        }
        return true;
    }
    // out already holds an initialized value from the caller, possibly with memory of its own. It
    // is finalized first so that initialize() starts afresh and nothing from the earlier value
    // stays behind or is leaked.
    ops.finalize(out);
    return ops.initialize(out) == DDS_RETCODE_OK;
}

// These lists end with nullptr for anyTag(). Where two tags stand in one list they are alternative
// spellings for the same kind of QoS, and elementQos() accepts either, both as a child and as the
// document default.
const char *const kTopicQosTags[] = {"topic_qos", nullptr};
const char *const kParticipantQosTags[] = {"domain_participant_qos", "participant_qos", nullptr};
const char *const kPublisherQosTags[] = {"publisher_qos", nullptr};
const char *const kSubscriberQosTags[] = {"subscriber_qos", nullptr};
const char *const kWriterQosTags[] = {"datawriter_qos", "writer_qos", nullptr};
const char *const kReaderQosTags[] = {"datareader_qos", "reader_qos", nullptr};

// ---- Records -----------------------------------------------------------------------------

template <typename T>
T *as(DDS_XMLObject *object) {
    // A plain cast with no check, valid only because each record starts with its DDS_XMLObject
    // header. Callers must already know the kind, from the tag or from the class that made the
    // object; narrowTo() is the checked way.
    return reinterpret_cast<T *>(object);
}

// Allocates and initialises the header; NULL (logged, error flag) on failure.
template <typename T>
T *newRecord(const DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr, const char *baseName,
             OVXXMLContext *ctx, const char *what) {
    // The pointer fields are taken to start as NULL: replace() and release() free what they find
    // there, and registerTypeEnd() reads NULL as "not set yet". The parent is linked here as well,
    // which endpointNew() relies on when it looks upward.
    T *self = OVXOsapiHeap_new<T>(what);
    if (self == nullptr ||
        !OVXXMLObject_initialize(&self->base, cls, parent, DDS_XMLAttributeI(attr, "name"), baseName)) {
        DDSLog_exception(kSubmodule, "DDS_XMLObject_new", OVX_LOG_INIT_FAILURE_s, what);
        // Only the memory is given back. The header was not set up and no field has been filled
        // yet, so freeRecord(), which also releases the fields, is not used at this point.
        OVXOsapiHeap_delete(self);
        ctx->error = 1;
        return nullptr;
    }
    return self;
}

void freeHeader(DDS_XMLObject *object) {
    // Finalizes the header only if it was really initialized, so this can also be called on a
    // record whose setup stopped early.
    if (OVXXMLObject_isInitialized(object)) {
        OVXXMLObject_finalize(object);
    }
}

// What a record owns besides its header; records that own nothing take the
// last overload.
void releaseFields(DDS_XMLRegisterType *self) {
    release(&self->type_ref);
    release(&self->registered_name);
    release(&self->signature);
    // Only forgotten, not freed. The type code was obtained from the type element that
    // DDS_XMLRegisterType_get_type_code() found, and the record just keeps a pointer to it.
    self->type_code = nullptr;
}
void releaseFields(DDS_XMLTopic *self) {
    release(&self->register_type_ref);
    release(&self->registered_name);
}
void releaseFields(DDS_XMLParticipant *self) { release(&self->domain_ref); }
void releaseFields(DDS_XMLEndpoint *self) {
    release(&self->topic_ref);
    release(&self->topic_name);
    release(&self->filtered_topic_name);
    release(&self->filter_expression);
    // Needs a sequence that has been initialized, which is why endpointNew() sets it up before the
    // first step that can fail and lead here.
    DDS_StringSeq_finalize(&self->filter_parameters);
}
// Overload resolution picks this for any record type without an exact match, with no message from
// the compiler. If a string field is added to such a record, for example the domain, it needs its
// own overload above or the string will leak.
void releaseFields(void *) {}

template <typename T>
void freeRecord(T *self) {
    // Fields first, then the header, then the memory, since the first two steps still read the
    // record. The overloads must be declared above this template: they sit in an unnamed namespace
    // while the record types are global, so a later one would not be found through its argument.
    releaseFields(self);
    freeHeader(&self->base);
    OVXOsapiHeap_delete(self);
}

template <typename T>
void deleteRecord(DDS_XMLObject *object) {
    // The form the class table needs: a plain function that takes the header. T must be the type
    // the row's constructor allocated, because the cast is not checked and T decides which fields
    // are released.
    freeRecord(as<T>(object));
}

// The end of every constructor: the record, or NULL (logged, the parse
// failed, the record freed) when ok is false.
template <typename T>
DDS_XMLObject *finishRecord(T *self, bool ok, OVXXMLContext *ctx, const char *method, const char *what) {
    // Constructors carry one ok flag through their steps and end here, so a half-filled record is
    // freed in a single place. That works because fields not reached yet are still NULL.
    if (!ok) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_INIT_FAILURE_s, what);
        ctx->error = 1;
        freeRecord(self);
        return nullptr;
    }
    return &self->base;
}

// ---- Libraries --------------------------------------------------------------------------

struct DDS_XMLLibrary {
    // Must stay the first member: as<T>() and object() convert between header and record by a bare
    // cast.
    DDS_XMLObject base;
};

DDS_XMLObject *libraryNew(const DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr,
                          OVXXMLContext *ctx) {
    // One constructor serves domain_library, domain_participant_library, participant_library and
    // application, which are containers without data of their own. The base name is passed as
    // nullptr, so libraries do not inherit.
    auto *self = newRecord<DDS_XMLLibrary>(cls, parent, attr, nullptr, ctx, "XML Library object");
    return self != nullptr ? &self->base : nullptr;
}

// These two fill the callback columns of classes that have nothing to do at a start or end tag.
void nothingStart(DDS_XMLObject *, const char *, const char **, OVXXMLContext *) {}
void nothingEnd(DDS_XMLObject *, const char *, const char *, OVXXMLContext *) {}

// ---- Domain -----------------------------------------------------------------------------

DDS_XMLObject *domainNew(const DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr,
                         OVXXMLContext *ctx) {
    static const char *const METHOD_NAME = "DDS_XMLDomain_new";
    const char *baseName = DDS_XMLAttributeI(attr, "base_name");
    auto *self = newRecord<DDS_XMLDomain>(cls, parent, attr, baseName, ctx, "XML Domain object");
    if (self == nullptr) {
        return nullptr;
    }
    bool ok = true;
    // With a base_name the base has to exist and be a domain. A missing base or one of another
    // kind fails the document, and only the second case logs the extra warning.
    if (baseName != nullptr) {
        DDS_XMLObject *base = DDS_XMLObject_get_base(&self->base);
        if (!DDS_XMLObject_tagEqualsIgnoringCaseI(base, "domain")) {
            if (base != nullptr) {
                DDS_XMLLog_warnI("DDS_XMLDomain_narrow", "Element \"%s\" is not a XML Domain object", nameOf(base));
            }
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_GET_FAILURE_s, "Base");
            ok = false;
        } else {
            // The base's id is copied now, before the own attribute is read, so the attribute
            // wins. With a base of domain_id 5, a derived domain gets 5 if it gives none, and 7 if
            // it has domain_id="7".
            self->domain_id = as<DDS_XMLDomain>(base)->domain_id;
        }
    }
    // An absent attribute is fine and leaves the id as it is. After a failed base lookup, ok stops
    // the attribute from being parsed at all.
    const char *id = DDS_XMLAttributeI(attr, "domain_id");
    ok = ok && (id == nullptr || readLong(id, &self->domain_id, ctx, METHOD_NAME));
    return finishRecord(self, ok, ctx, METHOD_NAME, "XML Domain object");
}

// ---- Register type ----------------------------------------------------------------------

struct BuiltinKind {
    // Compared exactly, including case, with the kind attribute of a register_type element.
    const char *kind;
    // The name the type gets without further settings. NULL means the kind is valid but fixes no
    // name, so the document may still give one in a registered_name element.
    const char *registeredName;
};
const BuiltinKind kBuiltinKinds[] = {
    {"builtin.string", "DDS::String"}, {"builtin.keyedString", "DDS::KeyedString"},
    {"builtin.octets", "DDS::Octets"}, {"builtin.keyedOctets", "DDS::KeyedOctets"},
    {"dynamicData", nullptr},          {"userGenerated", nullptr},
};

DDS_XMLObject *registerTypeNew(const DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr,
                               OVXXMLContext *ctx) {
    static const char *const METHOD_NAME = "DDS_XMLRegisterType_new";
    auto *self = newRecord<DDS_XMLRegisterType>(cls, parent, attr, nullptr, ctx, "XML RegisterType object");
    if (self == nullptr) {
        return nullptr;
    }
    bool ok = true;
    // The kind is optional. When it is present it must be in the table, and it may fill
    // registered_name before any child element is read; registerTypeEnd() later relies on that
    // order.
    if (const char *kind = DDS_XMLAttributeI(attr, "kind")) {
        const BuiltinKind *match = nullptr;
        for (const BuiltinKind &k : kBuiltinKinds) {
            // Keeps the first match and leaves it alone for the rest of the loop. nullptr after
            // the loop means the kind is unknown and the element is refused.
            match = match != nullptr ? match : (std::strcmp(k.kind, kind) == 0 ? &k : nullptr);
        }
        if (match == nullptr) {
            DDS_XMLLog_errorI(METHOD_NAME, "invalid register type kind \"%s\"", kind);
            ok = false;
        } else if (!replace(&self->registered_name, match->registeredName)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "set built-in type registered name");
            ok = false;
        }
    }
    // type_ref is optional too: without it NULL is stored, and the type code getter then returns
    // NULL without searching.
    if (ok && !replace(&self->type_ref, DDS_XMLAttributeI(attr, "type_ref"))) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "Duplicate type name");
        ok = false;
    }
    return finishRecord(self, ok, ctx, METHOD_NAME, "XML RegisterType object");
}

void registerTypeEnd(DDS_XMLObject *object, const char *tag, const char *text, OVXXMLContext *ctx) {
    static const char *const METHOD_NAME = "DDS_XMLRegisterType_on_end_tag";
    auto *self = as<DDS_XMLRegisterType>(object);
    if (std::strcmp(tag, "registered_name") == 0) {
        // A name that is already there came from a built-in kind or from an earlier
        // registered_name element. In both cases a second one is a parse error and the first is
        // kept.
        if (self->registered_name != nullptr) {
            DDS_XMLLog_parseErrorI(ctx, METHOD_NAME, "registered type name cannot be overridden for a built-in type");
        } else if (text == nullptr || text[0] == '\0' || !replace(&self->registered_name, text)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "copy registered name");
            ctx->error = 1;
        }
    } else if (std::strcmp(tag, "signature") == 0 && !replace(&self->signature, text != nullptr ? text : "")) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "signature duplication");
        ctx->error = 1;
    }
}

// ---- Topic ------------------------------------------------------------------------------

DDS_XMLObject *topicNew(const DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr,
                        OVXXMLContext *ctx) {
    static const char *const METHOD_NAME = "DDS_XMLTopic_new";
    auto *self = newRecord<DDS_XMLTopic>(cls, parent, attr, nullptr, ctx, "XML Topic object");
    if (self == nullptr) {
        return nullptr;
    }
    const char *ref = DDS_XMLAttributeI(attr, "register_type_ref");
    // A topic without register_type_ref is refused, so a finished topic record has a reference. It
    // is not resolved here: only the text is kept, and the type is looked up later on request.
    const bool ok = ref != nullptr && replace(&self->register_type_ref, ref);
    if (!ok) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "XML RegisterType name string duplication");
    }
    return finishRecord(self, ok, ctx, METHOD_NAME, "XML Topic object");
}

void topicEnd(DDS_XMLObject *object, const char *tag, const char *text, OVXXMLContext *ctx) {
    auto *self = as<DDS_XMLTopic>(object);
    // An empty registered_name fails the parse. A second element replaces the first, so the last
    // one counts; without any, DDS_XMLTopic_get_topic_name() falls back to the element's own name.
    if (std::strcmp(tag, "registered_name") == 0 &&
        (text == nullptr || text[0] == '\0' || !replace(&self->registered_name, text))) {
        DDSLog_exception(kSubmodule, "DDS_XMLTopic_on_end_tag", OVX_LOG_ANY_FAILURE_s, "registered name duplication");
        ctx->error = 1;
    }
}

// ---- Participant ------------------------------------------------------------------------

DDS_XMLObject *participantNew(const DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr,
                              OVXXMLContext *ctx) {
    static const char *const METHOD_NAME = "DDS_XMLParticipant_new";
    const char *baseName = DDS_XMLAttributeI(attr, "base_name");
    auto *self = newRecord<DDS_XMLParticipant>(cls, parent, attr, baseName, ctx, "XML Participant object");
    if (self == nullptr) {
        return nullptr;
    }
    // Set before anything else can fail. -1 therefore marks a participant whose document gave no
    // sample_buffer_min_size, and the base's value is not copied below.
    self->sample_buffer_min_size = -1;
    const char *domainRef = DDS_XMLAttributeI(attr, "domain_ref");
    bool ok = true;
    if (baseName != nullptr) {
        DDS_XMLObject *base = DDS_XMLObject_get_base(&self->base);
        if (!DDS_XMLObject_tagEqualsIgnoringCaseI(base, "domain_participant")) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_GET_FAILURE_s, "Base participant");
            ok = false;
        } else if (domainRef != nullptr) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_s, "domain_ref is not overridable");
            ok = false;
        } else {
            const auto *b = as<DDS_XMLParticipant>(base);
            // The flag travels with the id. Without it a derived participant would not know that
            // the base's id was given explicitly, and would ask the domain for one instead.
            self->domain_id = b->domain_id;
            self->domain_id_set = b->domain_id_set;
            // Still the base's own string at this point. The replace() that follows makes a copy,
            // so the two records do not share memory and either can be freed first.
            domainRef = b->domain_ref;
        }
    }
    if (ok && !replace(&self->domain_ref, domainRef)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "Domain name string duplication");
        ok = false;
    }
    // The participant's own domain_id is read last and overrides the inherited one. With a base id
    // of 3 and domain_id="8" the result is 8, and the flag is set so that the domain's id is no
    // longer consulted.
    if (const char *id = DDS_XMLAttributeI(attr, "domain_id"); ok && id != nullptr) {
        ok = readLong(id, &self->domain_id, ctx, METHOD_NAME);
        self->domain_id_set = DDS_BOOLEAN_TRUE;
    }
    return finishRecord(self, ok, ctx, METHOD_NAME, "XML Participant object");
}

void participantEnd(DDS_XMLObject *object, const char *tag, const char *text, OVXXMLContext *ctx) {
    static const char *const METHOD_NAME = "DDS_XMLParticipant_on_end_tag";
    auto *self = as<DDS_XMLParticipant>(object);
    if (std::strcmp(tag, "sample_buffer_min_size") == 0) {
        DDS_Long value = -1;
        // Missing text is parsed as "", so that readLong() decides the outcome for an empty
        // element in the same way as for any other text. The field is not touched on failure.
        if (!readLong(text != nullptr ? text : "", &value, ctx, METHOD_NAME)) {
            return;
        }
        // -1, which the constructor also stores, is accepted; -2 and below fail the parse and
        // leave the field as it was.
        if (value < -1) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_XML_EXPRESSION_PARSE_FAILURE_ds,
                             static_cast<int>(ctx->line), "sample_buffer_min_size cannot be a negative number");
            ctx->error = 1;
            return;
        }
        self->sample_buffer_min_size = value;
    } else if (std::strcmp(tag, "sample_buffer_trim_to_size") == 0) {
        DDS_XMLHelper_str_to_boolean(&self->sample_buffer_trim_to_size, text != nullptr ? text : "", ctx);
    } else if (std::strcmp(tag, "domain_participant") == 0) {
        int full = 0;
        int plain = 0;
        for (DDS_XMLObject *child = object->firstChild; child != nullptr; child = child->next) {
            full += DDS_XMLObject_tagEqualsIgnoringCaseI(child, "domain_participant_qos") ? 1 : 0;
            plain += DDS_XMLObject_tagEqualsIgnoringCaseI(child, "participant_qos") ? 1 : 0;
        }
        // The two tags name the same QoS, so together they may occur once. One of each gives full
        // 1 and plain 1, a sum of 2, and participant_qos is reported; two of the long form are
        // reported under that name.
        if (full > 1 || plain + full > 1) {
            DDS_XMLLog_parseErrorI(ctx, METHOD_NAME, "tag '%s' already previously defined",
                                   full > 1 ? "domain_participant_qos" : "participant_qos");
        }
    }
}

// ---- Publisher and subscriber ------------------------------------------------------------

DDS_XMLObject *groupNew(const DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr,
                        OVXXMLContext *ctx) {
    static const char *const METHOD_NAME = "DDS_XMLGroup_new";
    // Publishers and subscribers share the DDS_XMLGroup record and this constructor. The class tag
    // is what tells them apart, here for the messages and later through the element's tag.
    const char *what =
        DDS_XMLTag_equalsIgnoringCaseI(cls->tag, "publisher") ? "XML Publisher object" : "XML Subscriber object";
    auto *self = newRecord<DDS_XMLGroup>(cls, parent, attr, nullptr, ctx, what);
    if (self == nullptr) {
        return nullptr;
    }
    // readMultiplicity() runs first and its result decides whether the record is kept. The group
    // has no owned strings, so freeing it on failure takes the empty releaseFields() overload.
    return finishRecord(self, readMultiplicity(attr, &self->multiplicity, ctx, METHOD_NAME), ctx, METHOD_NAME, what);
}

void groupEnd(DDS_XMLObject *object, const char *tag, const char *, OVXXMLContext *ctx) {
    // The callback is also given end tags other than the group's own. Counting waits for the
    // closing tag of the group itself, when all of its children are known.
    if (std::strcmp(tag, OVXXMLObject_getTagName(object)) != 0) {
        return;
    }
    const char *qosTag = DDS_XMLObject_tagEqualsIgnoringCaseI(object, "publisher") ? "publisher_qos" : "subscriber_qos";
    int count = 0;
    for (DDS_XMLObject *child = object->firstChild; child != nullptr; child = child->next) {
        count += DDS_XMLObject_tagEqualsIgnoringCaseI(child, qosTag) ? 1 : 0;
    }
    if (count > 1) {
        DDS_XMLLog_parseErrorI(ctx, "DDS_XMLGroup_on_end_tag", "tag '%s' already previously defined", qosTag);
    }
}

// ---- Writer and reader -------------------------------------------------------------------

DDS_XMLParticipant *parentParticipant(DDS_XMLObject *self, const char *groupTag) {
    DDS_XMLObject *parent = self->parent;
    // An endpoint may sit in a group of the fitting kind or directly under the participant. Only
    // one level is skipped, and only for the matching group tag, so a data_reader inside a
    // publisher finds no participant.
    if (DDS_XMLObject_tagEqualsIgnoringCaseI(parent, groupTag)) {
        parent = parent->parent;
    }
    if (!DDS_XMLObject_tagEqualsIgnoringCaseI(parent, "domain_participant")) {
        // A missing participant is just a warning here, as the public getters use this function
        // too. endpointNew() turns the NULL into a failed document.
        DDS_XMLLog_warnI("DDS_XMLEndpoint_get_parent_xml_participant", "Bad \"%s\" XML endpoint's parent",
                         nameOf(self));
        return nullptr;
    }
    return as<DDS_XMLParticipant>(parent);
}

DDS_XMLObject *endpointNew(const DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr,
                           OVXXMLContext *ctx) {
    static const char *const METHOD_NAME = "DDS_XMLEndpoint_new";
    // Writers and readers share one record and one constructor. The tag selects the text for
    // messages and the group tag that is allowed as parent.
    const bool writer = DDS_XMLTag_equalsIgnoringCaseI(cls->tag, "data_writer");
    const char *what = writer ? "XML Writer object" : "XML Reader object";
    auto *self = newRecord<DDS_XMLEndpoint>(cls, parent, attr, nullptr, ctx, what);
    if (self == nullptr) {
        return nullptr;
    }
    // Has to come before the first step that can fail, since finishRecord() frees the record
    // through releaseFields(), which finalizes this sequence. Writers get an empty sequence for
    // the same reason.
    DDS_StringSeq_initialize(&self->filter_parameters);
    bool ok = readMultiplicity(attr, &self->multiplicity, ctx, METHOD_NAME);
    const char *ref = DDS_XMLAttributeI(attr, "topic_ref");
    // topic_ref is mandatory. A finished endpoint thus has a string here, which readerStart()
    // depends on when it builds the filtered topic name.
    if (ok && (ref == nullptr || !replace(&self->topic_ref, ref))) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "Duplicate XMLTopic name");
        ok = false;
    }
    DDS_XMLParticipant *participant =
        ok ? parentParticipant(&self->base, writer ? "publisher" : "subscriber") : nullptr;
    if (ok && participant == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_GET_FAILURE_s, "parent XMLParticipant");
        ok = false;
    }
    // The lookup happens while the document is still being read, so it sees only elements parsed
    // so far. It searches the participant and its bases, then the domain and its bases; the topic
    // must come earlier in the document or be loaded already.
    DDS_XMLTopic *topic = ok ? DDS_XMLParticipant_get_xml_topic(participant, self->topic_ref) : nullptr;
    if (ok && topic == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_GET_FAILURE_s, "referred XMLTopic");
        DDS_XMLLog_parseErrorI(ctx, METHOD_NAME,
                               "XML %s \"%s\" refers to XML Topic \"%s\", which is not defined before it",
                               writer ? "DataWriter" : "DataReader", nameOf(&self->base), self->topic_ref);
        ok = false;
    }
    // A copy: the topic element may be unloaded while this one stays.
    if (ok && !replace(&self->topic_name, DDS_XMLTopic_get_topic_name(topic))) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "topic name duplication");
        ok = false;
    }
    return finishRecord(self, ok, ctx, METHOD_NAME, what);
}

void readerStart(DDS_XMLObject *object, const char *tag, const char **attr, OVXXMLContext *ctx) {
    static const char *const METHOD_NAME = "DDS_XMLDataReader_on_start_tag";
    auto *self = as<DDS_XMLEndpoint>(object);
    // Both spellings open a filter, in any letter case. Other start tags inside the reader are
    // ignored here.
    if (strcasecmp(tag, "content_filter") != 0 && strcasecmp(tag, "filter") != 0) {
        return;
    }
    const char *name = DDS_XMLAttributeI(attr, "name");
    // Joins the reference and the filter's name: topic_ref "Square" with name="big" gives
    // "Square::big", and without a name "Square::filtered". Readers of the same topic with unnamed
    // filters thus end up with the same text.
    const std::string full = std::string(self->topic_ref) + "::" + (name != nullptr ? name : "filtered");
    if (!replace(&self->filtered_topic_name, full.c_str())) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "FilteredTopicName string allocation");
        ctx->error = 1;
        return;
    }
    // The kind attribute is optional, and without it filter_kind keeps its present value. Both
    // accepted kinds are matched with exact case, although the tag itself is not.
    if (const char *kind = DDS_XMLAttributeI(attr, "kind")) {
        if (std::strcmp(kind, "builtin.sql") == 0) {
            self->filter_kind = DDS_XML_FILTER_SQL;
        } else if (std::strcmp(kind, "builtin.stringMatch") == 0) {
            self->filter_kind = DDS_XML_FILTER_STRINGMATCH;
        } else {
            // The field is marked unknown as well as failing the parse, so has_filter and
            // get_filter_name treat this reader as having no usable filter.
            self->filter_kind = DDS_XML_FILTER_UNKNOWN;
            DDS_XMLLog_parseErrorI(ctx, METHOD_NAME, "unknown content filter kind '%s'", kind);
        }
    }
}

void readerEnd(DDS_XMLObject *object, const char *tag, const char *text, OVXXMLContext *ctx) {
    static const char *const METHOD_NAME = "DDS_XMLDataReader_on_end_tag";
    auto *self = as<DDS_XMLEndpoint>(object);
    if (strcasecmp(tag, "expression") == 0) {
        if (!replace(&self->filter_expression, text != nullptr ? text : "")) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "Duplicate filter expression");
            ctx->error = 1;
        } else if (text == nullptr || text[0] == '\0') {
            self->filter_kind = DDS_XML_FILTER_NONE;
        }
    } else if (strcasecmp(tag, "element") == 0 || strcasecmp(tag, "param") == 0) {
        // Parameters are appended in document order, and the order matters because a filter
        // expression refers to them by position. With two present, n is 2, the length grows to 3
        // and the new text goes into index 2.
        const DDS_Long n = DDS_StringSeq_get_length(&self->filter_parameters);
        if (!DDS_StringSeq_ensure_length(&self->filter_parameters, n + 1, n + 1)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "Ensure length of parameter sequence");
            ctx->error = 1;
            return;
        }
        char **slot = DDS_StringSeq_get_reference(&self->filter_parameters, n);
        // The string in the slot belongs to the sequence, which frees its elements itself, so the
        // DDS string function is used here and not replace(). Missing text becomes "", which keeps
        // the positions of later parameters right.
        if (DDS_String_replace(slot, text != nullptr ? text : "") == nullptr) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "Duplicate parameter value");
            ctx->error = 1;
        }
    }
}

// ---- Classes -----------------------------------------------------------------------------

struct ClassRow {
    // The key of the table, compared with exact case when the class is created.
    const char *tag;
    // Handed on as the scope argument of DDS_XMLExtensionClass_newI. In the table below it is set
    // for domain_library and domain_participant_library alone.
    DDS_Boolean scope;
    DDS_XMLExtensionClass_OnStartTagFcn onStart;
    DDS_XMLExtensionClass_OnEndTagFcn onEnd;
    // Must be paired with a deleteObject for the same record type. The table holds plain function
    // pointers, so a mismatch compiles and would free the record as the wrong type.
    DDS_XMLExtensionClass_NewFcn newObject;
    DDS_XMLExtensionClass_DeleteFcn deleteObject;
};

const ClassRow kClasses[] = {
    {"domain_library", 1, nothingStart, nothingEnd, libraryNew, deleteRecord<DDS_XMLLibrary>},
    {"domain", 0, nothingStart, nothingEnd, domainNew, deleteRecord<DDS_XMLDomain>},
    {"register_type", 0, nothingStart, registerTypeEnd, registerTypeNew, deleteRecord<DDS_XMLRegisterType>},
    {"topic", 0, nothingStart, topicEnd, topicNew, deleteRecord<DDS_XMLTopic>},
    {"domain_participant_library", 1, nothingStart, nothingEnd, libraryNew, deleteRecord<DDS_XMLLibrary>},
    {"participant_library", 0, nothingStart, nothingEnd, libraryNew, deleteRecord<DDS_XMLLibrary>},
    {"application", 0, nothingStart, nothingEnd, libraryNew, deleteRecord<DDS_XMLLibrary>},
    {"domain_participant", 0, nothingStart, participantEnd, participantNew, deleteRecord<DDS_XMLParticipant>},
    {"publisher", 0, nothingStart, groupEnd, groupNew, deleteRecord<DDS_XMLGroup>},
    {"subscriber", 0, nothingStart, groupEnd, groupNew, deleteRecord<DDS_XMLGroup>},
    {"data_writer", 0, nothingStart, nothingEnd, endpointNew, deleteRecord<DDS_XMLEndpoint>},
    {"data_reader", 0, readerStart, readerEnd, endpointNew, deleteRecord<DDS_XMLEndpoint>},
};

template <typename T>
T *narrowTo(DDS_XMLObject *self, const char *tag, const char *method, const char *what) {
    // The checked way from a header to a typed record. NULL is logged as a missing argument and a
    // wrong tag as a warning, and both return nullptr. The tag alone decides, as publisher and
    // subscriber, or writer and reader, have a common record layout.
    if (DDS_Argument_isMissingI(self, kSubmodule, method, "self")) {
        return nullptr;
    }
    if (!DDS_XMLObject_tagEqualsIgnoringCaseI(self, tag)) {
        DDS_XMLLog_warnI(method, "Element \"%s\" is not a XML %s object", nameOf(self), what);
        return nullptr;
    }
    return reinterpret_cast<T *>(self);
}

// Lets the macros below pass any element type as its header. The const is dropped because the
// walking functions take non-const pointers. Only pointers to records that begin with the header
// may be given.
DDS_XMLObject *object(const void *self) { return reinterpret_cast<DDS_XMLObject *>(const_cast<void *>(self)); }

}  // namespace

DDS_XMLExtensionClass *DDS_XMLApplication_createClassI(const char *tag, DDS_XMLParser *parser) {
    // Called with a tag name to get the class that handles it. The row supplies flags and
    // callbacks, and a tag that is not in the table gives nullptr, which tells the caller that
    // this module does not handle it.
    for (const ClassRow &row : kClasses) {
        if (std::strcmp(row.tag, tag) == 0) {
            return DDS_XMLExtensionClass_newI(row.tag, parser, row.scope, 0, nullptr, row.onStart, row.onEnd,
                                              row.newObject, row.deleteObject, nullptr);
        }
    }
    return nullptr;
}

const char *DDS_XMLApplication_topicFilterOfI(const DDS_XMLObject *parent) {
    // The topic name to filter by for something placed inside parent. A topic gives its registered
    // name or else its own name, while a writer or reader gives the copy taken at construction;
    // under other parents there is no topic and the result is NULL.
    if (DDS_XMLObject_tagEqualsIgnoringCaseI(parent, "topic")) {
        return DDS_XMLTopic_get_topic_name(reinterpret_cast<const DDS_XMLTopic *>(parent));
    }
    if (DDS_XMLObject_tagEqualsIgnoringCaseI(parent, "data_writer") ||
        DDS_XMLObject_tagEqualsIgnoringCaseI(parent, "data_reader")) {
        return reinterpret_cast<const DDS_XMLEndpoint *>(parent)->topic_name;
    }
    return nullptr;
}

DDS_XMLObject *DDS_XMLApplication_childWithTagI(DDS_XMLObject *self, const char *tag) {
    // Wraps the single tag in the terminated list that childWithTags() expects. Only the element's
    // own children are looked at, not those of its bases.
    const char *const tags[] = {tag, nullptr};
    return self != nullptr ? childWithTags(self, tags) : nullptr;
}

DDS_XMLObject *DDS_XMLParticipant_getFirstXmlElement(DDS_XMLParticipant *self, const char *tag) {
    // Takes the tag at run time, where the typed getters further down have it fixed. NULL for self
    // is answered quietly, without the missing-argument log, and elements inherited from base
    // participants are included.
    return self != nullptr ? firstOf(&self->base, "domain_participant", "Participant", tag) : nullptr;
}

DDS_XMLObject *DDS_XMLParticipant_getNextXmlElement(DDS_XMLParticipant *self, DDS_XMLObject *current, const char *tag) {
    return self != nullptr && current != nullptr
               ? nextOf(&self->base, current, "domain_participant", "Participant", tag)
               : nullptr;
}

DDS_XMLObject *DDS_XMLParticipant_getXmlParticipantQos(DDS_XMLParticipant *self) {
    // Looks only at the participant's own children. A QoS element of a base participant is not
    // found here.
    return self != nullptr ? childWithTags(&self->base, kParticipantQosTags) : nullptr;
}

DDS_XMLObject *DDS_XMLEndpoint_getXmlQos(DDS_XMLEndpoint *self) {
    // The record type is the same for writers and readers, so the tag chooses which list of QoS
    // tags applies.
    return self == nullptr ? nullptr
                           : childWithTags(&self->base, DDS_XMLObject_tagEqualsIgnoringCaseI(&self->base, "data_writer")
                                                            ? kWriterQosTags
                                                            : kReaderQosTags);
}

// ---- Narrowing ----------------------------------------------------------------------------

#define DDS_XML_NARROW(TYPE, TAG, WHAT)                             \
    extern "C" DDS_C_API TYPE *TYPE##_narrow(DDS_XMLObject *self) { \
        return narrowTo<TYPE>(self, TAG, #TYPE "_narrow", WHAT);    \
    }
// Each line defines one exported TYPE_narrow function on top of narrowTo(). The tags must agree
// with those in kClasses, since the cast trusts that an element of this tag was built by that row.
DDS_XML_NARROW(DDS_XMLDomain, "domain", "Domain")
DDS_XML_NARROW(DDS_XMLRegisterType, "register_type", "RegisterType")
DDS_XML_NARROW(DDS_XMLTopic, "topic", "Topic")
DDS_XML_NARROW(DDS_XMLParticipant, "domain_participant", "Participant")
DDS_XML_NARROW(DDS_XMLPublisher, "publisher", "Publisher")
DDS_XML_NARROW(DDS_XMLSubscriber, "subscriber", "Subscriber")
DDS_XML_NARROW(DDS_XMLDataWriter, "data_writer", "DataWriter")
DDS_XML_NARROW(DDS_XMLDataReader, "data_reader", "DataReader")
#undef DDS_XML_NARROW

// ---- Domain ----------------------------------------------------------------------------------

extern "C" DDS_C_API DDS_Long DDS_XMLDomain_get_domain_id(const DDS_XMLDomain *self) {
    // 0 stands for a missing self but can be a real domain id as well, so callers cannot detect
    // the error from the value.
    return DDS_Argument_isMissingI(self, kSubmodule, "DDS_XMLDomain_get_domain_id", "self") ? 0 : self->domain_id;
}

// First and next over an element and its bases, for the four pairs of
// domains and participants.
#define DDS_XML_FIRST_NEXT(OWNER, OWNER_TAG, OWNER_WHAT, STEM, TYPE, TAG, ARG)                              \
    extern "C" DDS_C_API TYPE *OWNER##_get_first_xml_##STEM(OWNER *self) {                                  \
        if (DDS_Argument_isMissingI(self, kSubmodule, #OWNER "_get_first_xml_" #STEM, "self")) {            \
            return nullptr;                                                                                 \
        }                                                                                                   \
        return reinterpret_cast<TYPE *>(firstOf(object(self), OWNER_TAG, OWNER_WHAT, TAG));                 \
    }                                                                                                       \
    extern "C" DDS_C_API TYPE *OWNER##_get_next_xml_##STEM(OWNER *self, TYPE *current) {                    \
        if (DDS_Argument_isMissingI(self, kSubmodule, #OWNER "_get_next_xml_" #STEM, "self") ||             \
            DDS_Argument_isMissingI(current, kSubmodule, #OWNER "_get_next_xml_" #STEM, ARG)) {             \
            return nullptr;                                                                                 \
        }                                                                                                   \
        return reinterpret_cast<TYPE *>(nextOf(object(self), object(current), OWNER_TAG, OWNER_WHAT, TAG)); \
    }
// Each line defines a first and a next function for one owner and child kind. They go through
// elementsOf(), so the own elements come first, then those of the bases that are not overridden.
// The next function needs the same owner that gave current.
DDS_XML_FIRST_NEXT(DDS_XMLDomain, "domain", "Domain", register_type, DDS_XMLRegisterType, "register_type",
                   "xml_registeredtype")
DDS_XML_FIRST_NEXT(DDS_XMLDomain, "domain", "Domain", topic, DDS_XMLTopic, "topic", "xml_topic")
DDS_XML_FIRST_NEXT(DDS_XMLParticipant, "domain_participant", "Participant", publisher, DDS_XMLPublisher, "publisher",
                   "xml_publisher")
DDS_XML_FIRST_NEXT(DDS_XMLParticipant, "domain_participant", "Participant", subscriber, DDS_XMLSubscriber, "subscriber",
                   "xml_subscriber")
DDS_XML_FIRST_NEXT(DDS_XMLParticipant, "domain_participant", "Participant", datawriter, DDS_XMLDataWriter,
                   "data_writer", "xml_datawriter")
DDS_XML_FIRST_NEXT(DDS_XMLParticipant, "domain_participant", "Participant", datareader, DDS_XMLDataReader,
                   "data_reader", "xml_datareader")
#undef DDS_XML_FIRST_NEXT

// ---- Register type and topic ------------------------------------------------------------------

extern "C" DDS_C_API DDS_TypeCode *DDS_XMLRegisterType_get_type_code(DDS_XMLRegisterType *self) {
    static const char *const METHOD_NAME = "DDS_XMLRegisterType_get_type_code";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self")) {
        return nullptr;
    }
    // The result is cached after the first success. A register_type without type_ref, such as a
    // built-in one, returns the NULL it holds without a search or a warning.
    if (self->type_code != nullptr || self->type_ref == nullptr) {
        return self->type_code;
    }
    DDS_XMLObject *root = OVXXMLObject_getRoot(&self->base);
    DDS_XMLObject *found = nullptr;
    // The reference is tried from each top-level element of the document in turn, and the first
    // hit ends the search even if it turns out not to be a type.
    for (DDS_XMLObject *top = root != nullptr ? root->firstChild : nullptr; top != nullptr && found == nullptr;
         top = top->next) {
        found = OVXXMLObject_lookUp(top, self->type_ref);
    }
    if (found != nullptr &&
        (DDS_XMLObject_tagEqualsIgnoringCaseI(found, "struct") ||
         DDS_XMLObject_tagEqualsIgnoringCaseI(found, "union") || DDS_XMLObject_tagEqualsIgnoringCaseI(found, "enum") ||
         DDS_XMLObject_tagEqualsIgnoringCaseI(found, "valuetype"))) {
        // Only a successful find is stored. After a failure type_code stays NULL, so a later call
        // searches again and can succeed once the type has been loaded.
        self->type_code = DDS_XMLTypeCode_get_dds_typecode(found);
        return self->type_code;
    }
    if (found != nullptr) {
        DDS_XMLLog_warnI(METHOD_NAME, "Type element with name \"%s\" is not a type definition", self->type_ref);
    }
    DDS_XMLLog_warnI(METHOD_NAME, "XML TypeCode \"%s\" not found referred by XML RegisterType \"%s\"", self->type_ref,
                     nameOf(&self->base));
    return nullptr;
}

extern "C" DDS_C_API const char *DDS_XMLRegisterType_get_xml_type_name(const DDS_XMLRegisterType *self) {
    // The reference as written in the document, which may be NULL. It is not checked against an
    // existing type.
    return DDS_Argument_isMissingI(self, kSubmodule, "DDS_XMLRegisterType_get_xml_type_name", "self") ? nullptr
                                                                                                      : self->type_ref;
}

extern "C" DDS_C_API const char *DDS_XMLRegisterType_get_registered_type_name(const DDS_XMLRegisterType *self) {
    if (DDS_Argument_isMissingI(self, kSubmodule, "DDS_XMLRegisterType_get_registered_type_name", "self")) {
        return nullptr;
    }
    // A register_type named "Shape" without a registered_name gives "Shape", while one of kind
    // "builtin.string" gives "DDS::String". The string belongs to the record and must not be freed
    // by the caller.
    return self->registered_name != nullptr ? self->registered_name : self->base.name;
}

extern "C" DDS_C_API const char *DDS_XMLTopic_get_topic_name(const DDS_XMLTopic *self) {
    if (DDS_Argument_isMissingI(self, kSubmodule, "DDS_XMLTopic_get_topic_name", "self")) {
        return nullptr;
    }
    // The same fallback as for registered types. The endpoint constructor copies this result, so
    // an endpoint keeps the name its topic had when the endpoint was parsed.
    return self->registered_name != nullptr ? self->registered_name : self->base.name;
}

extern "C" DDS_C_API const char *DDS_XMLTopic_get_xml_register_type_name(const DDS_XMLTopic *self) {
    // Only the name of the register_type. To get the element, pass it to
    // DDS_XMLParticipant_get_xml_register_type().
    return DDS_Argument_isMissingI(self, kSubmodule, "DDS_XMLTopic_get_xml_register_type_name", "self")
               ? nullptr
               : self->register_type_ref;
}

// ---- Participant ----------------------------------------------------------------------------

extern "C" DDS_C_API const char *DDS_XMLParticipant_get_xml_domain_name(const DDS_XMLParticipant *self) {
    // For a derived participant this is the copy of its base's reference, since it may not set one
    // itself. It is NULL if neither names a domain.
    return DDS_Argument_isMissingI(self, kSubmodule, "DDS_XMLParticipant_get_xml_domain_name", "self")
               ? nullptr
               : self->domain_ref;
}

extern "C" DDS_C_API DDS_XMLDomain *DDS_XMLParticipant_get_xml_domain(DDS_XMLParticipant *self) {
    static const char *const METHOD_NAME = "DDS_XMLParticipant_get_xml_domain";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self")) {
        return nullptr;
    }
    return DDS_XMLGuardI<DDS_XMLDomain *>(METHOD_NAME, nullptr, [&]() -> DDS_XMLDomain * {
        // A derived participant carries its base's reference: resolve it from
        // each participant's own place in the document in turn.
        const DDS_XMLParticipant *last = self;
        for (DDS_XMLObject *level : chainOf(&self->base, "domain_participant", "Participant")) {
            last = as<DDS_XMLParticipant>(level);
            if (last->domain_ref == nullptr) {
                continue;
            }
            // A relative reference can fail from the derived participant's library and still
            // succeed from the base's. If the base in library L refers to "D", the lookup from a
            // participant in another library may miss it, and the next round tries again from
            // inside L.
            DDS_XMLObject *hit = OVXXMLObject_lookUp(level, last->domain_ref);
            if (DDS_XMLObject_tagEqualsIgnoringCaseI(hit, "domain")) {
                return as<DDS_XMLDomain>(hit);
            }
            // A hit of another kind ends the search at once. Trying further bases could return a
            // domain that the nearer reference did not mean.
            if (hit != nullptr) {
                DDS_XMLLog_warnI(METHOD_NAME, "Element \"%s\" is not a XML Domain object", nameOf(hit));
                return nullptr;
            }
        }
        // last is now the final participant of the chain, the one the reference was inherited
        // from, so the warning names the place where it was written. Without any reference there
        // is no warning, as a domain is optional.
        if (last->domain_ref != nullptr) {
            DDS_XMLLog_warnI(METHOD_NAME, "XML Domain \"%s\" not found referred by XML Participant \"%s\"",
                             last->domain_ref, nameOf(&last->base));
        }
        return nullptr;
    });
}

extern "C" DDS_C_API DDS_Long DDS_XMLParticipant_get_domain_id(DDS_XMLParticipant *self) {
    if (DDS_Argument_isMissingI(self, kSubmodule, "DDS_XMLParticipant_get_domain_id", "self")) {
        return 0;
    }
    // An explicit id, own or inherited, wins; then the id of the referenced domain; then the
    // stored field. With domain_ref to a domain of id 5 the result is 5, and with domain_id="3" on
    // the participant it is 3.
    if (!self->domain_id_set) {
        if (DDS_XMLDomain *domain = DDS_XMLParticipant_get_xml_domain(self)) {
            return domain->domain_id;
        }
    }
    return self->domain_id;
}

namespace {

// The element of the name and tag: over the participant and its bases (the
// first child of that name decides), then over its domain and the domain's
// bases.
DDS_XMLObject *findInParticipant(DDS_XMLParticipant *self, const char *name, const char *tag, const char *what,
                                 bool reportMissing) {
    static const char *const METHOD_NAME = "DDS_XMLParticipant_find";
    return DDS_XMLGuardI<DDS_XMLObject *>(METHOD_NAME, nullptr, [&]() -> DDS_XMLObject * {
        // The participant side is searched before the domain, so an element there hides one of the
        // same name in the domain. If the first child of that name has another tag the search
        // fails right away and does not go on to a base or the domain.
        for (DDS_XMLObject *level : chainOf(&self->base, "domain_participant", "Participant")) {
            if (DDS_XMLObject *child = firstChildNamed(level, name)) {
                if (DDS_XMLObject_tagEqualsIgnoringCaseI(child, tag)) {
                    return child;
                }
                DDS_XMLLog_warnI(METHOD_NAME, "Element \"%s\" is not a XML %s object", name, what);
                return nullptr;
            }
        }
        DDS_XMLDomain *domain = DDS_XMLParticipant_get_xml_domain(self);
        if (domain == nullptr) {
            // The caller chooses whether a miss is worth a warning: topic lookups ask for it,
            // register type lookups do not. An element of the wrong kind is reported in either
            // case.
            if (reportMissing) {
                DDS_XMLLog_warnI(METHOD_NAME, "XML %s \"%s\" not found in XML Participant \"%s\"", what, name,
                                 nameOf(&self->base));
            }
            return nullptr;
        }
        // The domain's bases are included, so a topic defined in a base domain is found from a
        // participant that refers to the derived one. The nearest level with a child of that name
        // decides.
        for (DDS_XMLObject *level : chainOf(&domain->base, "domain", "Domain")) {
            if (DDS_XMLObject *child = firstChildNamed(level, name)) {
                if (DDS_XMLObject_tagEqualsIgnoringCaseI(child, tag)) {
                    return child;
                }
                DDS_XMLLog_warnI(METHOD_NAME, "Element \"%s\" is not a XML %s object", name, what);
                return nullptr;
            }
        }
        if (reportMissing) {
            DDS_XMLLog_warnI(METHOD_NAME, "XML %s \"%s\" not found in XML Domain \"%s\"", what, name,
                             nameOf(&domain->base));
        }
        return nullptr;
    });
}

}  // namespace

extern "C" DDS_C_API DDS_XMLTopic *DDS_XMLParticipant_get_xml_topic(DDS_XMLParticipant *self,
                                                                    const char *xml_topic_name) {
    static const char *const METHOD_NAME = "DDS_XMLParticipant_get_xml_topic";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(xml_topic_name, kSubmodule, METHOD_NAME, "xml_topic_name")) {
        return nullptr;
    }
    // endpointNew() also uses this while parsing. The cast does no harm to a NULL result, which
    // passes through as NULL.
    return as<DDS_XMLTopic>(findInParticipant(self, xml_topic_name, "topic", "Topic", true));
}

extern "C" DDS_C_API DDS_XMLRegisterType *DDS_XMLParticipant_get_xml_register_type(
    DDS_XMLParticipant *self, const char *xml_registeredtype_name) {
    static const char *const METHOD_NAME = "DDS_XMLParticipant_get_xml_register_type";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(xml_registeredtype_name, kSubmodule, METHOD_NAME, "xml_registeredtype_name")) {
        return nullptr;
    }
    // Passes false for reportMissing, so a NULL can come back without any log entry and the caller
    // has to report it if it matters.
    return as<DDS_XMLRegisterType>(
        findInParticipant(self, xml_registeredtype_name, "register_type", "RegisterType", false));
}

// ---- Groups, writers and readers ---------------------------------------------------------------

#define DDS_XML_MULTIPLICITY(TYPE)                                                                                    \
    extern "C" DDS_C_API DDS_Long TYPE##_get_multiplicity(const TYPE *self) {                                         \
        return DDS_Argument_isMissingI(self, kSubmodule, #TYPE "_get_multiplicity", "self") ? 0 : self->multiplicity; \
    }
// A missing self returns 0, which is also an accepted multiplicity. The stored value is 1 when the
// document gave none, and it is not negative because the constructors drop such records.
DDS_XML_MULTIPLICITY(DDS_XMLPublisher)
DDS_XML_MULTIPLICITY(DDS_XMLSubscriber)
DDS_XML_MULTIPLICITY(DDS_XMLDataWriter)
DDS_XML_MULTIPLICITY(DDS_XMLDataReader)
#undef DDS_XML_MULTIPLICITY

// The group's own writers or readers in document order; groups have no bases.
#define DDS_XML_GROUP_CHILDREN(OWNER, STEM, TYPE, TAG, ARG)                                      \
    extern "C" DDS_C_API TYPE *OWNER##_get_first_xml_##STEM(OWNER *self) {                       \
        if (DDS_Argument_isMissingI(self, kSubmodule, #OWNER "_get_first_xml_" #STEM, "self")) { \
            return nullptr;                                                                      \
        }                                                                                        \
        return reinterpret_cast<TYPE *>(DDS_XMLApplication_childWithTagI(&self->base, TAG));     \
    }                                                                                            \
    extern "C" DDS_C_API TYPE *OWNER##_get_next_xml_##STEM(OWNER *self, TYPE *current) {         \
        if (DDS_Argument_isMissingI(self, kSubmodule, #OWNER "_get_next_xml_" #STEM, "self") ||  \
            DDS_Argument_isMissingI(current, kSubmodule, #OWNER "_get_next_xml_" #STEM, ARG)) {  \
            return nullptr;                                                                      \
        }                                                                                        \
        for (DDS_XMLObject *o = current->base.next; o != nullptr; o = o->next) {                 \
            if (DDS_XMLObject_tagEqualsIgnoringCaseI(o, TAG)) {                                  \
                return reinterpret_cast<TYPE *>(o);                                              \
            }                                                                                    \
        }                                                                                        \
        return nullptr;                                                                          \
    }
DDS_XML_GROUP_CHILDREN(DDS_XMLPublisher, datawriter, DDS_XMLDataWriter, "data_writer", "xml_datawriter")
DDS_XML_GROUP_CHILDREN(DDS_XMLSubscriber, datareader, DDS_XMLDataReader, "data_reader", "xml_datareader")
#undef DDS_XML_GROUP_CHILDREN

extern "C" DDS_C_API const char *DDS_XMLDataWriter_get_xml_topic_name(const DDS_XMLDataWriter *self) {
    // The reference as written in the document, not the name the topic is registered under, which
    // is kept apart in topic_name.
    return DDS_Argument_isMissingI(self, kSubmodule, "DDS_XMLDataWriter_get_xml_topic_name", "self") ? nullptr
                                                                                                     : self->topic_ref;
}

extern "C" DDS_C_API const char *DDS_XMLDataReader_get_xml_topic_name(const DDS_XMLDataReader *self) {
    // As for the writer, this is the text of topic_ref. It can be passed to
    // DDS_XMLParticipant_get_xml_topic() on the parent participant to get the topic element.
    return DDS_Argument_isMissingI(self, kSubmodule, "DDS_XMLDataReader_get_xml_topic_name", "self") ? nullptr
                                                                                                     : self->topic_ref;
}

extern "C" DDS_C_API DDS_XMLParticipant *DDS_XMLDataWriter_get_parent_xml_participant(DDS_XMLDataWriter *self) {
    // Works the same for a writer inside a publisher and for one placed directly in the
    // participant.
    return DDS_Argument_isMissingI(self, kSubmodule, "DDS_XMLDataWriter_get_parent_xml_participant", "self")
               ? nullptr
               : parentParticipant(&self->base, "publisher");
}

extern "C" DDS_C_API DDS_XMLParticipant *DDS_XMLDataReader_get_parent_xml_participant(DDS_XMLDataReader *self) {
    // Only a subscriber is skipped on the way up, where the writer's version skips a publisher.
    return DDS_Argument_isMissingI(self, kSubmodule, "DDS_XMLDataReader_get_parent_xml_participant", "self")
               ? nullptr
               : parentParticipant(&self->base, "subscriber");
}

extern "C" DDS_C_API DDS_Boolean DDS_XMLDataReader_has_filter(const DDS_XMLDataReader *self) {
    // True only for the two known kinds, so a filter with an empty expression or an unknown kind
    // counts as none. The other filter getters can still return text in those cases, so this is
    // the test to make first.
    return !DDS_Argument_isMissingI(self, kSubmodule, "DDS_XMLDataReader_has_filter", "self") &&
           (self->filter_kind == DDS_XML_FILTER_SQL || self->filter_kind == DDS_XML_FILTER_STRINGMATCH);
}

extern "C" DDS_C_API const char *DDS_XMLDataReader_get_filter_name(const DDS_XMLDataReader *self) {
    if (DDS_Argument_isMissingI(self, kSubmodule, "DDS_XMLDataReader_get_filter_name", "self")) {
        return nullptr;
    }
    // Translates the kind into the filter name used by DDS, which differs from the document's
    // spelling: "builtin.sql" becomes "DDSSQL" and "builtin.stringMatch" becomes "DDSSTRINGMATCH".
    return self->filter_kind == DDS_XML_FILTER_SQL           ? "DDSSQL"
           : self->filter_kind == DDS_XML_FILTER_STRINGMATCH ? "DDSSTRINGMATCH"
                                                             : nullptr;
}

extern "C" DDS_C_API const char *DDS_XMLDataReader_get_filtered_topic_name(const DDS_XMLDataReader *self) {
    // Set when the filter element opens, and kept even if an empty expression later turns the
    // filter off.
    return DDS_Argument_isMissingI(self, kSubmodule, "DDS_XMLDataReader_get_filtered_topic_name", "self")
               ? nullptr
               : self->filtered_topic_name;
}

extern "C" DDS_C_API const char *DDS_XMLDataReader_get_filter_expression(const DDS_XMLDataReader *self) {
    // NULL if no expression element was read, and "" if there was one without text.
    return DDS_Argument_isMissingI(self, kSubmodule, "DDS_XMLDataReader_get_filter_expression", "self")
               ? nullptr
               : self->filter_expression;
}

extern "C" DDS_C_API const DDS_StringSeq *DDS_XMLDataReader_get_filter_parameters(const DDS_XMLDataReader *self) {
    // Points into the record itself, so it is valid only as long as the element exists. A reader
    // without parameters gives an empty sequence, not NULL.
    return DDS_Argument_isMissingI(self, kSubmodule, "DDS_XMLDataReader_get_filter_parameters", "self")
               ? nullptr
               : &self->filter_parameters;
}

// ---- QoS ----------------------------------------------------------------------------------------

#define DDS_XML_ELEMENT_QOS(OWNER, STEM, QOS, ARG, TAGS, KIND, FILTER, WHAT)                            \
    extern "C" DDS_C_API DDS_Boolean OWNER##_get_##STEM(OWNER *self, QOS *ARG) {                        \
        static const char *const METHOD_NAME = #OWNER "_get_" #STEM;                                    \
        if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||                           \
            DDS_Argument_isMissingI(ARG, kSubmodule, METHOD_NAME, #ARG)) {                              \
            return DDS_BOOLEAN_FALSE;                                                                   \
        }                                                                                               \
        return elementQos(&self->base, TAGS, KIND, FILTER, ARG, METHOD_NAME, WHAT) ? DDS_BOOLEAN_TRUE   \
                                                                                   : DDS_BOOLEAN_FALSE; \
    }
// Each line ties a QoS type to its tags and its kind; elementQos() works on an untyped pointer, so
// these must agree. FILTER is evaluated only after self has been checked, which is why
// self->topic_name may stand there. Participants, publishers and subscribers have no topic and
// pass nullptr. The caller must hand in an initialized QoS.
DDS_XML_ELEMENT_QOS(DDS_XMLTopic, topic_qos, DDS_TopicQos, topic_qos, kTopicQosTags, DDS_XML_TOPIC_QOS_KIND,
                    DDS_XMLTopic_get_topic_name(self), "TopicQos")
DDS_XML_ELEMENT_QOS(DDS_XMLParticipant, participant_qos, DDS_DomainParticipantQos, participant_qos, kParticipantQosTags,
                    DDS_XML_PARTICIPANT_QOS_KIND, nullptr, "Participant QoS")
DDS_XML_ELEMENT_QOS(DDS_XMLPublisher, publisher_qos, DDS_PublisherQos, publisher_qos, kPublisherQosTags,
                    DDS_XML_PUBLISHER_QOS_KIND, nullptr, "PublisherQos")
DDS_XML_ELEMENT_QOS(DDS_XMLSubscriber, subscriber_qos, DDS_SubscriberQos, subscriber_qos, kSubscriberQosTags,
                    DDS_XML_SUBSCRIBER_QOS_KIND, nullptr, "SubscriberQos")
DDS_XML_ELEMENT_QOS(DDS_XMLDataWriter, datawriter_qos, DDS_DataWriterQos, datawriter_qos, kWriterQosTags,
                    DDS_XML_DATAWRITER_QOS_KIND, self->topic_name, "DataWriterQos")
DDS_XML_ELEMENT_QOS(DDS_XMLDataReader, datareader_qos, DDS_DataReaderQos, datareader_qos, kReaderQosTags,
                    DDS_XML_DATAREADER_QOS_KIND, self->topic_name, "DataReaderQos")
#undef DDS_XML_ELEMENT_QOS

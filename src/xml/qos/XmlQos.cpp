// QoS elements, QoS profiles and QoS libraries: the objects, the dispatch of
// their children, inheritance by replay of modification entries, topic
// filters and the profile lookups.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fnmatch.h>
#include <strings.h>
#include <unordered_set>

#include "core/xml/SaveContext.h"
#include "src/infrastructure/qos/DomainParticipantFactoryQos.h"
#include "src/infrastructure/qos/DomainParticipantQos.h"
#include "src/publication/DataWriterQos.h"
#include "src/publication/PublisherQos.h"
#include "src/subscription/qos/SubscriptionQos.h"
#include "src/topic/TopicQos.h"
#include "src/xml/qos/XmlQos.h"
#include "src/xml/app/XmlApplication.h"

// Reads QoS elements from XML into DDS QoS values and resolves their inheritance. Parser callbacks
// create the elements, collect their bases and hand policy tags on. At the end tag of an element
// or profile its bases are walked into a list of ancestors, most distant first, whose recorded
// entries are replayed over the kind's defaults. While a deferral is alive on the thread, a
// missing base is noted instead of failing, and its resolve() must run once the documents are
// loaded. Profile lookups come last: they pick a child, or build one from the profile's bases and
// keep it there.
extern "C" DDS_C_API const char *const DDS_XML_QOS_KIND_NAMES[DDS_XML_QOS_KIND_COUNT] = {
    "domain_participant_qos", "topic_qos",      "publisher_qos",          "subscriber_qos",
    "datawriter_qos",         "datareader_qos", "participant_factory_qos"};

namespace ddsxmlqos {
namespace {

// Start value of a kind: initialized, then the kind's default.
template <typename T, DDS_ReturnCode_t (*Init)(T *), auto Default>
DDS_ReturnCode_t initializeAs(void *self) {
    // A failure is returned as it is. Callers such as replay() still finalize the value
    // afterwards, so whatever a partial initialization acquired is released there and not here.
    DDS_ReturnCode_t rc = Init(static_cast<T *>(self));
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    // The default functions of the kinds differ in their return type. The test is made at compile
    // time: one that returns void counts as successful, the others pass their own code on.
    if constexpr (std::is_void_v<decltype(Default(static_cast<T *>(self)))>) {
        Default(static_cast<T *>(self));
        return DDS_RETCODE_OK;
    } else {
        return Default(static_cast<T *>(self));
    }
}
template <typename T, DDS_ReturnCode_t (*Fn)(T *)>
DDS_ReturnCode_t finalizeAs(void *self) {
    return Fn(static_cast<T *>(self));
}
template <typename T, DDS_ReturnCode_t (*Fn)(T *, const T *)>
DDS_ReturnCode_t copyAs(void *dst, const void *src) {
    return Fn(static_cast<T *>(dst), static_cast<const T *>(src));
}
template <typename T, void (*Fn)(const T *, const T *, const char *, OVXXMLSaveContext *, const DDS_QosPrintFormat *)>
void saveAs(const void *self, const void *base, const char *name, OVXXMLSaveContext *context,
            const DDS_QosPrintFormat *format) {
    Fn(static_cast<const T *>(self), static_cast<const T *>(base), name, context, format);
}

// Builds the function names by pasting, so TYPE must have functions ending in _initialize,
// _get_defaultI, _finalize, _copy and _save. For DDS_TopicQos the first one is
// DDS_TopicQos_initialize.
#define KIND_OPS(TAG, TYPE)                                                                                 \
    KindOps {                                                                                               \
        TAG, initializeAs<TYPE, TYPE##_initialize, TYPE##_get_defaultI>, finalizeAs<TYPE, TYPE##_finalize>, \
            copyAs<TYPE, TYPE##_copy>, saveAs<TYPE, TYPE##_save>                                            \
    }

// Indexed by kind, so the order has to agree with the numbers in kTagKinds and with
// DDS_XML_QOS_KIND_NAMES. A row out of place would run one QoS type's functions on the memory of
// another.
const KindOps kKinds[DDS_XML_QOS_KIND_COUNT] = {
    KIND_OPS("domain_participant_qos", DDS_DomainParticipantQos),
    KIND_OPS("topic_qos", DDS_TopicQos),
    KIND_OPS("publisher_qos", DDS_PublisherQos),
    KIND_OPS("subscriber_qos", DDS_SubscriberQos),
    KIND_OPS("datawriter_qos", DDS_DataWriterQos),
    KIND_OPS("datareader_qos", DDS_DataReaderQos),
    KIND_OPS("participant_factory_qos", DDS_DomainParticipantFactoryQos),
};

#undef KIND_OPS

struct TagKind {
    const char *tag;
    int kind;
};
// Several spellings may lead to one kind: "writer_qos" and "datawriter_qos" both give 4. The
// numbers are indexes into kKinds.
constexpr TagKind kTagKinds[] = {
    {"participant_qos", 0}, {"domain_participant_qos", 0},
    {"topic_qos", 1},       {"publisher_qos", 2},
    {"subscriber_qos", 3},  {"writer_qos", 4},
    {"datawriter_qos", 4},  {"reader_qos", 5},
    {"datareader_qos", 5},  {"participant_factory_qos", 6},
};

// Marks by name the children that createArtificial() adds to a profile. Inheritance and
// resolveTree() pass over them, so a name in a document should not start this way.
const char *const kArtificialPrefix = "_ovx_dds_artificially_created_";

// Reads the class of the object without a test, so it must not be given NULL; asProfile() and
// asQos() test for that first.
bool isProfile(const DDS_XMLObject *object) {
    return DDS_XMLTag_equalsIgnoringCaseI(object->extensionClass->tag, "qos_profile");
}

bool isArtificial(const DDS_XMLObject *object) {
    return object->name != nullptr &&
           std::strncmp(object->name, kArtificialPrefix, std::strlen(kArtificialPrefix)) == 0;
}

// The way to get from a general object to a QoS element: NULL for a NULL object, a profile, a
// library or any other tag. The cast relies on the base object lying at the start of DDS_XMLQos.
// The const of the argument is dropped, so callers holding a const object must not write through
// the result.
DDS_XMLQos *asQos(const DDS_XMLObject *object) {
    if (object == nullptr || kindOfTag(object->extensionClass->tag) < 0 || isProfile(object)) {
        return nullptr;
    }
    return reinterpret_cast<DDS_XMLQos *>(const_cast<DDS_XMLObject *>(object));
}

DDS_XMLQosProfile *asProfile(DDS_XMLObject *object) {
    return object != nullptr && isProfile(object) ? reinterpret_cast<DDS_XMLQosProfile *>(object) : nullptr;
}

bool isEndpoint(unsigned kind) { return kind == DDS_XML_DATAWRITER_QOS_KIND || kind == DDS_XML_DATAREADER_QOS_KIND; }

// A base of a QoS element: its own kind, or a topic QoS for an endpoint.
bool compatible(unsigned baseKind, unsigned kind, bool allowTopic) {
    // The relation goes one way: a datareader_qos may build on a topic_qos, but a topic_qos may
    // not build on a datareader_qos.
    return baseKind == kind || (allowTopic && baseKind == DDS_XML_TOPIC_QOS_KIND && isEndpoint(kind));
}

// The pattern is tried as a shell wildcard first, which minds the case, and then as a plain name,
// which does not. For the topic "Square", both "Sq*" and "square" match, while "sq*" does not.
bool filterMatches(const char *pattern, const char *name) {
    return fnmatch(pattern, name, 0) == 0 || strcasecmp(pattern, name) == 0;
}

// A missing attribute is no error: the value becomes false and the result is true. The result is
// false just for text that is no boolean, which has then been reported through ctx.
bool readBooleanAttribute(const char **attr, const char *name, bool *value, OVXXMLContext *ctx, const char *method) {
    const char *text = DDS_XMLAttributeI(attr, name);
    *value = false;
    if (text == nullptr) {
        return true;
    }
    if (!DDS_XMLHelper_parseBooleanI(text, value)) {
        DDS_XMLLog_parseErrorI(ctx, method, "boolean expected for attribute '%s'", name);
        return false;
    }
    return true;
}

// How messages name an object: the names from its library down, an
// unnamed element by its tag.
std::string describe(const DDS_XMLObject *object) {
    std::string name = object->name != nullptr ? object->name : object->extensionClass->tag;
    // The climb stops below the root, whose own name is left out. Profile P in library L under the
    // root gives "L::P".
    for (const DDS_XMLObject *up = object->parent; up != nullptr && up->parent != nullptr; up = up->parent) {
        name = std::string(up->name != nullptr ? up->name : up->extensionClass->tag) + "::" + name;
    }
    return name;
}

std::string placeOf(DDS_Long line, const std::string &document) {
    return "line " + std::to_string(line) + (document.empty() ? std::string() : " of '" + document + "'");
}

// Lookups find the first profile of a name; a later one of the same name
// (in the same library or another part of it) is kept but never found.
void warnIfDefinedAgain(DDS_XMLQosProfile *self, DDS_Long line) {
    // A namesake that is not a profile becomes NULL here and gives no warning.
    DDS_XMLQosProfile *other = asProfile(OVXXMLObject_findNamesake(&self->base));
    if (other == nullptr) {
        return;
    }
    DDS_XMLLog_warnI("DDS_XMLQosProfile_new",
                     "QoS profile '%s' at %s is defined already at %s: the first definition is used",
                     describe(&self->base).c_str(), placeOf(line, self->document).c_str(),
                     placeOf(other->base.line, other->document).c_str());
}

// Does nothing unless the root is a "dds" element, because the cast below is right for that class
// alone. A later call overwrites an earlier one, so the last element marked as default wins,
// unlike profiles of the same name, where the first one is used.
void setRootDefault(DDS_XMLObject *object, bool defaultQos, bool defaultFactory) {
    DDS_XMLObject *root = OVXXMLObject_getRoot(object);
    if (root == nullptr || !DDS_XMLTag_equalsIgnoringCaseI(root->extensionClass->tag, "dds")) {
        return;
    }
    auto *dds = reinterpret_cast<DDS_XMLDds *>(root);
    if (defaultQos) {
        dds->defaultQosProfile = object;
    }
    if (defaultFactory) {
        dds->defaultParticipantFactoryProfile = object;
    }
}

// ---- Inheritance ----------------------------------------------------------------

// The innermost deferral alive on this thread: loads deep inside a
// provider reach it without every parser call passing it down.
thread_local DDS_XMLBaseDeferral *g_deferral = nullptr;

// A base of a "base_name" list, noted for a later resolution.
void noteListedBase(DDS_XMLObject *owner, const std::string &name) {
    // Names are noted whether or not the base is found now. DDS_XMLBaseDeferral::resolve() builds
    // the whole list of an owner again and needs the found ones too, in their order.
    if (g_deferral != nullptr) {
        g_deferral->listed.emplace_back(owner, name);
    }
}

// Whether found may be a base of owner (a profile or a QoS element of a
// compatible kind); logs why not.
bool checkBase(DDS_XMLObject *owner, DDS_XMLObject *found, const char *name, int ownerKind, OVXXMLContext *ctx,
               const char *method) {
    const DDS_Long line = ctx != nullptr ? ctx->line : 0;
    // With a deferral alive this is no error: ctx->error stays 0 and parsing goes on. The false
    // result just tells the caller not to add a base yet.
    if (found == nullptr && g_deferral != nullptr) {
        // A document loaded later may hold it.
        auto &pending = g_deferral->pending;
        // An owner with several missing bases is noted once, since resolve() handles all its names
        // in one go.
        if (std::none_of(pending.begin(), pending.end(),
                         [owner](const DDS_XMLBaseDeferral::Owner &o) { return o.object == owner; })) {
            pending.push_back({owner, ownerKind, line, g_deferral->currentDocument});
        }
        return false;
    }
    if (found == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, method, OVXXML_LOG_PARSER_PARSE_FAILURE_ds, line,
                         (std::string("'") + name + "' base_name could not be found").c_str());
        ctx->error = 1;
        return false;
    }
    const DDS_XMLQos *qos = asQos(found);
    // A profile may be a base of anything. A QoS element must fit the owner's kind, except where
    // the owner is itself a profile: that is passed as ownerKind -1, and then a QoS element of any
    // kind is accepted.
    if ((qos == nullptr && !isProfile(found)) ||
        (qos != nullptr && ownerKind >= 0 && !compatible(qos->kind, static_cast<unsigned>(ownerKind), true))) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, method, OVXXML_LOG_PARSER_PARSE_FAILURE_ds, line,
                         (std::string("'") + name + "' isn't a valid base_name type for inheritance").c_str());
        ctx->error = 1;
        return false;
    }
    // Catches the direct loops: an owner naming itself, or a QoS element naming the profile that
    // holds it. Loops through further objects are found later, by enter() during the walk.
    if (found == owner || (ownerKind >= 0 && found == owner->parent)) {
        DDS_XMLLog_errorI(method,
                          "Inheritance loop detected at line %d: '%s' refers to itself via the base object '%s'", line,
                          owner->name != nullptr ? owner->name : "", name);
        ctx->error = 1;
        return false;
    }
    return true;
}

DDS_XMLObject *lookupBase(DDS_XMLObject *owner, const char *name) {
    // The search starts at the owner and, if that finds nothing, is repeated from its parent. NULL
    // means that neither found the name.
    DDS_XMLObject *found = OVXXMLObject_lookUp(owner, name);
    if (found == nullptr && owner->parent != nullptr) {
        found = OVXXMLObject_lookUp(owner->parent, name);
    }
    return found;
}

// The list that belongs to the object itself, which resolve() may replace, in contrast to
// effectiveBases(), which may return the profile's. NULL for an object that is neither a profile
// nor a QoS element.
std::vector<DDS_XMLObject *> *basesOf(DDS_XMLObject *object) {
    if (DDS_XMLQosProfile *profile = asProfile(object)) {
        return &profile->bases;
    }
    DDS_XMLQos *qos = asQos(object);
    return qos != nullptr ? &qos->bases : nullptr;
}

// The bases a QoS element inherits through: its own, else its profile's.
std::vector<DDS_XMLObject *> *effectiveBases(DDS_XMLQos *qos) {
    // Bases of its own replace those of the profile, they are not added to them. The list returned
    // for the profile may be empty, and the result is NULL for an element outside a profile.
    if (!qos->bases.empty()) {
        return &qos->bases;
    }
    DDS_XMLQosProfile *profile = asProfile(qos->base.parent);
    return profile != nullptr ? &profile->bases : nullptr;
}

// The child of a profile that stands for the kind and topic filter.
DDS_XMLQos *representative(DDS_XMLObject *profile, unsigned kind, const char *filter, bool allowTopic) {
    // Picks in this order: a child of the same kind whose filter fits, the first less exact child
    // of the same kind, then a topic QoS if allowed. With filter "Square", a datawriter_qos for
    // "Sq*" beats one without a filter, wherever they stand. Without a filter, a child that has
    // none beats one for "*".
    DDS_XMLQos *remembered = nullptr;
    DDS_XMLQos *topicCandidate = nullptr;
    DDS_XMLQos *topicFallback = nullptr;
    for (DDS_XMLObject *child = profile->firstChild; child != nullptr; child = child->next) {
        DDS_XMLQos *qos = asQos(child);
        // Children made by a lookup hold a finished value but are given no entries of their own,
        // so they would have nothing to replay.
        if (qos == nullptr || isArtificial(child)) {
            continue;
        }
        const char *own = qos->topicFilter;
        if (qos->kind == kind) {
            if (filter != nullptr) {
                if (own != nullptr && filterMatches(own, filter)) {
                    return qos;
                }
                if (own == nullptr && remembered == nullptr) {
                    remembered = qos;
                }
            } else {
                if (own == nullptr) {
                    return qos;
                }
                if (std::strcmp(own, "*") == 0 && remembered == nullptr) {
                    remembered = qos;
                }
            }
        } else if (allowTopic && isEndpoint(kind) && qos->kind == DDS_XML_TOPIC_QOS_KIND) {
            if (filter != nullptr) {
                if (own != nullptr && filterMatches(own, filter)) {
                    // The loop goes on after a fitting topic QoS, because a child of the wanted
                    // kind may still follow and is preferred. If several topic elements fit, the
                    // last one is kept, while the fallback keeps the first.
                    topicCandidate = qos;
                } else if (own == nullptr && topicFallback == nullptr) {
                    topicFallback = qos;
                }
            } else {
                if (own == nullptr) {
                    topicCandidate = qos;
                } else if (std::strcmp(own, "*") == 0 && topicFallback == nullptr) {
                    topicFallback = qos;
                }
            }
        }
    }
    // Even a child of the same kind without a matching filter comes before a topic QoS that
    // matches.
    if (remembered != nullptr) {
        return remembered;
    }
    return topicCandidate != nullptr ? topicCandidate : topicFallback;
}

// The state of one walk up the inheritance graph for one kind and topic filter. ancestors is its
// result; path and open hold the same objects and must change together, which is why enter() and
// leave() do it.
struct Walk {
    unsigned kind;
    const char *filter;
    bool allowTopic;
    DDS_Long line;
    std::vector<DDS_XMLQos *> ancestors;
    // The objects whose bases are being visited, in order and as a set: an
    // object met again on the path closes a loop. A chain may be as long as
    // the documents make it; it is walked without recursion.
    std::vector<const DDS_XMLObject *> path;
    std::unordered_set<const DDS_XMLObject *> open;

    // The starting object is on the path from the beginning, so a base that leads back to it is
    // reported as a loop, and path.back() in enter() has an object to name.
    Walk(unsigned k, const char *f, bool topic, const DDS_XMLObject *start, DDS_Long l)
        : kind(k), filter(f), allowTopic(topic), line(l), path{start}, open{start} {}
};

bool enter(Walk &walk, const DDS_XMLObject *object) {
    // insert() tells in one step whether the object was already open. On a loop neither container
    // has changed, so the caller must not call leave() for this object.
    if (!walk.open.insert(object).second) {
        DDS_XMLLog_errorI("DDS_XMLQos_populateAncestors",
                          "Inheritance loop detected at line %d: '%s' refers to itself via the base object '%s'",
                          walk.line, describe(object).c_str(), describe(walk.path.back()).c_str());
        return false;
    }
    walk.path.push_back(object);
    return true;
}

void leave(Walk &walk) {
    // The erase has to come first, since it reads the object from the end of the path that the
    // next line removes.
    walk.open.erase(walk.path.back());
    walk.path.pop_back();
}

// A base being visited: the element it contributes itself (none when
// NULL), the bases it leads to and how many of them were visited.
struct Visit {
    DDS_XMLQos *own;
    const std::vector<DDS_XMLObject *> *next;
    std::size_t visited;
    // own stands on the path besides the base (a profile's chosen child).
    bool ownEntered;
};

// Opens one base: puts it on the path, finds the element it contributes and the bases to visit
// before it. A base that is neither a profile nor of a compatible kind is still visited but
// contributes nothing and leads nowhere, such as a datawriter_qos named as base by a profile when
// the participant QoS is wanted.
bool begin(Walk &walk, std::vector<Visit> &visits, DDS_XMLObject *base) {
    if (!enter(walk, base)) {
        return false;
    }
    Visit visit{nullptr, nullptr, 0, false};
    if (isProfile(base)) {
        visit.own = representative(base, walk.kind, walk.filter, walk.allowTopic);
        // A chosen child with bases of its own leads on through those, and the profile's bases are
        // then not visited. If the profile has no fitting child, its bases are followed all the
        // same, so a kind can be inherited across profiles that do not mention it.
        visit.next = visit.own != nullptr && !visit.own->bases.empty() ? &visit.own->bases : basesOf(base);
    } else if (DDS_XMLQos *qos = asQos(base); qos != nullptr && compatible(qos->kind, walk.kind, true)) {
        visit.own = qos;
        visit.next = effectiveBases(qos);
    }
    // The element's own place on the path: a base that leads back to it is
    // a loop too.
    if (visit.own != nullptr && &visit.own->base != base) {
        if (!enter(walk, &visit.own->base)) {
            // The base was entered above and has no Visit yet, so it is taken off here; otherwise
            // the unwinding in contribute() would leave it on the path.
            leave(walk);
            return false;
        }
        visit.ownEntered = true;
    }
    visits.push_back(visit);
    return true;
}

void end(Walk &walk, const Visit &visit) {
    // Reverse order of begin(): the chosen child was entered last and has to leave first.
    if (visit.ownEntered) {
        leave(walk);
    }
    leave(walk);
}

// Appends, most distant first, what base contributes to the walk's kind.
bool contribute(Walk &walk, DDS_XMLObject *base) {
    // A depth-first walk with its own stack. An element is appended after all its bases: if A
    // builds on B and B on C, walking B for A gives C, B. An object leaves the path when its visit
    // ends, so reaching it again by another way is no loop. With bases X and Y that both build on
    // Z the list is Z, X, Z, Y.
    std::vector<Visit> visits;
    bool ok = begin(walk, visits, base);
    while (ok && !visits.empty()) {
        Visit &top = visits.back();
        if (top.next != nullptr && top.visited < top.next->size()) {
            // begin() may grow visits and so leave top dangling. The counter is therefore advanced
            // while the argument is worked out, before the call, and the loop fetches the top
            // anew.
            ok = begin(walk, visits, (*top.next)[top.visited++]);
            continue;
        }
        if (top.own != nullptr) {
            walk.ancestors.push_back(top.own);
        }
        end(walk, top);
        visits.pop_back();
    }
    // After a failure the open visits are closed from the innermost outwards, which brings the
    // path back to where it was before the call.
    for (; !visits.empty(); visits.pop_back()) {
        end(walk, visits.back());
    }
    return ok;
}

// Applies the entries of each ancestor, in order, to scratch (a value of
// kind); false at the first field that cannot be copied.
// Allocates nothing, so that scratch is always finalized by its owner.
bool applyAncestors(QosValue &scratch, unsigned kind, DDS_XMLQos *const *ancestors, std::size_t count,
                    const DDS_XMLQos *skip, ReplayState *state) {
    std::size_t rowCount = 0;
    const PolicyRow *rows = policyRows(&rowCount);
    for (std::size_t i = 0; i < count; ++i) {
        const DDS_XMLQos *from = ancestors[i];
        // The element being resolved or saved must not count among its own ancestors.
        if (from == skip) {
            continue;
        }
        for (const Entry &entry : from->entries) {
            // The ancestor's kind may differ from the wanted one, as when a topic QoS feeds a
            // writer, so both kinds go along with both values. A later entry is applied over an
            // earlier one, which lets nearer ancestors win.
            if (!DDS_XMLQos_replayEntryI(entry, from->kind, &from->value, kind, &scratch, state)) {
                DDS_XMLLog_errorI("DDS_XMLQos_getResolvedQos", "cannot copy a field of policy '%s' from '%s'",
                                  rows[entry.row].tag, from->base.name != nullptr ? from->base.name : "");
                return false;
            }
        }
    }
    return true;
}

// Replays the ancestors and then target's own entries over the kind's
// defaults, and makes the result target's value.
bool replay(DDS_XMLQos *target, const std::vector<DDS_XMLQos *> &ancestors) {
    // The work is done on a scratch value, so a failure on the way leaves the target's value as it
    // was. Because it starts from the defaults and uses recorded entries, it can be repeated for
    // the same target with other bases.
    const KindOps &ops = kKinds[target->kind];
    QosValue scratch;
    // The scratch value is finalized even when its initialization failed, to release what had been
    // set up by then.
    if (ops.initialize(&scratch) != DDS_RETCODE_OK) {
        ops.finalize(&scratch);
        return false;
    }
    ReplayState state;
    // The target's own entries come last and so override what was inherited. The second call
    // passes no skip, as the target is the one element in its list. Both share one state, so the
    // replay is continuous across the two calls.
    if (!applyAncestors(scratch, target->kind, ancestors.data(), ancestors.size(), target, &state) ||
        !applyAncestors(scratch, target->kind, &target, 1, nullptr, &state)) {
        ops.finalize(&scratch);
        return false;
    }
    // Must wait until here: the second pass above still read the target's own fields from this
    // value.
    ops.finalize(&target->value);
    // Moves the content byte by byte, and with it the ownership of any memory it points to. The
    // scratch value must not be finalized after this, or that memory would be freed twice.
    std::memcpy(static_cast<void *>(&target->value), &scratch, sizeof(QosValue));
    return true;
}

// Resolves target against the bases (its own or its profile's).
bool resolve(DDS_XMLQos *target, std::vector<DDS_XMLObject *> &bases, DDS_Long line, bool allowTopic) {
    Walk walk(target->kind, target->topicFilter, allowTopic, &target->base, line);
    // The bases are walked in list order, so with bases A and B a field set in both ends up as B
    // has it.
    for (DDS_XMLObject *base : bases) {
        if (!contribute(walk, base)) {
            DDS_XMLLog_errorI("DDS_XMLQos_on_end_tag", "!populate ancestors for tag=<%s>",
                              target->base.extensionClass->tag);
            return false;
        }
    }
    // The bases have nothing for this kind. The value already holds the defaults and the element's
    // own settings, so it stays and the element is not marked as resolved.
    if (walk.ancestors.empty()) {
        return true;
    }
    if (!replay(target, walk.ancestors)) {
        DDS_XMLLog_errorI("DDS_XMLQos_on_end_tag", "!resolve multiple inheritance for tag=<%s>",
                          target->base.extensionClass->tag);
        return false;
    }
    target->resolved = true;
    return true;
}

// Puts the attribute's base in front of the "base_name" list.
bool addAttributeBase(DDS_XMLObject *owner, std::vector<DDS_XMLObject *> &bases, int ownerKind, OVXXMLContext *ctx,
                      const char *method) {
    if (owner->baseName == nullptr) {
        return true;
    }
    // Looked up at the end tag and not when the element is created. Being first in the list gives
    // this base the least weight: base_name="A" with listed bases B and C makes A, B, C, and C
    // wins over both.
    DDS_XMLObject *found = lookupBase(owner, owner->baseName);
    if (!checkBase(owner, found, owner->baseName, ownerKind, ctx, method)) {
        return false;
    }
    bases.insert(bases.begin(), found);
    return true;
}

}  // namespace

// The index is not checked, so the kind must come from kindOfTag() with a result of 0 or more, or
// have been compared with DDS_XML_QOS_KIND_COUNT.
const KindOps &kindOps(unsigned kind) { return kKinds[kind]; }

int kindOfTag(const char *tag) {
    for (const TagKind &t : kTagKinds) {
        if (DDS_XMLTag_equalsIgnoringCaseI(tag, t.tag)) {
            return t.kind;
        }
    }
    return -1;
}

// Resolves again every QoS element under object that inherits.
bool resolveTree(DDS_XMLObject *object) {
    // Goes down the tree in document order. A base need not be resolved before the elements that
    // build on it: the walk collects the base's own ancestors as well, and what is replayed are
    // entries, not finished values.
    for (DDS_XMLObject *child = object->firstChild; child != nullptr; child = child->next) {
        DDS_XMLQos *qos = asQos(child);
        if (qos != nullptr && !isArtificial(child)) {
            std::vector<DDS_XMLObject *> *bases = effectiveBases(qos);
            if (bases != nullptr && !bases->empty() && !resolve(qos, *bases, 0, true)) {
                return false;
            }
        }
        if (!resolveTree(child)) {
            return false;
        }
    }
    return true;
}

}  // namespace ddsxmlqos

using namespace ddsxmlqos;

// Deferrals of one thread form a stack linked through previous_. They must end in the reverse
// order of their creation, as nested local objects do, or the thread would be left pointing at a
// destroyed one.
DDS_XMLBaseDeferral::DDS_XMLBaseDeferral() : previous_(g_deferral) { g_deferral = this; }

DDS_XMLBaseDeferral::~DDS_XMLBaseDeferral() { g_deferral = previous_; }

// Acts on the innermost deferral of the calling thread and does nothing when there is none. The
// name goes into the owners noted from now on, so it has to be set before the document's elements
// are parsed.
void DDS_XMLBaseDeferral::noteDocument(const char *name) {
    if (g_deferral != nullptr) {
        g_deferral->currentDocument = name != nullptr ? name : "";
    }
}

// To be called once all documents are loaded. Rebuilds the base list of each owner that missed a
// base, then resolves the whole tree again. It stops at the first name that cannot be found or
// used and returns false, having logged the reason.
bool DDS_XMLBaseDeferral::resolve() {
    static const char *const METHOD_NAME = "DDS_XMLBaseDeferral_resolve";
    // Looked up from here on, a missing base is an error.
    g_deferral = previous_;
    // Nothing was missing, so the end tags have already done all the inheritance.
    if (pending.empty()) {
        return true;
    }
    for (const Owner &owner : pending) {
        std::vector<const char *> names;
        // The attribute's name goes first and the listed ones follow, the same order as
        // addAttributeBase() gives. The bases found during parsing are looked up again too,
        // because the new list replaces the old one as a whole.
        if (owner.object->baseName != nullptr) {
            names.push_back(owner.object->baseName);
        }
        for (const auto &[object, name] : listed) {
            if (object == owner.object) {
                names.push_back(name.c_str());
            }
        }
        std::vector<DDS_XMLObject *> bases;
        for (const char *name : names) {
            DDS_XMLObject *found = lookupBase(owner.object, name);
            if (found == nullptr) {
                // An unnamed QoS element is known by the profile that holds it.
                DDS_XMLObject *named = owner.object;
                while (named != nullptr && (named->name == nullptr || named->name[0] == '\0')) {
                    named = DDS_XMLObject_get_parent(named);
                }
                const char *ownerName = named != nullptr ? DDS_XMLObject_get_fully_qualified_name(named) : nullptr;
                // Turns "::L::P" into "L::P".
                if (ownerName != nullptr && std::strncmp(ownerName, "::", 2) == 0) {
                    ownerName += 2;  // as the application names profiles
                }
                DDS_XMLLog_errorI(METHOD_NAME, "base '%s' of '%s' (line %d%s%s) is in none of the loaded documents",
                                  name, ownerName != nullptr ? ownerName : "", static_cast<int>(owner.line),
                                  owner.document.empty() ? "" : " of ", owner.document.c_str());
                return false;
            }
            // checkBase() reports through a parser context, and there is no parser at work here.
            // This local one supplies the noted line and receives the error flag, while the result
            // is taken from the return value.
            OVXXMLContext ctx{};
            ctx.line = owner.line;
            if (!checkBase(owner.object, found, name, owner.kind, &ctx, METHOD_NAME)) {
                return false;
            }
            bases.push_back(found);
        }
        std::vector<DDS_XMLObject *> *slot = basesOf(owner.object);
        if (slot == nullptr) {
            return false;
        }
        *slot = std::move(bases);
    }
    // The tree is entered at the root of the first owner, so the other owners are expected below
    // the same root. All of it is resolved again, because elements that had no missing base may
    // inherit through a profile that had one.
    DDS_XMLObject *root = OVXXMLObject_getRoot(pending.front().object);
    return root != nullptr && resolveTree(root);
}

// ---- QoS elements -------------------------------------------------------------------

extern "C" DDS_C_API DDS_XMLObject *DDS_XMLQos_new(const DDS_XMLExtensionClass *cls, DDS_XMLObject *parent,
                                                   const char **attr, OVXXMLContext *ctx) {
    static const char *const METHOD_NAME = "DDS_XMLQos_new";
    return DDS_XMLGuardI<DDS_XMLObject *>(METHOD_NAME, nullptr, [&]() -> DDS_XMLObject * {
        const int kind = cls != nullptr ? kindOfTag(cls->tag) : -1;
        if (kind < 0) {
            DDS_XMLLog_errorI(METHOD_NAME, "unknown self->qosKind");
            return nullptr;
        }
        bool isDefault = false;
        bool isDefaultFactory = false;
        // Both attributes are read before anything is allocated, so a bad one can return without
        // cleaning up.
        if (!readBooleanAttribute(attr, "is_default_qos", &isDefault, ctx, METHOD_NAME) ||
            !readBooleanAttribute(attr, "is_default_participant_factory_profile", &isDefaultFactory, ctx,
                                  METHOD_NAME)) {
            return nullptr;
        }
        const char *baseName = DDS_XMLAttributeI(attr, "base_name");
        // "base_qos_name" is a second spelling, looked at when "base_name" is absent.
        if (baseName == nullptr) {
            baseName = DDS_XMLAttributeI(attr, "base_qos_name");
        }
        auto *self = OVXOsapiHeap_new<DDS_XMLQos>("struct DDS_XMLQos");
        if (self == nullptr) {
            DDS_XMLLog_outOfResourcesI(METHOD_NAME);
            ctx->error = 1;
            return nullptr;
        }
        if (!OVXXMLObject_initialize(&self->base, cls, parent, DDS_XMLAttributeI(attr, "name"), baseName)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVX_LOG_INIT_FAILURE_s, "XML object");
            OVXOsapiHeap_delete(self);
            ctx->error = 1;
            return nullptr;
        }
        self->kind = static_cast<unsigned>(kind);
        // Without an attribute, a QoS element inside a topic, writer or reader
        // is filtered by that topic's name; elsewhere it has no filter.
        const char *filter = DDS_XMLAttributeI(attr, "topic_filter");
        if (filter == nullptr) {
            filter = DDS_XMLApplication_topicFilterOfI(parent);
        }
        std::size_t rowCount = 0;
        policyRows(&rowCount);
        // One slot for each policy row, all starting at 0.
        self->givenLine.assign(rowCount, 0);
        // This frame stays at the bottom until the element ends. A stack of one frame therefore
        // means that the parser is directly inside the element, which both tag handlers rely on.
        self->frames.push_back(Frame{FrameType::Root});
        self->isDefaultQos = isDefault;
        const KindOps &ops = kindOps(self->kind);
        const bool ok = (filter == nullptr || ddsqos::replaceString(&self->topicFilter, filter)) &&
                        ops.initialize(&self->value) == DDS_RETCODE_OK;
        self->valueInitialized = true;
        if (!ok) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVX_LOG_INIT_FAILURE_s, "XML QoS object");
            DDS_XMLQos_delete(&self->base);
            ctx->error = 1;
            return nullptr;
        }
        // Done as the last step, so the root never gets a pointer to an element that failed to
        // initialize and was deleted.
        setRootDefault(&self->base, isDefault, isDefaultFactory);
        return &self->base;
    });
}

// Also serves elements that DDS_XMLQos_new could not finish: the value and the base object are
// finalized just when their marks say so. The value goes first, while self and its kind, which
// selects the finalizer, are still there. NULL is accepted.
extern "C" DDS_C_API void DDS_XMLQos_delete(DDS_XMLObject *object) {
    DDS_XMLQos *self = reinterpret_cast<DDS_XMLQos *>(object);
    if (self == nullptr) {
        return;
    }
    if (self->valueInitialized) {
        kindOps(self->kind).finalize(&self->value);
    }
    ddsqos::freeString(&self->topicFilter);
    if (OVXXMLObject_isInitialized(&self->base)) {
        OVXXMLObject_finalize(&self->base);
    }
    OVXOsapiHeap_delete(self);
}

extern "C" DDS_C_API void DDS_XMLQos_save(const DDS_XMLObject *object, OVXXMLSaveContext *context) {
    const DDS_XMLQos *self = asQos(object);
    // Once the context has an error, nothing more is written. noSave keeps the children made by
    // lookups out of the text.
    if (self == nullptr || context == nullptr || context->error != 0 || object->noSave) {
        return;
    }
    const KindOps &ops = kindOps(self->kind);
    // Written as what differs from what the element would inherit when the
    // text is read back: its own bases are not written, its profile's are.
    const bool walked = DDS_XMLGuardI<bool>("DDS_XMLQos_save", false, [&] {
        Walk walk(self->kind, self->topicFilter, true, object, 0);
        DDS_XMLQosProfile *profile = asProfile(object->parent);
        if (profile != nullptr) {
            for (DDS_XMLObject *base : profile->bases) {
                // Leaves before the reference value exists, so there is nothing to finalize on
                // this way out.
                if (!contribute(walk, base)) {
                    return false;
                }
            }
        }
        QosValue reference;
        ReplayState state;
        // Builds the value the element would have from its profile's bases alone. The save
        // function gets it as the base to compare with.
        bool ok = ops.initialize(&reference) == DDS_RETCODE_OK &&
                  applyAncestors(reference, self->kind, walk.ancestors.data(), walk.ancestors.size(), self, &state);
        if (ok) {
            const char *name = object->name;
            // Names with these beginnings are left out of the text. The test looks at the first
            // characters only, so "default_reader" is dropped as well.
            if (name != nullptr &&
                (std::strncmp(name, "default", 7) == 0 || std::strncmp(name, "_ovx_anonymous_", 15) == 0)) {
                name = nullptr;
            }
            DDS_QosPrintFormat format = {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, 0};
            // What a profile holds is written to be read back: private
            // fields it set are plain elements, not comments.
            const DDS_UnsignedLong plain = context->plain;
            // Set for this one call and put back afterwards, since the context goes on to serve
            // other elements.
            context->plain = 1;
            ops.save(&self->value, &reference, name, context, &format);
            context->plain = plain;
        }
        ops.finalize(&reference);
        return ok;
    });
    if (!walked) {
        context->error = 1;
    }
}

extern "C" DDS_C_API void DDS_XMLQos_on_start_tag(DDS_XMLObject *object, const char *tag, const char **attr,
                                                  OVXXMLContext *ctx) {
    static const char *const METHOD_NAME = "DDS_XMLQos_on_start_tag";
    // Memory exhaustion (a modification entry that cannot be kept, among
    // others) fails the document: inheritance would lose the field.
    const int failed = DDS_XMLGuardI<int>(METHOD_NAME, 1, [&] {
        auto *self = reinterpret_cast<DDS_XMLQos *>(object);
        // Compared at the end to see whether a branch pushed a frame. For a base_name holding one
        // element the stack grows from 1 to 2 to 3, and the two end tags bring it back to 1.
        const std::size_t before = self->frames.size();
        if (before > kMaxDepth) {
            DDS_XMLLog_parseErrorI(ctx, METHOD_NAME, "qos too deeply nested");
        } else if (before == 1 && DDS_XMLTag_equalsIgnoringCaseI(tag, "base_name")) {
            self->frames.push_back(Frame{FrameType::BaseName});
        } else if (self->frames.back().type == FrameType::BaseName) {
            if (DDS_XMLTag_equalsIgnoringCaseI(tag, "element")) {
                self->frames.push_back(Frame{FrameType::BaseEntry});
            } else {
                DDS_XMLLog_parseErrorI(ctx, METHOD_NAME, "unknown element '%s' in base_name", tag);
            }
        } else {
            DDS_XMLQos_startPolicyTagI(self, tag, attr, ctx);
        }
        // Every start has its frame, so that the end tags stay paired.
        if (self->frames.size() == before) {
            self->frames.push_back(Frame{FrameType::Ignored});
        }
        // Parse errors have been reported through ctx by now. The value 1 is the one given to the
        // guard for its own failures, which are turned into an error below.
        return 0;
    });
    if (failed != 0) {
        ctx->error = 1;
    }
}

extern "C" DDS_C_API void DDS_XMLQos_on_end_tag(DDS_XMLObject *object, const char *tag, const char *text,
                                                OVXXMLContext *ctx) {
    static const char *const METHOD_NAME = "DDS_XMLQos_on_end_tag";
    const int failed = DDS_XMLGuardI<int>(METHOD_NAME, 1, [&] {
        auto *self = reinterpret_cast<DDS_XMLQos *>(object);
        if (self->frames.size() <= 1) {
            // The element's own end: its bases, then the inheritance.
            if (!addAttributeBase(object, self->bases, static_cast<int>(self->kind), ctx, METHOD_NAME)) {
                return 0;
            }
            // An element without bases is left alone here; the end tag of its profile resolves it
            // through the profile's bases. If some listed bases are still missing, those found are
            // applied now and the full list later.
            if (!self->bases.empty() && !resolve(self, self->bases, ctx->line, true)) {
                ctx->error = 1;
            }
            return 0;
        }
        const FrameType type = self->frames.back().type;
        if (type == FrameType::BaseEntry) {
            self->frames.pop_back();
            const std::string name = DDS_XMLTrimI(text);
            // Noted before the lookup, so that the list keeps the order of the document whether
            // the name is found or not.
            noteListedBase(object, name);
            DDS_XMLObject *found = lookupBase(object, name.c_str());
            if (checkBase(object, found, name.c_str(), static_cast<int>(self->kind), ctx, METHOD_NAME)) {
                self->bases.push_back(found);
            }
        } else if (type == FrameType::BaseName || type == FrameType::Ignored || type == FrameType::Root) {
            self->frames.pop_back();
        } else {
            DDS_XMLQos_endPolicyTagI(self, tag, text, ctx);
        }
        return 0;
    });
    if (failed != 0) {
        ctx->error = 1;
    }
}

// Gives -1 for NULL and for objects that are no QoS elements, without logging.
extern "C" DDS_C_API DDS_Long DDS_XMLQos_get_kind(const DDS_XMLObject *self) {
    const DDS_XMLQos *qos = asQos(self);
    return qos != nullptr ? static_cast<DDS_Long>(qos->kind) : -1;
}

// NULL has two meanings: a valid element without a filter, or an object that is no QoS element.
// The log message is written for the second.
extern "C" DDS_C_API const char *DDS_XMLQos_get_topic_filter(const DDS_XMLObject *self) {
    const DDS_XMLQos *qos = asQos(self);
    if (qos == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, "DDS_XMLQos_get_topic_filter", DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return qos->topicFilter;
}

namespace {

const void *valueOfKind(const DDS_XMLObject *object, unsigned kind, const char *method) {
    const DDS_XMLQos *qos = asQos(object);
    // The kind must agree exactly, since the callers cast the untyped pointer to the QoS type of
    // that kind.
    if (qos == nullptr || qos->kind != kind) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, method, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    // Points into the element, which keeps the ownership. Resolving the element again replaces the
    // content in place, and deleting it ends the pointer's life.
    return &qos->value;
}

}  // namespace

// The function's own name, made into text by #NAME, goes into the log message for a wrong object.
// The factory kind is written out below, since it has a second result.
#define DDS_XML_QOS_ACCESSOR(NAME, TYPE, KIND)                            \
    extern "C" DDS_C_API const TYPE *NAME(const DDS_XMLObject *self) {    \
        return static_cast<const TYPE *>(valueOfKind(self, KIND, #NAME)); \
    }

DDS_XML_QOS_ACCESSOR(DDS_XMLParticipantQos_get_dds_qos, DDS_DomainParticipantQos, DDS_XML_PARTICIPANT_QOS_KIND)
DDS_XML_QOS_ACCESSOR(DDS_XMLTopicQos_get_dds_qos, DDS_TopicQos, DDS_XML_TOPIC_QOS_KIND)
DDS_XML_QOS_ACCESSOR(DDS_XMLPublisherQos_get_dds_qos, DDS_PublisherQos, DDS_XML_PUBLISHER_QOS_KIND)
DDS_XML_QOS_ACCESSOR(DDS_XMLSubscriberQos_get_dds_qos, DDS_SubscriberQos, DDS_XML_SUBSCRIBER_QOS_KIND)
DDS_XML_QOS_ACCESSOR(DDS_XMLDataWriterQos_get_dds_qos, DDS_DataWriterQos, DDS_XML_DATAWRITER_QOS_KIND)
DDS_XML_QOS_ACCESSOR(DDS_XMLDataReaderQos_get_dds_qos, DDS_DataReaderQos, DDS_XML_DATAREADER_QOS_KIND)

#undef DDS_XML_QOS_ACCESSOR

extern "C" DDS_C_API const DDS_DomainParticipantFactoryQos *DDS_XMLParticipantFactoryQos_get_dds_qos(
    const DDS_XMLObject *self, DDS_XMLParticipantFactorySettings *settings) {
    const void *value =
        valueOfKind(self, DDS_XML_PARTICIPANT_FACTORY_QOS_KIND, "DDS_XMLParticipantFactoryQos_get_dds_qos");
    // The caller may pass NULL for settings. They are left untouched when the object has the wrong
    // kind.
    if (value != nullptr && settings != nullptr) {
        *settings = asQos(self)->factorySettings;
    }
    return static_cast<const DDS_DomainParticipantFactoryQos *>(value);
}

// ---- QoS libraries ----------------------------------------------------------------------

extern "C" DDS_C_API DDS_XMLObject *DDS_XMLQosLibrary_new(const DDS_XMLExtensionClass *cls, DDS_XMLObject *parent,
                                                          const char **attr, OVXXMLContext *ctx) {
    static const char *const METHOD_NAME = "DDS_XMLQosLibrary_new";
    const char *name = DDS_XMLAttributeI(attr, "name");
    // A library is found by its name, so unlike a profile or a QoS element it is refused without
    // one.
    if (name == nullptr) {
        DDS_XMLLog_requiredAttributeI(ctx, METHOD_NAME, "name");
        return nullptr;
    }
    auto *self = OVXOsapiHeap_new<DDS_XMLQosLibrary>("struct DDS_XMLQosLibrary");
    if (self == nullptr || !OVXXMLObject_initialize(&self->base, cls, parent, name, nullptr)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVX_LOG_INIT_FAILURE_s, "XML QosLibrary object");
        OVXOsapiHeap_delete(self);
        ctx->error = 1;
        return nullptr;
    }
    return &self->base;
}

extern "C" DDS_C_API void DDS_XMLQosLibrary_delete(DDS_XMLObject *object) {
    DDS_XMLObject_deleteRecordI<DDS_XMLQosLibrary>(object);
}

namespace {

void saveContainer(const DDS_XMLObject *object, const char *tag, OVXXMLSaveContext *context) {
    if (context == nullptr || context->error != 0 || object->noSave) {
        return;
    }
    std::string attributes = std::string(tag) + " name=\"" + (object->name != nullptr ? object->name : "") + "\"";
    if (object->baseName != nullptr) {
        // The qualified name is preferred over the text as it was read, which serves when no
        // qualified name can be had.
        const char *qualified = DDS_XMLHelper_get_qualified_base_name(const_cast<DDS_XMLObject *>(object));
        attributes += std::string(" base_name=\"") + (qualified != nullptr ? qualified : object->baseName) + "\"";
    }
    // The text goes through "%s" and is not used as the format itself, so a percent sign in a name
    // is written as it is.
    DDS_XMLHelper_save_tag_parameterized(DDS_XMLHELPER_OPEN_BLOCK, context, "%s", attributes.c_str());
    DDS_XMLObject_save_children(object, context);
    DDS_XMLHelper_save_tag(tag, DDS_XMLHELPER_CLOSE_BLOCK, context);
}

}  // namespace

extern "C" DDS_C_API void DDS_XMLQosLibrary_save(const DDS_XMLObject *self, OVXXMLSaveContext *dst) {
    if (self != nullptr) {
        saveContainer(self, "qos_library", dst);
    }
}

// ---- QoS profiles ------------------------------------------------------------------------

extern "C" DDS_C_API DDS_XMLObject *DDS_XMLQosProfile_new(const DDS_XMLExtensionClass *cls, DDS_XMLObject *parent,
                                                          const char **attr, OVXXMLContext *ctx) {
    static const char *const METHOD_NAME = "DDS_XMLQosProfile_new";
    return DDS_XMLGuardI<DDS_XMLObject *>(METHOD_NAME, nullptr, [&]() -> DDS_XMLObject * {
        bool isDefault = false;
        bool isDefaultFactory = false;
        if (!readBooleanAttribute(attr, "is_default_qos", &isDefault, ctx, METHOD_NAME) ||
            !readBooleanAttribute(attr, "is_default_participant_factory_profile", &isDefaultFactory, ctx,
                                  METHOD_NAME)) {
            return nullptr;
        }
        auto *self = OVXOsapiHeap_new<DDS_XMLQosProfile>("struct DDS_XMLQosProfile");
        if (self == nullptr || !OVXXMLObject_initialize(&self->base, cls, parent, DDS_XMLAttributeI(attr, "name"),
                                                        DDS_XMLAttributeI(attr, "base_name"))) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVX_LOG_INIT_FAILURE_s, "XML QosProfile object");
            OVXOsapiHeap_delete(self);
            ctx->error = 1;
            return nullptr;
        }
        // The class carries the parser. The profile keeps it because the typed getters take their
        // fallback values from it.
        self->parser = static_cast<DDS_XMLParser *>(cls->userData);
        self->isDefaultQos = isDefault;
        // Kept so that a later profile of the same name can be reported together with the place of
        // this one.
        if (const char *document = OVXXMLParser_getCurrentDocument(); document != nullptr) {
            self->document = document;
        }
        warnIfDefinedAgain(self, ctx->line);
        setRootDefault(&self->base, isDefault, isDefaultFactory);
        return &self->base;
    });
}

extern "C" DDS_C_API void DDS_XMLQosProfile_delete(DDS_XMLObject *object) {
    DDS_XMLObject_deleteRecordI<DDS_XMLQosProfile>(object);
}

extern "C" DDS_C_API void DDS_XMLQosProfile_save(const DDS_XMLObject *self, OVXXMLSaveContext *dst) {
    if (self != nullptr) {
        saveContainer(self, "qos_profile", dst);
    }
}

// Nothing to do at a start tag: the names of listed bases are taken at their end tags. The class
// for "qos_library" uses this function too.
extern "C" DDS_C_API void DDS_XMLQosProfile_on_start_tag(DDS_XMLObject *, const char *, const char **,
                                                         OVXXMLContext *) {}

extern "C" DDS_C_API void DDS_XMLQosProfile_on_end_tag(DDS_XMLObject *object, const char *tag, const char *text,
                                                       OVXXMLContext *ctx) {
    static const char *const METHOD_NAME = "DDS_XMLQosProfile_on_end_tag";
    const int failed = DDS_XMLGuardI<int>(METHOD_NAME, 1, [&] {
        auto *self = reinterpret_cast<DDS_XMLQosProfile *>(object);
        // One listed base ends. It is added at once, so self->bases is in document order by the
        // time the profile itself ends.
        if (DDS_XMLTag_equalsIgnoringCaseI(tag, "element")) {
            const std::string name = DDS_XMLTrimI(text);
            noteListedBase(object, name);
            DDS_XMLObject *found = lookupBase(object, name.c_str());
            if (checkBase(object, found, name.c_str(), -1, ctx, METHOD_NAME)) {
                self->bases.push_back(found);
            }
            return 0;
        }
        // Other end tags inside the profile, such as that of base_name, carry nothing of their
        // own.
        if (!DDS_XMLTag_equalsIgnoringCaseI(tag, "qos_profile")) {
            return 0;
        }
        // When the attribute's base is deferred the children are left as they are;
        // DDS_XMLBaseDeferral::resolve() handles them with the completed list.
        if (!addAttributeBase(object, self->bases, -1, ctx, METHOD_NAME) || self->bases.empty()) {
            return 0;
        }
        // The children without bases of their own inherit through the profile.
        for (DDS_XMLObject *child = object->firstChild; child != nullptr; child = child->next) {
            DDS_XMLQos *qos = asQos(child);
            // Children with bases of their own were resolved at their own end tags. All children
            // are complete here, since the profile's end tag comes after theirs.
            if (qos != nullptr && qos->bases.empty() && !resolve(qos, self->bases, ctx->line, true)) {
                ctx->error = 1;
                return 0;
            }
        }
        return 0;
    });
    if (failed != 0) {
        ctx->error = 1;
    }
}

namespace {

// The class of the children a lookup makes; they are never registered with
// a parser, so one class per kind serves every profile of the process:
// made once and never freed.
const DDS_XMLExtensionClass *artificialClass(unsigned kind) {
    static DDS_XMLExtensionClass *classes[DDS_XML_QOS_KIND_COUNT] = {};
    // The initializer of a local static runs once even when several threads arrive together, so
    // the table is complete before any caller reads it.
    static const bool created = [] {
        for (unsigned k = 0; k < DDS_XML_QOS_KIND_COUNT; ++k) {
            classes[k] =
                DDS_XMLExtensionClass_newI(DDS_XML_QOS_KIND_NAMES[k], nullptr, 0, 0, nullptr, DDS_XMLQos_on_start_tag,
                                           DDS_XMLQos_on_end_tag, DDS_XMLQos_new, DDS_XMLQos_delete, DDS_XMLQos_save);
        }
        return true;
    }();
    (void)created;
    return classes[kind];
}

// Makes the child that a profile lacks but its bases can supply. Returns NULL when the bases offer
// nothing for the kind, so that the lookup reports it as not found, and also on failure, which
// leaves the profile unchanged.
DDS_XMLObject *createArtificial(DDS_XMLQosProfile *profile, unsigned kind, const char *topicName) {
    static const char *const METHOD_NAME = "DDS_XMLQosProfile_create_artificial_inherited_object";
    // Names stay unique across every provider of the process.
    static std::atomic<unsigned long> counter{0};
    const DDS_XMLExtensionClass *cls = artificialClass(kind);
    if (cls == nullptr) {
        return nullptr;
    }
    // With false, a topic QoS in a base profile does not stand in for a missing writer or reader
    // QoS, as it would in resolve(). The walk starts at the profile, so bases leading back to it
    // are a loop.
    Walk walk(kind, topicName, false, &profile->base, 0);
    for (DDS_XMLObject *base : profile->bases) {
        if (!contribute(walk, base)) {
            DDS_XMLLog_errorI(METHOD_NAME, "!populate ancestors for tag=<%s>", DDS_XML_QOS_KIND_NAMES[kind]);
            return nullptr;
        }
    }
    if (walk.ancestors.empty()) {
        return nullptr;
    }
    char name[256];
    // The prefix is what isArtificial() looks for. The parser's address and a counter starting at
    // 1 follow it, and snprintf cuts the name to fit the buffer.
    std::snprintf(name, sizeof(name), "%s%p_%lu", kArtificialPrefix, static_cast<void *>(profile->parser), ++counter);
    // Pairs of name and value, ended by NULL. Without a topic name the third entry is already NULL
    // and ends the list there.
    const char *attr[] = {"name", name, topicName != nullptr ? "topic_filter" : nullptr, topicName, nullptr};
    OVXXMLContext ctx{};
    // Created without a parent and attached after the replay has succeeded, so that the failure
    // path can delete it without the profile having seen it.
    DDS_XMLObject *child = DDS_XMLQos_new(cls, nullptr, attr, &ctx);
    if (child == nullptr) {
        return nullptr;
    }
    auto *qos = reinterpret_cast<DDS_XMLQos *>(child);
    if (!replay(qos, walk.ancestors)) {
        DDS_XMLLog_errorI(METHOD_NAME, "!resolve multiple inheritance for tag=<%s>", DDS_XML_QOS_KIND_NAMES[kind]);
        DDS_XMLQos_delete(child);
        return nullptr;
    }
    child->noSave = DDS_BOOLEAN_TRUE;
    // Kept in the profile, where the next lookup for the same kind and topic finds it instead of
    // building it again. A lookup may therefore change the profile's list of children.
    OVXXMLObject_appendChild(&profile->base, child);
    return child;
}

// Exact comparison, not pattern matching: an artificial child was made for one topic name, or for
// none, and must not answer for another.
bool sameFilter(const char *a, const char *b) {
    return (a == nullptr && b == nullptr) || (a != nullptr && b != nullptr && std::strcmp(a, b) == 0);
}

}  // namespace

extern "C" DDS_C_API DDS_XMLObject *DDS_XMLQosProfile_get_generic_dds_qos_filtered(DDS_XMLObject *object,
                                                                                   DDS_XMLQosKind kind,
                                                                                   DDS_Boolean *not_found,
                                                                                   const char *topic_name) {
    static const char *const METHOD_NAME = "DDS_XMLQosProfile_get_generic_dds_qos_filtered";
    // Set before any test, so that each way out without a result leaves it true.
    if (not_found != nullptr) {
        *not_found = DDS_BOOLEAN_TRUE;
    }
    // The cast to unsigned makes a negative kind large, so one comparison rejects it together with
    // those that are too high.
    if (asProfile(object) == nullptr || static_cast<unsigned>(kind) >= DDS_XML_QOS_KIND_COUNT) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return DDS_XMLGuardI<DDS_XMLObject *>(METHOD_NAME, nullptr, [&]() -> DDS_XMLObject * {
        DDS_XMLQosProfile *profile = asProfile(object);
        DDS_XMLQos *remembered = nullptr;
        // A fitting filter ends the search, while a child without a filter is just remembered. For
        // the topic "Square" with children for "Circle*", without a filter and for "Sq*", the
        // third is returned; for "Triangle" it is the second. A topic QoS is not considered here
        // for a writer or reader.
        for (DDS_XMLObject *child = object->firstChild; child != nullptr; child = child->next) {
            DDS_XMLQos *qos = asQos(child);
            if (qos == nullptr || qos->kind != static_cast<unsigned>(kind)) {
                continue;
            }
            if (isArtificial(child)) {
                if (sameFilter(qos->topicFilter, topic_name)) {
                    remembered = qos;
                    break;
                }
                continue;
            }
            if (topic_name != nullptr) {
                if (qos->topicFilter != nullptr && filterMatches(qos->topicFilter, topic_name)) {
                    remembered = qos;
                    break;
                }
                if (qos->topicFilter == nullptr && remembered == nullptr) {
                    remembered = qos;
                }
            } else {
                if (qos->topicFilter == nullptr) {
                    remembered = qos;
                    break;
                }
                if (std::strcmp(qos->topicFilter, "*") == 0 && remembered == nullptr) {
                    remembered = qos;
                }
            }
        }
        DDS_XMLObject *found = remembered != nullptr ? &remembered->base : nullptr;
        // Without bases there is nothing to build from, and the result stays NULL.
        if (found == nullptr && !profile->bases.empty()) {
            found = createArtificial(profile, static_cast<unsigned>(kind), topic_name);
        }
        if (found != nullptr && not_found != nullptr) {
            *not_found = DDS_BOOLEAN_FALSE;
        }
        return found;
    });
}

namespace {

// Adds the parser's default to the lookup. When the profile has no such QoS the fallback is
// returned if it was initialized, and notFound is still true: a result that is not NULL does not
// mean that the profile holds it.
template <typename T>
const T *profileValue(DDS_XMLObject *self, unsigned kind, DDS_Boolean *notFound, const char *topic, const T *fallback,
                      DDS_Boolean fallbackValid) {
    DDS_Boolean missing = DDS_BOOLEAN_TRUE;
    DDS_XMLObject *found =
        DDS_XMLQosProfile_get_generic_dds_qos_filtered(self, static_cast<DDS_XMLQosKind>(kind), &missing, topic);
    if (notFound != nullptr) {
        *notFound = missing;
    }
    if (found == nullptr) {
        return fallbackValid ? fallback : nullptr;
    }
    return static_cast<const T *>(valueOfKind(found, kind, "DDS_XMLQosProfile_get_dds_qos"));
}

// NULL for an object that is no profile. The getters then have no fallback, and the lookup logs
// the bad argument.
DDS_XMLParser *parserOf(DDS_XMLObject *self) {
    DDS_XMLQosProfile *profile = asProfile(self);
    return profile != nullptr ? profile->parser : nullptr;
}

}  // namespace

// Defines two functions per kind, the plain one calling the filtered one without a topic name. The
// address of the parser's default is passed on even if that default was never initialized; the
// flag beside it decides in profileValue() whether it may be returned.
#define DDS_XML_PROFILE_GETTERS(STEM, TYPE, KIND, DEFAULT)                                              \
    extern "C" DDS_C_API const TYPE *DDS_XMLQosProfile_get_##STEM##_dds_qos_filtered(                   \
        DDS_XMLObject *self, DDS_Boolean *not_found, const char *topic_name) {                          \
        DDS_XMLParser *parser = parserOf(self);                                                         \
        return profileValue<TYPE>(self, KIND, not_found, topic_name,                                    \
                                  parser != nullptr ? &parser->default_##DEFAULT##_qos : nullptr,       \
                                  parser != nullptr ? parser->default_##DEFAULT##_qos_initialized : 0); \
    }                                                                                                   \
    extern "C" DDS_C_API const TYPE *DDS_XMLQosProfile_get_##STEM##_dds_qos(DDS_XMLObject *self,        \
                                                                            DDS_Boolean *not_found) {   \
        return DDS_XMLQosProfile_get_##STEM##_dds_qos_filtered(self, not_found, nullptr);               \
    }

DDS_XML_PROFILE_GETTERS(participant, DDS_DomainParticipantQos, DDS_XML_PARTICIPANT_QOS_KIND, participant)
DDS_XML_PROFILE_GETTERS(topic, DDS_TopicQos, DDS_XML_TOPIC_QOS_KIND, topic)
DDS_XML_PROFILE_GETTERS(publisher, DDS_PublisherQos, DDS_XML_PUBLISHER_QOS_KIND, publisher)
DDS_XML_PROFILE_GETTERS(subscriber, DDS_SubscriberQos, DDS_XML_SUBSCRIBER_QOS_KIND, subscriber)
DDS_XML_PROFILE_GETTERS(datawriter, DDS_DataWriterQos, DDS_XML_DATAWRITER_QOS_KIND, datawriter)
DDS_XML_PROFILE_GETTERS(datareader, DDS_DataReaderQos, DDS_XML_DATAREADER_QOS_KIND, datareader)

#undef DDS_XML_PROFILE_GETTERS

extern "C" DDS_C_API const DDS_DomainParticipantFactoryQos *DDS_XMLQosProfile_get_participant_factory_dds_qos_filtered(
    DDS_XMLObject *self, DDS_XMLParticipantFactorySettings *settings, DDS_Boolean *not_found, const char *topic_name) {
    DDS_XMLParser *parser = parserOf(self);
    // A local flag is used because the settings below depend on it, while the caller may have
    // passed NULL for not_found.
    DDS_Boolean missing = DDS_BOOLEAN_TRUE;
    const auto *value =
        profileValue<DDS_DomainParticipantFactoryQos>(self, DDS_XML_PARTICIPANT_FACTORY_QOS_KIND, &missing, topic_name,
                                                      parser != nullptr ? &parser->default_factory_qos : nullptr,
                                                      parser != nullptr ? parser->default_factory_qos_initialized : 0);
    if (not_found != nullptr) {
        *not_found = missing;
    }
    if (!missing && settings != nullptr) {
        // Looks up the element a second time, as profileValue() returns just its value. A child
        // built by the first lookup is found again and not built twice. When the value came from
        // the parser's default, this is skipped and settings stay as the caller had them.
        DDS_XMLObject *found = DDS_XMLQosProfile_get_generic_dds_qos_filtered(
            self, DDS_XML_PARTICIPANT_FACTORY_QOS_KIND, nullptr, topic_name);
        if (const DDS_XMLQos *qos = asQos(found)) {
            *settings = qos->factorySettings;
        }
    }
    return value;
}

extern "C" DDS_C_API const DDS_DomainParticipantFactoryQos *DDS_XMLQosProfile_get_participant_factory_dds_qos(
    DDS_XMLObject *self, DDS_XMLParticipantFactorySettings *settings, DDS_Boolean *not_found) {
    return DDS_XMLQosProfile_get_participant_factory_dds_qos_filtered(self, settings, not_found, nullptr);
}

// ---- Classes --------------------------------------------------------------------------------

DDS_XMLExtensionClass *DDS_XMLQos_createClassI(const char *tag, DDS_XMLParser *parser) {
    // Ties each tag to the callbacks above. The classes made here carry the parser, unlike those
    // of artificialClass(). NULL means that the tag is none of the QoS tags.
    if (DDS_XMLTag_equalsIgnoringCaseI(tag, "qos_library")) {
        return DDS_XMLExtensionClass_newI(
            tag, parser, 1, 0, nullptr, DDS_XMLQosProfile_on_start_tag,
            [](DDS_XMLObject *, const char *, const char *, OVXXMLContext *) {}, DDS_XMLQosLibrary_new,
            DDS_XMLQosLibrary_delete, DDS_XMLQosLibrary_save);
    }
    if (DDS_XMLTag_equalsIgnoringCaseI(tag, "qos_profile")) {
        return DDS_XMLExtensionClass_newI(tag, parser, 0, 0, nullptr, DDS_XMLQosProfile_on_start_tag,
                                          DDS_XMLQosProfile_on_end_tag, DDS_XMLQosProfile_new, DDS_XMLQosProfile_delete,
                                          DDS_XMLQosProfile_save);
    }
    if (kindOfTag(tag) >= 0) {
        return DDS_XMLExtensionClass_newI(tag, parser, 0, 0, nullptr, DDS_XMLQos_on_start_tag, DDS_XMLQos_on_end_tag,
                                          DDS_XMLQos_new, DDS_XMLQos_delete, DDS_XMLQos_save);
    }
    return nullptr;
}

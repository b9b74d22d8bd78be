// Type definitions: the types container with its forward-reference
// resolution, modules, constants and include files. The types-only parser
// that reads them alone is in a file of its own.
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "src/typecode/TypeCodeImpl.h"
#include "src/xml/XmlTypeHelpers.h"

using ddsxmltype::factory;
using ddsxmltype::kindOf;

namespace {

// Empty handlers for elements that do all their work on creation, from their attributes. The types
// element uses the empty start handler too, but has a real end handler.
void nothingStart(DDS_XMLObject *, const char *, const char **, OVXXMLContext *) {}
void nothingEnd(DDS_XMLObject *, const char *, const char *, OVXXMLContext *) {}

// The list owns its entries. Clearing it afterwards lets this be called again, as happens when
// resolution fails and the container is deleted later.
void freeSymbols(DDS_XMLTypes *types) {
    for (DDS_XMLSymbol *symbol : types->unresolved) {
        OVXOsapiHeap_delete(symbol);
    }
    types->unresolved.clear();
}

// ---- Forward-reference resolution --------------------------------------

// The slot a type entry patches: a member type, an alias content or a
// base type, through at most a sequence or an array and a sequence in it.
DDS_TypeCode **typeSlot(DDS_XMLSymbol *symbol) {
    auto *owner = reinterpret_cast<DDS_XMLTypeObject *>(symbol->owner);
    DDS_TypeCode *tc = owner->typeCode;
    DDS_TypeCode **slot = nullptr;
    // A base type and an alias's target both live in content_type, so neither needs a member
    // index; other entries must name an existing member.
    if (symbol->kind == DDS_XML_SYMBOL_BASE_TYPE) {
        slot = &tc->content_type;
    } else if (kindOf(tc) == DDS_TK_ALIAS) {
        slot = &tc->content_type;
    } else if (symbol->memberIndex >= 0 && static_cast<DDS_UnsignedLong>(symbol->memberIndex) < tc->member_count) {
        slot = &tc->members[symbol->memberIndex].type;
    } else {
        return nullptr;
    }
    // The placeholder sits at the innermost element. For a member that is an array of sequences of
    // T, the slot moves from the member to the array's content and then to the sequence's content,
    // which is where T belongs.
    if (*slot != nullptr && (kindOf(*slot) == DDS_TK_SEQUENCE || kindOf(*slot) == DDS_TK_ARRAY)) {
        slot = &(*slot)->content_type;
        if (*slot != nullptr && kindOf(*slot) == DDS_TK_SEQUENCE) {
            slot = &(*slot)->content_type;
        }
    }
    return slot;
}

// What a resolved entry passes on in member ids: an alias carries the last
// id of the type it names; a struct or value type numbers its members
// after its base's last id.
void takeIds(DDS_XMLSymbol *symbol, const DDS_XMLTypeObject *found) {
    auto *owner = reinterpret_cast<DDS_XMLTypeObject *>(symbol->owner);
    if (symbol->kind == DDS_XML_SYMBOL_MEMBER_TYPE && kindOf(owner->typeCode) == DDS_TK_ALIAS) {
        owner->lastMemberId = found->lastMemberId;
    }
    if (symbol->kind == DDS_XML_SYMBOL_BASE_TYPE) {
        // Members without an explicit id count on from the last one seen. With a base ending at id
        // 5 and members a, b with explicit id 10, and c, the ids become 6, 10 and 11, and 11 is
        // passed on to types derived from this one.
        DDS_Long running = found->lastMemberId;
        for (DDS_UnsignedLong i = 0; i < owner->typeCode->member_count; ++i) {
            DDS_TypeCode_Member &m = owner->typeCode->members[i];
            // A member beyond the end of explicitIds counts as having no explicit id.
            if (i < owner->explicitIds.size() && owner->explicitIds[i]) {
                running = static_cast<DDS_Long>(m.id);
            } else {
                m.id = static_cast<DDS_UnsignedLong>(++running);
            }
        }
        owner->lastMemberId = running;
    }
}

bool patchType(DDS_XMLSymbol *symbol, DDS_XMLTypeObject *found, DDS_XMLTypes *types) {
    static const char *const METHOD_NAME = "DDS_XMLTypes_on_end_tag";
    auto *owner = reinterpret_cast<DDS_XMLTypeObject *>(symbol->owner);
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    // The discriminator's type is kept in the union's content_type and passes on no member ids, so
    // it bypasses the slot search and takeIds.
    if (symbol->kind == DDS_XML_SYMBOL_DISCRIMINATOR_TYPE) {
        DDS_TypeCode *copy = DDS_TypeCodeFactory_take_nestedI(factory(), found->typeCode, DDS_BOOLEAN_TRUE, &ex);
        if (copy == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "typecode");
            return false;
        }
        DDS_TypeCodeFactory_release_nestedI(factory(), owner->typeCode->content_type, nullptr);
        owner->typeCode->content_type = copy;
        return true;
    }
    DDS_TypeCode **slot = typeSlot(symbol);
    if (slot == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVX_LOG_GET_FAILURE_s, "member type reference");
        return false;
    }
    // The copy is taken before the old type is released, so that on failure the slot still holds
    // something valid.
    DDS_TypeCode *copy = DDS_TypeCodeFactory_take_nestedI(factory(), found->typeCode, DDS_BOOLEAN_TRUE, &ex);
    if (copy == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "typecode");
        return false;
    }
    DDS_TypeCodeFactory_release_nestedI(factory(), *slot, nullptr);
    *slot = copy;
    // Ids are passed on once the slot is filled. The named type is complete by now, because settle
    // puts off any type that still holds the placeholder.
    takeIds(symbol, found);
    (void)types;
    return true;
}

// The 32-bit place an expression entry fills, and the range it accepts.
bool expressionSlot(DDS_XMLSymbol *symbol, DDS_Long **slot, DDS_TCKind *valueKind, DDS_LongLong *low,
                    DDS_LongLong *high, bool *lengthOfSequence) {
    auto *owner = reinterpret_cast<DDS_XMLTypeObject *>(symbol->owner);
    DDS_TypeCode *tc = owner->typeCode;
    *lengthOfSequence = false;
    // The indexes are tried from the most specific down: a label index means a case label, a
    // dimension index an array dimension, and neither means a string or sequence bound.
    if (symbol->labelIndex >= 0) {
        if (kindOf(tc) != DDS_TK_UNION || symbol->memberIndex < 0 ||
            static_cast<DDS_UnsignedLong>(symbol->memberIndex) >= tc->member_count) {
            return false;
        }
        DDS_TypeCode_Member &m = tc->members[symbol->memberIndex];
        // A member with a single label may keep it in the member itself rather than in an array;
        // the choice below follows whether labels is set.
        if (symbol->labelIndex >= m.label_count) {
            return false;
        }
        *slot = m.labels != nullptr ? &m.labels[symbol->labelIndex] : &m.label;
        *valueKind = DDS_TK_LONGLONG;
        *low = INT_MIN;
        *high = INT_MAX;
        return true;
    }
    DDS_TypeCode *type = nullptr;
    // A negative member index refers to the type's own content, as for a typedef, instead of one
    // of its members.
    if (symbol->memberIndex < 0) {
        type = tc->content_type;
    } else if (static_cast<DDS_UnsignedLong>(symbol->memberIndex) < tc->member_count) {
        type = tc->members[symbol->memberIndex].type;
    }
    if (type == nullptr) {
        return false;
    }
    // Dimensions use the full unsigned 32-bit range starting at 1, so they are evaluated as
    // unsigned; labels and bounds are evaluated as signed.
    if (symbol->dimensionIndex >= 0) {
        if (kindOf(type) != DDS_TK_ARRAY ||
            static_cast<DDS_UnsignedLong>(symbol->dimensionIndex) >= type->dimension_count) {
            return false;
        }
        // A single dimension is kept in the length.
        *slot = reinterpret_cast<DDS_Long *>(type->dimension_count == 1 ? &type->length
                                                                        : &type->dimensions[symbol->dimensionIndex]);
        *valueKind = DDS_TK_ULONGLONG;
        *low = 1;
        *high = 4294967295LL;
        return true;
    }
    // An array has dimensions but no bound of its own, so a bound on such a member belongs to the
    // array's element.
    if (kindOf(type) == DDS_TK_ARRAY) {
        type = type->content_type;
    }
    // A sequence of bounded strings can have two entries for one member. The one marked with a
    // string kind goes on to the string inside; the other stops at the sequence and sets its
    // length.
    const bool boundsString = symbol->tcKind == DDS_TK_STRING || symbol->tcKind == DDS_TK_WSTRING;
    if (boundsString && kindOf(type) == DDS_TK_SEQUENCE) {
        type = type->content_type;
    }
    const DDS_TCKind k = kindOf(type);
    // Only these three kinds have a bound. The accepted range below begins at -1, the value that
    // stands for unbounded.
    if (k != DDS_TK_STRING && k != DDS_TK_WSTRING && k != DDS_TK_SEQUENCE) {
        return false;
    }
    *lengthOfSequence = k == DDS_TK_SEQUENCE;
    *slot = reinterpret_cast<DDS_Long *>(&type->length);
    *valueKind = DDS_TK_LONGLONG;
    *low = -1;
    *high = INT_MAX;
    return true;
}

// Done removes the entry, Skip keeps it for a later pass, and Fatal ends the resolution of the
// whole types element.
enum class Settle { Done, Skip, Fatal };

Settle settleExpression(DDS_XMLSymbol *symbol, bool finalPass, OVXXMLContext *ctx) {
    static const char *const METHOD_NAME = "DDS_XMLTypes_on_end_tag";
    // A constant holds its result in its own value and has no slot in a type code, so it is
    // evaluated in place, without the range check below.
    if (DDS_XMLObject_tagEqualsIgnoringCaseI(symbol->owner, "const")) {
        auto *c = reinterpret_cast<DDS_XMLConst *>(symbol->owner);
        const int rc = DDS_XMLObject_evaluate_expression(symbol->owner, &c->value, symbol->text.c_str(), finalPass,
                                                         symbol->line, ctx);
        if (rc == 0) {
            return Settle::Done;
        }
        // Before the final pass a failure may just mean that a name in the expression has no value
        // yet, so the entry waits; on the final pass it is an error.
        return finalPass ? Settle::Fatal : Settle::Skip;
    }
    DDS_Long *slot = nullptr;
    DDS_TCKind valueKind = DDS_TK_LONGLONG;
    DDS_LongLong low = 0;
    DDS_LongLong high = 0;
    bool lengthOfSequence = false;
    if (!expressionSlot(symbol, &slot, &valueKind, &low, &high, &lengthOfSequence)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVX_LOG_GET_FAILURE_s, "type length reference");
        return Settle::Fatal;
    }
    DDS_ExpressionValue v{};
    // The kind is set before the evaluation, so the result is read back from the matching union
    // field below.
    v.kind = valueKind;
    const int rc =
        DDS_XMLObject_evaluate_expression(symbol->owner, &v, symbol->text.c_str(), finalPass, symbol->line, ctx);
    if (rc != 0) {
        return finalPass ? Settle::Fatal : Settle::Skip;
    }
    // Unsigned results are compared as unsigned. Read as signed, a huge value would turn negative
    // and be reported as too small. A dimension of 0 fails here, because its range starts at 1.
    const bool outOfRange = valueKind == DDS_TK_ULONGLONG ? (v.value.ull < static_cast<DDS_UnsignedLongLong>(low) ||
                                                             v.value.ull > static_cast<DDS_UnsignedLongLong>(high))
                                                          : (v.value.ll < low || v.value.ll > high);
    if (outOfRange) {
        const bool large =
            valueKind == DDS_TK_ULONGLONG ? v.value.ull > static_cast<DDS_UnsignedLongLong>(high) : v.value.ll > high;
        DDS_XMLLog_errorI(METHOD_NAME, "Parse error at line %d: value '%s' too %s: range is [%lld, %lld]",
                          static_cast<int>(symbol->line), symbol->text.c_str(), large ? "large" : "small",
                          static_cast<long long>(low), static_cast<long long>(high));
        return Settle::Fatal;
    }
    // Both forms are carried in 64 bits and cut to 32 on storing. A dimension of 4294967295 thus
    // goes in with all bits set, which is right for the unsigned field behind the slot.
    DDS_LongLong stored = valueKind == DDS_TK_ULONGLONG ? static_cast<DDS_LongLong>(v.value.ull) : v.value.ll;
    // A bound of -1 means unbounded and is replaced by the configured limit for sequences or
    // strings. Labels are left out because -1 is an ordinary case value.
    if (symbol->labelIndex < 0 && symbol->dimensionIndex < 0 && stored == -1) {
        const auto *params = static_cast<const DDS_XMLTypeCodeParserParams *>(symbol->owner->extensionClass->userData);
        stored = lengthOfSequence ? params->unboundedSequenceLength : params->unboundedStringLength;
    }
    // Being a 32-bit number is not enough for a label: it must also be a value of the union's
    // discriminator type.
    if (symbol->labelIndex >= 0 &&
        !DDS_TypeCode_label_fits_discriminatorI(
            METHOD_NAME, reinterpret_cast<DDS_XMLTypeObject *>(symbol->owner)->typeCode->content_type,
            static_cast<DDS_Long>(stored), false)) {
        DDS_XMLLog_errorI(METHOD_NAME, "Parse error at line %d: case label '%s' is no value of the discriminator",
                          static_cast<int>(symbol->line), symbol->text.c_str());
        return Settle::Fatal;
    }
    *slot = static_cast<DDS_Long>(static_cast<DDS_UnsignedLong>(stored));
    return Settle::Done;
}

Settle settle(DDS_XMLSymbol *symbol, bool finalPass, DDS_XMLTypes *types, OVXXMLContext *ctx) {
    if (symbol->kind == DDS_XML_SYMBOL_EXPRESSION) {
        return settleExpression(symbol, finalPass, ctx);
    }
    // The search starts at the owner, so the name is resolved from where it was used.
    DDS_XMLObject *found = OVXXMLObject_lookUp(symbol->owner, symbol->text.c_str());
    // Entries are settled when the types element ends, with its definitions already read. A
    // missing name will not turn up in a later pass, so this is fatal at once.
    if (found == nullptr) {
        DDS_XMLTypeCode_reportNotFoundTypeSymbol(symbol->text.c_str(), symbol->line);
        return Settle::Fatal;
    }
    // The type is copied into the slot, so copying it too early would copy its placeholders as
    // well. The entry waits until the named type is complete.
    if (DDS_XMLTypeObject_isTypeTag(OVXXMLObject_getTagName(found)) &&
        DDS_TypeCode_has_unresolved_symbols(reinterpret_cast<DDS_XMLTypeObject *>(found)->typeCode)) {
        return Settle::Skip;
    }
    symbol->resolved = found;
    if (!DDS_XMLTypeCode_validateSymbol(symbol->kind, symbol->owner, found, symbol->text.c_str(), symbol->line)) {
        return Settle::Fatal;
    }
    // This entry fixes the type of a constant. A constant that is not numeric, or has its value
    // already, needs nothing more; otherwise its text can now be evaluated, and a failure is
    // retried until the final pass.
    if (symbol->kind == DDS_XML_SYMBOL_CONST_TYPE) {
        auto *c = reinterpret_cast<DDS_XMLConst *>(symbol->owner);
        if (!c->numeric || c->evaluated) {
            return Settle::Done;
        }
        const int rc = DDS_XMLObject_evaluate_expression(symbol->owner, &c->value, c->valueText.c_str(), finalPass,
                                                         symbol->line, ctx);
        return rc == 0 ? Settle::Done : (finalPass ? Settle::Fatal : Settle::Skip);
    }
    return patchType(symbol, reinterpret_cast<DDS_XMLTypeObject *>(found), types) ? Settle::Done : Settle::Fatal;
}

// Whether a member-type entry's slot lies behind an indirection: a pointer,
// an optional struct or value-type member, or a sequence on the way to it.
// A union's members are all optional to the factory, yet each case is held
// by value.
bool reachedIndirectly(const DDS_XMLSymbol *symbol) {
    // A base type is part of the derived type itself, so it always counts as held by value.
    if (symbol->kind != DDS_XML_SYMBOL_MEMBER_TYPE) {
        return false;
    }
    const DDS_TypeCode *tc = reinterpret_cast<const DDS_XMLTypeObject *>(symbol->owner)->typeCode;
    const DDS_TypeCode *shape = nullptr;
    if (kindOf(tc) == DDS_TK_ALIAS) {
        if (tc->is_pointer) {
            return true;
        }
        shape = tc->content_type;
    } else {
        // The index is not checked here: callers must first have found a slot for the entry with
        // typeSlot, which rejects an index out of range.
        const DDS_TypeCode_Member &m = tc->members[symbol->memberIndex];
        if (m.is_pointer || (kindOf(tc) != DDS_TK_UNION && m.flags == DDS_TYPECODE_MEMBER_OPTIONAL)) {
            return true;
        }
        shape = m.type;
    }
    // A member is its element, a sequence of it, or an array of either.
    if (shape != nullptr && kindOf(shape) == DDS_TK_ARRAY) {
        shape = shape->content_type;
    }
    // A sequence breaks the containment but an array does not: a struct may hold a sequence of
    // itself, not an array of two of itself.
    return shape != nullptr && kindOf(shape) == DDS_TK_SEQUENCE;
}

// Whether the edges (an owner holds the types it names by value) close a
// cycle.
bool closesCycle(const std::map<DDS_XMLObject *, std::vector<DDS_XMLObject *>> &byValue) {
    // Open marks a node on the current path, Done one whose edges were all followed without
    // finding a cycle.
    enum Mark { Unseen, Open, Done };
    std::map<DDS_XMLObject *, Mark> marks;
    // A std::function, because the lambda has to name itself to recurse.
    std::function<bool(DDS_XMLObject *)> visit = [&](DDS_XMLObject *node) {
        Mark &mark = marks[node];
        if (mark != Unseen) {
            // Meeting an Open node means the path has come back to itself. A Done node is merely
            // shared, as when A and B both hold C, and is not walked again.
            return mark == Open;
        }
        mark = Open;
        const auto edges = byValue.find(node);
        if (edges != byValue.end()) {
            for (DDS_XMLObject *next : edges->second) {
                if (visit(next)) {
                    return true;
                }
            }
        }
        marks[node] = Done;
        return false;
    };
    // A start from one owner may not reach the others, so each is tried; those already walked
    // return at once.
    for (const auto &entry : byValue) {
        if (visit(entry.first)) {
            return true;
        }
    }
    return false;
}

// None leaves the waiting entries as they were, for the final pass to report. Done means at least
// one entry was linked and removed, and Fatal that the error has been logged.
enum class Linked { None, Done, Fatal };

// Types that wait only on each other (or on themselves): when every cycle
// among them passes through an indirection, each waiting entry's slot is
// pointed at the record it names, closing the cycles, and each owner's type
// code is replaced by a copy of that graph, in which the copy of a type
// refers back to itself. The slots are then given back their placeholder,
// so the old records hold no reference to each other when they go.
// None when the waiting types hold each other by value: the caller
// reports them.
Linked linkRecursiveTypes(DDS_XMLTypes *types) {
    static const char *const METHOD_NAME = "DDS_XMLTypes_on_end_tag";
    struct Link {
        DDS_XMLSymbol *symbol;
        DDS_XMLTypeObject *found;
        DDS_TypeCode **slot;
    };
    // The work goes in two steps: every entry is checked first, with no type code changed, and
    // slots are touched only after all have passed. For A with a pointer to B, and B with a
    // sequence of A, there are two links and no by-value edge, so both can be linked.
    std::vector<Link> links;
    std::map<DDS_XMLObject *, std::vector<DDS_XMLObject *>> byValue;
    for (DDS_XMLSymbol *symbol : types->unresolved) {
        // Expressions, constant types and discriminators cannot form such a cycle. They stay in
        // the list, and resolve tries them again after the linking.
        if (symbol->kind != DDS_XML_SYMBOL_MEMBER_TYPE && symbol->kind != DDS_XML_SYMBOL_BASE_TYPE) {
            continue;
        }
        DDS_XMLObject *found = OVXXMLObject_lookUp(symbol->owner, symbol->text.c_str());
        if (found == nullptr || !DDS_XMLTypeObject_isTypeTag(OVXXMLObject_getTagName(found))) {
            return Linked::None;
        }
        if (!DDS_XMLTypeCode_validateSymbol(symbol->kind, symbol->owner, found, symbol->text.c_str(), symbol->line)) {
            return Linked::Fatal;
        }
        auto *target = reinterpret_cast<DDS_XMLTypeObject *>(found);
        DDS_TypeCode **slot = typeSlot(symbol);
        // The slot must still hold the shared placeholder itself, because that is what is put back
        // into it after the copying.
        if (target->typeCode == nullptr || slot == nullptr || *slot != DDS_XMLTypeCode_unresolvedType()) {
            return Linked::None;
        }
        links.push_back({symbol, target, slot});
        if (!reachedIndirectly(symbol)) {
            byValue[symbol->owner].push_back(found);
        }
    }
    // Without any link there is no progress to report. Returning Done here would make resolve loop
    // for ever.
    if (links.empty() || closesCycle(byValue)) {
        return Linked::None;
    }
    // Nothing below may fail between linking the slots and giving them back.
    std::vector<DDS_XMLTypeObject *> owners;
    std::vector<DDS_TypeCode *> copies;
    // Reserving for the largest possible count keeps the push_back calls below from allocating. An
    // exception there would leave the old records pointing at each other.
    owners.reserve(links.size());
    copies.reserve(links.size());
    for (const Link &link : links) {
        *link.slot = link.found->typeCode;
        takeIds(link.symbol, link.found);
        auto *owner = reinterpret_cast<DDS_XMLTypeObject *>(link.symbol->owner);
        // A type with several waiting members has a link for each but must be cloned and replaced
        // only once.
        if (std::find(owners.begin(), owners.end(), owner) == owners.end()) {
            owners.push_back(owner);
        }
    }
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    // Cloning starts after every slot is linked, so that each copy is made from the complete
    // graph.
    for (DDS_XMLTypeObject *owner : owners) {
        DDS_TypeCode *copy = DDS_TypeCodeFactory_clone_tc(factory(), owner->typeCode, &ex);
        // A failure does not return yet: the slots have to be given back first. The shorter list
        // of copies then shows that something went wrong.
        if (copy == nullptr) {
            break;
        }
        copies.push_back(copy);
    }
    for (const Link &link : links) {
        *link.slot = const_cast<DDS_TypeCode *>(DDS_XMLTypeCode_unresolvedType());
    }
    // All owners are replaced or none: the copies already made are deleted and the old type codes
    // stay in use.
    if (copies.size() != owners.size()) {
        for (DDS_TypeCode *copy : copies) {
            DDS_TypeCodeFactory_delete_tc(factory(), copy, &ex);
        }
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "typecode");
        return Linked::Fatal;
    }
    // The old type codes can be deleted one by one because their slots hold the placeholder again;
    // otherwise deleting one could reach into the next. The slots in links are dangling from here
    // on.
    for (std::size_t i = 0; i < owners.size(); ++i) {
        DDS_TypeCodeFactory_delete_tc(factory(), owners[i]->typeCode, &ex);
        owners[i]->typeCode = copies[i];
    }
    for (const Link &link : links) {
        // The search cannot miss, since each link came from this list and appears in it once.
        types->unresolved.erase(std::find(types->unresolved.begin(), types->unresolved.end(), link.symbol));
        OVXOsapiHeap_delete(link.symbol);
    }
    return Linked::Done;
}

// Settles the entries of a types element, newest first, pass after pass
// while a pass makes progress; types that wait on each other through
// indirections are then linked; a last pass reports what is left.
void resolve(DDS_XMLTypes *types, OVXXMLContext *ctx) {
    // The loop ends because each round either removes an entry or leads to the final pass, after
    // which it stops.
    bool finalPass = false;
    while (!types->unresolved.empty()) {
        bool progress = false;
        // Going backwards keeps the remaining indexes valid when an entry is erased. It also suits
        // chains: if A waits for B and B, read later, waits for the finished C, then B is settled
        // first and A in the same pass.
        for (std::size_t i = types->unresolved.size(); i-- > 0;) {
            DDS_XMLSymbol *symbol = types->unresolved[i];
            const Settle result = settle(symbol, finalPass, types, ctx);
            // One fatal entry gives up the rest. The error flag in the context is what tells the
            // parser that the document failed.
            if (result == Settle::Fatal) {
                ctx->error = 1;
                freeSymbols(types);
                return;
            }
            if (result == Settle::Done) {
                types->unresolved.erase(types->unresolved.begin() + static_cast<std::ptrdiff_t>(i));
                OVXOsapiHeap_delete(symbol);
                progress = true;
            }
        }
        if (finalPass) {
            break;
        }
        if (!progress) {
            // Tried only after a pass that settled nothing. After a successful link the ordinary
            // passes go on, because other entries may have been waiting for the types just linked.
            const Linked linked = linkRecursiveTypes(types);
            if (linked == Linked::Fatal) {
                ctx->error = 1;
                freeSymbols(types);
                return;
            }
            finalPass = linked == Linked::None;
        }
    }
    if (types->unresolved.empty()) {
        return;
    }
    // What is left waits on types that wait on it in turn: types that
    // contain each other by value cannot be built.
    std::set<std::string> names;
    // The set sorts the names and drops repeats. If A waits for B and B for A, the four insertions
    // leave two names and the message lists 'A', 'B'.
    for (DDS_XMLSymbol *symbol : types->unresolved) {
        names.insert(symbol->owner->name != nullptr ? symbol->owner->name : "");
        names.insert(symbol->text);
    }
    std::string list;
    for (const std::string &n : names) {
        list += list.empty() ? "'" : ", '";
        list += n;
        list += '\'';
    }
    DDS_XMLLog_errorI("DDS_XMLTypes_on_end_tag",
                      "Parse error at line %d: types %s cannot be resolved: they contain each other",
                      static_cast<int>(types->unresolved.front()->line), list.c_str());
    ctx->error = 1;
    freeSymbols(types);
}

// ---- Types container -----------------------------------------------------------

DDS_XMLObject *typesNew(const DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr,
                        OVXXMLContext *ctx) {
    auto *self = OVXOsapiHeap_new<DDS_XMLTypes>("DDS_XMLTypes");
    if (self == nullptr ||
        !OVXXMLObject_initialize(&self->base, cls, parent, DDS_XMLAttributeI(attr, "name"), nullptr)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, "DDS_XMLTypes_new", OVX_LOG_INIT_FAILURE_s, "XML types object");
        OVXOsapiHeap_delete(self);
        ctx->error = 1;
        return nullptr;
    }
    return &self->base;
}

void typesEnd(DDS_XMLObject *object, const char *tag, const char *, OVXXMLContext *ctx) {
    // Resolution has to wait for the end of the container, since a definition may name one that
    // comes after it. End tags of other elements are ignored.
    if (!DDS_XMLTag_equalsIgnoringCaseI(tag, "types") && !DDS_XMLTag_equalsIgnoringCaseI(tag, "type_library")) {
        return;
    }
    resolve(reinterpret_cast<DDS_XMLTypes *>(object), ctx);
}

void typesDelete(DDS_XMLObject *object) {
    auto *self = reinterpret_cast<DDS_XMLTypes *>(object);
    freeSymbols(self);
    // Enums keep a pointer back to this container. It is cleared before the record goes, and
    // before finalizing, so that no enum follows it into freed memory.
    for (DDS_XMLTypeObject *e : self->enums) {
        e->enumList = nullptr;
    }
    OVXXMLObject_finalize(&self->base);
    OVXOsapiHeap_delete(self);
}

// ---- Modules -----------------------------------------------------------------------

DDS_XMLObject *moduleNew(const DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr,
                         OVXXMLContext *ctx) {
    const char *what = "XML module object";
    auto *self = OVXOsapiHeap_new<DDS_XMLModule>("DDS_XMLModule");
    if (self == nullptr ||
        !OVXXMLObject_initialize(&self->base, cls, parent, DDS_XMLAttributeI(attr, "name"), nullptr)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, what, OVX_LOG_INIT_FAILURE_s, what);
        OVXOsapiHeap_delete(self);
        ctx->error = 1;
        return nullptr;
    }
    // Settings are inherited from the directly enclosing module; under any other parent there is
    // nothing to inherit and the defaults apply.
    DDS_XMLModule *outer =
        DDS_XMLObject_tagEqualsIgnoringCaseI(parent, "module") ? reinterpret_cast<DDS_XMLModule *>(parent) : nullptr;
    bool ok = true;
    // 0 stands for sequential and 1 for hash, in either letter case. A module without the
    // attribute takes the outer module's value, so one inside a hash module is hash as well.
    if (const char *autoid = DDS_XMLAttributeI(attr, "autoid"); autoid != nullptr) {
        if (strcasecmp(autoid, "sequential") == 0) {
            self->autoid = 0;
        } else if (strcasecmp(autoid, "hash") == 0) {
            self->autoid = 1;
        } else {
            DDS_XMLLog_parseErrorI(ctx, what, "expected values: 'sequential' or 'hash'");
            ok = false;
        }
    } else {
        self->autoid = outer != nullptr ? outer->autoid : 0;
    }
    ok = ok && DDS_XMLModule_parseAnnotationFlags(outer, attr, nullptr, &self->flags, ctx);
    if (ok) {
        // The annotation parser may set more flags than a module passes on, so the others are
        // dropped. This comes before the next call, which needs the flat data flag.
        self->flags &= DDS_TK_FLAG_FLAT_DATA | DDS_TK_FLAG_SHMEM_REF;
        self->dataRepresentationMask =
            DDS_XMLModule_parseDataRepresentationMask(outer, (self->flags & DDS_TK_FLAG_FLAT_DATA) != 0, attr, ctx);
        // A mask of zero is the failure result, not an empty choice.
        ok = self->dataRepresentationMask != 0;
    }
    if (!ok) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, what, OVX_LOG_INIT_FAILURE_s, what);
        // The base was initialized above, so it must be finalized before the record is freed,
        // unlike in the first failure branch.
        OVXXMLObject_finalize(&self->base);
        OVXOsapiHeap_delete(self);
        ctx->error = 1;
        return nullptr;
    }
    return &self->base;
}

// ---- Constants ------------------------------------------------------------------------

struct ConstType {
    // Compared exactly, including letter case, with the type attribute of a constant.
    const char *name;
    DDS_TCKind kind;
};

// Maps a type name to the kind its value is computed in: unsigned or signed 64-bit, or double. The
// width is dropped, so "uint8" and "uint64" are treated alike. A name not listed, such as a string
// type, leaves the constant without a numeric value.
constexpr ConstType kConstTypes[] = {
    {"boolean", DDS_TK_ULONGLONG},
    {"octet", DDS_TK_ULONGLONG},
    {"byte", DDS_TK_ULONGLONG},
    {"uint8", DDS_TK_ULONGLONG},
    {"unsignedShort", DDS_TK_ULONGLONG},
    {"uint16", DDS_TK_ULONGLONG},
    {"unsignedLong", DDS_TK_ULONGLONG},
    {"uint32", DDS_TK_ULONGLONG},
    {"unsignedLongLong", DDS_TK_ULONGLONG},
    {"uint64", DDS_TK_ULONGLONG},
    {"char", DDS_TK_LONGLONG},
    {"char8", DDS_TK_LONGLONG},
    {"int8", DDS_TK_LONGLONG},
    {"short", DDS_TK_LONGLONG},
    {"int16", DDS_TK_LONGLONG},
    {"wchar", DDS_TK_LONGLONG},
    {"char16", DDS_TK_LONGLONG},
    {"char32", DDS_TK_LONGLONG},
    {"long", DDS_TK_LONGLONG},
    {"int32", DDS_TK_LONGLONG},
    {"longLong", DDS_TK_LONGLONG},
    {"int64", DDS_TK_LONGLONG},
    {"float", DDS_TK_DOUBLE},
    {"float32", DDS_TK_DOUBLE},
    {"double", DDS_TK_DOUBLE},
    {"float64", DDS_TK_DOUBLE},
};

// For failures after the base has been initialized. It returns null so that callers can log, clean
// up and leave in one statement.
DDS_XMLObject *constFail(DDS_XMLConst *self, OVXXMLContext *ctx) {
    DDSLog_exception(DDS_SUBMODULE_MASK_XML, "DDS_XMLConst_new", OVX_LOG_INIT_FAILURE_s, "XML const object");
    DDS_XMLObject_deleteRecordI<DDS_XMLConst>(&self->base);
    ctx->error = 1;
    return nullptr;
}

DDS_XMLObject *constNew(const DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr,
                        OVXXMLContext *ctx) {
    static const char *const METHOD_NAME = "DDS_XMLConst_new";
    auto *self = OVXOsapiHeap_new<DDS_XMLConst>("DDS_XMLConst");
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(DDS_XMLConst)));
        ctx->error = 1;
        return nullptr;
    }
    if (!OVXXMLObject_initialize(&self->base, cls, parent, DDS_XMLAttributeI(attr, "name"), nullptr)) {
        OVXOsapiHeap_delete(self);
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVX_LOG_INIT_FAILURE_s, "XML const object");
        ctx->error = 1;
        return nullptr;
    }
    if (!DDS_XMLObject_checkUniqueNameI(&self->base, ctx)) {
        return constFail(self, ctx);
    }
    const char *value = DDS_XMLAttributeI(attr, "value");
    if (value == nullptr) {
        DDS_XMLLog_requiredAttributeI(ctx, METHOD_NAME, "expression");
        return constFail(self, ctx);
    }
    // The text is kept because the value may have to be computed later, when the constant's type
    // becomes known.
    self->valueText = value;
    const char *type = DDS_XMLAttributeI(attr, "type");
    if (type == nullptr) {
        DDS_XMLLog_requiredAttributeI(ctx, METHOD_NAME, "type");
        return constFail(self, ctx);
    }
    self->typeText = type;
    // A starting kind for types not in the table; a match below or the validation of a named type
    // replaces it.
    self->value.kind = DDS_TK_LONGLONG;
    for (const ConstType &t : kConstTypes) {
        if (std::strcmp(t.name, type) == 0) {
            self->numeric = true;
            self->value.kind = t.kind;
        }
    }
    if (std::strcmp(type, "nonBasic") == 0) {
        const char *nonBasic = DDS_XMLAttributeI(attr, "nonBasicTypeName");
        if (nonBasic == nullptr) {
            DDS_XMLLog_requiredAttributeI(ctx, METHOD_NAME, "nonBasicTypeName");
            return constFail(self, ctx);
        }
        self->hasNonBasicTypeName = true;
        self->nonBasicTypeName = nonBasic;
        // A named type that is missing or incomplete may yet be completed by later definitions, so
        // this is no error here. The constant is returned without a value, and settle evaluates it
        // once the type is known.
        DDS_XMLObject *found = OVXXMLObject_lookUp(&self->base, nonBasic);
        if (found == nullptr ||
            (DDS_XMLTypeObject_isTypeTag(OVXXMLObject_getTagName(found)) &&
             DDS_TypeCode_has_unresolved_symbols(reinterpret_cast<DDS_XMLTypeObject *>(found)->typeCode))) {
            self->numeric = false;
            if (!DDS_XMLTypes_addSymbolI(&self->base, DDS_XML_SYMBOL_CONST_TYPE, nonBasic, ctx, METHOD_NAME)) {
                return constFail(self, ctx);
            }
            return &self->base;
        }
        // Besides checking the type, this sets numeric and the value's kind, which the evaluation
        // below depends on.
        if (!DDS_XMLConst_validateConstTypeSymbol(self, found, nonBasic, ctx->line)) {
            return constFail(self, ctx);
        }
    }
    // Constants that are not numeric, such as strings, keep just their text.
    if (!self->numeric) {
        return &self->base;
    }
    const int rc = DDS_XMLObject_evaluate_expression(&self->base, &self->value, value, false, ctx->line, ctx);
    // A name in the expression has no value yet, as when B = A + 1 comes before A. The expression
    // is queued and evaluated again when the types element ends.
    if (rc == DDS_XML_EXPRESSION_UNRESOLVED) {
        if (!DDS_XMLTypes_addSymbolI(&self->base, DDS_XML_SYMBOL_EXPRESSION, value, ctx, METHOD_NAME)) {
            return constFail(self, ctx);
        }
        return &self->base;
    }
    // Any other failure cannot be cured by later definitions, so the constant is rejected now.
    if (rc != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVX_LOG_ANY_s, "error evaluating const expression");
        return constFail(self, ctx);
    }
    return &self->base;
}

// ---- Include files -------------------------------------------------------------

bool fileExists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

DDS_XMLObject *includeNew(const DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr,
                          OVXXMLContext *ctx) {
    static const char *const METHOD_NAME = "DDS_XMLInclude_new";
    auto *self = OVXOsapiHeap_new<DDS_XMLInclude>("DDS_XMLInclude");
    if (self == nullptr ||
        !OVXXMLObject_initialize(&self->base, cls, parent, DDS_XMLAttributeI(attr, "name"), nullptr)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVX_LOG_FAILED_TO_INITIALIZE_TEMPLATE,
                         "XML include object");
        OVXOsapiHeap_delete(self);
        ctx->error = 1;
        return nullptr;
    }
    // Shared by the failures after initialization; the message is logged by each caller, since the
    // reasons differ.
    auto fail = [&]() -> DDS_XMLObject * {
        DDS_XMLObject_deleteRecordI<DDS_XMLInclude>(&self->base);
        ctx->error = 1;
        return nullptr;
    };
    const char *file = DDS_XMLAttributeI(attr, "file");
    if (file == nullptr) {
        DDS_XMLLog_errorI(METHOD_NAME, "Parse error at line %d: Attribute '%s' is required",
                          static_cast<int>(ctx->line), "file");
        return fail();
    }
    self->fileName = file;
    // These are the parameters of the parser that built the classes, not a private copy, so the
    // change of directory made further down is seen by every class that shares them.
    auto *params = static_cast<DDS_XMLTypeCodeParserParams *>(cls->userData);

    std::string resolved;
    // A relative name is first tried beside the including file, then in each include directory in
    // order, and last as written, relative to the working directory. An absolute name skips both
    // searches.
    if (params->currentDirectory[0] != '\0' && file[0] != '/') {
        const std::string candidate = std::string(params->currentDirectory) + file;
        if (candidate.size() >= DDS_XML_PATH_MAX) {
            DDS_XMLLog_warnI(METHOD_NAME, "Failed to get resolved path for file '%s'.", file);
        } else if (fileExists(candidate)) {
            resolved = candidate;
        }
    }
    for (const char **dir = params->includeDirectories;
         resolved.empty() && file[0] != '/' && dir != nullptr && *dir != nullptr; ++dir) {
        const std::string candidate = std::string(*dir) + "/" + file;
        // Equal length is already too much, because the terminating null needs a place. A path
        // that is too long is skipped with a warning and the search goes on.
        if (candidate.size() >= DDS_XML_PATH_MAX) {
            DDS_XMLLog_warnI(
                METHOD_NAME,
                "Failed to get resolved path for file '%s' with include path '%s' (path too long, should be "
                "less than %d bytes)",
                file, *dir, DDS_XML_PATH_MAX);
        } else if (fileExists(candidate)) {
            resolved = candidate;
        }
    }
    if (resolved.empty()) {
        resolved = file;
    }
    if (DDS_XMLFile_checkI(resolved.c_str(), METHOD_NAME, true) != DDS_XMLFileState::Readable) {
        DDS_XMLLog_errorI(METHOD_NAME, "Parse error at line %d: cannot read include file '%s'",
                          static_cast<int>(ctx->line), resolved.c_str());
        return fail();
    }
    if (DDS_XMLFileInfoList *files = params->fileInfoList; files != nullptr) {
        bool alreadyListed = false;
        // The file is listed before it is parsed, so that a file including itself, directly or
        // through others, finds its own entry and stops.
        if (DDS_XMLFileInfoList_assertFile(files, &alreadyListed, resolved.c_str()) == nullptr) {
            DDS_XMLLog_errorI(METHOD_NAME, "Parse error at line %d: Failed to assert file '%s' in file info list",
                              static_cast<int>(ctx->line), resolved.c_str());
            return fail();
        }
        // Read already in this load (this very file, or one that includes
        // it, when the includes go round): nothing more to add.
        if (alreadyListed) {
            // The include element still succeeds, since its definitions came in with the first
            // reading.
            return &self->base;
        }
    }
    char savedDirectory[DDS_XML_PATH_MAX];
    // The directory is changed for the nested parse and must be put back, or later includes in
    // this file would be searched beside the included one. It has to be set before the nested
    // parser is created, because that copies the parameters.
    std::memcpy(savedDirectory, params->currentDirectory, sizeof(savedDirectory));
    const std::string directory = DDS_XMLPath_directoryI(resolved);
    std::snprintf(params->currentDirectory, sizeof(params->currentDirectory), "%s", directory.c_str());

    DDS_XMLTypeCodeParser *nested = DDS_XMLTypeCodeParser_new_w_include_class_info(params);
    DDS_XMLObject *root = nullptr;
    if (nested == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVX_LOG_FAILED_TO_CREATE_TEMPLATE,
                         "XML type definition parser");
    } else {
        // The included definitions join the element that holds the include.
        const DDS_Long line = ctx->line;
        root = DDS_XMLTypeCodeParser_parseIncludedFile(nested, resolved.c_str(), parent, ctx);
        // The nested parse shares this context and moves its line number. Restoring it makes later
        // messages point into the including file again.
        ctx->line = line;
        DDS_XMLTypeCodeParser_delete(nested);
    }
    // Put back before the result is looked at, so that the failure path restores the directory
    // too.
    std::memcpy(params->currentDirectory, savedDirectory, sizeof(savedDirectory));
    if (root == nullptr) {
        DDS_XMLLog_errorI(METHOD_NAME, "Error in include file '%s' at line %d", resolved.c_str(),
                          static_cast<int>(ctx->line));
        return fail();
    }
    return &self->base;
}

}  // namespace

// ---- Shared pieces ----------------------------------------------------------------

namespace {

// A static record, shared by pointer wherever it stands (never copied or
// deleted), so that it costs no allocation.
char g_unresolvedName[] = "OVX_UnresolvedType";
// The member exists so that the placeholder is a struct with one ordinary long member rather than
// an empty one.
char g_dummyName[] = "dummy";
DDS_TypeCode_Member g_unresolvedMember = {
    g_dummyName, 0, 0,       DDS_TYPECODE_NOT_BITFIELD,    &DDS_g_tc_long,    0,
    0,           0, nullptr, DDS_TYPECODE_MEMBER_REQUIRED, DDS_PUBLIC_MEMBER, OVXXCDR_TYPECODE_ANNOTATIONS_INITIALIZER};
// Recognised in two ways, which must both keep working: by address when linking recursive types,
// and by name when searching a type code. A changed name must be changed in holdsPlaceholder too.
DDS_TypeCode g_unresolvedType = {DDS_TK_STRUCT,
                                 0,
                                 -1,
                                 g_unresolvedName,
                                 nullptr,
                                 0,
                                 0,
                                 nullptr,
                                 1,
                                 &g_unresolvedMember,
                                 0,
                                 OVXXCDR_TYPECODE_ANNOTATIONS_INITIALIZER,
                                 0,
                                 nullptr,
                                 nullptr,
                                 0,
                                 0};

}  // namespace

// Returned as const because all waiting slots share this one record; a write through any of them
// would change it for every type.
const DDS_TypeCode *DDS_XMLTypeCode_unresolvedType() { return &g_unresolvedType; }

namespace {

// The aggregates on the current path of a walk, innermost first: a
// recursive type reaches itself again. Kept on the stack, so that a walk
// allocates nothing.
struct Visiting {
    // Each record lives in the stack frame of the call that entered the aggregate, so the chain is
    // valid only while that call runs.
    const DDS_TypeCode *tc;
    const Visiting *up;
};

bool onPath(const DDS_TypeCode *tc, const Visiting *path) {
    for (; path != nullptr; path = path->up) {
        if (path->tc == tc) {
            return true;
        }
    }
    return false;
}

// Whether the placeholder stands anywhere in tc.
bool holdsPlaceholder(const DDS_TypeCode *tc, const Visiting *path) {
    // Sequences, arrays and aliases have one content type and are followed in the loop; recursion
    // is needed only for aggregates, which can have several types to search.
    while (tc != nullptr) {
        switch (kindOf(tc)) {
            case DDS_TK_STRUCT:
            case DDS_TK_UNION:
            case DDS_TK_VALUE: {
                // Compared by name, so a copy of the placeholder is found as well as the shared
                // record.
                if (tc->name != nullptr && std::strcmp(tc->name, "OVX_UnresolvedType") == 0) {
                    return true;
                }
                // This type is already being searched further out, so going in again would not
                // end. False here means "nothing new on this branch", and the outer call still
                // checks the remaining members.
                if (onPath(tc, path)) {
                    return false;
                }
                const Visiting here{tc, path};
                // For a value type the content type is its base, which may be waiting even when
                // all of its own members are complete.
                if (kindOf(tc) == DDS_TK_VALUE && holdsPlaceholder(tc->content_type, &here)) {
                    return true;
                }
                for (DDS_UnsignedLong i = 0; i < tc->member_count; ++i) {
                    if (holdsPlaceholder(tc->members[i].type, &here)) {
                        return true;
                    }
                }
                return false;
            }
            case DDS_TK_SEQUENCE:
            case DDS_TK_ARRAY:
            case DDS_TK_ALIAS:
                tc = tc->content_type;
                break;
            default:
                return false;
        }
    }
    return false;
}

}  // namespace

extern "C" DDS_C_API DDS_Boolean DDS_TypeCode_has_unresolved_symbols(const DDS_TypeCode *self) {
    // A null type code counts as having nothing unresolved.
    return holdsPlaceholder(self, nullptr) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

bool DDS_XMLConst_validateConstTypeSymbol(DDS_XMLConst *self, DDS_XMLObject *found, const char *name, DDS_Long line) {
    static const char *const METHOD_NAME = "DDS_XMLConst_validateConstTypeSymbol";
    // The tag is checked before the cast below, which is valid only for objects that carry a type
    // code.
    if (!DDS_XMLObject_tagEqualsIgnoringCaseI(found, "typedef") &&
        !DDS_XMLObject_tagEqualsIgnoringCaseI(found, "enum")) {
        DDS_XMLLog_errorI(METHOD_NAME, "At Line: %d. Type '%s' with tag name '%s' is not a typedef or enum.",
                          static_cast<int>(line), name, OVXXMLObject_getTagName(found));
        return false;
    }
    const DDS_TypeCode *tc = reinterpret_cast<DDS_XMLTypeObject *>(found)->typeCode;
    // The kind is taken from the end of the alias chain: a typedef of a typedef of long is handled
    // as long. A chain ending in null falls to the error case.
    while (tc != nullptr && kindOf(tc) == DDS_TK_ALIAS) {
        tc = tc->content_type;
    }
    switch (tc != nullptr ? kindOf(tc) : DDS_TK_NULL) {
        // Characters and enums are computed as signed, while booleans and octets in the next group
        // are unsigned, in line with the table used for basic types.
        case DDS_TK_SHORT:
        case DDS_TK_LONG:
        case DDS_TK_CHAR:
        case DDS_TK_INT8:
        case DDS_TK_ENUM:
        case DDS_TK_WCHAR:
        case DDS_TK_LONGLONG:
            self->numeric = true;
            self->value.kind = DDS_TK_LONGLONG;
            return true;
        case DDS_TK_USHORT:
        case DDS_TK_ULONG:
        case DDS_TK_BOOLEAN:
        case DDS_TK_OCTET:
        case DDS_TK_UINT8:
        case DDS_TK_ULONGLONG:
            self->numeric = true;
            self->value.kind = DDS_TK_ULONGLONG;
            return true;
        case DDS_TK_FLOAT:
        case DDS_TK_DOUBLE:
            self->numeric = true;
            self->value.kind = DDS_TK_DOUBLE;
            return true;
        // Valid types for a constant, but without a computed value: the constant keeps its text
        // alone.
        case DDS_TK_STRING:
        case DDS_TK_WSTRING:
        case DDS_TK_LONGDOUBLE:
            self->numeric = false;
            return true;
        default:
            DDS_XMLLog_errorI(METHOD_NAME, "At Line: %d. Resolved constant type '%s' is not a primitive or enum.",
                              static_cast<int>(line), name);
            return false;
    }
}

DDS_XMLTypes *DDS_XMLTypes_getEnumList(DDS_XMLObject *object) {
    // The search begins at the object itself and moves outwards. It ends at the first types
    // element, or at the dds element with the container that element keeps for definitions outside
    // any types element.
    for (DDS_XMLObject *o = object; o != nullptr; o = o->parent) {
        if (DDS_XMLObject_tagEqualsIgnoringCaseI(o, "types")) {
            return reinterpret_cast<DDS_XMLTypes *>(o);
        }
        if (DDS_XMLObject_tagEqualsIgnoringCaseI(o, "dds")) {
            return reinterpret_cast<DDS_XMLDds *>(o)->detached;
        }
    }
    return nullptr;
}

DDS_XMLTypes *DDS_XMLTypes_getUnresolvedSymbolsList(DDS_XMLObject *object) {
    for (DDS_XMLObject *o = object; o != nullptr; o = o->parent) {
        // Unlike the enum search, this one also stops at a type_library. An object in such a
        // library thus queues its symbols there, and they are settled when that element ends.
        if (DDS_XMLObject_tagEqualsIgnoringCaseI(o, "types") ||
            DDS_XMLObject_tagEqualsIgnoringCaseI(o, "type_library")) {
            return reinterpret_cast<DDS_XMLTypes *>(o);
        }
        if (DDS_XMLObject_tagEqualsIgnoringCaseI(o, "dds")) {
            return reinterpret_cast<DDS_XMLDds *>(o)->detached;
        }
    }
    return nullptr;
}

bool DDS_XMLTypes_addSymbolI(DDS_XMLObject *owner, DDS_XMLSymbolKind kind, const std::string &text, OVXXMLContext *ctx,
                             const char *method, DDS_TCKind tcKind, DDS_Long memberIndex, DDS_Long dimensionIndex,
                             DDS_Long labelIndex) {
    DDS_XMLTypes *types = DDS_XMLTypes_getUnresolvedSymbolsList(owner);
    // With no container around the owner nothing would ever settle the entry, so the name is an
    // error straight away.
    if (types == nullptr) {
        DDS_XMLLog_parseErrorI(ctx, method, "'%s' cannot be resolved here", text.c_str());
        return false;
    }
    auto *symbol = OVXOsapiHeap_new<DDS_XMLSymbol>("DDS_XMLSymbol");
    if (symbol == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, method, OVX_LOG_CREATION_FAILURE_s, "symbol");
        ctx->error = 1;
        return false;
    }
    // Copying the text and growing the list can both throw. Until push_back has succeeded the list
    // does not own the symbol, so it is deleted here before the exception travels on.
    try {
        symbol->text = text;
        symbol->kind = kind;
        symbol->owner = owner;
        // The line is recorded now because the entry is settled at the end of the container, when
        // the context has moved on.
        symbol->line = ctx->line;
        symbol->tcKind = tcKind;
        symbol->memberIndex = memberIndex;
        symbol->dimensionIndex = dimensionIndex;
        symbol->labelIndex = labelIndex;
        symbol->resolved = nullptr;
        types->unresolved.push_back(symbol);
    } catch (...) {
        OVXOsapiHeap_delete(symbol);
        throw;
    }
    return true;
}

bool DDS_XMLTypeClasses_create(DDS_XMLExtensionClass **classes, DDS_XMLTypeCodeParserParams *params, bool withSave,
                               bool typesOnly) {
    // Passed to the type and constant classes; the types and module classes take a fixed 1 and
    // include a fixed 0.
    const DDS_Boolean typeFlag = typesOnly ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    int n = 0;
    // The array must have room for ten classes and the closing null. Each class keeps params as
    // user data, so that structure must outlive them, and the tags must match those the parser's
    // deletion unregisters.
    classes[n++] = DDS_XMLExtensionClass_newI("types", params, 1, 1, "OVXTypes", nothingStart, typesEnd, typesNew,
                                              typesDelete, withSave ? DDS_XMLTypes_save : nullptr);
    classes[n++] =
        DDS_XMLExtensionClass_newI("module", params, 1, 0, nullptr, nothingStart, nothingEnd, moduleNew,
                                   DDS_XMLObject_deleteRecordI<DDS_XMLModule>, withSave ? DDS_XMLModule_save : nullptr);
    classes[n++] = DDS_XMLTypeObject_createClassI("enum", params, typeFlag, withSave);
    classes[n++] = DDS_XMLTypeObject_createClassI("bitset", params, typeFlag, withSave);
    classes[n++] = DDS_XMLTypeObject_createClassI("struct", params, typeFlag, withSave);
    classes[n++] = DDS_XMLTypeObject_createClassI("valuetype", params, typeFlag, withSave);
    classes[n++] = DDS_XMLTypeObject_createClassI("union", params, typeFlag, withSave);
    classes[n++] = DDS_XMLTypeObject_createClassI("typedef", params, typeFlag, withSave);
    classes[n++] =
        DDS_XMLExtensionClass_newI("const", params, typeFlag, 0, nullptr, nothingStart, nothingEnd, constNew,
                                   DDS_XMLObject_deleteRecordI<DDS_XMLConst>, withSave ? DDS_XMLConst_save : nullptr);
    classes[n++] = DDS_XMLExtensionClass_newI("include", params, 0, 0, nullptr, nothingStart, nothingEnd, includeNew,
                                              DDS_XMLObject_deleteRecordI<DDS_XMLInclude>,
                                              withSave ? DDS_XMLInclude_save : nullptr);
    classes[n] = nullptr;
    bool ok = true;
    // Results are checked together at the end, so a null may stand between valid classes until
    // then.
    for (int i = 0; i < n; ++i) {
        ok = ok && classes[i] != nullptr;
    }
    // All or nothing: the classes that were made are deleted and each entry is set to null, so the
    // caller has nothing to clean up.
    if (!ok) {
        for (int i = 0; i < n; ++i) {
            if (classes[i] != nullptr) {
                OVXXMLExtensionClass_delete(classes[i]);
            }
            classes[i] = nullptr;
        }
    }
    return ok;
}

DDS_XMLObject *DDS_XMLTypes_newI(const DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr,
                                 OVXXMLContext *ctx) {
    // Gives code outside the anonymous namespace the same construction the types element uses.
    return typesNew(cls, parent, attr, ctx);
}

DDS_XMLTypes *DDS_XMLTypes_newDetachedI() {
    auto *self = OVXOsapiHeap_new<DDS_XMLTypes>("DDS_XMLTypes");
    if (self != nullptr) {
        // This container belongs to no element, so its base is zeroed instead of initialized. For
        // that reason it must be deleted with DDS_XMLTypes_deleteDetachedI and not with
        // typesDelete, which finalizes the base.
        std::memset(&self->base, 0, sizeof(self->base));
    }
    return self;
}

void DDS_XMLTypes_deleteDetachedI(DDS_XMLTypes *self) {
    if (self != nullptr) {
        freeSymbols(self);
        // As with an ordinary container, enums must not keep a pointer to the list once it is
        // freed.
        for (DDS_XMLTypeObject *e : self->enums) {
            e->enumList = nullptr;
        }
        OVXOsapiHeap_delete(self);
    }
}

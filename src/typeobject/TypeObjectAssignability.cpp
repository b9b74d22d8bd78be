// Whether data of a writer's type can be received as a reader's type, by
// the DDS-XTypes rules for the kinds type codes hold: structures match
// members by position (final, appendable) or by id (mutable) with the same
// names and key members on both sides; unions match by discriminator and
// labels; enumerations by literal; strings and sequences by element, their
// bounds compared where they are keys.
#include <map>
#include <new>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/cdr/typecode/TypeCode.h"
#include "src/typeobject/TypeObjectCodec.h"

namespace {

using Property = OVXCdrTypeObjectAssignabilityProperty;

// One shape for the members of structs, value types and unions, so that the rules compare plain
// fields. type points into the type code it was read from, which must outlive the Member.
struct Member {
    std::string name;
    DDS_UnsignedLong id = 0;
    const DDS_TypeCode *type = nullptr;
    bool key = false;
    bool optional = false;
    std::vector<DDS_Long> labels;
};

// DDS_TK_NULL stands for a NULL pointer and for a failed query alike, so callers need a single
// test; compare refuses that kind.
DDS_TCKind kindOf(const DDS_TypeCode *tc) {
    DDS_TCKind kind = DDS_TK_NULL;
    return tc != nullptr && OVXCdrTypeCode_get_kindFunc(tc, &kind) ? kind : DDS_TK_NULL;
}

// Follows aliases to the type they name: an alias of an alias of a long gives the long. The limit
// ends the walk if aliases lead back to themselves, and a NULL content type comes back as NULL,
// which assignable refuses.
const DDS_TypeCode *resolve(const DDS_TypeCode *tc) {
    for (int depth = 0; depth < 1000 && kindOf(tc) == DDS_TK_ALIAS; ++depth) {
        tc = OVXCdrTypeCode_get_content_type(tc);
    }
    return tc;
}

DDS_ExtensibilityKind extensibilityOf(const DDS_TypeCode *tc) {
    // The value kept when the query sets nothing: such a type is compared as extensible.
    DDS_ExtensibilityKind ext = DDS_EXTENSIBLE_EXTENSIBILITY;
    OVXCdrTypeCode_get_extensibility_kind(tc, &ext);
    return ext;
}

DDS_UnsignedLong lengthOf(const DDS_TypeCode *tc) {
    DDS_UnsignedLong length = 0;
    OVXCdrTypeCode_get_length(tc, &length);
    return length;
}

// The members of a struct (a value type's base first) or union.
bool members(const DDS_TypeCode *tc, std::vector<Member> &out) {
    // Base members go in first because structs may match by position: a value type with c over a
    // base with a and b yields a, b, c and can match a plain struct of those three.
    if (kindOf(tc) == DDS_TK_VALUE) {
        const DDS_TypeCode *base = OVXCdrTypeCode_get_concrete_base_type(tc);
        if (base != nullptr && kindOf(base) != DDS_TK_NULL && !members(resolve(base), out)) {
            return false;
        }
    }
    DDS_UnsignedLong count = 0;
    if (!OVXCdrTypeCode_get_member_countFunc(tc, &count)) {
        return false;
    }
    for (DDS_UnsignedLong i = 0; i < count; ++i) {
        Member m;
        const char *name = OVXCdrTypeCode_get_member_nameFunc(tc, i);
        m.name = name != nullptr ? name : "";
        DDS_Boolean key = DDS_BOOLEAN_FALSE;
        DDS_Boolean required = DDS_BOOLEAN_TRUE;
        DDS_UnsignedLong labels = 0;
        // The rules cannot do without the id and the key flag, so failing to read either fails the
        // whole list; a missing name only becomes an empty one.
        if (!OVXCdrTypeCode_get_representation_id(tc, i, &m.id) || !OVXCdrTypeCode_is_member_key(tc, i, &key)) {
            return false;
        }
        m.key = key != 0;
        // Union members have no such flag: they stay required.
        OVXCdrTypeCode_is_member_required(tc, i, &required);
        m.optional = required == 0;
        m.type = OVXCdrTypeCode_get_member_typeFunc(tc, i);
        if (OVXCdrTypeCode_get_member_label_count(tc, i, &labels)) {
            for (DDS_UnsignedLong j = 0; j < labels; ++j) {
                DDS_Long label = 0;
                OVXCdrTypeCode_get_member_label(tc, i, j, &label);
                m.labels.push_back(label);
            }
        }
        out.push_back(std::move(m));
    }
    return true;
}

// Holds the state of one question. Its memory is keyed by type code addresses and its answers
// depend on the property, so an instance must not outlive the type codes or be reused for others.
class Rules {
public:
    explicit Rules(const Property &p) : p_(p) {}

    // A pair met again inside its own comparison (types that reach
    // themselves) is taken as assignable: what decides is the rest of the
    // comparison. Pairs are decided once, or a type with two recursive
    // members would be walked along every path.
    bool assignable(const DDS_TypeCode *reader, const DDS_TypeCode *writer, bool key) {
        // Aliases are resolved before the pair is formed, so a type and its alias share one entry.
        reader = resolve(reader);
        writer = resolve(writer);
        // The depth limit bounds the recursion on the stack. Each nested call counts, so a
        // sequence and its element type take two levels.
        if (reader == nullptr || writer == nullptr || depth_ >= 200) {
            return false;
        }
        // key belongs to the pair because one pair of types can have two answers: a reader's
        // string of bound 10 takes a writer's of 20 as a plain member, but not as a key.
        const Pair pair{reader, writer, key};
        const auto known = decided_.find(pair);
        if (known != decided_.end()) {
            return known->second;
        }
        // Assuming true here cannot hide a mismatch: wherever compare asks about a nested pair, a
        // false makes the enclosing comparison false too, up to the first call.
        if (!comparing_.insert(pair).second) {
            return true;
        }
        ++depth_;
        const bool ok = compare(reader, writer, key);
        --depth_;
        comparing_.erase(pair);
        decided_[pair] = ok;
        return ok;
    }

private:
    bool compare(const DDS_TypeCode *r, const DDS_TypeCode *w, bool key) {
        DDS_TCKind rk = kindOf(r);
        DDS_TCKind wk = kindOf(w);
        // A value type counts as a struct, its inherited members having been put in front by
        // members.
        rk = rk == DDS_TK_VALUE ? DDS_TK_STRUCT : rk;
        wk = wk == DDS_TK_VALUE ? DDS_TK_STRUCT : wk;
        if (rk != wk || rk == DDS_TK_NULL) {
            return false;
        }
        switch (rk) {
            case DDS_TK_STRING:
            case DDS_TK_WSTRING:
                // For a key the reader must have room for the writer's longest string: 20 against
                // 10 passes, 10 against 20 fails. Elsewhere the bounds are not compared.
                return !key || p_.ignore_string_bounds || lengthOf(r) >= lengthOf(w);
            case DDS_TK_SEQUENCE:
                // The bound is tested only for keys, but the element types always, and key is
                // passed on so that strings inside a key sequence have their bounds tested too.
                if (key && !p_.ignore_sequence_bounds && lengthOf(r) < lengthOf(w)) {
                    return false;
                }
                return assignable(OVXCdrTypeCode_get_content_type(r), OVXCdrTypeCode_get_content_type(w), key);
            case DDS_TK_ARRAY: {
                DDS_UnsignedLong rd = 0;
                DDS_UnsignedLong wd = 0;
                // Arrays need the same number of dimensions and the same size in each: [2][3] does
                // not match [3][2] or [6], though all hold six elements.
                if (!OVXCdrTypeCode_get_array_dimension_count(r, &rd) ||
                    !OVXCdrTypeCode_get_array_dimension_count(w, &wd) || rd != wd) {
                    return false;
                }
                for (DDS_UnsignedLong i = 0; i < rd; ++i) {
                    DDS_UnsignedLong a = 0;
                    DDS_UnsignedLong b = 0;
                    if (!OVXCdrTypeCode_get_array_dimension(r, i, &a) ||
                        !OVXCdrTypeCode_get_array_dimension(w, i, &b) || a != b) {
                        return false;
                    }
                }
                return assignable(OVXCdrTypeCode_get_content_type(r), OVXCdrTypeCode_get_content_type(w), key);
            }
            case DDS_TK_ENUM:
                return enums(r, w);
            case DDS_TK_STRUCT:
                // key is not passed on: inside a struct each member's own key flag decides.
                return structs(r, w);
            case DDS_TK_UNION:
                return unions(r, w, key);
            default:
                return true;  // the same primitive kind
        }
    }

    bool enums(const DDS_TypeCode *r, const DDS_TypeCode *w) {
        std::vector<Member> rm;
        std::vector<Member> wm;
        if (extensibilityOf(r) != extensibilityOf(w)) {
            return false;
        }
        const auto literals = [](const DDS_TypeCode *tc, std::vector<std::pair<std::string, DDS_Long>> &out) {
            DDS_UnsignedLong count = 0;
            if (!OVXCdrTypeCode_get_member_countFunc(tc, &count)) {
                return false;
            }
            for (DDS_UnsignedLong i = 0; i < count; ++i) {
                DDS_Long value = 0;
                const char *name = OVXCdrTypeCode_get_member_nameFunc(tc, i);
                if (name == nullptr || !OVXCdrTypeCode_get_member_ordinal(tc, i, &value)) {
                    return false;
                }
                out.emplace_back(name, value);
            }
            return true;
        };
        std::vector<std::pair<std::string, DDS_Long>> a;
        std::vector<std::pair<std::string, DDS_Long>> b;
        if (!literals(r, a) || !literals(w, b)) {
            return false;
        }
        // A value that names different literals on the two sides, or a
        // name with different values, cannot be received.
        for (const auto &x : a) {
            for (const auto &y : b) {
                // Name and value must agree or differ together. RED=0 against RED=1 fails, and so
                // does RED=0 against BLUE=0, while RED=0 against GREEN=1 passes as two unrelated
                // literals.
                if ((x.first == y.first) != (x.second == y.second)) {
                    return false;
                }
            }
        }
        if (extensibilityOf(r) == DDS_FINAL_EXTENSIBILITY) {
            return a.size() == b.size();
        }
        return true;
    }

    // The id is compared even where members are matched by position. The cheap tests run first, so
    // the recursion into the types happens only for members that otherwise agree.
    bool sameMember(const Member &a, const Member &b) {
        return a.id == b.id && (p_.ignore_member_names || a.name == b.name) && a.key == b.key &&
               assignable(a.type, b.type, a.key);
    }

    bool structs(const DDS_TypeCode *r, const DDS_TypeCode *w) {
        const DDS_ExtensibilityKind ext = extensibilityOf(r);
        std::vector<Member> rm;
        std::vector<Member> wm;
        if (ext != extensibilityOf(w) || !members(r, rm) || !members(w, wm)) {
            return false;
        }
        if (ext == DDS_FINAL_EXTENSIBILITY && rm.size() != wm.size()) {
            return false;
        }
        if (ext != DDS_MUTABLE_EXTENSIBILITY) {
            // Only the shared front is compared pairwise. A reader with x, y and a writer with x,
            // y, z share two members; z then passes unless it is a key or prevent_type_widening is
            // set.
            const std::size_t common = rm.size() < wm.size() ? rm.size() : wm.size();
            for (std::size_t i = 0; i < common; ++i) {
                // Members in a row are told apart by position alone: an
                // optional one is written with a presence mark a required
                // one lacks, so the reader would misread every sample.
                if (!sameMember(rm[i], wm[i]) || rm[i].optional != wm[i].optional) {
                    return false;
                }
            }
            if (p_.prevent_type_widening && wm.size() > rm.size()) {
                return false;
            }
            // A key only one side has cannot be matched.
            for (std::size_t i = common; i < rm.size(); ++i) {
                if (rm[i].key) {
                    return false;
                }
            }
            for (std::size_t i = common; i < wm.size(); ++i) {
                if (wm[i].key) {
                    return false;
                }
            }
            // Types with no member in common are refused, except when both are empty.
            return common != 0 || (rm.empty() && wm.empty());
        }
        // Mutable members are looked up by id, so their order is free, and optional is not
        // compared. A member only the reader has is accepted unless it is a key.
        std::size_t matched = 0;
        for (const Member &a : rm) {
            const Member *partner = nullptr;
            for (const Member &b : wm) {
                if (b.id == a.id) {
                    partner = &b;
                } else if (!p_.ignore_member_names && b.name == a.name) {
                    return false;  // one name, two ids
                }
            }
            if (partner == nullptr) {
                if (a.key) {
                    return false;
                }
                continue;
            }
            if (!sameMember(a, *partner)) {
                return false;
            }
            ++matched;
        }
        // The same test from the writer's side, for members the reader lacks: these also fail when
        // widening is prevented.
        for (const Member &b : wm) {
            bool found = false;
            for (const Member &a : rm) {
                found = found || a.id == b.id;
            }
            if (!found && (b.key || p_.prevent_type_widening)) {
                return false;
            }
        }
        return matched != 0 || (rm.empty() && wm.empty());
    }

    bool unions(const DDS_TypeCode *r, const DDS_TypeCode *w, bool key) {
        std::vector<Member> rm;
        std::vector<Member> wm;
        if (extensibilityOf(r) != extensibilityOf(w) || !members(r, rm) || !members(w, wm) ||
            !assignable(OVXCdrTypeCode_get_discriminator_type(r), OVXCdrTypeCode_get_discriminator_type(w), key)) {
            return false;
        }
        // Members are paired through equal labels, not by position or id. If label 1 selects a on
        // one side and b on the other, the names must agree unless ignored, and the types must be
        // assignable.
        bool common = false;
        for (const Member &b : wm) {
            for (DDS_Long label : b.labels) {
                for (const Member &a : rm) {
                    for (DDS_Long other : a.labels) {
                        if (other != label) {
                            continue;
                        }
                        common = true;
                        // Members are compared as non-keys even when the union is a key; only the
                        // discriminator gets the key flag.
                        if ((!p_.ignore_member_names && a.name != b.name) || !assignable(a.type, b.type, false)) {
                            return false;
                        }
                    }
                }
            }
        }
        if (extensibilityOf(r) == DDS_FINAL_EXTENSIBILITY && rm.size() != wm.size()) {
            return false;
        }
        // At least one label must be shared, or no sample could be received; two unions without
        // any labels are therefore refused.
        return common;
    }

    // A reference, so the property must live as long as the Rules object.
    const Property &p_;
    using Pair = std::tuple<const DDS_TypeCode *, const DDS_TypeCode *, bool>;
    int depth_ = 0;
    std::set<Pair> comparing_;
    std::map<Pair, bool> decided_;
};

}  // namespace

bool OVXCdrTypeCode_isAssignable(const DDS_TypeCode *reader, const DDS_TypeCode *writer, const Property &property) {
    // The sets, maps and member lists allocate; running out of memory is answered with false, like
    // types that do not fit.
    try {
        Rules rules(property);
        return rules.assignable(reader, writer, false);
    } catch (const std::bad_alloc &) {
        return false;
    }
}

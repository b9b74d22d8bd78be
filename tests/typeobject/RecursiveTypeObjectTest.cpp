// Types that reach themselves: each is named by its strongly connected
// component (the component's hash, length and the type's index in it), the
// same in every process and whichever type of the component is announced,
// and announced and found like every other type.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "src/typeobject/TypeInformation.h"
#include "src/typeobject/TypeObjectCodec.h"
#include "typecode/TypeCodeFixture.h"

using namespace tctest;

namespace {

using Bytes = std::vector<DDS_Octet>;
using Id = DDS_TypeIdentifierWithSizeI;

constexpr DDS_Octet TI_SCC = 0xB0;

// A new unbounded sequence of target, linked the way generated code links
// a forward declaration: whoever takes the sequence owns it, and it only
// refers to target.
DDS_TypeCode *sequenceOf(DDS_TypeCode *target) {
    Ex ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *seq = makeSequence(0x7FFFFFFF, &DDS_g_tc_long);
    *DDS_TypeCode_content_type_reference(seq, &ex) = target;
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_NONE);
    return seq;
}

void setMemberType(DDS_TypeCode *owner, DDS_UnsignedLong index, DDS_TypeCode *type) {
    Ex ex = DDS_TC_EXCEPTION_NONE;
    *DDS_TypeCode_member_type_reference(owner, index, &ex) = type;
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_NONE);
}

// The graphs below: each owns what it links, from the first type made.
struct Graph {
    std::vector<DDS_TypeCode *> types;  // by name
    DDS_TypeCode *owner = nullptr;
    ~Graph() { destroy(owner); }
};

// struct A { long a; sequence<B> x; }; struct B { long b; sequence<A> x; };
// made A first or B first.
void mutual(Graph &g, bool aFirst) {
    DDS_TypeCode *first = makeStruct(aFirst ? "A" : "B", {{aFirst ? "a" : "b", &DDS_g_tc_long}, {"x", &DDS_g_tc_long}});
    DDS_TypeCode *second =
        makeStruct(aFirst ? "B" : "A", {{aFirst ? "b" : "a", &DDS_g_tc_long}, {"x", &DDS_g_tc_long}});
    DDS_TypeCode *a = aFirst ? first : second;
    DDS_TypeCode *b = aFirst ? second : first;
    setMemberType(a, 1, sequenceOf(b));
    setMemberType(b, 1, sequenceOf(a));
    g.owner = first;
    g.types = {a, b};
}

// typedef sequence<Tree> Forest; struct Tree { string label; Forest kids; };
void forest(Graph &g) {
    DDS_TypeCode *tree = makeStruct("Tree", {{"label", &DDS_g_tc_long}, {"kids", &DDS_g_tc_long}});
    DDS_TypeCode *forestAlias = makeAlias("Forest", &DDS_g_tc_long);
    Ex ex = DDS_TC_EXCEPTION_NONE;
    *DDS_TypeCode_content_type_reference(forestAlias, &ex) = sequenceOf(tree);
    setMemberType(tree, 1, forestAlias);
    g.owner = tree;
    g.types = {forestAlias, tree};
}

struct Information {
    Bytes bytes;
    DDS_TypeInformationI parsed;
};

Information informationOf(const DDS_TypeCode *tc) {
    Information i;
    i.bytes = DDS_TypeInformation_fromTypeCodeI(tc);
    EXPECT_FALSE(i.bytes.empty());
    EXPECT_TRUE(DDS_TypeInformation_parseI(i.bytes.data(), i.bytes.size(), &i.parsed));
    return i;
}

// The object with every occurrence of its component's identifier prefix
// (discriminator, kind, hash) given a zero hash.
Bytes zeroed(Bytes object, const Id &id) {
    Bytes prefix{TI_SCC, id.sccKind};
    prefix.insert(prefix.end(), id.hash.begin(), id.hash.end());
    for (auto at = std::search(object.begin(), object.end(), prefix.begin(), prefix.end()); at != object.end();
         at = std::search(at + 1, object.end(), prefix.begin(), prefix.end())) {
        std::fill(at + 2, at + 16, 0);
    }
    return object;
}

// struct Tree { sequence<Tree> left; sequence<Tree> right; }: every
// comparison that walks it path by path takes 2^depth steps.
void binary(Graph &g) {
    DDS_TypeCode *tree = makeStruct("Tree", {{"left", &DDS_g_tc_long}, {"right", &DDS_g_tc_long}});
    setMemberType(tree, 0, sequenceOf(tree));
    setMemberType(tree, 1, sequenceOf(tree));
    g.owner = tree;
    g.types = {tree};
}

const struct {
    const char *name;
    std::function<void(Graph &)> make;
} kGraphs[] = {
    {"self",
     [](Graph &g) {
         g.owner = makeRecursiveNode();
         g.types = {g.owner};
     }},
    {"mutual", [](Graph &g) { mutual(g, true); }},
    {"through an alias", forest},
    {"two ways", binary},
};

TEST(RecursiveTypeObject, EveryTypeOfAComponentIsNamedByItAndFoundByThatName) {
    for (const auto &c : kGraphs) {
        SCOPED_TRACE(c.name);
        Graph g;
        c.make(g);
        const auto length = static_cast<std::int32_t>(g.types.size());
        for (const bool minimal : {true, false}) {
            SCOPED_TRACE(minimal ? "minimal" : "complete");
            const DDS_Octet kind = minimal ? 0xF1 : 0xF2;
            std::vector<Id> ids;
            for (std::int32_t i = 0; i < length; ++i) {
                const Information info = informationOf(g.types[static_cast<std::size_t>(i)]);
                const DDS_TypeIdentifierWithDependenciesI &w = minimal ? info.parsed.minimal : info.parsed.complete;
                ASSERT_TRUE(w.present);
                // Indexed by name, whichever type the walk entered by.
                EXPECT_EQ(w.type.kind, TI_SCC);
                EXPECT_EQ(w.type.sccKind, kind);
                EXPECT_EQ(w.type.sccLength, length);
                EXPECT_EQ(w.type.sccIndex, i);
                // The other members are what it depends on.
                EXPECT_EQ(w.dependentCount, length - 1);
                ASSERT_EQ(w.dependencies.size(), static_cast<std::size_t>(length - 1));
                for (const Id &d : w.dependencies) {
                    EXPECT_EQ(d.kind, TI_SCC);
                    EXPECT_EQ(d.hash, w.type.hash);
                    EXPECT_NE(d.sccIndex, i);
                }
                std::vector<Id> dependencies;
                ASSERT_TRUE(DDS_TypeInformation_findDependenciesI(w.type, &dependencies));
                EXPECT_EQ(dependencies, w.dependencies);
                ids.push_back(w.type);
            }
            // One component: one hash, over the objects in index order with
            // that hash zeroed where they name each other.
            DDS_TypeObject component;
            for (const Id &id : ids) {
                EXPECT_EQ(id.hash, ids.front().hash);
                std::vector<DDS_Octet> object;
                ASSERT_TRUE(DDS_TypeInformation_findObjectI(id, &object));
                EXPECT_EQ(object.size(), id.serializedSize);
                const Bytes plain = zeroed(object, id);
                EXPECT_NE(plain, object) << "the object names its component";
                component.objects.push_back(plain);
            }
            EXPECT_EQ(OVXCdrTypeObject_hash(OVXCdrTypeObject_serializeSeq(component)), ids.front().hash);
            // A component's identifier is not a hash of the type's own.
            std::vector<DDS_Octet> none;
            EXPECT_FALSE(DDS_TypeInformation_findObjectI(kind, ids.front().hash.data(), &none));
        }
    }
}

// Whether tc is met again walking what it holds (a cycle, not a copy).
bool reachesItself(const DDS_TypeCode *tc) {
    std::vector<const DDS_TypeCode *> next{tc};
    for (std::size_t seen = 0; seen < next.size() && seen < 1000; ++seen) {
        const DDS_TypeCode *t = next[seen];
        Ex ex = DDS_TC_EXCEPTION_NONE;
        const DDS_TCKind kind = DDS_TypeCode_kind(t, &ex);
        std::vector<const DDS_TypeCode *> held;
        if (kind == DDS_TK_SEQUENCE || kind == DDS_TK_ARRAY || kind == DDS_TK_ALIAS) {
            held.push_back(DDS_TypeCode_content_type(t, &ex));
        } else if (kind == DDS_TK_STRUCT || kind == DDS_TK_UNION) {
            for (DDS_UnsignedLong i = 0; i < DDS_TypeCode_member_count(t, &ex); ++i) {
                held.push_back(DDS_TypeCode_member_type(t, i, &ex));
            }
        }
        for (const DDS_TypeCode *h : held) {
            if (h == tc) {
                return true;
            }
            next.push_back(h);
        }
    }
    return false;
}

// What a peer sends is read back into type codes that reach themselves as
// the originals do, and compared without walking the cycles forever.
TEST(RecursiveTypeObject, ObjectsReadBackIntoTheSameTypesAndCompare) {
    DDS_TypeObjectFactory *factoryOfObjects = DDS_TypeObjectFactory_new();
    ASSERT_NE(factoryOfObjects, nullptr);
    for (const auto &c : kGraphs) {
        SCOPED_TRACE(c.name);
        Graph g;
        c.make(g);
        Owned own;
        // A type that uses one of them from outside.
        DDS_TypeCode *outer = own(makeStruct("Outer", {{"inner", g.types.back()}, {"id", &DDS_g_tc_long}}));
        std::vector<const DDS_TypeCode *> types(g.types.begin(), g.types.end());
        types.push_back(outer);
        for (const DDS_TypeCode *type : types) {
            SCOPED_TRACE(DDS_TypeCode_name(type, nullptr));
            DDS_TypeObject *object = DDS_TypeObject_create_from_typecode(type);
            ASSERT_NE(object, nullptr);
            std::vector<char> buffer(DDS_TypeObject_get_serialized_size(object));
            auto size = static_cast<DDS_UnsignedLong>(buffer.size());
            ASSERT_EQ(DDS_TypeObject_serialize(object, buffer.data(), &size), DDS_RETCODE_OK);
            DDS_TypeObject *received =
                DDS_TypeObjectFactory_create_typeobject_from_serialize_buffer(factoryOfObjects, buffer.data(), size);
            ASSERT_NE(received, nullptr);
            EXPECT_TRUE(DDS_TypeObject_equal(object, received));
            EXPECT_TRUE(DDS_TypeObject_is_assignable(received, object));
            DDS_TypeCode *back = DDS_TypeObject_convert_to_typecode(received);
            ASSERT_NE(back, nullptr);
            Ex ex = DDS_TC_EXCEPTION_NONE;
            EXPECT_TRUE(DDS_TypeCode_equal(type, back, &ex));
            EXPECT_EQ(reachesItself(back), type != outer);
            EXPECT_TRUE(DDS_TypeCode_is_assignable_from(back, type, &ex));
            EXPECT_EQ(ex, DDS_TC_EXCEPTION_NONE);
            destroy(back);
            DDS_TypeObjectFactory_delete_typeobject(factoryOfObjects, received);
            DDS_TypeObject_delete(object);
        }
    }
    DDS_TypeObjectFactory_delete(factoryOfObjects);
}

// A component read from a peer is taken only whole and as hashed: a
// member left out, or changed after hashing, makes the whole refused.
TEST(RecursiveTypeObject, AComponentWithAMemberMissingOrAlteredIsRefused) {
    Graph g;
    mutual(g, true);
    DDS_TypeObject *object = DDS_TypeObject_create_from_typecode(g.types[0]);
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->objects.size(), 2u);  // A, B
    DDS_TypeObject missing;
    missing.objects = {object->objects[0]};
    DDS_TypeObject altered = *object;
    Bytes &b = altered.objects[1];
    const Bytes name{'B', 0};
    const auto at = std::search(b.begin(), b.end(), name.begin(), name.end());
    ASSERT_NE(at, b.end());
    *at = 'C';  // still a struct, named otherwise
    // B { sequence<A> x; Leaf leaf; } without Leaf's object: reading B
    // fails after B has named A, which encloses it.
    Graph withLeaf;
    Owned own;
    DDS_TypeCode *leaf = own(makeStruct("Leaf", {{"v", &DDS_g_tc_long}}));
    withLeaf.owner = makeStruct("A", {{"a", &DDS_g_tc_long}, {"x", &DDS_g_tc_long}});
    DDS_TypeCode *bWithLeaf = makeStruct("B", {{"b", &DDS_g_tc_long}, {"x", &DDS_g_tc_long}, {"leaf", leaf}});
    setMemberType(withLeaf.owner, 1, sequenceOf(bWithLeaf));
    setMemberType(bWithLeaf, 1, sequenceOf(withLeaf.owner));
    DDS_TypeObject *all = DDS_TypeObject_create_from_typecode(withLeaf.owner);
    ASSERT_NE(all, nullptr);
    ASSERT_EQ(all->objects.size(), 3u);  // A, B, Leaf
    DDS_TypeObject leafless;
    leafless.objects = {all->objects[0], all->objects[1]};
    DDS_TypeObject_delete(all);
    for (const DDS_TypeObject *bad : {&missing, &altered, &leafless}) {
        EXPECT_FALSE(OVXCdrTypeObject_validate(*bad));
        EXPECT_EQ(OVXCdrTypeObject_toTypeCode(*bad), nullptr);
    }
    DDS_TypeObject_delete(object);
}

TEST(RecursiveTypeObject, IdentifiersDependOnTheTypesAloneNotOnHowTheyWereMadeOrAnnounced) {
    Graph aFirst;
    Graph bFirst;
    mutual(aFirst, true);
    mutual(bFirst, false);
    // Announcing B of one graph first and A of the other first gives the
    // same bytes for each type.
    const Information b1 = informationOf(aFirst.types[1]);
    const Information a1 = informationOf(aFirst.types[0]);
    const Information a2 = informationOf(bFirst.types[0]);
    const Information b2 = informationOf(bFirst.types[1]);
    EXPECT_EQ(a1.bytes, a2.bytes);
    EXPECT_EQ(b1.bytes, b2.bytes);
    EXPECT_NE(a1.bytes, b1.bytes);
    for (const Graph *g : {&aFirst, &bFirst}) {
        for (const bool minimal : {true, false}) {
            std::vector<OVXCdrTypeObjectBlob> first;
            std::vector<OVXCdrTypeObjectBlob> again;
            const auto kind = minimal ? OVXCdrEquivalenceKind::MINIMAL : OVXCdrEquivalenceKind::COMPLETE;
            ASSERT_TRUE(OVXCdrTypeObject_buildObjects(g->types[0], kind, first));
            ASSERT_TRUE(OVXCdrTypeObject_buildObjects(g->types[0], kind, again));
            EXPECT_EQ(first, again);
        }
    }
    // A different member makes a different component.
    Graph other;
    other.owner = makeStruct("A", {{"a", &DDS_g_tc_short}, {"x", &DDS_g_tc_long}});
    DDS_TypeCode *b = makeStruct("B", {{"b", &DDS_g_tc_long}, {"x", &DDS_g_tc_long}});
    setMemberType(other.owner, 1, sequenceOf(b));
    setMemberType(b, 1, sequenceOf(other.owner));
    EXPECT_NE(informationOf(other.owner).parsed.complete.type.hash, a1.parsed.complete.type.hash);
}

TEST(RecursiveTypeObject, ATypeThatOnlyUsesARecursiveOneKeepsAHashOfItsOwn) {
    Owned own;
    DDS_TypeCode *node = own(makeRecursiveNode());
    // struct Outer { Node root; sequence<Node> more; }; the struct takes
    // copies of Node, which reach themselves as Node does.
    DDS_TypeCode *outer = own(makeStruct("Outer", {{"root", node}, {"more", own(makeSequence(0x7FFFFFFF, node))}}));
    const Information node1 = informationOf(node);
    const Information info = informationOf(outer);
    for (const bool minimal : {true, false}) {
        const DDS_TypeIdentifierWithDependenciesI &w = minimal ? info.parsed.minimal : info.parsed.complete;
        const DDS_TypeIdentifierWithDependenciesI &n = minimal ? node1.parsed.minimal : node1.parsed.complete;
        EXPECT_EQ(w.type.kind, minimal ? 0xF1 : 0xF2);
        std::vector<DDS_Octet> object;
        ASSERT_TRUE(DDS_TypeInformation_findObjectI(w.type.kind, w.type.hash.data(), &object));
        EXPECT_EQ(OVXCdrTypeObject_hash(object), w.type.hash);
        // Both copies of Node are one type: listed once, by the identifier
        // Node has alone.
        ASSERT_EQ(w.dependentCount, 1);
        ASSERT_EQ(w.dependencies.size(), 1u);
        EXPECT_EQ(w.dependencies.front(), n.type);
    }
    // The complete objects: Outer's, then Node's.
    DDS_TypeObject *all = DDS_TypeInformation_findTypeObjectI(info.bytes);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->objects.size(), 2u);
    DDS_TypeObject_delete(all);
}

}  // namespace

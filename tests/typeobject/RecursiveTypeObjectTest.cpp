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
    DDS_TypeCode *second = makeStruct(aFirst ? "B" : "A", {{aFirst ? "b" : "a", &DDS_g_tc_long}, {"x", &DDS_g_tc_long}});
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

TEST(RecursiveTypeObject, EveryTypeOfAComponentIsNamedByItAndFoundByThatName) {
    const struct {
        const char *name;
        std::function<void(Graph &)> make;
    } cases[] = {
        {"self", [](Graph &g) { g.owner = makeRecursiveNode(); g.types = {g.owner}; }},
        {"mutual", [](Graph &g) { mutual(g, true); }},
        {"through an alias", forest},
    };
    for (const auto &c : cases) {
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
    DDS_TypeCode *outer =
        own(makeStruct("Outer", {{"root", node}, {"more", own(makeSequence(0x7FFFFFFF, node))}}));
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

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <vector>

#include "core/pres/endpoint/reader/PsReaderIndex.h"

namespace {

struct Node {
    std::uint64_t key = 0;
    std::uint32_t poolIndex = 0;
    PRESPsOrderedLinks links;
    std::uint32_t priority() const { return PRESPsOrderedSet_priorityOf(key); }
};

using Set = PRESPsOrderedSet<Node, &Node::links, std::uint64_t, &Node::key, std::less<std::uint64_t>>;

std::vector<std::uint64_t> walk(const Set &s) {
    std::vector<std::uint64_t> out;
    for (const Node *n = s.first(); n != nullptr; n = s.next(n)) {
        out.push_back(n->key);
    }
    return out;
}

}  // namespace

// Random joins and leaves (repeated ones included) against a reference set:
// the walk, membership and the first node after a key agree at every step,
// with nodes from a pool whose indices are reused. Between phases the set is
// emptied node by node; the phases over one to three keys keep it at none or
// one node most of the time, where joining and leaving take a short path,
// and the large phase after them builds on what those paths left.
TEST(ReaderIndex, OrderedSetAgreesWithReference) {
    REDAIndexedPool<Node> pool("ReaderIndexTest");
    constexpr std::uint64_t kKeys = 600;
    std::vector<Node *> nodes;
    for (std::uint64_t k = 0; k < kKeys; ++k) {
        const std::uint32_t i = pool.allocate();
        ASSERT_NE(i, REDAIndexedPool<Node>::NONE);
        Node *n = new (pool.storage(i)) Node;
        n->key = k * 7;
        n->poolIndex = i;
        nodes.push_back(n);
    }
    Set set(&pool);
    std::set<std::uint64_t> reference;
    std::mt19937_64 random(42);
    const auto agree = [&] { return walk(set) == std::vector<std::uint64_t>(reference.begin(), reference.end()); };
    for (const std::uint64_t inPlay : {kKeys, std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{3}, kKeys}) {
        for (int step = 0; step < 20000; ++step) {
            // Keys spread over the whole range, so that the few in play are
            // not always the first ones.
            Node *n = nodes[(random() % inPlay) * (kKeys / inPlay)];
            if (random() % 2 == 0) {
                set.insert(n);
                reference.insert(n->key);
            } else {
                set.erase(n);
                reference.erase(n->key);
            }
            ASSERT_EQ(set.contains(n), reference.count(n->key) == 1);
            const std::uint64_t probe = random() % (kKeys * 7 + 7);
            const auto expected = reference.upper_bound(probe);
            const Node *after = set.after(probe);
            ASSERT_EQ(after == nullptr, expected == reference.end());
            if (after != nullptr) {
                ASSERT_EQ(after->key, *expected);
            }
            if (inPlay < 10 || step % 500 == 0) {
                ASSERT_TRUE(agree()) << "phase over " << inPlay << " keys, step " << step;
            }
        }
        ASSERT_TRUE(agree());
        for (Node *n : nodes) {
            set.erase(n);
            reference.erase(n->key);
            ASSERT_FALSE(set.contains(n));
        }
        ASSERT_TRUE(agree());
        ASSERT_EQ(set.first(), nullptr);
    }
}

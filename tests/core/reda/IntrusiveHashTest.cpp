#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "core/osapi/Heap.h"
#include "core/reda/IntrusiveHash.h"

namespace {

struct Node {
    std::uint64_t key = 0;
    Node *next = nullptr;
};

// The identity: what a table indexing by the low bits of the hash would
// put in one bucket when keys differ only in their high bits.
struct Identity {
    std::size_t operator()(std::uint64_t k) const { return static_cast<std::size_t>(k); }
};

using Table = REDAIntrusiveHash<Node, std::uint64_t, &Node::key, &Node::next, Identity>;

// Keys that are small numbers in the top bytes, as a big-endian key read in
// host order on a little-endian machine.
std::vector<Node> nodes(std::size_t count) {
    std::vector<Node> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        out[i].key = static_cast<std::uint64_t>(i) << 40;
    }
    return out;
}

// The longest chain: the longest run of links from any node.
std::size_t longestChain(const std::vector<Node> &all) {
    std::size_t longest = 0;
    for (const Node &n : all) {
        std::size_t length = 0;
        for (const Node *c = &n; c != nullptr; c = c->next) {
            ++length;
        }
        longest = std::max(longest, length);
    }
    return longest;
}

}  // namespace

// Nodes go in across several growths, are all found and walked once each,
// and leave from any place in their chains; keys alike in their low bits
// still spread.
TEST(IntrusiveHash, FindsWalksAndErasesAcrossGrowth) {
    std::vector<Node> all = nodes(5000);
    Table t;
    EXPECT_EQ(t.find(1), nullptr);
    EXPECT_EQ(t.begin(), t.end());
    for (Node &n : all) {
        ASSERT_TRUE(t.insert(&n));
    }
    EXPECT_EQ(t.size(), all.size());
    EXPECT_LE(longestChain(all), 16u);
    for (const Node &n : all) {
        EXPECT_EQ(t.find(n.key), &n);
    }
    EXPECT_EQ(t.find(std::uint64_t{1} << 63), nullptr);
    std::set<const Node *> walked;
    for (Node *n : t) {
        EXPECT_TRUE(walked.insert(n).second);
    }
    EXPECT_EQ(walked.size(), all.size());
    for (std::size_t i = 0; i < all.size(); i += 2) {
        t.erase(&all[i]);
    }
    EXPECT_EQ(t.size(), all.size() / 2);
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(t.find(all[i].key), i % 2 == 0 ? nullptr : &all[i]) << i;
    }
    EXPECT_EQ(t.findIf([&](const Node *n) { return n->key == all[7].key; }), &all[7]);
    EXPECT_EQ(t.findIf([&](const Node *n) { return n->key == all[8].key; }), nullptr);
    // Clearing reads no node: the owner may have freed them all first.
    for (Node &n : all) {
        n.next = reinterpret_cast<Node *>(std::uintptr_t{0xdbdbdbdbdbdbdbdb});
    }
    t.clear();
    EXPECT_TRUE(t.empty());
    EXPECT_EQ(t.find(all[7].key), nullptr);
}

// Clearing with a disposal hands every node over once.
TEST(IntrusiveHash, ClearHandsEveryNodeToTheDisposal) {
    std::vector<Node> all = nodes(100);
    Table t;
    for (Node &n : all) {
        ASSERT_TRUE(t.insert(&n));
    }
    std::set<const Node *> disposed;
    t.clear([&](Node *n) {
        EXPECT_TRUE(disposed.insert(n).second);
        n->next = nullptr;  // as a freeing owner would scribble
    });
    EXPECT_EQ(disposed.size(), all.size());
    EXPECT_TRUE(t.empty());
}

// Without heap: the first insertion fails and leaves the node out; a table
// that cannot grow keeps taking nodes in longer chains.
TEST(IntrusiveHash, ExhaustedHeapRefusesOnlyTheFirstBuckets) {
    std::vector<Node> all = nodes(64);
    Table t;
    OVXOsapiHeap_failAfter(1, true);
    EXPECT_FALSE(t.insert(&all[0]));
    EXPECT_FALSE(t.reserve(100));
    OVXOsapiHeap_failAfter(0);
    EXPECT_EQ(t.size(), 0u);
    ASSERT_TRUE(t.insert(&all[0]));
    OVXOsapiHeap_failAfter(1, true);
    for (std::size_t i = 1; i < all.size(); ++i) {
        EXPECT_TRUE(t.insert(&all[i]));
    }
    OVXOsapiHeap_failAfter(0);
    for (const Node &n : all) {
        EXPECT_EQ(t.find(n.key), &n);
    }
}

// The look-up hint runs without the owner's lock while the owner grows and
// clears the table under it: it reads nothing a change races with (the
// thread sanitizer checks) and changes nothing.
TEST(IntrusiveHash, PrefetchRunsWhileTheOwnerChangesTheTable) {
    std::vector<Node> all = nodes(20000);
    Table t;
    t.prefetch(1);  // no buckets yet
    std::mutex mutex;
    std::atomic<bool> done{false};
    std::thread hinter([&] {
        for (std::uint64_t k = 0; !done.load(); ++k) {
            t.prefetch(k << 40);
        }
    });
    for (int round = 0; round < 2; ++round) {
        for (Node &n : all) {
            std::lock_guard<std::mutex> lock(mutex);
            ASSERT_TRUE(t.insert(&n));
        }
        std::lock_guard<std::mutex> lock(mutex);
        for (const Node &n : all) {
            ASSERT_EQ(t.find(n.key), &n);
        }
        t.clear();
    }
    done.store(true);
    hinter.join();
    EXPECT_TRUE(t.empty());
}

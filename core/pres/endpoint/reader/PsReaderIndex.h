// An ordered set whose nodes carry their own links, for the reader cache's
// lists of instances that hold samples: joining and leaving allocate
// nothing, and the next node after any key is found without a walk.
#pragma once

#include <cstdint>

#include "core/reda/IndexedPool.h"

// A node's links in one set, as indices of the nodes' pool (kNone for no
// node): its tree and its neighbours in order (so that a walk costs one
// step per node). A node is in the set when it has a predecessor or is the
// set's first: no flag of its own, so that the links of a node in several
// sets stay four words each, half the room of pointers.
struct PRESPsOrderedLinks {
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    std::uint32_t prev = 0;
    std::uint32_t next = 0;
};

// A treap: ordered by the node's Field under KeyLess (the field is unique
// among the set's nodes), heap-ordered by the node's `priority()`, which
// the owner draws at random (and must not change while the node is in a
// set) so that every operation is O(log n) expected. The nodes come from
// one REDAIndexedPool and know their own index (`poolIndex`).
template <typename Node, PRESPsOrderedLinks Node::*Links, typename Key, Key Node::*Field, typename KeyLess>
class PRESPsOrderedSet {
public:
    using Index = std::uint32_t;
    static constexpr Index kNone = REDAIndexedPool<Node>::NONE;

    explicit PRESPsOrderedSet(const REDAIndexedPool<Node> *pool) : pool_(pool) {}

    bool contains(const Node *n) const { return (n->*Links).prev != kNone || head_ == n->poolIndex; }

    void insert(Node *n) {
        if (contains(n)) {
            return;
        }
        const Index i = n->poolIndex;
        Index prev = kNone;
        Index next = kNone;
        for (Index t = root_; t != kNone;) {
            if (below(i, t)) {
                next = t;
                t = left(t);
            } else {
                prev = t;
                t = right(t);
            }
        }
        root_ = insertAt(root_, i);
        PRESPsOrderedLinks &l = n->*Links;
        l.prev = prev;
        l.next = next;
        (prev != kNone ? links(prev).next : head_) = i;
        if (next != kNone) {
            links(next).prev = i;
        }
    }

    void erase(Node *n) {
        if (!contains(n)) {
            return;
        }
        const Index i = n->poolIndex;
        PRESPsOrderedLinks &l = n->*Links;
        if (l.prev == kNone && l.next == kNone) {
            // The only node (an instance of an unkeyed topic, say, leaving
            // as each take empties it): the set is left empty, with no walk.
            // Joining an empty set is as short already.
            root_ = head_ = kNone;
            l = PRESPsOrderedLinks{};
            return;
        }
        root_ = eraseAt(root_, i);
        (l.prev != kNone ? links(l.prev).next : head_) = l.next;
        if (l.next != kNone) {
            links(l.next).prev = l.prev;
        }
        l = PRESPsOrderedLinks{};
    }

    Node *first() const { return node(head_); }

    // The node after n in the set's order (n in the set).
    Node *next(const Node *n) const { return node((n->*Links).next); }

    // The first node whose key is above k.
    Node *after(const Key &k) const {
        Index best = kNone;
        for (Index t = root_; t != kNone;) {
            if (KeyLess{}(k, pool_->at(t)->*Field)) {
                best = t;
                t = left(t);
            } else {
                t = right(t);
            }
        }
        return node(best);
    }

    // Forgets every node (their links are left as they are: the nodes are
    // going, or must not be asked whether they are in the set).
    void clear() { root_ = head_ = kNone; }

private:
    Node *node(Index i) const { return i != kNone ? pool_->at(i) : nullptr; }
    PRESPsOrderedLinks &links(Index i) const { return pool_->at(i)->*Links; }
    Index &left(Index i) const { return links(i).left; }
    Index &right(Index i) const { return links(i).right; }
    std::uint32_t priority(Index i) const { return pool_->at(i)->priority(); }
    bool below(Index a, Index b) const { return KeyLess{}(pool_->at(a)->*Field, pool_->at(b)->*Field); }

    Index insertAt(Index t, Index n) {
        if (t == kNone) {
            return n;
        }
        if (below(n, t)) {
            left(t) = insertAt(left(t), n);
            if (priority(left(t)) > priority(t)) {
                const Index l = left(t);
                left(t) = right(l);
                right(l) = t;
                return l;
            }
        } else {
            right(t) = insertAt(right(t), n);
            if (priority(right(t)) > priority(t)) {
                const Index r = right(t);
                right(t) = left(r);
                left(r) = t;
                return r;
            }
        }
        return t;
    }

    Index merge(Index a, Index b) {
        if (a == kNone) {
            return b;
        }
        if (b == kNone) {
            return a;
        }
        if (priority(a) > priority(b)) {
            right(a) = merge(right(a), b);
            return a;
        }
        left(b) = merge(a, left(b));
        return b;
    }

    Index eraseAt(Index t, Index n) {
        if (t == n) {
            return merge(left(t), right(t));
        }
        if (below(n, t)) {
            left(t) = eraseAt(left(t), n);
        } else {
            right(t) = eraseAt(right(t), n);
        }
        return t;
    }

    const REDAIndexedPool<Node> *pool_;
    Index root_ = kNone;
    Index head_ = kNone;
};

// A well-mixed 32-bit priority from a sequence number.
inline std::uint32_t PRESPsOrderedSet_priorityOf(std::uint64_t seq) {
    std::uint64_t z = seq + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
}

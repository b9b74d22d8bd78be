// An ordered set whose nodes carry their own links, for the reader cache's
// lists of instances that hold samples: joining and leaving allocate
// nothing, and the next node after any key is found without a walk.
#pragma once

#include <cstdint>

// A node's links in one set: its tree and its neighbours in order (so that
// a walk costs one step per node). A node is in the set when it has a
// predecessor or is the set's first: no flag of its own, so that the links
// of a node in several sets stay four words each.
template <typename Node>
struct PRESPsOrderedLinks {
    Node *left = nullptr;
    Node *right = nullptr;
    Node *prev = nullptr;
    Node *next = nullptr;
};

// A treap: ordered by the node's Field under KeyLess (the field is unique
// among the set's nodes), heap-ordered by the node's `priority()`, which
// the owner draws at random (and must not change while the node is in a
// set) so that every operation is O(log n) expected.
template <typename Node, PRESPsOrderedLinks<Node> Node::*Links, typename Key, Key Node::*Field, typename KeyLess>
class PRESPsOrderedSet {
public:
    bool contains(const Node *n) const { return (n->*Links).prev != nullptr || head_ == n; }

    void insert(Node *n) {
        if (contains(n)) {
            return;
        }
        Node *prev = nullptr;
        Node *next = nullptr;
        for (Node *t = root_; t != nullptr;) {
            if (below(n, t)) {
                next = t;
                t = left(t);
            } else {
                prev = t;
                t = right(t);
            }
        }
        root_ = insertAt(root_, n);
        PRESPsOrderedLinks<Node> &l = n->*Links;
        l.prev = prev;
        l.next = next;
        (prev != nullptr ? (prev->*Links).next : head_) = n;
        if (next != nullptr) {
            (next->*Links).prev = n;
        }
    }

    void erase(Node *n) {
        if (!contains(n)) {
            return;
        }
        root_ = eraseAt(root_, n);
        PRESPsOrderedLinks<Node> &l = n->*Links;
        (l.prev != nullptr ? (l.prev->*Links).next : head_) = l.next;
        if (l.next != nullptr) {
            (l.next->*Links).prev = l.prev;
        }
        l = PRESPsOrderedLinks<Node>{};
    }

    Node *first() const { return head_; }

    // The node after n in the set's order (n in the set).
    static Node *next(const Node *n) { return (n->*Links).next; }

    // The first node whose key is above k.
    Node *after(const Key &k) const {
        Node *best = nullptr;
        for (Node *n = root_; n != nullptr;) {
            if (KeyLess{}(k, n->*Field)) {
                best = n;
                n = left(n);
            } else {
                n = right(n);
            }
        }
        return best;
    }

    // Forgets every node (their links are left as they are: the nodes are
    // going, or must not be asked whether they are in the set).
    void clear() { root_ = head_ = nullptr; }

private:
    static Node *&left(Node *n) { return (n->*Links).left; }
    static Node *&right(Node *n) { return (n->*Links).right; }
    static bool below(const Node *a, const Node *b) { return KeyLess{}(a->*Field, b->*Field); }

    static Node *insertAt(Node *t, Node *n) {
        if (t == nullptr) {
            return n;
        }
        if (below(n, t)) {
            left(t) = insertAt(left(t), n);
            if (left(t)->priority() > t->priority()) {
                Node *l = left(t);
                left(t) = right(l);
                right(l) = t;
                return l;
            }
        } else {
            right(t) = insertAt(right(t), n);
            if (right(t)->priority() > t->priority()) {
                Node *r = right(t);
                right(t) = left(r);
                left(r) = t;
                return r;
            }
        }
        return t;
    }

    static Node *merge(Node *a, Node *b) {
        if (a == nullptr) {
            return b;
        }
        if (b == nullptr) {
            return a;
        }
        if (a->priority() > b->priority()) {
            right(a) = merge(right(a), b);
            return a;
        }
        left(b) = merge(a, left(b));
        return b;
    }

    static Node *eraseAt(Node *t, Node *n) {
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

    Node *root_ = nullptr;
    Node *head_ = nullptr;
};

// A well-mixed 32-bit priority from a sequence number.
inline std::uint32_t PRESPsOrderedSet_priorityOf(std::uint64_t seq) {
    std::uint64_t z = seq + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
}

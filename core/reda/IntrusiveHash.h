// A hash table threaded through its nodes' own next pointers: a node costs
// the table one pointer of its own and about one bucket, where a node-based
// map adds a heap block per entry. The owner's lock guards it; the nodes
// outlive their time in the table and are the owner's to free.
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/osapi/Heap.h"

template <typename Node, typename Key, Key Node::*KeyField, Node *Node::*Next, typename Hash,
          typename Equal = std::equal_to<Key>>
class REDAIntrusiveHash {
public:
    REDAIntrusiveHash() = default;
    REDAIntrusiveHash(const REDAIntrusiveHash &) = delete;
    REDAIntrusiveHash &operator=(const REDAIntrusiveHash &) = delete;
    ~REDAIntrusiveHash() { OVXOsapiHeap_freeArray(buckets_); }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    Node *find(const Key &k) const {
        if (buckets_ == nullptr) {
            return nullptr;
        }
        for (Node *n = buckets_[indexOf(k)]; n != nullptr; n = n->*Next) {
            if (Equal{}(n->*KeyField, k)) {
                return n;
            }
        }
        return nullptr;
    }

    // Asks the processor for the bucket of k ahead of a look-up, so that the
    // look-up's first miss overlaps the caller's work until then. Safe
    // without the owner's lock: it reads only where the buckets are (which
    // every change of them stores atomically) and dereferences nothing; a
    // bucket array replaced meanwhile makes it a wasted hint.
    void prefetch(const Key &k) const {
        Node **const buckets = std::atomic_ref<Node **>(const_cast<Node **&>(buckets_)).load(std::memory_order_relaxed);
        const int shift = std::atomic_ref<int>(const_cast<int &>(shift_)).load(std::memory_order_relaxed);
        if (buckets != nullptr && shift < 64) {
            __builtin_prefetch(buckets + indexWith(k, shift));
        }
    }

    // Adds n, whose key the table lacks. False, nothing changed, when the
    // heap has no room for the first buckets; later a table that cannot
    // grow only gets longer chains.
    bool insert(Node *n) {
        if (size_ >= bucketCount() && !rehash(std::max<std::size_t>(bucketCount() * 2, kInitialBuckets)) &&
            buckets_ == nullptr) {
            return false;
        }
        Node *&head = buckets_[indexOf(n->*KeyField)];
        n->*Next = head;
        head = n;
        ++size_;
        return true;
    }

    // Removes n, which is in the table.
    void erase(Node *n) {
        for (Node **p = &buckets_[indexOf(n->*KeyField)]; *p != nullptr; p = &((*p)->*Next)) {
            if (*p == n) {
                *p = n->*Next;
                n->*Next = nullptr;
                --size_;
                return;
            }
        }
    }

    // Room for count nodes without growing; false when the heap is exhausted.
    bool reserve(std::size_t count) {
        return count <= bucketCount() || rehash(std::bit_ceil(std::max(count, kInitialBuckets)));
    }

    // Forgets every node without reading them (they may be gone already;
    // their links are left as they are).
    void clear() {
        OVXOsapiHeap_freeArray(buckets_);
        publish(nullptr, 64);
        size_ = 0;
    }

    // Forgets every node, each handed to dispose once out (which may free
    // it).
    template <typename F>
    void clear(F dispose) {
        for (std::size_t i = 0; i < bucketCount(); ++i) {
            for (Node *n = buckets_[i]; n != nullptr;) {
                Node *next = n->*Next;
                dispose(n);
                n = next;
            }
        }
        clear();
    }

    // A walk of every node, in no particular order; the table must not
    // change during it.
    class iterator {
    public:
        iterator(const REDAIntrusiveHash *table, std::size_t bucket) : table_(table), bucket_(bucket) { settle(); }
        Node *operator*() const { return node_; }
        iterator &operator++() {
            node_ = node_->*Next;
            if (node_ == nullptr) {
                ++bucket_;
                settle();
            }
            return *this;
        }
        bool operator==(const iterator &o) const { return node_ == o.node_; }

    private:
        void settle() {
            for (; node_ == nullptr && bucket_ < table_->bucketCount(); ++bucket_) {
                node_ = table_->buckets_[bucket_];
                if (node_ != nullptr) {
                    return;
                }
            }
        }
        const REDAIntrusiveHash *table_;
        std::size_t bucket_;
        Node *node_ = nullptr;
    };
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, bucketCount()); }

    // The first node f holds true for, or NULL.
    template <typename F>
    Node *findIf(F f) const {
        for (Node *n : *this) {
            if (f(n)) {
                return n;
            }
        }
        return nullptr;
    }

private:
    static constexpr std::size_t kInitialBuckets = 8;

    std::size_t bucketCount() const { return buckets_ == nullptr ? 0 : std::size_t{1} << (64 - shift_); }

    // The hash's top bits after one more multiplication: a hash whose low
    // bits hardly vary (keys that are small numbers) still spreads.
    std::size_t indexOf(const Key &k) const { return indexWith(k, shift_); }
    static std::size_t indexWith(const Key &k, int shift) {
        return static_cast<std::size_t>((static_cast<std::uint64_t>(Hash{}(k)) * 0x9E3779B97F4A7C15ull) >> shift);
    }

    // Where the buckets are and how many, as prefetch reads them unlocked.
    void publish(Node **buckets, int shift) {
        std::atomic_ref<Node **>(buckets_).store(buckets, std::memory_order_relaxed);
        std::atomic_ref<int>(shift_).store(shift, std::memory_order_relaxed);
    }

    bool rehash(std::size_t count) {
        Node **fresh = OVXOsapiHeap_allocateArray<Node *>(count, "REDAIntrusiveHash");
        if (fresh == nullptr) {
            return false;
        }
        std::fill(fresh, fresh + count, nullptr);
        Node **old = buckets_;
        const std::size_t oldCount = bucketCount();
        publish(fresh, 64 - std::countr_zero(count));
        for (std::size_t i = 0; i < oldCount; ++i) {
            for (Node *n = old[i]; n != nullptr;) {
                Node *next = n->*Next;
                Node *&head = buckets_[indexOf(n->*KeyField)];
                n->*Next = head;
                head = n;
                n = next;
            }
        }
        OVXOsapiHeap_freeArray(old);
        return true;
    }

    Node **buckets_ = nullptr;
    int shift_ = 64;  // 64 minus log2 of the bucket count
    std::size_t size_ = 0;
};

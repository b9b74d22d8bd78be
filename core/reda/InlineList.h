// Intrusive doubly linked lists: the node lives inside the record it links,
// so adding and removing allocate nothing. A node knows its list; a node
// that belongs to no list has a NULL list.
#pragma once

#include <cstddef>

struct REDAInlineList;

struct REDAInlineListNode {
    REDAInlineList *inlineList;
    REDAInlineListNode *next;
    REDAInlineListNode *prev;
};

// A node that carries a pointer to its record.
struct REDAInlineListUserDataNode {
    REDAInlineListNode node;
    void *userData;
};

struct REDAInlineList {
    REDAInlineListNode *head;
    REDAInlineListNode *tail;
    int size;
};

inline void REDAInlineList_init(REDAInlineList *list) { *list = REDAInlineList{nullptr, nullptr, 0}; }

inline void REDAInlineList_addNodeToBackEA(REDAInlineList *list, REDAInlineListNode *node) {
    node->inlineList = list;
    node->next = nullptr;
    node->prev = list->tail;
    if (list->tail != nullptr) {
        list->tail->next = node;
    } else {
        list->head = node;
    }
    list->tail = node;
    ++list->size;
}

inline void REDAInlineList_addNodeToFrontEA(REDAInlineList *list, REDAInlineListNode *node) {
    node->inlineList = list;
    node->prev = nullptr;
    node->next = list->head;
    if (list->head != nullptr) {
        list->head->prev = node;
    } else {
        list->tail = node;
    }
    list->head = node;
    ++list->size;
}

// Unlinks a node of this list; a node of no list (or another) is left alone.
inline void REDAInlineList_removeNodeEA(REDAInlineList *list, REDAInlineListNode *node) {
    if (node->inlineList != list) {
        return;
    }
    (node->prev != nullptr ? node->prev->next : list->head) = node->next;
    (node->next != nullptr ? node->next->prev : list->tail) = node->prev;
    *node = REDAInlineListNode{nullptr, nullptr, nullptr};
    --list->size;
}

inline REDAInlineListNode *REDAInlineList_getFirst(const REDAInlineList *list) { return list->head; }

inline int REDAInlineList_getSize(const REDAInlineList *list) { return list->size; }

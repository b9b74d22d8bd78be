// A doubly linked list threaded through its elements' own _next and
// _previous pointers, with the head held by the owner: adding and removing
// allocate nothing. The owner's lock guards the links.
#pragma once

template <typename T>
void REDAIntrusiveList_pushFront(T *&head, T *node) {
    node->_previous = nullptr;
    node->_next = head;
    if (head != nullptr) {
        head->_previous = node;
    }
    head = node;
}

// Removes node, which is in the list of head or in none.
template <typename T>
void REDAIntrusiveList_remove(T *&head, T *node) {
    if (node->_previous != nullptr) {
        node->_previous->_next = node->_next;
    } else if (head == node) {
        head = node->_next;
    }
    if (node->_next != nullptr) {
        node->_next->_previous = node->_previous;
    }
    node->_next = node->_previous = nullptr;
}

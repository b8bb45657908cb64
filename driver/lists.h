#pragma once
// The doubly linked lists of the driver's records (connections, statements,
// bound columns): every record has next and prev, and its owner holds the head.

namespace plexor::driver {

// Appends child at the tail, so a list keeps the order of appending.
template <typename Record>
void linkAtTail(Record*& head, Record* child) {
    child->next = nullptr;
    if (head == nullptr) {
        child->prev = nullptr;
        head = child;
        return;
    }
    Record* last = head;
    while (last->next != nullptr) last = last->next;
    last->next = child;
    child->prev = last;
}

// Takes child out of the list; the caller frees it.
template <typename Record>
void unlinkRecord(Record*& head, Record* child) {
    if (child->prev != nullptr) {
        child->prev->next = child->next;
    } else {
        head = child->next;
    }
    if (child->next != nullptr) child->next->prev = child->prev;
    child->next = nullptr;
    child->prev = nullptr;
}

}  // namespace plexor::driver

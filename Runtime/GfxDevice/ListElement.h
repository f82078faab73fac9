#pragma once
// An intrusive link of a circular doubly linked list. A list is a head element linked to itself;
// an element not in a list has null links. The device keeps its live vertex buffers this way.

class ListElement
{
public:
    ListElement() = default;
    ListElement(const ListElement&) = delete;
    ListElement& operator=(const ListElement&) = delete;
    ~ListElement() { RemoveFromList(); }

    bool IsInList() const { return next != nullptr; }

    // Makes this element the head of an empty list.
    void MakeListHead()
    {
        prev = this;
        next = this;
    }

    // Links this element in before `position` (at the end of the list when `position` is the head).
    void InsertBefore(ListElement* position)
    {
        RemoveFromList();
        prev = position->prev;
        next = position;
        prev->next = this;
        position->prev = this;
    }

    void RemoveFromList()
    {
        if (next == nullptr)
            return;
        prev->next = next;
        next->prev = prev;
        prev = nullptr;
        next = nullptr;
    }

    ListElement* GetPrev() const { return prev; }
    ListElement* GetNext() const { return next; }

private:
    ListElement* prev = nullptr;
    ListElement* next = nullptr;
};

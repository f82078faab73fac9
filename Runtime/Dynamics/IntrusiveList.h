#pragma once
// An intrusive doubly linked list: the owner keeps the node, the list keeps only its head. A list
// keeps insertion order; unlinking is O(1) and safe on a node that is in no list. Main thread only.

template<class T>
struct ListNode
{
    explicit ListNode(T* nodeOwner = nullptr) : owner(nodeOwner) {}
    ~ListNode() { RemoveFromList(); }
    ListNode(const ListNode&) = delete;
    ListNode& operator=(const ListNode&) = delete;

    bool IsInList() const { return next != nullptr; }
    void RemoveFromList()
    {
        if (next == nullptr)
            return;
        previous->next = next;
        next->previous = previous;
        previous = next = nullptr;
    }
    // Unlinks the node from its current list first.
    void InsertBefore(ListNode& position)
    {
        RemoveFromList();
        previous = position.previous;
        next = &position;
        position.previous->next = this;
        position.previous = this;
    }

    ListNode* previous = nullptr;
    ListNode* next = nullptr;
    T* owner;
};

template<class T>
class List
{
public:
    List() { m_Head.previous = m_Head.next = &m_Head; }
    ~List() { Clear(); }
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    void PushBack(ListNode<T>& node) { node.InsertBefore(m_Head); }
    bool IsEmpty() const { return m_Head.next == &m_Head; }
    // Unlinks every node; the nodes themselves belong to their owners.
    void Clear()
    {
        while (!IsEmpty())
            m_Head.next->RemoveFromList();
    }
    ListNode<T>* First() { return m_Head.next; }
    const ListNode<T>* End() const { return &m_Head; }

    // Calls f(owner) for each node in order; f may unlink the node it is given.
    template<class F>
    void ForEach(F&& f)
    {
        for (ListNode<T>* node = m_Head.next; node != &m_Head;)
        {
            ListNode<T>* following = node->next;
            f(*node->owner);
            node = following;
        }
    }

private:
    ListNode<T> m_Head;
};

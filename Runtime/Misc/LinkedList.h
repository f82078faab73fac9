#pragma once
// Intrusive circular doubly linked lists. An object embeds a ListNode for every list it can be in;
// a List is a head node whose previous and next point to itself while empty. Linking, unlinking
// and moving a whole list are constant time and never allocate. A node unlinks itself when it is
// destroyed, so an object that goes away never leaves a dangling link behind. Not thread-safe.

template<class T>
class List;

template<class T>
class ListNode
{
public:
    explicit ListNode(T* data = nullptr) : m_Data(data) {}
    ~ListNode() { RemoveFromList(); }
    ListNode(const ListNode&) = delete;
    ListNode& operator=(const ListNode&) = delete;

    T* GetData() const { return m_Data; }
    void SetData(T* data) { m_Data = data; }
    // Both links are null while the node is in no list.
    bool IsInList() const { return m_Next != nullptr; }
    void RemoveFromList()
    {
        if (m_Next == nullptr)
            return;
        m_Previous->m_Next = m_Next;
        m_Next->m_Previous = m_Previous;
        m_Previous = nullptr;
        m_Next = nullptr;
    }
    // Unlinks the node from whatever list holds it, then links it before the position (before a
    // list's head: at the list's end).
    void InsertBefore(ListNode& position)
    {
        RemoveFromList();
        m_Previous = position.m_Previous;
        m_Next = &position;
        m_Previous->m_Next = this;
        position.m_Previous = this;
    }
    ListNode* GetNext() const { return m_Next; }
    ListNode* GetPrevious() const { return m_Previous; }

private:
    friend class List<T>;

    ListNode* m_Previous = nullptr;
    ListNode* m_Next = nullptr;
    T* m_Data;
};

template<class T>
class List
{
public:
    List() { MakeEmpty(); }
    // Unlinks every node: they stay valid and in no list.
    ~List() { Clear(); }
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    bool IsEmpty() const { return m_Root.m_Next == &m_Root; }
    // Only for a list that is not empty.
    ListNode<T>& Front() const { return *m_Root.m_Next; }
    // Unlinks the node from any list first.
    void PushBack(ListNode<T>& node) { node.InsertBefore(m_Root); }
    // Moves the first node to the end of the other list: what PushBack of Front does, without the
    // checks. Only for a list that is not empty, and another list.
    void MoveFrontToBackOf(List& other)
    {
        ListNode<T>* node = m_Root.m_Next;
        ListNode<T>* next = node->m_Next;
        m_Root.m_Next = next;
        next->m_Previous = &m_Root;
        ListNode<T>* last = other.m_Root.m_Previous;
        node->m_Previous = last;
        node->m_Next = &other.m_Root;
        last->m_Next = node;
        other.m_Root.m_Previous = node;
    }
    // Moves every node of the other list, in their order, to the end of this one.
    void AppendAllFrom(List& other)
    {
        if (&other == this || other.IsEmpty())
            return;
        ListNode<T>* first = other.m_Root.m_Next;
        ListNode<T>* last = other.m_Root.m_Previous;
        other.MakeEmpty();
        first->m_Previous = m_Root.m_Previous;
        m_Root.m_Previous->m_Next = first;
        last->m_Next = &m_Root;
        m_Root.m_Previous = last;
    }
    void Clear()
    {
        while (!IsEmpty())
            m_Root.m_Next->RemoveFromList();
    }

    ListNode<T>* Begin() const { return m_Root.m_Next; }
    const ListNode<T>* End() const { return &m_Root; }

private:
    void MakeEmpty()
    {
        m_Root.m_Previous = &m_Root;
        m_Root.m_Next = &m_Root;
    }

    // Emptied before it is destroyed, so its own unlinking touches nothing else.
    ListNode<T> m_Root;
};

#pragma once
// Mutual links between assets and the objects that use them, so that either side can notify or
// detach the other. A UserListNode is the single link of an object that uses one asset; a
// UsersList is the list of an asset (or of an object linking to many). Each entry of a list knows
// its other side and where the matching entry sits there, so removal is a swap-remove that tells the
// moved entry's other side its new index. Main thread only.

#include "Runtime/BaseClasses/Object.h"

#include <vector>

class UsersList;
struct MessageIdentifier;
struct MessageData;

class UserListNode
{
public:
    explicit UserListNode(Object* owner) : m_Owner(owner) {}
    ~UserListNode() { Clear(); }
    UserListNode(const UserListNode&) = delete;
    UserListNode& operator=(const UserListNode&) = delete;

    // Leaves the list it is in, when any.
    void Clear();
    bool IsConnected() const { return m_Target != nullptr; }
    UsersList* GetTarget() const { return m_Target; }
    int GetIndex() const { return m_Index; }
    Object* GetOwner() const { return m_Owner; }

private:
    friend class UsersList;
    Object* m_Owner;
    UsersList* m_Target = nullptr;
    int m_Index = -1;
};

class UsersList
{
public:
    explicit UsersList(Object* owner) : m_Owner(owner) {}
    ~UsersList() { Clear(); }
    UsersList(const UsersList&) = delete;
    UsersList& operator=(const UsersList&) = delete;

    // The node leaves any other list first.
    void AddUser(UserListNode& node);
    // Mutual: each list gets an entry for the other.
    void AddUser(UsersList& other);
    // Detaches every node and removes this list's entries from the other lists, then frees the array.
    void Clear();
    void Reserve(size_t count) { m_Entries.reserve(count); }
    // To each other side's owner, last entry first (SendMessageDirect); a receiver that unlinks
    // itself or others does not make the walk skip or repeat anyone.
    void SendMessage(const MessageIdentifier& message, MessageData& data);
    void SendMessage(const MessageIdentifier& message);

    size_t GetSize() const { return m_Entries.size(); }
    Object* GetOwner() const { return m_Owner; }
    // The owner of the entry's other side.
    Object* GetUserOwner(size_t index) const;

private:
    friend class UserListNode;
    struct Entry
    {
        // Exactly one is set.
        UserListNode* node;
        UsersList* list;
        // The matching entry's index in the other list; -1 when the other side is a node.
        int backIndex;
    };
    void RemoveAt(int index);

    Object* m_Owner;
    std::vector<Entry> m_Entries;
};

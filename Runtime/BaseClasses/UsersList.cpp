/*
 * Maintains two-way links in which each side stores its index in the other's array, so unlinking
 * needs no search. Every change to an entry's position must therefore be written to its other
 * side, which RemoveAt does for the entry it moves.
 */
#include "Runtime/BaseClasses/UsersList.h"

#include "Runtime/BaseClasses/GameObject.h"

#include <algorithm>

void UserListNode::Clear()
{
    if (m_Target == nullptr)
        return;
    m_Target->RemoveAt(m_Index);
    m_Target = nullptr;
    m_Index = -1;
}

void UsersList::AddUser(UserListNode& node)
{
    node.Clear();
    node.m_Target = this;
    node.m_Index = int(m_Entries.size());
    m_Entries.push_back(Entry{&node, nullptr, -1});
}

void UsersList::AddUser(UsersList& other)
{
    const int index = int(m_Entries.size());
    // Each entry records the slot the other is about to take: lists of sizes 2 and 5 store back
    // indices 5 and 2.
    m_Entries.push_back(Entry{nullptr, &other, int(other.m_Entries.size())});
    other.m_Entries.push_back(Entry{nullptr, this, index});
}

void UsersList::RemoveAt(int index)
{
    const int last = int(m_Entries.size()) - 1;
    if (index < 0 || index > last)
        return;
    if (index != last)
    {
        // Removing index 1 of 4 moves entry 3 into slot 1 and tells its other side 1.
        Entry& moved = m_Entries[size_t(index)] = m_Entries[size_t(last)];
        if (moved.node != nullptr)
            moved.node->m_Index = index;
        else
            moved.list->m_Entries[size_t(moved.backIndex)].backIndex = index;
    }
    m_Entries.pop_back();
}

void UsersList::Clear()
{
    // Each removal from another list may move an entry there, never here: the walk is stable.
    for (const Entry& entry : m_Entries)
    {
        // Nodes are reset directly, since UserListNode::Clear would call RemoveAt on the array
        // being walked.
        if (entry.node != nullptr)
        {
            entry.node->m_Target = nullptr;
            entry.node->m_Index = -1;
        }
        else
            entry.list->RemoveAt(entry.backIndex);
    }
    std::vector<Entry>().swap(m_Entries);
}

Object* UsersList::GetUserOwner(size_t index) const
{
    const Entry& entry = m_Entries[index];
    return entry.node != nullptr ? entry.node->GetOwner() : entry.list->GetOwner();
}

// If entry 2 of 6 unlinks itself, entry 5, already notified, fills its slot and the walk goes on
// at 1.
void UsersList::SendMessage(const MessageIdentifier& message, MessageData& data)
{
    // The position is revisited after every send: receivers may shrink the list.
    for (int i = int(m_Entries.size()) - 1; i >= 0; i = std::min(int(m_Entries.size()), i) - 1)
    {
        if (Object* owner = GetUserOwner(size_t(i)))
            SendMessageDirect(*owner, message, data);
    }
}

void UsersList::SendMessage(const MessageIdentifier& message)
{
    MessageData data;
    SendMessage(message, data);
}

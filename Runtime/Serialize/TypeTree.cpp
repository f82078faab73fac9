/*
 * Implements copying, resetting, comparing and searching of layout trees by walking the child
 * lists recursively or level by level. Node texts are shared pointers, so copies share them and
 * comparing a copy with its source usually ends at the pointer test. Every structural change must
 * keep each child's father pointer aimed at the node whose list holds it.
 */
#include "Runtime/Serialize/TypeTree.h"

#include "Runtime/Serialize/TransferFlags.h"

#include <cstring>

TypeTreeString::TypeTreeString(const char* text)
{
    // Null and empty text both leave the pointer null, so the two compare equal.
    if (text != nullptr && *text != '\0')
        m_Text = std::make_shared<const std::string>(text);
}

bool TypeTreeString::operator==(const TypeTreeString& other) const
{
    // Also true when both pointers are null.
    if (m_Text == other.m_Text)
        return true;
    return size() == other.size() && std::memcmp(c_str(), other.c_str(), size()) == 0;
}

bool TypeTreeString::operator==(const char* text) const
{
    size_t length = std::strlen(text);
    return size() == length && std::memcmp(c_str(), text, length) == 0;
}

TypeTree::TypeTree(const TypeTree& other)
{
    *this = other;
}

TypeTree& TypeTree::operator=(const TypeTree& other)
{
    if (this == &other)
        return *this;

    TypeTreeList::iterator target = m_Children.begin();
    TypeTreeList::const_iterator source = other.m_Children.begin();
    for (; target != m_Children.end() && source != other.m_Children.end(); ++target, ++source)
        *target = *source;
    // Erases nothing when the source has at least as many children, because target is then at the
    // end.
    m_Children.erase(target, m_Children.end());
    for (; source != other.m_Children.end(); ++source)
    {
        // The node is made in place and then filled. List nodes keep their addresses, so the
        // father pointers set inside it stay valid.
        m_Children.emplace_back();
        m_Children.back() = *source;
    }
    // The assignment does not copy m_Father, so appended children have none until this loop.
    for (TypeTree& child : m_Children)
        child.m_Father = this;

    m_Type = other.m_Type;
    m_Name = other.m_Name;
    m_ByteSize = other.m_ByteSize;
    m_Index = other.m_Index;
    m_IsArray = other.m_IsArray;
    m_Version = other.m_Version;
    m_MetaFlag = other.m_MetaFlag;
    return *this;
}

void TypeTree::Reset()
{
    m_Children.clear();
    // A node reset while it sits in a father's list stays there but no longer points up.
    m_Father = nullptr;
    m_Type = TypeTreeString();
    m_Name = TypeTreeString();
    m_ByteSize = TypeTreeNodeSizeVariable;
    m_Index = -1;
    m_IsArray = 0;
    m_Version = 1;
    m_MetaFlag = 0;
    m_ByteOffset = -1;
    m_DirectPtr = nullptr;
}

bool TypeTree::IsEqual(const TypeTree& a, const TypeTree& b)
{
    if (a.m_ByteSize != b.m_ByteSize || !(a.m_Name == b.m_Name) || !(a.m_Type == b.m_Type) || a.m_Version != b.m_Version)
        return false;
    if ((a.m_MetaFlag & MetaFlagAlignAfter) != (b.m_MetaFlag & MetaFlagAlignAfter))
        return false;
    if (a.m_Children.size() != b.m_Children.size())
        return false;
    // Equal child counts were checked above, so ib needs no end test of its own.
    TypeTreeList::const_iterator ia = a.m_Children.begin();
    TypeTreeList::const_iterator ib = b.m_Children.begin();
    for (; ia != a.m_Children.end(); ++ia, ++ib)
    {
        if (!IsEqual(*ia, *ib))
            return false;
    }
    return true;
}

const TypeTree* FindTypeTreeNodeByPath(const TypeTree& root, const char* path)
{
    // For "m_LocalPosition.x" the first round looks for a 15-character child name, the second for
    // "x" below it. An empty segment, as in "a..b" or a trailing dot, gives null.
    const TypeTree* current = &root;
    const char* segment = path;
    for (;;)
    {
        const char* dot = std::strchr(segment, '.');
        size_t length = dot != nullptr ? size_t(dot - segment) : std::strlen(segment);
        if (length == 0)
            return nullptr;
        const TypeTree* found = nullptr;
        for (const TypeTree& child : current->m_Children)
        {
            // The segment may end at a dot rather than a NUL, so length and bytes are compared.
            // Among children of the same name the first wins.
            if (child.m_Name.size() == length && std::memcmp(child.m_Name.c_str(), segment, length) == 0)
            {
                found = &child;
                break;
            }
        }
        if (found == nullptr)
            return nullptr;
        if (dot == nullptr)
            return found;
        current = found;
        segment = dot + 1;
    }
}

TypeTree* FindTypeTreeNodeByPath(TypeTree& root, const char* path)
{
    return const_cast<TypeTree*>(FindTypeTreeNodeByPath(static_cast<const TypeTree&>(root), path));
}

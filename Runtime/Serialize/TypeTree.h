#pragma once
// The self-description of a serialized layout: one node per field with type name, field name, byte
// size and flags, children in transfer order. Built by TypeTreeBuilder; compared and searched here.

#include "Runtime/Serialize/SerializeTypes.h"

#include <list>
#include <memory>
#include <string>

class Object;

// Immutable text shared between copies of a tree: copying a node copies no characters.
class TypeTreeString
{
public:
    TypeTreeString() = default;
    explicit TypeTreeString(const char* text);

    const char* c_str() const { return m_Text ? m_Text->c_str() : ""; }
    size_t size() const { return m_Text ? m_Text->size() : 0; }
    bool empty() const { return size() == 0; }
    // Same length and same bytes.
    bool operator==(const TypeTreeString& other) const;
    bool operator==(const char* text) const;

private:
    std::shared_ptr<const std::string> m_Text;
};

enum { TypeTreeNodeSizeVariable = -1 };

class TypeTree
{
public:
    typedef std::list<TypeTree> TypeTreeList;

    TypeTree() = default;
    TypeTree(const TypeTree& other);
    // Deep copy. Children are assigned pairwise, surplus target nodes destroyed, surplus source nodes
    // appended; fathers are re-pointed into this tree. Byte offset and direct pointer stay this node's.
    TypeTree& operator=(const TypeTree& other);
    // Nodes hold their father's address: a tree is never moved, only copied.
    TypeTree(TypeTree&&) = delete;
    TypeTree& operator=(TypeTree&&) = delete;

    // Back to a fresh node (the defaults below), children destroyed.
    void Reset();

    // Same layout: byte size, field name, type name, version and MetaFlagAlignAfter agree node by
    // node, children pairwise in order. Index, array flag, byte offset, direct pointer and the
    // other meta-flag bits are not compared.
    static bool IsEqual(const TypeTree& a, const TypeTree& b);

    TypeTreeList m_Children;
    TypeTree* m_Father = nullptr;
    TypeTreeString m_Type;
    TypeTreeString m_Name;
    SInt32 m_ByteSize = TypeTreeNodeSizeVariable;
    // Running number in the order nodes were opened (root 0); -1 for unnumbered nodes.
    SInt32 m_Index = -1;
    SInt32 m_IsArray = 0;
    SInt32 m_Version = 1;
    UInt32 m_MetaFlag = 0;
    // Offset of the field inside the described object, -1 when it lies outside it.
    SInt32 m_ByteOffset = -1;
    // Address of the field while the tree was built (the element buffer for array elements).
    void* m_DirectPtr = nullptr;
};

// The node reached from root by field names separated by '.', or null. The root's own name is not
// part of the path: "m_LocalPosition.x".
const TypeTree* FindTypeTreeNodeByPath(const TypeTree& root, const char* path);
TypeTree* FindTypeTreeNodeByPath(TypeTree& root, const char* path);

// Resets tree and fills it from the object's TransferTypeTree, with the object's address and
// registered instance size for byte offsets.
void GenerateTypeTree(Object& object, TypeTree& tree, UInt32 transferFlags = 0);

/*
 * Records the shape of an object's fields as a tree while the object's transfer routine runs.
 * OpenNode adds a child under m_Current and descends into it; CloseNode adds the node's size to
 * its father and climbs back, so opens and closes must pair up and a leaf's size must be set
 * before its close. Meta flags are inherited downward on open, while variable size and child
 * alignment spread upward on close.
 */
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"

#include "Runtime/BaseClasses/Object.h"

TypeTreeBuilder::TypeTreeBuilder(TypeTree& root, UInt32 flags, const void* objectAddress, int objectSize)
    : TransferBase(flags), m_Root(root), m_ObjectAddress(static_cast<const char*>(objectAddress)), m_ObjectSize(objectSize)
{
}

void TypeTreeBuilder::OpenNode(const char* name, const char* typeName, const void* fieldAddress, TransferMetaFlags metaFlags)
{
    TypeTree* node;
    if (m_Current != nullptr)
    {
        m_Current->m_Children.emplace_back();
        node = &m_Current->m_Children.back();
        node->m_Father = m_Current;
        // A child inherits its father's flags except MetaFlagChildAligns, which describes what
        // lies below a node and so may only come from its own children.
        node->m_MetaFlag = (metaFlags | m_Current->m_MetaFlag) & ~UInt32(MetaFlagChildAligns);
    }
    else
    {
        node = &m_Root;
        node->m_Father = nullptr;
        node->m_MetaFlag = metaFlags;
    }
    node->m_Type = TypeTreeString(typeName);
    node->m_Name = TypeTreeString(name);
    node->m_ByteSize = 0;

    // An omitted node gets -1 and uses up no number, so the remaining nodes stay numbered
    // consecutively in the order they are opened.
    if ((node->m_MetaFlag & MetaFlagSkipIndex) != 0 && (m_Flags & TransferFlagOmitSkipIndexNodes) != 0)
        node->m_Index = -1;
    else
        node->m_Index = m_NextIndex++;

    m_Current = node;

    if (m_TemporaryDepth > 0)
        fieldAddress = nullptr;
    if (fieldAddress != nullptr && m_ObjectAddress != nullptr)
    {
        const char* field = static_cast<const char*>(fieldAddress);
        // For an object at address 1000 with size 64, a field at 1016 gets offset 16; a field
        // stored elsewhere, such as a vector's heap element, leaves m_ByteOffset untouched.
        if (field >= m_ObjectAddress && field < m_ObjectAddress + m_ObjectSize)
            node->m_ByteOffset = SInt32(field - m_ObjectAddress);
    }
    node->m_DirectPtr = const_cast<void*>(fieldAddress);
}

void TypeTreeBuilder::CloseNode()
{
    TypeTree* node = m_Current;
    TypeTree* father = node->m_Father;
    m_Current = father;
    if (father == nullptr)
        return;
    // Two 4-byte children give a father of 8 bytes; a single variable child makes it variable, and
    // later fixed children cannot undo that.
    if (node->m_ByteSize == TypeTreeNodeSizeVariable || father->m_ByteSize == TypeTreeNodeSizeVariable)
        father->m_ByteSize = TypeTreeNodeSizeVariable;
    else
        father->m_ByteSize += node->m_ByteSize;
    if ((node->m_MetaFlag & MetaFlagChildAligns) != 0)
        father->m_MetaFlag |= MetaFlagChildAligns;
}

void TypeTreeBuilder::CloseVariableSizeNode()
{
    m_Current->m_ByteSize = TypeTreeNodeSizeVariable;
    CloseNode();
}

void TypeTreeBuilder::OpenArrayNode(const char* name, const char* typeName, const void* sizeAddress, TransferMetaFlags metaFlags)
{
    OpenNode(name, typeName, nullptr, metaFlags);
    m_Current->m_IsArray = 1;
    OpenNode("size", "SInt32", sizeAddress, kNoTransferMetaFlags);
    m_Current->m_ByteSize = 4;
    CloseNode();
}

void TypeTreeBuilder::SetNodeVersion(int version)
{
    m_Current->m_Version = version;
}

void TypeTreeBuilder::SetCurrentNodeByteSize(int size)
{
    m_Current->m_ByteSize = size;
}

void TypeTreeBuilder::Align()
{
    if (m_Current == nullptr || m_Current->m_Children.empty())
        return;
    // Alignment belongs to the field just closed, so the mark goes on the last child of the node
    // still open.
    m_Current->m_Children.back().m_MetaFlag |= MetaFlagAlignAfter;
    m_Current->m_MetaFlag |= MetaFlagChildAligns;
}

void TypeTreeBuilder::AddRawBlockHeader(const char* name, TransferMetaFlags metaFlags)
{
    OpenArrayNode(name, "TypelessData", nullptr, metaFlags);
    OpenNode("data", "UInt8", nullptr, metaFlags);
    m_Current->m_ByteSize = 1;
    CloseNode();
    m_InRawBlock = true;
    CloseVariableSizeNode();
    // The block's node is closed by now, so the mark lands on that node itself and not on its
    // "data" child.
    Align();
}

void TypeTreeBuilder::AddRawBlockData()
{
    m_InRawBlock = false;
}

void TypeTreeBuilder::TransferString(std::string&)
{
    // The characters: an array of "char" flagged 1, always followed by alignment.
    OpenArrayNode("Array", "Array", nullptr, 1);
    OpenNode("data", "char", nullptr, kNoTransferMetaFlags);
    m_Current->m_ByteSize = 1;
    CloseNode();
    CloseVariableSizeNode();
    Align();
}

void GenerateTypeTree(Object& object, TypeTree& tree, UInt32 transferFlags)
{
    tree.Reset();
    const Object::RTTI* rtti = Object::ClassIDToRTTI(object.GetClassID());
    // Without RTTI the size is 0, so no field passes OpenNode's range test and no byte offset is
    // recorded.
    TypeTreeBuilder builder(tree, transferFlags, &object, rtti != nullptr ? rtti->size : 0);
    object.TransferTypeTree(builder);
}

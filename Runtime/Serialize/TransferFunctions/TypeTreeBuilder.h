#pragma once
// Builds a TypeTree from a class's transfer routine: every field opens a node, describes itself and
// closes it; byte sizes sum up the tree, alignment points mark the last field. Calls are not checked:
// an unbalanced open/close sequence is a fault of the class routine.

#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Serialize/TypeTree.h"

class TypeTreeBuilder : public TransferBase
{
public:
    // root is filled by the first OpenNode. objectAddress and objectSize (0 when there is no object)
    // give byte offsets to fields that lie inside the object.
    TypeTreeBuilder(TypeTree& root, UInt32 flags, const void* objectAddress = nullptr, int objectSize = 0);

    bool IsBuildingTypeTree() const { return true; }

    void OpenNode(const char* name, const char* typeName, const void* fieldAddress, TransferMetaFlags metaFlags);
    void CloseNode();
    void CloseVariableSizeNode();
    // An array node with its complete "size" child; the caller then describes one element named
    // "data" and closes the array with CloseVariableSizeNode.
    void OpenArrayNode(const char* name, const char* typeName, const void* sizeAddress, TransferMetaFlags metaFlags);
    void SetNodeVersion(int version);
    void SetVersion(int version) { SetNodeVersion(version); }
    void SetCurrentNodeByteSize(int size);
    // Records an alignment point after the last field of the current node.
    void Align();
    void AddRawBlockHeader(const char* name, TransferMetaFlags metaFlags);
    void AddRawBlockData();

    TypeTree* GetCurrentNode() const { return m_Current; }

    // The transfer interface of class routines.
    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoTransferMetaFlags)
    {
        TransferWithTypeString(data, name, SerializeTraits<T>::GetTypeString(), metaFlags);
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags metaFlags = kNoTransferMetaFlags)
    {
        OpenNode(name, typeName, &data, metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        CloseNode();
    }
    // A raw byte block: its size, then (TransferTypelessData) its bytes.
    void TransferTypeless(UInt32* byteSize, const char* name, TransferMetaFlags metaFlags = kNoTransferMetaFlags)
    {
        AddRawBlockHeader(name, metaFlags);
    }
    void TransferTypelessData(UInt32 byteSize, void* data) { AddRawBlockData(); }

    template<class T>
    void TransferBasicData(T&) { SetCurrentNodeByteSize(int(sizeof(T))); }
    void TransferString(std::string& data);
    template<class T>
    void TransferSTLStyleArray(std::vector<T>& data)
    {
        OpenArrayNode("Array", "Array", nullptr, kNoTransferMetaFlags);
        if (data.empty())
            DescribeTemporaryElement<T>();
        else
            Transfer(data.front(), "data");
        CloseVariableSizeNode();
    }
    template<class Element, class Container>
    void TransferSTLStyleAssociative(Container&)
    {
        OpenArrayNode("Array", "Array", nullptr, kNoTransferMetaFlags);
        DescribeTemporaryElement<Element>();
        CloseVariableSizeNode();
    }

private:
    // Elements that have no place in the object (empty arrays, set and map entries) are described
    // from a temporary: their nodes get no direct pointer.
    template<class T>
    void DescribeTemporaryElement()
    {
        T element{};
        ++m_TemporaryDepth;
        Transfer(element, "data");
        --m_TemporaryDepth;
    }

    TypeTree& m_Root;
    TypeTree* m_Current = nullptr;
    const char* m_ObjectAddress;
    int m_ObjectSize;
    int m_NextIndex = 0;
    int m_TemporaryDepth = 0;
    bool m_InRawBlock = false;
};

#pragma once
// The reference-visiting transfer: every object reference of an object is handed, with the meta
// flags in force, to a GenerateIDFunctor that may replace it. Values that hold no references are
// passed over.

#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"

class GenerateIDFunctor
{
public:
    // Answers the instance ID to store in place of oldInstanceID.
    virtual SInt32 GenerateInstanceID(SInt32 oldInstanceID, TransferMetaFlags metaFlags) = 0;
    virtual ~GenerateIDFunctor() = default;
};

// Meta flags in force while nested fields are visited: the top is the OR of every pushed word.
class TransferMetaFlagStack
{
public:
    TransferMetaFlagStack();
    void Push(TransferMetaFlags flags);
    void Pop();
    TransferMetaFlags GetCurrent() const { return m_Current; }

private:
    std::vector<UInt32> m_Stack;
    TransferMetaFlags m_Current = 0;
};

class RemapPPtrTransfer : public TransferBase
{
public:
    // With writeBack, the functor's answer replaces each reference in the object.
    RemapPPtrTransfer(UInt32 flags, bool writeBack) : TransferBase(flags), m_WriteBack(writeBack) {}

    bool IsRemapPPtrTransfer() const { return true; }
    bool IsWritingBack() const { return m_WriteBack; }
    void SetGenerateIDFunctor(GenerateIDFunctor* functor) { m_Functor = functor; }
    GenerateIDFunctor* GetGenerateIDFunctor() const { return m_Functor; }

    void PushMetaFlag(TransferMetaFlags flags) { m_MetaFlags.Push(flags); }
    void PopMetaFlag() { m_MetaFlags.Pop(); }
    TransferMetaFlags GetMetaFlags() const { return m_MetaFlags.GetCurrent(); }

    // One reference: the functor's answer, stored back into instanceID when writing back.
    void VisitInstanceID(SInt32& instanceID);

    template<class T>
    void Transfer(T& data, const char*, TransferMetaFlags metaFlags = kNoTransferMetaFlags)
    {
        if constexpr (!SerializeTraits<T>::kIsBasicType)
        {
            if (metaFlags != 0)
                PushMetaFlag(metaFlags);
            SerializeTraits<T>::Transfer(data, *this);
            if (metaFlags != 0)
                PopMetaFlag();
        }
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char*, TransferMetaFlags metaFlags = kNoTransferMetaFlags)
    {
        Transfer(data, name, metaFlags);
    }
    void Align() {}

    template<class T>
    void TransferBasicData(T&) {}
    void TransferString(std::string&) {}
    template<class T>
    void TransferSTLStyleArray(std::vector<T>& data)
    {
        if constexpr (!SerializeTraits<T>::kIsBasicType)
        {
            for (T& element : data)
                Transfer(element, "data");
        }
    }
    // Keys of sets and maps are constant: the entries are visited as copies and the container is
    // rebuilt from them when writing back.
    template<class Element, class Container>
    void TransferSTLStyleAssociative(Container& data)
    {
        std::vector<Element> entries(data.begin(), data.end());
        for (Element& entry : entries)
            Transfer(entry, "data");
        if (m_WriteBack)
        {
            data.clear();
            for (Element& entry : entries)
                data.insert(std::move(entry));
        }
    }
    void TransferTypeless(UInt32*, const char*, TransferMetaFlags = kNoTransferMetaFlags) {}
    void TransferTypelessData(UInt32, void*) {}

private:
    GenerateIDFunctor* m_Functor = nullptr;
    TransferMetaFlagStack m_MetaFlags;
    bool m_WriteBack;
};

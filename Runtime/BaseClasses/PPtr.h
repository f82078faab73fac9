#pragma once
// PPtr<T>: a typed persistent reference, in memory the referenced object's instance ID. Its
// serialized form is the same for every T: a "PPtr<ClassName>" node of two SInt32, m_FileID then
// m_PathID. Streams of serialized files (TransferFlagSerializedFile) carry the persistent manager's
// (file, path) pair; copies through memory carry (instance ID, 0).

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PersistentManagerBackend.h"

#include <string>

// The non-template part of every reference transfer, shared by PPtr<T> and by fields that hold a
// pointer or an instance ID (which pass the ID and store the result back).
void TransferPPtrInstanceID(SInt32& instanceID, TypeTreeBuilder& transfer);
void TransferPPtrInstanceID(SInt32& instanceID, StreamWriter& transfer);
void TransferPPtrInstanceID(SInt32& instanceID, StreamReader& transfer);
void TransferPPtrInstanceID(SInt32& instanceID, RemapPPtrTransfer& transfer);

template<class T>
class PPtr
{
public:
    PPtr() = default;
    PPtr(const T* object) : m_InstanceID(object != nullptr ? object->GetInstanceID() : 0) {}

    static PPtr FromInstanceID(SInt32 instanceID)
    {
        PPtr reference;
        reference.m_InstanceID = instanceID;
        return reference;
    }

    SInt32 GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(SInt32 instanceID) { m_InstanceID = instanceID; }

    // The live object, read through the persistent manager when needed; null when there is none
    // or it is not a T.
    T* Deref() const { return dynamic_cast<T*>(InstanceIDToObject(m_InstanceID)); }
    operator T*() const { return Deref(); }
    T* operator->() const { return Deref(); }
    T& operator*() const { return *Deref(); }

    bool operator==(const PPtr& other) const { return m_InstanceID == other.m_InstanceID; }
    bool operator!=(const PPtr& other) const { return m_InstanceID != other.m_InstanceID; }
    bool operator<(const PPtr& other) const { return m_InstanceID < other.m_InstanceID; }

    // Built once per T.
    static const char* GetTypeString()
    {
        static const std::string typeName = std::string("PPtr<") + T::GetClassStringStatic() + ">";
        return typeName.c_str();
    }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { TransferPPtrInstanceID(m_InstanceID, transfer); }

private:
    SInt32 m_InstanceID = 0;
};

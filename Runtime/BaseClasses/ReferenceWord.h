#pragma once
// ReferenceWord<T>: a reference field that holds either the referenced object's pointer or, with bit 0
// set, its instance ID not resolved yet (instance IDs are even and objects at least 4-aligned). The
// first reader resolves the ID through InstanceIDToObject (loading the object when needed) and
// stores the pointer in place. Game objects' component lists, components' game-object links and
// transform hierarchies use it.
//
// Serialized exactly like PPtr<T>. Reading stores the ID form; the reference-remapping transfer
// writes the new ID back in the ID form.
//
// Main thread only: resolution writes the field without locking. T must be complete where the
// members are used.

#include "Runtime/BaseClasses/PPtr.h"

#include <cstdint>
#include <type_traits>

template<class T>
class ReferenceWord
{
public:
    ReferenceWord() = default;
    ReferenceWord(T* object) : m_Word(reinterpret_cast<uintptr_t>(object)) {}

    // The object, resolving the ID form in place; null when empty or when the ID names no object of
    // class T (the field is then empty).
    T* Get() const
    {
        if ((m_Word & 1) != 0)
            m_Word = reinterpret_cast<uintptr_t>(dynamic_cast<T*>(InstanceIDToObject(GetUnresolvedInstanceID())));
        return reinterpret_cast<T*>(m_Word);
    }
    operator T*() const { return Get(); }
    T* operator->() const { return Get(); }

    ReferenceWord& operator=(T* object)
    {
        m_Word = reinterpret_cast<uintptr_t>(object);
        return *this;
    }
    // 0 empties the field.
    void SetInstanceID(SInt32 instanceID) { m_Word = instanceID != 0 ? (uintptr_t(intptr_t(instanceID)) | 1) : 0; }

    // The ID without resolving: the ID form's ID, a pointer's object ID, 0 when empty.
    SInt32 GetInstanceID() const
    {
        if ((m_Word & 1) != 0)
            return GetUnresolvedInstanceID();
        const T* object = reinterpret_cast<const T*>(m_Word);
        return object != nullptr ? static_cast<const Object*>(object)->GetInstanceID() : 0;
    }
    bool IsResolved() const { return (m_Word & 1) == 0; }
    // Empty as stored, without resolving.
    bool IsNull() const { return m_Word == 0; }
    // The pointer when resolved, null in the ID form.
    T* GetResolvedPointer() const { return IsResolved() ? reinterpret_cast<T*>(m_Word) : nullptr; }

    static const char* GetTypeString() { return PPtr<T>::GetTypeString(); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        SInt32 instanceID = GetInstanceID();
        TransferPPtrInstanceID(instanceID, transfer);
        if constexpr (std::is_same<TransferFunction, StreamReader>::value)
            SetInstanceID(instanceID);
        else if constexpr (std::is_same<TransferFunction, RemapPPtrTransfer>::value)
        {
            if (transfer.IsWritingBack())
                SetInstanceID(instanceID);
        }
    }

private:
    SInt32 GetUnresolvedInstanceID() const { return SInt32(intptr_t(m_Word & ~uintptr_t(1))); }

    mutable uintptr_t m_Word = 0;
};

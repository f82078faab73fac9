#pragma once
// A small asset class for the serialized-file and persistent-manager tests, registered as class 1011
// (the successor of the obsolete class 1012). Include from one source file per test executable.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Threads/Thread.h"

#include <atomic>
#include <type_traits>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

enum SerializedTestClassIDs
{
    CLASS_SerializedTestAsset = 1011,
};

class SerializedTestAsset : public Object
{
    REGISTER_DERIVED_CLASS(SerializedTestAsset, Object)
    DECLARE_OBJECT_SERIALIZE()
public:
    SerializedTestAsset(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}

    void CompleteLoad(int mode) override
    {
        completeLoadModes.push_back(mode);
        std::lock_guard<std::mutex> lock(CompletionMutex());
        Completions().push_back({GetInstanceID(), mode});
    }
    void PrepareOnLoadingThread() override { preparedOnMainThread = Thread::CurrentThreadIsMainThread() ? 1 : 0; }

    // Every completion of any asset in order: (instance ID, mode).
    static std::vector<std::pair<SInt32, int>>& Completions()
    {
        static std::vector<std::pair<SInt32, int>> completions;
        return completions;
    }
    static std::mutex& CompletionMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    // Called in the middle of every read, with the object being read, while set.
    static std::function<void(SerializedTestAsset&)>& ReadHook()
    {
        static std::function<void(SerializedTestAsset&)> hook;
        return hook;
    }

    std::string m_Name;
    SInt32 m_Value = 0;
    std::vector<float> m_Samples;
    PPtr<Object> m_Reference;

    std::vector<int> completeLoadModes;
    // -1 until prepared; then whether that happened on the main thread.
    int preparedOnMainThread = -1;
};

template<class TransferFunction>
void SerializedTestAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_Value, "m_Value");
    if constexpr (std::is_same<TransferFunction, StreamReader>::value)
    {
        if (ReadHook())
            ReadHook()(*this);
    }
    transfer.Transfer(m_Samples, "m_Samples");
    transfer.Transfer(m_Reference, "m_Reference");
}

IMPLEMENT_CLASS(SerializedTestAsset)
IMPLEMENT_OBJECT_SERIALIZE(SerializedTestAsset)

inline void RegisterSerializedTestClasses()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    RegisterClass_SerializedTestAsset();
    InitializeAllClasses();
}

inline SerializedTestAsset* NewTestAsset(const std::string& name, SInt32 value, std::vector<float> samples = {})
{
    SerializedTestAsset* asset = static_cast<SerializedTestAsset*>(Object::CreateByClassID(ClassID(SerializedTestAsset)));
    asset->m_Name = name;
    asset->m_Value = value;
    asset->m_Samples = std::move(samples);
    return asset;
}

#pragma once
// What the animator tests share besides the fixtures: the assets made from the fixtures' fields by
// the data builder's encoder and read back as the player reads them, and a log recorder.

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Animation/AnimatorFixtures.h"
#include "Tests/Serialize/LogRecorder.h"
#include "Tools/databuilder/DataBuilder.h"
#include "Tools/databuilder/ObjectFields.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace animatortest
{
using nlohmann::json;

// The object of the class as the data builder writes the fields and the player reads them, loaded.
template<class T>
T* MakeAsset(const json& fields)
{
    Object* object = Object::CreateByClassID(T::GetClassIDStatic());
    object->Reset();
    TypeTree tree;
    std::vector<UInt8> defaults;
    databuilder::DescribeObject(*object, tree, defaults);
    json values;
    std::string error;
    EXPECT_TRUE(databuilder::DecodeFields(tree, defaults, values, error)) << error;
    NoReferences references;
    EXPECT_TRUE(databuilder::MergeFields(tree, fields, values, references, error)) << error;
    std::vector<UInt8> bytes;
    EXPECT_TRUE(databuilder::EncodeFields(tree, values, bytes, error)) << error;
    DestroySingleObject(object);
    T* asset = static_cast<T*>(Object::CreateByClassID(T::GetClassIDStatic()));
    asset->Reset();
    MemoryCacheReader cacher(bytes);
    StreamReader reader;
    reader.GetCache().InitRead(cacher, 0, bytes.size());
    asset->TransferRead(reader);
    reader.GetCache().EndRead();
    asset->CompleteLoad(0);
    return asset;
}

inline void SetClips(RuntimeAnimatorController& controller, const std::vector<AnimationClip*>& clips)
{
    RuntimeAnimatorController::AnimationClipVector& list = controller.GetAnimationClips();
    list.clear();
    for (AnimationClip* clip : clips)
        list.push_back(PPtr<AnimationClip>(clip));
    controller.RegisterClipUsers();
}

// Every log entry while alive, with its mode, object and source line; the console stays quiet.
class AnimatorLog
{
public:
    struct Entry
    {
        std::string message;
        uint32_t mode;
        int instanceID;
        int line;
    };
    AnimatorLog()
    {
        Current() = this;
        SetLogPreprocessHook(&Hook);
    }
    ~AnimatorLog()
    {
        SetLogPreprocessHook(nullptr);
        Current() = nullptr;
    }
    AnimatorLog(const AnimatorLog&) = delete;
    AnimatorLog& operator=(const AnimatorLog&) = delete;

    const std::vector<Entry>& Entries() const { return m_Entries; }
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> messages;
        for (const Entry& entry : m_Entries)
            messages.push_back(entry.message);
        return messages;
    }
    bool Contains(const std::string& message) const
    {
        for (const Entry& entry : m_Entries)
            if (entry.message == message)
                return true;
        return false;
    }

private:
    static AnimatorLog*& Current()
    {
        static AnimatorLog* current = nullptr;
        return current;
    }
    static void Hook(const std::string& message, std::string&, std::string&, int, std::string&, int* line, uint32_t mode, int instanceID)
    {
        if (Current() != nullptr)
            Current()->m_Entries.push_back(Entry{message, mode, instanceID, line != nullptr ? *line : 0});
    }

    LogRecorder m_Quiet;
    std::vector<Entry> m_Entries;
};

inline Transform& TransformOf(GameObject& gameObject)
{
    return *static_cast<Transform*>(gameObject.GetTransformComponent());
}
} // namespace animatortest

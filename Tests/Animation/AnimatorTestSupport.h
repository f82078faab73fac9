#pragma once
// What the animator tests share besides the fixtures: the assets made from the fixtures' fields by
// the data builder's encoder and read back as the player reads them, and a log recorder.

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/vorrant/animation/ClipMuscle.h"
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

// The generic rig the animator tests build: Rig / Hips / Spine / Head, of these IDs, with the node
// rootMotionBone as its root-motion bone (-1: none).
const UInt32 kRoot = 100, kHips = 101, kSpine = 102, kHead = 103;

inline json RigAvatar(int rootMotionBone = -1)
{
    return GenericAvatar({kRoot, kHips, kSpine, kHead}, {-1, 0, 1, 2}, {"Rig", "Hips", "Spine", "Head"}, rootMotionBone);
}

// Hips and the motion frame move along x by 1 per second over 4 s.
inline json WalkClip(const std::string& name = "Walk")
{
    std::vector<CurveBinding> curves = {{kHips, PropertyID(vorrant::animation::kPositionX)}};
    for (UInt32 i = 0; i < 7; ++i)
        curves.push_back({0, 0});
    std::vector<std::vector<float>> rows;
    for (int f = 0; f <= 4; ++f)
        rows.push_back({float(f), float(f), 0, 0, 0, 0, 0, 1});
    json indices = json::array();
    for (UInt32 i = 0; i < vorrant::animation::kClipIndexCount; ++i)
        indices.push_back(i < 7 ? int(i + 1) : -1);
    return DenseClipFields(name, curves, rows, 1.0f, json::object({{"m_IndexArray", indices}}));
}

// A clip whose curves animate nothing the avatar binds.
inline json StillClip(const std::string& name = "Still")
{
    return DenseClipFields(name, {{0, 0}}, {{0.0f}, {1.0f}}, 1.0f, json::object(), 3);
}
} // namespace animatortest

// The test component AnimatorComponentTests.cpp defines, which records the animator's messages.
int RegisterClass_AnimatorListener();

#include "Tests/Animation/ClipTestSupport.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Filters/Renderer/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

int RegisterClass_TimeManager();

std::vector<std::string>& ClipUser::Log()
{
    static std::vector<std::string> log;
    return log;
}

namespace
{
void UserHearsModifiedMotion(Object* receiver, int, MessageData&)
{
    ClipUser* user = static_cast<ClipUser*>(receiver);
    ClipUser::Log().push_back("message");
    if (user->m_Clip != nullptr)
    {
        user->m_BlocksAtMessage = user->m_Clip->GetClipAllocator().GetFirstBlock() != nullptr;
        // Not recomputed from inside the destructor.
        if (user->m_Clip->GetInstanceID() != 0)
            user->m_RangeAtMessage = user->m_Clip->GetRange();
    }
}

void RecordHook(AnimationClip* clip, AnimationClip::AnimationStateList&)
{
    ClipUser::Log().push_back(clip != nullptr ? "hook" : "hook null");
    cliptest::gHookClips.push_back(clip);
}
} // namespace

void ClipUser::InitializeClass()
{
    GameObject::RegisterMessageHandler(ClassID(ClipUser), kOnDidModifyMotion, &UserHearsModifiedMotion, 0);
}

IMPLEMENT_CLASS_WITH_INIT(ClipUser, &ClipUser::InitializeClass, nullptr, nullptr)

template<class TransferFunction>
void AnimatedProbe::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Value, "m_Value");
    transfer.Transfer(m_Flag, "m_Flag");
    transfer.Align();
}

void AnimatedProbe::InitializeClass()
{
    GameObject::RegisterMessageHandler(
        ClassID(AnimatedProbe), kOnTransformChanged,
        [](Object* receiver, int, MessageData& data) { static_cast<AnimatedProbe*>(receiver)->m_TransformMasks.push_back(data.GetInt()); },
        kMessageParameterInt);
}

IMPLEMENT_CLASS_WITH_INIT(AnimatedProbe, &AnimatedProbe::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(AnimatedProbe)

namespace cliptest
{
std::vector<AnimationClip*> gHookClips;

void StartObjectModel()
{
    objectmodeltest::StartObjectModel([] {
        RegisterClass_Motion();
        RegisterClass_AnimationClip();
        RegisterClass_ClipUser();
        RegisterClass_Animation();
        RegisterClass_AnimationManager();
        RegisterClass_MeshRenderer();
        RegisterClass_AnimatedProbe();
        RegisterClass_TimeManager();
        RegisterClass_Shader();
        RegisterClass_Material();
    });
}

void InstallRecordingHook()
{
    AnimationClip::SetDidModifyClipCallback(&RecordHook);
}

AnimationClip* NewClip(const char* name)
{
    AnimationClip* clip = static_cast<AnimationClip*>(Object::CreateByClassID(ClassID(AnimationClip)));
    EXPECT_NE(clip, nullptr);
    clip->Reset();
    clip->SetName(name);
    clip->CompleteLoad(4);
    return clip;
}

AnimationCurve MakeCurve(std::initializer_list<std::pair<float, float>> keys)
{
    AnimationCurve curve;
    for (const auto& key : keys)
        curve.AddKey(Keyframe(key.first, key.second));
    return curve;
}

QuaternionCurve MakeRotation(const char* path, std::initializer_list<float> times)
{
    QuaternionCurve record;
    record.path = path;
    for (float time : times)
        record.curve.AddKey(KeyframeTpl<Quaternionf>(time, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)));
    return record;
}
} // namespace cliptest

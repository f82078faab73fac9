/*
 * Provides the object model and helpers the clip tests run on: class registration, factories for
 * clips, curves and materials, and two test classes that record engine messages. The motion
 * message handler and the clip hook write to one shared log, so a test can check the order in
 * which they fired. Neither that log nor the list of hooked clips is cleared here, so entries
 * carry over between tests unless the caller clears them. The material helpers work in sequence:
 * give the renderer a shared material, add the curves, sample, then check.
 */
#include "Tests/Animation/ClipTestSupport.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Renderer/MeshRenderer.h"
#include "Runtime/Filters/Renderer/SkinnedMeshRenderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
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
    // The receiver is cast unchecked; this holds because the handler is registered for ClipUser
    // alone.
    ClipUser* user = static_cast<ClipUser*>(receiver);
    ClipUser::Log().push_back("message");
    if (user->m_Clip != nullptr)
    {
        // Taken during the message, this tells whether the clip notified its users before or after
        // freeing its allocator's blocks.
        user->m_BlocksAtMessage = user->m_Clip->GetClipAllocator().GetFirstBlock() != nullptr;
        // Not recomputed from inside the destructor.
        if (user->m_Clip->GetInstanceID() != 0)
            user->m_RangeAtMessage = user->m_Clip->GetRange();
    }
}

// Each call adds one entry to the log and one to gHookClips, a null clip included, so the two can
// be matched call by call.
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
    // The bool takes a single byte; aligning after it keeps whatever is serialized next on its
    // boundary.
    transfer.Align();
}

void AnimatedProbe::InitializeClass()
{
    // Masks are appended, not merged, so a test sees how many messages came as well as what each
    // carried. The declared int parameter type matches the GetInt that reads it.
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
        RegisterClass_Mesh();
        RegisterClass_SkinnedMeshRenderer();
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

AnimationCurve FloatLine(float t0, float v0, float t1, float v1)
{
    // From (0, 1) to (2, 5) the slope is 2; with it on both sides of both keys the cubic between
    // them is a straight line. t0 and t1 must differ, or this divides by zero.
    const float slope = (v1 - v0) / (t1 - t0);
    AnimationCurve curve;
    curve.AddKey(Keyframe(t0, v0, slope, slope));
    curve.AddKey(Keyframe(t1, v1, slope, slope));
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

Material* GiveSharedMaterial(Renderer& renderer)
{
    Material* shared = static_cast<Material*>(Object::CreateByClassID(ClassID(Material)));
    shared->Reset();
    // The slot has to exist before a material is put into index 0.
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(PPtr<Material>(shared), 0);
    return shared;
}

void AddMaterialCurves(AnimationClip& clip)
{
    // The attribute's form picks the target: a bare name is a float, ".g" a colour channel,
    // ".offset.y" and ".scale.x" parts of a texture's transform, and "[3]." a material index.
    // ExpectOwnMaterialTookTheCurves repeats these values, so change both together.
    const struct
    {
        const char* attribute;
        float value;
    } curves[] = {{"_Glow", 0.25f}, {"_Tint.g", 0.5f}, {"_MainTex.offset.y", 0.75f}, {"_MainTex.scale.x", 2.0f}, {"[3]._Glow", 9.0f}};
    for (const auto& c : curves)
    {
        // Equal values at both ends give slope 0, so the sample time within the second does not
        // matter.
        AnimationCurve curve = FloatLine(0.0f, c.value, 1.0f, c.value);
        clip.SetCurve("Arm", ClassID(Material), 0, c.attribute, &curve);
    }
}

void ExpectOwnMaterialTookTheCurves(Renderer& renderer, Material* shared)
{
    Material* own = static_cast<Material*>(renderer.GetMaterial(0));
    ASSERT_NE(nullptr, own);
    // Sampling must have given the renderer its own instance; writing to the shared material would
    // change every renderer that uses it.
    EXPECT_NE(shared, own);
    EXPECT_FLOAT_EQ(0.25f, own->GetFloat(FastPropertyName("_Glow")));
    EXPECT_FLOAT_EQ(0.5f, own->GetColor(FastPropertyName("_Tint")).g);
    EXPECT_FLOAT_EQ(0.75f, own->GetTextureOffset(FastPropertyName("_MainTex")).y);
    EXPECT_FLOAT_EQ(2.0f, own->GetTextureScale(FastPropertyName("_MainTex")).x);
    // The shared material is untouched; the index past the renderer's count made or wrote none.
    EXPECT_FALSE(shared->HasProperty(FastPropertyName("_Glow")));
    EXPECT_EQ(1, renderer.GetMaterialCount());
    // Both materials are gone after this, so the caller must not use its shared pointer again.
    DestroySingleObject(own);
    DestroySingleObject(shared);
}
} // namespace cliptest

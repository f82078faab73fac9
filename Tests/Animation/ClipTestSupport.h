#pragma once
// The object model for the clip suites (the clip classes and a user that stands in for an animator
// controller), a recording state hook, and small clips and curves.

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/UsersList.h"
#include "Tests/BaseClasses/ObjectModelStartup.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

enum ClipTestClassIDs
{
    CLASS_ClipUser = 22,
    CLASS_AnimatedProbe = 219,
};

// Links itself into a clip's users and records what it hears, in the order of the suite's log.
class ClipUser : public NamedObject
{
    REGISTER_DERIVED_CLASS(ClipUser, NamedObject)
public:
    ClipUser(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    static void InitializeClass();
    // Every notice of the suite ("message", "hook", "hook null", ...), in order.
    static std::vector<std::string>& Log();

    void Watch(AnimationClip& clip)
    {
        m_Clip = &clip;
        clip.GetUsers().AddUser(m_Node);
    }

    AnimationClip* m_Clip = nullptr;
    UserListNode m_Node{this};
    // The watched clip's range as seen inside the message, and whether its blocks were still there.
    std::pair<float, float> m_RangeAtMessage{0.0f, 0.0f};
    bool m_BlocksAtMessage = false;
};

int RegisterClass_ClipUser();

// A component with a float and a bool field for curves to drive; counts its load completions and
// runs an action in each (the sampler tells its float and bool targets so).
class AnimatedProbe : public Component
{
    REGISTER_DERIVED_CLASS(AnimatedProbe, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    AnimatedProbe(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
    void CompleteLoad(int mode) override
    {
        Super::CompleteLoad(mode);
        ++m_CompleteLoads;
        if (m_OnCompleteLoad)
        {
            std::function<void()> action = m_OnCompleteLoad;
            action();
        }
    }

    static void InitializeClass();

    float m_Value = 0.0f;
    bool m_Flag = false;
    int m_CompleteLoads = 0;
    // The transform-changed messages its game object got, and the last mask.
    std::vector<int> m_TransformMasks;
    std::function<void()> m_OnCompleteLoad;
};

int RegisterClass_AnimatedProbe();

class Material;
class Renderer;

namespace cliptest
{
void StartObjectModel();
// Records every hook call into ClipUser::Log and the clip it was given.
void InstallRecordingHook();
extern std::vector<AnimationClip*> gHookClips;

// As the scripting constructor makes one: the factory, Reset, then the load completion (mode 4).
AnimationClip* NewClip(const char* name = "Clip");

// A float curve of (time, value) keys with zero slopes.
AnimationCurve MakeCurve(std::initializer_list<std::pair<float, float>> keys);
// A float curve through (t0, v0) and (t1, v1), both keys on the straight line's slope.
AnimationCurve FloatLine(float t0, float v0, float t1, float v1);
// A rotation record of identity keys at the times.
QuaternionCurve MakeRotation(const char* path, std::initializer_list<float> times);

// For the material curve cases: a fresh material, shared, as the renderer's only one.
Material* GiveSharedMaterial(Renderer& renderer);
// Constant curves on "Arm"'s material for a float, a colour channel, a texture offset and scale,
// and one for a material index past the renderer's count.
void AddMaterialCurves(AnimationClip& clip);
// After those curves were sampled: the renderer's own instance took their values, the shared
// material none, and no material was added. Destroys both materials.
void ExpectOwnMaterialTookTheCurves(Renderer& renderer, Material* shared);
} // namespace cliptest

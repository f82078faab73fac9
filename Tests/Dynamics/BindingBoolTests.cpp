// Bool parameters of the engine's internal calls: every bound one that IlvarEngine.dll declares is
// read from the low byte of its argument word alone, whatever the rest of the register holds. The
// environment is this executable's (PhysicsScriptingTests.cpp): real components and physics.

#include "Classes/Services/AdBindings.h"
#include "Classes/Services/GameCenterBindings.h"
#include "Platform/DeviceQueries/DeviceQueries.h"
#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/ClothRenderer.h"
#include "Runtime/Dynamics/InteractiveCloth.h"
#include "Runtime/Dynamics/SkinnedCloth.h"
#include "Runtime/Dynamics/ConfigurableJoint.h"
#include "Runtime/Dynamics/HingeJoint.h"
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/SphereCollider.h"
#include "Runtime/ExportGenerated/AsyncOperationBindings.h"
#include "Runtime/ExportGenerated/InternalCall.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Misc/UserAuthorizationManager.h"
#include "Runtime/Misc/WWW.h"
#include "Runtime/Mono/MainThreadReleases.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptModules.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Common/MonoTestHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace
{
// Calls native bindings with argument words whose low byte and upper bits disagree, and checks
// that the engine follows the low byte. Cases builds a table of calls, each of which looks up its
// function by name when it runs, sets up a starting state, passes the word and reads back the
// result. The test first compares the table with the bool parameters that the managed assembly
// declares, then runs it over one shared Scene, restored before each call. The lookup answers null
// for an unbound name, and the coverage check uses that to leave such calls out.
const void* BindingNamed(const std::string& name)
{
    // The shell registers the Game Center and ads' calls itself, beside the engine's (Classes/main.cpp).
    std::vector<InternalCallTable> tables = GetAllInternalCallTables();
    tables.push_back(GetGameCenterBindings());
    tables.push_back(GetAdBindings());
    for (InternalCallTable table : tables)
    {
        for (const InternalCall& call : table)
        {
            if (name == call.name)
                return call.function;
        }
    }
    return nullptr;
}

// The caller states the native signature and the cast accepts whatever it is given, so the type
// has to match the binding's parameters and result exactly; the compiler cannot notice a
// difference. A name that is not bound is recorded as a test failure with EXPECT, because the
// fatal ASSERT form works only in functions that return void.
template<class Function>
Function* Binding(const char* name)
{
    const void* function = BindingNamed(name);
    EXPECT_NE(function, nullptr) << name;
    return reinterpret_cast<Function*>(function);
}

// The shape shared by the instance setters: the managed receiver first, then the flag's word.
// Static calls that take an object and a flag, such as DestroyImmediate, have the same native
// shape and use it too.
typedef void SetFlag(ScriptingObjectPtr, ManagedBoolArgument);

// A game object with a box collider, a rigid body and two joints, an inactive child with a box collider, a
// sphere to ignore collisions with, a character controller, a mesh collider without a mesh, and a script
// component without a script; in a physics world.
struct Scene
{
    // Both managers are in their slots before the first game object is made, and the destructor
    // takes things down in the opposite sense: objects first, managers last. Keep new components
    // below the managers and give each new game object its line in the destructor.
    Scene()
    {
        manager = static_cast<PhysicsManager*>(Object::CreateByClassID(ClassID(PhysicsManager)));
        SetManagerSlot(ManagerContext::kPhysicsManager, manager);
        manager->CompleteLoad(0);
        input = static_cast<InputManager*>(Object::CreateByClassID(ClassID(InputManager)));
        input->Reset();
        SetManagerSlot(ManagerContext::kInputManager, input);
        // One object carries the collider, the body and both joints, so the cases for all of them
        // share it. A case that deactivates the subject therefore changes the ground for the
        // others until Restore runs.
        subject = CreateGameObject("subject", {"Transform", "BoxCollider", "Rigidbody", "HingeJoint", "ConfigurableJoint"});
        child = CreateGameObject("child", {"Transform", "BoxCollider"});
        // The child hangs under the subject so that the recursive calls have something to reach.
        // The destructor does not name it, because it goes with its parent.
        static_cast<Transform*>(child->GetTransformComponent())->SetParent(static_cast<Transform*>(subject->GetTransformComponent()));
        // Inactive from the start, so that the flag for including inactive objects makes a
        // difference: a recursive search finds two boxes with it and one without.
        child->Deactivate();
        other = CreateGameObject("other", {"Transform", "SphereCollider"});
        walker = CreateGameObject("walker", {"Transform", "CharacterController"});
        controller = static_cast<CharacterController*>(walker->FindComponentByClassID(ClassID(CharacterController)));
        rock = CreateGameObject("rock", {"Transform", "MeshCollider"});
        meshCollider = static_cast<MeshCollider*>(rock->FindComponentByClassID(ClassID(MeshCollider)));
        box = static_cast<BoxCollider*>(subject->FindComponentByClassID(ClassID(BoxCollider)));
        body = static_cast<Rigidbody*>(subject->FindComponentByClassID(ClassID(Rigidbody)));
        sphere = static_cast<SphereCollider*>(other->FindComponentByClassID(ClassID(SphereCollider)));
        hinge = static_cast<HingeJoint*>(subject->FindComponentByClassID(ClassID(HingeJoint)));
        configurable = static_cast<ConfigurableJoint*>(subject->FindComponentByClassID(ClassID(ConfigurableJoint)));
        // The audio classes without a sound system: their flags are fields.
        speaker = CreateGameObject("speaker", {"Transform", "AudioSource"});
        source = static_cast<AudioSource*>(speaker->FindComponentByClassID(ClassID(AudioSource)));
        sparks = CreateGameObject("sparks", {"Transform", "ParticleSystem"});
        particles = static_cast<ParticleSystem*>(sparks->FindComponentByClassID(ClassID(ParticleSystem)));
        // Cloths without meshes (no kit cloths): their flags are fields.
        sail = CreateGameObject("sail", {"Transform", "InteractiveCloth", "ClothRenderer"});
        cloth = static_cast<InteractiveCloth*>(sail->FindComponentByClassID(ClassID(InteractiveCloth)));
        clothRenderer = static_cast<ClothRenderer*>(sail->FindComponentByClassID(ClassID(ClothRenderer)));
        cape = CreateGameObject("cape", {"Transform", "SkinnedCloth"});
        skinnedCloth = static_cast<SkinnedCloth*>(cape->FindComponentByClassID(ClassID(SkinnedCloth)));
        // This component is made without a game object, so the destructor has to destroy it by
        // itself. Its managed wrapper is attached by hand, which gives GetManagedWrapper something
        // to hand to the Behaviour and MonoBehaviour setters.
        script = static_cast<MonoBehaviour*>(Object::CreateByClassID(ClassID(MonoBehaviour)));
        script->Reset();
        AttachManagedWrapper(CreateManagedWrapperForClassID(ClassID(MonoBehaviour)), script);
    }
    ~Scene()
    {
        DestroyObjectChecked(subject);
        DestroyObjectChecked(other);
        DestroyObjectChecked(walker);
        DestroyObjectChecked(rock);
        DestroyObjectChecked(speaker);
        DestroyObjectChecked(sparks);
        DestroyObjectChecked(sail);
        DestroyObjectChecked(cape);
        DestroySingleObject(script);
        // Each slot is emptied before its manager is destroyed, so that nothing that looks a
        // manager up can get a pointer to a destroyed one.
        SetManagerSlot(ManagerContext::kPhysicsManager, nullptr);
        DestroySingleObject(manager);
        SetManagerSlot(ManagerContext::kInputManager, nullptr);
        DestroySingleObject(input);
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // The scene as made: the cases change it.
    void Restore()
    {
        // Only state that would disturb other cases is put back. A set_active call with a zero low
        // byte leaves the subject inactive, for example, and SetActiveRecursively can leave the
        // child active, which would hide the effect of the flag for inactive objects. Flags whose
        // cases set their own starting value need no line here.
        subject->Activate();
        child->Deactivate();
        box->SetEnabled(true);
    }

    // Searches the subject for box colliders through the binding itself and returns how many came
    // back. The three words are passed on untouched, so a case can vary one of them and hold the
    // others at kTrue. The optional output tells whether the array was made for the searched
    // class.
    int FoundBoxes(ManagedBoolArgument typed, ManagedBoolArgument recursive, ManagedBoolArgument includeInactive, bool* typedArray = nullptr)
    {
        auto getComponents = Binding<ScriptingArrayPtr(ScriptingObjectPtr, ScriptingSystemTypePtr, ManagedBoolArgument, ManagedBoolArgument,
                                                       ManagedBoolArgument)>("IlvarEngine.GameObject::GetComponentsInternal");
        ScriptingClassPtr searched = GetScriptingManager().ClassIDToScriptingClass(ClassID(BoxCollider));
        // With recursion and inactive objects both on, the result is 2, the subject's box and the
        // child's. Turning either one off loses the child's box and leaves 1, which is why the
        // cases compare with 2.
        ScriptingArrayPtr found = getComponents(GetManagedWrapper(subject), GetSystemTypeForClass(searched), typed, recursive, includeInactive);
        // The array's kind is judged by its class name: an array typed for the search is called
        // after the searched class with \"[]\" added, and an array of another element type has a
        // different name.
        if (typedArray != nullptr)
            *typedArray = std::string(GetScriptingClassName(GetManagedObjectClass(reinterpret_cast<ScriptingObjectPtr>(found)))) ==
                          std::string(GetScriptingClassName(searched)) + "[]";
        return int(GetScriptingArrayLength(found));
    }

    // The scene owns the two managers, the top-level game objects and the script, and its
    // destructor destroys them. The component pointers below are only shortcuts into those game
    // objects and become invalid together with them.
    PhysicsManager* manager;
    InputManager* input;
    GameObject* subject;
    GameObject* child;
    GameObject* other;
    BoxCollider* box;
    Rigidbody* body;
    GameObject* sail;
    GameObject* cape;
    InteractiveCloth* cloth;
    ClothRenderer* clothRenderer;
    SkinnedCloth* skinnedCloth;
    SphereCollider* sphere;
    HingeJoint* hinge;
    ConfigurableJoint* configurable;
    GameObject* walker;
    CharacterController* controller;
    GameObject* rock;
    MeshCollider* meshCollider;
    GameObject* speaker;
    AudioSource* source;
    GameObject* sparks;
    ParticleSystem* particles;
    MonoBehaviour* script;
};

// An operation that keeps its scene-activation flag.
class StoringOperation : public AsyncOperation
{
public:
    bool IsDone() const override { return false; }
    float GetProgress() const override { return 0.0f; }
    bool GetAllowSceneActivation() const override { return allow; }
    void SetAllowSceneActivation(bool value) override { allow = value; }
    // Public so that the case can write the opposite value directly, without going through the
    // binding it is testing.
    bool allow = true;
};

// A download that records whether it was cancelled.
class RecordingDownload : public WWW
{
public:
    // Nothing is fetched: the overrides report no data, no size, no error and a download that is
    // not finished. The bindings can thus be called on it without a server, and the address it
    // returns is only a value to answer with.
    RecordingDownload() : WWW(false, 0, 0) {}
    const uint8_t* GetData() override { return nullptr; }
    const uint8_t* GetPartialData() const override { return nullptr; }
    int GetSize() override { return 0; }
    int GetPartialSize() const override { return 0; }
    double GetETA() const override { return 0.0; }
    // Only notes the call. The DestroyWWW case reads the note afterwards to learn whether the flag
    // asked for a cancellation.
    void Cancel() override { cancelled = true; }
    float GetProgress() const override { return 0.0f; }
    float GetUploadProgress() const override { return 0.0f; }
    const char* GetError() override { return nullptr; }
    const char* GetUrl() const override { return "http://127.0.0.1/"; }
    bool IsDataReady() const override { return false; }
    int GetType() const override { return 1; }
    bool IsDownloadFinished() const override { return false; }
    bool cancelled = false;
};

// A managed WWW holding one reference to the download.
ScriptingObjectPtr ManagedDownload(WWW* download)
{
    ScriptingObjectPtr managed = CreateManagedObject(GetScriptingManager().GetCommonClass(kCommonWWW));
    // This reference belongs to the managed object. The caller keeps the one it got from creating
    // the download and has to release that one itself, which is what lets a case read the download
    // after the managed side has let go.
    download->AddRef();
    // The bindings expect the native pointer in the first field, directly behind the object
    // header. Copying the bytes puts it there without declaring a type for the managed layout.
    memcpy(reinterpret_cast<char*>(managed) + kManagedObjectHeaderSize, &download, sizeof(download));
    return managed;
}

// One bool parameter of one binding: the call with the argument word, made from the opposite of
// the state the low byte asks for, and the state the engine then holds; none where the flag
// changes nothing in this build (the call still runs).
struct Case
{
    // Kept as a bare pointer, so the text has to live as long as the case. The literals in the
    // table do; names put together at run time need storage of their own, as WrapperSetter gives
    // them.
    const char* name;
    // Counted from zero over the managed parameters, without the receiver of an instance method.
    // Init_Internal's flags are the sixth and seventh native arguments after the receiver is
    // counted as well as the name and three numbers, yet their positions are 4 and 5.
    int position;
    std::function<std::optional<bool>(Scene&, ManagedBoolArgument word, bool expected)> run;
};

// Used for the flags that a case does not vary. Its upper bits are clear, so a wrong result can be
// blamed on the one parameter under test.
const ManagedBoolArgument kTrue{1};

// A property setter of the target's wrapper.
template<class Target, class Prepare, class Observe>
Case Setter(const char* name, Target target, Prepare prepare, Observe observe)
{
    // Starting from the opposite state is what gives the check its force. For the word 0x100 the
    // flag is expected to be false, so it is first set to true; a binding that ignored the call,
    // or that tested the whole word, would leave it true and fail. The captures are copies because
    // the case runs long after this function has returned.
    return {name, 0, [=](Scene& scene, ManagedBoolArgument word, bool expected) -> std::optional<bool> {
                prepare(scene, !expected);
                Binding<SetFlag>(name)(GetManagedWrapper(target(scene)), word);
                return observe(scene);
            }};
}

// A static property setter.
template<class Prepare, class Observe>
Case Static(const char* name, Prepare prepare, Observe observe)
{
    // The state behind these setters belongs to the process or to a manager, not to an object of
    // the scene, so prepare receives no scene. Observe still does, since some cases read the
    // result from the scene's own manager.
    return {name, 0, [=](Scene& scene, ManagedBoolArgument word, bool expected) -> std::optional<bool> {
                prepare(!expected);
                Binding<void(ManagedBoolArgument)>(name)(word);
                return observe(scene);
            }};
}

// A setter of a platform wrapper whose first field holds its native record: made through the
// class's InitWrapper on a stand-in object, released through its Destroy.
Case WrapperSetter(const char* className, const char* property)
{
    // The four calls of a wrapper class differ only in their endings: for ADBannerView and
    // autoSize the setter becomes \"IlvarEngine.ADBannerView::set_autoSize\", with get_autoSize,
    // InitWrapper and Destroy under the same prefix.
    const std::string prefix = std::string("IlvarEngine.") + className + "::";
    const std::string setter = prefix + "set_" + property;
    // The case names the call for the rest of the run.
    static std::deque<std::string> names;
    // A deque leaves its existing elements in place when one is added at the end, so the pointers
    // handed out for earlier cases stay valid. A vector could move the strings as it grows and
    // leave those pointers dangling.
    names.push_back(setter);
    return {names.back().c_str(), 0, [prefix, setter, property](Scene&, ManagedBoolArgument word, bool expected) -> std::optional<bool> {
                // Zeroed memory for an object header and one pointer, which is as much of the
                // object as these bindings use. The vector owns it, so the object pointer is good
                // only until the lambda returns.
                std::vector<char> bytes(kManagedObjectHeaderSize + sizeof(void*), 0);
                ScriptingObjectPtr self = reinterpret_cast<ScriptingObjectPtr>(bytes.data());
                Binding<void(ScriptingObjectPtr)>((prefix + "InitWrapper").c_str())(self);
                // The opposite state goes in through the same setter, but with a plain 0 or 1,
                // because the native record is not accessible from here. The word under test
                // follows as a second call.
                Binding<void(ScriptingObjectPtr, ManagedBoolArgument)>(setter.c_str())(self, ManagedBoolArgument{expected ? 0u : 1u});
                Binding<void(ScriptingObjectPtr, ManagedBoolArgument)>(setter.c_str())(self, word);
                // Read before Destroy, since the getter needs the native record that Destroy gives
                // up.
                const bool observed = Binding<ManagedBoolResult(ScriptingObjectPtr)>((prefix + "get_" + property).c_str())(self) != 0;
                Binding<void(ScriptingObjectPtr)>((prefix + "Destroy").c_str())(self);
                // Runs whatever release Destroy has left for the main thread now, while the memory
                // behind the object still exists.
                RunQueuedMainThreadReleases();
                return observed;
            }};
}

// A managed style as its bindings read it: an object header, then the address of its record.
struct StyleObject
{
    GUIStyle record;
    std::vector<char> bytes = std::vector<char>(kManagedObjectHeaderSize + sizeof(void*), 0);
    ScriptingObjectPtr Get()
    {
        // The address is written on each call, not once at construction, so it is right even for a
        // StyleObject that has been copied. The returned pointer leads into this object's own
        // bytes, so the StyleObject has to outlive the call it is passed to.
        GUIStyle* address = &record;
        std::memcpy(bytes.data() + kManagedObjectHeaderSize, &address, sizeof(address));
        return reinterpret_cast<ScriptingObjectPtr>(bytes.data());
    }
};

Case StyleFlag(const char* name, bool GUIStyle::*field)
{
    return {name, 0, [=](Scene&, ManagedBoolArgument word, bool expected) -> std::optional<bool> {
                // A new style for each word, so nothing carries over. The field is written and
                // read directly through the member pointer, which leaves the setter as the only
                // binding involved.
                StyleObject style;
                style.record.*field = !expected;
                Binding<SetFlag>(name)(style.Get(), word);
                return style.record.*field;
            }};
}

std::vector<Case> Cases()
{
    // These pick their target only when a case runs. The table is built before the test makes its
    // Scene, so a pointer taken at this point would have nothing to refer to.
    auto subject = [](Scene& scene) { return scene.subject; };
    auto transform = [](Scene& scene) { return static_cast<Transform*>(scene.subject->GetTransformComponent()); };
    auto box = [](Scene& scene) { return scene.box; };
    auto controller = [](Scene& scene) { return scene.controller; };
    auto meshCollider = [](Scene& scene) { return scene.meshCollider; };
    auto body = [](Scene& scene) { return scene.body; };
    auto hinge = [](Scene& scene) { return scene.hinge; };
    auto configurable = [](Scene& scene) { return scene.configurable; };
    auto script = [](Scene& scene) { return scene.script; };
    // Acts on the subject whatever the receiver is. Component::set_active is called on the box but
    // changes the game object that holds it, so that case can share this helper and the observer
    // below.
    auto activate = [](Scene& scene, bool active) { active ? scene.subject->Activate() : scene.subject->Deactivate(); };
    auto selfActive = [](Scene& scene) { return scene.subject->IsSelfActive(); };
    // For flags that nothing keeps in this process: there is no opposite state to prepare, and the
    // observer returns no value.
    auto nothing = [](Scene&, bool) {};
    auto source = [](Scene& scene) { return scene.source; };
    // A source flag through its setter, observed through its getter.
    auto sourceFlag = [source](const char* name, void (AudioSource::*set)(bool), bool (AudioSource::*get)() const) {
        // The opposite value is set by calling the component's own method, and the result is read
        // the same way. Only the call between the two goes through the binding, so a mismatch
        // points to how the binding read its word.
        return Setter(
            name, source, [set](Scene& scene, bool value) { (scene.source->*set)(value); },
            [get](Scene& scene) -> std::optional<bool> { return (scene.source->*get)(); });
    };
    // A script clip's 3D and stream flags, as the clip keeps them.
    auto scriptClip = [](int position) -> Case {
        // Both flags belong to one binding, so the two cases share its name and differ in
        // position, which decides both the argument that receives the word and the property that
        // is read back.
        return {"IlvarEngine.AudioClip::Init_Internal", position, [position](Scene&, ManagedBoolArgument word, bool) -> std::optional<bool> {
                    // A clip of its own for each run, destroyed once its flag has been copied out.
                    // The expected value is not needed for a starting state, as the clip is
                    // initialised by the very call being tested.
                    AudioClip* clip = static_cast<AudioClip*>(Object::CreateByClassID(ClassID(AudioClip)));
                    ScriptingObjectPtr managed = GetManagedWrapper(clip);
                    ScriptingStringPtr name = CreateManagedString("clip");
                    Binding<void(ScriptingObjectPtr, ScriptingStringPtr, int, int, int, ManagedBoolArgument, ManagedBoolArgument)>(
                        "IlvarEngine.AudioClip::Init_Internal")(managed, name, 1024, 1, 44100, position == 4 ? word : kTrue,
                                                                position == 5 ? word : kTrue);
                    const bool flag = position == 4 ? clip->m_3D : clip->IsScriptStream();
                    DestroySingleObject(clip);
                    return flag;
                }};
    };
    auto particles = [](Scene& scene) { return scene.particles; };
    // A particle system setting through its setter, observed where the system keeps it.
    auto particleFlag = [particles](const char* name, bool& (*field)(ParticleSystem&)) {
        // The accessor returns a reference, so a single function serves both to write the opposite
        // value and to read the result.
        return Setter(
            name, particles, [field](Scene& scene, bool value) { field(*scene.particles) = value; },
            [field](Scene& scene) -> std::optional<bool> { return field(*scene.particles); });
    };
    // The entries of one binding have to stand in the order in which the host lists its positions,
    // because the coverage check compares them as vectors: {4, 5} and {5, 4} would count as
    // different. Each entry also has to leave shared state fit for the ones after it, or rely on
    // Restore.
    return {
        particleFlag("IlvarEngine.ParticleSystem::set_loop", [](ParticleSystem& s) -> bool& { return s.GetReadOnlyState().looping; }),
        particleFlag("IlvarEngine.ParticleSystem::set_playOnAwake",
                     [](ParticleSystem& s) -> bool& { return s.GetReadOnlyState().playOnAwake; }),
        Setter(
            "IlvarEngine.ParticleSystem::set_enableEmission", particles,
            [](Scene& scene, bool value) { scene.particles->GetEmissionModule().SetEnabled(value); },
            [](Scene& scene) -> std::optional<bool> { return scene.particles->GetEmissionModule().GetEnabled(); }),
        // A restart empties the system first; without one a zero-second step keeps its particles.
        {"IlvarEngine.ParticleSystem::Internal_Simulate", 2,
         [](Scene& scene, ManagedBoolArgument word, bool) -> std::optional<bool> {
             // Filled again on each run, because a restart in the run before may have emptied it.
             // The three particles have five seconds to live, so a step of zero seconds lets none
             // expire: the count stays 3 without a restart and becomes 0 with one.
             ParticleStore& store = scene.particles->GetParticles();
             store.Resize(3);
             for (size_t i = 0; i < 3; ++i)
                 store.lifetime[i] = store.startLifetime[i] = 5.0f;
             Binding<void(ScriptingObjectPtr, float, ManagedBoolArgument)>("IlvarEngine.ParticleSystem::Internal_Simulate")(
                 GetManagedWrapper(scene.particles), 0.0f, word);
             return scene.particles->GetParticleCount() == 0;
         }},
        sourceFlag("IlvarEngine.AudioSource::set_loop", &AudioSource::SetLoop, &AudioSource::GetLoop),
        sourceFlag("IlvarEngine.AudioSource::set_mute", &AudioSource::SetMute, &AudioSource::GetMute),
        sourceFlag("IlvarEngine.AudioSource::set_bypassEffects", &AudioSource::SetBypassEffects, &AudioSource::GetBypassEffects),
        sourceFlag("IlvarEngine.AudioSource::set_ignoreListenerVolume", &AudioSource::SetIgnoreListenerVolume, &AudioSource::GetIgnoreListenerVolume),
        sourceFlag("IlvarEngine.AudioSource::set_playOnAwake", &AudioSource::SetPlayOnAwake, &AudioSource::GetPlayOnAwake),
        sourceFlag("IlvarEngine.AudioSource::set_ignoreListenerPause", &AudioSource::SetIgnoreListenerPause, &AudioSource::GetIgnoreListenerPause),
        // Without a sound system the listener pause and recording change nothing (the calls run).
        Static("IlvarEngine.AudioListener::set_pause", [](bool) {}, [](Scene&) { return std::optional<bool>(); }),
        scriptClip(4),
        scriptClip(5),
        {"IlvarEngine.Microphone::Start", 1,
         [](Scene&, ManagedBoolArgument word, bool) -> std::optional<bool> {
             // The call is expected to return null whatever the word holds, so the answer says
             // nothing about the flag and the case reports no state.
             EXPECT_EQ(Binding<ScriptingObjectPtr(ScriptingStringPtr, ManagedBoolArgument, int, int)>("IlvarEngine.Microphone::Start")(
                           nullptr, word, 1, 8000),
                       nullptr);
             return std::nullopt;
         }},
        // Scene objects go whatever allowDestroyingAssets says.
        {"IlvarEngine.Object::DestroyImmediate", 1,
         [](Scene&, ManagedBoolArgument word, bool) -> std::optional<bool> {
             GameObject* doomed = CreateGameObject("doomed", {"Transform"});
             // The ID is taken while the object exists. Afterwards the pointer must not be used,
             // but looking the ID up is still allowed and gives null once the object is gone.
             const SInt32 id = doomed->GetInstanceID();
             Binding<SetFlag>("IlvarEngine.Object::DestroyImmediate")(GetManagedWrapper(doomed), word);
             EXPECT_EQ(Object::IDToPointer(id), nullptr);
             return std::nullopt;
         }},
        Setter("IlvarEngine.Component::set_active", box, activate, selfActive),
        // GetComponents' flags, each varied with the others true: an array of the searched class,
        // and the inactive child's box found through the recursion and through including inactive
        // objects.
        {"IlvarEngine.GameObject::GetComponentsInternal", 1,
         [](Scene& scene, ManagedBoolArgument word, bool) -> std::optional<bool> {
             // Only the kind of the array matters here, so the number of boxes found is ignored.
             bool typed = false;
             scene.FoundBoxes(word, kTrue, kTrue, &typed);
             return typed;
         }},
        {"IlvarEngine.GameObject::GetComponentsInternal", 2,
         [](Scene& scene, ManagedBoolArgument word, bool) -> std::optional<bool> { return scene.FoundBoxes(kTrue, word, kTrue) == 2; }},
        {"IlvarEngine.GameObject::GetComponentsInternal", 3,
         [](Scene& scene, ManagedBoolArgument word, bool) -> std::optional<bool> { return scene.FoundBoxes(kTrue, kTrue, word) == 2; }},
        // Static flags are not kept in this build.
        Setter("IlvarEngine.GameObject::set_isStatic", subject, nothing, [](Scene&) { return std::optional<bool>(); }),
        Setter("IlvarEngine.GameObject::SetActive", subject, activate, selfActive),
        Setter("IlvarEngine.GameObject::set_active", subject, activate, selfActive),
        Setter("IlvarEngine.GameObject::SetActiveRecursively", subject, [](Scene& scene, bool active) { active ? scene.child->Activate() : scene.child->Deactivate(); },
               [](Scene& scene) { return scene.child->IsSelfActive(); }),
        Setter("IlvarEngine.Transform::set_hasChanged", transform, [=](Scene& scene, bool changed) { transform(scene)->SetHasChanged(changed); },
               [=](Scene& scene) { return transform(scene)->GetHasChanged(); }),
        Setter("IlvarEngine.Behaviour::set_enabled", script, [](Scene& scene, bool enabled) { scene.script->SetEnabled(enabled); },
               [](Scene& scene) { return scene.script->GetEnabled(); }),
        Setter("IlvarEngine.MonoBehaviour::set_useGUILayout", script, [](Scene& scene, bool use) { scene.script->SetUseGUILayout(use); },
               [](Scene& scene) { return scene.script->GetUseGUILayout(); }),
        {"IlvarEngine.Physics::IgnoreCollision", 2,
         [](Scene& scene, ManagedBoolArgument word, bool expected) -> std::optional<bool> {
             // The pair may still be ignored from the run before, so the opposite is set
             // explicitly each time.
             scene.manager->IgnoreCollision(*scene.box, *scene.sphere, !expected);
             Binding<void(ScriptingObjectPtr, ScriptingObjectPtr, ManagedBoolArgument)>("IlvarEngine.Physics::IgnoreCollision")(
                 GetManagedWrapper(scene.box), GetManagedWrapper(scene.sphere), word);
             // Asks the physics kit about the two shapes instead of the manager, which shows that
             // the setting has got through to the simulation. The mask picks out the one bit,
             // because the pair's flags share a word.
             return (GetPhysicsSDK()->GetShapePairFlags(scene.box->GetShape(), scene.sphere->GetShape()) & kKitIgnorePair) != 0;
         }},
        {"IlvarEngine.Physics::IgnoreLayerCollision", 2,
         [](Scene& scene, ManagedBoolArgument word, bool expected) -> std::optional<bool> {
             // The layer pair belongs to the manager and lasts as long as the scene, and Restore
             // does not touch it. Setting the opposite first makes each word independent of the
             // one before.
             scene.manager->IgnoreLayerCollision(3, 5, !expected);
             Binding<void(int, int, ManagedBoolArgument)>("IlvarEngine.Physics::IgnoreLayerCollision")(3, 5, word);
             return scene.manager->GetIgnoreLayerCollision(3, 5);
         }},
        Setter("IlvarEngine.Rigidbody::set_useGravity", body, [](Scene& scene, bool use) { scene.body->SetUseGravity(use); },
               [](Scene& scene) { return scene.body->GetUseGravity(); }),
        Setter("IlvarEngine.Rigidbody::set_isKinematic", body, [](Scene& scene, bool kinematic) { scene.body->SetIsKinematic(kinematic); },
               [](Scene& scene) { return scene.body->GetIsKinematic(); }),
        Setter("IlvarEngine.Rigidbody::set_freezeRotation", body, [](Scene& scene, bool freeze) { scene.body->SetFreezeRotation(freeze); },
               [](Scene& scene) { return scene.body->GetFreezeRotation(); }),
        Setter("IlvarEngine.Rigidbody::set_detectCollisions", body, [](Scene& scene, bool detect) { scene.body->SetDetectCollisions(detect); },
               [](Scene& scene) { return scene.body->GetDetectCollisions(); }),
        Setter("IlvarEngine.Rigidbody::set_useConeFriction", body, [](Scene& scene, bool cone) { scene.body->SetUseConeFriction(cone); },
               [](Scene& scene) { return scene.body->GetUseConeFriction(); }),
        Setter("IlvarEngine.Collider::set_enabled", box, [](Scene& scene, bool enabled) { scene.box->SetEnabled(enabled); },
               [](Scene& scene) { return scene.box->GetEnabled(); }),
        Setter("IlvarEngine.Collider::set_isTrigger", box, [](Scene& scene, bool trigger) { scene.box->SetIsTrigger(trigger); },
               [](Scene& scene) { return scene.box->GetIsTrigger(); }),
        Setter("IlvarEngine.HingeJoint::set_useMotor", hinge, [](Scene& scene, bool use) { scene.hinge->SetUseMotor(use); },
               [](Scene& scene) { return scene.hinge->GetUseMotor(); }),
        Setter("IlvarEngine.HingeJoint::set_useLimits", hinge, [](Scene& scene, bool use) { scene.hinge->SetUseLimits(use); },
               [](Scene& scene) { return scene.hinge->GetUseLimits(); }),
        Setter("IlvarEngine.HingeJoint::set_useSpring", hinge, [](Scene& scene, bool use) { scene.hinge->SetUseSpring(use); },
               [](Scene& scene) { return scene.hinge->GetUseSpring(); }),
        Setter("IlvarEngine.ConfigurableJoint::set_configuredInWorldSpace", configurable,
               [](Scene& scene, bool world) { scene.configurable->SetConfiguredInWorldSpace(world); },
               [](Scene& scene) { return scene.configurable->GetConfiguredInWorldSpace(); }),
        Setter("IlvarEngine.ConfigurableJoint::set_swapBodies", configurable, [](Scene& scene, bool swap) { scene.configurable->SetSwapBodies(swap); },
               [](Scene& scene) { return scene.configurable->GetSwapBodies(); }),
        Setter("IlvarEngine.CharacterController::set_detectCollisions", controller,
               [](Scene& scene, bool detect) { scene.controller->SetDetectCollisions(detect); },
               [](Scene& scene) { return scene.controller->GetDetectCollisions(); }),
        Setter("IlvarEngine.MeshCollider::set_convex", meshCollider, [](Scene& scene, bool convex) { scene.meshCollider->SetConvex(convex); },
               [](Scene& scene) { return scene.meshCollider->GetConvex(); }),
        Setter("IlvarEngine.MeshCollider::set_smoothSphereCollisions", meshCollider,
               [](Scene& scene, bool smooth) { scene.meshCollider->SetSmoothSphereCollisions(smooth); },
               [](Scene& scene) { return scene.meshCollider->GetSmoothSphereCollisions(); }),
        Static("IlvarEngine.Input::set_compensateSensors", [](bool compensate) { SetCompensateSensors(compensate); },
               [](Scene&) -> std::optional<bool> { return GetCompensateSensors(); }),
        Static("IlvarEngine.Input::set_eatKeyPressOnTextFieldFocus", [](bool eat) { GetInputManager().SetEatKeyPressOnTextFieldFocus(eat); },
               [](Scene& scene) -> std::optional<bool> { return scene.input->GetEatKeyPressOnTextFieldFocus(); }),
        // The shell's multiple-touch hook is not installed in this process.
        Static("IlvarEngine.Input::set_multiTouchEnabled", [](bool) {}, [](Scene&) { return std::optional<bool>(); }),
        // No compass on this host; the gyroscope follows the simulated sensors' availability.
        Setter("IlvarEngine.Compass::set_enabled", box, nothing, [](Scene&) { return std::optional<bool>(); }),
        // Without build settings no level resolves: the flags reach nothing.
        {"IlvarEngine.Application::LoadLevelAsync", 2,
         [](Scene&, ManagedBoolArgument word, bool) -> std::optional<bool> {
             Binding<ScriptingObjectPtr(ScriptingStringPtr, int, ManagedBoolArgument, ManagedBoolArgument)>("IlvarEngine.Application::LoadLevelAsync")(
                 nullptr, 0, word, kTrue);
             return std::nullopt;
         }},
        {"IlvarEngine.Application::LoadLevelAsync", 3,
         [](Scene&, ManagedBoolArgument word, bool) -> std::optional<bool> {
             Binding<ScriptingObjectPtr(ScriptingStringPtr, int, ManagedBoolArgument, ManagedBoolArgument)>("IlvarEngine.Application::LoadLevelAsync")(
                 nullptr, 0, kTrue, word);
             return std::nullopt;
         }},
        // Each answer grants a bit not asked for before, so a refusal is seen as such.
        {"IlvarEngine.Application::ReplyToUserAuthorizationRequest", 0,
         [](Scene&, ManagedBoolArgument word, bool) -> std::optional<bool> {
             // Static, so that the count goes on from word to word: the seven words take bits 4 to
             // 10. A bit that was granted once would still read as granted after a refusal, hence
             // a new one each time. Each word added to the test uses up another bit, and a
             // positive int has them only up to bit 30.
             static int bit = 3;
             const int mode = 1 << ++bit;
             // Only the fact that the mode has been asked for matters, so the returned operation
             // is released at once.
             GetUserAuthorizationManager().RequestUserAuthorization(mode)->Release();
             Binding<void(ManagedBoolArgument, ManagedBoolArgument)>("IlvarEngine.Application::ReplyToUserAuthorizationRequest")(word, kTrue);
             return GetUserAuthorizationManager().HasUserAuthorization(mode);
         }},
        {"IlvarEngine.Application::ReplyToUserAuthorizationRequest", 1,
         [](Scene&, ManagedBoolArgument word, bool) -> std::optional<bool> {
             // The first argument refuses the request, so varying the second one grants nothing
             // and leaves the authorizations used by the other case alone.
             Binding<void(ManagedBoolArgument, ManagedBoolArgument)>("IlvarEngine.Application::ReplyToUserAuthorizationRequest")(ManagedBoolArgument{0}, word);
             return std::nullopt;
         }},
        // The log's hook is not readable: the host's recording hook is put back after each call.
        {"IlvarEngine.Application::SetLogCallbackDefined", 0,
         [](Scene&, ManagedBoolArgument word, bool) -> std::optional<bool> {
             Binding<void(ManagedBoolArgument, ManagedBoolArgument)>("IlvarEngine.Application::SetLogCallbackDefined")(word, kTrue);
             MonoTestHost::RestoreLogRecording();
             return std::nullopt;
         }},
        {"IlvarEngine.Application::SetLogCallbackDefined", 1,
         [](Scene&, ManagedBoolArgument word, bool) -> std::optional<bool> {
             Binding<void(ManagedBoolArgument, ManagedBoolArgument)>("IlvarEngine.Application::SetLogCallbackDefined")(kTrue, word);
             MonoTestHost::RestoreLogRecording();
             return std::nullopt;
         }},
        // No player settings in this process: nothing keeps the flag.
        Static("IlvarEngine.Application::set_runInBackground", [](bool) {}, [](Scene&) { return std::optional<bool>(); }),
        {"IlvarEngine.AsyncOperation::set_allowSceneActivation", 0,
         [](Scene&, ManagedBoolArgument word, bool expected) -> std::optional<bool> {
             StoringOperation* operation = new StoringOperation();
             operation->allow = !expected;
             // A reference for the case itself, so the operation can still be read after the call
             // regardless of what the managed object does with its own. The Release below gives it
             // back, which is why the flag is copied out before that.
             operation->Retain();
             ScriptingObjectPtr managed = CreateManagedAsyncOperation(operation, kCommonAsyncOperation);
             Binding<SetFlag>("IlvarEngine.AsyncOperation::set_allowSceneActivation")(managed, word);
             const bool allowed = operation->GetAllowSceneActivation();
             operation->Release();
             return allowed;
         }},
        {"IlvarEngine.Debug::INTERNAL_CALL_DrawLine", 4,
         [](Scene&, ManagedBoolArgument word, bool) -> std::optional<bool> {
             // Both ends are the same point and the duration is zero. The case only shows that the
             // call runs with the word as its fifth argument.
             const Vector3f point(0.0f, 0.0f, 0.0f);
             const ColorRGBAf color(1.0f, 1.0f, 1.0f, 1.0f);
             Binding<void(const Vector3f*, const Vector3f*, const ColorRGBAf*, float, ManagedBoolArgument)>("IlvarEngine.Debug::INTERNAL_CALL_DrawLine")(
                 &point, &point, &color, 0.0f, word);
             return std::nullopt;
         }},
        Static("IlvarEngine.Debug::set_developerConsoleVisible", [](bool) {}, [](Scene&) { return std::optional<bool>(); }),
        // The profiler's setters only log.
        Static("IlvarEngine.Profiler::set_enableBinaryLog", [](bool) {}, [](Scene&) { return std::optional<bool>(); }),
        Static("IlvarEngine.iPhoneInput::set_multiTouchEnabled", [](bool) {}, [](Scene&) { return std::optional<bool>(); }),
        Static("IlvarEngine.iPhoneSettings::set_screenCanDarken", [](bool darken) { SetScreenCanDarken(darken); },
               [](Scene&) { return std::optional<bool>(GetScreenCanDarken()); }),
        // The setter asks the screen manager for the orientation (the screen turns on a later frame).
        Static("IlvarEngine.iPhoneSettings::set_verticalOrientation",
               [](bool vertical) {
                   // The observer releases the screen manager at the end of each run, so it
                   // usually has to be made again here before an orientation can be requested.
                   if (GetScreenManagerPtr() == nullptr)
                       CreateScreenManager();
                   // The opposite is requested through the other orientation setter. The observer
                   // takes 1 to mean vertical and any other value to mean not vertical, so the
                   // request left here is the wrong answer until the tested setter replaces it.
                   Binding<void(int)>("IlvarEngine.iPhoneSettings::set_screenOrientation")(vertical ? 1 : 3);
               },
               [](Scene&) {
                   // Reads the request and not the current orientation, then releases the manager,
                   // so no request is left over for the next run.
                   const bool requested = GetScreenManager().GetRequestedOrientation() == 1;
                   ReleaseScreenManager();
                   return std::optional<bool>(requested);
               }),
        Static("IlvarEngine.Handheld::set_use32BitDisplayBuffer",
               [](bool use) { Binding<void(ManagedBoolArgument)>("IlvarEngine.Handheld::set_use32BitDisplayBuffer")(ManagedBoolArgument{use ? 1u : 0u}); },
               [](Scene&) { return std::optional<bool>(Binding<ManagedBoolResult()>("IlvarEngine.Handheld::get_use32BitDisplayBuffer")() != 0); }),
        // The flag goes with the next achievement report to the service: nothing to read back here.
        Static("IlvarEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowDefaultAchievementBanner", [](bool) {},
               [](Scene&) { return std::optional<bool>(); }),
        WrapperSetter("ADBannerView", "autoSize"),
        WrapperSetter("LocalNotification", "hasAction"),
        Static("IlvarEngine.Profiler::set_enabled", [](bool) {}, [](Scene&) { return std::optional<bool>(); }),
        {"IlvarEngine.WWW::DestroyWWW", 0,
         [](Scene&, ManagedBoolArgument word, bool) -> std::optional<bool> {
             // The case's own reference keeps the download alive through DestroyWWW, which
             // disposes of the managed side. Without it the cancelled note could not be read
             // afterwards.
             RecordingDownload* download = new RecordingDownload();
             Binding<SetFlag>("IlvarEngine.WWW::DestroyWWW")(ManagedDownload(download), word);
             // The queue is emptied before the case reads the note and gives up its reference, so
             // no release left by the binding can reach the download later on.
             RunQueuedMainThreadReleases();
             const bool cancelled = download->cancelled;
             download->Release();
             return cancelled;
         }},
        // Textures and clips come with their own classes: the flags reach nothing yet.
        {"IlvarEngine.WWW::GetTexture", 0,
         [](Scene&, ManagedBoolArgument word, bool) -> std::optional<bool> {
             RecordingDownload* download = new RecordingDownload();
             Binding<ScriptingObjectPtr(ScriptingObjectPtr, ManagedBoolArgument)>("IlvarEngine.WWW::GetTexture")(ManagedDownload(download), word);
             download->Release();
             return std::nullopt;
         }},
        {"IlvarEngine.WWW::GetAudioClip", 0,
         [](Scene&, ManagedBoolArgument word, bool) -> std::optional<bool> {
             RecordingDownload* download = new RecordingDownload();
             Binding<ScriptingObjectPtr(ScriptingObjectPtr, ManagedBoolArgument, ManagedBoolArgument, int)>("IlvarEngine.WWW::GetAudioClip")(
                 ManagedDownload(download), word, kTrue, 0);
             download->Release();
             return std::nullopt;
         }},
        {"IlvarEngine.WWW::GetAudioClip", 1,
         [](Scene&, ManagedBoolArgument word, bool) -> std::optional<bool> {
             // The same call as above with the two flags exchanged: the first is held at true and
             // the second carries the word.
             RecordingDownload* download = new RecordingDownload();
             Binding<ScriptingObjectPtr(ScriptingObjectPtr, ManagedBoolArgument, ManagedBoolArgument, int)>("IlvarEngine.WWW::GetAudioClip")(
                 ManagedDownload(download), kTrue, word, 0);
             download->Release();
             return std::nullopt;
         }},
        Setter("IlvarEngine.Cloth::set_useGravity", [](Scene& scene) { return scene.cloth; },
               [](Scene& scene, bool use) { scene.cloth->SetUseGravity(use); }, [](Scene& scene) -> std::optional<bool> { return scene.cloth->GetUseGravity(); }),
        Setter("IlvarEngine.Cloth::set_selfCollision", [](Scene& scene) { return scene.cloth; },
               [](Scene& scene, bool self) { scene.cloth->SetSelfCollision(self); },
               [](Scene& scene) -> std::optional<bool> { return scene.cloth->GetSelfCollision(); }),
        Setter("IlvarEngine.Cloth::set_enabled", [](Scene& scene) { return scene.cloth; }, [](Scene& scene, bool on) { scene.cloth->SetEnabled(on); },
               [](Scene& scene) -> std::optional<bool> { return scene.cloth->GetEnabled(); }),
        Setter("IlvarEngine.ClothRenderer::set_pauseWhenNotVisible", [](Scene& scene) { return scene.clothRenderer; },
               [](Scene& scene, bool pause) { scene.clothRenderer->SetPauseWhenNotVisible(pause); },
               [](Scene& scene) -> std::optional<bool> { return scene.clothRenderer->GetPauseWhenNotVisible(); }),
        // Without a kit cloth an attachment goes nowhere.
        {"IlvarEngine.InteractiveCloth::AttachToCollider", 1,
         [](Scene& scene, ManagedBoolArgument word, bool) -> std::optional<bool> {
             Binding<void(ScriptingObjectPtr, ScriptingObjectPtr, ManagedBoolArgument, ManagedBoolArgument)>("IlvarEngine.InteractiveCloth::AttachToCollider")(
                 GetManagedWrapper(scene.cloth), GetManagedWrapper(scene.box), word, kTrue);
             return std::nullopt;
         }},
        {"IlvarEngine.InteractiveCloth::AttachToCollider", 2,
         [](Scene& scene, ManagedBoolArgument word, bool) -> std::optional<bool> {
             Binding<void(ScriptingObjectPtr, ScriptingObjectPtr, ManagedBoolArgument, ManagedBoolArgument)>("IlvarEngine.InteractiveCloth::AttachToCollider")(
                 GetManagedWrapper(scene.cloth), GetManagedWrapper(scene.box), kTrue, word);
             return std::nullopt;
         }},
        // The fade's direction shows in its target weight.
        {"IlvarEngine.SkinnedCloth::SetEnabledFading", 0,
         [](Scene& scene, ManagedBoolArgument word, bool expected) -> std::optional<bool> {
             // Starts the opposite fade first. For the word 0x100 that is a fade in with a target
             // weight of 1, and the binding has to turn it into a fade out; if it read the upper
             // bits, the target would stay at 1 and the comparison would fail. The target is what
             // gets compared because it does not depend on how far the fade has come.
             scene.skinnedCloth->SetEnabledFading(!expected, 0.5f);
             Binding<void(ScriptingObjectPtr, ManagedBoolArgument, float)>("IlvarEngine.SkinnedCloth::SetEnabledFading")(
                 GetManagedWrapper(scene.skinnedCloth), word, 0.5f);
             return scene.skinnedCloth->GetTargetWeight() == 1.0f;
         }},
        Static("IlvarEngine.Caching::set_enabled", [](bool enabled) { GetCachingManager().SetEnabled(enabled); },
               [](Scene&) -> std::optional<bool> { return GetCachingManager().GetEnabled(); }),
        // A bundle of no files: with or without its objects, it goes.
        {"IlvarEngine.AssetBundle::Unload", 0,
         [](Scene&, ManagedBoolArgument word, bool) -> std::optional<bool> {
             Object* bundle = Object::CreateByClassID(ClassID(AssetBundle));
             // Without an object of this class there is nothing to unload, so the case ends
             // without an answer, as the cases for unobservable flags do.
             if (bundle == nullptr)
                 return std::nullopt;
             // As with the destroyed game object, the ID is noted first, because the pointer is
             // not usable after the unload. The bundle has to be gone for true and false alike, so
             // the flag itself is not compared.
             const SInt32 id = bundle->GetInstanceID();
             Binding<SetFlag>("IlvarEngine.AssetBundle::Unload")(GetManagedWrapper(bundle), word);
             EXPECT_EQ(Object::IDToPointer(id), nullptr);
             return std::nullopt;
         }},
        {"IlvarEngine.Gyroscope::setEnabled_Internal", 1,
         [](Scene&, ManagedBoolArgument word, bool) -> std::optional<bool> {
             Binding<void(int, ManagedBoolArgument)>("IlvarEngine.Gyroscope::setEnabled_Internal")(0, word);
             return std::nullopt;
         }},
        StyleFlag("IlvarEngine.GUIStyle::set_wordWrap", &GUIStyle::m_WordWrap),
        StyleFlag("IlvarEngine.GUIStyle::set_stretchWidth", &GUIStyle::m_StretchWidth),
        StyleFlag("IlvarEngine.GUIStyle::set_stretchHeight", &GUIStyle::m_StretchHeight),
        StyleFlag("IlvarEngine.GUIStyle::set_richText", &GUIStyle::m_RichText),
        // Drawing without a device: the on flag reaches nothing visible here.
        {"IlvarEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2", 4,
         [](Scene&, ManagedBoolArgument word, bool) -> std::optional<bool> {
             // This binding takes the address of the record itself, so a plain GUIStyle is enough
             // and no managed object has to be laid out around it.
             GUIStyle style;
             const Rectf position(0, 0, 10, 10);
             Binding<void(const GUIStyle*, const Rectf*, ScriptingObjectPtr, int, ManagedBoolArgument)>(
                 "IlvarEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2")(&style, &position, nullptr, 5, word);
             return std::nullopt;
         }},
        Static("IlvarEngine.GUI::set_changed", [](bool value) { GetGUIState().changed = value; },
               [](Scene&) -> std::optional<bool> { return GetGUIState().changed; }),
        Static("IlvarEngine.GUI::set_enabled", [](bool value) { GetGUIState().enabled = value; },
               [](Scene&) -> std::optional<bool> {
                   const bool enabled = GetGUIState().enabled;
                   // The GUI state is shared by the whole process and Restore does not cover it.
                   // Left at false, it would have the GUI cases further down run with a disabled
                   // GUI, so the observer copies the value and puts back true.
                   GetGUIState().enabled = true;
                   return enabled;
               }),
        Static("IlvarEngine.GUIUtility::set_mouseUsed", [](bool value) { GetGUIState().mouseUsed = value; },
               [](Scene&) -> std::optional<bool> { return GetGUIState().mouseUsed; }),
        Static("IlvarEngine.GUIUtility::SetDidGUIWindowsEatLastEvent", [](bool) {}, [](Scene&) -> std::optional<bool> { return std::nullopt; }),
        Static("IlvarEngine.GUIUtility::set_textFieldInput",
               [](bool value) {
                   // The manager comes from its slot, which the scene fills for as long as it
                   // lives. Should the slot be empty, this step does nothing and the observer
                   // returns no value instead of dereferencing null.
                   if (InputManager* input = GetInputManagerPtr())
                       input->SetTextFieldInput(value);
               },
               [](Scene&) -> std::optional<bool> {
                   InputManager* input = GetInputManagerPtr();
                   return input != nullptr ? std::optional<bool>(input->GetTextFieldInput()) : std::nullopt;
               }),
        // Outside a click a toggle answers its value.
        {"IlvarEngine.GUI::INTERNAL_CALL_DoToggle", 2,
         [](Scene&, ManagedBoolArgument word, bool) -> std::optional<bool> {
             StyleObject style;
             const Rectf position(0, 0, 10, 10);
             // No click is in progress, so the toggle returns the value it was given, and that
             // shows how the word was read. The result is compared with zero because the binding
             // returns its own bool type and not a C++ bool.
             return Binding<ManagedBoolResult(const Rectf*, int, ManagedBoolArgument, ScriptingObjectPtr, const GUIStyle*)>(
                        "IlvarEngine.GUI::INTERNAL_CALL_DoToggle")(&position, 3, word, nullptr, &style.record) != 0;
         }},
        {"IlvarEngine.GUI::INTERNAL_CALL_DoWindow", 6,
         [](Scene&, ManagedBoolArgument word, bool) -> std::optional<bool> {
             GUIState& state = GetGUIState();
             const Rectf rect(0, 0, 10, 10);
             Rectf result;
             Binding<void(int, const Rectf*, ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, ManagedBoolArgument, Rectf*)>(
                 "IlvarEngine.GUI::INTERNAL_CALL_DoWindow")(4, &rect, nullptr, nullptr, nullptr, nullptr, word, &result);
             // The window is looked up under the number 4 passed in the call. Its flag is copied
             // out before the window list is deleted, and the pointer is set to null so that the
             // shared GUI state does not keep the address of a deleted list and the next run
             // starts without windows.
             const bool forced = state.windows->FindWindow(4)->forceRect;
             delete state.windows;
             state.windows = nullptr;
             return forced;
         }},
        // The region's own draw target shows only while drawing.
        {"IlvarEngine.GUIClip::INTERNAL_CALL_Push", 3,
         [](Scene&, ManagedBoolArgument word, bool) -> std::optional<bool> {
             GUIState& state = GetGUIState();
             const Rectf rect(0, 0, 10, 10);
             const Vector2f zero(0, 0);
             // Push needs an open clip stack, so the calls have to nest: Begin, Push, Pop, End.
             // Popping and ending here leaves the shared stack balanced for the next word.
             state.clipStack.Begin(state.GetCurrentEvent());
             Binding<void(const Rectf*, const Vector2f*, const Vector2f*, ManagedBoolArgument)>("IlvarEngine.GUIClip::INTERNAL_CALL_Push")(&rect, &zero, &zero, word);
             Binding<void()>("IlvarEngine.GUIClip::Pop")();
             state.clipStack.End(state.GetCurrentEvent());
             return std::nullopt;
         }},
    };
}
} // namespace

// Works in two phases. The first compares the names and positions in the table with those the host
// reports; the second calls each case with each word. The checks of the first phase are not fatal,
// so an incomplete table fails the test but the cases it does hold still run.
TEST(ManagedBools, EveryBoolParameterOfTheBindingsReadsOnlyTheLowByteOfItsWord)
{
    const std::vector<Case> cases = Cases();
    // The table covers every bool parameter of the bound internal calls, and nothing else.
    std::map<std::string, std::vector<int>> covered;
    // Gathers the positions under the binding's name, so the two entries for Init_Internal become
    // one entry holding {4, 5}, the same form in which the host reports them.
    for (const Case& c : cases)
        covered[c.name].push_back(c.position);
    // The graphics classes' bool parameters are covered by Tests/GraphicsAPI and Tests/GraphicsDraw, over
    // a device; the animation classes' by Tests/ScriptingAnimation; the mesh, renderer, lighting and
    // legacy particle classes' by Tests/RendererAPI; the procedural material's by Tests/Substance; the
    // terrain data's by Tests/Terrain.
    const char* const kCoveredElsewhere[] = {"ProceduralMaterial", "TerrainData", "Camera", "Light", "Texture", "Texture2D", "Cubemap", "Texture3D", "RenderSettings",
                                             "QualitySettings", "Shader", "Material", "MaterialPropertyBlock", "RenderTexture",
                                             "Screen", "WebCamTexture", "Animation", "AnimationState", "Animator",
                                             "Mesh", "SkinnedMeshRenderer", "Renderer", "LineRenderer", "Projector", "TextMesh",
                                             "LODGroup", "ParticleEmitter", "ParticleAnimator", "TrailRenderer",
                                             "Graphics", "GL", "Gizmos", "OcclusionPortal", "GUIText",
                                             // Not yet covered: an agent needs a built mesh, the network classes a server
                                             // on a socket, the terrain renderer a live camera. Their bool parameters go
                                             // through IsManagedTrue as every other binding's.
                                             "NavMeshAgent", "OffMeshLink", "Network", "NetworkView", "MasterServer",
                                             "TerrainRenderer"};
    auto coveredElsewhere = [&](const std::string& name) {
        // A match has to start at the beginning of the name and include the \"::\" after the
        // class. \"Texture\" therefore does not also exclude \"Texture2D\", and each class has to
        // be listed by itself. Adding a class here takes all its bool parameters out of this
        // check.
        for (const char* className : kCoveredElsewhere)
            if (name.rfind(std::string("IlvarEngine.") + className + "::", 0) == 0)
                return true;
        return false;
    };
    std::map<std::string, std::vector<int>> bound;
    for (const auto& [name, positions] : MonoTestHost::EngineInternalCallBoolParameters())
    {
        // A call that the managed assembly declares but no table binds has no function to test, so
        // it is left out of the comparison. Once it is bound, it appears here and the test fails
        // until the table gets a case for it.
        if (BindingNamed(name) != nullptr && !coveredElsewhere(name))
            bound[name] = positions;
    }
    // Decides pass or fail for the whole comparison. The two loops after it only name the entries
    // that differ, which would be hard to find in a printout of both maps.
    EXPECT_EQ(covered, bound);
    // Reports calls with no case at all as well as those whose positions differ. The count is
    // tested first because indexing the map with an unknown name would insert an empty entry,
    // which the loop below would then report as covered.
    for (const auto& [name, positions] : bound)
        if (covered.count(name) == 0 || covered[name] != positions)
            ADD_FAILURE() << "bound, not covered: " << name;
    // The other direction: a case whose binding has been renamed or removed, or whose class is
    // listed as covered elsewhere.
    for (const auto& [name, positions] : covered)
        if (bound.count(name) == 0)
            ADD_FAILURE() << "covered, not bound: " << name;

    // What the rest of the argument register holds is undefined.
    const unsigned int kWords[] = {0x00000000u, 0x00000001u, 0x000000FFu, 0x00000100u, 0xFFFFFF00u, 0xABCDEF01u, 0x80000000u};
    // One scene serves all cases and words, so whatever a call changes stays changed unless
    // Restore or the case itself puts it back.
    Scene scene;
    for (const Case& c : cases)
    {
        for (unsigned int word : kWords)
        {
            // True for 1, 0xFF and 0xABCDEF01, false for the other four words. A binding that
            // compared the whole word with zero would go wrong on 0x100, 0xFFFFFF00 and
            // 0x80000000, and one that compared it with 1 would go wrong on 0xFF and 0xABCDEF01.
            const bool expected = (word & 0xFFu) != 0;
            // Before each word and not just before each case, because the previous word of the
            // same case may have deactivated the subject.
            scene.Restore();
            const std::optional<bool> observed = c.run(scene, ManagedBoolArgument{word}, expected);
            // Cases without an observable state have still made their call by now; they merely
            // have nothing to compare.
            if (observed.has_value())
            {
                EXPECT_EQ(*observed, expected) << c.name << " parameter " << c.position << " word 0x" << std::hex << word;
            }
        }
    }
}

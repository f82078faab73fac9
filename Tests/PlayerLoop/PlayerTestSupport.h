#pragma once
// The player for tests: a native behaviour that records its phases and messages, a stand-in physics
// manager that records the frame's physics hooks, Data folders written in the test through the
// engine's own file writer, user folders under a temporary folder, and the object model started once
// per process with the engine's class list. Include it in one source file per test executable: it defines classes.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/BehaviourManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/DelayedCallManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/PlayerStartup.h"
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Platform/Folders/HostFolders.h"
#include "Tests/Common/PlayerProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace playertest
{
enum
{
    CLASS_PlayerTestBehaviour = 7,
    // Below the player's class bound, and no engine class's: the engine's physics manager may be
    // registered beside it.
    CLASS_RecordingPhysicsManager = 212,
    CLASS_PlayerTestBoxRenderer = 213,
};

// What the behaviours and hooks did, in order.
inline std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

inline int CountCalls(const std::string& call)
{
    int count = 0;
    for (const std::string& entry : Calls())
        count += entry == call ? 1 : 0;
    return count;
}

// Joins the update, fixed-update and late-update lists; every phase and message records
// "<name>.<what>" and then runs the action set for it, if any.
class PlayerTestBehaviour : public Behaviour
{
    REGISTER_DERIVED_CLASS(PlayerTestBehaviour, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    typedef std::function<void(PlayerTestBehaviour&)> Action;

    PlayerTestBehaviour(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    void Update() override { Record("Update", m_OnUpdate); }
    void FixedUpdate() override { Record("FixedUpdate", nullptr); }
    void LateUpdate() override { Record("LateUpdate", nullptr); }
    void EnterUpdateList() override
    {
        GetBehaviourManager().AddBehaviour(m_UpdateNode, 0);
        GetFixedBehaviourManager().AddBehaviour(m_FixedNode, 0);
        GetLateBehaviourManager().AddBehaviour(m_LateNode, 0);
    }
    void LeaveUpdateList() override
    {
        GetBehaviourManager().RemoveBehaviour(m_UpdateNode);
        GetFixedBehaviourManager().RemoveBehaviour(m_FixedNode);
        GetLateBehaviourManager().RemoveBehaviour(m_LateNode);
    }

    void OnApplicationPause(MessageData& data) { Record(data.GetBool() ? "Pause(true)" : "Pause(false)", nullptr); }
    void OnApplicationQuit(MessageData&) { Record("Quit", m_OnQuit); }
    void OnLevelWasLoaded(MessageData& data) { Record("LevelWasLoaded(" + std::to_string(data.GetInt()) + ")", nullptr); }

    static void InitializeClass()
    {
        GameObject::RegisterMessageHandler(ClassID(PlayerTestBehaviour), kOnApplicationPause,
                                           &MemberMessageHandler<PlayerTestBehaviour, &PlayerTestBehaviour::OnApplicationPause>,
                                           kMessageParameterBool);
        GameObject::RegisterMessageHandler(ClassID(PlayerTestBehaviour), kOnApplicationQuit,
                                           &MemberMessageHandler<PlayerTestBehaviour, &PlayerTestBehaviour::OnApplicationQuit>, 0);
        GameObject::RegisterMessageHandler(ClassID(PlayerTestBehaviour), kOnLevelWasLoaded,
                                           &MemberMessageHandler<PlayerTestBehaviour, &PlayerTestBehaviour::OnLevelWasLoaded>,
                                           kMessageParameterInt);
    }

    Action m_OnUpdate;
    Action m_OnQuit;

private:
    void Record(const std::string& what, const Action& action)
    {
        Calls().push_back(std::string(GetName()) + "." + what);
        if (action)
        {
            // The action may destroy this behaviour: run a copy.
            Action copy = action;
            copy(*this);
        }
    }

    BehaviourListNode m_UpdateNode{this};
    BehaviourListNode m_FixedNode{this};
    BehaviourListNode m_LateNode{this};
};

template<class TransferFunction>
void PlayerTestBehaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_CLASS_WITH_INIT(PlayerTestBehaviour, &PlayerTestBehaviour::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(PlayerTestBehaviour)

// The physics manager's place in the frame: a manager class of the test's own that takes the
// physics manager's slot of the manager table (StartPlayerObjectModel points the slot at it).
class RecordingPhysicsManager : public GlobalGameManager
{
public:
    RecordingPhysicsManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    static int GetClassIDStatic() { return CLASS_RecordingPhysicsManager; }
    int QueryClassID() const override { return CLASS_RecordingPhysicsManager; }

    void BeforeFixedSteps() override { Calls().push_back("Physics.BeforeFixedSteps"); }
    void FixedStep() override { Calls().push_back("Physics.FixedStep"); }
    void AfterFixedSteps() override { Calls().push_back("Physics.AfterFixedSteps"); }
    void WhileTimeStopped() override { Calls().push_back("Physics.WhileTimeStopped"); }
    void AfterWorldDestroyed() override { Calls().push_back("Physics.AfterWorldDestroyed"); }

    static void InternalRegisterClass()
    {
        Object::RegisterClass(CLASS_RecordingPhysicsManager, ClassID(GlobalGameManager), "RecordingPhysicsManager",
                              int(sizeof(RecordingPhysicsManager)), &ProduceObject<RecordingPhysicsManager>, false);
    }
};

// A drawable thing for the cameras of the tests: a unit box around its transform's origin.
class PlayerTestBoxRenderer : public Renderer
{
    REGISTER_DERIVED_CLASS(PlayerTestBoxRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()
public:
    PlayerTestBoxRenderer(MemLabelIdentifier label, ObjectCreationMode mode) : Renderer(kRendererMesh, label, mode) {}
    void Render(int, const ChannelAssigns&) override {}
    void UpdateLocalAABB() override { m_TransformInfo.localAABB = AABB(Vector3f::zero, Vector3f(0.5f, 0.5f, 0.5f)); }
};

template<class TransferFunction>
void PlayerTestBoxRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_CLASS(PlayerTestBoxRenderer)
IMPLEMENT_OBJECT_SERIALIZE(PlayerTestBoxRenderer)

inline void RegisterPlayerTestClasses()
{
    RegisterClass_PlayerTestBehaviour();
    RegisterClass_PlayerTestBoxRenderer();
    RegisterInitializeClassCallbacks(CLASS_RecordingPhysicsManager, &RecordingPhysicsManager::InternalRegisterClass, nullptr,
                                     nullptr, nullptr);
}

// The frames' real time: the time manager of a started engine reads this clock (seconds), which only
// RunFrame moves.
inline double& TestClock()
{
    static double seconds = 100.0;
    return seconds;
}

inline double ReadTestClock()
{
    return TestClock();
}

// One frame after the given real seconds.
inline void RunFrame(double seconds)
{
    TestClock() += seconds;
    PlayerLoop(false, true, nullptr);
}

// The engine's start over the Data folder in the player's order (a test's scripting runtime starts
// before), the first scene, and the time manager on the test clock.
inline void StartEngine(const std::string& dataFolder)
{
    ASSERT_TRUE(PlayerInitEngineNoGraphics(dataFolder, DeleteLastPathNameComponent(dataFolder)));
    ASSERT_TRUE(PlayerInitEngineGraphics());
    LoadFirstScene();
    GetTimeManager().SetRealtimeSource(&ReadTestClock);
    GetTimeManager().ResetTime();
}

// The engine's class list and the test classes, registered and initialized once per process.
inline void StartPlayerObjectModel()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    AddModuleClassRegistration(&RegisterPlayerTestClasses);
    InitializeEngine();
    // The loaders, the frame and the level loads find the physics manager through its slot.
    GetManagerContext().m_ManagerClassIDs[ManagerContext::kPhysicsManager] = CLASS_RecordingPhysicsManager;
}

// The first live game object of that name, or null.
inline GameObject* FindGameObject(const char* name)
{
    std::vector<Object*> gameObjects;
    Object::FindAllDerivedObjects(ClassID(GameObject), &gameObjects, false);
    for (Object* object : gameObjects)
    {
        if (std::string(object->GetName()) == name)
            return static_cast<GameObject*>(object);
    }
    return nullptr;
}

// A fresh folder under /tmp.
inline std::string MakeTemporaryFolder()
{
    char folder[] = "/tmp/ilvar_player_XXXXXX";
    return mkdtemp(folder) != nullptr ? std::string(folder) : std::string();
}

inline size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The user's folders of this process (the preferences file among them) under a fresh folder, never
// the user's own; the folder is returned for the caller to delete. Before anything reads a
// preference: the preferences store keeps the path it first saw.
inline std::string UseTemporaryUserFolders()
{
    const std::string folder = MakeTemporaryFolder();
    SetHostFolderRoot(folder);
    return folder;
}

// One serialized file of a Data folder, built from objects the test makes; the objects are
// destroyed once the file is written.
class FixtureFile
{
public:
    template<class T>
    T& Add(SInt32 localID)
    {
        return static_cast<T&>(AddByClassID(T::GetClassIDStatic(), localID));
    }
    Object& AddByClassID(int classID, SInt32 localID)
    {
        Object* object = Object::CreateByClassID(classID);
        object->Reset();
        m_Writer.AddObject(localID, *object);
        m_Objects.push_back(object->GetInstanceID());
        return *object;
    }
    // An active game object with a Transform (local IDs localID and localID + 1) and, when asked, a
    // PlayerTestBehaviour (localID + 2), as a child of an earlier game object of the file when given.
    GameObject& AddGameObject(SInt32 localID, const char* name, bool withBehaviour, GameObject* parent = nullptr)
    {
        GameObject& gameObject = Add<GameObject>(localID);
        gameObject.SetName(name);
        Component* transform = AddComponent(gameObject, ClassID(Transform));
        m_Writer.AddObject(localID + 1, *transform);
        if (withBehaviour)
            m_Writer.AddObject(localID + 2, *AddComponent(gameObject, CLASS_PlayerTestBehaviour));
        if (parent != nullptr)
            static_cast<Transform*>(transform)->SetParent(static_cast<Transform*>(parent->GetTransformComponent()));
        else
            m_Roots.push_back(gameObject.GetInstanceID());
        gameObject.Activate();
        return gameObject;
    }
    void Write(const std::string& path)
    {
        ASSERT_TRUE(m_Writer.WriteToFile(path));
        for (SInt32 instanceID : m_Roots)
            DestroyObjectChecked(Object::IDToPointer(instanceID));
        for (SInt32 instanceID : m_Objects)
            DestroyObjectChecked(Object::IDToPointer(instanceID));
        m_Roots.clear();
        m_Objects.clear();
    }

private:
    SerializedFileWriter m_Writer;
    std::vector<SInt32> m_Objects;
    std::vector<SInt32> m_Roots;
};

// The five managers the engine preloads, at local ID slot + 1; the build lists the given scenes.
inline void AddPreloadedManagers(FixtureFile& file, const std::vector<std::string>& scenes)
{
    file.Add<PlayerSettings>(ManagerContext::kPlayerSettings + 1);
    file.Add<InputManager>(ManagerContext::kInputManager + 1);
    file.Add<RenderManager>(ManagerContext::kRenderManager + 1);
    file.Add<BuildSettings>(ManagerContext::kBuildSettings + 1).levels = scenes;
    file.Add<QualitySettings>(ManagerContext::kQualitySettings + 1);
}

// The scripting manager (slot 5) naming the engine API, the reserved name and the player tests'
// assembly, which CopyPlayerAssemblies puts into the folder's Managed/.
inline void AddScriptingManager(FixtureFile& file)
{
    file.Add<MonoManager>(ManagerContext::kMonoManager + 1)
        .SetAssemblyNames({"IlvarEngine.dll", "IlvarReserved.dll", "IlvarPlayerTests.dll"});
}

// The engine API and the player tests' assembly from the build's managed folder into the data
// folder's Managed/, where the player's runtime and its scripting manager look for them.
inline void CopyPlayerAssemblies(const std::string& buildManagedFolder, const std::string& dataFolder)
{
    const std::string managed = AppendPathName(dataFolder, "Managed");
    ASSERT_TRUE(CreateDirectoryRecursive(managed));
    for (const char* name : {"IlvarEngine.dll", "IlvarPlayerTests.dll"})
    {
        std::string bytes;
        ASSERT_TRUE(ReadStringFromFile(&bytes, AppendPathName(buildManagedFolder, name))) << name;
        ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), AppendPathName(managed, name))) << name;
    }
}
} // namespace playertest

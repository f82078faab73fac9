// The managed navigation classes in the embedded runtime: the registration of their internal
// calls, the records' layouts, and the managed test group of Tests/NavMesh/NavMeshScripts.cs over
// real meshes and agents.

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/ExportGenerated/NavMeshBindings.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/NavMesh/NavMesh.h"
#include "Runtime/NavMesh/NavMeshAgent.h"
#include "Runtime/NavMesh/NavMeshLayers.h"
#include "Runtime/NavMesh/NavMeshManager.h"
#include "Runtime/NavMesh/NavMeshModule.h"
#include "Runtime/NavMesh/NavMeshSettings.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Common/MonoTestHost.h"
#include "Tools/databuilder/navtiles/NavFixtures.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace
{
// Runs the managed navigation tests against real native objects and checks that both sides agree
// on internal calls and record layouts. A static initializer installs the host with a small table
// of scene calls, through which scripts make a mesh, place agents and advance the crowd. Agents'
// game objects are remembered here by instance ID and removed after the managed run, followed by
// the mesh. Settings creates the layer and settings managers on first use, and the mesh calls go
// through it.
std::vector<SInt32>& Made()
{
    static std::vector<SInt32> made;
    return made;
}

// The scene's managers, made on first use and kept for the process.
NavMeshSettings& Settings()
{
    if (GetNavMeshLayersPtr() == nullptr)
    {
        NavMeshLayers* layers = static_cast<NavMeshLayers*>(Object::CreateByClassID(ClassID(NavMeshLayers)));
        layers->Reset();
        SetManagerSlot(ManagerContext::kNavMeshLayers, layers);
    }
    if (GetNavMeshSettingsPtr() == nullptr)
        SetManagerSlot(ManagerContext::kNavMeshSettings, Object::CreateByClassID(ClassID(NavMeshSettings)));
    return *GetNavMeshSettingsPtr();
}

void NavScene_ClearMesh()
{
    // The order matters: the settings drop the mesh, CompleteLoad makes the manager drop it too,
    // and only then is it destroyed. Calling this without a mesh is harmless, as old is then null.
    NavMeshSettings& settings = Settings();
    NavMesh* old = settings.GetNavMesh();
    settings.SetNavMesh(nullptr);
    settings.CompleteLoad(1);
    if (old != nullptr)
        DestroySingleObject(old);
}

void NavScene_MakeMesh()
{
    // Removes the previous mesh first, so repeated calls from scripts do not pile up meshes.
    NavScene_ClearMesh();
    NavMesh* mesh = static_cast<NavMesh*>(Object::CreateByClassID(ClassID(NavMesh)));
    const std::vector<uint8_t> bytes = navtiles::Blob(navtiles::TwoSquares());
    mesh->GetMeshData().assign(bytes.begin(), bytes.end());
    mesh->CompleteLoad(1);
    Settings().SetNavMesh(mesh);
    Settings().CompleteLoad(1);
}

ScriptingObjectPtr NavScene_MakeAgent(float x, float y, float z)
{
    GameObject* gameObject = static_cast<GameObject*>(Object::CreateByClassID(ClassID(GameObject)));
    gameObject->Reset();
    // An ID rather than a pointer, because a script may destroy the object before the cleanup gets
    // to it.
    Made().push_back(gameObject->GetInstanceID());
    Transform* transform = static_cast<Transform*>(AddComponent(*gameObject, ClassID(Transform)));
    transform->SetPosition(Vector3f(x, y, z));
    NavMeshAgent* agent = static_cast<NavMeshAgent*>(AddComponent(*gameObject, ClassID(NavMeshAgent)));
    // Activated last, when the transform already holds the position and the agent is attached.
    gameObject->Activate();
    return GetManagedWrapper(agent);
}

void NavScene_Step(int frames)
{
    // Fixed steps of 0.05 seconds make runs repeatable: 20 frames are one simulated second.
    for (int i = 0; i < frames; ++i)
        GetNavMeshManager()->UpdateWithDelta(0.05f);
}

const InternalCall kSceneCalls[] = {
    {"IlvarTests.NavScene::MakeMesh", InternalCallEntry<&NavScene_MakeMesh>()},
    {"IlvarTests.NavScene::ClearMesh", InternalCallEntry<&NavScene_ClearMesh>()},
    {"IlvarTests.NavScene::MakeAgent", InternalCallEntry<&NavScene_MakeAgent>()},
    {"IlvarTests.NavScene::Step", InternalCallEntry<&NavScene_Step>()},
};

// Runs during static initialization, before any test starts. The call table is defined above it in
// the same source, so it is ready by then. The comma expression just gives the constant a value.
const bool kHostInstalled =
    (MonoTestHost::InstallEnvironment("IlvarNavMeshScriptingTests.dll", {InternalCallTable(kSceneCalls)}, &RegisterNavMeshClasses), true);

std::vector<std::string> NamesOf(InternalCallTable table)
{
    std::vector<std::string> names;
    for (const InternalCall& call : table)
        names.push_back(call.name);
    return names;
}

TEST(NavMeshScripting, EveryManagedInternalCallIsBoundOnceInDeclarationOrder)
{
    // Comparing the name lists also compares their order. The fixed counts catch a call that was
    // added or dropped on both sides at once: 63 + 1 + 10 + 5 + 5 + 6 = 90.
    const struct
    {
        const char* managedClass;
        InternalCallTable table;
        size_t count;
    } classes[] = {
        {"NavMeshAgent", GetNavMeshAgentBindings(), 63}, {"OffMeshLinkData", GetOffMeshLinkDataBindings(), 1},
        {"NavMesh", GetNavMeshBindings(), 10},           {"OffMeshLink", GetOffMeshLinkBindings(), 5},
        {"NavMeshPath", GetNavMeshPathBindings(), 5},    {"NavMeshObstacle", GetNavMeshObstacleBindings(), 6},
    };
    size_t total = 0;
    for (const auto& c : classes)
    {
        EXPECT_EQ(NamesOf(c.table).size(), c.count) << c.managedClass;
        EXPECT_EQ(NamesOf(c.table), MonoTestHost::ManagedInternalCallNames(c.managedClass)) << c.managedClass;
        total += c.table.size();
    }
    EXPECT_EQ(total, 90u);
}

TEST(NavMeshScripting, TheManagedRecordsAreTheNativeOnes)
{
    // Equal sizes alone would not reveal two swapped fields of the same width, so each field's
    // offset is compared as well.
    EXPECT_EQ(MonoTestHost::ManagedValueSize("NavMeshHit"), long(sizeof(NavMeshHit)));
    EXPECT_EQ(MonoTestHost::ManagedValueSize("OffMeshLinkData"), long(sizeof(OffMeshLinkData)));
    const struct
    {
        const char* type;
        const char* field;
        size_t offset;
    } fields[] = {
        {"NavMeshHit", "m_Position", offsetof(NavMeshHit, position)},
        {"NavMeshHit", "m_Normal", offsetof(NavMeshHit, normal)},
        {"NavMeshHit", "m_Distance", offsetof(NavMeshHit, distance)},
        {"NavMeshHit", "m_Mask", offsetof(NavMeshHit, mask)},
        {"NavMeshHit", "m_Hit", offsetof(NavMeshHit, hit)},
        {"OffMeshLinkData", "m_Valid", offsetof(OffMeshLinkData, valid)},
        {"OffMeshLinkData", "m_Activated", offsetof(OffMeshLinkData, activated)},
        {"OffMeshLinkData", "m_InstanceID", offsetof(OffMeshLinkData, instanceID)},
        {"OffMeshLinkData", "m_LinkType", offsetof(OffMeshLinkData, linkType)},
        {"OffMeshLinkData", "m_StartPos", offsetof(OffMeshLinkData, startPos)},
        {"OffMeshLinkData", "m_EndPos", offsetof(OffMeshLinkData, endPos)},
    };
    for (const auto& f : fields)
        EXPECT_EQ(MonoTestHost::ManagedFieldOffset(f.type, f.field), long(f.offset)) << f.type << "." << f.field;
    // The path's native record is its first field.
    EXPECT_EQ(MonoTestHost::ManagedObjectFieldOffset("NavMeshPath", "m_Ptr"), 16);
}

TEST(NavMeshScripting, ScriptsOverRealMeshesAndAgents)
{
    MonoTestHost::RunManagedTests("NavMeshScripts");
    // Newest first. An object that a script has already destroyed no longer resolves from its ID,
    // and the cast then gives null and skips it.
    for (auto it = Made().rbegin(); it != Made().rend(); ++it)
        if (GameObject* gameObject = dynamic_cast<GameObject*>(Object::IDToPointer(*it)))
            DestroyGameObjectHierarchy(*gameObject);
    Made().clear();
    // The mesh goes after the agents that stand on it.
    NavScene_ClearMesh();
}
} // namespace

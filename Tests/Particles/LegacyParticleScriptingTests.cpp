// The legacy particle collider's "OnParticleCollision" messages reaching C# handlers in the
// embedded runtime, and handlers that emit, clear or destroy while the collider and the emitter
// list walk the particles (Tests/Particles/LegacyParticleScripts.cs).

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Dynamics/DynamicsModule.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/BehaviourManager.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Particles/LegacyParticles.h"
#include "Runtime/Particles/ParticlesModule.h"
#include "Tests/Common/MonoTestHost.h"

#include <gtest/gtest.h>

namespace
{
// Handed to the test host as a callback, so the classes are registered when the host asks for it
// and not at static initialization.
void RegisterTestClasses()
{
    RegisterBehaviourManagerCallbacks();
    RegisterDynamicsClasses();
    RegisterClass_Renderer();
    RegisterClass_Mesh();
    RegisterParticleClasses();
}

// Set by RunInScene for the length of one group; LegacyScene_Step needs it to be non-null.
TimeManager* gTime = nullptr;

void LegacyScene_AddCollider(ScriptingObjectPtr gameObject, ManagedBoolArgument sendMessages)
{
    GameObject& target = ScriptingObjectToReference<GameObject>(gameObject);
    WorldParticleCollider* collider = static_cast<WorldParticleCollider*>(AddComponent(target, ClassID(WorldParticleCollider)));
    // Reset comes before the flag is set, so that the defaults can't overwrite the caller's
    // choice.
    collider->Reset();
    collider->sendCollisionMessage = IsManagedTrue(sendMessages);
}

void LegacyScene_Step(float dt)
{
    // The emitter update takes no time step, so the clock has to advance first for dt to count.
    gTime->SetTime(gTime->GetCurTime() + double(dt));
    ParticleEmitter::UpdateLegacyParticleEmitters();
}

int LegacyScene_ListedEmitters()
{
    return int(ParticleEmitter::GetUpdateListSize());
}

// Each name binds a native function to the managed method of that class and name, so the two sides
// must be renamed together.
const InternalCall kSceneCalls[] = {
    {"IlvarTests.LegacyScene::AddCollider", InternalCallEntry<&LegacyScene_AddCollider>()},
    {"IlvarTests.LegacyScene::Step", InternalCallEntry<&LegacyScene_Step>()},
    {"IlvarTests.LegacyScene::ListedEmitters", InternalCallEntry<&LegacyScene_ListedEmitters>()},
};

// The comma expression yields true after the call, which makes the installation run during static
// initialization, before gtest starts a test.
const bool kHostInstalled =
    (MonoTestHost::InstallEnvironment("IlvarLegacyParticleScriptingTests.dll", {InternalCallTable(kSceneCalls)}, &RegisterTestClasses), true);

// A physics manager and a time manager for the group.
void RunInScene(const char* group)
{
    PhysicsManager* physics = static_cast<PhysicsManager*>(Object::CreateByClassID(ClassID(PhysicsManager)));
    SetManagerSlot(ManagerContext::kPhysicsManager, physics);
    physics->CompleteLoad(0);
    gTime = static_cast<TimeManager*>(Object::CreateByClassID(ClassID(TimeManager)));
    SetManagerSlot(ManagerContext::kTimeManager, gTime);
    MonoTestHost::RunManagedTests(group);
    // The managed tests must have removed their emitters by now, since the managers that emitters
    // work with are destroyed next.
    EXPECT_EQ(ParticleEmitter::GetUpdateListSize(), 0u);
    // The slot is emptied before the object dies, so the manager context doesn't hold a dangling
    // pointer. The same order applies to the physics manager below.
    SetManagerSlot(ManagerContext::kTimeManager, nullptr);
    DestroySingleObject(gTime);
    gTime = nullptr;
    SetManagerSlot(ManagerContext::kPhysicsManager, nullptr);
    DestroySingleObject(physics);
}

TEST(LegacyParticleScripting, CollisionMessagesAndHandlersThatChangeTheEmitters) { RunInScene("LegacyParticleScripts"); }
} // namespace

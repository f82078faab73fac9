// The managed particle system and renderer in the embedded runtime: the registration of their
// internal calls, the particle record's layout, and the managed test group of
// Tests/Particles/ParticleSystemScripts.cs over real systems.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/ExportGenerated/ParticleSystemBindings.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticlesModule.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Common/MonoTestHost.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace
{
// Passed to InstallEnvironment below as a callback; MakeSystem creates its objects by class ID and
// relies on these classes being registered.
void RegisterTestClasses()
{
    RegisterClass_Renderer();
    RegisterClass_Mesh();
    RegisterParticleClasses();
}

// Instance IDs of the game objects MakeSystem created, kept for the cleanup in
// ScriptsOverRealSystems. IDs are stored instead of pointers so that an object already gone by
// then is looked up and skipped, not dereferenced.
std::vector<SInt32>& Made()
{
    static std::vector<SInt32> made;
    return made;
}

// Builds a game object with a Transform and a particle system, writes the particles straight into
// the system's store instead of emitting them, and returns the system's managed wrapper.
ScriptingObjectPtr ParticleScene_MakeSystem(int particles)
{
    GameObject* gameObject = static_cast<GameObject*>(Object::CreateByClassID(ClassID(GameObject)));
    gameObject->Reset();
    Made().push_back(gameObject->GetInstanceID());
    AddComponent(*gameObject, ClassID(Transform));
    ParticleSystem* system = static_cast<ParticleSystem*>(AddComponent(*gameObject, ClassID(ParticleSystem)));
    gameObject->Activate();
    // Paused before the store is filled, so a script starts from a paused system with known
    // particles.
    system->Pause();
    ParticleStore& store = system->GetParticles();
    // The clamp comes before the cast: a count of -1 gives an empty store, where size_t(-1) would
    // ask for the largest possible size.
    store.Resize(size_t(std::max(particles, 0)));
    for (size_t i = 0; i < store.GetCount(); ++i)
    {
        store.size[i] = 1.0f;
        store.lifetime[i] = store.startLifetime[i] = 5.0f;
        store.color[i] = ColorRGBA32(255, 255, 255, 255);
    }
    return GetManagedWrapper(system);
}

// The width of the system's bounds along x, as its renderer culls and draws with them.
float ParticleScene_BoundsWidth(ScriptingObjectPtr system)
{
    const ParticleSystemState& state = ScriptingObjectToReference<ParticleSystem>(system).GetState();
    return state.maxBounds.x - state.minBounds.x;
}

ManagedBoolResult ParticleScene_CanUseAnalytic(ScriptingObjectPtr system)
{
    return ToManagedBool(ScriptingObjectToReference<ParticleSystem>(system).CanUseAnalytic());
}

// Packs the start colour with red in the lowest byte and alpha in the highest. Each channel is
// widened to UInt32 first, so shifting alpha by 24 stays in unsigned arithmetic. Colour (255, 128,
// 0, 255) gives 0xFF0080FF, which a script sees as the negative int -16744193.
int ParticleScene_StartColorBytes(ScriptingObjectPtr system)
{
    const ColorRGBA32 c = ScriptingObjectToReference<ParticleSystem>(system).GetInitialModule().GetColor().GetMaxColor();
    return int(UInt32(c.r) | UInt32(c.g) << 8 | UInt32(c.b) << 16 | UInt32(c.a) << 24);
}

// Opens a frame update of 0.02 and returns without ending it, so scripts can call into a system
// while JobsPending may still be true. The matching EndFrameUpdate is in ScriptsOverRealSystems.
void ParticleScene_StartJobs() { ParticleSystem::BeginFrameUpdate(0.02f); }
ManagedBoolResult ParticleScene_JobsPending() { return ToManagedBool(ParticleSystem::JobsPending()); }
void ParticleScene_DestroySystem(ScriptingObjectPtr system)
{
    // Only the component is passed for destruction; its game object's ID stays in Made() for the
    // final cleanup.
    DestroyObjectChecked(&ScriptingObjectToReference<ParticleSystem>(system));
}

// Each name must match the namespace, class and method of the managed declaration, since the
// runtime binds internal calls by that string.
const InternalCall kSceneCalls[] = {
    {"IlvarTests.ParticleScene::MakeSystem", InternalCallEntry<&ParticleScene_MakeSystem>()},
    {"IlvarTests.ParticleScene::CanUseAnalytic", InternalCallEntry<&ParticleScene_CanUseAnalytic>()},
    {"IlvarTests.ParticleScene::BoundsWidth", InternalCallEntry<&ParticleScene_BoundsWidth>()},
    {"IlvarTests.ParticleScene::StartColorBytes", InternalCallEntry<&ParticleScene_StartColorBytes>()},
    {"IlvarTests.ParticleScene::StartJobs", InternalCallEntry<&ParticleScene_StartJobs>()},
    {"IlvarTests.ParticleScene::JobsPending", InternalCallEntry<&ParticleScene_JobsPending>()},
    {"IlvarTests.ParticleScene::DestroySystem", InternalCallEntry<&ParticleScene_DestroySystem>()},
};

// The comma expression runs the installation for its side effect during static initialization and
// yields true. It must stay below kSceneCalls, because objects in one source file are initialized
// in order of definition.
const bool kHostInstalled =
    (MonoTestHost::InstallEnvironment("IlvarParticleScriptingTests.dll", {InternalCallTable(kSceneCalls)}, &RegisterTestClasses), true);

// Keeps table order and duplicates, so comparing the result with the managed list exposes a
// missing, repeated or misplaced entry.
std::vector<std::string> NamesOf(InternalCallTable table)
{
    std::vector<std::string> names;
    for (const InternalCall& call : table)
        names.push_back(call.name);
    return names;
}

TEST(ParticleScripting, EveryManagedInternalCallIsBoundOnceInDeclarationOrder)
{
    // The fixed count catches a call dropped from both sides at once, which the name comparison
    // alone would accept.
    EXPECT_EQ(NamesOf(GetParticleSystemBindings()).size(), 43u);
    EXPECT_EQ(NamesOf(GetParticleSystemBindings()), MonoTestHost::ManagedInternalCallNames("ParticleSystem"));
    EXPECT_EQ(NamesOf(GetParticleSystemRendererBindings()).size(), 12u);
    EXPECT_EQ(NamesOf(GetParticleSystemRendererBindings()), MonoTestHost::ManagedInternalCallNames("ParticleSystemRenderer"));
}

TEST(ParticleScripting, TheManagedParticleIsTheNativeRecord)
{
    // Size alone is not enough: two swapped fields of equal width would leave it unchanged, so the
    // offsets are compared field by field as well.
    EXPECT_EQ(MonoTestHost::ManagedValueSize("ParticleSystem/Particle"), long(sizeof(ParticleSystemParticle)));
    const std::pair<const char*, size_t> fields[] = {
        {"m_Position", offsetof(ParticleSystemParticle, position)},       {"m_Velocity", offsetof(ParticleSystemParticle, velocity)},
        {"m_Rotation", offsetof(ParticleSystemParticle, rotation)},       {"m_AngularVelocity", offsetof(ParticleSystemParticle, angularVelocity)},
        {"m_Size", offsetof(ParticleSystemParticle, size)},               {"m_Color", offsetof(ParticleSystemParticle, color)},
        {"m_RandomSeed", offsetof(ParticleSystemParticle, randomSeed)},   {"m_Lifetime", offsetof(ParticleSystemParticle, lifetime)},
        {"m_StartLifetime", offsetof(ParticleSystemParticle, startLifetime)}};
    for (const auto& [field, offset] : fields)
        EXPECT_EQ(MonoTestHost::ManagedFieldOffset("ParticleSystem/Particle", field), long(offset)) << field;
}

TEST(ParticleScripting, ScriptsOverRealSystems)
{
    MonoTestHost::RunManagedTests("ParticleSystemScripts");
    // Ends any update a script left open through StartJobs before the objects it may be working on
    // are destroyed.
    ParticleSystem::EndFrameUpdate();
    // Walks from newest to oldest. An ID that no longer resolves gives null, which dynamic_cast
    // passes through, so that entry is skipped.
    for (auto it = Made().rbegin(); it != Made().rend(); ++it)
        if (GameObject* gameObject = dynamic_cast<GameObject*>(Object::IDToPointer(*it)))
            DestroyGameObjectHierarchy(*gameObject);
    // Emptied so that a repeated run of this test in the same process does not revisit old IDs.
    Made().clear();
}
} // namespace

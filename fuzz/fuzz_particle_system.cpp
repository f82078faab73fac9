// DEPS: ilvar_databuilder
// A ParticleSystem's fields read from arbitrary bytes onto a live system, then played the ways the
// player and scripts drive one: frames at the player's step, a frame at a script's time scale, a
// fast-forward (Simulate) over a span from the input, emission and the scripted particle access.
// Speeds, lengths, curves, rates, particle caps and module flags all come from the input, so every
// frame and every Simulate call must end after a bounded number of steps with the particles inside
// the system's cap. The read keeps the system's own game object (a serialized copy's read), as a
// file's link to its game object is repaired before a component completes.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Particles/Modules/ClampVelocityModule.h"
#include "Runtime/Particles/Modules/ColorBySpeedModule.h"
#include "Runtime/Particles/Modules/ColorModule.h"
#include "Runtime/Particles/Modules/ForceModule.h"
#include "Runtime/Particles/Modules/RotationBySpeedModule.h"
#include "Runtime/Particles/Modules/RotationModule.h"
#include "Runtime/Particles/Modules/SizeBySpeedModule.h"
#include "Runtime/Particles/Modules/SizeModule.h"
#include "Runtime/Particles/Modules/UVModule.h"
#include "Runtime/Particles/Modules/VelocityModule.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Serialize/SerializedCopy.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tools/databuilder/DataBuilder.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
void StartObjectModel()
{
    SetConsoleOutputStreamForTests(fopen("/dev/null", "w"));
    databuilder::StartObjectModel(nullptr);
    // Simulate steps by the time manager's fixed step, as in the player.
    Object* time = Object::CreateByClassID(ClassID(TimeManager));
    time->Reset();
    SetManagerSlot(ManagerContext::kTimeManager, time);
    time->CompleteLoad(0);
}

ParticleSystem* NewSystem(GameObject*& gameObject)
{
    gameObject = CreateGameObject("Particles", {"Transform", "ParticleSystem"});
    return gameObject->QueryComponent<ParticleSystem>();
}

// A system with every module a frame runs switched on, in its serialized form: the patching mode's
// base.
std::vector<UInt8> BaseSystem()
{
    GameObject* gameObject = nullptr;
    ParticleSystem* system = NewSystem(gameObject);
    system->GetEmissionModule().SetEnabled(true);
    system->GetEmissionModule().GetEmissionData().rate.SetScalar(50.0f);
    system->GetShapeModule().SetEnabled(true);
    system->GetSizeModule().SetEnabled(true);
    system->GetRotationModule().SetEnabled(true);
    system->GetColorModule().SetEnabled(true);
    system->GetUVModule().SetEnabled(true);
    system->GetVelocityModule().SetEnabled(true);
    system->GetForceModule().SetEnabled(true);
    system->GetClampVelocityModule().SetEnabled(true);
    system->GetSizeBySpeedModule().SetEnabled(true);
    system->GetRotationBySpeedModule().SetEnabled(true);
    system->GetColorBySpeedModule().SetEnabled(true);
    std::vector<UInt8> bytes;
    WriteObjectToMemory(*system, bytes, TransferFlagSerializedCopy);
    DestroyGameObjectHierarchy(*gameObject);
    return bytes;
}

void CheckCap(ParticleSystem& system)
{
    const int cap = system.GetInitialModule().GetMaxNumParticles();
    if (system.GetParticleCount() > size_t(cap > 0 ? cap : 0))
        abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (StartObjectModel(), true);
    (void)started;
    static const std::vector<UInt8> base = BaseSystem();
    if (size < 5)
        return 0;

    // Bytes 1-4: the span Simulate fast-forwards (a float, any bits). First byte bit 0 clear: the
    // rest is the stream. Set: the rest patches the base system's stream, three bytes per edit
    // (16-bit offset, value); bit 1 then also cuts it at the next byte's length. Bit 2: Simulate
    // restarts.
    float span;
    memcpy(&span, data + 1, 4);
    const bool restart = (data[0] & 4) != 0;
    const uint8_t* rest = data + 5;
    const size_t restSize = size - 5;
    std::vector<UInt8> bytes;
    if ((data[0] & 1) == 0)
        bytes.assign(rest, rest + restSize);
    else
    {
        bytes = base;
        size_t at = 0;
        if ((data[0] & 2) != 0 && restSize > 0)
        {
            bytes.resize(bytes.size() - rest[0] % bytes.size());
            at = 1;
        }
        for (; at + 3 <= restSize && !bytes.empty(); at += 3)
            bytes[(size_t(rest[at]) | size_t(rest[at + 1]) << 8) % bytes.size()] = rest[at + 2];
    }

    GameObject* gameObject = nullptr;
    ParticleSystem* system = NewSystem(gameObject);
    ReadObjectFromMemory(*system, bytes, TransferFlagSerializedCopy);
    system->CheckConsistency();
    system->CompleteLoad(0);
    system->Play(true);
    CheckCap(*system);
    for (int frame = 0; frame < 3; ++frame)
    {
        system->UpdateImmediate(0.02f);
        CheckCap(*system);
    }
    // A script's time scale: one long frame.
    system->UpdateImmediate(5.0f);
    CheckCap(*system);
    if (!std::isnan(span))
    {
        system->Simulate(span, restart);
        CheckCap(*system);
    }
    system->Play(false);
    system->Emit(16);
    CheckCap(*system);
    std::vector<ParticleSystemParticle> particles(system->GetParticleCount());
    system->GetParticles(particles.data(), int(particles.size()));
    system->SetParticles(particles.data(), int(particles.size()));
    system->UpdateImmediate(0.02f);
    CheckCap(*system);
    system->Stop();
    system->Clear();
    DestroyGameObjectHierarchy(*gameObject);
    return 0;
}

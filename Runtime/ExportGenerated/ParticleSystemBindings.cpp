/*
 * Adapts script calls on particle systems and their renderers to the native classes, through two
 * tables that pair a managed method name with the entry of one function here. A system call goes
 * through System(), which resolves the receiver and waits for the particle jobs; a renderer call
 * goes through Renderer(), which only resolves it. Float setters test the value for finiteness
 * first and leave the object as it was when the test fails, and whole particles are tested field
 * by field before they reach the system. No state is kept here: it all lives in the native
 * objects.
 */
#include "Runtime/ExportGenerated/ParticleSystemBindings.h"
#include "Runtime/ExportGenerated/FiniteArguments.h"

#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"

#include <algorithm>
#include <cmath>

namespace
{
namespace ParticleSystemBindings
{
// The function is a template argument, so its address is fixed at compile time and each binding
// gets its own InternalCallEntry; a table row then needs only the name and Entry<&F>().
template<auto Function>
const void* Entry()
{
    return InternalCallEntry<Function>();
}

// The receiver, with no particle job running any more.
ParticleSystem& System(ScriptingObjectPtr self)
{
    // The receiver is resolved before the wait, so a missing one raises its exception without
    // waiting for any job.
    ParticleSystem& system = ScriptingObjectToReference<ParticleSystem>(self);
    // The wait has to come before the reference is handed out: the callers read and write the
    // system's state through it at once, and a job still running could be working on the same
    // data.
    ParticleSystem::SyncJobs();
    return system;
}

// There is no wait for the particle jobs here, unlike in System(). A renderer call added later
// that reads particle data would have to wait for itself.
ParticleSystemRenderer& Renderer(ScriptingObjectPtr self)
{
    return ScriptingObjectToReference<ParticleSystemRenderer>(self);
}

// A script colour channel as a byte: 0 for c <= 0 or NaN, 255 above 1, else rounded.
UInt8 ChannelToByte(float c)
{
    // The negated test also catches NaN, for which every ordering comparison is false. Written as
    // c <= 0 it would let NaN through to the cast below, whose result would be undefined.
    if (!(c > 0.0f))
        return 0;
    // Infinity ends here too. Without this bound 1.1 would become 281 before the cast, which is
    // outside the byte range.
    if (c > 1.0f)
        return 255;
    // Adding a half and cutting off the fraction rounds to the nearest byte: 0.5 gives 127.5 + 0.5
    // = 128, and 1.0 gives 255.5, cut to 255.
    return UInt8(c * 255.0f + 0.5f);
}

// The settings (delay, looping, play on awake, length, speed, seed) sit in the read-only state,
// the running time t in the other one. In spite of that name the setters below do write to the
// read-only state.
float GetStartDelay(ScriptingObjectPtr self) { return System(self).GetReadOnlyState().startDelay; }
// The system's floats from a script: a NaN or infinity is refused (it would stop the system for good).
bool IsFiniteValue(ScriptingObjectPtr self, const char* what, float value)
{
    // The receiver is resolved while the arguments are built, so a missing system raises its
    // exception before the value is judged. The instance ID ties the warning to the system
    // concerned.
    return AcceptFiniteScriptValues(what, {value}, System(self).GetInstanceID());
}

void SetStartDelay(ScriptingObjectPtr self, float value)
{
    // On a refusal the old delay stays. Only finiteness is tested, so a negative delay is stored
    // as given.
    if (IsFiniteValue(self, "ParticleSystem.startDelay", value))
        System(self).GetReadOnlyState().startDelay = value;
}
// Managed bools cross as ManagedBoolResult and ManagedBoolArgument, not as C++ bool, so the bool
// bindings convert with ToManagedBool on the way out and IsManagedTrue on the way in.
ManagedBoolResult GetIsPlaying(ScriptingObjectPtr self) { return ToManagedBool(System(self).IsPlaying()); }
ManagedBoolResult GetIsStopped(ScriptingObjectPtr self) { return ToManagedBool(System(self).IsStopped()); }
ManagedBoolResult GetIsPaused(ScriptingObjectPtr self) { return ToManagedBool(System(self).IsPaused()); }
ManagedBoolResult GetLoop(ScriptingObjectPtr self) { return ToManagedBool(System(self).GetReadOnlyState().looping); }
void SetLoop(ScriptingObjectPtr self, ManagedBoolArgument value) { System(self).GetReadOnlyState().looping = IsManagedTrue(value); }
ManagedBoolResult GetPlayOnAwake(ScriptingObjectPtr self) { return ToManagedBool(System(self).GetReadOnlyState().playOnAwake); }
void SetPlayOnAwake(ScriptingObjectPtr self, ManagedBoolArgument value)
{
    System(self).GetReadOnlyState().playOnAwake = IsManagedTrue(value);
}
float GetTime(ScriptingObjectPtr self) { return System(self).GetState().t; }
void SetTime(ScriptingObjectPtr self, float value)
{
    // A time below zero or past the duration passes this test and is stored unchanged; nothing is
    // simulated by setting it here.
    if (IsFiniteValue(self, "ParticleSystem.time", value))
        System(self).GetState().t = value;
}
// Scripts can only read the duration: the table below has no setter for it.
float GetDuration(ScriptingObjectPtr self) { return System(self).GetReadOnlyState().lengthInSec; }
float GetPlaybackSpeed(ScriptingObjectPtr self) { return System(self).GetReadOnlyState().speed; }
void SetPlaybackSpeed(ScriptingObjectPtr self, float value)
{
    if (IsFiniteValue(self, "ParticleSystem.playbackSpeed", value))
        System(self).GetReadOnlyState().speed = value;
}
// The native count is a size_t and the managed one a signed 32-bit int. Capping it at 0x7FFFFFFF
// keeps a larger count from turning negative in the conversion.
int GetParticleCount(ScriptingObjectPtr self) { return int(std::min(System(self).GetParticleCount(), size_t(0x7FFFFFFF))); }
ManagedBoolResult GetEnableEmission(ScriptingObjectPtr self) { return ToManagedBool(System(self).GetEmissionModule().GetEnabled()); }
void SetEnableEmission(ScriptingObjectPtr self, ManagedBoolArgument value)
{
    ParticleSystem& system = System(self);
    // This flag is raised by the setters of emission, rate, speed, lifetime and gravity, but not
    // by those of size, rotation and colour. It is raised even when the new value equals the old
    // one.
    system.GetState().invalidateAnalytic = true;
    system.GetEmissionModule().SetEnabled(IsManagedTrue(value));
}

// A scalar of one of the system's curves; setting it rebakes the curve's fast forms.
template<MinMaxCurve& (*Curve)(ParticleSystem&), bool kInvalidatesAnalytic>
float GetScalar(ScriptingObjectPtr self)
{
    // Curve is one of the accessors below, given as a template argument, so each script property
    // becomes a plain function of its own with no lookup at run time.
    return Curve(System(self)).GetScalar();
}
template<MinMaxCurve& (*Curve)(ParticleSystem&), bool kInvalidatesAnalytic>
void SetScalar(ScriptingObjectPtr self, float value)
{
    // One template serves five properties, so the warning can name only the class and not the
    // property that was set.
    if (!IsFiniteValue(self, "ParticleSystem", value))
        return;
    ParticleSystem& system = System(self);
    // The table passes true for rate, speed and lifetime and false for size and rotation. A wrong
    // choice there would still compile, and the system would keep an analytic state that no longer
    // fits its curves.
    if (kInvalidatesAnalytic)
        system.GetState().invalidateAnalytic = true;
    Curve(system).SetScalar(value);
}
// These accessors return references into the modules, so SetScalar changes the system's own curve
// and not a copy of it.
MinMaxCurve& RateCurve(ParticleSystem& system) { return system.GetEmissionModule().GetEmissionData().rate; }
MinMaxCurve& SpeedCurve(ParticleSystem& system) { return system.GetInitialModule().GetSpeedCurve(); }
MinMaxCurve& SizeCurve(ParticleSystem& system) { return system.GetInitialModule().GetSizeCurve(); }
MinMaxCurve& RotationCurve(ParticleSystem& system) { return system.GetInitialModule().GetRotationCurve(); }
MinMaxCurve& LifetimeCurve(ParticleSystem& system) { return system.GetInitialModule().GetLifeTimeCurve(); }

void GetStartColor(ScriptingObjectPtr self, ColorRGBAf& value)
{
    // The colour is kept in bytes, so a channel can come back slightly changed: 0.5 is stored as
    // 128 and read as 128 / 255, about 0.502.
    const ColorRGBA32 c = System(self).GetInitialModule().GetColor().GetMaxColor();
    value = ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}
void SetStartColor(ScriptingObjectPtr self, const ColorRGBAf& value)
{
    // No finiteness test is needed, since ChannelToByte turns whatever it gets, NaN and infinity
    // included, into a byte. Values above 1 are lost: 3.0 reads back as 1.0.
    System(self).GetInitialModule().GetColor().SetMaxColor(
        ColorRGBA32(ChannelToByte(value.r), ChannelToByte(value.g), ChannelToByte(value.b), ChannelToByte(value.a)));
}
float GetGravityModifier(ScriptingObjectPtr self) { return System(self).GetInitialModule().GetGravityModifier(); }
void SetGravityModifier(ScriptingObjectPtr self, float value)
{
    // The test comes before anything is touched, so a refused value neither changes the gravity
    // nor raises the analytic flag.
    if (!IsFiniteValue(self, "ParticleSystem.gravityModifier", value))
        return;
    ParticleSystem& system = System(self);
    system.GetState().invalidateAnalytic = true;
    system.GetInitialModule().SetGravityModifier(value);
}
unsigned GetRandomSeed(ScriptingObjectPtr self) { return System(self).GetReadOnlyState().randomSeed; }
// Each unsigned value is taken as it is, zero included. Setting the seed only stores it: nothing
// is restarted or cleared here.
void SetRandomSeed(ScriptingObjectPtr self, unsigned value) { System(self).GetReadOnlyState().randomSeed = value; }

// A scripted particle whose values are not all finite is refused with one warning: an infinite
// size stays in the system's largest scripted size, so its bounds were infinite for good and the
// system was never drawn again after that particle died; a NaN place, speed or age reached the
// bounds and the drawn vertices.
bool IsFiniteParticle(const ParticleSystemParticle& p)
{
    // Walking pointers to the four vectors covers twelve floats with one test; the return below
    // adds the five scalars, seventeen values in all.
    for (const Vector3f* v : {&p.position, &p.velocity, &p.animatedVelocity, &p.axisOfRotation})
        if (!std::isfinite(v->x) || !std::isfinite(v->y) || !std::isfinite(v->z))
            return false;
    return std::isfinite(p.rotation) && std::isfinite(p.angularVelocity) && std::isfinite(p.size) && std::isfinite(p.lifetime) &&
           std::isfinite(p.startLifetime);
}

// The quick test comes first, so the long list is built only for a bad particle. The list must
// name every field that IsFiniteParticle tests: with one left out, AcceptFiniteScriptValues would
// see only finite values and the bad particle would pass without a warning.
bool AcceptParticle(ParticleSystem& system, const char* what, const ParticleSystemParticle& p)
{
    if (IsFiniteParticle(p))
        return true;
    return AcceptFiniteScriptValues(what,
                                    {p.position.x, p.position.y, p.position.z, p.velocity.x, p.velocity.y, p.velocity.z, p.animatedVelocity.x,
                                     p.animatedVelocity.y, p.animatedVelocity.z, p.axisOfRotation.x, p.axisOfRotation.y, p.axisOfRotation.z,
                                     p.rotation, p.angularVelocity, p.size, p.lifetime, p.startLifetime},
                                    system.GetInstanceID());
}

void SetParticles(ScriptingObjectPtr self, ScriptingArrayPtr particles, int size)
{
    ParticleSystem& system = System(self);
    // A null array counts as an empty one, so it raises nothing.
    const size_t length = particles != nullptr ? GetScriptingArrayLength(particles) : 0;
    // A negative size, or one beyond the array, means the whole array: with 10 records, -1 and 50
    // both give 10, 4 gives 4 and 0 gives 0. The sign is tested first because a negative int would
    // turn into a huge size_t.
    const size_t n = size < 0 || size_t(size) > length ? length : size_t(size);
    // The managed elements are read in place as native particles, so both layouts must agree byte
    // for byte. With no records the pointer stays null and is not read by the loop.
    const ParticleSystemParticle* records =
        n > 0 ? static_cast<const ParticleSystemParticle*>(GetScriptingArrayStart(particles, sizeof(ParticleSystemParticle))) : nullptr;
    // One record that is not finite refuses the whole array: the system keeps its particles.
    for (size_t i = 0; i < n; ++i)
        if (!AcceptParticle(system, "ParticleSystem.SetParticles", records[i]))
            return;
    // An empty request still reaches the system, as a null pointer with a count of 0.
    system.SetParticles(records, int(std::min(n, size_t(0x7FFFFFFF))));
}
int GetParticles(ScriptingObjectPtr self, ScriptingArrayPtr particles)
{
    ParticleSystem& system = System(self);
    const size_t length = particles != nullptr ? GetScriptingArrayLength(particles) : 0;
    // The smallest limit wins: an array of 100 for a system of 30 particles gives 30, an array of
    // 10 gives 10. Elements past that are left as they were.
    const int n = int(std::min(std::min(length, system.GetParticleCount()), size_t(0x7FFFFFFF)));
    // This test also covers a null array, whose length was taken as 0, so its start is never asked
    // for.
    if (n > 0)
        system.GetParticles(static_cast<ParticleSystemParticle*>(GetScriptingArrayStart(particles, sizeof(ParticleSystemParticle))), n);
    // The script needs this count to know how many leading elements were filled.
    return n;
}
void Simulate(ScriptingObjectPtr self, float t, ManagedBoolArgument restart)
{
    // A refused time drops the whole call, so the restart is not done either.
    if (IsFiniteValue(self, "ParticleSystem.Simulate", t))
        System(self).Simulate(t, IsManagedTrue(restart));
}
void Play(ScriptingObjectPtr self) { System(self).Play(true); }
void Stop(ScriptingObjectPtr self) { System(self).Stop(); }
void Pause(ScriptingObjectPtr self) { System(self).Pause(); }
void Clear(ScriptingObjectPtr self) { System(self).Clear(true); }
ManagedBoolResult IsAlive(ScriptingObjectPtr self) { return ToManagedBool(System(self).IsAlive()); }
void EmitCount(ScriptingObjectPtr self, int count) { System(self).Emit(count); }
void EmitParticle(ScriptingObjectPtr self, const ParticleSystemParticle& particle)
{
    ParticleSystem& system = System(self);
    // A refused particle is not emitted at all, and the system stays as it was.
    if (AcceptParticle(system, "ParticleSystem.Emit", particle))
        system.Emit(particle);
}

// The strings must match the managed declarations exactly, INTERNAL_ prefixes included. Entry
// returns an untyped pointer, so a name paired with a function of the wrong signature still
// compiles; compare the signature by hand when a row changes.
const InternalCall kParticleSystemBindings[] = {
    {"IlvarEngine.ParticleSystem::get_startDelay", Entry<&GetStartDelay>()},
    {"IlvarEngine.ParticleSystem::set_startDelay", Entry<&SetStartDelay>()},
    {"IlvarEngine.ParticleSystem::get_isPlaying", Entry<&GetIsPlaying>()},
    {"IlvarEngine.ParticleSystem::get_isStopped", Entry<&GetIsStopped>()},
    {"IlvarEngine.ParticleSystem::get_isPaused", Entry<&GetIsPaused>()},
    {"IlvarEngine.ParticleSystem::get_loop", Entry<&GetLoop>()},
    {"IlvarEngine.ParticleSystem::set_loop", Entry<&SetLoop>()},
    {"IlvarEngine.ParticleSystem::get_playOnAwake", Entry<&GetPlayOnAwake>()},
    {"IlvarEngine.ParticleSystem::set_playOnAwake", Entry<&SetPlayOnAwake>()},
    {"IlvarEngine.ParticleSystem::get_time", Entry<&GetTime>()},
    {"IlvarEngine.ParticleSystem::set_time", Entry<&SetTime>()},
    {"IlvarEngine.ParticleSystem::get_duration", Entry<&GetDuration>()},
    {"IlvarEngine.ParticleSystem::get_playbackSpeed", Entry<&GetPlaybackSpeed>()},
    {"IlvarEngine.ParticleSystem::set_playbackSpeed", Entry<&SetPlaybackSpeed>()},
    {"IlvarEngine.ParticleSystem::get_particleCount", Entry<&GetParticleCount>()},
    {"IlvarEngine.ParticleSystem::get_enableEmission", Entry<&GetEnableEmission>()},
    {"IlvarEngine.ParticleSystem::set_enableEmission", Entry<&SetEnableEmission>()},
    {"IlvarEngine.ParticleSystem::get_emissionRate", Entry<&GetScalar<&RateCurve, true>>()},
    {"IlvarEngine.ParticleSystem::set_emissionRate", Entry<&SetScalar<&RateCurve, true>>()},
    {"IlvarEngine.ParticleSystem::get_startSpeed", Entry<&GetScalar<&SpeedCurve, true>>()},
    {"IlvarEngine.ParticleSystem::set_startSpeed", Entry<&SetScalar<&SpeedCurve, true>>()},
    {"IlvarEngine.ParticleSystem::get_startSize", Entry<&GetScalar<&SizeCurve, false>>()},
    {"IlvarEngine.ParticleSystem::set_startSize", Entry<&SetScalar<&SizeCurve, false>>()},
    {"IlvarEngine.ParticleSystem::INTERNAL_get_startColor", Entry<&GetStartColor>()},
    {"IlvarEngine.ParticleSystem::INTERNAL_set_startColor", Entry<&SetStartColor>()},
    {"IlvarEngine.ParticleSystem::get_startRotation", Entry<&GetScalar<&RotationCurve, false>>()},
    {"IlvarEngine.ParticleSystem::set_startRotation", Entry<&SetScalar<&RotationCurve, false>>()},
    {"IlvarEngine.ParticleSystem::get_startLifetime", Entry<&GetScalar<&LifetimeCurve, true>>()},
    {"IlvarEngine.ParticleSystem::set_startLifetime", Entry<&SetScalar<&LifetimeCurve, true>>()},
    {"IlvarEngine.ParticleSystem::get_gravityModifier", Entry<&GetGravityModifier>()},
    {"IlvarEngine.ParticleSystem::set_gravityModifier", Entry<&SetGravityModifier>()},
    {"IlvarEngine.ParticleSystem::get_randomSeed", Entry<&GetRandomSeed>()},
    {"IlvarEngine.ParticleSystem::set_randomSeed", Entry<&SetRandomSeed>()},
    {"IlvarEngine.ParticleSystem::SetParticles", Entry<&SetParticles>()},
    {"IlvarEngine.ParticleSystem::GetParticles", Entry<&GetParticles>()},
    {"IlvarEngine.ParticleSystem::Internal_Simulate", Entry<&Simulate>()},
    {"IlvarEngine.ParticleSystem::Internal_Play", Entry<&Play>()},
    {"IlvarEngine.ParticleSystem::Internal_Stop", Entry<&Stop>()},
    {"IlvarEngine.ParticleSystem::Internal_Pause", Entry<&Pause>()},
    {"IlvarEngine.ParticleSystem::Internal_Clear", Entry<&Clear>()},
    {"IlvarEngine.ParticleSystem::Internal_IsAlive", Entry<&IsAlive>()},
    {"IlvarEngine.ParticleSystem::INTERNAL_CALL_Emit", Entry<&EmitCount>()},
    {"IlvarEngine.ParticleSystem::Internal_Emit", Entry<&EmitParticle>()},
};
// Adding or removing a row means changing this count too, which turns a row dropped by accident
// into a build error.
static_assert(sizeof(kParticleSystemBindings) / sizeof(kParticleSystemBindings[0]) == 43, "43 particle system calls");

int GetRenderMode(ScriptingObjectPtr self) { return Renderer(self).GetRenderMode(); }
void SetRenderMode(ScriptingObjectPtr self, int value) { Renderer(self).SetRenderMode(value); }
template<float (ParticleSystemRenderer::*Get)() const>
float GetFloat(ScriptingObjectPtr self)
{
    // Get is a member pointer fixed at compile time, so one template covers the four float
    // properties of the renderer.
    return (Renderer(self).*Get)();
}
template<void (ParticleSystemRenderer::*Set)(float)>
void SetFloat(ScriptingObjectPtr self, float value)
{
    ParticleSystemRenderer& renderer = Renderer(self);
    // The four float properties share this text in the warning; the instance ID tells which
    // renderer was meant.
    if (AcceptFiniteScriptValues("ParticleSystemRenderer", {value}, renderer.GetInstanceID()))
        (renderer.*Set)(value);
}
ScriptingObjectPtr GetMesh(ScriptingObjectPtr self)
{
    // Scripts see only the mesh at index 0, here and in SetMesh. An empty place gives a managed
    // null.
    Mesh* mesh = Renderer(self).GetMesh(0);
    return mesh != nullptr ? GetManagedWrapper(mesh) : nullptr;
}
void SetMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    ParticleSystemRenderer& renderer = Renderer(self);
    PPtr<Mesh> reference;
    // The mesh is referred to by instance ID and is not resolved here, so the strict conversion
    // used for receivers does not apply to this argument.
    reference.SetInstanceID(GetInstanceIDFromManagedObject(mesh));
    renderer.SetMesh(0, reference);
    // This has to follow SetMesh, so that the renderer's cached mesh data is brought in line with
    // the new reference.
    renderer.UpdateCachedMesh();
}

const InternalCall kParticleSystemRendererBindings[] = {
    {"IlvarEngine.ParticleSystemRenderer::get_renderMode", Entry<&GetRenderMode>()},
    {"IlvarEngine.ParticleSystemRenderer::set_renderMode", Entry<&SetRenderMode>()},
    {"IlvarEngine.ParticleSystemRenderer::get_lengthScale", Entry<&GetFloat<&ParticleSystemRenderer::GetLengthScale>>()},
    {"IlvarEngine.ParticleSystemRenderer::set_lengthScale", Entry<&SetFloat<&ParticleSystemRenderer::SetLengthScale>>()},
    {"IlvarEngine.ParticleSystemRenderer::get_velocityScale", Entry<&GetFloat<&ParticleSystemRenderer::GetVelocityScale>>()},
    {"IlvarEngine.ParticleSystemRenderer::set_velocityScale", Entry<&SetFloat<&ParticleSystemRenderer::SetVelocityScale>>()},
    {"IlvarEngine.ParticleSystemRenderer::get_cameraVelocityScale", Entry<&GetFloat<&ParticleSystemRenderer::GetCameraVelocityScale>>()},
    {"IlvarEngine.ParticleSystemRenderer::set_cameraVelocityScale", Entry<&SetFloat<&ParticleSystemRenderer::SetCameraVelocityScale>>()},
    {"IlvarEngine.ParticleSystemRenderer::get_maxParticleSize", Entry<&GetFloat<&ParticleSystemRenderer::GetMaxParticleSize>>()},
    {"IlvarEngine.ParticleSystemRenderer::set_maxParticleSize", Entry<&SetFloat<&ParticleSystemRenderer::SetMaxParticleSize>>()},
    {"IlvarEngine.ParticleSystemRenderer::get_mesh", Entry<&GetMesh>()},
    {"IlvarEngine.ParticleSystemRenderer::set_mesh", Entry<&SetMesh>()},
};
} // namespace ParticleSystemBindings
} // namespace

// The table behind the result has static lifetime, so it can be read for as long as the program
// runs.
InternalCallTable GetParticleSystemBindings() { return InternalCallTable(ParticleSystemBindings::kParticleSystemBindings); }
InternalCallTable GetParticleSystemRendererBindings() { return InternalCallTable(ParticleSystemBindings::kParticleSystemRendererBindings); }

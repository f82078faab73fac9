/*
 * Exposes the legacy particle emitter, animator and renderer and the trail renderer to managed
 * scripts, as a table pairing full managed method names with native functions. An entry point
 * first resolves the managed self to its native object, then reads or writes a field or calls an
 * accessor on it. Scalar and vector float setters consult AcceptFiniteScriptValues before storing,
 * and a refused value leaves the object unchanged. Templates taking a member pointer replace
 * hand-written accessors where a property is a bare field, and macros near the end bind the getter
 * and setter of such a property to the same member. Arrays are copied whole, so a script holds a
 * snapshot and must assign it back to change anything.
 */
#include "Runtime/ExportGenerated/LegacyParticleBindings.h"

#include "Runtime/ExportGenerated/FiniteArguments.h"
#include "Runtime/ExportGenerated/GraphicsBindingConversions.h"
#include "Runtime/Filters/Misc/TrailRenderer.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Particles/LegacyParticles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
namespace LegacyParticleBindings
{
ILVAR_GRAPHICS_CONVERSION(ParticleEmitter)
ILVAR_GRAPHICS_CONVERSION(ParticleAnimator)
ILVAR_GRAPHICS_CONVERSION(ParticleRenderer)
ILVAR_GRAPHICS_CONVERSION(TrailRenderer)

ScriptingClassPtr Common(int slot)
{
    return GetScriptingManager().GetCommonClass(slot);
}

// ---- ParticleEmitter ----

ParticleEmitter& Emitter(ScriptingObjectPtr self)
{
    // The result is a reference, so callers do no null test of their own. Setters resolve the
    // object before they look at the value, which means a bad self is reported ahead of a bad
    // argument.
    return ManagedObjectToParticleEmitterOrThrow(self);
}

// The member pointer is a template argument, so each field gets its own function. The table needs
// that: InternalCallEntry takes a function as a template argument and has no place to carry a
// field offset.
template<float ParticleEmitter::*Field>
float GetEmitterFloat(ScriptingObjectPtr self)
{
    return Emitter(self).*Field;
}
// Stored as at least 0.
template<float ParticleEmitter::*Field>
void SetEmitterFloatAtLeastZero(ScriptingObjectPtr self, float value)
{
    ParticleEmitter& emitter = Emitter(self);
    // The finite check has to come before the clamp: std::max(0.0f, NaN) yields 0, so a NaN would
    // otherwise be stored silently as 0. Once accepted, -2 is stored as 0 and 3.5 stays 3.5.
    if (AcceptFiniteScriptValues("ParticleEmitter", {value}, emitter.GetInstanceID()))
        emitter.*Field = std::max(0.0f, value);
}
// The variant without a lower limit. The table uses it for emitterVelocityScale and
// angularVelocity, which may go negative, while rndAngularVelocity goes through the clamping
// setter above.
template<float ParticleEmitter::*Field>
void SetEmitterFloat(ScriptingObjectPtr self, float value)
{
    ParticleEmitter& emitter = Emitter(self);
    if (AcceptFiniteScriptValues("ParticleEmitter", {value}, emitter.GetInstanceID()))
        emitter.*Field = value;
}
// Vectors cross the managed boundary by pointer: the getter fills the caller's storage instead of
// returning a struct. The table registers such accessors under INTERNAL_get_ and INTERNAL_set_
// names.
template<Vector3f ParticleEmitter::*Field>
void GetEmitterVector(ScriptingObjectPtr self, Vector3f* value)
{
    *value = Emitter(self).*Field;
}
template<Vector3f ParticleEmitter::*Field>
void SetEmitterVector(ScriptingObjectPtr self, const Vector3f* value)
{
    // The components are judged together, so {1, NaN, 0} is refused as a whole and the stored
    // vector never ends up half updated.
    if (!AcceptFiniteScriptValues("ParticleEmitter", {value->x, value->y, value->z}, Emitter(self).GetInstanceID()))
        return;
    Emitter(self).*Field = *value;
}
// Managed booleans have their own argument and result types, so flags pass through ToManagedBool
// on the way out and IsManagedTrue on the way in instead of being cast.
template<bool ParticleEmitter::*Field>
ManagedBoolResult GetEmitterFlag(ScriptingObjectPtr self)
{
    return ToManagedBool(Emitter(self).*Field);
}
template<bool ParticleEmitter::*Field>
void SetEmitterFlag(ScriptingObjectPtr self, ManagedBoolArgument value)
{
    Emitter(self).*Field = IsManagedTrue(value);
}

ManagedBoolResult ParticleEmitter_Get_Custom_PropEmit(ScriptingObjectPtr self)
{
    return ToManagedBool(Emitter(self).GetEmit());
}
void ParticleEmitter_Set_Custom_PropEmit(ScriptingObjectPtr self, ManagedBoolArgument value)
{
    // Goes through SetEmit rather than a member pointer, so the emitter class stays in charge of
    // what a change of this flag involves.
    Emitter(self).SetEmit(IsManagedTrue(value));
}
// Copies the live particles into a new managed array. An element is 15 floats, so 3 particles fill
// 45 floats, or 180 bytes. The managed particle struct must keep exactly that size, because
// ReadParticles writes through a bare float pointer.
ScriptingArrayPtr ParticleEmitter_Get_Custom_PropParticles(ScriptingObjectPtr self)
{
    ParticleEmitter& emitter = Emitter(self);
    // Read once and used for both the allocation and the copy, so the array cannot be shorter than
    // what is written into it.
    const int count = emitter.GetParticleCount();
    ScriptingArrayPtr array = CreateManagedArray(Common(kCommonParticle), size_t(count));
    // With no particles there is no first element to point at, so the copy is skipped and the
    // script receives an empty array, not null.
    if (count != 0)
        emitter.ReadParticles(static_cast<float*>(GetScriptingArrayStart(array, 15 * sizeof(float))), 0, count);
    return array;
}
void ParticleEmitter_Set_Custom_PropParticles(ScriptingObjectPtr self, ScriptingArrayPtr particles)
{
    ParticleEmitter& emitter = Emitter(self);
    // A null array counts as an empty one: both reach WriteParticles as a null pointer with a
    // count of 0. The length must be known before the element address is taken, since an empty
    // array has no element to address.
    const size_t length = particles != nullptr ? GetScriptingArrayLength(particles) : 0;
    const float* values = length != 0 ? static_cast<const float*>(GetScriptingArrayStart(particles, 15 * sizeof(float))) : nullptr;
    // The length is capped at the largest int before it is narrowed; a longer array would
    // otherwise convert to a wrong, possibly negative, count.
    emitter.WriteParticles(values, int(std::min(length, size_t(0x7FFFFFFF))));
}
int ParticleEmitter_Get_Custom_PropParticleCount(ScriptingObjectPtr self)
{
    return Emitter(self).GetParticleCount();
}
void ParticleEmitter_CUSTOM_INTERNAL_CALL_ClearParticles(ScriptingObjectPtr self)
{
    Emitter(self).ClearParticles();
}
// A negative count emits nothing.
void ParticleEmitter_CUSTOM_Emit2(ScriptingObjectPtr self, int count)
{
    ParticleEmitter& emitter = Emitter(self);
    // The counted burst resets the emitter position before it emits. Emit3 has no such step,
    // because its position comes from the script.
    emitter.ResetEmitterPosition();
    // The sign is tested before the conversion, since unsigned(-1) would ask for 4294967295
    // particles.
    emitter.Emit(count > 0 ? unsigned(count) : 0u, 0.0f);
}

// The managed emit arguments.
struct ManagedEmitArguments
{
    // Emit3 reads this struct directly through the script's pointer, so the order and types of the
    // fields must match the managed side. Everything is made of 4-byte floats without padding:
    // position at 0, velocity at 12, size at 24, energy at 28, color at 32, rotation at 48 and
    // angularVelocity at 52, 56 bytes in all. Inserting or reordering a field shifts whatever
    // follows it.
    Vector3f position;
    Vector3f velocity;
    float size;
    float energy;
    // Four float channels here; they are converted to the 8-bit ColorRGBA32 form only when the
    // particle is emitted.
    ColorRGBAf color;
    float rotation;
    float angularVelocity;
};

void ParticleEmitter_CUSTOM_Emit3(ScriptingObjectPtr self, const ManagedEmitArguments* arguments)
{
    ParticleEmitter& emitter = Emitter(self);
    const ManagedEmitArguments& a = *arguments;
    // Ten numbers are checked in one call, so a single bad one drops the whole particle instead of
    // emitting it with some of its values missing.
    if (!AcceptFiniteScriptValues("ParticleEmitter.Emit", {a.position.x, a.position.y, a.position.z, a.velocity.x, a.velocity.y, a.velocity.z, a.size, a.energy, a.rotation, a.angularVelocity},
                                  emitter.GetInstanceID()))
        return;
    emitter.EmitParticle(arguments->position, arguments->velocity, arguments->size, arguments->energy, ColorRGBA32(arguments->color),
                         arguments->rotation, arguments->angularVelocity);
}
void ParticleEmitter_CUSTOM_Simulate(ScriptingObjectPtr self, float deltaTime)
{
    ParticleEmitter& emitter = Emitter(self);
    // Only finiteness is tested. A zero or negative step is handed to Simulate as given, while a
    // refused step leaves the particles where they were.
    if (AcceptFiniteScriptValues("ParticleEmitter.Simulate", {deltaTime}, emitter.GetInstanceID()))
        emitter.Simulate(deltaTime);
}
ManagedBoolResult ParticleEmitter_Get_Custom_PropEnabled(ScriptingObjectPtr self)
{
    return ToManagedBool(Emitter(self).GetEnabled());
}
void ParticleEmitter_Set_Custom_PropEnabled(ScriptingObjectPtr self, ManagedBoolArgument value)
{
    Emitter(self).SetEnabled(IsManagedTrue(value));
}

// ---- ParticleAnimator ----

ParticleAnimator& Animator(ScriptingObjectPtr self)
{
    return ManagedObjectToParticleAnimatorOrThrow(self);
}
// The animator accessors repeat the emitter pattern. They are separate templates because the
// member pointer type names the class it belongs to.
template<Vector3f ParticleAnimator::*Field>
void GetAnimatorVector(ScriptingObjectPtr self, Vector3f* value)
{
    *value = Animator(self).*Field;
}
template<Vector3f ParticleAnimator::*Field>
void SetAnimatorVector(ScriptingObjectPtr self, const Vector3f* value)
{
    ParticleAnimator& animator = Animator(self);
    if (AcceptFiniteScriptValues("ParticleAnimator", {value->x, value->y, value->z}, animator.GetInstanceID()))
        animator.*Field = *value;
}
template<float ParticleAnimator::*Field>
float GetAnimatorFloat(ScriptingObjectPtr self)
{
    return Animator(self).*Field;
}
template<float ParticleAnimator::*Field>
void SetAnimatorFloat(ScriptingObjectPtr self, float value)
{
    ParticleAnimator& animator = Animator(self);
    // No range is applied, so a negative sizeGrow or damping is stored as given.
    if (AcceptFiniteScriptValues("ParticleAnimator", {value}, animator.GetInstanceID()))
        animator.*Field = value;
}
ManagedBoolResult ParticleAnimator_Get_Custom_PropDoesAnimateColor(ScriptingObjectPtr self)
{
    return ToManagedBool(Animator(self).doesAnimateColor);
}
void ParticleAnimator_Set_Custom_PropDoesAnimateColor(ScriptingObjectPtr self, ManagedBoolArgument value)
{
    Animator(self).doesAnimateColor = IsManagedTrue(value);
}
ManagedBoolResult ParticleAnimator_Get_Custom_PropAutodestruct(ScriptingObjectPtr self)
{
    // The field is a number, not a bool: any nonzero value reads as true. The setter writes just 0
    // or 1, so setting true over a stored 2 turns it into 1.
    return ToManagedBool(Animator(self).autodestruct != 0);
}
void ParticleAnimator_Set_Custom_PropAutodestruct(ScriptingObjectPtr self, ManagedBoolArgument value)
{
    Animator(self).autodestruct = IsManagedTrue(value) ? 1 : 0;
}
ScriptingArrayPtr ParticleAnimator_Get_Custom_PropColorAnimation(ScriptingObjectPtr self)
{
    ParticleAnimator& animator = Animator(self);
    // The colour animation has a fixed length of 5 keys. GetColorAnimation receives a pointer
    // without a length, so the array must already have room for all of them.
    ScriptingArrayPtr array = CreateManagedArray(Common(kCommonColor), 5);
    animator.GetColorAnimation(static_cast<ColorRGBAf*>(GetScriptingArrayStart(array, sizeof(ColorRGBAf))));
    return array;
}
void ParticleAnimator_Set_Custom_PropColorAnimation(ScriptingObjectPtr self, ScriptingArrayPtr colors)
{
    ParticleAnimator& animator = Animator(self);
    // Null has to be ruled out before the length is asked for. Unlike the particle array setter,
    // which takes null as empty, this one throws.
    if (colors == nullptr)
        ThrowNullReference("(null)");
    // SetColorAnimation is given no length, so this test is what keeps it within the array. An
    // array of 4 or 6 colours throws and the stored keys stay as they were.
    if (GetScriptingArrayLength(colors) != 5)
        ThrowEngineException("%s", " Array needs to contain exactly 5 Colors for colorAnimation.");
    animator.SetColorAnimation(static_cast<const ColorRGBAf*>(GetScriptingArrayStart(colors, sizeof(ColorRGBAf))));
}

// ---- TrailRenderer ----

template<float (TrailRenderer::*Getter)() const>
float GetTrailFloat(ScriptingObjectPtr self)
{
    // The trail renderer is reached through member functions, not fields. The inner parentheses
    // are required, because a call binds tighter than the .* operator.
    return (ManagedObjectToTrailRendererOrThrow(self).*Getter)();
}
// Serves the start and end widths. The trail time has its own setter, since it admits infinity and
// this one does not.
template<void (TrailRenderer::*Setter)(float)>
void SetTrailFloat(ScriptingObjectPtr self, float value)
{
    TrailRenderer& trail = ManagedObjectToTrailRendererOrThrow(self);
    if (AcceptFiniteScriptValues("TrailRenderer", {value}, trail.GetInstanceID()))
        (trail.*Setter)(value);
}
// An infinite time is how a script stops a trail from fading (the game's paused projectiles do):
// only a NaN is refused.
void TrailRenderer_Set_Custom_PropTime(ScriptingObjectPtr self, float value)
{
    TrailRenderer& trail = ManagedObjectToTrailRendererOrThrow(self);
    // The test short-circuits: 5 or infinity sets the time without reaching the finite check. A
    // NaN falls through to AcceptFiniteScriptValues, which refuses it, so SetTime is not called.
    if (!std::isnan(value) || AcceptFiniteScriptValues("TrailRenderer.time", {value}, trail.GetInstanceID()))
        trail.SetTime(value);
}
ManagedBoolResult TrailRenderer_Get_Custom_PropAutodestruct(ScriptingObjectPtr self)
{
    return ToManagedBool(ManagedObjectToTrailRendererOrThrow(self).GetAutodestruct());
}
void TrailRenderer_Set_Custom_PropAutodestruct(ScriptingObjectPtr self, ManagedBoolArgument value)
{
    ManagedObjectToTrailRendererOrThrow(self).SetAutodestruct(IsManagedTrue(value));
}

// ---- ParticleRenderer ----

ParticleRenderer& ParticleRendererOf(ScriptingObjectPtr self)
{
    return ManagedObjectToParticleRendererOrThrow(self);
}
template<float ParticleRenderer::*Field>
float GetRendererFloat(ScriptingObjectPtr self)
{
    return ParticleRendererOf(self).*Field;
}
template<float ParticleRenderer::*Field>
void SetRendererFloat(ScriptingObjectPtr self, float value)
{
    ParticleRenderer& renderer = ParticleRendererOf(self);
    // Shared by lengthScale, velocityScale, cameraVelocityScale and maxParticleSize. None of them
    // is clamped here.
    if (AcceptFiniteScriptValues("ParticleRenderer", {value}, renderer.GetInstanceID()))
        renderer.*Field = value;
}
int ParticleRenderer_Get_Custom_PropParticleRenderMode(ScriptingObjectPtr self)
{
    return ParticleRendererOf(self).particleRenderMode;
}
void ParticleRenderer_Set_Custom_PropParticleRenderMode(ScriptingObjectPtr self, int value)
{
    // The mode travels as a plain int and is stored without a range test.
    ParticleRendererOf(self).particleRenderMode = value;
}
// The tile counts and the cycle count sit together in the value returned by GetUVAnimation. Reads
// pick one member of it, while writes use a separate setter for each, so changing one does not
// require passing the others.
int ParticleRenderer_Get_Custom_PropUvAnimationXTile(ScriptingObjectPtr self)
{
    return ParticleRendererOf(self).GetUVAnimation().xTile;
}
void ParticleRenderer_Set_Custom_PropUvAnimationXTile(ScriptingObjectPtr self, int value)
{
    ParticleRendererOf(self).SetUVAnimationXTile(value);
}
int ParticleRenderer_Get_Custom_PropUvAnimationYTile(ScriptingObjectPtr self)
{
    return ParticleRendererOf(self).GetUVAnimation().yTile;
}
void ParticleRenderer_Set_Custom_PropUvAnimationYTile(ScriptingObjectPtr self, int value)
{
    ParticleRendererOf(self).SetUVAnimationYTile(value);
}
float ParticleRenderer_Get_Custom_PropUvAnimationCycles(ScriptingObjectPtr self)
{
    return ParticleRendererOf(self).GetUVAnimation().cycles;
}
void ParticleRenderer_Set_Custom_PropUvAnimationCycles(ScriptingObjectPtr self, float value)
{
    ParticleRenderer& renderer = ParticleRendererOf(self);
    // The cycle count is the one float among the UV animation values, so it alone needs the finite
    // check.
    if (AcceptFiniteScriptValues("ParticleRenderer", {value}, renderer.GetInstanceID()))
        renderer.SetUVAnimationCycles(value);
}
ScriptingArrayPtr ParticleRenderer_Get_Custom_PropUvTiles(ScriptingObjectPtr self)
{
    const std::vector<Rectf>& tiles = ParticleRendererOf(self).GetUVTiles();
    ScriptingArrayPtr array = CreateManagedArray(Common(kCommonRect), tiles.size());
    // The rectangles are copied as raw bytes, which requires the managed Rect to have the layout
    // of Rectf. An empty vector may return a null data pointer, so the copy is skipped and the
    // script gets an empty array.
    if (!tiles.empty())
        std::memcpy(GetScriptingArrayStart(array, sizeof(Rectf)), tiles.data(), tiles.size() * sizeof(Rectf));
    return array;
}
void ParticleRenderer_Set_Custom_PropUvTiles(ScriptingObjectPtr self, ScriptingArrayPtr tiles)
{
    ParticleRenderer& renderer = ParticleRendererOf(self);
    // Null throws, while an empty array is accepted and passed on as a null pointer with a count
    // of 0.
    if (tiles == nullptr)
        ThrowNullReference("(null)");
    const size_t count = GetScriptingArrayLength(tiles);
    renderer.SetUVTiles(count != 0 ? static_cast<const Rectf*>(GetScriptingArrayStart(tiles, sizeof(Rectf))) : nullptr, count);
}

// Builds one table entry. The adjacent string literals merge into the full method name, so class
// ParticleEmitter with "get_emit" gives "IlvarEngine.ParticleEmitter::get_emit". A misspelt name
// still compiles, because nothing here compares it with the managed declaration.
#define ILVAR_CALL(CLASS, NAME, FUNCTION) {"IlvarEngine." #CLASS "::" NAME, InternalCallEntry<&FUNCTION>()}
// One token supplies both the managed property name and the native member, so the two must be
// spelled alike: minSize yields get_minSize and set_minSize on ParticleEmitter::minSize. The
// setter is the clamping one, so a property that may go negative must not use this macro.
#define ILVAR_EMITTER_RANGE(NAME)                                                                             \
    ILVAR_CALL(ParticleEmitter, "get_" #NAME, GetEmitterFloat<&ParticleEmitter::NAME>),                       \
    ILVAR_CALL(ParticleEmitter, "set_" #NAME, SetEmitterFloatAtLeastZero<&ParticleEmitter::NAME>)
// Same scheme as the range macro, but with the INTERNAL_ prefix in the names, as the vector passes
// by pointer. The last entry has no trailing comma; the table supplies it.
#define ILVAR_EMITTER_VECTOR(NAME)                                                                            \
    ILVAR_CALL(ParticleEmitter, "INTERNAL_get_" #NAME, GetEmitterVector<&ParticleEmitter::NAME>),             \
    ILVAR_CALL(ParticleEmitter, "INTERNAL_set_" #NAME, SetEmitterVector<&ParticleEmitter::NAME>)
#define ILVAR_ANIMATOR_VECTOR(NAME)                                                                           \
    ILVAR_CALL(ParticleAnimator, "INTERNAL_get_" #NAME, GetAnimatorVector<&ParticleAnimator::NAME>),          \
    ILVAR_CALL(ParticleAnimator, "INTERNAL_set_" #NAME, SetAnimatorVector<&ParticleAnimator::NAME>)
// Unlike the emitter's range macro, this one binds a setter that does not clamp.
#define ILVAR_RENDERER_FLOAT(NAME)                                                                            \
    ILVAR_CALL(ParticleRenderer, "get_" #NAME, GetRendererFloat<&ParticleRenderer::NAME>),                    \
    ILVAR_CALL(ParticleRenderer, "set_" #NAME, SetRendererFloat<&ParticleRenderer::NAME>)

// A native function becomes reachable from scripts only through a row here. Float properties
// written out in full, such as emitterVelocityScale, are those for which no macro binds the wanted
// pair of functions.
const InternalCall kLegacyParticleBindings[] = {
    ILVAR_CALL(ParticleEmitter, "get_emit", ParticleEmitter_Get_Custom_PropEmit),
    ILVAR_CALL(ParticleEmitter, "set_emit", ParticleEmitter_Set_Custom_PropEmit),
    ILVAR_EMITTER_RANGE(minSize),
    ILVAR_EMITTER_RANGE(maxSize),
    ILVAR_EMITTER_RANGE(minEnergy),
    ILVAR_EMITTER_RANGE(maxEnergy),
    ILVAR_EMITTER_RANGE(minEmission),
    ILVAR_EMITTER_RANGE(maxEmission),
    ILVAR_CALL(ParticleEmitter, "get_emitterVelocityScale", GetEmitterFloat<&ParticleEmitter::emitterVelocityScale>),
    ILVAR_CALL(ParticleEmitter, "set_emitterVelocityScale", SetEmitterFloat<&ParticleEmitter::emitterVelocityScale>),
    ILVAR_EMITTER_VECTOR(worldVelocity),
    ILVAR_EMITTER_VECTOR(localVelocity),
    ILVAR_EMITTER_VECTOR(rndVelocity),
    ILVAR_CALL(ParticleEmitter, "get_useWorldSpace", GetEmitterFlag<&ParticleEmitter::useWorldSpace>),
    ILVAR_CALL(ParticleEmitter, "set_useWorldSpace", SetEmitterFlag<&ParticleEmitter::useWorldSpace>),
    ILVAR_CALL(ParticleEmitter, "get_rndRotation", GetEmitterFlag<&ParticleEmitter::rndRotation>),
    ILVAR_CALL(ParticleEmitter, "set_rndRotation", SetEmitterFlag<&ParticleEmitter::rndRotation>),
    ILVAR_CALL(ParticleEmitter, "get_angularVelocity", GetEmitterFloat<&ParticleEmitter::angularVelocity>),
    ILVAR_CALL(ParticleEmitter, "set_angularVelocity", SetEmitterFloat<&ParticleEmitter::angularVelocity>),
    ILVAR_EMITTER_RANGE(rndAngularVelocity),
    ILVAR_CALL(ParticleEmitter, "get_particles", ParticleEmitter_Get_Custom_PropParticles),
    ILVAR_CALL(ParticleEmitter, "set_particles", ParticleEmitter_Set_Custom_PropParticles),
    ILVAR_CALL(ParticleEmitter, "get_particleCount", ParticleEmitter_Get_Custom_PropParticleCount),
    ILVAR_CALL(ParticleEmitter, "INTERNAL_CALL_ClearParticles", ParticleEmitter_CUSTOM_INTERNAL_CALL_ClearParticles),
    ILVAR_CALL(ParticleEmitter, "Emit2", ParticleEmitter_CUSTOM_Emit2),
    ILVAR_CALL(ParticleEmitter, "Emit3", ParticleEmitter_CUSTOM_Emit3),
    ILVAR_CALL(ParticleEmitter, "Simulate", ParticleEmitter_CUSTOM_Simulate),
    ILVAR_CALL(ParticleEmitter, "get_enabled", ParticleEmitter_Get_Custom_PropEnabled),
    ILVAR_CALL(ParticleEmitter, "set_enabled", ParticleEmitter_Set_Custom_PropEnabled),

    ILVAR_CALL(ParticleAnimator, "get_doesAnimateColor", ParticleAnimator_Get_Custom_PropDoesAnimateColor),
    ILVAR_CALL(ParticleAnimator, "set_doesAnimateColor", ParticleAnimator_Set_Custom_PropDoesAnimateColor),
    ILVAR_ANIMATOR_VECTOR(worldRotationAxis),
    ILVAR_ANIMATOR_VECTOR(localRotationAxis),
    ILVAR_CALL(ParticleAnimator, "get_sizeGrow", GetAnimatorFloat<&ParticleAnimator::sizeGrow>),
    ILVAR_CALL(ParticleAnimator, "set_sizeGrow", SetAnimatorFloat<&ParticleAnimator::sizeGrow>),
    ILVAR_ANIMATOR_VECTOR(rndForce),
    ILVAR_ANIMATOR_VECTOR(force),
    ILVAR_CALL(ParticleAnimator, "get_damping", GetAnimatorFloat<&ParticleAnimator::damping>),
    ILVAR_CALL(ParticleAnimator, "set_damping", SetAnimatorFloat<&ParticleAnimator::damping>),
    ILVAR_CALL(ParticleAnimator, "get_autodestruct", ParticleAnimator_Get_Custom_PropAutodestruct),
    ILVAR_CALL(ParticleAnimator, "set_autodestruct", ParticleAnimator_Set_Custom_PropAutodestruct),
    ILVAR_CALL(ParticleAnimator, "get_colorAnimation", ParticleAnimator_Get_Custom_PropColorAnimation),
    ILVAR_CALL(ParticleAnimator, "set_colorAnimation", ParticleAnimator_Set_Custom_PropColorAnimation),

    ILVAR_CALL(TrailRenderer, "get_time", GetTrailFloat<&TrailRenderer::GetTime>),
    ILVAR_CALL(TrailRenderer, "set_time", TrailRenderer_Set_Custom_PropTime),
    ILVAR_CALL(TrailRenderer, "get_startWidth", GetTrailFloat<&TrailRenderer::GetStartWidth>),
    ILVAR_CALL(TrailRenderer, "set_startWidth", SetTrailFloat<&TrailRenderer::SetStartWidth>),
    ILVAR_CALL(TrailRenderer, "get_endWidth", GetTrailFloat<&TrailRenderer::GetEndWidth>),
    ILVAR_CALL(TrailRenderer, "set_endWidth", SetTrailFloat<&TrailRenderer::SetEndWidth>),
    ILVAR_CALL(TrailRenderer, "get_autodestruct", TrailRenderer_Get_Custom_PropAutodestruct),
    ILVAR_CALL(TrailRenderer, "set_autodestruct", TrailRenderer_Set_Custom_PropAutodestruct),

    ILVAR_CALL(ParticleRenderer, "get_particleRenderMode", ParticleRenderer_Get_Custom_PropParticleRenderMode),
    ILVAR_CALL(ParticleRenderer, "set_particleRenderMode", ParticleRenderer_Set_Custom_PropParticleRenderMode),
    ILVAR_RENDERER_FLOAT(lengthScale),
    ILVAR_RENDERER_FLOAT(velocityScale),
    ILVAR_RENDERER_FLOAT(cameraVelocityScale),
    ILVAR_RENDERER_FLOAT(maxParticleSize),
    ILVAR_CALL(ParticleRenderer, "get_uvAnimationXTile", ParticleRenderer_Get_Custom_PropUvAnimationXTile),
    ILVAR_CALL(ParticleRenderer, "set_uvAnimationXTile", ParticleRenderer_Set_Custom_PropUvAnimationXTile),
    ILVAR_CALL(ParticleRenderer, "get_uvAnimationYTile", ParticleRenderer_Get_Custom_PropUvAnimationYTile),
    ILVAR_CALL(ParticleRenderer, "set_uvAnimationYTile", ParticleRenderer_Set_Custom_PropUvAnimationYTile),
    ILVAR_CALL(ParticleRenderer, "get_uvAnimationCycles", ParticleRenderer_Get_Custom_PropUvAnimationCycles),
    ILVAR_CALL(ParticleRenderer, "set_uvAnimationCycles", ParticleRenderer_Set_Custom_PropUvAnimationCycles),
    ILVAR_CALL(ParticleRenderer, "get_uvTiles", ParticleRenderer_Get_Custom_PropUvTiles),
    ILVAR_CALL(ParticleRenderer, "set_uvTiles", ParticleRenderer_Set_Custom_PropUvTiles),
};

#undef ILVAR_RENDERER_FLOAT
#undef ILVAR_ANIMATOR_VECTOR
#undef ILVAR_EMITTER_VECTOR
#undef ILVAR_EMITTER_RANGE
#undef ILVAR_CALL
} // namespace LegacyParticleBindings
} // namespace

InternalCallTable GetLegacyParticleBindings()
{
    // The table has static storage, so it remains valid after this function returns.
    return InternalCallTable(LegacyParticleBindings::kLegacyParticleBindings);
}

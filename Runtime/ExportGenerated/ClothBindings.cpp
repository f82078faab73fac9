/*
 * Exposes the cloth components to managed scripts in four tables: one for the shared Cloth base,
 * one each for the interactive and skinned kinds, and one for the cloth renderer. Simple
 * properties are made from templates that take the component's getter or setter as an argument, so
 * a table row is often all a new property needs. Arrays cross as copies in both directions of
 * reading, and array or vector writes are checked before the component changes. Wrong input is
 * logged or ignored and leaves the component as it was.
 */
#include "Runtime/ExportGenerated/ClothBindings.h"

#include "Runtime/Dynamics/ClothRenderer.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/InteractiveCloth.h"
#include "Runtime/Dynamics/SkinnedCloth.h"
#include "Runtime/ExportGenerated/FiniteArguments.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstring>

namespace
{
namespace ClothBindings
{
// Shortens the table rows. Taking the function as a template argument lets its exact type be
// deduced at compile time.
template<auto Function>
const void* Entry()
{
    return InternalCallEntry<Function>();
}

// T is the class the managed method is declared on, so the shared rows use Cloth and the special
// ones the derived class.
template<class T>
T& Self(ScriptingObjectPtr self)
{
    return ScriptingObjectToReference<T>(self);
}

// One instantiation per property: both the class and the getter are fixed at compile time, which
// gives each row its own function address.
template<class T, float (T::*Get)() const>
float GetFloat(ScriptingObjectPtr self)
{
    return (Self<T>(self).*Get)();
}
// The value is handed on as given, so any limits on it are those of the component's setter.
template<class T, void (T::*Set)(float)>
void SetFloat(ScriptingObjectPtr self, float value)
{
    (Self<T>(self).*Set)(value);
}
// Separate from GetFloat because a managed bool has its own type at the call boundary and must be
// converted.
template<class T, bool (T::*Get)() const>
ManagedBoolResult GetBool(ScriptingObjectPtr self)
{
    return ToManagedBool((Self<T>(self).*Get)());
}
template<class T, void (T::*Set)(bool)>
void SetBool(ScriptingObjectPtr self, ManagedBoolArgument value)
{
    (Self<T>(self).*Set)(IsManagedTrue(value));
}
template<const Vector3f& (Cloth::*Get)() const>
void GetVector(ScriptingObjectPtr self, Vector3f& value)
{
    // The getter returns a reference into the component; the assignment copies it, so the script
    // never holds a link to the cloth's own vector.
    value = (Self<Cloth>(self).*Get)();
}
// An acceleration that is not finite is handed to the kit at every step, which refuses it with an
// error each time: refused here once, with one warning, the old value kept.
template<void (Cloth::*Set)(const Vector3f&)>
void SetVector(ScriptingObjectPtr self, const Vector3f& value)
{
    // Fetched first because the warning names the component by its instance ID.
    Cloth& cloth = Self<Cloth>(self);
    // The three components are judged together: (0, NaN, 1) is refused whole, and the 0 and the 1
    // are not applied either.
    if (AcceptFiniteScriptValues("Cloth", {value.x, value.y, value.z}, cloth.GetInstanceID()))
        (cloth.*Set)(value);
}

// ---- Cloth ----

ManagedBoolResult Cloth_GetEnabled(ScriptingObjectPtr self) { return ToManagedBool(Self<Cloth>(self).GetEnabled()); }
// The component's own SetEnabled: the skinned cloth's for a skinned cloth.
void Cloth_SetEnabled(ScriptingObjectPtr self, ManagedBoolArgument value) { Self<Cloth>(self).SetEnabled(IsManagedTrue(value)); }

// A copy of the whole array, its capacity included (twice the vertices for a tearable cloth).
ScriptingArrayPtr Vector3ArrayOf(const std::vector<Vector3f>& values)
{
    // Sized by the vector, not by the number of vertices in use. A tearable cloth with 100
    // vertices therefore gives 200 elements, and a script must not take the length as the vertex
    // count.
    ScriptingArrayPtr array = CreateManagedArray(GetScriptingManager().GetCommonClass(kCommonVector3), values.size());
    // An empty vector may have a null data pointer, which memcpy must not be given; the script
    // then receives an array of length 0, not null.
    if (!values.empty())
        std::memcpy(GetScriptingArrayStart(array, sizeof(Vector3f)), values.data(), values.size() * sizeof(Vector3f));
    return array;
}
// Each read allocates and fills a new array, so a script that loops over the vertices does better
// to read the property once. Writing to the array does not move the cloth.
ScriptingArrayPtr Cloth_GetVertices(ScriptingObjectPtr self) { return Vector3ArrayOf(Self<Cloth>(self).GetSimulationVertices()); }
ScriptingArrayPtr Cloth_GetNormals(ScriptingObjectPtr self) { return Vector3ArrayOf(Self<Cloth>(self).GetSimulationNormals()); }

// These rows work on the Cloth base, so they serve the derived cloth components too. The two
// accelerations have INTERNAL_ names because vectors are passed by reference.
const InternalCall kClothBindings[] = {
    {"IlvarEngine.Cloth::get_bendingStiffness", Entry<&GetFloat<Cloth, &Cloth::GetBendingStiffness>>()},
    {"IlvarEngine.Cloth::set_bendingStiffness", Entry<&SetFloat<Cloth, &Cloth::SetBendingStiffness>>()},
    {"IlvarEngine.Cloth::get_stretchingStiffness", Entry<&GetFloat<Cloth, &Cloth::GetStretchingStiffness>>()},
    {"IlvarEngine.Cloth::set_stretchingStiffness", Entry<&SetFloat<Cloth, &Cloth::SetStretchingStiffness>>()},
    {"IlvarEngine.Cloth::get_damping", Entry<&GetFloat<Cloth, &Cloth::GetDamping>>()},
    {"IlvarEngine.Cloth::set_damping", Entry<&SetFloat<Cloth, &Cloth::SetDamping>>()},
    {"IlvarEngine.Cloth::get_thickness", Entry<&GetFloat<Cloth, &Cloth::GetThickness>>()},
    {"IlvarEngine.Cloth::set_thickness", Entry<&SetFloat<Cloth, &Cloth::SetThickness>>()},
    {"IlvarEngine.Cloth::INTERNAL_get_externalAcceleration", Entry<&GetVector<&Cloth::GetExternalAcceleration>>()},
    {"IlvarEngine.Cloth::INTERNAL_set_externalAcceleration", Entry<&SetVector<&Cloth::SetExternalAcceleration>>()},
    {"IlvarEngine.Cloth::INTERNAL_get_randomAcceleration", Entry<&GetVector<&Cloth::GetRandomAcceleration>>()},
    {"IlvarEngine.Cloth::INTERNAL_set_randomAcceleration", Entry<&SetVector<&Cloth::SetRandomAcceleration>>()},
    {"IlvarEngine.Cloth::get_useGravity", Entry<&GetBool<Cloth, &Cloth::GetUseGravity>>()},
    {"IlvarEngine.Cloth::set_useGravity", Entry<&SetBool<Cloth, &Cloth::SetUseGravity>>()},
    {"IlvarEngine.Cloth::get_selfCollision", Entry<&GetBool<Cloth, &Cloth::GetSelfCollision>>()},
    {"IlvarEngine.Cloth::set_selfCollision", Entry<&SetBool<Cloth, &Cloth::SetSelfCollision>>()},
    {"IlvarEngine.Cloth::get_enabled", Entry<&Cloth_GetEnabled>()},
    {"IlvarEngine.Cloth::set_enabled", Entry<&Cloth_SetEnabled>()},
    {"IlvarEngine.Cloth::get_vertices", Entry<&Cloth_GetVertices>()},
    {"IlvarEngine.Cloth::get_normals", Entry<&Cloth_GetNormals>()},
};

// ---- InteractiveCloth ----

ScriptingObjectPtr Interactive_GetMesh(ScriptingObjectPtr self)
{
    // Goes from instance ID to wrapper without resolving the native mesh here.
    return InstanceIDToManagedWrapper(Self<InteractiveCloth>(self).GetMeshReference().GetInstanceID(), false);
}
// Null gives instance ID 0, which leaves the cloth without a kit cloth.
void Interactive_SetMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    InteractiveCloth& cloth = Self<InteractiveCloth>(self);
    // Only the ID is taken from the managed mesh, so this call does not resolve it to a Mesh; that
    // is left to the cloth.
    cloth.SetMesh(PPtr<Mesh>::FromInstanceID(mesh != nullptr ? GetInstanceIDFromManagedObject(mesh) : 0));
}
ManagedBoolResult Interactive_GetIsTeared(ScriptingObjectPtr self) { return ToManagedBool(Self<InteractiveCloth>(self).GetIsTeared()); }
void Interactive_AddForceAtPosition(ScriptingObjectPtr self, const Vector3f& force, const Vector3f& position, float radius, int mode)
{
    // The mode is passed on as a plain int, and its meaning is settled inside the cloth.
    Self<InteractiveCloth>(self).AddForceAtPosition(force, position, radius, mode);
}
void Interactive_AttachToCollider(ScriptingObjectPtr self, ScriptingObjectPtr collider, ManagedBoolArgument tearable, ManagedBoolArgument twoWay)
{
    // Resolved before the collider, so a missing cloth raises even when the collider is null as
    // well.
    InteractiveCloth& cloth = Self<InteractiveCloth>(self);
    // A null collider is ignored without a message, and the cloth keeps the attachments it has.
    if (Collider* target = ScriptingObjectToObject<Collider>(collider))
        cloth.AttachToCollider(target, IsManagedTrue(tearable), IsManagedTrue(twoWay));
}
void Interactive_DetachFromCollider(ScriptingObjectPtr self, ScriptingObjectPtr collider)
{
    InteractiveCloth& cloth = Self<InteractiveCloth>(self);
    // Null is skipped here too, so detaching a collider that no longer exists does nothing.
    if (Collider* target = ScriptingObjectToObject<Collider>(collider))
        cloth.DetachFromCollider(target);
}

// get_isTeared has no setter beside it: scripts can read the state but not change it.
const InternalCall kInteractiveClothBindings[] = {
    {"IlvarEngine.InteractiveCloth::get_mesh", Entry<&Interactive_GetMesh>()},
    {"IlvarEngine.InteractiveCloth::set_mesh", Entry<&Interactive_SetMesh>()},
    {"IlvarEngine.InteractiveCloth::get_friction", Entry<&GetFloat<InteractiveCloth, &InteractiveCloth::GetFriction>>()},
    {"IlvarEngine.InteractiveCloth::set_friction", Entry<&SetFloat<InteractiveCloth, &InteractiveCloth::SetFriction>>()},
    {"IlvarEngine.InteractiveCloth::get_density", Entry<&GetFloat<InteractiveCloth, &InteractiveCloth::GetDensity>>()},
    {"IlvarEngine.InteractiveCloth::set_density", Entry<&SetFloat<InteractiveCloth, &InteractiveCloth::SetDensity>>()},
    {"IlvarEngine.InteractiveCloth::get_pressure", Entry<&GetFloat<InteractiveCloth, &InteractiveCloth::GetPressure>>()},
    {"IlvarEngine.InteractiveCloth::set_pressure", Entry<&SetFloat<InteractiveCloth, &InteractiveCloth::SetPressure>>()},
    {"IlvarEngine.InteractiveCloth::get_collisionResponse", Entry<&GetFloat<InteractiveCloth, &InteractiveCloth::GetCollisionResponse>>()},
    {"IlvarEngine.InteractiveCloth::set_collisionResponse", Entry<&SetFloat<InteractiveCloth, &InteractiveCloth::SetCollisionResponse>>()},
    {"IlvarEngine.InteractiveCloth::get_tearFactor", Entry<&GetFloat<InteractiveCloth, &InteractiveCloth::GetTearFactor>>()},
    {"IlvarEngine.InteractiveCloth::set_tearFactor", Entry<&SetFloat<InteractiveCloth, &InteractiveCloth::SetTearFactor>>()},
    {"IlvarEngine.InteractiveCloth::get_attachmentTearFactor", Entry<&GetFloat<InteractiveCloth, &InteractiveCloth::GetAttachmentTearFactor>>()},
    {"IlvarEngine.InteractiveCloth::set_attachmentTearFactor", Entry<&SetFloat<InteractiveCloth, &InteractiveCloth::SetAttachmentTearFactor>>()},
    {"IlvarEngine.InteractiveCloth::get_attachmentResponse", Entry<&GetFloat<InteractiveCloth, &InteractiveCloth::GetAttachmentResponse>>()},
    {"IlvarEngine.InteractiveCloth::set_attachmentResponse", Entry<&SetFloat<InteractiveCloth, &InteractiveCloth::SetAttachmentResponse>>()},
    {"IlvarEngine.InteractiveCloth::get_isTeared", Entry<&Interactive_GetIsTeared>()},
    {"IlvarEngine.InteractiveCloth::INTERNAL_CALL_AddForceAtPosition", Entry<&Interactive_AddForceAtPosition>()},
    {"IlvarEngine.InteractiveCloth::AttachToCollider", Entry<&Interactive_AttachToCollider>()},
    {"IlvarEngine.InteractiveCloth::DetachFromCollider", Entry<&Interactive_DetachFromCollider>()},
};

// ---- SkinnedCloth ----

ScriptingArrayPtr Skinned_GetCoefficients(ScriptingObjectPtr self)
{
    // A reference to the component's own vector, used only until the copy below is done.
    const std::vector<ClothConstrainCoefficients>& coefficients = Self<SkinnedCloth>(self).GetCoefficients();
    // The managed class is looked up by name, and its elements are filled by raw copy. Its fields
    // must therefore match ClothConstrainCoefficients in order and size; a change to one needs the
    // same change to the other.
    ScriptingArrayPtr array = CreateManagedArray(GetMonoManager().GetEngineClass("ClothSkinningCoefficient"), coefficients.size());
    if (!coefficients.empty())
        std::memcpy(GetScriptingArrayStart(array, sizeof(ClothConstrainCoefficients)), coefficients.data(),
                    coefficients.size() * sizeof(ClothConstrainCoefficients));
    return array;
}
// Replaces the whole set or nothing; there is no way to write a part of the coefficients through
// this call.
void Skinned_SetCoefficients(ScriptingObjectPtr self, ScriptingArrayPtr array)
{
    SkinnedCloth& cloth = Self<SkinnedCloth>(self);
    // Null counts as length 0, so it is accepted without an error by a cloth that has no
    // coefficients and refused by one that has some.
    const size_t length = array != nullptr ? GetScriptingArrayLength(array) : 0;
    // SetCoefficients gets a pointer and no count, so this comparison is what keeps the read
    // inside the array. For a cloth with 120 coefficients, an array of 119 or 121 logs the error
    // and keeps the old values.
    if (length != cloth.GetCoefficients().size())
    {
        ErrorString("Number of coefficients must match number of vertices!");
        return;
    }
    // At length 0 the array may be null, so its start must not be asked for.
    if (length != 0)
        cloth.SetCoefficients(static_cast<const ClothConstrainCoefficients*>(GetScriptingArrayStart(array, sizeof(ClothConstrainCoefficients))));
}
void Skinned_SetEnabledFading(ScriptingObjectPtr self, ManagedBoolArgument enabled, float interpolationTime)
{
    // The time goes along with the flag, so the cloth itself carries out the change; set_enabled
    // in the shared table takes no time.
    Self<SkinnedCloth>(self).SetEnabledFading(IsManagedTrue(enabled), interpolationTime);
}

// Only what the skinned cloth adds; stiffness, damping and the like come from the Cloth rows.
const InternalCall kSkinnedClothBindings[] = {
    {"IlvarEngine.SkinnedCloth::get_coefficients", Entry<&Skinned_GetCoefficients>()},
    {"IlvarEngine.SkinnedCloth::set_coefficients", Entry<&Skinned_SetCoefficients>()},
    {"IlvarEngine.SkinnedCloth::get_worldVelocityScale", Entry<&GetFloat<SkinnedCloth, &SkinnedCloth::GetWorldVelocityScale>>()},
    {"IlvarEngine.SkinnedCloth::set_worldVelocityScale", Entry<&SetFloat<SkinnedCloth, &SkinnedCloth::SetWorldVelocityScale>>()},
    {"IlvarEngine.SkinnedCloth::get_worldAccelerationScale", Entry<&GetFloat<SkinnedCloth, &SkinnedCloth::GetWorldAccelerationScale>>()},
    {"IlvarEngine.SkinnedCloth::set_worldAccelerationScale", Entry<&SetFloat<SkinnedCloth, &SkinnedCloth::SetWorldAccelerationScale>>()},
    {"IlvarEngine.SkinnedCloth::SetEnabledFading", Entry<&Skinned_SetEnabledFading>()},
};

// The renderer is a component of its own, so its calls resolve to ClothRenderer and not to a
// cloth.
const InternalCall kClothRendererBindings[] = {
    {"IlvarEngine.ClothRenderer::get_pauseWhenNotVisible", Entry<&GetBool<ClothRenderer, &ClothRenderer::GetPauseWhenNotVisible>>()},
    {"IlvarEngine.ClothRenderer::set_pauseWhenNotVisible", Entry<&SetBool<ClothRenderer, &ClothRenderer::SetPauseWhenNotVisible>>()},
};
} // namespace ClothBindings
} // namespace

// Each table has its own accessor, so the blocks can be registered one by one; each takes its size
// from its array.
InternalCallTable GetClothBindings() { return InternalCallTable(ClothBindings::kClothBindings); }
InternalCallTable GetInteractiveClothBindings() { return InternalCallTable(ClothBindings::kInteractiveClothBindings); }
InternalCallTable GetSkinnedClothBindings() { return InternalCallTable(ClothBindings::kSkinnedClothBindings); }
InternalCallTable GetClothRendererBindings() { return InternalCallTable(ClothBindings::kClothRendererBindings); }

/*
 * Gives scripts access to physics materials: one call creates the native material for a managed
 * object, the others read or write one property of an existing one. Receivers go through Self(),
 * which raises for a missing object before anything else happens. Float and vector setters drop
 * values that are not finite, while the combine modes pass through unchecked. The template
 * functions take the native getter or setter as an argument, so a table row alone decides which
 * property it serves.
 */
#include "Runtime/ExportGenerated/PhysicMaterialBindings.h"

#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/ExportGenerated/FiniteArguments.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include <string>

namespace
{
namespace PhysicMaterialBindings
{
// Gives the untyped entry of one function for the table; the compiler does not compare its
// signature with the managed declaration.
template<auto Function>
const void* Entry()
{
    return InternalCallEntry<Function>();
}

PhysicMaterial& Self(ScriptingObjectPtr self) { return ScriptingObjectToReference<PhysicMaterial>(self); }

// A new material with its kit material, named (null gives the empty name) and bound to the
// managed object that asked for it.
void Material_CreateDynamicsMaterial(ScriptingObjectPtr managed, ScriptingStringPtr name)
{
    PhysicMaterial* material = static_cast<PhysicMaterial*>(Object::CreateByClassID(ClassID(PhysicMaterial)));
    // With no native material made, the managed object stays unbound, so later calls on it fail in
    // Self().
    if (material == nullptr)
        return;
    // A material made from code is not read from a file, so the steps of loading are run by hand:
    // defaults first, then the completion of the load, then the name.
    material->Reset();
    material->CompleteLoad(0);
    material->SetName(name != nullptr ? ManagedStringToString(name).c_str() : "");
    // Binding comes last, so the managed object is tied only to a finished material.
    if (managed != nullptr)
        AttachManagedWrapper(managed, material);
}

template<float (PhysicMaterial::*Get)() const>
float GetFloat(ScriptingObjectPtr self)
{
    return (Self(self).*Get)();
}
// A value that is not finite is refused with the script setters' warning before the kit's error.
template<void (PhysicMaterial::*Set)(float)>
void SetFloat(ScriptingObjectPtr self, float value)
{
    // Resolving the receiver first lets a missing material raise its exception even when the value
    // is bad as well.
    PhysicMaterial& material = Self(self);
    if (AcceptFiniteScriptValues("PhysicMaterial", {value}, material.GetInstanceID()))
        (material.*Set)(value);
}
template<int (PhysicMaterial::*Get)() const>
int GetMode(ScriptingObjectPtr self)
{
    return (Self(self).*Get)();
}
template<void (PhysicMaterial::*Set)(int)>
void SetMode(ScriptingObjectPtr self, int value)
{
    (Self(self).*Set)(value);
}

void Material_GetFrictionDirection2(ScriptingObjectPtr self, Vector3f& value) { value = Self(self).GetFrictionDirection2(); }
// The kit keeps its direction for one that is not finite, without a word: refused here.
void Material_SetFrictionDirection2(ScriptingObjectPtr self, const Vector3f& value)
{
    // One component that is not finite refuses the whole vector; the old direction stays complete.
    PhysicMaterial& material = Self(self);
    if (AcceptFiniteScriptValues("PhysicMaterial.frictionDirection2", {value.x, value.y, value.z}, material.GetInstanceID()))
        material.SetFrictionDirection2(value);
}

// Each getter and setter pair must name the same native property, since a mismatch has the right
// type and would compile.
const InternalCall kPhysicMaterialBindings[] = {
    {"IlvarEngine.PhysicMaterial::Internal_CreateDynamicsMaterial", Entry<&Material_CreateDynamicsMaterial>()},
    {"IlvarEngine.PhysicMaterial::get_dynamicFriction", Entry<&GetFloat<&PhysicMaterial::GetDynamicFriction>>()},
    {"IlvarEngine.PhysicMaterial::set_dynamicFriction", Entry<&SetFloat<&PhysicMaterial::SetDynamicFriction>>()},
    {"IlvarEngine.PhysicMaterial::get_staticFriction", Entry<&GetFloat<&PhysicMaterial::GetStaticFriction>>()},
    {"IlvarEngine.PhysicMaterial::set_staticFriction", Entry<&SetFloat<&PhysicMaterial::SetStaticFriction>>()},
    {"IlvarEngine.PhysicMaterial::get_bounciness", Entry<&GetFloat<&PhysicMaterial::GetBounciness>>()},
    {"IlvarEngine.PhysicMaterial::set_bounciness", Entry<&SetFloat<&PhysicMaterial::SetBounciness>>()},
    {"IlvarEngine.PhysicMaterial::INTERNAL_get_frictionDirection2", Entry<&Material_GetFrictionDirection2>()},
    {"IlvarEngine.PhysicMaterial::INTERNAL_set_frictionDirection2", Entry<&Material_SetFrictionDirection2>()},
    {"IlvarEngine.PhysicMaterial::get_dynamicFriction2", Entry<&GetFloat<&PhysicMaterial::GetDynamicFriction2>>()},
    {"IlvarEngine.PhysicMaterial::set_dynamicFriction2", Entry<&SetFloat<&PhysicMaterial::SetDynamicFriction2>>()},
    {"IlvarEngine.PhysicMaterial::get_staticFriction2", Entry<&GetFloat<&PhysicMaterial::GetStaticFriction2>>()},
    {"IlvarEngine.PhysicMaterial::set_staticFriction2", Entry<&SetFloat<&PhysicMaterial::SetStaticFriction2>>()},
    {"IlvarEngine.PhysicMaterial::get_frictionCombine", Entry<&GetMode<&PhysicMaterial::GetFrictionCombine>>()},
    {"IlvarEngine.PhysicMaterial::set_frictionCombine", Entry<&SetMode<&PhysicMaterial::SetFrictionCombine>>()},
    {"IlvarEngine.PhysicMaterial::get_bounceCombine", Entry<&GetMode<&PhysicMaterial::GetBounceCombine>>()},
    {"IlvarEngine.PhysicMaterial::set_bounceCombine", Entry<&SetMode<&PhysicMaterial::SetBounceCombine>>()},
};
} // namespace PhysicMaterialBindings
} // namespace

InternalCallTable GetPhysicMaterialBindings() { return InternalCallTable(PhysicMaterialBindings::kPhysicMaterialBindings); }

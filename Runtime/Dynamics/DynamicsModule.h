#pragma once
// The physics classes' registration stubs in one call, for the class list of the runtime (or a
// module hook: AddModuleClassRegistration(&RegisterDynamicsClasses)) before the classes initialize.

void RegisterDynamicsClasses();

class Component;

// The collider set-up of a primitive game object (PrimitiveHooks::setUpCollider): the capsule and the
// cylinder (kinds 1, 2) get height 2; the cube's box and the plane's mesh collider (3, 4) are reset and
// awoken, so that they fit the mesh filter's mesh or take it. Main thread.
void SetUpPrimitiveCollider(Component& collider, int kind);

// Installs the primitive hooks (the built-in mesh of the kind on the mesh filter, "Default-Diffuse.mat"
// on the renderer, the collider set-up above) and the colliders' local-bounds query (the renderer's
// bounds, else the mesh filter's mesh bounds). The player calls it once at start-up.
void InstallPrimitiveHooks();

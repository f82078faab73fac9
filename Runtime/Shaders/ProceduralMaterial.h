#pragma once
// A material whose textures a procedural-texture graph makes (class 185). This is the part the
// material code relies on: the class and its copy for instanced materials. The procedural data,
// inputs and texture generation come with the procedural-materials subsystem. Main thread only.

#include "Runtime/Shaders/Material.h"

class ProceduralMaterial : public Material
{
    REGISTER_DERIVED_CLASS(ProceduralMaterial, Material)
    DECLARE_OBJECT_SERIALIZE()
public:
    ProceduralMaterial(MemLabelIdentifier label, ObjectCreationMode mode);

    // A new procedural material (reset, completed in mode 4) carrying this one's procedural data;
    // the caller copies the material part.
    ProceduralMaterial* CreateProceduralCopy() const;
};

int RegisterClass_ProceduralMaterial();

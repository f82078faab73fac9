#pragma once
// The materials one terrain renderer draws with: a first pass for splats 0-3 and an add pass for
// every further group of four, each with its alpha texture as "_Control", and one base-map material
// for the far terrain. Shaders come from the template material (its shader and that shader's
// "AddPassShader" and "BaseMapShader" dependencies) or from the built-in names. Everything made here
// is hidden (hide flags 13) and destroyed here. Main thread only.

#include "Runtime/BaseClasses/PPtr.h"

class Material;
class Shader;
class TerrainData;

class SplatMaterials
{
public:
    static constexpr int kMaxMaterials = 32;

    explicit SplatMaterials(PPtr<TerrainData> terrainData);
    ~SplatMaterials();
    SplatMaterials(const SplatMaterials&) = delete;
    SplatMaterials& operator=(const SplatMaterials&) = delete;

    void Cleanup();
    // The material slots (count of them to draw), made on demand.
    Material* const* GetMaterials(Material* templateMaterial, int& count);
    Material* GetSplatBaseMaterial(Material* templateMaterial);

private:
    void LoadSplatShaders(Material* templateMaterial);
    void SetupSplatTextures(Material& material, int slot, int splat, bool normalMaps);

    PPtr<TerrainData> m_TerrainData;
    PPtr<Shader> m_BaseMapShader;
    PPtr<Shader> m_FirstPassShader;
    PPtr<Shader> m_AddPassShader;
    PPtr<Material> m_Materials[kMaxMaterials];
    Material* m_MaterialPointers[kMaxMaterials] = {};
    PPtr<Material> m_BaseMapMaterial;
    PPtr<Material> m_Template;
    bool m_HasTemplate = false;
};

/*
 * Keeps a terrain's materials in step with its splat data and with the template they derive from.
 * Both getters first call LoadSplatShaders, which throws away all materials when the template
 * differs from the last one, then create what is missing and write the current textures into it.
 * The PPtr array owns the pass materials; the raw pointer array mirrors it and is what
 * GetMaterials hands out, so those pointers hold until the next Cleanup.
 */
#include "Runtime/Terrain/SplatMaterials.h"

#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/TerrainData.h"

#include <algorithm>
#include <cstdio>

namespace
{

// Names are looked up on every use: the shader runtime's clean-up forgets interned names, and a
// new table numbers them afresh.
FastPropertyName MainTexName()
{
    return FastPropertyName("_MainTex");
}

FastPropertyName ControlName()
{
    return FastPropertyName("_Control");
}

Shader* FindBuiltinShader(const char* name)
{
    ScriptMapper* mapper = GetScriptMapperPtr();
    return mapper != nullptr ? mapper->FindShader(name) : nullptr;
}

// Looks the object up by instance ID, so a material that is already gone is skipped. The reference
// is reset either way.
void DestroyMaterial(PPtr<Material>& material)
{
    if (Object* object = Object::IDToPointer(material.GetInstanceID()))
        DestroySingleObject(object);
    material = PPtr<Material>();
}

// Falls back to the default shader and returns null when that is missing too, so callers must
// check the result.
Material* NewMaterial(Shader* shader)
{
    if (shader == nullptr)
        shader = Shader::GetDefault();
    return shader != nullptr ? Material::CreateMaterial(*shader, kTerrainHideFlags) : nullptr;
}
} // namespace

SplatMaterials::SplatMaterials(PPtr<TerrainData> terrainData) : m_TerrainData(terrainData)
{
    // Interned before the first draw.
    MainTexName();
    ControlName();
}

SplatMaterials::~SplatMaterials()
{
    Cleanup();
}

void SplatMaterials::Cleanup()
{
    m_BaseMapShader = PPtr<Shader>();
    m_FirstPassShader = PPtr<Shader>();
    m_AddPassShader = PPtr<Shader>();
    for (int i = 0; i < kMaxMaterials; ++i)
    {
        DestroyMaterial(m_Materials[i]);
        m_MaterialPointers[i] = nullptr;
    }
    DestroyMaterial(m_BaseMapMaterial);
    m_Template = PPtr<Material>();
    // Makes the next LoadSplatShaders treat its template as new, even a null one.
    m_HasTemplate = false;
}

void SplatMaterials::LoadSplatShaders(Material* templateMaterial)
{
    const PPtr<Material> wanted(templateMaterial);
    // The base-map shader stands in for all three here. If it no longer resolves while the
    // template is unchanged, the shaders are looked up again but the existing materials are kept.
    if (m_BaseMapShader.Deref() != nullptr && m_HasTemplate && wanted == m_Template)
        return;
    // m_HasTemplate tells "no template seen yet" from "the template is null", which m_Template
    // alone can't.
    if (!m_HasTemplate || wanted != m_Template)
    {
        Cleanup();
        m_Template = wanted;
        m_HasTemplate = true;
    }
    if (templateMaterial != nullptr)
    {
        // An unsupported template shader is ignored as a whole. Each shader still unset after
        // this, such as a dependency the template lacks, gets its own built-in fallback below.
        if (Shader* shader = templateMaterial->GetShaderPPtr().Deref(); shader != nullptr && shader->IsSupported())
        {
            m_FirstPassShader = PPtr<Shader>(shader);
            m_AddPassShader = PPtr<Shader>(shader->GetDependency("AddPassShader"));
            m_BaseMapShader = PPtr<Shader>(shader->GetDependency("BaseMapShader"));
        }
    }
    if (m_BaseMapShader.Deref() == nullptr)
        m_BaseMapShader = PPtr<Shader>(FindBuiltinShader("Diffuse"));
    if (m_FirstPassShader.Deref() == nullptr)
        m_FirstPassShader = PPtr<Shader>(FindBuiltinShader("Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass"));
    if (m_AddPassShader.Deref() == nullptr)
        m_AddPassShader = PPtr<Shader>(FindBuiltinShader("Hidden/TerrainEngine/Splatmap/Lightmap-AddPass"));
}

// Walks the splats and moves to a new material after every fourth. With 6 layers, splats 0-3 fill
// material 0 and splats 4-5 fill slots 0-1 of material 1; count is 2, and the closing loop clears
// slots 2 and 3 (6 - 4 * 1 = 2). With no layers n is still 1, so one material with empty splat
// slots is drawn.
Material* const* SplatMaterials::GetMaterials(Material* templateMaterial, int& count)
{
    LoadSplatShaders(templateMaterial);
    TerrainData* terrain = m_TerrainData.Deref();
    SplatDatabase* splats = terrain != nullptr ? &terrain->GetSplatDatabase() : nullptr;
    const int layers = splats != nullptr ? splats->GetDepth() : 0;
    const int n = std::max(1, layers);
    int current = -1;
    bool splatShader = true;
    for (int i = 0; i < n && i < kMaxMaterials * 4; ++i)
    {
        const int m = i / 4;
        Material* material = m_MaterialPointers[m];
        // True once per group of four, so creation, the template copy and the tag check run once
        // per material and call.
        if (m != current)
        {
            material = m_Materials[m].Deref();
            if (material == nullptr)
            {
                material = NewMaterial(i <= 3 ? m_FirstPassShader.Deref() : m_AddPassShader.Deref());
                // current still names the previous material, so count covers just those that
                // exist.
                if (material == nullptr)
                    break;
                // Each pass gets a queue one higher than the pass before, so the add passes draw
                // after the first pass and in order.
                material->SetCustomRenderQueue(material->GetActualRenderQueue() + m);
                m_Materials[m] = PPtr<Material>(material);
            }
            m_MaterialPointers[m] = material;
            // Repeated on every call so that edits to the template show up. It has to come before
            // the textures are set, because the copy would overwrite them.
            if (templateMaterial != nullptr)
                material->CopyPropertiesFromMaterial(*templateMaterial);
            if (material->HasProperty(MainTexName()))
                material->SetTexture(MainTexName(), splats != nullptr ? splats->GetBasemap() : nullptr);
            current = m;
            // A shader not tagged for four splats takes no splat textures. The walk ends here, but
            // count still includes this material.
            if (material->GetTag("SplatCount", true, "") != "4")
            {
                splatShader = false;
                break;
            }
        }
        material->SetTexture(ControlName(), layers > 0 && splats != nullptr ? splats->GetAlphaTexture(m) : nullptr);
        SetupSplatTextures(*material, i - 4 * m, i, true);
    }
    // Slots past the last splat show nothing (after a shrink they would still hold removed splats).
    if (splatShader && current >= 0 && m_MaterialPointers[current] != nullptr)
        for (int slot = n - 4 * current; slot < 4; ++slot)
            SetupSplatTextures(*m_MaterialPointers[current], slot, 4 * current + slot, true);
    count = current + 1;
    return m_MaterialPointers;
}

// slot is the place within the material (0-3), splat the index in the terrain's prototype list. An
// index outside that list clears the slot's textures, and properties the shader lacks are left
// alone.
void SplatMaterials::SetupSplatTextures(Material& material, int slot, int splat, bool normalMaps)
{
    char splatName[16];
    char normalName[16];
    std::snprintf(splatName, sizeof(splatName), "_Splat%d", slot);
    std::snprintf(normalName, sizeof(normalName), "_Normal%d", slot);
    const FastPropertyName splatProperty(splatName);
    const FastPropertyName normalProperty(normalName);
    const bool hasSplat = material.HasProperty(splatProperty);
    const bool hasNormal = normalMaps && material.HasProperty(normalProperty);

    TerrainData* terrain = m_TerrainData.Deref();
    const std::vector<SplatPrototype>* prototypes = terrain != nullptr ? &terrain->GetSplatDatabase().GetSplatPrototypes() : nullptr;
    if (prototypes != nullptr && splat >= 0 && size_t(splat) < prototypes->size())
    {
        const SplatPrototype& prototype = (*prototypes)[size_t(splat)];
        const Vector3f size = terrain->GetHeightmap().GetSize();
        if (hasSplat)
        {
            material.SetTexture(splatProperty, prototype.texture.Deref());
            // Tile sizes are in terrain units: a terrain 1000 wide with tiles of 10 repeats the
            // texture 100 times, and an offset of 5 becomes half a tile. The y of tileSize and
            // tileOffset runs along the terrain's z.
            material.SetTextureScale(splatProperty, Vector2f(size.x / prototype.tileSize.x, size.z / prototype.tileSize.y));
            material.SetTextureOffset(splatProperty,
                                      Vector2f(prototype.tileOffset.x / prototype.tileSize.x, prototype.tileOffset.y / prototype.tileSize.y));
        }
        if (hasNormal)
            material.SetTexture(normalProperty, prototype.normalMap.Deref());
        return;
    }
    if (hasSplat)
        material.SetTexture(splatProperty, nullptr);
    if (hasNormal)
        material.SetTexture(normalProperty, nullptr);
}

Material* SplatMaterials::GetSplatBaseMaterial(Material* templateMaterial)
{
    LoadSplatShaders(templateMaterial);
    TerrainData* terrain = m_TerrainData.Deref();
    Texture2D* basemap = terrain != nullptr ? terrain->GetSplatDatabase().GetBasemap() : nullptr;
    Material* material = m_BaseMapMaterial.Deref();
    // Without a template the basemap is set only at creation, so a material whose texture has
    // vanished is made again to pick up the current one.
    if (material != nullptr && material->GetTexture(MainTexName()) == nullptr)
    {
        DestroyMaterial(m_BaseMapMaterial);
        material = nullptr;
    }
    if (material == nullptr)
    {
        material = NewMaterial(m_BaseMapShader.Deref());
        if (material == nullptr)
            return nullptr;
        m_BaseMapMaterial = PPtr<Material>(material);
        material->SetTexture(MainTexName(), basemap);
    }
    if (templateMaterial != nullptr)
    {
        material->CopyPropertiesFromMaterial(*templateMaterial);
        // The copy may have brought the template's own main texture, so the basemap is put back.
        material->SetTexture(MainTexName(), basemap);
    }
    return material;
}

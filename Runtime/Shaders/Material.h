#pragma once
// A material (class 21) binds a shader to property values. It keeps two stores: the saved
// properties, which it serializes, and a live property sheet, which passes read when applied. The
// sheet is built on demand from the shader's defaults and the saved properties; every setter writes
// both stores (the saved one only for properties it already holds). Drawing with a material sets
// up one pass of its shader with the material's keywords added to the global set for the duration.
// A material is listed among its shader's users. Main thread only (transfers may run where the
// material is read).

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Shaders/IlvarPropertySheet.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <string>
#include <vector>

class ChannelAssigns;
class Texture;

class Material : public NamedObject
{
    REGISTER_DERIVED_CLASS(Material, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    // The render queue's custom flag: set, the value is the material's own; clear, the queue
    // follows the shader.
    static const int kCustomQueueFlag = static_cast<int>(0x80000000u);

    Material(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Material() override;

    // Drops the live sheet (built again on first use), marks the properties changed, leaves the
    // shader's user list and rebuilds the keyword set.
    void CompleteLoad(int mode) override;
    // Empties the saved properties and fills them with the shader's (or the error shader's)
    // defaults.
    void Reset() override;
    int GetRuntimeMemorySize() const override;

    // A new material made at run time (reset, then completed in mode 4), with an instance ID.
    static Material* CreateObject(int completionMode = 4);
    // Named after the shader, with its defaults; the shader must not be null.
    static Material* CreateMaterial(Shader& shader, int hideFlags);
    // Compiles the text into a new shader first.
    static Material* CreateMaterialFromText(const std::string& shaderText, int hideFlags);
    // The source's shader and saved properties; keywords, queue and owner are not copied.
    static Material* CreateMaterialFromMaterial(const Material& source, int hideFlags);
    // The process-wide material without a shader (it draws with the error shader).
    static Material* GetDefaultMaterial();
    // The material itself when it was made for that renderer (instance ID, 0 for none); else a new
    // copy named "<name> (Instance)" owned by it. A null material copies "Default-Diffuse.mat".
    static Material* GetInstantiatedMaterial(Material* material, SInt32 rendererInstanceID, bool allowInEditMode);
    // The new material an instantiated copy starts from (reset, completed in mode 4); classes
    // with data of their own copy it here, the caller copies the material part.
    virtual Material* CreateInstantiatedCopy() const { return CreateObject(4); }

    // Replaces the live sheet with the shader's defaults overwritten by the saved values.
    void BuildProperties();
    void BuildKeywordSet();
    void SetShaderKeywords(const std::vector<std::string>& keywords);
    const std::vector<std::string>& GetShaderKeywords() const { return m_ShaderKeywords; }
    ShaderKeywordSet GetKeywordSet() const { return m_KeywordSet; }

    // Null keeps the live sheet; a non-custom queue then takes the error shader's.
    void SetShader(Shader* shader);
    // The shader, or the error shader when the reference does not resolve.
    Shader* GetShader() const;
    PPtr<Shader> GetShaderPPtr() const { return m_Shader; }

    // The effective queue (builds the properties first when there is no sheet).
    int GetActualRenderQueue();
    int GetCustomRenderQueue() const { return m_RenderQueue; }
    // From scripts: stored with the custom flag.
    void SetCustomRenderQueue(int queue) { m_RenderQueue = queue | kCustomQueueFlag; }
    void ClearPassCache();
    bool ArePropertiesChanged() const { return m_SheetOwner.propertiesChanged; }

    // Each answers the channel assignments of the applied pass (null when none was applied).
    const ChannelAssigns* SetPass(int passIndex, int subShaderIndex = 0);
    const ChannelAssigns* SetPassWithShader(int passIndex, Shader* shader, int subShaderIndex);
    const ChannelAssigns* SetShadowCasterPass(Shader* shader, int subShaderIndex);
    const ChannelAssigns* SetShadowCollectorPass(Shader* shader, int subShaderIndex);
    int GetPassCount();
    std::string GetTag(const std::string& tagName, bool activeOnly, const std::string& defaultValue);

    void SetColor(FastPropertyName name, const ColorRGBAf& color);
    void SetColorComponent(FastPropertyName name, int component, float value);
    void SetFloat(FastPropertyName name, float value);
    void SetMatrix(FastPropertyName name, const Matrix4x4f& matrix);
    void SetTexture(FastPropertyName name, Texture* texture);
    void SetTextureOffset(FastPropertyName name, const Vector2f& offset);
    void SetTextureScale(FastPropertyName name, const Vector2f& scale);
    void SetTexturePlacementComponent(FastPropertyName name, int index, float value);
    void SetTextureRotation(FastPropertyName name, float degrees);
    void SetBuffer(FastPropertyName name, ComputeBufferID buffer);

    ColorRGBAf GetColor(FastPropertyName name);
    float GetFloat(FastPropertyName name);
    bool HasProperty(FastPropertyName name);
    Matrix4x4f GetMatrix(FastPropertyName name);
    Texture* GetTexture(FastPropertyName name);
    Vector2f GetTextureOffset(FastPropertyName name);
    Vector2f GetTextureScale(FastPropertyName name);
    Vector2f GetTexturePivot(FastPropertyName name);

    // The saved maps become the other's; the sheet becomes a copy of the other's (which may hold
    // the other shader's property set until the next build).
    void CopyPropertiesFromMaterial(Material& other);
    // Every float and vector of the start's sheet becomes (1 - t) start + t end, t clamped to
    // [0, 1]; textures stay. The cached pass state is dropped.
    void Lerp(Material& start, Material& end, float t);

    // The live sheet, built when missing.
    const Quorsel::PropertySheet& GetProperties();
    bool HasLiveProperties() const { return m_Properties != nullptr; }
    IlvarPropertySheet& GetSavedProperties() { return m_SavedProperties; }
    const IlvarPropertySheet& GetSavedProperties() const { return m_SavedProperties; }
    SInt32 GetOwnerRenderer() const { return m_OwnerRenderer; }

private:
    // The link in the shader's user list.
    class UserNode : public ShaderUser
    {
    public:
        explicit UserNode(Material& owner) : material(owner) {}
        void OnShaderQueueChanged(int queue) override;
        void ClearPassCache() override { material.ClearPassCache(); }

        Material& material;
    };

    void ReleaseProperties();
    void EnsureProperties();
    bool IsColorConverted(FastPropertyName name) const;
    // The shader m_Shader resolves to (null for none), without the error shader.
    Shader* ResolveShader() const { return m_Shader.Deref(); }

    PPtr<Shader> m_Shader;
    Quorsel::PropertySheet* m_Properties = nullptr;
    PropertySheetOwner m_SheetOwner;
    int m_RenderQueue = 2000;
    SInt32 m_OwnerRenderer = 0;
    IlvarPropertySheet m_SavedProperties;
    UserNode m_UserNode;
    std::vector<std::string> m_ShaderKeywords;
    ShaderKeywordSet m_KeywordSet;
};

// Finds a built-in resource by class and name ("Default-Diffuse.mat"); installed by the engine's
// start-up (the resource manager lives above the shader code). Null until installed.
typedef Object* BuiltinResourceFinder(int classID, const std::string& name);
void SetBuiltinResourceFinder(BuiltinResourceFinder* finder);
// The installed finder's answer; null while none is installed.
Object* FindBuiltinResource(int classID, const std::string& name);

int RegisterClass_Material();

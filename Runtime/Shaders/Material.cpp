/*
 * Keeps a material's values in two forms: the saved properties, which are serialized, and a
 * property sheet that starts from the shader's defaults, takes the saved values on top and is
 * handed to the shader when a pass is applied. The sheet is made lazily: loading drops it, and the
 * accessors bring it back through EnsureProperties. A setter for a color, float or texture value
 * updates the saved entry if there is one, then the sheet, and raises the changed flag that
 * SetPass lowers again. A list node ties the material to its own shader. Keywords are kept by
 * name, turned into a set, and merged into the global set while a pass is applied.
 */
#include "Runtime/Shaders/Material.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/ColorSpace.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Runtime/Shaders/TexEnv.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

namespace
{
const int kHiddenBuiltinFlags = 13;
const int kDefaultDiffuseResourceClass = 21;

// Holds an instance ID instead of a pointer, so GetDefaultMaterial notices when the object no
// longer exists and makes another. It is 0 until the first request.
SInt32 gDefaultMaterialID = 0;
BuiltinResourceFinder* gBuiltinResourceFinder = nullptr;

// Sets the global keyword set to the material's keywords added for its scope.
class ScopedMaterialKeywords
{
public:
    // The old set is saved before the material's keywords are merged in. Keywords that were
    // already on globally stay on, and nested scopes unwind correctly because each one restores
    // exactly what it found.
    explicit ScopedMaterialKeywords(ShaderKeywordSet keywords) : saved(gShaderKeywords) { gShaderKeywords |= keywords; }
    ~ScopedMaterialKeywords() { gShaderKeywords = saved; }
    // A copy would restore the global set a second time, at the end of its own lifetime.
    ScopedMaterialKeywords(const ScopedMaterialKeywords&) = delete;
    ScopedMaterialKeywords& operator=(const ScopedMaterialKeywords&) = delete;

private:
    ShaderKeywordSet saved;
};

// Falls back to 2000, the queue an IntShader starts with, when there is no shader or it has no
// parsed form yet.
int ShaderQueue(Shader* shader)
{
    const Quorsel::IntShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    return parsed != nullptr ? parsed->GetQueue() : 2000;
}
} // namespace

// The strings name the fields in serialized data, so renaming one cuts off values already stored
// under it. The property sheet, render queue and keyword set are not transferred: they are derived
// again after loading.
template<class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    Super::Transfer(transfer);
    transfer.Transfer(m_Shader, "m_Shader");
    transfer.Transfer(m_ShaderKeywords, "m_ShaderKeywords");
    transfer.Transfer(m_SavedProperties, "m_SavedProperties");
}

IMPLEMENT_CLASS(Material)
IMPLEMENT_OBJECT_SERIALIZE(Material)

void SetBuiltinResourceFinder(BuiltinResourceFinder* finder)
{
    gBuiltinResourceFinder = finder;
}

// Answers null until a finder is installed, so callers have to cope with a missing resource.
Object* FindBuiltinResource(int classID, const std::string& name)
{
    return gBuiltinResourceFinder != nullptr ? gBuiltinResourceFinder(classID, name) : nullptr;
}

// The node keeps a reference to this material, through which a queue change reported by the shader
// reaches m_RenderQueue.
Material::Material(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode), m_UserNode(*this)
{
}

// The node has to leave the shader's user list here, or the shader could later notify a material
// that is gone.
Material::~Material()
{
    ReleaseProperties();
    ClearPassCache();
    m_UserNode.RemoveFromList();
}

void Material::UserNode::OnShaderQueueChanged(int queue)
{
    if ((material.m_RenderQueue & kCustomQueueFlag) == 0)
        material.m_RenderQueue = queue | kCustomQueueFlag;
}

// Gives back this material's reference and clears the pointer. The null pointer is what makes
// EnsureProperties build a new sheet, and it makes a second call harmless.
void Material::ReleaseProperties()
{
    if (m_Properties != nullptr)
        m_Properties->Release();
    m_Properties = nullptr;
}

// The values just read may differ from those in an existing sheet, so the sheet is dropped and
// rebuilt on first use. The node is unlinked because the shader reference may have changed too;
// BuildProperties links it to the current shader. The keyword set is rebuilt at once, since
// nothing rebuilds it lazily.
void Material::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    ReleaseProperties();
    m_SheetOwner.propertiesChanged = true;
    m_UserNode.RemoveFromList();
    BuildKeywordSet();
}

// Returns to the shader's defaults. They are added to the saved properties before the sheet is
// built, because the sheet takes its values from there and because setters write back only to
// saved names that already exist.
void Material::Reset()
{
    Super::Reset();
    ReleaseProperties();
    m_SheetOwner.propertiesChanged = true;
    m_UserNode.RemoveFromList();
    m_SavedProperties.Clear();
    Shader* shader = GetShader();
    if (shader != nullptr)
    {
        if (const Quorsel::IntShader* parsed = shader->GetParsedShader())
        {
            if (const Quorsel::PropertySheet* defaults = parsed->GetDefaultProperties())
                m_SavedProperties.AddShaderDefaults(*defaults);
        }
    }
    BuildProperties();
    BuildKeywordSet();
}

int Material::GetRuntimeMemorySize() const
{
    return Super::GetRuntimeMemorySize() + (m_Properties != nullptr ? m_Properties->GetMemoryUsage() : 0);
}

// Reset fills in the defaults, then CompleteLoad drops the sheet that Reset built. The new
// material therefore has no sheet until a factory method or the first access calls
// BuildProperties.
Material* Material::CreateObject(int completionMode)
{
    Material* material = dynamic_cast<Material*>(Object::CreateByClassID(ClassID(Material)));
    if (material == nullptr)
        return nullptr;
    material->Reset();
    material->CompleteLoad(completionMode);
    return material;
}

Material* Material::CreateMaterial(Shader& shader, int hideFlags)
{
    Material* material = CreateObject(4);
    if (material == nullptr)
        return nullptr;
    material->SetHideFlags(hideFlags);
    material->SetName(shader.GetName());
    // Must precede BuildProperties, which takes the sheet, the render queue and the user list from
    // the shader set here.
    material->m_Shader = PPtr<Shader>(&shader);
    if (const Quorsel::IntShader* parsed = shader.GetParsedShader())
    {
        if (const Quorsel::PropertySheet* defaults = parsed->GetDefaultProperties())
            material->m_SavedProperties.AddShaderDefaults(*defaults);
    }
    material->BuildProperties();
    return material;
}

// Makes a shader object from the text first, then a material on it. The script must be set before
// CompleteLoad, which finishes the shader that CreateMaterial goes on to read. Shader and material
// get the same hide flags.
Material* Material::CreateMaterialFromText(const std::string& shaderText, int hideFlags)
{
    Shader* shader = dynamic_cast<Shader*>(Object::CreateByClassID(ClassID(Shader), 0, kMemBaseObject, kCreateObjectDefault));
    if (shader == nullptr)
        return nullptr;
    shader->Reset();
    shader->SetHideFlags(hideFlags);
    shader->SetScript(shaderText);
    shader->CompleteLoad(4);
    return CreateMaterial(*shader, hideFlags);
}

Material* Material::CreateMaterialFromMaterial(const Material& source, int hideFlags)
{
    Material* material = CreateObject(4);
    if (material == nullptr)
        return nullptr;
    material->SetHideFlags(hideFlags);
    material->SetName(source.GetName());
    material->m_Shader = source.m_Shader;
    material->m_SavedProperties.MergeMissing(source.m_SavedProperties);
    material->BuildProperties();
    return material;
}

// Creates the shared material on first use and finds it by ID afterwards. It has no shader of its
// own, so GetShader supplies the default one.
Material* Material::GetDefaultMaterial()
{
    if (Material* existing = dynamic_cast<Material*>(Object::IDToPointer(gDefaultMaterialID)))
        return existing;
    Material* material = CreateObject(4);
    if (material == nullptr)
        return nullptr;
    material->SetHideFlags(kHiddenBuiltinFlags);
    gDefaultMaterialID = material->GetInstanceID();
    return material;
}

// Gives a renderer its private copy of a material. Asking again with that copy and the same
// renderer returns it unchanged, so repeated calls do not pile up copies. A null material is
// replaced by the built-in diffuse one; the answer is null if that cannot be found either.
Material* Material::GetInstantiatedMaterial(Material* material, SInt32 rendererInstanceID, bool allowInEditMode)
{
    if (material == nullptr && gBuiltinResourceFinder != nullptr)
        material = dynamic_cast<Material*>(gBuiltinResourceFinder(kDefaultDiffuseResourceClass, "Default-Diffuse.mat"));
    if (material == nullptr)
        return nullptr;
    if (material->m_OwnerRenderer == rendererInstanceID)
        return material;
    // The message is only a warning: the copy is still made.
    if (!allowInEditMode && !IsWorldRunning())
    {
        ErrorStringObject("Instantiating material due to calling renderer.material during edit mode. This will leak materials into "
                          "the scene. You most likely want to use renderer.sharedMaterial instead.",
                          rendererInstanceID);
    }
    Material* copy = material->CreateInstantiatedCopy();
    if (copy == nullptr)
        return nullptr;
    // The suffix is added at each instantiation: "Wood" becomes "Wood (Instance)", and copying
    // that for another renderer gives "Wood (Instance) (Instance)".
    copy->SetName((std::string(material->GetName()) + " (Instance)").c_str());
    copy->m_Shader = material->m_Shader;
    copy->m_OwnerRenderer = rendererInstanceID;
    // The copy may have received a sheet while being created. It must be released before the
    // pointer is overwritten, or its reference would be lost.
    copy->ReleaseProperties();
    // Copying the sheet instead of rebuilding it keeps values that exist only there, such as
    // matrices set by SetMatrix. If the source has no sheet yet, the copy builds its own on first
    // use.
    if (material->m_Properties != nullptr)
    {
        copy->m_Properties = new Quorsel::PropertySheet(*material->m_Properties);
        copy->m_Properties->SetOwner(&copy->m_SheetOwner);
    }
    copy->m_RenderQueue = material->m_RenderQueue;
    copy->m_SavedProperties.m_TexEnvs = material->m_SavedProperties.m_TexEnvs;
    copy->m_SavedProperties.m_Floats = material->m_SavedProperties.m_Floats;
    copy->m_SavedProperties.m_Colors = material->m_SavedProperties.m_Colors;
    // A copied sheet makes EnsureProperties skip BuildProperties, which would otherwise do this
    // registration.
    if (Shader* shader = copy->ResolveShader())
        shader->AddUser(copy->m_UserNode);
    return copy;
}

// Rebuilds the sheet from scratch: shader defaults first, saved values over them. Values that were
// set only on the old sheet are lost. The queue follows the shader unless the custom flag is set.
// On return m_Properties is not null, even without a shader.
void Material::BuildProperties()
{
    ReleaseProperties();
    Shader* shader = GetShader();
    if ((m_RenderQueue & kCustomQueueFlag) == 0)
        m_RenderQueue = ShaderQueue(shader);
    m_Properties = shader != nullptr ? shader->MakePropertySheet() : nullptr;
    // A shader between a threaded read and its completion has no compiled form yet.
    if (m_Properties == nullptr)
        m_Properties = new Quorsel::PropertySheet();
    m_Properties->SetOwner(&m_SheetOwner);
    m_SavedProperties.ApplyToSheet(*m_Properties);
    // ResolveShader is used here instead of GetShader, so a material that merely falls back to the
    // default shader does not join that shader's user list.
    if (Shader* own = ResolveShader())
        own->AddUser(m_UserNode);
}

void Material::EnsureProperties()
{
    if (m_Properties == nullptr)
        BuildProperties();
}

// The reference stays good only until the sheet is released, for example by SetShader, Reset or
// CopyPropertiesFromMaterial.
const Quorsel::PropertySheet& Material::GetProperties()
{
    EnsureProperties();
    return *m_Properties;
}

// All three sheets must exist before they are dereferenced. The factor is clamped, so 1.5 acts as
// 1 and gives the end values. The result goes into this material's sheet; its saved properties
// keep their old values.
void Material::Lerp(Material& start, Material& end, float t)
{
    start.EnsureProperties();
    end.EnsureProperties();
    EnsureProperties();
    ClearPassCache();
    m_Properties->LerpProperties(*start.m_Properties, *end.m_Properties, std::clamp(t, 0.0f, 1.0f));
}

// Starts from an empty set so that keywords removed from the name list are switched off as well.
// Call it after any change to m_ShaderKeywords, since the passes use the set and not the names.
void Material::BuildKeywordSet()
{
    m_KeywordSet.Reset();
    for (const std::string& name : m_ShaderKeywords)
        m_KeywordSet.Enable(ShaderKeywords::GetKeywordIndex(name));
}

void Material::SetShaderKeywords(const std::vector<std::string>& keywords)
{
    m_ShaderKeywords = keywords;
    BuildKeywordSet();
}

void Material::SetShader(Shader* shader)
{
    // Leaves the old shader's user list before m_Shader changes; BuildProperties then joins the
    // new one's.
    m_UserNode.RemoveFromList();
    if (shader != nullptr)
    {
        m_Shader = PPtr<Shader>(shader);
        // Gives the new shader's properties saved entries, so that later setter calls on them are
        // kept across a rebuild of the sheet.
        if (const Quorsel::IntShader* parsed = shader->GetParsedShader())
        {
            if (const Quorsel::PropertySheet* defaults = parsed->GetDefaultProperties())
                m_SavedProperties.AddShaderDefaults(*defaults);
        }
        BuildProperties();
        ClearPassCache();
        return;
    }
    // With no shader of its own the material falls back to the default one in GetShader, so it
    // takes that shader's queue.
    m_Shader = PPtr<Shader>();
    if ((m_RenderQueue & kCustomQueueFlag) == 0)
        m_RenderQueue = ShaderQueue(Shader::GetDefault());
}

Shader* Material::GetShader() const
{
    if (Shader* shader = ResolveShader())
        return shader;
    return Shader::GetDefault();
}

// The sheet is ensured first because building it is what fills in the shader's queue. The flag bit
// is masked off so that callers see the plain queue number.
int Material::GetActualRenderQueue()
{
    EnsureProperties();
    return m_RenderQueue & ~kCustomQueueFlag;
}

void Material::ClearPassCache()
{
    m_SheetOwner.propertiesChanged = false;
}

// The keyword scope must enclose the ApplyPass call, because the global keywords are put back as
// soon as the method returns. Answers null when not even a default shader exists.
const ChannelAssigns* Material::SetPass(int passIndex, int subShaderIndex)
{
    ScopedMaterialKeywords keywords(m_KeywordSet);
    Shader* shader = GetShader();
    if (m_SheetOwner.propertiesChanged)
        ClearPassCache();
    EnsureProperties();
    return shader != nullptr ? shader->ApplyPass(subShaderIndex, passIndex, m_Properties) : nullptr;
}

// Applies another shader's pass with this material's keywords and values. The sheet remains the
// one built for the material's own shader, so it holds the other shader's defaults only where the
// names were already present.
const ChannelAssigns* Material::SetPassWithShader(int passIndex, Shader* shader, int subShaderIndex)
{
    if (shader == GetShader())
        return SetPass(passIndex, subShaderIndex);
    ScopedMaterialKeywords keywords(m_KeywordSet);
    EnsureProperties();
    return shader != nullptr ? shader->ApplyPass(subShaderIndex, passIndex, m_Properties) : nullptr;
}

const ChannelAssigns* Material::SetShadowCasterPass(Shader* shader, int subShaderIndex)
{
    ScopedMaterialKeywords keywords(m_KeywordSet);
    EnsureProperties();
    return shader != nullptr ? shader->ApplyShadowCasterPass(subShaderIndex, m_Properties) : nullptr;
}

const ChannelAssigns* Material::SetShadowCollectorPass(Shader* shader, int subShaderIndex)
{
    ScopedMaterialKeywords keywords(m_KeywordSet);
    EnsureProperties();
    return shader != nullptr ? shader->ApplyShadowCollectorPass(subShaderIndex, m_Properties) : nullptr;
}

int Material::GetPassCount()
{
    Shader* shader = GetShader();
    const Quorsel::IntShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    // GetActiveSubShader indexes the list without a check, so an empty list has to be caught
    // first.
    if (parsed == nullptr || parsed->GetSubShaders().empty())
        return 0;
    return parsed->GetActiveSubShader().GetPassCount();
}

std::string Material::GetTag(const std::string& tagName, bool activeOnly, const std::string& defaultValue)
{
    // Looks at the material's own shader only: without one the caller's default value is returned,
    // not a tag of the default shader. GetTag reports a missing tag as -1, hence the test for 0 or
    // more.
    Shader* shader = ResolveShader();
    const Quorsel::IntShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    if (parsed == nullptr)
        return defaultValue;
    const int value = parsed->GetTag(GetShaderTagID(tagName), activeOnly);
    return value >= 0 ? GetShaderTagName(value) : defaultValue;
}

// Conversion needs both the linear color space and a name the sheet knows as a color; other
// vectors pass through untouched. Without a sheet the answer is false, so callers ensure the sheet
// first.
bool Material::IsColorConverted(FastPropertyName name) const
{
    return GetActiveColorSpace() == kLinearColorSpace && m_Properties != nullptr && m_Properties->IsColorName(name);
}

// The saved entry keeps the color as given, while the sheet gets the converted one. In linear
// space a color of (0.5, 0.5, 0.5, 0.5) has its first three values converted and its alpha left at
// 0.5. A name without a saved entry changes the sheet alone and is lost when that is rebuilt.
void Material::SetColor(FastPropertyName name, const ColorRGBAf& color)
{
    IlvarPropertySheet::ColorMap::iterator saved = m_SavedProperties.m_Colors.find(name);
    if (saved != m_SavedProperties.m_Colors.end())
        saved->second = color;
    EnsureProperties();
    m_SheetOwner.propertiesChanged = true;
    float values[4] = {color.r, color.g, color.b, color.a};
    if (IsColorConverted(name))
    {
        for (int i = 0; i < 3; ++i)
            values[i] = GammaToLinear(values[i]);
    }
    m_Properties->SetVector(name, values);
}

void Material::SetColorComponent(FastPropertyName name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    IlvarPropertySheet::ColorMap::iterator saved = m_SavedProperties.m_Colors.find(name);
    if (saved != m_SavedProperties.m_Colors.end())
    {
        // Maps the index to a member, so component 2 writes b. The range check above keeps the
        // index inside the table.
        float* const components[4] = {&saved->second.r, &saved->second.g, &saved->second.b, &saved->second.a};
        *components[component] = value;
    }
    EnsureProperties();
    m_SheetOwner.propertiesChanged = true;
    // Animated components convert alpha too: the curve drives one channel without knowing which.
    m_Properties->SetVectorComponent(name, component, IsColorConverted(name) ? GammaToLinear(value) : value);
}

void Material::SetFloat(FastPropertyName name, float value)
{
    IlvarPropertySheet::FloatMap::iterator saved = m_SavedProperties.m_Floats.find(name);
    if (saved != m_SavedProperties.m_Floats.end())
        saved->second = value;
    EnsureProperties();
    m_SheetOwner.propertiesChanged = true;
    m_Properties->SetFloat(name, value);
}

// Matrices have no saved entry: the 16 floats live in the sheet alone and do not survive
// BuildProperties.
void Material::SetMatrix(FastPropertyName name, const Matrix4x4f& matrix)
{
    EnsureProperties();
    m_SheetOwner.propertiesChanged = true;
    m_Properties->SetValueArray(name, 16, matrix.GetPtr());
}

void Material::SetTexture(FastPropertyName name, Texture* texture)
{
    IlvarPropertySheet::TexEnvMap::iterator saved = m_SavedProperties.m_TexEnvs.find(name);
    // Only the texture reference is replaced; the entry's scale, offset and rotation stay as they
    // were.
    if (saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Texture = PPtr<Texture>(texture);
    EnsureProperties();
    m_SheetOwner.propertiesChanged = true;
    m_Properties->SetTexture(name, texture);
}

void Material::SetTextureOffset(FastPropertyName name, const Vector2f& offset)
{
    IlvarPropertySheet::TexEnvMap::iterator saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Offset = offset;
    EnsureProperties();
    m_SheetOwner.propertiesChanged = true;
    m_Properties->SetTextureOffset(name, offset.x, offset.y);
}

void Material::SetTextureScale(FastPropertyName name, const Vector2f& scale)
{
    IlvarPropertySheet::TexEnvMap::iterator saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Scale = scale;
    EnsureProperties();
    m_SheetOwner.propertiesChanged = true;
    m_Properties->SetTextureScale(name, scale.x, scale.y);
}

void Material::SetTexturePlacementComponent(FastPropertyName name, int index, float value)
{
    if (index < 0 || index > 6)
        return;
    IlvarPropertySheet::TexEnvMap::iterator saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
    {
        IlvarTexEnv& env = saved->second;
        // The order is scale x and y, offset x and y, rotation centre x and y, then rotation, so
        // index 3 writes the y offset and index 6 the rotation. The same index is passed on to the
        // sheet, so both sides must agree on this order.
        float* const components[7] = {&env.m_Scale.x,          &env.m_Scale.y,          &env.m_Offset.x, &env.m_Offset.y,
                                      &env.m_RotationCentre.x, &env.m_RotationCentre.y, &env.m_Rotation};
        *components[index] = value;
    }
    EnsureProperties();
    m_SheetOwner.propertiesChanged = true;
    m_Properties->SetTexturePlacementComponent(name, index, value);
}

void Material::SetTextureRotation(FastPropertyName name, float degrees)
{
    IlvarPropertySheet::TexEnvMap::iterator saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Rotation = degrees;
    EnsureProperties();
    m_SheetOwner.propertiesChanged = true;
    m_Properties->SetTextureRotation(name, degrees);
}

void Material::SetBuffer(FastPropertyName name, ComputeBufferID buffer)
{
    EnsureProperties();
    m_SheetOwner.propertiesChanged = true;
    m_Properties->SetBuffer(name, buffer);
}

// Undoes the conversion of SetColor, so callers get back a color in the space they set it in. An
// unknown name gives zero in all four components.
ColorRGBAf Material::GetColor(FastPropertyName name)
{
    EnsureProperties();
    const Quorsel::PropertySheet::Vectors& vectors = m_Properties->GetVectorMap();
    Quorsel::PropertySheet::Vectors::const_iterator found = vectors.find(name);
    if (found == vectors.end())
        return ColorRGBAf(0, 0, 0, 0);
    ColorRGBAf color(found->second.x, found->second.y, found->second.z, found->second.w);
    if (IsColorConverted(name))
        color = ColorRGBAf(LinearToGamma(color.r), LinearToGamma(color.g), LinearToGamma(color.b), color.a);
    return color;
}

float Material::GetFloat(FastPropertyName name)
{
    EnsureProperties();
    const Quorsel::PropertySheet::Floats& floats = m_Properties->GetFloatsMap();
    Quorsel::PropertySheet::Floats::const_iterator found = floats.find(name);
    return found != floats.end() ? found->second : 0.0f;
}

bool Material::HasProperty(FastPropertyName name)
{
    EnsureProperties();
    return m_Properties->HasProperty(name);
}

Matrix4x4f Material::GetMatrix(FastPropertyName name)
{
    EnsureProperties();
    int count = 0;
    const float* values = m_Properties->GetValueArray(name, &count);
    // Stays the identity when the name is unknown or its array does not hold exactly 16 values.
    Matrix4x4f matrix = Matrix4x4f::identity;
    if (values != nullptr && count == 16)
    {
        for (int i = 0; i < 16; ++i)
            matrix[i] = values[i];
    }
    return matrix;
}

// Reads the saved entry and not the sheet, so a name without a saved entry gives null.
Texture* Material::GetTexture(FastPropertyName name)
{
    EnsureProperties();
    IlvarPropertySheet::TexEnvMap::const_iterator saved = m_SavedProperties.m_TexEnvs.find(name);
    return saved != m_SavedProperties.m_TexEnvs.end() ? saved->second.m_Texture.Deref() : nullptr;
}

Vector2f Material::GetTextureOffset(FastPropertyName name)
{
    EnsureProperties();
    const TexEnv* env = m_Properties->GetTexEnv(name);
    return env != nullptr ? Vector2f(env->GetOffsetX(), env->GetOffsetY()) : Vector2f(0, 0);
}

// An unknown name gives (1, 1), which leaves texture coordinates unscaled, as the (0, 0) of
// GetTextureOffset leaves them unshifted.
Vector2f Material::GetTextureScale(FastPropertyName name)
{
    EnsureProperties();
    const TexEnv* env = m_Properties->GetTexEnv(name);
    return env != nullptr ? Vector2f(env->GetScaleX(), env->GetScaleY()) : Vector2f(1, 1);
}

Vector2f Material::GetTexturePivot(FastPropertyName name)
{
    EnsureProperties();
    const TexEnv* env = m_Properties->GetTexEnv(name);
    return env != nullptr ? Vector2f(env->GetRotationCentreX(), env->GetRotationCentreY()) : Vector2f(0, 0);
}

// Replaces the saved maps outright, so entries the other material lacks disappear. The shader and
// the keywords remain this material's own.
void Material::CopyPropertiesFromMaterial(Material& other)
{
    m_SavedProperties.m_TexEnvs = other.m_SavedProperties.m_TexEnvs;
    m_SavedProperties.m_Floats = other.m_SavedProperties.m_Floats;
    m_SavedProperties.m_Colors = other.m_SavedProperties.m_Colors;
    ReleaseProperties();
    // GetProperties builds the other material's sheet if needed, which is why that parameter is
    // not const. The copy needs its own owner, so that changes are flagged on this material.
    m_Properties = new Quorsel::PropertySheet(other.GetProperties());
    m_Properties->SetOwner(&m_SheetOwner);
    m_SheetOwner.propertiesChanged = true;
    if ((m_RenderQueue & kCustomQueueFlag) == 0)
        m_RenderQueue = ShaderQueue(GetShader());
}

/*
 * Keeps a light's derived state in step with its serialized fields and transform, and hands it to
 * shaders and the device. Precompute picks the texture, keyword, final color and cone terms, then
 * updates the halo and flare; loading, transform changes and many setters call it. The world
 * matrix and position come from RefreshTransformData, which must run before whatever reads them.
 * The vertex light is a lazy copy that changes drop and GetVertexLightData refills.
 * EnterUpdateList joins the light, halo and flare managers, and LeaveUpdateList undoes that.
 */
#include "Runtime/Camera/Light.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/CameraTransform.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/Halo.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderQuality.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/ColorSpace.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>

namespace
{
// Type-tree meta flag of the fields an editor shows in its simple view.
const UInt32 kSimpleFieldMetaFlag = 0x800;
const float kMaxIntensity = 8.0f;
// The occlusion ray of a light's flare passes through layers 1 and 2.
const UInt32 kFlareIgnoreLayers = 6;
const float kPi = 3.14159265358979f;

// The serialized layer mask.
struct LightBitField
{
    UInt32 bits;
    static const char* GetTypeString() { return "BitField"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(bits, "m_Bits");
    }
};

// The index stays -1 if the lookup does not write one. The caller keeps the result in a static, so
// the lookup runs once.
int BuiltinVector(const char* name)
{
    int index = -1;
    IsVectorBuiltinParam(name, &index);
    return index;
}

int BuiltinMatrix(const char* name)
{
    int index = -1;
    IsMatrixBuiltinParam(name, &index);
    return index;
}

// Converts the color channels only; alpha passes through unchanged.
ColorRGBAf ToActiveColorSpace(const ColorRGBAf& color)
{
    if (GetActiveColorSpace() != kLinearColorSpace)
        return color;
    return ColorRGBAf(GammaToLinear(color.r), GammaToLinear(color.g), GammaToLinear(color.b), color.a);
}
} // namespace

template<class TransferFunction>
void ShadowSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Type, "m_Type", kSimpleFieldMetaFlag);
    transfer.Transfer(m_Resolution, "m_Resolution");
    transfer.Transfer(m_Strength, "m_Strength");
    transfer.Transfer(m_Bias, "m_Bias");
    transfer.Transfer(m_Softness, "m_Softness");
    transfer.Transfer(m_SoftnessFade, "m_SoftnessFade");
}

Light::Light(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    m_ListNode.owner = this;
    // These start values matter for area lights, whose position, direction and attenuation
    // FillVertexLight leaves untouched.
    m_VertexLight.position = Vector4f(0.0f, 0.0f, 0.0f, 1.0f);
    m_VertexLight.spotDirection = Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    m_VertexLight.color = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
    m_VertexLight.spotAngle = 0.0f;
    m_VertexLight.type = kLightDirectional;
}

Light::~Light()
{
    // A static call, so the light can leave its list even when there is no manager.
    LightManager::UnlinkLight(this);
}

template<class TransferFunction>
void Light::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Type, "m_Type", kSimpleFieldMetaFlag);
    transfer.Transfer(m_Color, "m_Color", kSimpleFieldMetaFlag);
    transfer.Transfer(m_Intensity, "m_Intensity");
    transfer.Transfer(m_Range, "m_Range", kSimpleFieldMetaFlag);
    transfer.Transfer(m_SpotAngle, "m_SpotAngle", kSimpleFieldMetaFlag);
    transfer.Transfer(m_CookieSize, "m_CookieSize");
    transfer.Transfer(m_Shadows, "m_Shadows");
    transfer.Transfer(m_Cookie, "m_Cookie");
    transfer.Transfer(m_DrawHalo, "m_DrawHalo", kSimpleFieldMetaFlag);
    transfer.Transfer(m_ActuallyLightmapped, "m_ActuallyLightmapped");
    // Pads the stream after the small fields above, so that m_Flare starts on an aligned boundary.
    // Reading and writing share this order of calls.
    transfer.Align();
    transfer.Transfer(m_Flare, "m_Flare");
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    // The mask goes through a temporary to get its nested BitField layout. The copy back serves
    // reading; on writing it changes nothing.
    LightBitField mask{m_CullingMask};
    transfer.Transfer(mask, "m_CullingMask");
    m_CullingMask = mask.bits;
    transfer.Transfer(m_Lightmapping, "m_Lightmapping");
}

IMPLEMENT_CLASS_WITH_INIT(Light, &Light::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(Light)

namespace
{
void LightTransformChanged(Object* receiver, int, MessageData& data)
{
    static_cast<Light*>(receiver)->OnTransformChanged(data.GetInt());
}
} // namespace

void Light::InitializeClass()
{
    // LightTransformChanged casts its receiver to Light without a check, so it must be registered
    // for lights only.
    GameObject::RegisterMessageHandler(ClassID(Light), kOnTransformChanged, &LightTransformChanged, kMessageParameterInt);
}

void Light::Reset()
{
    Super::Reset();
    m_Type = kLightPoint;
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_Intensity = 1.0f;
    m_Range = 10.0f;
    m_SpotAngle = 30.0f;
    m_CookieSize = 10.0f;
    m_Shadows = ShadowSettings();
    m_Cookie = PPtr<Texture>();
    m_DrawHalo = false;
    m_Flare = PPtr<Flare>();
    m_RenderMode = kLightRenderModeAuto;
    m_CullingMask = ~0u;
    m_Lightmapping = kLightmappingAuto;
    // Cotangent and inverse cosine of 15 degrees, half the default angle, the same values
    // Precompute would yield.
    m_CotanHalfSpotAngle = 3.7320508f;
    m_InvCosHalfSpotAngle = 1.0352762f;
}

void Light::CheckConsistency()
{
    Super::CheckConsistency();
    if (Texture* cookie = GetCookie())
    {
        const bool isCube = cookie->GetClassID() == ClassID(Cubemap);
        // Point lights need a cubemap and the other types must not have one. A mismatch drops the
        // cookie silently, while the square test below logs an error.
        if (m_Type == kLightPoint ? !isCube : isCube)
            m_Cookie = PPtr<Texture>();
        else if (m_Type == kLightSpot && cookie->GetDataWidth() != cookie->GetDataHeight())
        {
            ErrorStringObject("Spotlight cookies must be square (width and height must be equal)", GetInstanceID());
            m_Cookie = PPtr<Texture>();
        }
    }
    // A value that is not a finite number (read from a damaged file) would make every lit pixel
    // black or white: it takes the default, once reported.
    auto repair = [this](float& value, float defaultValue, const char* field) {
        if (std::isfinite(value))
            return;
        WarningStringObject(Format("Light %s is not a finite number; it is set to %g", field, double(defaultValue)), GetInstanceID());
        value = defaultValue;
    };
    // Must come before the limits below: std::clamp hands NaN back, and std::max(0, NaN) gives 0,
    // so a NaN range would end as 0 instead of 10.
    repair(m_Intensity, 1.0f, "intensity");
    repair(m_Range, 10.0f, "range");
    repair(m_SpotAngle, 30.0f, "spot angle");
    if (!std::isfinite(m_Color.r) || !std::isfinite(m_Color.g) || !std::isfinite(m_Color.b) || !std::isfinite(m_Color.a))
    {
        WarningStringObject("Light color is not a finite number; it is set to white", GetInstanceID());
        m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    }
    m_Range = std::max(0.0f, m_Range);
    // Keeps the half angle between 0.5 and 89.5 degrees, where neither the sine nor the cosine
    // that Precompute divides by is 0.
    m_SpotAngle = std::clamp(m_SpotAngle, 1.0f, 179.0f);
    m_CookieSize = std::max(0.0f, m_CookieSize);
    m_Shadows.m_Bias = std::clamp(m_Shadows.m_Bias, 0.0f, 1.0f);
    m_Shadows.m_Softness = std::clamp(m_Shadows.m_Softness, 1.0f, 8.0f);
    m_Shadows.m_SoftnessFade = std::clamp(m_Shadows.m_SoftnessFade, 0.1f, 5.0f);
}

void Light::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    GameObject* gameObject = GetGameObject();
    // With bit 0 of mode set, the transform and main light steps are left out, but the derived
    // values are still computed below.
    if ((mode & 1) == 0 && GetEnabled() && gameObject != nullptr && gameObject->IsActive())
    {
        RefreshTransformData();
        ReevaluateMainLight();
        UpdateHalo();
        UpdateFlare();
    }
    DropCachedVertexLight();
    // Comes after the transform refresh, since it places the halo and flare by the world position
    // and direction.
    Precompute();
}

void Light::EnterUpdateList()
{
    // Refreshed first, so that the manager, halo and flare get the current position.
    RefreshTransformData();
    if (LightManager* manager = GetLightManagerPtr())
        manager->AddLight(this);
    UpdateHalo();
    UpdateFlare();
}

// Can run twice: an unlinked light skips the list step, and the handles go back to their empty
// values, 0 for a halo and -1 for a flare.
void Light::LeaveUpdateList()
{
    if (IsLinked())
    {
        if (LightManager* manager = GetLightManagerPtr())
            manager->RemoveLight(this);
        else
            LightManager::UnlinkLight(this);
    }
    if (m_HaloHandle != 0)
        if (HaloManager* halos = GetHaloManagerPtr())
            halos->RemoveHalo(m_HaloHandle);
    m_HaloHandle = 0;
    if (m_FlareHandle != -1)
        GetFlareManager().RemoveFlare(m_FlareHandle);
    m_FlareHandle = -1;
}

void Light::OnTransformChanged(int)
{
    // Outside the manager the matrix and position stay as they were, because EnterUpdateList
    // refreshes them on joining. The vertex copy is dropped either way.
    if (IsAddedToManager())
    {
        RefreshTransformData();
        Precompute();
    }
    DropCachedVertexLight();
}

void Light::RefreshTransformData()
{
    GameObject* gameObject = GetGameObject();
    m_WorldToLocalMatrix = GetWorldToLocalNoScale(gameObject);
    m_WorldPosition = ::GetWorldPosition(gameObject);
    // The world-to-light matrix is a pure rotation-translation: its third row is the world forward.
    Vector3f forward(m_WorldToLocalMatrix.Get(2, 0), m_WorldToLocalMatrix.Get(2, 1), m_WorldToLocalMatrix.Get(2, 2));
    const float length = Magnitude(forward);
    // Brings the direction to unit length; one of 1e-6 or shorter falls back to +Z, which avoids a
    // division by zero.
    m_WorldForward = length > 1e-6f ? forward / length : Vector3f(0.0f, 0.0f, 1.0f);
    // The manager is told last, when matrix, position and direction are all new.
    if (LightManager* manager = GetLightManagerPtr())
        manager->LightChanged(this);
}

Vector3f Light::GetWorldForward() const
{
    return m_WorldForward;
}

void Light::ReevaluateMainLight()
{
    // Lets setters call this at any time, even while the light is not in the manager.
    if (!IsAddedToManager())
        return;
    if (LightManager* manager = GetLightManagerPtr())
        manager->UpdateMainLight(this);
}

// ---- Setters ----

void Light::SetType(int type)
{
    m_Type = type;
    DropCachedVertexLight();
    Precompute();
    ReevaluateMainLight();
}

void Light::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    DropCachedVertexLight();
    Precompute();
    ReevaluateMainLight();
}

void Light::SetIntensity(float intensity)
{
    // A clamp passes NaN: the intensity stays as it was.
    if (std::isnan(intensity))
        return;
    // Infinite values end at 0 or 8.
    m_Intensity = std::clamp(intensity, 0.0f, kMaxIntensity);
    DropCachedVertexLight();
    Precompute();
    ReevaluateMainLight();
}

void Light::SetRange(float range)
{
    // With 0 as the first argument, std::max turns NaN into 0 as well as a negative range.
    m_Range = std::max(0.0f, range);
    DropCachedVertexLight();
    Precompute();
}

void Light::SetSpotAngle(float angle)
{
    m_SpotAngle = angle;
    // Limits the angle to 1 to 179 degrees and replaces a non-finite one before Precompute takes
    // its sine and cosine.
    CheckConsistency();
    DropCachedVertexLight();
    Precompute();
}

void Light::SetShadows(int type)
{
    m_Shadows.m_Type = type;
    ReevaluateMainLight();
}

Texture* Light::GetCookie() const
{
    return m_Cookie;
}

void Light::SetCookie(Texture* cookie)
{
    const PPtr<Texture> reference(cookie);
    if (reference == m_Cookie)
        return;
    m_Cookie = reference;
    // May clear the cookie just set, for example a 2D texture on a point light; Precompute then
    // picks the default texture. The vertex light holds no cookie data, so its copy stays valid.
    CheckConsistency();
    Precompute();
}

Flare* Light::GetFlare() const
{
    return m_Flare;
}

void Light::SetFlare(Flare* flare)
{
    const PPtr<Flare> reference(flare);
    if (reference == m_Flare)
        return;
    m_Flare = reference;
    // An inactive or disabled light only stores the reference; EnterUpdateList adds the flare
    // later.
    if (IsActive() && GetEnabled())
        UpdateFlare();
}

void Light::SetDrawHalo(bool draw)
{
    m_DrawHalo = draw;
    // No activity test is needed here: UpdateHalo makes it, and removes the halo when draw is
    // false.
    UpdateHalo();
}

void Light::SetRenderMode(int mode)
{
    m_RenderMode = mode;
    DropCachedVertexLight();
}

Texture* Light::GetLightTexture() const
{
    return m_LightTexture;
}

// ---- Queries ----

int Light::GetShadowResolution() const
{
    // -1 means the light has no resolution of its own and follows the render quality.
    return m_Shadows.m_Resolution == -1 ? GetRenderQuality().shadowResolution : m_Shadows.m_Resolution;
}

bool Light::IsValidToRender() const
{
    // The limits keep out ranges near 0, by which ComputeLightMatrix and FillVertexLight divide.
    // Types other than spot and point pass.
    if (m_Type == kLightSpot)
        return m_Range >= 0.001f && m_SpotAngle >= 0.001f;
    if (m_Type == kLightPoint)
        return m_Range >= 1e-8f;
    return true;
}

float Light::AttenuateSquaredDistance(float squaredDistance) const
{
    // The same curve as quadAtten in FillVertexLight. It gives 1 / 26, about 0.04, at full range
    // and 1 / 7.25, about 0.14, at half range, so it does not reach 0 at the range.
    return 1.0f / (1.0f + 25.0f * squaredDistance / (m_Range * m_Range));
}

// ---- Derived values ----

void Light::Precompute()
{
    Texture* cookie = GetCookie();
    switch (m_Type)
    {
    case kLightPoint:
        // Without a cookie a point light uses the built-in attenuation texture, and the keyword
        // tells the two cases apart.
        m_LightTexture = cookie != nullptr ? cookie : static_cast<Texture*>(GetAttenuationTexture());
        m_LightTextureKind = kLightTexturePoint;
        m_LightKeyword = cookie != nullptr ? kLightKeywordPointCookie : kLightKeywordPoint;
        break;
    case kLightDirectional:
        m_LightTexture = cookie;
        m_LightTextureKind = cookie != nullptr ? kLightTextureDirectionalCookie : kLightTextureNone;
        m_LightKeyword = cookie != nullptr ? kLightKeywordDirectionalCookie : kLightKeywordDirectional;
        break;
    case kLightSpot:
    {
        Texture* texture = cookie;
        if (texture == nullptr)
        {
            // The render settings' spot cookie is the fallback. Without render settings the
            // texture stays null, and the kind and keyword are the same in either case.
            RenderSettings* settings = GetRenderSettingsPtr();
            texture = settings != nullptr ? settings->GetSpotCookie() : nullptr;
        }
        m_LightTexture = texture;
        m_LightTextureKind = kLightTextureSpot;
        m_LightKeyword = kLightKeywordSpot;
        break;
    }
    // Other types, such as area lights, keep the texture, kind and keyword they had.
    default:
        break;
    }

    const ColorRGBAf color = ToActiveColorSpace(m_Color);
    // The intensity is applied after the conversion, because the gamma curve is not linear and
    // scaling first would give another color.
    m_FinalColor = color * m_Intensity;

    // Half the cone angle in radians: 30 degrees gives 0.2618, with cotangent 3.732 and inverse
    // cosine 1.035.
    const float halfAngle = m_SpotAngle * 0.5f / 360.0f * 2.0f * kPi;
    m_CotanHalfSpotAngle = std::cos(halfAngle) / std::sin(halfAngle);
    m_InvCosHalfSpotAngle = 1.0f / std::cos(halfAngle);

    UpdateHalo();
    UpdateFlare();
}

void Light::UpdateHalo()
{
    HaloManager* halos = GetHaloManagerPtr();
    GameObject* gameObject = GetGameObject();
    // One test decides both ways: the halo is created on first use and updated, or else removed.
    // This lets callers run it after any change.
    if (m_DrawHalo && gameObject != nullptr && gameObject->IsActive() && GetEnabled() && halos != nullptr)
    {
        if (m_HaloHandle == 0)
            m_HaloHandle = halos->AddHalo();
        // Still 0 means no halo was added; the next call tries again.
        if (m_HaloHandle == 0)
            return;
        const RenderSettings* settings = GetRenderSettingsPtr();
        const float strength = settings != nullptr ? settings->GetHaloStrength() : 0.5f;
        // Built from m_Color, not m_FinalColor, so the intensity is multiplied in here and no
        // color space conversion takes place.
        const ColorRGBAf color = m_Color * (strength * m_Intensity * m_Color.a);
        halos->UpdateHalo(m_HaloHandle, GetWorldPosition(), ColorRGBA32(color), strength * m_Range, 1u << gameObject->GetLayer());
        return;
    }
    if (m_HaloHandle != 0 && halos != nullptr)
        halos->RemoveHalo(m_HaloHandle);
    m_HaloHandle = 0;
}

void Light::UpdateFlare()
{
    GameObject* gameObject = GetGameObject();
    Flare* flare = m_Flare;
    if (flare != nullptr && gameObject != nullptr && gameObject->IsActive() && GetEnabled())
    {
        FlareManager& flares = GetFlareManager();
        if (m_FlareHandle == -1)
            m_FlareHandle = flares.AddFlare();
        const RenderSettings* settings = GetRenderSettingsPtr();
        const float strength = settings != nullptr ? settings->GetFlareStrength() : 1.0f;
        const bool directional = m_Type == kLightDirectional;
        // A directional light passes its direction in place of a position, and the flag tells the
        // flare manager which one it gets.
        const Vector3f position = directional ? GetWorldForward() : GetWorldPosition();
        flares.UpdateFlare(m_FlareHandle, flare, position, directional, strength, m_Color, 1u << gameObject->GetLayer(), kFlareIgnoreLayers);
        return;
    }
    if (m_FlareHandle != -1)
        GetFlareManager().RemoveFlare(m_FlareHandle);
    m_FlareHandle = -1;
}

void Light::FillVertexLight()
{
    GfxVertexLight& data = m_VertexLight;
    const Vector3f forward = GetWorldForward();
    switch (m_Type)
    {
    case kLightSpot:
        data.position = Vector4f(m_WorldPosition.x, m_WorldPosition.y, m_WorldPosition.z, 1.0f);
        data.spotDirection = Vector4f(forward.x, forward.y, forward.z, 0.0f);
        // Range 10 gives 0.25, so at distance 10 the attenuation is 1 / (1 + 0.25 * 100) = 1 / 26.
        data.quadAtten = 25.0f / (m_Range * m_Range);
        data.spotAngle = m_SpotAngle;
        break;
    case kLightPoint:
        data.position = Vector4f(m_WorldPosition.x, m_WorldPosition.y, m_WorldPosition.z, 1.0f);
        data.spotDirection = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
        data.quadAtten = 25.0f / (m_Range * m_Range);
        data.spotAngle = -1.0f;
        break;
    case kLightDirectional:
        // w is 0 for a direction and 1 for a position, as usual in homogeneous coordinates.
        // Distance plays no part here, hence the zero attenuation.
        data.position = Vector4f(forward.x, forward.y, forward.z, 0.0f);
        data.spotDirection = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
        data.quadAtten = 0.0f;
        data.spotAngle = -1.0f;
        break;
    // Position and attenuation stay as they were, but color, range and type are still set below.
    case kLightArea:
        break;
    default:
        ErrorStringObject("Unsupported light type", GetInstanceID());
        break;
    }
    data.color = m_FinalColor;
    data.range = m_Range;
    data.type = m_Type;
    // Set after an unsupported type too, so the error is logged once per refill and not on each
    // read.
    m_VertexLightValid = true;
}

const GfxVertexLight& Light::GetVertexLightData()
{
    if (!m_VertexLightValid)
        FillVertexLight();
    // A reference to the member: its contents change when a later call refills it.
    return m_VertexLight;
}

// ---- Shader and device set-up ----

void Light::SetLightKeyword() const
{
    // All light keywords go off first, so only this light's one is on, whatever the previous light
    // used.
    for (int i = 0; i < kLightKeywordCount; ++i)
        gShaderKeywords.Disable(i);
    gShaderKeywords.Enable(m_LightKeyword);
}

void Light::SetLightColorAndTexture(float fade) const
{
    static const int kLightColor0 = BuiltinVector("_LightColor0");
    const ColorRGBAf c = m_FinalColor * fade;
    GetGfxDevice().GetBuiltinParamValues().SetVectorParam(kLightColor0, Vector4f(c.r, c.g, c.b, c.a));
    // A light without a texture, such as a directional one with no cookie, leaves the global as it
    // was.
    if (Texture* texture = GetLightTexture())
    {
        if (Quorsel::PropertySheet* globals = GetGlobalProperties())
            globals->SetTexture(FastPropertyName("_LightTexture0"), texture);
    }
}

void Light::ComputeLightMatrix() const
{
    static const int kLightMatrix0 = BuiltinMatrix("_LightMatrix0");
    Matrix4x4f projection;
    switch (m_LightTextureKind)
    {
    case kLightTextureDirectionalCookie:
    {
        // Puts the light's axis at 0.5: with size 10, light-space -5 maps to 0 and 5 to 1, and z
        // is flattened. Size 0 gives scale 0, so every point lands on the cookie's centre.
        const float s = m_CookieSize > 0.0f ? 1.0f / m_CookieSize : 0.0f;
        Matrix4x4f translate;
        translate.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
        Matrix4x4f scale;
        scale.SetScale(Vector3f(s, s, 0.0f));
        projection = translate * scale;
        break;
    }
    case kLightTexturePoint:
    {
        // The transformed vector's length is distance over range: 1 at the edge of the light.
        const float s = 1.0f / m_Range;
        projection.SetScale(Vector3f(s, s, s));
        break;
    }
    case kLightTextureSpot:
    {
        const float s = 1.0f / m_Range;
        Matrix4x4f scale;
        scale.SetScale(Vector3f(s, s, s));
        // w' = 2 tan(h) z: the cookie spans the cone at every depth.
        Matrix4x4f perspective = Matrix4x4f::identity;
        // For a 90 degree cone the cotangent is 1 and w' = 2z, so a point on the edge, x = z, gets
        // x / w' = 0.5.
        perspective.Get(3, 2) = 2.0f / m_CotanHalfSpotAngle;
        perspective.Get(3, 3) = 0.0f;
        projection = perspective * scale;
        break;
    }
    default:
        return;
    }
    // Works from right to left: world to light space first, then the projection.
    GetGfxDevice().GetBuiltinParamValues().SetMatrixParam(kLightMatrix0, projection * m_WorldToLocalMatrix);
}

void Light::SetupVertexLight(int index)
{
    GetGfxDevice().SetLight(index, GetVertexLightData());
}

void SetupVertexLightsFromList(const std::vector<Light*>& lights)
{
    GfxDevice& device = GetGfxDevice();
    device.SetAmbient(GetAmbientForShading() * 0.5f);
    int count = 0;
    for (Light* light : lights)
    {
        // Null entries take no index, so the device lights are numbered 0 to count - 1 without
        // gaps.
        if (light != nullptr)
            light->SetupVertexLight(count++);
    }
    device.DisableLights(count);
}

void SetLightScissorRect(const Rectf& lightRect, const int viewport[4], bool noOffset)
{
    // lightRect is in fractions of the viewport: x 0.25 with width 800 and origin 100 gives 300,
    // or 200 with noOffset.
    const float offsetX = noOffset ? 0.0f : float(viewport[0]);
    const float offsetY = noOffset ? 0.0f : float(viewport[1]);
    const float x = lightRect.x * float(viewport[2]) + offsetX;
    const float y = lightRect.y * float(viewport[3]) + offsetY;
    const float width = lightRect.width * float(viewport[2]);
    const float height = lightRect.height * float(viewport[3]);
    // Both OpenGL ES devices share the bottom-left origin of the viewport: no flip is needed.
    const int rect[4] = {int(std::floor(x + 0.5f)), int(std::floor(y + 0.5f)), int(width + 0.5f), int(height + 0.5f)};
    // The floor rounds negative positions to the nearest pixel, where a plain cast would go toward
    // zero: -1.7 gives -2. A negative size becomes an empty rectangle.
    GetGfxDevice().SetScissorRect(rect[0], rect[1], std::max(rect[2], 0), std::max(rect[3], 0));
}

void SetOrDisableLightScissor(int mode, const int rect[4])
{
    // Any mode other than 1 turns the scissor off without reading rect.
    if (mode == 1)
        GetGfxDevice().SetScissorRect(rect[0], rect[1], rect[2], rect[3]);
    else
        GetGfxDevice().DisableScissor();
}

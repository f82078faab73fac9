#pragma once
// The light component (class 108): the serialized description of one light and, beside it, the
// derived values the render loops read many times per frame (world-to-light matrix, final colour,
// light texture and keyword, spot constants, the vertex-light record and the screen rectangle).
// While enabled and active it is linked into the light manager's list. Main thread only.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

#include <vector>

class Flare;
class Light;
class Texture;

// m_Type; area lights are stored but never lit at run time.
const int kLightArea = 3;

enum LightRenderMode
{
    kLightRenderModeAuto = 0,
    kLightRenderModeImportant = 1,
    kLightRenderModeNotImportant = 2,
};

enum LightmappingMode
{
    kLightmappingRealtimeOnly = 0,
    kLightmappingAuto = 1,
    kLightmappingBakedOnly = 2,
};

enum LightTextureKind
{
    kLightTextureSpot = 0,
    kLightTexturePoint = 1,
    kLightTextureDirectionalCookie = 2,
    kLightTextureNone = 3,
};

// Keyword indices: the first five entries of the global keyword table.
enum LightKeyword
{
    kLightKeywordSpot = 0,
    kLightKeywordDirectional = 1,
    kLightKeywordDirectionalCookie = 2,
    kLightKeywordPoint = 3,
    kLightKeywordPointCookie = 4,
    kLightKeywordCount = 5,
};

enum LightShadowType
{
    kShadowNone = 0,
    kShadowHard = 1,
    kShadowSoft = 2,
};

struct ShadowSettings
{
    int m_Type = kShadowNone;
    int m_Resolution = -1; // -1: the quality level's
    float m_Strength = 1.0f;
    float m_Bias = 0.05f;
    float m_Softness = 4.0f;
    float m_SoftnessFade = 1.0f;

    static const char* GetTypeString() { return "ShadowSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A link of the light manager's circular list; the manager's own node (owner null) is the sentinel.
struct LightListNode
{
    LightListNode* prev = nullptr;
    LightListNode* next = nullptr;
    Light* owner = nullptr;
};

class Light : public Behaviour
{
    REGISTER_DERIVED_CLASS(Light, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    Light(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Light() override;

    void Reset() override;
    void CheckConsistency() override;
    void CompleteLoad(int mode) override;
    void EnterUpdateList() override;
    void LeaveUpdateList() override;
    static void InitializeClass();

    // ---- Serialized values and their setters ----
    int GetType() const { return m_Type; }
    void SetType(int type);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color);
    float GetIntensity() const { return m_Intensity; }
    // Kept in [0, 8].
    void SetIntensity(float intensity);
    float GetRange() const { return m_Range; }
    void SetRange(float range);
    float GetSpotAngle() const { return m_SpotAngle; } // full cone, degrees
    void SetSpotAngle(float angle);
    float GetCookieSize() const { return m_CookieSize; }
    void SetCookieSize(float size) { m_CookieSize = size; }
    const ShadowSettings& GetShadowSettings() const { return m_Shadows; }
    int GetShadows() const { return m_Shadows.m_Type; }
    void SetShadows(int type);
    void SetShadowStrength(float value) { m_Shadows.m_Strength = value; }
    void SetShadowBias(float value) { m_Shadows.m_Bias = value; }
    void SetShadowSoftness(float value) { m_Shadows.m_Softness = value; }
    void SetShadowSoftnessFade(float value) { m_Shadows.m_SoftnessFade = value; }
    void SetShadowResolution(int value) { m_Shadows.m_Resolution = value; }
    Texture* GetCookie() const;
    bool HasCookie() const { return GetCookie() != nullptr; }
    void SetCookie(Texture* cookie);
    Flare* GetFlare() const;
    void SetFlare(Flare* flare);
    bool GetDrawHalo() const { return m_DrawHalo; }
    void SetDrawHalo(bool draw);
    bool GetActuallyLightmapped() const { return m_ActuallyLightmapped; }
    void SetActuallyLightmapped(bool value) { m_ActuallyLightmapped = value; }
    int GetRenderMode() const { return m_RenderMode; }
    void SetRenderMode(int mode);
    UInt32 GetCullingMask() const { return m_CullingMask; }
    void SetCullingMask(UInt32 mask) { m_CullingMask = mask; }
    int GetLightmappingMode() const { return m_Lightmapping; }
    void SetLightmappingMode(int mode) { m_Lightmapping = mode; }

    // ---- Derived values ----
    const Matrix4x4f& GetWorldToLocalMatrix() const { return m_WorldToLocalMatrix; }
    const Vector3f& GetWorldPosition() const { return m_WorldPosition; }
    // World forward (local +Z, rotation only) and the direction towards a directional light (-Z).
    Vector3f GetWorldForward() const;
    const ColorRGBAf& GetFinalColor() const { return m_FinalColor; }
    float GetCotanHalfSpotAngle() const { return m_CotanHalfSpotAngle; }
    float GetInvCosHalfSpotAngle() const { return m_InvCosHalfSpotAngle; }
    int GetLightTextureKind() const { return m_LightTextureKind; }
    int GetLightKeyword() const { return m_LightKeyword; }
    // The light texture Precompute chose; null for none.
    Texture* GetLightTexture() const;
    // Normalized viewport units, written by the light manager for the current camera.
    const Rectf& GetScreenRect() const { return m_ScreenRect; }
    void SetScreenRect(const Rectf& rect) { m_ScreenRect = rect; }
    int GetHaloHandle() const { return m_HaloHandle; }
    int GetFlareHandle() const { return m_FlareHandle; }

    // The light's own resolution, or the quality level's when it says -1.
    int GetShadowResolution() const;
    bool IsValidToRender() const;
    float AttenuateSquaredDistance(float squaredDistance) const;

    void Precompute();
    void UpdateHalo();
    void UpdateFlare();

    // ---- Shader and device set-up ----
    // Bits 0-4 of the global keyword set: only this light's.
    void SetLightKeyword() const;
    // "_LightColor0" = final colour x fade; the light texture into "_LightTexture0".
    void SetLightColorAndTexture(float fade) const;
    // "_LightMatrix0"; nothing for a light without light texture.
    void ComputeLightMatrix() const;
    // Fills the cached record when needed and hands it to the device as vertex light `index`.
    void SetupVertexLight(int index);
    const GfxVertexLight& GetVertexLightData();

    void OnTransformChanged(int mask);

    // The light manager's intrusive list links; null while unlinked.
    LightListNode m_ListNode;
    bool IsLinked() const { return m_ListNode.next != nullptr; }

private:
    void RefreshTransformData();
    void FillVertexLight();
    void ReevaluateMainLight();
    void DropCachedVertexLight() { m_VertexLightValid = false; }

    int m_Type = kLightPoint;
    ColorRGBAf m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    float m_Intensity = 1.0f;
    float m_Range = 10.0f;
    float m_SpotAngle = 30.0f;
    float m_CookieSize = 10.0f;
    ShadowSettings m_Shadows;
    PPtr<Texture> m_Cookie;
    bool m_DrawHalo = false;
    bool m_ActuallyLightmapped = false;
    PPtr<Flare> m_Flare;
    int m_RenderMode = kLightRenderModeAuto;
    UInt32 m_CullingMask = ~0u;
    int m_Lightmapping = kLightmappingAuto;

    Matrix4x4f m_WorldToLocalMatrix = Matrix4x4f::identity;
    Vector3f m_WorldPosition;
    Vector3f m_WorldForward = Vector3f(0.0f, 0.0f, 1.0f);
    ColorRGBAf m_FinalColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    // cot and 1/cos of half of 30 degrees until the first Precompute.
    float m_CotanHalfSpotAngle = 3.7320508f;
    float m_InvCosHalfSpotAngle = 1.0352762f;
    PPtr<Texture> m_LightTexture;
    int m_LightTextureKind = kLightTextureNone;
    int m_LightKeyword = kLightKeywordDirectional;
    int m_HaloHandle = 0;
    int m_FlareHandle = -1;
    GfxVertexLight m_VertexLight;
    bool m_VertexLightValid = false;
    Rectf m_ScreenRect{0.0f, 0.0f, 0.0f, 0.0f};
};

int RegisterClass_Light();

// "IlvarEngine.Graphics::SetupVertexLights": device ambient from the render settings, one vertex
// light per non-null entry in order, the rest off.
void SetupVertexLightsFromList(const std::vector<Light*>& lights);

// Scissoring of per-pixel light passes. The rectangle is the light's screen rectangle, the viewport
// in pixels (x, y, width, height); with noOffset the viewport's x and y are left out.
void SetLightScissorRect(const Rectf& lightRect, const int viewport[4], bool noOffset);
// mode 1 sets the given pixel rectangle, anything else disables scissoring.
void SetOrDisableLightScissor(int mode, const int rect[4]);

#pragma once
// The registry of the lights that take part in real-time lighting. Per camera it culls them into
// the culled light array; per object it sorts them by importance and builds the record the forward
// or vertex-lit loop consumes; per draw it writes the shader values a pass needs. It also tracks the
// brightest directional light of the scene (the main light). Main thread only.

#include "Runtime/Camera/Light.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Matrix4x4.h"

#include <vector>

class BaseRenderer;
struct ShadowCullData;
struct VisibleItem;

// One light that survived the per-camera culling.
struct CulledLight
{
    Light* light = nullptr;
    UInt8 shadowsInView = 0;
    UInt8 visible = 0;
    // Along the view direction from the camera to the light volume's nearest point; -infinity for
    // directional lights.
    float nearDepth = 0.0f;
    // World box of the light volume (infinite extents for directional lights).
    Vector3f boundsCenter;
    Vector3f boundsExtents;
};

// One entry of an object's sorted light list.
struct LightImportance
{
    Light* light = nullptr;
    float importance = 0.0f;
    UInt8 visible = 0;
};

// The per-object record of the forward loop; (pixel + vertex count) light references follow the
// header directly in the same byte buffer, the pixel lights first.
struct ForwardLightsBlock
{
    float sh[27]; // 9 coefficients as r, g, b each, coefficient-major
    Light* mainLight;
    int pixelLightCount;
    int vertexLightCount;
    float lastPixelLightFade;
    float lastVertexLightFade;

    Light* const* GetLights() const { return reinterpret_cast<Light* const*>(this + 1); }
    Light** GetLights() { return reinterpret_cast<Light**>(this + 1); }
    int GetLightCount() const { return pixelLightCount + vertexLightCount; }
    // Bytes of the header and its references.
    size_t GetSize() const { return sizeof(ForwardLightsBlock) + size_t(GetLightCount()) * sizeof(Light*); }
};
// The references follow a header of pointer alignment; blocks start 8-byte aligned in the buffer.
static_assert(sizeof(ForwardLightsBlock) == 136 && alignof(ForwardLightsBlock) == 8, "forward lights block header");

// Render-mode bias of the importance of automatic, important and not important lights.
const float kLightImportantBias = 1000.0f;

class LightManager
{
public:
    LightManager();
    ~LightManager();
    LightManager(const LightManager&) = delete;
    LightManager& operator=(const LightManager&) = delete;

    // Links at the tail (unlinking first), then offers the light as main light.
    void AddLight(Light* light);
    // Unlinks; re-selects the main light when this was it.
    void RemoveLight(Light* light);
    // Unlinks without main-light re-selection (destruction).
    static void UnlinkLight(Light* light);
    void UpdateMainLight(Light* light);
    void RecomputeMainLight();
    Light* GetMainLight() const { return m_MainLight; }
    float GetMainLightScore() const { return m_MainLightScore; }
    // Called when a light's transform data was refreshed; nothing here.
    void LightChanged(Light*) {}

    // The linked lights in list order.
    std::vector<Light*> GetLights() const;
    // The linked lights of a type whose culling mask has the layer ("Light.GetLights").
    std::vector<Light*> GetLights(int type, int layer) const;
    bool IsEmpty() const { return m_Head.next == &m_Head; }

    // Bracket one camera's rendering: culls the lights into the culled array, and frees it.
    void BeginCulling(const ShadowCullData& cullData);
    void EndCulling();
    bool IsCullingActive() const { return m_CullingActive; }
    bool AreResultsReady() const { return m_ResultsReady; }
    const std::vector<CulledLight>& GetCulledLights() const { return m_CulledLights; }
    void CullLights(const ShadowCullData& cullData);

    // Appends the object's sorted LightImportance entries to scratch; answers their count.
    int SortLightsForObject(const AABB& worldAABB, const AABB& localAABB, const Matrix4x4f& worldMatrix, float invScale, UInt32 layerMask,
                            bool skipAutoBaked, std::vector<UInt8>& scratch) const;
    // Appends one ForwardLightsBlock to out (8-byte aligned) and answers its offset there; scratch is
    // left at the size it had.
    size_t BuildForwardLightsBlock(const VisibleItem& node, bool lightmapped, bool dualLightmaps, bool vertexOnly, int pixelLightQuota,
                                   bool noPixelLights, const ColorRGBAf& ambient, std::vector<UInt8>& out, std::vector<UInt8>& scratch) const;
    // Appends an int count n, then n light references; answers the offset of the count.
    size_t BuildVertexLitLightList(const VisibleItem& node, bool lightmapped, std::vector<UInt8>& out, std::vector<UInt8>& scratch) const;

private:
    // The sentinel of the circular list (owner null).
    LightListNode m_Head;
    Light* m_MainLight = nullptr;
    float m_MainLightScore = 0.0f;
    std::vector<CulledLight> m_CulledLights;
    bool m_CullingActive = false;
    bool m_ResultsReady = false;
};

// Null before the render settings class started up.
LightManager* GetLightManagerPtr();
// Makes the manager when it does not exist yet.
LightManager& GetLightManager();
void CreateLightManager();
void DestroyLightManager();

// The seven spherical-harmonics vectors "ilvar_SHAr" .. "ilvar_SHC" from 27 coefficients.
void SetSHConstants(const float sh[27]);
// Global values of a forward base pass: coefficients, vertex lights, main light.
void SetupForwardBaseLights(const ForwardLightsBlock& block);
// Global values of one forward add pass.
void SetupForwardAddLight(Light* light, float fade);
// The device's vertex lights for the vertex-lit loop; the rest off.
void SetupVertexLights(int count, Light* const* lights);
// Adds one light at weight w to the coefficients of an object.
void AddLightToSH(float weight, const VisibleItem& node, const Light& light, float sh[27]);
// Reads a list BuildVertexLitLightList appended at offset: its count, and the references.
int ReadVertexLitLightList(const std::vector<UInt8>& buffer, size_t offset, Light* const** outLights);

// Whether the renderer's baked light comes from the light probes (a scene renderer using them, with
// tetrahedra to look them up in).
bool ProbeLitRenderer(const BaseRenderer* renderer);

#pragma once
// A camera's image filters: the behaviours whose "OnRenderImage" processes the camera's image, in an
// opaque list (run between the opaque and the transparent range) and a final list (run after the
// camera), the intermediate textures the camera draws into (from the temporary render-texture pool),
// and the ping-pong chain that runs each list. Also the full-screen blits filters and scripts use.
// Main thread only.

#include "Runtime/Mono/ScriptComponentHooks.h"
#include "Runtime/Math/Vector2.h"

#include <vector>

class Material;
class RenderTexture;
class Texture;
class Shader;

class ImageFilters
{
public:
    ImageFilters() = default;
    ~ImageFilters();
    ImageFilters(const ImageFilters&) = delete;
    ImageFilters& operator=(const ImageFilters&) = delete;

    // The opaque flag picks the list; the entry goes after the last entry whose component comes at
    // or before the new one on the game object.
    void AddImageFilter(const ImageFilter& filter);
    // Every entry of both lists with that component and callback.
    void RemoveImageFilter(Object* component, ImageFilter::Callback* callback);

    bool HasFilters() const { return !m_Opaque.empty() || !m_Final.empty(); }
    const std::vector<ImageFilter>& GetOpaqueFilters() const { return m_Opaque; }
    const std::vector<ImageFilter>& GetFinalFilters() const { return m_Final; }

    // Before the camera draws: the intermediate targets (nothing without filters unless forced).
    // Without usable render textures the error is logged once per run and nothing is allocated.
    void Prepare(bool force, bool hdr);
    // The texture the final pass reads: the second target when the opaque filters wrote it, else the
    // first target.
    RenderTexture* GetTargetTexture(bool usesTarget, bool intoTarget) const;
    RenderTexture* GetFirstTarget() const { return m_FirstTarget; }
    RenderTexture* GetSecondTarget() const { return m_SecondTarget; }
    RenderTexture* GetCurrentTarget() const { return m_CurrentTarget; }
    // Runs the opaque or the final list into the destination (null: the screen).
    void DoRender(RenderTexture* destination, bool usesTarget, bool opaquePass, bool intoTarget, bool hdr);
    // Gives both intermediate targets back to the pool.
    void ReleaseTargets();

private:
    std::vector<ImageFilter> m_Opaque;
    std::vector<ImageFilter> m_Final;
    RenderTexture* m_FirstTarget = nullptr;
    RenderTexture* m_SecondTarget = nullptr;
    RenderTexture* m_CurrentTarget = nullptr;
};

// Whether render textures can serve image filters (render textures usable, non-power-of-two ones
// supported).
bool CanUseImageFilters();
// Allows the "can't use image filters" error to be logged again (a new run).
void ResetImageFilterErrorForTests();

namespace Graphics
{
// Copies the source into the destination (null: the screen) with the "Hidden/BlitCopy" material.
void Blit(Texture* source, RenderTexture* destination);
// Draws a full-target quad with the material: every pass for -1, else the one pass; with setTarget
// the destination is bound first. An invalid pass logs and draws nothing.
void BlitMaterial(Texture* source, RenderTexture* destination, Material* material, int pass, bool setTarget);
// One texture coordinate set per tap offset (in source texels), for every pass of the material.
void BlitMultiTap(Texture* source, RenderTexture* destination, Material* material, const Vector2f* offsets, int count);
} // namespace Graphics

// Binds the destination for a blit: inside a filter call, the chain's final destination of the
// current source's size is bound with the source's depth surface.
void SetBlitTarget(RenderTexture* destination);
// The quad of the blits: unit square at depth 0.1, colour white, v reversed when flipped.
void DrawBlitQuad(bool flipped);
// The copy material ("Hidden/BlitCopy" found by name on first use; null when no such shader).
Material* GetBlitCopyMaterial();
// Uses this shader for the copy material instead of the lookup (null: look up again).
void SetBlitCopyShader(Shader* shader);

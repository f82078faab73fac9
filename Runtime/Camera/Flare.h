#pragma once
// Lens flares: screen-aligned sprite chains drawn over a camera's image for bright sources. The
// Flare asset (class 121) is the chain: an atlas texture cut by a fixed layout and its elements, each
// an image on the line from the source through the view centre. Sources (LensFlare components,
// class 123, and lights with a flare) keep an entry in the global flare manager, which fades each
// entry per camera (FlareLayer, class 124) by a physics ray and the view, and draws them after the
// camera's scene. Main thread only.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

#include <map>
#include <vector>

class Camera;
class ChannelAssigns;
class Material;
class Texture;

struct FlareElement
{
    UInt32 m_ImageIndex = 0;
    float m_Position = 0.0f;
    float m_Size = 0.5f;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 0.0f};
    bool m_UseLightColor = true;
    bool m_Rotate = false;
    bool m_Zoom = true;
    bool m_Fade = true;

    static const char* GetTypeString() { return "FlareElement"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class Flare : public NamedObject
{
    REGISTER_DERIVED_CLASS(Flare, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Flare(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    void Reset() override;
    // Marks the half texel stale.
    void CompleteLoad(int mode) override;

    std::vector<FlareElement>& GetElements() { return m_Elements; }
    const std::vector<FlareElement>& GetElements() const { return m_Elements; }
    Texture* GetTexture() const;
    void SetTexture(Texture* texture);
    int GetTextureLayout() const { return m_TextureLayout; }
    void SetTextureLayout(int layout) { m_TextureLayout = layout; }
    bool GetUseFog() const { return m_UseFog; }
    void SetUseFog(bool useFog) { m_UseFog = useFog; }

    // 0.5 / texture size, recomputed when stale; (0, 0) without a texture.
    Vector2f GetHalfTexel();
    // The atlas cell [uMin, uMax] x [vMin, vMax] of an image for the layout and half texel.
    static void GetImageCell(int layout, UInt32 image, const Vector2f& halfTexel, float& uMin, float& uMax, float& vMin, float& vMax);

private:
    std::vector<FlareElement> m_Elements;
    PPtr<Texture> m_FlareTexture;
    int m_TextureLayout = 0;
    bool m_UseFog = true;
    Vector2f m_HalfTexel{-1.0f, -1.0f};
};

int RegisterClass_Flare();

class FlareManager
{
public:
    struct Entry
    {
        ColorRGBAf color{0.0f, 0.0f, 0.0f, 0.0f};
        Vector3f position{0.0f, 0.0f, 0.0f};
        int flare = 0;
        UInt32 layerBit = 0xFFFFFFFFu;
        UInt32 ignoreMask = 0xFFFFFFFFu;
        float brightness = 0.0f;
        bool directional = false;
        bool used = true;
    };

    // The first free entry, else a new one; its brightness is 0 for every camera.
    int AddFlare();
    void UpdateFlare(int handle, Flare* flare, const Vector3f& position, bool directional, float brightness, const ColorRGBAf& color,
                     UInt32 layerBit, UInt32 ignoreMask);
    void RemoveFlare(int handle);
    void AddCamera(Camera& camera);
    void RemoveCamera(Camera& camera);

    // The fades of the current camera, then its flares over its image.
    void RenderFlares();
    // Moves the current camera's brightness of each entry toward its visibility.
    void UpdateVisibility(Camera& camera);

    const std::vector<Entry>& GetEntries() const { return m_Flares; }
    // The camera's brightness per entry; null when it has no flare layer.
    const std::vector<float>* GetBrightness(const Camera& camera) const;

private:
    void DrawFlare(Flare& flare, const Vector3f& P, float brightness, const Entry& entry, const ChannelAssigns& channels);

    std::vector<Entry> m_Flares;
    std::map<const Camera*, std::vector<float>> m_Cameras;
};

// Made on first use, together with the flare material.
FlareManager& GetFlareManager();
// The material from "Internal-Flare.shader" (hide flags 13); looked up again while missing.
Material* GetFlareMaterial();
// Drops the material and the manager's state (tests).
void ResetFlareManager();

class LensFlare : public Behaviour
{
    REGISTER_DERIVED_CLASS(LensFlare, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    LensFlare(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    static void InitializeClass();
    void Reset() override;
    void CompleteLoad(int mode) override;
    void EnterUpdateList() override;
    void LeaveUpdateList() override;
    void UpdateFlareData();

    Flare* GetFlare() const;
    void SetFlare(Flare* flare);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color);
    float GetBrightness() const { return m_Brightness; }
    void SetBrightness(float brightness);
    UInt32 GetIgnoreLayers() const { return m_IgnoreLayers; }
    void SetIgnoreLayers(UInt32 layers) { m_IgnoreLayers = layers; UpdateFlareData(); }
    bool GetDirectional() const { return m_Directional; }
    void SetDirectional(bool directional) { m_Directional = directional; UpdateFlareData(); }
    int GetHandle() const { return m_Handle; }

private:
    static void TransformChangedMessage(Object* receiver, int, MessageData& data);

    PPtr<Flare> m_Flare;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 0.0f};
    float m_Brightness = 1.0f;
    UInt32 m_IgnoreLayers = 6;
    int m_Handle = -1;
    bool m_Directional = false;
};

int RegisterClass_LensFlare();

class FlareLayer : public Behaviour
{
    REGISTER_DERIVED_CLASS(FlareLayer, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    FlareLayer(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    void EnterUpdateList() override;
    void LeaveUpdateList() override;
};

int RegisterClass_FlareLayer();

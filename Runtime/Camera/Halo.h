#pragma once
// Halos: soft glowing discs facing the camera around a point. Halo components and lights with their
// halo on keep one entry each in the scene's halo manager (class 127, manager slot 19), which draws
// every entry in one strip of the device's dynamic buffer as the renderable of render queue 3000.
// HaloLayer (class 125) is a camera component without behaviour. Main thread only.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

#include <vector>

class Material;

// At most this many halos are drawn (21 vertices each stay within 16-bit indexing).
const int kMaxHalos = 3120;
const int kHaloRenderQueue = 3000;

class HaloManager : public LevelGameManager, public Renderable
{
    REGISTER_DERIVED_CLASS(HaloManager, LevelGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    struct Entry
    {
        Vector3f position{0.0f, 0.0f, 0.0f};
        ColorRGBA32 color{0, 0, 0, 255};
        float size = 1.0f;
        int handle = 0;
        UInt32 layerBit = 1;
    };

    HaloManager(MemLabelIdentifier label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
    ~HaloManager() override;

    // Joins the render manager's renderables at queue 3000.
    void CompleteLoad(int mode) override;

    // A new entry: the last handle + 1 (1 for the first), at the origin, black, size 1, layer bit 1.
    int AddHalo();
    // A handle that names no entry changes nothing.
    void UpdateHalo(int handle, const Vector3f& position, const ColorRGBA32& color, float size, UInt32 layerBit);
    void RemoveHalo(int handle);
    const std::vector<Entry>& GetEntries() const { return m_Halos; }

    // The renderable: every halo in front of the current camera and in its culling mask, in one draw.
    void Render(bool hasReplacementShader) override;

private:
    std::vector<Entry> m_Halos;
    bool m_Registered = false;
};

HaloManager* GetHaloManagerPtr();
int RegisterClass_HaloManager();

class Halo : public Behaviour
{
    REGISTER_DERIVED_CLASS(Halo, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    Halo(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    static void InitializeClass();
    void Reset() override;
    void CompleteLoad(int mode) override;
    void EnterUpdateList() override;
    void LeaveUpdateList() override;

    // Hands position, colour, size and layer to the manager's entry (nothing without one).
    void UpdateHaloData();
    ColorRGBA32 GetColor() const { return m_Color; }
    void SetColor(const ColorRGBA32& color) { m_Color = color; UpdateHaloData(); }
    float GetSize() const { return m_Size; }
    void SetSize(float size) { m_Size = size; UpdateHaloData(); }
    int GetHandle() const { return m_Handle; }

private:
    static void TransformChangedMessage(Object* receiver, int, MessageData& data);

    ColorRGBA32 m_Color{128, 128, 128, 255};
    float m_Size = 5.0f;
    int m_Handle = 0;
};

int RegisterClass_Halo();

class HaloLayer : public Behaviour
{
    REGISTER_DERIVED_CLASS(HaloLayer, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    HaloLayer(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    void EnterUpdateList() override {}
    void LeaveUpdateList() override {}
};

int RegisterClass_HaloLayer();

// The halo material ("Internal-Halo.shader" of the built-in resources, hide flags 13), made on
// first use; null without the shader.
Material* GetHaloMaterial();
// Drops the material so that the next use looks the shader up again (tests).
void ResetHaloMaterial();

#pragma once
// Draws the InteractiveCloth of its game object (class 161): the cloth's vertices are in world
// space, drawn with an identity world matrix from a dynamic vertex buffer refilled when the cloth
// has new data or the shader needs channels the buffer lacks. With "m_PauseWhenNotVisible" the cloth
// sleeps while the renderer is invisible. A game object without an InteractiveCloth draws nothing
// and keeps zero bounds. Main thread only.

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Geometry/AABB.h"

class InteractiveCloth;
class VBO;

class ClothRenderer : public Renderer
{
    REGISTER_DERIVED_CLASS(ClothRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()
public:
    ClothRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ClothRenderer() override;

    void Reset() override;
    // Creates the dynamic vertex buffer on first completion.
    void CompleteLoad(int mode) override;
    void BecameVisible() override;
    void BecameInvisible() override;
    void UpdateTransformInfo() override;
    // The subset is not used: the cloth is one triangle list.
    void Render(int subsetIndex, const ChannelAssigns& channels) override;

    void FillVertexBuffer(UInt32 requestedChannels);
    void UpdateFromCloth();
    void UpdateBounds();

    bool GetPauseWhenNotVisible() const { return m_PauseWhenNotVisible; }
    void SetPauseWhenNotVisible(bool pause) { m_PauseWhenNotVisible = pause; }
    UInt32 GetBufferChannels() const { return m_BufferChannels; }
    UInt32 GetMissingChannels() const { return m_MissingChannels; }
    const AABB& GetBounds() const { return m_Bounds; }
    bool GetPausedWhileInvisible() const { return m_PausedWhileInvisible; }
    VBO* GetVBO() const { return m_VBO; }

private:
    InteractiveCloth* FindCloth() const;

    bool m_PauseWhenNotVisible = true;
    VBO* m_VBO = nullptr;
    UInt32 m_BufferChannels = 0;
    UInt32 m_MissingChannels = 0;
    AABB m_Bounds{Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    bool m_PausedWhileInvisible = false;
    bool m_ClothBoundsDirty = true;  // until the first refresh
};

int RegisterClass_ClothRenderer();

#pragma once
// A fading ribbon behind a moving game object (class 96, renderer kind 5). Each frame it records the
// object's world position once the object has moved far enough, forgets positions older than its
// lifetime, and draws the recorded positions newest first as the camera-facing ribbon of the line
// renderer, coloured by five fixed keys from the object end to the tail. With autodestruct it
// destroys its game object once the trail has shrunk away. Main thread only.

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Misc/LineRenderer.h"
#include "Runtime/Geometry/AABB.h"

#include <list>

// The trail's five colour keys, serialized under the type name "Gradient".
struct TrailColors
{
    ColorRGBA32 keys[5] = {};

    static const char* GetTypeString() { return "Gradient"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class TrailRenderer : public Renderer
{
    REGISTER_DERIVED_CLASS(TrailRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()
public:
    TrailRenderer(MemLabelIdentifier label, ObjectCreationMode mode);

    static void InitializeClass();

    void Reset() override;
    // The per-frame step: ages points, records the object's position when it moved, arms and fires
    // autodestruct, and stays on the update list.
    void UpdateRenderer() override;
    void UpdateTransformInfo() override;
    void Render(int subsetIndex, const ChannelAssigns& channels) override;

    // Plain field access (the scripting API's accessors).
    float GetTime() const { return m_Time; }
    void SetTime(float time) { m_Time = time; }
    float GetStartWidth() const { return m_StartWidth; }
    void SetStartWidth(float width) { m_StartWidth = width; }
    float GetEndWidth() const { return m_EndWidth; }
    void SetEndWidth(float width) { m_EndWidth = width; }
    bool GetAutodestruct() const { return m_Autodestruct; }
    void SetAutodestruct(bool autodestruct) { m_Autodestruct = autodestruct; }
    float GetMinVertexDistance() const { return m_MinVertexDistance; }
    void SetMinVertexDistance(float distance) { m_MinVertexDistance = distance; }
    ColorRGBA32 GetColor(int index) const { return m_Colors.keys[index]; }
    void SetColor(int index, const ColorRGBA32& color) { m_Colors.keys[index] = color; }

    // Recorded world positions and their times, newest first.
    const std::list<Vector3f>& GetRecordedPositions() const { return m_Positions; }
    const std::list<float>& GetRecordedTimes() const { return m_Times; }
    // The world box used for culling.
    const MinMaxAABB& GetBoundsBox() const { return m_Bounds; }

private:
    static void TransformChangedMessage(Object* receiver, int, MessageData& data);
    Transform* OwnTransform() const;

    bool m_WasMoved = false;
    bool m_HadPoints = false;
    std::list<Vector3f> m_Positions;
    std::list<float> m_Times;
    MinMaxAABB m_Bounds{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)};
    TrailColors m_Colors;
    LineParameters m_Parameters;
    float m_StartWidth = 1.0f;
    float m_EndWidth = 1.0f;
    float m_Time = 0.0f;
    float m_MinVertexDistance = 0.0f;
    bool m_Autodestruct = false;
};

int RegisterClass_TrailRenderer();

#pragma once
// Screen-space GUI elements and the GUI layer. An element (abstract, class 133) is placed by its
// Transform in normalized screen coordinates (z is its stacking order) and draws itself into a
// camera's pixel rectangle; the GUI layer (class 92) on a camera's game object draws every enabled
// element after the camera's scene, lowest z first, and answers which element lies under a screen
// point. All elements are known through one registry whose changes queue up until the next layer
// draw. Main thread only.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

class Camera;
class Transform;

class GUIElement : public Behaviour
{
    REGISTER_DERIVED_CLASS(GUIElement, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    GUIElement(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    virtual void Draw(const Rectf& cameraRect) = 0;
    virtual Rectf GetScreenRect(const Rectf& cameraRect) = 0;
    // The point lies in the screen rectangle, left and bottom edges included.
    bool HitTest(const Vector2f& point, const Rectf& cameraRect);

    void EnterUpdateList() override;
    void LeaveUpdateList() override;

    Transform* GetTransform() const;
};

class GUILayer : public Behaviour
{
    REGISTER_DERIVED_CLASS(GUILayer, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    GUILayer(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    void EnterUpdateList() override {}
    void LeaveUpdateList() override {}

    // Called by the camera after its scene when the layer is enabled.
    void Render();
    // The element under the screen point, or null.
    GUIElement* HitTest(const Vector2f& screenPoint);
};

// What the camera calls after its scene: the enabled GUI layer of its game object draws; false
// when there is none.
bool RenderCameraGUILayer(Camera& camera);
// Cameras draw their GUI layers after their scenes from now on (at player start).
void InstallGUILayerRendering();

// The registry's pending adds and removes take effect (at the start of every layer draw).
void ApplyPendingGUIElementChanges();
// The instance IDs in the registry's set, ascending (for tests).
size_t GetRegisteredGUIElementCount();

// The device's world, view and projection, saved and restored around screen-space drawing.
struct SavedDeviceMatrices
{
    Matrix4x4f world, view, projection;
};
SavedDeviceMatrices SaveDeviceMatrices();
void RestoreDeviceMatrices(const SavedDeviceMatrices& saved);
// A pixel projection of the rectangle (y up), identity view and world.
void LoadPixelMatrix(const Rectf& rect);

int RegisterClass_GUIElement();
int RegisterClass_GUILayer();

#pragma once
// The shell's views and windows in place of the platform's: records of bounds, transforms and
// the view tree, enough for the shell's layout, orientation and keyboard logic. A view's bounds
// are in points; a GL view's layer follows its bounds and content scale (Platform/Shell draws
// from the layer). Main thread only.

#include "Platform/Shell/ShellPlatform.h"

#include <string>
#include <vector>

struct ShellRect
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

class ShellView
{
public:
    explicit ShellView(const ShellRect& frame);
    virtual ~ShellView();
    ShellView(const ShellView&) = delete;
    ShellView& operator=(const ShellView&) = delete;

    // Setting bounds of another size lays the view out again.
    void SetBounds(const ShellRect& bounds);
    const ShellRect& GetBounds() const { return m_Bounds; }
    // Rotation of the view on screen, radians.
    void SetTransformAngle(float radians) { m_TransformAngle = radians; }
    float GetTransformAngle() const { return m_TransformAngle; }
    void SetContentScaleFactor(float scale);
    float GetContentScaleFactor() const { return m_ContentScale; }

    // A subview is not owned; adding one already in another view moves it.
    void AddSubview(ShellView* view);
    void RemoveFromSuperview();
    void BringSubviewToFront(ShellView* view);
    ShellView* GetSuperview() const { return m_Superview; }
    const std::vector<ShellView*>& GetSubviews() const { return m_Subviews; }

    bool hidden = false;
    // Whether the view takes several touches at once, and only its own.
    bool multipleTouchEnabled = false;
    bool exclusiveTouch = false;
    // The GL layer of GL views; null for plain views.
    virtual ShellLayer* GetGLLayer() { return nullptr; }

protected:
    virtual void LayoutSubviews() {}

    ShellRect m_Bounds;
    float m_TransformAngle = 0.0f;
    float m_ContentScale = 1.0f;
    ShellView* m_Superview = nullptr;
    std::vector<ShellView*> m_Subviews;
};

// A view whose layer is a GL layer on a screen.
class GLView : public ShellView
{
public:
    GLView(const ShellRect& frame, ShellScreen* screen);
    ShellLayer* GetGLLayer() override { return &m_Layer; }

protected:
    void LayoutSubviews() override;
    ShellLayer m_Layer;
};

class IlvarViewController;

// A full-screen window on one screen, holding views and a root view controller.
class ShellWindow
{
public:
    explicit ShellWindow(ShellScreen* screen);
    ShellScreen* GetScreen() const { return m_Screen; }
    void MakeKeyAndVisible() { m_KeyAndVisible = true; }
    bool IsKeyAndVisible() const { return m_KeyAndVisible; }
    ShellView& GetContentView() { return m_Content; }
    // Not owned.
    void SetRootViewController(void* controller) { m_RootViewController = controller; }
    void* GetRootViewController() const { return m_RootViewController; }

private:
    ShellScreen* m_Screen;
    ShellView m_Content;
    bool m_KeyAndVisible = false;
    void* m_RootViewController = nullptr;
};

// The screen's bounds in points at the origin.
ShellRect ScreenBounds(const ShellScreen* screen);

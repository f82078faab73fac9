/*
 * Keeps nested clip regions on a stack and expresses the event's mouse values in the coordinates
 * of the top one. Begin saves the absolute mouse values and pushes the root, Push cuts a new
 * region to its parent, and Push, Pop, SetMatrix and Reapply lead to Apply, which derives
 * everything afresh from the saved values, so errors do not add up over many pushes. On repaint
 * Apply also loads the viewport and projection. Push needs the root on the stack, and End expects
 * to find nothing but the root.
 */
#include "Runtime/IMGUI/GUIClipStack.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/IMGUI/GUIEventRecord.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/PlayerServices.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>

namespace
{
LoadClipTextureMatrixFunction s_LoadClipTextureMatrix = nullptr;

// The root spans far beyond any screen, and its scroll cancels its offset, so local coordinates
// equal absolute ones.
const GUIClipRegion kRootRegion = {Rectf(-10000.0f, -10000.0f, 40000.0f, 40000.0f), Rectf(-10000.0f, -10000.0f, 40000.0f, 40000.0f),
                                   Vector2f(10000.0f, 10000.0f), Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f)};

Vector2f Project(const Matrix4x4f& m, const Vector2f& p)
{
    Vector3f out;
    m.PerspectiveMultiplyPoint3(Vector3f(p.x, p.y, 0.0f), out);
    return Vector2f(out.x, out.y);
}

// Halves go up on both sides of zero, so -2.5 gives -2 where std::round gives -3; positions a
// whole number of pixels apart therefore round alike.
float RoundPosition(float v)
{
    return std::floor(v + 0.5f);
}

void GetTargetSize(float& width, float& height)
{
    if (RenderTexture* target = RenderTexture::GetActive())
    {
        width = static_cast<float>(target->GetDataWidth());
        height = static_cast<float>(target->GetDataHeight());
        return;
    }
    const PlayerServices& services = GetPlayerServices();
    width = services.getScreenWidth != nullptr ? static_cast<float>(services.getScreenWidth()) : 0.0f;
    height = services.getScreenHeight != nullptr ? static_cast<float>(services.getScreenHeight()) : 0.0f;
}

// Orthographic over the region's pixels (y down: bottom below top), near -1, far 100, after M1.
void LoadGUIClipProjection(GfxDevice& device, float left, float right, float bottom, float top, const Matrix4x4f& m1)
{
    Matrix4x4f ortho;
    ortho.SetOrtho(left, right, bottom, top, -1.0f, 100.0f);
    if (device.UsesHalfTexelOffset())
        ortho.Translate(Vector3f(-0.5f, -0.5f, 0.0f));
    // The GUI matrix and the region's offset are part of m1, so the view can stay identity and eye
    // space is the region's local space, in which the visible rect is given too.
    device.SetProjectionMatrix(ortho * m1);
    device.SetViewMatrix(Matrix4x4f::identity);
}
} // namespace

void SetLoadClipTextureMatrixFunction(LoadClipTextureMatrixFunction function)
{
    s_LoadClipTextureMatrix = function;
}

void GUIClipStack::Begin(GUIEventRecord& event)
{
    // Apply overwrites the event's values with local ones, so the absolute ones are saved first.
    // The last position comes from the delta: position 50 with delta 3 gives 47.
    absoluteMousePosition = event.mousePosition;
    absoluteLastMousePosition = event.mousePosition - event.delta;
    matrix = inverseMatrix = Matrix4x4f::identity;
    stack.clear();
    stack.push_back(kRootRegion);
    Apply(event, stack.back());
}

void GUIClipStack::End(GUIEventRecord& event)
{
    if (stack.size() != 1 && event.type != kEventIgnore && event.type != kEventUsed)
    {
        if (stack.empty())
        {
            ErrorString("GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced)");
            return;
        }
        ErrorString("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)");
    }
    // Just one region goes; others left by unbalanced pushes stay until the next Begin clears the
    // stack.
    if (!stack.empty())
        stack.pop_back();
    // Begin took the last position from the delta, so this difference gives that delta back, for a
    // scroll event the wheel amount.
    event.delta = absoluteMousePosition - absoluteLastMousePosition;
    event.mousePosition = absoluteMousePosition;
}

void GUIClipStack::Push(GUIEventRecord& event, const Rectf& pushedRect, const Vector2f& scroll, const Vector2f& drawOffset, bool absoluteDrawOffset)
{
    if (stack.empty())
    {
        ErrorString("GUIClip pushing empty stack not allowed.");
        return;
    }
    const GUIClipRegion parent = stack.back();
    // The pushed rect is in the parent's local coordinates: with the parent at x 100 and its
    // scroll at -20, a rect at x 30 starts at 110.
    float minX = pushedRect.x + parent.absoluteRect.x + parent.scroll.x;
    float minY = pushedRect.y + parent.absoluteRect.y + parent.scroll.y;
    float maxX = minX + pushedRect.width;
    float maxY = minY + pushedRect.height;
    Vector2f s = scroll;
    // A region cut at the parent's left or top edge scrolls by the cut, so its content stays put.
    if (minX < parent.absoluteRect.x)
    {
        // With the parent's edge at 100 and minX at 90 the scroll changes by -10: local x 10 lands
        // on 100 + 10 - 10 = 100, the same place as 90 + 10 before the cut.
        s.x += minX - parent.absoluteRect.x;
        minX = parent.absoluteRect.x;
    }
    if (minY < parent.absoluteRect.y)
    {
        s.y += minY - parent.absoluteRect.y;
        minY = parent.absoluteRect.y;
    }
    // The outer max gives a region wholly outside the parent zero size instead of a negative one:
    // a rect from 250 to 300 in a parent ending at 200 gets width 0.
    maxX = std::max(std::min(maxX, parent.absoluteRect.x + parent.absoluteRect.width), minX);
    maxY = std::max(std::min(maxY, parent.absoluteRect.y + parent.absoluteRect.height), minY);

    GUIClipRegion region;
    region.absoluteRect = Rectf(minX, minY, maxX - minX, maxY - minY);
    region.pushedRect = pushedRect;
    region.scroll = s;
    region.totalScroll = parent.totalScroll + s;
    // The absolute form stores where the local origin lies, which Apply then subtracts. With minX
    // 110, scroll -20 and no offset it stores 90; Apply starts at 110 - 90 = 20 and the scroll
    // takes the 20 away, so local 0 draws at pixel 0.
    region.drawOffset = absoluteDrawOffset ? Vector2f(minX + s.x + drawOffset.x, minY + s.y + drawOffset.y) : parent.drawOffset + drawOffset;
    stack.push_back(region);
    Apply(event, stack.back());
}

void GUIClipStack::Pop(GUIEventRecord& event)
{
    // The root cannot be popped here; that is left to End.
    if (stack.size() < 2)
    {
        ErrorString("Invalid GUIClip stack popping");
        return;
    }
    stack.pop_back();
    Apply(event, stack.back());
}

void GUIClipStack::Reapply(GUIEventRecord& event)
{
    if (!stack.empty())
        Apply(event, stack.back());
}

void GUIClipStack::SetMatrix(GUIEventRecord& event, const Matrix4x4f& m)
{
    // A matrix holding a value that is not a number or infinite has no inverse either (the
    // inversion's determinant test does not catch it): taken, it left every control undrawn and
    // unreachable until a script set another matrix.
    Matrix4x4f inverse;
    bool invertible = Matrix4x4f::InvertGeneral(m, inverse);
    for (int i = 0; invertible && i < 16; ++i)
        invertible = std::isfinite(m[i]) && std::isfinite(inverse[i]);
    if (!invertible)
    {
        ErrorString("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale by 0 on Z-axis?");
        return;
    }
    matrix = m;
    inverseMatrix = inverse;
    if (!stack.empty())
        Apply(event, stack.back());
}

Rectf GUIClipStack::GetTopRect() const
{
    return stack.empty() ? Rectf() : stack.back().pushedRect;
}

Rectf GUIClipStack::GetTopmostRect() const
{
    return stack.empty() ? Rectf() : stack.back().absoluteRect;
}

// Regions are kept in coordinates before the matrix, so the inverse matrix comes first. With a
// matrix that scales by 2 and an unscrolled region at 10, absolute 60 gives 30 and then 20.
Vector2f GUIClipStack::Clip(const Vector2f& absolute) const
{
    if (stack.empty())
        return Vector2f(0.0f, 0.0f);
    const GUIClipRegion& top = stack.back();
    const Vector2f p = Project(inverseMatrix, absolute);
    return Vector2f(p.x - top.scroll.x - top.absoluteRect.x, p.y - top.scroll.y - top.absoluteRect.y);
}

Vector2f GUIClipStack::Unclip(const Vector2f& local) const
{
    if (stack.empty())
        return Vector2f(0.0f, 0.0f);
    const GUIClipRegion& top = stack.back();
    const Vector2f p = Project(matrix, local);
    return Vector2f(p.x + top.scroll.x + top.absoluteRect.x, p.y + top.scroll.y + top.absoluteRect.y);
}

Rectf GUIClipStack::Clip(const Rectf& absolute) const
{
    if (stack.empty())
        return Rectf();
    const GUIClipRegion& top = stack.back();
    return Rectf(absolute.x - top.totalScroll.x - top.absoluteRect.x, absolute.y - top.totalScroll.y - top.absoluteRect.y, absolute.width, absolute.height);
}

Rectf GUIClipStack::Unclip(const Rectf& local) const
{
    if (stack.empty())
        return Rectf();
    const GUIClipRegion& top = stack.back();
    return Rectf(local.x + top.scroll.x + top.absoluteRect.x, local.y + top.scroll.y + top.absoluteRect.y, local.width, local.height);
}

void GUIClipStack::Apply(GUIEventRecord& event, const GUIClipRegion& top)
{
    if (!stack.empty())
    {
        // Clip reads the top of the stack and not the parameter, so callers must pass stack.back()
        // as top.
        event.mousePosition = Clip(absoluteMousePosition);
        const Vector2f p = Project(inverseMatrix, absoluteMousePosition);
        mouseInside = top.absoluteRect.Contains(p.x, p.y);
        // A scroll event's delta is the wheel amount, not a movement.
        if (event.type != kEventScroll)
            event.delta = event.mousePosition - Clip(absoluteLastMousePosition);
    }
    // The visible part starts at minus the scroll: scroll y -40 and height 50 show local y 40 to
    // 90.
    visibleRect = Rectf(-top.scroll.x, -top.scroll.y, top.absoluteRect.width, top.absoluteRect.height);
    if (event.type != kEventRepaint || !IsGfxDevice())
        return;

    const float ix = RoundPosition(top.absoluteRect.x - top.drawOffset.x);
    const float iy = RoundPosition(top.absoluteRect.y - top.drawOffset.y);
    const float width = std::round(std::max(0.0f, top.absoluteRect.width));
    const float height = std::round(std::max(0.0f, top.absoluteRect.height));
    float targetWidth = 0.0f, targetHeight = 0.0f;
    GetTargetSize(targetWidth, targetHeight);
    if (targetWidth <= 0.0f || targetHeight <= 0.0f)
        return;
    // The viewport is the whole target but the projection spans only the region's size, so this
    // scale keeps one unit at one pixel. For a region 200 wide in a target of 800, sx is 0.25: 400
    // units become 100, half of the span, which is pixel 400.
    const float sx = width / targetWidth;
    const float sy = height / targetHeight;
    const Vector2f b = Project(matrix, Vector2f(ix, iy));
    Matrix4x4f m1;
    m1.SetTRS(Vector3f(b.x * sx, b.y * sy, 0.0f), Quaternionf::identity, Vector3f(sx, sy, 1.0f));
    m1 = m1 * matrix;

    GfxDevice& device = GetGfxDevice();
    device.SetViewport(0, 0, static_cast<int>(targetWidth), static_cast<int>(targetHeight));
    // Taking the scrolled corner as the left and top edge adds the scroll to each drawn point:
    // under an identity matrix, with ix 110 and scroll -20, local x 5 draws at 95.
    const Vector2f a = Project(matrix, Vector2f(-top.scroll.x, -top.scroll.y));
    const float left = a.x * sx;
    const float topEdge = a.y * sy;
    const float right = left + RoundPosition(top.absoluteRect.width);
    const float bottom = topEdge + RoundPosition(top.absoluteRect.height);
    LoadGUIClipProjection(device, left, right, bottom, topEdge, m1);
    if (s_LoadClipTextureMatrix != nullptr)
        s_LoadClipTextureMatrix(visibleRect);
}

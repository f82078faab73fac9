#pragma once
// The open clip regions of GUI code (windows, groups, scrolled areas) with the GUI matrix. Every
// push and pop re-expresses the current event's mouse position and delta in the top region's
// coordinates, decides whether the mouse lies inside the region, and, while repainting, loads the
// viewport and projection that GUI drawing renders through. Main thread only.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

#include <vector>

struct GUIEventRecord;

// One open region; all values in GUI pixels.
struct GUIClipRegion
{
    Rectf absoluteRect; // absolute GUI coordinates before the matrix, cut to the parent
    Rectf pushedRect;   // as pushed, relative to the parent
    Vector2f scroll;    // after the adjustment for a cut at the parent's top-left edge
    Vector2f totalScroll;
    Vector2f drawOffset;
};

struct GUIClipStack
{
    std::vector<GUIClipRegion> stack;
    Matrix4x4f matrix = Matrix4x4f::identity;
    Matrix4x4f inverseMatrix = Matrix4x4f::identity;
    Vector2f absoluteMousePosition;
    Vector2f absoluteLastMousePosition;
    Rectf visibleRect;
    bool mouseInside = false;

    // Around one OnGUI call or window layer: Begin leaves only the root region (local equals
    // absolute coordinates) and the identity matrix; End drops the top region and gives the event
    // back its absolute mouse values.
    void Begin(GUIEventRecord& event);
    void End(GUIEventRecord& event);

    // absoluteDrawOffset: the region is drawn into a target of its own, whose top-left corner its
    // local origin lands on (moved by minus drawOffset).
    void Push(GUIEventRecord& event, const Rectf& pushedRect, const Vector2f& scroll, const Vector2f& drawOffset, bool absoluteDrawOffset);
    void Pop(GUIEventRecord& event);
    void Reapply(GUIEventRecord& event);
    // A matrix without an inverse is refused; the old one stays.
    void SetMatrix(GUIEventRecord& event, const Matrix4x4f& m);
    const Matrix4x4f& GetMatrix() const { return matrix; }
    // After an exception in OnGUI.
    void ClearStack() { stack.clear(); }

    Rectf GetTopRect() const;
    Rectf GetTopmostRect() const;
    Rectf GetVisibleRect() const { return visibleRect; }
    bool IsMouseInside() const { return mouseInside; }
    Vector2f GetAbsoluteMousePosition() const { return absoluteMousePosition; }

    // Points go through the matrix; rects do not. Clip(rect) takes the offset of every open region,
    // Unclip(rect) only the top region's own, so inside nested scrolled regions they do not undo
    // each other. All give zeros on an empty stack.
    Vector2f Clip(const Vector2f& absolute) const;
    Vector2f Unclip(const Vector2f& local) const;
    Rectf Clip(const Rectf& absolute) const;
    Rectf Unclip(const Rectf& local) const;

    // Re-derives the mouse values, the visible rect and (repaint only) the drawing setup from top.
    void Apply(GUIEventRecord& event, const GUIClipRegion& top);
};

// The clip-texture setup that masks GUI drawing outside the visible rect (in the top region's
// local coordinates); called on every repaint Apply. Null until the GUI drawing installs it.
using LoadClipTextureMatrixFunction = void (*)(const Rectf& visibleRect);
void SetLoadClipTextureMatrixFunction(LoadClipTextureMatrixFunction function);

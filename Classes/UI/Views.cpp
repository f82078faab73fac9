/*
 * Keeps the view tree's parent and child links in step and passes size and scale changes on to the
 * GL layer. Bounds and scale setters store the value first, then call the virtual layout, which in
 * GL views copies both into the layer.
 */
#include "Classes/UI/Views.h"

#include <algorithm>

ShellView::ShellView(const ShellRect& frame) : m_Bounds{0.0f, 0.0f, frame.width, frame.height}
{
}

ShellView::~ShellView()
{
    RemoveFromSuperview();
    // Subviews aren't owned and may outlive this view; a stale parent pointer would make their own
    // removal touch freed memory.
    for (ShellView* view : m_Subviews)
        view->m_Superview = nullptr;
}

void ShellView::SetBounds(const ShellRect& bounds)
{
    // A move alone doesn't lay out.
    bool resized = bounds.width != m_Bounds.width || bounds.height != m_Bounds.height;
    m_Bounds = bounds;
    if (resized)
        LayoutSubviews();
}

void ShellView::SetContentScaleFactor(float scale)
{
    m_ContentScale = scale > 0.0f ? scale : 1.0f;
    LayoutSubviews();
}

void ShellView::AddSubview(ShellView* view)
{
    if (view == nullptr || view == this)
        return;
    // Must precede the new link, since removal finds the old parent through m_Superview; re-adding
    // to the same parent moves the view last.
    view->RemoveFromSuperview();
    view->m_Superview = this;
    m_Subviews.push_back(view);
}

void ShellView::RemoveFromSuperview()
{
    if (m_Superview == nullptr)
        return;
    std::vector<ShellView*>& siblings = m_Superview->m_Subviews;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    m_Superview = nullptr;
}

void ShellView::BringSubviewToFront(ShellView* view)
{
    auto found = std::find(m_Subviews.begin(), m_Subviews.end(), view);
    if (found == m_Subviews.end())
        return;
    m_Subviews.erase(found);
    m_Subviews.push_back(view);
}

GLView::GLView(const ShellRect& frame, ShellScreen* screen) : ShellView(frame)
{
    m_Layer.screen = screen;
    // The base constructor can't reach this override, so the layer gets its first size here.
    GLView::LayoutSubviews();
}

void GLView::LayoutSubviews()
{
    m_Layer.width = m_Bounds.width;
    m_Layer.height = m_Bounds.height;
    m_Layer.contentScale = m_ContentScale;
}

ShellWindow::ShellWindow(ShellScreen* screen) : m_Screen(screen), m_Content(ScreenBounds(screen))
{
}

ShellRect ScreenBounds(const ShellScreen* screen)
{
    // Stays all zero for a null screen.
    ShellRect bounds;
    if (screen != nullptr)
    {
        bounds.width = screen->width;
        bounds.height = screen->height;
    }
    return bounds;
}

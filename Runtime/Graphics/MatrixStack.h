#pragma once
// A stack of 16 matrix slots behind the scripts' GL.PushMatrix and GL.PopMatrix: the world, view
// and projection stacks start with one identity entry, so at most 15 pushes nest. Main thread only.

#include "Runtime/Math/Matrix4x4.h"

class MatrixStack
{
public:
    static constexpr int kMaxDepth = 16;

    MatrixStack() { Reset(); }
    // Depth 1, slot 0 the identity.
    void Reset();
    // At the full depth: "Matrix stack full depth reached", nothing changes.
    void Push(const Matrix4x4f& matrix);
    // At depth 1: "Matrix stack empty", nothing changes.
    void Pop();
    const Matrix4x4f& GetTop() const { return m_Slots[m_Depth - 1]; }
    int GetDepth() const { return m_Depth; }

private:
    Matrix4x4f m_Slots[kMaxDepth];
    int m_Depth = 1;
};

namespace GL
{
// Pushes the device's view, world and projection matrices on their stacks.
void PushMatrix();
// Pops the three stacks and restores the device's matrices of the matching push; a pop without a
// push changes nothing.
void PopMatrix();
MatrixStack& GetWorldMatrixStack();
MatrixStack& GetViewMatrixStack();
MatrixStack& GetProjectionMatrixStack();
} // namespace GL

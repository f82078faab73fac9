#include "Runtime/Graphics/MatrixStack.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
MatrixStack gWorldStack;
MatrixStack gViewStack;
MatrixStack gProjectionStack;
} // namespace

void MatrixStack::Reset()
{
    m_Depth = 1;
    m_Slots[0] = Matrix4x4f::identity;
}

void MatrixStack::Push(const Matrix4x4f& matrix)
{
    if (m_Depth >= kMaxDepth)
    {
        ErrorString("Matrix stack full depth reached");
        return;
    }
    m_Slots[m_Depth - 1] = matrix;
    ++m_Depth;
}

void MatrixStack::Pop()
{
    if (m_Depth <= 1)
    {
        ErrorString("Matrix stack empty");
        return;
    }
    --m_Depth;
}

namespace GL
{
void PushMatrix()
{
    GfxDevice& device = GetGfxDevice();
    // The three stacks move together: at the full depth each reports it and none saves.
    if (gViewStack.GetDepth() >= MatrixStack::kMaxDepth)
    {
        gViewStack.Push(Matrix4x4f::identity);
        gWorldStack.Push(Matrix4x4f::identity);
        gProjectionStack.Push(Matrix4x4f::identity);
        return;
    }
    gViewStack.Push(Matrix4x4f(device.GetViewMatrix()));
    gWorldStack.Push(Matrix4x4f(device.GetWorldMatrix()));
    gProjectionStack.Push(Matrix4x4f(device.GetProjectionMatrix()));
}

void PopMatrix()
{
    // Without a push there is nothing to restore: each stack reports it and the matrices in force
    // stay.
    if (gViewStack.GetDepth() <= 1)
    {
        gViewStack.Pop();
        gWorldStack.Pop();
        gProjectionStack.Pop();
        return;
    }
    gViewStack.Pop();
    gWorldStack.Pop();
    gProjectionStack.Pop();
    GfxDevice& device = GetGfxDevice();
    // The view matrix first: setting it resets the world matrix.
    device.SetViewMatrix(gViewStack.GetTop());
    device.SetWorldMatrix(gWorldStack.GetTop());
    device.SetProjectionMatrix(gProjectionStack.GetTop());
}

MatrixStack& GetWorldMatrixStack()
{
    return gWorldStack;
}

MatrixStack& GetViewMatrixStack()
{
    return gViewStack;
}

MatrixStack& GetProjectionMatrixStack()
{
    return gProjectionStack;
}
} // namespace GL

#include "Runtime/ExportGenerated/CameraRenderBindings.h"

#include "Runtime/Camera/ShaderWarmup.h"

namespace
{
void Shader_CUSTOM_WarmupAllShaders()
{
    WarmupAllShaders();
}

const InternalCall kCameraRenderBindings[] = {
    {"IlvarEngine.Shader::WarmupAllShaders", InternalCallEntry(&Shader_CUSTOM_WarmupAllShaders)},
};
} // namespace

InternalCallTable GetCameraRenderBindings()
{
    return InternalCallTable(kCameraRenderBindings);
}

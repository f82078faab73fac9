#pragma once
// Internal calls of RenderTexture (description, creation and release of the surfaces, the pool of
// temporary textures, the active target, the colour and depth buffers) and of Screen (resolution,
// full screen, orientation and auto-rotation, cursor, sleep time-out). Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetRenderTextureBindings();

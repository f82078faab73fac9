#pragma once
// Capability detection of the OpenGL ES 1.1 device: fills gGraphicsCaps from the current context
// (renderer information, limits, extensions and the render-texture format probe). Runs before the
// device is constructed; gGLES1 must be loaded. Main thread only.

void DetectGLES1Caps();

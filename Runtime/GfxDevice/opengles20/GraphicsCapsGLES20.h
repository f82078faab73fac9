#pragma once
// Capability detection of the OpenGL ES 2.0 device. Runs on the main thread with the context
// current and gGL loaded, before the device object is made.

// Fills gGraphicsCaps from the current context (extensions through QueryGLExtension).
void DetectGLES20Caps();

// Looks glAlphaFuncQCOM up once when "GL_QCOM_alpha_test" is listed; true when it is resolved.
bool ResolveAlphaFuncQCOM();

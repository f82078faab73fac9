#pragma once
// Grab passes copy what the current camera has drawn so far into a temporary render texture and
// publish it as a global texture property, so that later passes can sample the screen behind them.
// A named grab copies once until the records are released; the default name ("_GrabTexture")
// copies every time. Main thread only.

#include "Runtime/Shaders/FastPropertyName.h"

class RenderTexture;

// Grabs for the pass's texture name (-1 for the default name). Nothing without a current camera.
void ApplyGrabPass(FastPropertyName textureName);
// Render textures usable, some non-power-of-two support and the device's grab capability.
bool IsGrabPassSupported();
// Gives every grab texture back to the temporary pool (the camera's end of rendering).
void ReleaseGrabTextures();
// Forgets the grab textures without giving them back (a level load).
void ResetGrabTextures();
// The texture of the last grab of that name (-1: the default name), or null.
RenderTexture* GetGrabTexture(FastPropertyName textureName);

#pragma once
// Internal calls of Texture, Texture2D, Cubemap and Texture3D: sizes and sampling settings, the
// global texture switches, creation from scripts, pixel access on readable textures, image
// decoding and PNG encoding, atlas packing and reading back the screen. Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetTextureBindings();

// Whether scripts may read the screen back (ReadPixels). Set at start; cleared for good when a
// script takes a texture from a download that is not authorised for reading.
bool IsScreenReadAllowed();
void ClearScreenReadAllowed();
// Tests only: sets it again.
void ResetScreenReadAllowedForTests();

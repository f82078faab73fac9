#pragma once
// Device IDs of the built-in default textures, one per dimension code 0-5, which texture properties
// without a texture show. The built-in texture set records them when it makes its textures; 0 (no
// texture) until then. Main thread only.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

TextureID GetDefaultTextureID(int dimension);
void SetDefaultTextureID(int dimension, TextureID id);

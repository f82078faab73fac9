#pragma once
// The built-in textures: what texture properties without a texture show ("white", "black", "bump"
// and the rest, assigned to the device's built-in texture properties), the default texture of each
// dimension, and the lookup textures for light attenuation and halos. Made once on the current
// graphics device. Main thread only.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Texture2D;

// Creates every built-in texture and fills the default texture table; a second call returns at once.
void InitializeBuiltinTextures();
// Destroys the built-in textures and empties the table, so that the next initialisation makes them
// again (shutdown, and a device that changed capabilities).
void CleanupBuiltinTextures();

// Null before initialisation.
Texture2D* GetWhiteTexture();
Texture2D* GetAttenuationTexture();
Texture2D* GetHaloTexture();
Texture2D* GetBlackTexture();
TextureID GetBlackTextureID();

// Device IDs of the default textures indexed by dimension code 0-5: 2D (and "any"), volume and cube;
// 0 (no texture) before initialisation and for dimensions the device lacks.
TextureID GetDefaultTextureID(int dimension);
void SetDefaultTextureID(int dimension, TextureID id);

// The light attenuation curve at x (0..1, the squared distance over the squared range):
// 1 / (1 + 25x), fading linearly to 0 from 0.64 to 1; 0 above 1.
float LightAttenuationCurve(float x);

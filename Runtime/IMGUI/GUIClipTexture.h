#pragma once
// GPU clipping of GUI drawing and the pieces every style draw shares: a 16 x 16 alpha texture with a
// transparent one-pixel frame, laid over the current clip rect by the built-in matrix
// "_GUIClipTextureMatrix"; the blit, blend and clip-text materials; the two primitive draws (a
// texture into a rect with nine-slice borders, a generated text); and the font chain of GUI text.
// Everything is made on first use and kept for the run. Main thread only.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

class BuiltinResourceManager;
class CachedTextMesh;
class Font;
class Material;
class Texture;
class Texture2D;
struct GUIStyle;

// The matrix that maps rect onto the opaque inner texels of the clip texture: x0 lands on 0.0625,
// x0 + width on 0.9375. A rect without area gives a matrix that sends every point to texel (0, 0).
Matrix4x4f MakeClipTextureMatrix(const Rectf& rect);
// Stores MakeClipTextureMatrix(rect) as the device's "_GUIClipTextureMatrix".
void LoadClipTextureMatrix(const Rectf& rect);

// The clip texture (made once), and set as the global "_GUIClipTexture".
Texture2D* InitializeGUIClipTexture();
Material* GetBlitMaterial();
Material* GetBlendMaterial();
Material* GetClipTextMaterial();

// The texture with the blend material; the colour is converted to bytes and the borders truncated.
void DrawClippedTexture(const Rectf& rect, Texture* texture, const ColorRGBAf& color, float left, float right, float top,
                        float bottom);
// A generated text with the clip-text material, its block placed in textRect.
void DrawClippedText(const GUIStyle& style, const Rectf& textRect, CachedTextMesh& generator, const ColorRGBAf& color);

// The built-in "Arial.ttf", looked up again while it is missing (logging each time when asked to).
Font* GetGUIBuiltinFont(bool logMissing);

// The resource table the GUI looks its shaders, font and skin up in: the engine's, unless a test
// sets its own (null sets the engine's back).
void SetGUIResourceTable(BuiltinResourceManager* table);
BuiltinResourceManager& GetGUIResourceTable();

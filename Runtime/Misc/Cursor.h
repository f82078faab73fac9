#pragma once
// The software cursor: a texture and a hotspot drawn at the pointer position at the end of each
// rendered frame, while the screen manager shows the cursor. The player settings give the default
// texture; scripts replace it, each texture's record cached by its device texture identifier. Main
// thread only.

#include <cstdint>

class Texture;
struct ColorRGBA32;
struct Rectf;

// A platform cursor handle (always 0: there are no hardware cursors here), the texture's instance ID
// and the hotspot in pixels.
struct CursorRecord
{
    int32_t platformHandle = 0;
    int32_t textureInstanceID = 0;
    float hotspotX = 0.0f;
    float hotspotY = 0.0f;
};
static_assert(sizeof(CursorRecord) == 16, "four 32-bit words");

// What drawing the cursor asks of the cameras and the immediate-mode GUI. The default draws nothing.
class CursorDrawing
{
public:
    virtual ~CursorDrawing() = default;
    // Saves the device's matrices and sets up screen pixel coordinates, origin at the bottom left.
    virtual void BeginPixelCoordinates() {}
    // The whole texture into the rectangle (pixels), tinted with the colour.
    virtual void DrawGUITexture(const Rectf& rect, Texture& texture, const ColorRGBA32& color) {}
    // Restores the saved matrices.
    virtual void EndPixelCoordinates() {}
};
// Not owned; null goes back to drawing nothing.
void SetCursorDrawing(CursorDrawing* drawing);

// From the player settings: a null texture changes nothing; otherwise both the default and the
// current cursor become the texture with the hotspot.
void SetDefaultCursor(Texture* texture, float hotspotX, float hotspotY);
// Scripts: without a texture the default cursor comes back. The mode has no effect here.
void SetCursor(Texture* texture, float hotspotX, float hotspotY, int mode);
// After the cameras and the GUI, before the frame is presented.
void RenderSoftwareCursor();
// Frees the state and its cache (engine clean-up).
void CleanupCursor();

CursorRecord GetCurrentCursor();
CursorRecord GetDefaultCursor();
bool HasDefaultCursor();
int GetCursorCacheSize();

// The player's hooks: the settings' default cursor, the frame's drawing and the clean-up.
void InstallCursorServices();

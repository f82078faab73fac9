/*
 * Keeps the default and current cursor records in one lazily made state and draws the current one
 * through a replaceable drawing interface. The settings' handler fills both records, while script
 * calls change only the current one, reusing a cached record where the hotspot matches. Drawing
 * looks the texture up again from its instance ID on each call. Installing the services connects
 * all this to the player.
 */
#include "Runtime/Misc/Cursor.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Misc/PlayerServices.h"
#include "Runtime/Misc/PlayerSettings.h"

#include <cmath>
#include <map>

namespace
{
// A cached record is reused for a hotspot this close to the requested one (pixels).
const float kHotspotEpsilon = 1e-6f;

struct CursorState
{
    CursorRecord defaultCursor;
    CursorRecord currentCursor;
    bool hasDefault = false;
    // Keyed by the texture's device texture identifier.
    std::map<int, CursorRecord> cache;
};

CursorState* gCursor = nullptr;
CursorDrawing gNoDrawing;
CursorDrawing* gDrawing = &gNoDrawing;

// Makes the state on first use, so even a getter called after the clean-up starts a fresh, empty
// one.
CursorState& State()
{
    if (gCursor == nullptr)
        gCursor = new CursorState();
    return *gCursor;
}

CursorRecord MakeRecord(Texture& texture, float hotspotX, float hotspotY)
{
    CursorRecord record;
    record.textureInstanceID = texture.GetInstanceID();
    record.hotspotX = hotspotX;
    record.hotspotY = hotspotY;
    return record;
}

void SetDefaultCursorFromSettings(SInt32 textureInstanceID, const Vector2f& hotspot)
{
    SetDefaultCursor(PPtr<Texture>::FromInstanceID(textureInstanceID).Deref(), hotspot.x, hotspot.y);
}
} // namespace

void SetCursorDrawing(CursorDrawing* drawing)
{
    // Null is swapped for the do-nothing object, so gDrawing can be used without a null check.
    gDrawing = drawing != nullptr ? drawing : &gNoDrawing;
}

void SetDefaultCursor(Texture* texture, float hotspotX, float hotspotY)
{
    if (texture == nullptr)
        return;
    CursorState& state = State();
    state.defaultCursor = MakeRecord(*texture, hotspotX, hotspotY);
    state.currentCursor = state.defaultCursor;
    state.hasDefault = true;
}

void SetCursor(Texture* texture, float hotspotX, float hotspotY, int)
{
    CursorState& state = State();
    if (texture == nullptr)
    {
        // Before a default has been set this copies an empty record, whose texture ID is 0.
        state.currentCursor = state.defaultCursor;
        return;
    }
    const int key = texture->GetTextureID().m_ID;
    auto cached = state.cache.find(key);
    if (cached != state.cache.end())
    {
        if (std::fabs(cached->second.hotspotX - hotspotX) < kHotspotEpsilon && std::fabs(cached->second.hotspotY - hotspotY) < kHotspotEpsilon)
        {
            state.currentCursor = cached->second;
            return;
        }
        // There is one record per texture identifier: asking for hotspot (8, 4) after (4, 4)
        // replaces the earlier record instead of adding a second.
        state.cache.erase(cached);
    }
    const CursorRecord record = MakeRecord(*texture, hotspotX, hotspotY);
    state.cache[key] = record;
    state.currentCursor = record;
}

void RenderSoftwareCursor()
{
    CursorState& state = State();
    Texture* texture = PPtr<Texture>::FromInstanceID(state.currentCursor.textureInstanceID).Deref();
    if (texture == nullptr)
        return;
    // On this platform the screen manager reports the cursor as shown.
    if (ScreenManager* screen = GetScreenManagerPtr(); screen != nullptr && !screen->GetShowCursor())
        return;
    // The early returns all come before this call, so each begin is matched by the end below.
    gDrawing->BeginPixelCoordinates();
    Vector2f pointer;
    if (InputManager* input = GetInputManagerPtr())
        pointer = input->GetMousePosition();
    // Whole pixels toward zero; the image hangs down from the top edge in the bottom-left-origin
    // screen space, hence the negative height.
    const float left = std::trunc(pointer.x - state.currentCursor.hotspotX);
    // The hotspot counts down from the image's top, so it is added to y. With the pointer at
    // (100.6, 50.2), hotspot (4, 3) and a 32 by 32 texture, left is 96 and top is 53, and the
    // image reaches down to 21.
    const float top = std::trunc(pointer.y + state.currentCursor.hotspotY);
    const Rectf rect(left, top, float(texture->GetDataWidth()), -float(texture->GetDataHeight()));
    gDrawing->DrawGUITexture(rect, *texture, ColorRGBA32(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f)));
    gDrawing->EndPixelCoordinates();
}

void CleanupCursor()
{
    delete gCursor;
    gCursor = nullptr;
}

CursorRecord GetCurrentCursor()
{
    return State().currentCursor;
}

CursorRecord GetDefaultCursor()
{
    return State().defaultCursor;
}

bool HasDefaultCursor()
{
    return State().hasDefault;
}

int GetCursorCacheSize()
{
    return int(State().cache.size());
}

void InstallCursorServices()
{
    SetDefaultCursorHandler(&SetDefaultCursorFromSettings);
    // The services are set as a whole, so the present ones are read first and only two hooks
    // changed; starting from an empty set would drop the others.
    PlayerServices services = GetPlayerServices();
    services.renderSoftwareCursor = &RenderSoftwareCursor;
    services.destroySoftwareCursorState = &CleanupCursor;
    SetPlayerServices(services);
}

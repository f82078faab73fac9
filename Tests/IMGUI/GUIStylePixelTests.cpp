// Styles drawn on the headless device (llvmpipe) with the built-in GUI shaders and font of the
// resources file the data builder writes: the clip texture and materials, nine-slice backgrounds,
// GPU clipping of labels, the rounding and culling of controls, buttons and toggles, and the cursor
// and selection of text fields. Set ILVAR_TEST_PNG_DIR to keep PNGs of what was drawn.
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/IMGUI/GUIClipTexture.h"
#include "Runtime/IMGUI/GUIControls.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Misc/PlayerServices.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Runtime/Shaders/TexEnv.h"
#include "Tests/Resources/BuiltinDataTest.h"
#include "Tests/Serialize/LogRecorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace
{
// Draws GUI styles and controls into a 64 x 64 frame, reads single pixels back and compares them
// with positions and colours worked out by hand from the rects. A test fills a GUIStyle with small
// images made in memory, then wraps its drawing in BeginRepaint and End; the pixels are read after
// End. BeginPlainFrame starts a fresh frame between the phases of a test, so that what an earlier
// phase drew cannot satisfy or spoil a later check. Where pixels cannot tell a control that was
// culled from one that was clipped away, the recorded glDrawElements calls are counted instead.
const char kPlainDescription[] = R"({"files": [{"path": "mainData", "objects": []}]})";

// One pixel read back from the frame. Alpha is left out, since the checks look at the colour after
// blending.
struct Pixel
{
    int r, g, b;
};

// Fixture that points process-wide GUI state (player services, resource table, default font, hot
// control) at this test's data and undoes most of it in TearDown. Coordinates passed to its
// helpers are GUI coordinates, with y growing downwards.
class GUIStylePixels : public BuiltinDataTest
{
protected:
    void SetUp() override
    {
        BuiltinDataTest::SetUp();
        // The base class may skip the test. Returning here leaves saved unfilled, which is why
        // TearDown makes the same check before it restores anything.
        if (IsSkipped())
            return;
        saved = GetPlayerServices();
        // Work on a copy, so that the services not replaced here keep working and saved can be put
        // back unchanged.
        PlayerServices services = saved;
        // The screen size has to agree with the 64-pixel frame: At flips rows with 63 - y, and the
        // expected positions assume one GUI unit per pixel.
        services.getScreenWidth = [] { return 64; };
        services.getScreenHeight = [] { return 64; };
        SetPlayerServices(services);
        Open(kPlainDescription);
        SetGUIResourceTable(&table);
        InitializeBuiltinTextures();
        // The default font is static and outlives a fixture. Clearing it makes each test look the
        // font up in the table it has just opened.
        GUIStyle::SetDefaultFont(nullptr);
        // The run state is shared between tests too; a hot control left over from another one
        // could change which state a control is drawn in.
        GetGUIRunState().hotControl = 0;
        BeginPlainFrame();
    }
    // The GUI lets go of its text meshes, textures, font and table before the base class tears
    // down, so no global still points at the table by then.
    void TearDown() override
    {
        if (!IsSkipped())
        {
            ClearCachedTextMeshes();
            CleanupBuiltinTextures();
            GUIStyle::SetDefaultFont(nullptr);
            SetGUIResourceTable(nullptr);
            SetPlayerServices(saved);
        }
        BuiltinDataTest::TearDown();
    }
    // A texture of the size whose texels colour gives, point-filtered.
    int MakeImage(int width, int height, const std::function<ColorRGBA32(int, int)>& colour)
    {
        // The caller gets an instance ID rather than the pointer, because that is what a style's
        // background holds. Rows are written from y = 0 without a flip; the images used here are
        // symmetrical, so it does not matter which end is the top.
        Texture2D* texture = static_cast<Texture2D*>(Object::CreateByClassID(ClassID(Texture2D)));
        texture->Reset();
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1));
        UInt8* data = texture->GetRawImageData();
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                const ColorRGBA32 c = colour(x, y);
                // Four bytes per texel and no row padding: in a 12-wide image texel (1, 2) starts
                // at (2 * 12 + 1) * 4 = 100.
                UInt8* texel = data + (y * width + x) * 4;
                texel[0] = c.r;
                texel[1] = c.g;
                texel[2] = c.b;
                texel[3] = c.a;
            }
        }
        // Point filtering keeps texel colours exact when a slice is stretched, so the tests can
        // compare with 255 instead of allowing for blends at the seams.
        texture->SetFilterMode(kTexFilterNearest);
        texture->SetWrapMode(kTexWrapClamp);
        texture->Apply(false, false);
        return texture->GetInstanceID();
    }
    int Solid(ColorRGBA32 c)
    {
        return MakeImage(4, 4, [c](int, int) { return c; });
    }
    // Opens a repaint pass; each call needs a matching End. The default mouse position lies
    // outside the 64 x 64 frame, so no control is under the pointer. The event is set first
    // because the clip stack is started with the state's current event.
    void BeginRepaint(GUIState& state, float mouseX = -100, float mouseY = -100)
    {
        GUIEventRecord event;
        event.type = kEventRepaint;
        event.mousePosition = Vector2f(mouseX, mouseY);
        state.SetEvent(event);
        state.clipStack.Begin(state.GetCurrentEvent());
        state.BeginOnGUI(&ids);
    }
    // Closes in the reverse order of BeginRepaint: the GUI pass first, then the clip stack it ran
    // inside.
    void End(GUIState& state)
    {
        state.EndOnGUI();
        state.clipStack.End(state.GetCurrentEvent());
    }
    // (x, y) from the top-left.
    Pixel At(int x, int y)
    {
        // ReadPixel counts rows from the bottom, so the top row, y = 0, is read as row 63 and y =
        // 63 as row 0. Valid for x and y from 0 to 63.
        const std::vector<unsigned char> p = ReadPixel(x, 63 - y);
        return Pixel{p[0], p[1], p[2]};
    }
    // Stands for "nothing visible was drawn here". This works because the styles in these tests
    // draw in colours other than black.
    bool IsBlack(int x, int y)
    {
        const Pixel p = At(x, y);
        return p.r == 0 && p.g == 0 && p.b == 0;
    }
    // Does nothing unless the environment variable is set, so a normal run writes no images.
    void Keep(const char* name)
    {
        if (const char* directory = getenv("ILVAR_TEST_PNG_DIR"))
            SavePNG(std::string(directory) + "/" + name);
    }
    GUIContent Content(const char* text)
    {
        GUIContent content;
        content.m_Text = UTF16String(text);
        return content;
    }

    // The services as they were before SetUp replaced the screen size.
    PlayerServices saved;
    // Handed by pointer to each BeginOnGUI, so it has to outlive the pass; all the passes of one
    // test share it.
    ControlIDList ids;
};

TEST_F(GUIStylePixels, TheClipTextureAndTheMaterialsAreMadeOnce)
{
    Texture2D* clip = InitializeGUIClipTexture();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(InitializeGUIClipTexture(), clip);
    EXPECT_EQ(clip->GetDataWidth(), 16);
    EXPECT_EQ(clip->GetDataHeight(), 16);
    EXPECT_EQ(clip->GetTextureFormat(), kTexFormatAlpha8);
    EXPECT_EQ(clip->GetHideFlags(), 13);
    EXPECT_EQ(clip->GetFilterMode(), kTexFilterNearest);
    EXPECT_EQ(clip->GetWrapMode(), kTexWrapClamp);
    const UInt8* texels = clip->GetRawImageData();
    for (int y = 0; y < 16; ++y)
    {
        for (int x = 0; x < 16; ++x)
        {
            // The outermost ring of texels is 0 and the inner 14 x 14 are 255. With clamped
            // wrapping, a coordinate beyond the texture reads the ring and gets alpha 0, which is
            // how pixels outside the clip rect disappear.
            const bool frame = x == 0 || y == 0 || x == 15 || y == 15;
            ASSERT_EQ(texels[y * 16 + x], frame ? 0 : 255) << x << ", " << y;
        }
    }
    TexEnv* env = LookupTexEnv(nullptr, FastPropertyName("_GUIClipTexture"), kTexDimAny, nullptr);
    ASSERT_NE(env, nullptr);
    // Eye-linear generation derives the texture coordinate from the vertex position, so the matrix
    // is what places the clip rect. An identity matrix would mean no rect had been mapped onto the
    // texture.
    EXPECT_EQ(env->GetTexGen(), kTexGenEyeLinear);
    EXPECT_FALSE(env->IsIdentityMatrix());

    struct Made
    {
        Material* (*get)();
        const char* shader;
    };
    for (const Made& made : {Made{&GetBlitMaterial, "Hidden/Internal-GUITextureBlit"}, Made{&GetBlendMaterial, "Hidden/Internal-GUITextureClip"},
                             Made{&GetClipTextMaterial, "Hidden/Internal-GUITextureClipText"}})
    {
        Material* material = made.get();
        ASSERT_NE(material, nullptr) << made.shader;
        // A second call must give back the same object; a getter that made a new material each
        // time would show a different instance ID.
        EXPECT_EQ(made.get()->GetInstanceID(), material->GetInstanceID());
        EXPECT_EQ(material->GetHideFlags(), 13);
        EXPECT_STREQ(material->GetShader()->GetName(), made.shader);
    }
}

TEST_F(GUIStylePixels, TheDefaultFontFallsBackToTheBuiltinFont)
{
    Font* arial = dynamic_cast<Font*>(ResourceManager::GetBuiltinResource(table, ClassID(Font), "Arial.ttf"));
    ASSERT_NE(arial, nullptr);
    GUIStyle style;
    EXPECT_EQ(style.ResolveFont(), arial);
    // Resolving the style's font may have filled in the default. Clearing it again makes
    // GetDefaultFont find the built-in font by itself.
    GUIStyle::SetDefaultFont(nullptr);
    EXPECT_EQ(GUIStyle::GetDefaultFont(), arial);
    EXPECT_GT(style.GetLineHeight(), 0.0f);
}

TEST_F(GUIStylePixels, ANineSliceBackgroundKeepsItsBorderStripsAtPixelSize)
{
    GUIStyle style;
    // 12 x 12: a 4-texel red frame around green.
    style.m_States[GUIStyle::kNormal].m_Background.instanceID = MakeImage(12, 12, [](int x, int y) {
        const bool border = x < 4 || x >= 8 || y < 4 || y >= 8;
        return border ? ColorRGBA32(255, 0, 0, 255) : ColorRGBA32(0, 255, 0, 255);
    });
    // The border matches the 4-texel frame of the image. The rect covers columns 8 to 55 and rows
    // 8 to 31, so red belongs in columns 8 to 11 and 52 to 55, while the 4 green texels stretch
    // over the 40 columns between. Plain scaling would make the frame 48 * 4 / 12 = 16 pixels wide
    // instead.
    style.m_Border = RectOffset{4, 4, 4, 4};
    GUIState state;
    BeginRepaint(state);
    style.Draw(state, Rectf(8, 8, 48, 24), GUIContent(), false, false, false, false);
    End(state);
    Keep("gui_nine_slice.png");

    // Row 20 runs through the middle slice, clear of the top and bottom strips. The scan starts
    // and ends 4 pixels outside the rect to catch a background drawn too wide.
    for (int x = 4; x < 60; ++x)
    {
        const Pixel p = At(x, 20);
        if (x < 8 || x >= 56)
            EXPECT_TRUE(IsBlack(x, 20)) << x;
        else if (x < 12 || x >= 52)
            EXPECT_EQ(p.r, 255) << x;
        else
            EXPECT_EQ(p.g, 255) << x;
    }
    // The same down column 30: red in rows 8 to 11 and 28 to 31, green in the 16 rows between,
    // black beyond.
    for (int y = 4; y < 36; ++y)
    {
        const Pixel p = At(30, y);
        if (y < 8 || y >= 32)
            EXPECT_TRUE(IsBlack(30, y)) << y;
        else if (y < 12 || y >= 28)
            EXPECT_EQ(p.r, 255) << y;
        else
            EXPECT_EQ(p.g, 255) << y;
    }
}

TEST_F(GUIStylePixels, AClippedLabelLeavesEveryPixelOutsideItsClipRectUntouched)
{
    GUIStyle style;
    style.m_TextClipping = 1;
    style.m_States[GUIStyle::kNormal].m_TextColor = ColorRGBAf(1, 1, 1, 1);
    const Rectf rect(10, 20, 30, 20);
    const GUIContent content = Content("Hello World");
    GUIState state;
    BeginRepaint(state);
    DoLabel(state, rect, content, style);
    End(state);
    Keep("gui_clipped_label.png");

    int lit = 0;
    for (int y = 0; y < 64; ++y)
    {
        for (int x = 0; x < 64; ++x)
        {
            // The rect (10, 20, 30, 20) covers columns 10 to 39 and rows 20 to 39; its right and
            // bottom edges are exclusive.
            const bool inside = x >= 10 && x < 40 && y >= 20 && y < 40;
            if (!inside)
                ASSERT_TRUE(IsBlack(x, y)) << x << ", " << y;
            else if (!IsBlack(x, y))
                ++lit;
        }
    }
    // Without this a label that drew nothing would pass the check above.
    EXPECT_GT(lit, 20);

    // Without clipping the same text spills out of the rect.
    BeginPlainFrame();
    style.m_TextClipping = 0;
    BeginRepaint(state);
    DoLabel(state, rect, content, style);
    End(state);
    int outside = 0;
    // Looks just right of the rect, in its own rows. Text found here shows that the clipping, and
    // not a short text, kept these columns black in the first pass.
    for (int y = 20; y < 40; ++y)
        for (int x = 40; x < 64; ++x)
            outside += IsBlack(x, y) ? 0 : 1;
    EXPECT_GT(outside, 0);
}

TEST_F(GUIStylePixels, ControlsRoundToPixelsAndCullOnlyVertically)
{
    GUIStyle style;
    style.m_States[GUIStyle::kNormal].m_Background.instanceID = Solid(ColorRGBA32(255, 255, 255, 255));
    // The fixed width replaces the 40 of the rect. The left edge 10.3 rounds to 10 and the right
    // edge 10.3 + 12.6 = 22.9 to 23, so columns 10 to 22 are lit. Rounding the width to 13 on its
    // own gives the same edge.
    style.m_FixedWidth = 12.6f;
    GUIState state;
    BeginRepaint(state);
    style.Draw(state, Rectf(10.3f, 4, 40, 4), GUIContent(), false, false, false, false);
    End(state);
    EXPECT_TRUE(IsBlack(9, 5));
    for (int x = 10; x < 23; ++x)
        EXPECT_EQ(At(x, 5).r, 255) << x;
    EXPECT_TRUE(IsBlack(23, 5));

    // Inside a region at (20, 30, 30, 20): a control above it is not drawn at all, one left of it
    // is drawn and cut by the clip texture.
    style.m_FixedWidth = 0;
    // The first control's pixels stay in the frame, as no new one is begun. They lie in rows 4 to
    // 7, away from the rows checked below.
    BeginRepaint(state);
    state.clipStack.Push(state.GetCurrentEvent(), Rectf(20, 30, 30, 20), Vector2f(0, 0), Vector2f(0, 0), false);
    hooks->StartRecording();
    // In screen rows this is 30 - 15 = 15 to 24, wholly above the region's top at 30.
    style.Draw(state, Rectf(0, -15, 10, 10), GUIContent(), false, false, false, false);
    EXPECT_EQ(hooks->Count("glDrawElements"), 0);
    // On screen this covers columns 5 to 14 and rows 35 to 44. It is drawn although none of it can
    // show, and only the draw count reveals that.
    style.Draw(state, Rectf(-15, 5, 10, 10), GUIContent(), false, false, false, false);
    EXPECT_GT(hooks->Count("glDrawElements"), 0);
    hooks->StopRecording();
    // Straddling the region's left edge: only the part inside shows.
    style.Draw(state, Rectf(-5, 5, 10, 4), GUIContent(), false, false, false, false);
    state.clipStack.Pop(state.GetCurrentEvent());
    End(state);
    Keep("gui_rounding_culling.png");
    // Row 40 crosses the second control but not the straddling one, which ends at row 38, so the
    // two checks do not disturb each other.
    for (int x = 0; x < 30; ++x)
        EXPECT_TRUE(IsBlack(x, 40)) << x; // the control left of the region
    EXPECT_TRUE(IsBlack(19, 36));
    for (int x = 20; x < 25; ++x)
        EXPECT_EQ(At(x, 36).r, 255) << x;
    EXPECT_TRUE(IsBlack(25, 36));
}

TEST_F(GUIStylePixels, ButtonsTogglesAndADisabledGUI)
{
    GUIStyle button;
    button.m_States[GUIStyle::kNormal].m_Background.instanceID = MakeImage(12, 12, [](int x, int y) {
        const bool edge = x < 2 || x >= 10 || y < 2 || y >= 10;
        return edge ? ColorRGBA32(40, 40, 120, 255) : ColorRGBA32(90, 90, 200, 255);
    });
    button.m_States[GUIStyle::kNormal].m_TextColor = ColorRGBAf(1, 1, 1, 1);
    button.m_States[GUIStyle::kOnNormal].m_Background.instanceID = Solid(ColorRGBA32(0, 160, 0, 255));
    button.m_States[GUIStyle::kOnNormal].m_TextColor = ColorRGBAf(1, 1, 0, 1);
    button.m_Border = RectOffset{2, 2, 2, 2};
    button.m_Padding = RectOffset{2, 2, 2, 2};
    button.m_Alignment = 4;

    GUIState state;
    BeginRepaint(state);
    // A repaint is no click, so the button reports false and the toggle hands back the value it
    // was given.
    EXPECT_FALSE(DoButton(state, Rectf(2, 2, 60, 20), Content("OK"), button));
    EXPECT_TRUE(DoToggle(state, Rectf(2, 24, 60, 18), 1234, true, Content("On"), button));
    // Set after BeginRepaint and before the last control, so just that button is dimmed.
    state.enabled = false;
    DoButton(state, Rectf(2, 44, 60, 18), Content("Off"), button);
    End(state);
    Keep("gui_buttons.png");

    // The button's body, the toggle's on state, the disabled button at half alpha over black.
    const Pixel body = At(4, 12);
    EXPECT_EQ(body.b, 200);
    const Pixel on = At(4, 30);
    EXPECT_EQ(on.g, 160);
    EXPECT_EQ(on.r, 0);
    const Pixel disabled = At(4, 50);
    // Half of the body's blue, 200 * 0.5 = 100, with a little room for rounding in the blend.
    EXPECT_NEAR(disabled.b, 100, 2);
    // Text was drawn inside each: some pixel in the middle is not the background colour.
    const auto hasText = [&](int y0, int y1, int backgroundB) {
        for (int y = y0; y < y1; ++y)
            for (int x = 20; x < 44; ++x)
                if (std::abs(At(x, y).b - backgroundB) > 40 || At(x, y).r > 150)
                    return true;
        return false;
    };
    EXPECT_TRUE(hasText(4, 20, 200));
    EXPECT_TRUE(hasText(26, 40, 0));
    EXPECT_TRUE(hasText(46, 60, 100));
}

TEST_F(GUIStylePixels, TextFieldsDrawTheirCursorAndSelectionOnlyWhenEnabled)
{
    GUIStyle field;
    field.m_States[GUIStyle::kNormal].m_TextColor = ColorRGBAf(1, 1, 1, 1);
    const Rectf rect(4, 4, 56, 20);
    const ColorRGBAf cursor(1, 0, 0, 1), selection(0, 0, 1, 1);
    const float lh = field.GetLineHeight();
    ASSERT_GT(lh, 0.0f);
    const GUIContent text = Content("abc");
    GUIState state;
    BeginRepaint(state);
    const Vector2f p = field.GetCursorPixelPosition(rect, text, 3);
    // Start and end are both 3, an empty selection, so the cursor is drawn and no highlight. The
    // text itself is not drawn by this call, which keeps the neighbouring columns black for the
    // checks below.
    field.DrawSelectionHighlight(state, rect, text, 3, 3, cursor, selection);
    End(state);
    Keep("gui_cursor.png");
    const int cx = static_cast<int>(p.x), cy = static_cast<int>(p.y);
    // The cursor is one pixel wide, and the checks below follow it down to the last row of the
    // line height.
    EXPECT_EQ(At(cx, cy + 2).r, 255);
    EXPECT_TRUE(IsBlack(cx - 1, cy + 2));
    EXPECT_TRUE(IsBlack(cx + 1, cy + 2));
    EXPECT_EQ(At(cx, cy + static_cast<int>(lh) - 1).r, 255);
    EXPECT_TRUE(IsBlack(cx, cy + static_cast<int>(std::ceil(lh)) + 1));

    // A text that fills the field: the cursor at its end stays one pixel inside the right edge.
    BeginPlainFrame();
    const GUIContent full = Content("WWWWWWWWWW");
    const float textWidth = field.CalcSize(full).x;
    // The field is exactly as wide as its text, so the end of the text falls on the right edge,
    // one column past the last one inside.
    const Rectf tight(4, 4, textWidth, 20);
    BeginRepaint(state);
    field.DrawSelectionHighlight(state, tight, full, full.m_Text.length, full.m_Text.length, cursor, selection);
    End(state);
    const int right = static_cast<int>(4 + textWidth);
    // With a wide enough font the edge lies beyond the 64-pixel frame, where there is no pixel to
    // read.
    if (right < 64)
    {
        EXPECT_EQ(At(right - 1, 8).r, 255);
        EXPECT_TRUE(IsBlack(right, 8));
    }

    // Selected text on a disabled GUI: neither highlight nor cursor, but the text.
    BeginPlainFrame();
    BeginRepaint(state);
    state.enabled = false;
    field.DrawWithTextSelection(state, rect, text, false, false, false, true, false, 0, 3, cursor, selection);
    End(state);
    int blue = 0, lit = 0;
    for (int y = 4; y < 24; ++y)
        for (int x = 4; x < 40; ++x)
        {
            const Pixel px = At(x, y);
            // Blue without red can only come from the highlight: white text has equal red and
            // blue, even where its edges are blended over black.
            blue += px.b > 0 && px.r == 0 ? 1 : 0;
            lit += IsBlack(x, y) ? 0 : 1;
        }
    EXPECT_EQ(blue, 0);
    EXPECT_GT(lit, 0);

    // Enabled: the selection lies under the text.
    BeginPlainFrame();
    // The flag set to false above is not set back here; the highlight expected below depends on
    // the new pass starting out enabled.
    BeginRepaint(state);
    field.DrawWithTextSelection(state, rect, text, false, false, false, true, false, 0, 3, cursor, selection);
    End(state);
    Keep("gui_selection.png");
    // The column before the cursor position is the last selected one. Its blue is 255 whether a
    // glyph covers it or not, since white text over the blue highlight keeps blue full.
    EXPECT_EQ(At(static_cast<int>(p.x) - 1, cy + 1).b, 255);
}
TEST_F(GUIStylePixels, OverflowGrowsTheBackgroundAndAContentClipWithoutAreaDropsOnlyTheContent)
{
    GUIStyle style;
    style.m_States[GUIStyle::kNormal].m_Background.instanceID = Solid(ColorRGBA32(0, 0, 255, 255));
    style.m_States[GUIStyle::kNormal].m_TextColor = ColorRGBAf(1, 1, 1, 1);
    // Four different values, so that two sides mixed up would move an edge and fail a check below.
    style.m_Overflow = RectOffset{2, 3, 1, 4};
    GUIState state;
    BeginRepaint(state);
    style.Draw(state, Rectf(10, 10, 20, 10), GUIContent(), false, false, false, false);
    End(state);
    // (10 - 2, 10 - 1) to (30 + 3, 20 + 4).
    EXPECT_TRUE(IsBlack(7, 15));
    EXPECT_EQ(At(8, 15).b, 255);
    EXPECT_EQ(At(32, 15).b, 255);
    EXPECT_TRUE(IsBlack(33, 15));
    EXPECT_TRUE(IsBlack(20, 8));
    EXPECT_EQ(At(20, 9).b, 255);
    EXPECT_EQ(At(20, 23).b, 255);
    EXPECT_TRUE(IsBlack(20, 24));

    // A text moved out of the root region (40000 pixels wide) by its content offset, with
    // clipping: the clip rect has no area, so the text is not drawn at all while the background is.
    BeginPlainFrame();
    style.m_Overflow = RectOffset{};
    style.m_TextClipping = 1;
    style.m_ContentOffset = Vector2f(60000, 0);
    BeginRepaint(state);
    // Recording starts after BeginRepaint and stops before End, so only the calls made by Draw are
    // counted: one for the background, and a second if the text were drawn as well.
    hooks->StartRecording();
    style.Draw(state, Rectf(10, 10, 20, 10), Content("Clipped away"), false, false, false, false);
    hooks->StopRecording();
    End(state);
    EXPECT_EQ(hooks->Count("glDrawElements"), 1);
    EXPECT_EQ(At(15, 15).b, 255);
    // The clip offset moves the clip rect with the content: with the offsets cancelling, the text shows.
    BeginPlainFrame();
    style.m_ContentOffset = Vector2f(0, 0);
    style.m_ClipOffset = Vector2f(0, 0);
    // Without a background the lit pixels can only be text, so the count below shows that the text
    // is back.
    style.m_States[GUIStyle::kNormal].m_Background.instanceID = 0;
    BeginRepaint(state);
    style.Draw(state, Rectf(10, 10, 20, 20), Content("Clipped away"), false, false, false, false);
    End(state);
    int lit = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const bool inside = x >= 10 && x < 30 && y >= 10 && y < 30;
            if (!inside)
            {
                ASSERT_TRUE(IsBlack(x, y)) << x << ", " << y;
            }
            lit += IsBlack(x, y) ? 0 : 1;
        }
    EXPECT_GT(lit, 0);
    // Moved by contentOffset + clipOffset: the clip now starts 10 pixels further right.
    BeginPlainFrame();
    // The content offset is still 0, so the clip rect alone moves, from column 10 to column 20.
    // The part of the text that begins at the left of the rect is cut, leaving columns 0 to 19
    // black.
    style.m_ClipOffset = Vector2f(10, 0);
    BeginRepaint(state);
    style.Draw(state, Rectf(10, 10, 20, 20), Content("Clipped away"), false, false, false, false);
    End(state);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_TRUE(IsBlack(x, y)) << x << ", " << y;
}

TEST_F(GUIStylePixels, WindowsDrawTheirBackgroundAndTitleInTheOnStateWhenFocused)
{
    GUIStyle style;
    style.m_States[GUIStyle::kNormal].m_Background.instanceID = Solid(ColorRGBA32(80, 80, 80, 255));
    style.m_States[GUIStyle::kOnNormal].m_Background.instanceID = Solid(ColorRGBA32(0, 0, 160, 255));
    style.m_States[GUIStyle::kNormal].m_TextColor = ColorRGBAf(1, 1, 1, 1);
    style.m_States[GUIStyle::kOnNormal].m_TextColor = ColorRGBAf(1, 1, 1, 1);
    style.m_Alignment = 1;
    GUIWindowTitle title;
    title.text = u"Win";
    GUIState state;
    BeginRepaint(state);
    // The two windows share style and title and differ in position and in the last two flags, so a
    // difference in background comes from the state chosen.
    DrawWindowBackground(state, style, Rectf(2, 2, 60, 28), title, false, false);
    DrawWindowBackground(state, style, Rectf(2, 34, 60, 28), title, true, true);
    End(state);
    Keep("gui_windows.png");
    // Both samples are near the left edge and below the title, where the plain background shows.
    EXPECT_EQ(At(4, 25).r, 80);
    EXPECT_EQ(At(4, 57).b, 160);
    EXPECT_EQ(At(4, 57).r, 0);
    int text = 0;
    for (int y = 2; y < 20; ++y)
        for (int x = 20; x < 44; ++x)
            text += At(x, y).r > 150 ? 1 : 0;
    EXPECT_GT(text, 0);
}
} // namespace

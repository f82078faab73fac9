// GUI styles without the built-in shaders: the clip matrix, the font chain, the state choice, the
// content placement, the rounding of drawn rects, the native controls' hot-control protocol and
// tooltips, measuring, and the rects of selections and composition underlines.
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/IMGUI/GUIClipTexture.h"
#include "Runtime/IMGUI/GUIControls.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Misc/PlayerServices.h"
#include "Tests/Text/TextTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace texttest;

namespace
{
// Each test builds styles and contents as plain values, passes them to the style and control
// functions and compares the result with worked numbers. Pure functions are checked through tables
// whose case names appear on failure. Control tests go through the fixture: Begin hands an event
// to a GUI state and opens one pass, the control calls follow, and End closes it, so a click takes
// two passes. What carries over from press to release is the process-wide hot control and the
// fixture's ID list. The fixture therefore resets the hot control, the default font and the
// services around each test.
UTF16String Text(const char* utf8)
{
    return UTF16String(utf8);
}

// The defaults give a content with neither tooltip nor image, so a measuring test can name the
// text alone.
GUIContent Content(const char* text, const char* tooltip = "", int image = 0)
{
    GUIContent content;
    content.m_Text = Text(text);
    content.m_Tooltip = Text(tooltip);
    content.m_Image = image;
    return content;
}

// Adds to the text device fixture what GUI tests share: a 64 x 64 screen, a known hot control and
// hover setting, textures for backgrounds, and the pair of helpers that wraps an event in a pass.
// The hot control and the default font live outside GUIState, so a new GUIState alone is no fresh
// start.
class GUIStyleTest : public TextDeviceTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first, so the services saved next are the ones it leaves in place.
        // TearDown goes the other way: services back first, base last.
        TextDeviceTest::SetUp();
        saved = GetPlayerServices();
        // Starting from a copy of the saved table keeps the other services as they were; only the
        // screen size is replaced.
        PlayerServices services = saved;
        services.getScreenWidth = [] { return 64; };
        services.getScreenHeight = [] { return 64; };
        SetPlayerServices(services);
        GetGUIRunState().hotControl = 0;
        GetGUIRunState().hoverAllowed = true;
        GUIStyle::SetDefaultFont(nullptr);
    }
    void TearDown() override
    {
        if (time != nullptr)
        {
            // Cleared before the base fixture is torn down, so that the static default never
            // refers to a font of a finished test.
            GUIStyle::SetDefaultFont(nullptr);
            // Styles keep only instance IDs of these textures and don't own them, so this list is
            // what ends their life.
            for (Texture2D* texture : textures)
                DestroySingleObject(texture);
        }
        GetGUIRunState().hotControl = 0;
        SetPlayerServices(saved);
        TextDeviceTest::TearDown();
    }
    // Returns the instance ID, since that is how a style state refers to its background. Every
    // byte is set to 255, which is opaque white; with four bytes a pixel, a 4 x 4 texture fills 64
    // bytes.
    int MakeTexture(int width, int height)
    {
        Texture2D* texture = static_cast<Texture2D*>(Object::CreateByClassID(ClassID(Texture2D)));
        texture->Reset();
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1));
        std::memset(texture->GetRawImageData(), 255, size_t(width) * height * 4);
        texture->Apply(false, false);
        textures.push_back(texture);
        return texture->GetInstanceID();
    }
    // Starts an event of the type at the mouse position inside one OnGUI call.
    void Begin(GUIState& state, int type, float x, float y)
    {
        GUIEventRecord event;
        event.type = type;
        event.mousePosition = Vector2f(x, y);
        state.SetEvent(event);
        // The clip stack starts from the state's current event, so SetEvent has to come before it.
        // BeginOnGUI then gets the fixture's one ID list, which lets a control called in the same
        // order in the next pass find its earlier ID again.
        state.clipStack.Begin(state.GetCurrentEvent());
        state.BeginOnGUI(&ids);
    }
    // Undoes Begin in reverse: the pass is closed first, then the clip stack. Tests read the event
    // type and the tooltips before this call, while the pass is still open.
    void End(GUIState& state)
    {
        state.EndOnGUI();
        state.clipStack.End(state.GetCurrentEvent());
    }
    // The font goes on the inherited list, so a test can ask for several. The measuring test
    // relies on its advance of 10 pixels a character.
    Font* FixedFont()
    {
        fonts.push_back(MakeFixedFont());
        return fonts.back();
    }

    PlayerServices saved;
    // Shared by all passes of a test. A list made anew for each event would hand out new IDs, and
    // a release would no longer match the control that took the press.
    ControlIDList ids;
    std::vector<Texture2D*> textures;
};

TEST_F(GUIStyleTest, ClipMatrixMapsTheRectOntoTheInnerTexelsAndARectWithoutAreaOntoTheFrame)
{
    const Matrix4x4f m = MakeClipTextureMatrix(Rectf(10, 20, 100, 50));
    // Applies the matrix to a point with z = 0 and w = 1, which is why the third column is left
    // out.
    const auto map = [](const Matrix4x4f& matrix, float x, float y) {
        return Vector2f(matrix.Get(0, 0) * x + matrix.Get(0, 1) * y + matrix.Get(0, 3), matrix.Get(1, 0) * x + matrix.Get(1, 1) * y + matrix.Get(1, 3));
    };
    EXPECT_FLOAT_EQ(map(m, 10, 20).x, 0.0625f);
    EXPECT_FLOAT_EQ(map(m, 10, 20).y, 0.0625f);
    EXPECT_FLOAT_EQ(map(m, 110, 70).x, 0.9375f);
    EXPECT_FLOAT_EQ(map(m, 110, 70).y, 0.9375f);
    // The third row has 0 for z and 1 as its constant, so the depth of a vertex has no influence
    // on that output.
    EXPECT_EQ(m.Get(2, 2), 0.0f);
    EXPECT_EQ(m.Get(2, 3), 1.0f);
    EXPECT_EQ(m.Get(3, 3), 1.0f);
    // Zero width, zero height and a negative width have no usable scale, as 0.875 / 0 isn't
    // finite. The matrix must then send every point to (0, 0), even one a million pixels away, so
    // nothing can land on the inner texels.
    for (const Rectf& empty : {Rectf(5, 5, 0, 10), Rectf(5, 5, 10, 0), Rectf(5, 5, -3, 10)})
    {
        const Matrix4x4f z = MakeClipTextureMatrix(empty);
        for (const Vector2f& p : {Vector2f(5, 5), Vector2f(1e6f, -1e6f), Vector2f(0, 0)})
        {
            const Vector2f uv = map(z, p.x, p.y);
            EXPECT_EQ(uv.x, 0.0f);
            EXPECT_EQ(uv.y, 0.0f);
        }
    }
}

TEST_F(GUIStyleTest, FontsComeFromTheStyleThenTheDefaultAndWithoutAnyNoTextIsLaidOut)
{
    // Collects the engine's messages while it lives, so it has to exist before the first call that
    // is expected to log.
    LogMessages log;
    GUIStyle style;
    // Nothing in the table: the message at every attempt, and no text.
    EXPECT_EQ(style.ResolveFont(), nullptr);
    EXPECT_EQ(style.ResolveFont(), nullptr);
    EXPECT_EQ(log.Count("Couldn't load default font or font material!"), 2);
    EXPECT_EQ(style.GetCachedTextMesh(Rectf(0, 0, 100, 20), Content("Hi")), nullptr);

    Font* own = FixedFont();
    Font* fallback = FixedFont();
    GUIStyle::SetDefaultFont(fallback);
    EXPECT_EQ(style.ResolveFont(), fallback);
    // A style names its font by instance ID. The default is still set at this point, so the next
    // check shows that the style's own font comes first.
    style.m_Font.instanceID = own->GetInstanceID();
    EXPECT_EQ(style.ResolveFont(), own);
    GUIStyle::SetDefaultFont(nullptr);
    EXPECT_EQ(GUIStyle::GetDefaultFont(), nullptr);
}

// Active needs the mouse over the control and then wins over focus. Focus falls to the hover state
// when it has no background, even if the mouse is elsewhere, and then to normal. A style that is
// on makes the same choice among the on states, and a disabled one takes normal or onNormal.
// Without an onNormal background the plain normal state is the last resort.
TEST_F(GUIStyleTest, ChooseStyleStateTable)
{
    // One texture serves all usable states: only the presence of a background matters to the
    // choice, not which one it is.
    const int background = MakeTexture(4, 4);
    struct Case
    {
        const char* name;
        unsigned usable; // bit per state index
        bool hover, active, on, focus, enabled;
        int expected;
    };
    const unsigned all = 0xFF;
    // Clears a single bit, so exactly one state loses its background and the fallback from that
    // state can be seen alone.
    const unsigned noHover = all & ~(1u << GUIStyle::kHover);
    const unsigned noFocus = all & ~(1u << GUIStyle::kFocused);
    const Case cases[] = {
        {"nothing applies", all, false, false, false, false, true, GUIStyle::kNormal},
        {"hover", all, true, false, false, false, true, GUIStyle::kHover},
        {"hover without background shows normal", noHover, true, false, false, false, true, GUIStyle::kNormal},
        {"focus", all, false, false, false, true, true, GUIStyle::kFocused},
        {"focus without background shows hover, mouse elsewhere", noFocus, false, false, false, true, true, GUIStyle::kHover},
        {"focus and hover without backgrounds", noFocus & noHover, false, false, false, true, true, GUIStyle::kNormal},
        {"active needs hover", all, false, true, false, false, true, GUIStyle::kNormal},
        {"active over hover", all, true, true, false, true, true, GUIStyle::kActive},
        {"disabled draws normal", all, true, true, false, true, false, GUIStyle::kNormal},
        {"on hover", all, true, false, true, false, true, GUIStyle::kOnHover},
        {"on active", all, true, true, true, false, true, GUIStyle::kOnActive},
        {"on focused", all, false, false, true, true, true, GUIStyle::kOnFocused},
        {"on with nothing", all, false, false, true, false, true, GUIStyle::kOnNormal},
        {"on disabled", all, true, false, true, false, false, GUIStyle::kOnNormal},
        {"on without onNormal", 1u << GUIStyle::kNormal, true, false, true, false, true, GUIStyle::kNormal},
    };
    for (const Case& c : cases)
    {
        GUIStyle style;
        for (int i = 0; i < GUIStyle::kStateCount; ++i)
        {
            // Bit i of the mask decides whether state i has a background; an ID of 0 means it has
            // none.
            style.m_States[i].m_Background.instanceID = (c.usable >> i) & 1u ? background : 0;
            // Red carries the state's index, so the colour alone tells which state was chosen.
            style.m_States[i].m_TextColor = ColorRGBAf(float(i), 0, 0, 1);
        }
        GUIState state;
        state.enabled = c.enabled;
        const GUIStyleState& chosen = ChooseStyleState(state, style, c.hover, c.active, c.on, c.focus);
        // Compares addresses: the function has to return a reference into the style itself, and an
        // equal copy would fail.
        EXPECT_EQ(&chosen, &style.m_States[c.expected]) << c.name;
        // The text colour comes with the chosen state.
        EXPECT_EQ(chosen.m_TextColor.r, float(c.expected)) << c.name;
    }
}

// Image position 0 puts the image left of the text, 1 above it, 2 shows the image only and 3 the
// text only; another value places nothing. Alignments 0 to 8 run row by row from upper left to
// lower right, and an alignment outside that range acts like 0.
TEST_F(GUIStyleTest, PlaceImageAndTextTable)
{
    struct Case
    {
        const char* name;
        Rectf content;
        // The natural sizes going in: iw and ih for the image, tw and th for the text.
        float iw, ih, tw, th;
        int imagePosition, alignment;
        Vector2f offset;
        Rectf image, text;
        Vector2f total;
    };
    // Middle centre puts the text at x = 10 + (100 - 30) / 2 = 45 and y = 10 + (40 - 20) / 2 = 20.
    // An offset of (2.4, 3.6) gives (12.4, 13.6), rounded to (12, 14). An image alone keeps its
    // proportions: 64 x 32 in 16 x 16 scales by the smaller ratio, 16 / 64, to 16 x 8. When the
    // text is wider than the rect, no room is left and the image gets an empty rect.
    const Case cases[] = {
        {"text only, upper left", Rectf(10, 10, 100, 40), 0, 0, 30, 20, 3, 0, Vector2f(0, 0), Rectf(0, 0, 0, 0), Rectf(10, 10, 30, 20), Vector2f(30, 20)},
        {"middle centre", Rectf(10, 10, 100, 40), 0, 0, 30, 20, 3, 4, Vector2f(0, 0), Rectf(0, 0, 0, 0), Rectf(45, 20, 30, 20), Vector2f(30, 20)},
        {"lower right", Rectf(10, 10, 100, 40), 0, 0, 30, 20, 3, 8, Vector2f(0, 0), Rectf(0, 0, 0, 0), Rectf(80, 30, 30, 20), Vector2f(30, 20)},
        {"alignment out of range", Rectf(10, 10, 100, 40), 0, 0, 30, 20, 3, 9, Vector2f(0, 0), Rectf(0, 0, 0, 0), Rectf(10, 10, 30, 20), Vector2f(30, 20)},
        {"content offset", Rectf(10, 10, 100, 40), 0, 0, 30, 20, 3, 0, Vector2f(2.4f, 3.6f), Rectf(0, 0, 0, 0), Rectf(12, 14, 30, 20), Vector2f(30, 20)},
        // The gap after the image is not in the total.
        {"image left with gap", Rectf(0, 0, 100, 40), 16, 16, 30, 20, 0, 0, Vector2f(0, 0), Rectf(0, 2, 16, 16), Rectf(17, 0, 30, 20), Vector2f(46, 20)},
        // 60 wide, text 40: the image gets 20 of its 40 (never scaled up).
        {"image left scales down", Rectf(0, 0, 60, 100), 40, 40, 40, 20, 0, 0, Vector2f(0, 0), Rectf(0, 0, 20, 20), Rectf(21, 0, 40, 20), Vector2f(60, 20)},
        {"image left never scales up", Rectf(0, 0, 600, 100), 40, 40, 40, 20, 0, 0, Vector2f(0, 0), Rectf(0, 0, 40, 40), Rectf(41, 10, 40, 20), Vector2f(80, 40)},
        {"image left, text wider than the rect", Rectf(0, 0, 30, 100), 40, 40, 40, 20, 0, 0, Vector2f(0, 0), Rectf(0, 0, 0, 0), Rectf(0, 0, 40, 20), Vector2f(40, 20)},
        {"image only 64 x 32 in 16 x 16", Rectf(0, 0, 16, 16), 64, 32, 0, 0, 2, 0, Vector2f(0, 0), Rectf(0, 0, 16, 8), Rectf(0, 0, 0, 0), Vector2f(16, 8)},
        {"image above, centred", Rectf(0, 0, 100, 100), 20, 10, 40, 20, 1, 1, Vector2f(0, 0), Rectf(40, 0, 20, 10), Rectf(30, 10, 40, 20), Vector2f(40, 30)},
        {"image position 4 places nothing", Rectf(0, 0, 100, 100), 20, 10, 40, 20, 4, 0, Vector2f(0, 0), Rectf(0, 0, 0, 0), Rectf(0, 0, 0, 0), Vector2f(0, 0)},
    };
    for (const Case& c : cases)
    {
        const GUIContentPlacement placed = PlaceImageAndText(c.content, c.iw, c.ih, c.tw, c.th, c.imagePosition, c.alignment, c.offset);
        EXPECT_EQ(placed.imageRect, c.image) << c.name;
        EXPECT_EQ(placed.textRect, c.text) << c.name;
        EXPECT_EQ(placed.total.x, c.total.x) << c.name;
        EXPECT_EQ(placed.total.y, c.total.y) << c.name;
    }
    for (int alignment = 0; alignment < 9; ++alignment)
    {
        // The factors are the shares of the free space put before the content. Alignment 5 has
        // column 2 and row 1, so x = 1 and y = 0.5; the row depends on integer division.
        const Vector2f f = GetAlignmentFactors(alignment);
        EXPECT_EQ(f.x, 0.5f * (alignment % 3));
        EXPECT_EQ(f.y, 0.5f * (alignment / 3));
    }
}

// Both edges are rounded and the size is their difference, so neighbours that share an edge still
// meet. Here x = 10.3 becomes 10 and the right edge 10.3 + 12.6 = 22.9 becomes 23: width 13.
// Vertically 5.6 and 15.8 become 6 and 16: height 10.
TEST_F(GUIStyleTest, DrawnRectsRoundByEdgesAndFixedSizesWin)
{
    GUIStyle style;
    style.m_FixedWidth = 12.6f;
    EXPECT_EQ(style.GetDrawnRect(Rectf(10.3f, 5.6f, 50, 10.2f)), Rectf(10, 6, 13, 10));
    style.m_FixedWidth = 0;
    style.m_FixedHeight = 7;
    // The fixed height replaces the 50 before rounding: 0.4 + 7 = 7.4 gives a bottom edge of 7. On
    // x, 0.5 rounds up to 1 and 2.7 to 3, so the width is 2, not round(2.2) from the size alone
    // with the left edge ignored.
    EXPECT_EQ(style.GetDrawnRect(Rectf(0.5f, 0.4f, 2.2f, 50)), Rectf(1, 0, 2, 7));
}

// A press inside makes the button hot, and the click is reported by the release, never by the
// press. The rect covers x from 10 up to but not including 30, hence the case with the press at
// 30.
TEST_F(GUIStyleTest, ButtonsClickOnlyWhenPressedAndReleasedInside)
{
    GUIStyle style;
    const GUIContent content = Content("OK");
    const Rectf rect(10, 10, 20, 10);
    struct Step
    {
        int type;
        float x, y;
    };
    struct Case
    {
        const char* name;
        Step down, up;
        bool click;
    };
    const Case cases[] = {
        {"inside, inside", {kEventMouseDown, 15, 15}, {kEventMouseUp, 16, 15}, true},
        {"inside, outside", {kEventMouseDown, 15, 15}, {kEventMouseUp, 50, 50}, false},
        {"outside, inside", {kEventMouseDown, 50, 50}, {kEventMouseUp, 15, 15}, false},
        {"right edge is outside", {kEventMouseDown, 30, 15}, {kEventMouseUp, 15, 15}, false},
    };
    for (const Case& c : cases)
    {
        GUIState state;
        Begin(state, c.down.type, c.down.x, c.down.y);
        EXPECT_FALSE(DoButton(state, rect, content, style)) << c.name;
        // Must be read before End and before the next Begin replaces the event. A used event is
        // the sign that the button took the press.
        const bool pressed = state.GetCurrentEvent().type == kEventUsed;
        End(state);
        Begin(state, c.up.type, c.up.x, c.up.y);
        EXPECT_EQ(DoButton(state, rect, content, style), c.click) << c.name;
        // The changed flag follows the click, not the release: letting go outside uses the event
        // but changes nothing.
        EXPECT_EQ(state.changed, c.click) << c.name;
        // A press taken is always released, and only then is the release used.
        EXPECT_EQ(state.GetCurrentEvent().type == kEventUsed, pressed) << c.name;
        EXPECT_EQ(GetGUIRunState().hotControl, 0) << c.name;
        End(state);
    }
}

// The first call turns the press into a used event, so the second button at the same place finds
// nothing to take. Later passes repeat the calls in the same order, which is what ties the first
// call to the hot ID.
TEST_F(GUIStyleTest, OfTwoButtonsAtOnePlaceTheOneThatTookThePressGetsTheClick)
{
    GUIStyle style;
    const GUIContent content = Content("");
    const Rectf rect(0, 0, 20, 20);
    GUIState state;
    Begin(state, kEventMouseDown, 5, 5);
    DoButton(state, rect, content, style);
    const int first = GetGUIRunState().hotControl;
    DoButton(state, rect, content, style);
    EXPECT_EQ(GetGUIRunState().hotControl, first);
    End(state);
    Begin(state, kEventMouseDrag, 6, 6);
    DoButton(state, rect, content, style);
    // The hot button also uses up the drag, so controls drawn after it don't react to the same
    // movement.
    EXPECT_EQ(state.GetCurrentEvent().type, kEventUsed);
    End(state);
    Begin(state, kEventMouseUp, 5, 5);
    EXPECT_TRUE(DoButton(state, rect, content, style));
    EXPECT_FALSE(DoButton(state, rect, content, style));
    End(state);
}

TEST_F(GUIStyleTest, ADisabledGUISendsNoMouseEventsToControlsAndTogglesFlipOnAClick)
{
    GUIStyle style;
    const GUIContent content = Content("");
    const Rectf rect(0, 0, 20, 20);
    GUIState state;
    Begin(state, kEventMouseDown, 5, 5);
    // Set after Begin and not set back by hand: the toggle passes below expect an enabled GUI
    // again.
    state.enabled = false;
    DoButton(state, rect, content, style);
    EXPECT_EQ(GetGUIRunState().hotControl, 0);
    EXPECT_EQ(state.GetCurrentEvent().type, kEventMouseDown);
    End(state);

    // The toggle takes its ID from the caller, so the hot control can be compared with a known
    // number.
    const int id = 77;
    Begin(state, kEventMouseDown, 5, 5);
    // A press returns the value passed in, here true. Only the release inside returns the
    // opposite, and storing it is up to the caller.
    EXPECT_TRUE(DoToggle(state, rect, id, true, content, style));
    EXPECT_EQ(GetGUIRunState().hotControl, id);
    End(state);
    Begin(state, kEventMouseUp, 5, 5);
    EXPECT_FALSE(DoToggle(state, rect, id, true, content, style));
    EXPECT_TRUE(state.changed);
    End(state);
    Begin(state, kEventRepaint, 5, 5);
    EXPECT_FALSE(DoToggle(state, rect, id, false, content, style));
    End(state);
}

TEST_F(GUIStyleTest, TooltipsFollowTheMouseOrTheHotControl)
{
    GUIStyle style;
    const GUIContent content = Content("", "tip");
    const Rectf rect(0, 0, 20, 20);
    const std::u16string tip = u"tip";
    {
        // Inside, while another control is hot.
        GUIState state;
        // The run state outlives each local GUIState, so every block sets the hot control it
        // needs. With 999 hot, control 5 must still give its tooltip, because the mouse is over
        // it.
        GetGUIRunState().hotControl = 999;
        Begin(state, kEventRepaint, 5, 5);
        style.Draw(state, rect, content, 5, false);
        EXPECT_EQ(state.mouseTooltip, tip);
        EXPECT_TRUE(state.mouseUsed);
        End(state);
    }
    {
        // Outside: only while it is the hot control.
        GUIState state;
        GetGUIRunState().hotControl = 0;
        Begin(state, kEventRepaint, 40, 40);
        style.Draw(state, rect, content, 5, false);
        EXPECT_FALSE(state.mouseTooltip.has_value());
        GetGUIRunState().hotControl = 5;
        style.Draw(state, rect, content, 5, false);
        EXPECT_EQ(state.mouseTooltip, tip);
        End(state);
        GetGUIRunState().hotControl = 0;
    }
    {
        // Keyboard focus sets the keyboard tooltip.
        GUIState state;
        // The mouse is outside and nothing is hot, so focus is the one reason left for a tooltip.
        state.keyboardControl = 5;
        Begin(state, kEventRepaint, 40, 40);
        style.Draw(state, rect, content, 5, false);
        EXPECT_EQ(state.keyboardTooltip, tip);
        End(state);
    }
    {
        // Labels: over the label and inside the visible clip.
        GUIState state;
        Begin(state, kEventRepaint, 5, 5);
        DoLabel(state, rect, content, style);
        EXPECT_EQ(state.mouseTooltip, tip);
        // The first label has already set the tooltip; without the reset the check after the
        // second label would see the old one.
        state.mouseTooltip.reset();
        state.clipStack.Push(state.GetCurrentEvent(), Rectf(10, 10, 30, 30), Vector2f(0, 0), Vector2f(0, 0), false);
        // Local (-5, -5) lies over the label's rect but outside the region.
        DoLabel(state, Rectf(-10, -10, 20, 20), content, style);
        EXPECT_FALSE(state.mouseTooltip.has_value());
        state.clipStack.Pop(state.GetCurrentEvent());
        End(state);
    }
}

// The font is 10 pixels a character, and the padding adds 2 + 3 = 5 to widths and 4 + 5 = 9 to
// heights. The sums below are left unfolded to show these parts.
TEST_F(GUIStyleTest, MeasuringContent)
{
    Font* font = FixedFont();
    GUIStyle style;
    style.m_Font.instanceID = font->GetInstanceID();
    style.m_Padding = RectOffset{2, 3, 4, 5};
    const float lh = font->GetLineSpacing(0);
    ASSERT_GT(lh, 0.0f);

    const GUIContent hi = Content("Hi");
    const Vector2f natural = style.CalcSize(hi);
    EXPECT_EQ(natural.x, 20.0f + 5.0f);
    style.m_FixedWidth = 100;
    EXPECT_EQ(style.CalcSize(hi), Vector2f(100, natural.y));
    style.m_FixedHeight = 7;
    EXPECT_EQ(style.CalcSize(hi), Vector2f(100, 7));
    // Fixed sizes override measuring, so they have to be off again before the checks that follow.
    style.m_FixedWidth = style.m_FixedHeight = 0;

    const GUIContent empty = Content("");
    // Empty content differs between the two calls: CalcSize counts one line, CalcHeight nothing
    // but the padding.
    EXPECT_EQ(style.CalcSize(empty), Vector2f(5, lh + 9));
    EXPECT_EQ(style.CalcHeight(empty, 100), 9.0f);
    EXPECT_EQ(style.GetLineHeight(), lh);

    const GUIContent wide = Content("aaaaaaaaaaaaaaaaaaaa"); // 20 x 10 pixels
    float low = 0, high = 0;
    style.CalcMinMaxWidth(wide, &low, &high);
    EXPECT_EQ(low, 200.0f + 5.0f);
    EXPECT_EQ(high, 200.0f + 5.0f);
    style.m_WordWrap = true;
    style.CalcMinMaxWidth(wide, &low, &high);
    // With wrapping the minimum width drops to 32 plus padding, while the maximum stays the
    // unwrapped 200 plus padding.
    EXPECT_EQ(low, 32.0f + 5.0f);
    EXPECT_EQ(high, 200.0f + 5.0f);
    // Wrapped at 100 - 5 pixels: nine characters a line, three lines.
    EXPECT_EQ(style.CalcHeight(wide, 100), 3 * lh + 9);
    style.m_WordWrap = false;

    // Characters that fit: only the style's own font counts.
    const UTF16String abc = Text("abcdef");
    // The padding comes off first: 40 - 5 = 35 pixels hold three characters of 10, and a fourth
    // would need 40.
    EXPECT_EQ(style.GetNumCharactersThatFitWithinWidth(abc, 5 + 35), 3);
    EXPECT_EQ(style.GetNumCharactersThatFitWithinWidth(abc, 500), 6);
    // The bytes C3 A9 are one accented letter in UTF-8. The answer is -1 for the whole string, not
    // the 2 characters before it, so callers must check for a negative result.
    EXPECT_EQ(style.GetNumCharactersThatFitWithinWidth(Text("ab\xC3\xA9"), 500), -1);
    GUIStyle fontless;
    // A default font is set on purpose, to show that this call doesn't fall back to it as
    // ResolveFont does.
    GUIStyle::SetDefaultFont(font);
    LogMessages log;
    EXPECT_EQ(fontless.GetNumCharactersThatFitWithinWidth(abc, 500), -1);
    EXPECT_EQ(log.Count("Cannot calculate num characters that fit within width when no font is assigned"), 1);
    GUIStyle::SetDefaultFont(nullptr);

    // Cursor positions and indices move with the content and clip offsets.
    const Rectf field(10, 10, 200, 30);
    const GUIContent text = Content("abcdef");
    GUIStyle moved = style;
    moved.m_ContentOffset = Vector2f(3, 4);
    moved.m_ClipOffset = Vector2f(5, 6);
    // Rect 10, left padding 2 and three characters of 10 put the cursor at x = 42. The two offsets
    // add up to (3 + 5, 4 + 6) = (8, 10), and the reverse lookup has to take off the same amount:
    // (9, 11) is again one pixel past the cursor.
    const Vector2f at3 = style.GetCursorPixelPosition(field, text, 3);
    EXPECT_EQ(at3.x, 10 + 2 + 30.0f);
    EXPECT_EQ(moved.GetCursorPixelPosition(field, text, 3), at3 + Vector2f(8, 10));
    EXPECT_EQ(style.GetCursorStringIndex(field, text, at3 + Vector2f(1, 1)), 3);
    EXPECT_EQ(moved.GetCursorStringIndex(field, text, at3 + Vector2f(9, 11)), 3);
}

// A missing font counts as height 0 instead of failing: sizes shrink to the padding, even for
// content with text, and cursor queries answer the origin and index 0.
TEST_F(GUIStyleTest, WithoutAnyFontEveryMetricUsesLineHeightZero)
{
    LogMessages log;
    GUIStyle style;
    style.m_Padding = RectOffset{2, 3, 4, 5};
    EXPECT_EQ(style.GetLineHeight(), 0.0f);
    EXPECT_EQ(style.CalcSize(Content("")), Vector2f(5, 9));
    EXPECT_EQ(style.CalcSize(Content("text")), Vector2f(5, 9));
    EXPECT_EQ(style.GetCursorPixelPosition(Rectf(0, 0, 50, 20), Content("text"), 2), Vector2f(0, 0));
    EXPECT_EQ(style.GetCursorStringIndex(Rectf(0, 0, 50, 20), Content("text"), Vector2f(10, 10)), 0);
    EXPECT_GT(log.Count("Couldn't load default font or font material!"), 0);
}

TEST_F(GUIStyleTest, SelectionRectsAndUnderlines)
{
    const Rectf line(10, 10, 100, 60);
    const float lh = 20;
    // The end cursor's pixel column is included: 50 - 20 + 1 = 31.
    EXPECT_EQ(GetSelectionRects(Vector2f(20, 10), Vector2f(50, 10), line, lh), (std::vector<Rectf>{Rectf(20, 10, 31, 20)}));
    // Three lines: the middle one is lh shorter than the distance of the cursor lines.
    EXPECT_EQ(GetSelectionRects(Vector2f(20, 10), Vector2f(50, 50), line, lh),
              (std::vector<Rectf>{Rectf(20, 10, 90, 20), Rectf(10, 30, 100, 20), Rectf(10, 50, 41, 20)}));
    // Ending at a line start: no third rect.
    EXPECT_EQ(GetSelectionRects(Vector2f(20, 10), Vector2f(10, 30), line, lh),
              (std::vector<Rectf>{Rectf(20, 10, 90, 20), Rectf(10, 30, 100, 0)}));

    // Thickness max(1, lh x 0.03) at lh x 0.95 - thickness below each cursor line.
    const std::vector<Rectf> under = GetCompositionUnderlineRects(Vector2f(20, 10), Vector2f(50, 30), line, 100);
    ASSERT_EQ(under.size(), 2u);
    EXPECT_FLOAT_EQ(under[0].height, 3.0f);
    // Thickness is 100 x 0.03 = 3, so the underline's top is at 10 + 95 - 3 = 102 and its bottom
    // at 0.95 of the line height.
    EXPECT_FLOAT_EQ(under[0].y, 10 + 95 - 3.0f);
    EXPECT_EQ(under[0].x, 20.0f);
    EXPECT_EQ(under[0].width, 110 - 20 + 1.0f);
    EXPECT_EQ(under[1].x, 10.0f);
    EXPECT_EQ(under[1].width, 50 - 10 + 1.0f);
    // 10 x 0.03 = 0.3 would be thinner than a pixel, so the minimum of 1 applies.
    EXPECT_EQ(GetCompositionUnderlineRects(Vector2f(20, 10), Vector2f(50, 10), line, 10)[0].height, 1.0f);
    // A negative line height still reaches the last line.
    const std::vector<Rectf> negative = GetCompositionUnderlineRects(Vector2f(20, 10), Vector2f(50, 40), line, -16);
    // The cursor lines are 30 pixels apart, and 31 rects fit a walk in steps of one pixel with
    // both ends counted. Stepping by -16 would move away from the last line and never end.
    EXPECT_EQ(negative.size(), 31u);
}
} // namespace

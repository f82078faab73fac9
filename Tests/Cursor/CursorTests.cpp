/*
 * Runs the software cursor without a graphics device and checks what it would draw. The fixture
 * puts its own InputManager in the manager context and a recording object in place of the real
 * drawing. The tests then set a script or default cursor, run RenderSoftwareCursor and read back
 * the recorded calls, rectangles and texture IDs. The cursor state, the manager slot and the
 * drawing pointer are shared by the whole process, so SetUp and TearDown must undo each other in a
 * fixed order.
 */
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Misc/Cursor.h"
#include "Runtime/Misc/PlayerServices.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
enum
{
    CLASS_CursorTexture = 201,
};

// A texture with a size and a device texture identifier of its own, without a device.
class CursorTexture : public Texture
{
    REGISTER_DERIVED_CLASS(CursorTexture, Texture)
public:
    CursorTexture(MemLabelIdentifier label, ObjectCreationMode mode) : Texture(label, mode)
    {
        // Counts across all instances, so the first texture gets 500, the next 501, and no two
        // share a device identifier.
        static int nextID = 500;
        m_TexID = TextureID(nextID++);
    }
    int GetDimension() const override { return 2; }
    bool ExtractImage(ImageReference*, int) const override { return false; }
    int GetDataWidth() const override { return 32; }
    int GetDataHeight() const override { return 16; }
    bool HasMipMap() const override { return false; }
    int CountMipmaps() const override { return 1; }
    void ReloadToGfxDevice() override {}
};

IMPLEMENT_CLASS(CursorTexture)

void RegisterCursorTestClasses()
{
    RegisterClass_Texture();
    RegisterClass_CursorTexture();
    RegisterClass_InputManager();
}

struct DrawCall
{
    Rectf rect;
    // Holds the instance ID, not the device identifier, so it can still be compared after the
    // texture has been destroyed.
    int32_t textureID;
    ColorRGBA32 color;
};

// Keeps the order of calls apart from the draw arguments, so a test can check that a draw is
// bracketed by begin and end.
class RecordingDrawing : public CursorDrawing
{
public:
    void BeginPixelCoordinates() override { calls.push_back("begin"); }
    void DrawGUITexture(const Rectf& rect, Texture& texture, const ColorRGBA32& color) override
    {
        calls.push_back("draw");
        draws.push_back({rect, texture.GetInstanceID(), color});
    }
    void EndPixelCoordinates() override { calls.push_back("end"); }

    std::vector<std::string> calls;
    std::vector<DrawCall> draws;
};

class SoftwareCursor : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The static local runs this start-up once per process, even if the suite is set up again.
        // The classes have to be registered before they are initialized.
        static const bool started = [] {
            RegisterAllClasses();
            RegisterCursorTestClasses();
            InitializeAllClasses();
            InitializeManagerContext();
            CallInitializeClass();
            return true;
        }();
        (void)started;
    }
    void SetUp() override
    {
        input = static_cast<InputManager*>(Object::CreateByClassID(ClassID(InputManager)));
        SetManagerSlot(ManagerContext::kInputManager, input);
        SetCursorDrawing(&drawing);
        first = NewTexture();
        second = NewTexture();
        // The IDs are kept beside the pointers because a test may destroy a texture and leave its
        // pointer dangling.
        firstID = first->GetInstanceID();
        secondID = second->GetInstanceID();
    }
    void TearDown() override
    {
        // The recorder is a member of the fixture and dies with it, so the cursor code must let go
        // of it first.
        SetCursorDrawing(nullptr);
        CleanupCursor();
        // The slot is emptied before the manager is destroyed, so the context never points to a
        // dead object.
        SetManagerSlot(ManagerContext::kInputManager, nullptr);
        DestroySingleObject(input);
        // A test may have destroyed a texture already: look them up by the IDs they had.
        for (int32_t id : {firstID, secondID})
        {
            if (Object* texture = Object::IDToPointer(id))
                DestroySingleObject(texture);
        }
    }
    static Texture* NewTexture() { return static_cast<Texture*>(Object::CreateByClassID(ClassID(CursorTexture))); }
    // The texture drawn by one frame's cursor pass, or 0.
    int32_t DrawnTexture()
    {
        // Only the draws are cleared, so the result belongs to this frame; the call log keeps
        // growing.
        drawing.draws.clear();
        RenderSoftwareCursor();
        return drawing.draws.empty() ? 0 : drawing.draws.back().textureID;
    }

    InputManager* input = nullptr;
    RecordingDrawing drawing;
    Texture* first = nullptr;
    Texture* second = nullptr;
    int32_t firstID = 0;
    int32_t secondID = 0;
};

TEST_F(SoftwareCursor, NothingIsDrawnWithoutADefaultOrAScriptCursor)
{
    RenderSoftwareCursor();
    SetCursor(nullptr, 1.0f, 1.0f, 0);
    RenderSoftwareCursor();
    EXPECT_TRUE(drawing.calls.empty());
    SetDefaultCursor(nullptr, 1.0f, 1.0f);
    EXPECT_FALSE(HasDefaultCursor());
}

TEST_F(SoftwareCursor, TheRectangleHangsFromThePointerInWholePixelsWithAHalfGreyTint)
{
    // x is 100.7 - 4 = 96.7, cut to 96, and y is 50.2 + 4 = 54.2, cut to 54. The negative height
    // makes the rectangle extend downward from there.
    input->SetMousePosition(Vector2f(100.7f, 50.2f));
    SetCursor(first, 4.0f, 4.0f, 1);
    RenderSoftwareCursor();
    EXPECT_EQ(drawing.calls, (std::vector<std::string>{"begin", "draw", "end"}));
    ASSERT_EQ(drawing.draws.size(), 1u);
    const DrawCall& call = drawing.draws[0];
    EXPECT_EQ(call.textureID, first->GetInstanceID());
    EXPECT_EQ(call.rect.x, 96.0f);
    EXPECT_EQ(call.rect.y, 54.0f);
    EXPECT_EQ(call.rect.width, 32.0f);
    EXPECT_EQ(call.rect.height, -16.0f);
    EXPECT_EQ(call.color, ColorRGBA32(128, 128, 128, 128));

    // Toward zero on the other side of it too.
    input->SetMousePosition(Vector2f(2.5f, -7.5f));
    // 2.5 - 4 = -1.5 becomes -1 and -7.5 + 4 = -3.5 becomes -3; rounding down would give -2 and
    // -4.
    DrawnTexture();
    EXPECT_EQ(drawing.draws.back().rect.x, -1.0f);
    EXPECT_EQ(drawing.draws.back().rect.y, -3.0f);
}

TEST_F(SoftwareCursor, ScriptCursorsAreCachedPerTextureAndTheDefaultComesBack)
{
    SetDefaultCursor(first, 2.0f, 3.0f);
    EXPECT_TRUE(HasDefaultCursor());
    EXPECT_EQ(GetDefaultCursor().textureInstanceID, first->GetInstanceID());
    EXPECT_EQ(DrawnTexture(), first->GetInstanceID());

    SetCursor(second, 4.0f, 4.0f, 0);
    EXPECT_EQ(DrawnTexture(), second->GetInstanceID());
    EXPECT_EQ(GetCursorCacheSize(), 1);
    // Floats near 4 are about 4.8e-7 apart, so this sum rounds back to 4 and the same hotspot is
    // passed again.
    SetCursor(second, 4.0f + 1e-7f, 4.0f, 0);
    EXPECT_EQ(GetCursorCacheSize(), 1);
    EXPECT_EQ(GetCurrentCursor().hotspotX, 4.0f);
    // A new hotspot for a cached texture changes its entry and adds none.
    SetCursor(second, 5.0f, 4.0f, 0);
    EXPECT_EQ(GetCursorCacheSize(), 1);
    EXPECT_EQ(GetCurrentCursor().hotspotX, 5.0f);
    EXPECT_EQ(GetCurrentCursor().platformHandle, 0);

    // A null script cursor brings back the default together with its own hotspot, whose y is 3.
    SetCursor(nullptr, 0.0f, 0.0f, 0);
    EXPECT_EQ(DrawnTexture(), first->GetInstanceID());
    EXPECT_EQ(GetCurrentCursor().hotspotY, 3.0f);

    // A destroyed texture draws nothing.
    DestroySingleObject(first);
    EXPECT_EQ(DrawnTexture(), 0);
}

TEST_F(SoftwareCursor, ThePlayerDrawsAndFreesTheCursorThroughItsServices)
{
    // The services are global to the process, so they are saved here and put back for later tests.
    PlayerServices before = GetPlayerServices();
    InstallCursorServices();
    EXPECT_EQ(GetPlayerServices().renderSoftwareCursor, &RenderSoftwareCursor);
    EXPECT_EQ(GetPlayerServices().destroySoftwareCursorState, &CleanupCursor);
    SetPlayerServices(before);
}
} // namespace

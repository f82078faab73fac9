/*
 * Checks the native input manager by playing the producer: a test feeds it key, mouse or joystick
 * state, runs a frame and reads back axes, buttons and keys. The fixture creates a fresh manager
 * for every test and destroys it afterwards. Frame() moves the axes by a fixed step and then ends
 * the input frame, so press and release edges have to be read before that end, while axis values
 * can be read after it. Further tests cover the key name table, the default axes, the stored
 * layout and the manager slot.
 */
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Tests/BaseClasses/ObjectModelTestSupport.h"
#include "Tests/Common/ObjectStreamBytes.h"

#include <gtest/gtest.h>

using namespace objectmodeltest;

int RegisterClass_TimeManager();

namespace
{
// At sensitivity or gravity 3 one such frame moves a key axis by 3 * 0.1 = 0.3, the step behind
// most numbers below.
const float kFrame = 0.1f;

void RegisterInputClasses()
{
    RegisterClass_InputManager();
    RegisterClass_TimeManager();
}

// Stands still unless a test advances it, which makes the time manager's delta independent of the
// real clock.
double gClock = 0.0;
double HandClock()
{
    return gClock;
}

class InputManagerTest : public ::testing::Test
{
protected:
    // Runs once before the first fixture is constructed. The classes must be registered by then,
    // because m_Input is created by class ID in a member initializer.
    static void SetUpTestSuite() { StartObjectModel(&RegisterInputClasses); }
    void TearDown() override { DestroySingleObject(m_Input); }

    // The manager with only the given axes.
    void UseAxes(std::vector<InputAxis> axes) { m_Input->m_Axes = std::move(axes); }
    // The reference points into m_Axes, so it goes stale once UseAxes replaces the list. The index
    // is not checked.
    InputAxis& Axis(size_t index) { return m_Input->m_Axes[index]; }
    // One frame after the producers ran: processing, then the frame end (axis values stay).
    void Frame()
    {
        // Processing has to come first: the frame end clears the mouse delta, and the mouse axes
        // would then read 0.
        m_Input->ProcessInput(kFrame);
        m_Input->InputFrameEnd();
    }
    // Ends the frame without processing: key edges expire, but no axis moves.
    void EndFrame() { m_Input->InputFrameEnd(); }

    InputManager* m_Input = static_cast<InputManager*>(Object::CreateByClassID(ClassID(InputManager)));
};

InputAxis KeyAxis(const char* name, const char* positive, const char* negative)
{
    InputAxis axis(name);
    // Code 0 means no key, so the last two arguments bind nothing. The preset leaves snap on,
    // which the snap test relies on.
    axis.MakeKeyAxis(KeyNameToCode(positive), KeyNameToCode(negative), 0, 0);
    // Set after the preset so that these two rates hold whatever the preset stored.
    axis.sensitivity = 3.0f;
    axis.gravity = 3.0f;
    return axis;
}

// The codes of "right" and "left", as the key name table gives them.
const int kRight = 275;
const int kLeft = 276;
} // namespace

TEST_F(InputManagerTest, KeyNameTable)
{
    int named = 0;
    // The round trip also proves the names unique: if two codes shared a name, the lookup could
    // answer just one of them and the other would fail here.
    for (int code = 0; code < kKeyCodeCount; ++code)
    {
        const std::string& name = KeyCodeToName(code);
        if (name.empty())
            continue;
        ++named;
        EXPECT_EQ(KeyNameToCode(name), code) << name;
    }
    // A key added to or dropped from the table changes this count, even when its round trip works.
    EXPECT_EQ(named, 478);

    // Joystick buttons lie in blocks of 20 from 330, with the block for "joystick button N" first:
    // joystick 11 button 19 is 330 + 11 * 20 + 19 = 569. Names that are unknown, empty or in the
    // wrong case answer 0, and so does "joystick 0 button 0", since the first block carries no
    // joystick number.
    const struct
    {
        const char* name;
        int code;
    } kCases[] = {
        {"backspace", 8}, {"\"", 34}, {"@", 64}, {"\\", 92}, {"z", 122}, {"world 95", 255}, {"[+]", 270},
        {"right", 275}, {"f15", 296}, {"undo", 322}, {"mouse 0", 323}, {"mouse 6", 329},
        {"joystick button 0", 330}, {"joystick button 19", 349}, {"joystick 1 button 0", 350},
        {"joystick 11 button 19", 569}, {"%", 0}, {"Right", 0}, {"joystick 0 button 0", 0}, {"", 0},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(KeyNameToCode(c.name), c.code) << c.name;
    // 37 is a gap inside the table and 570 is one past the last joystick button; both answer an
    // empty name.
    EXPECT_EQ(KeyCodeToName(37), "");
    EXPECT_EQ(KeyCodeToName(570), "");
}

TEST_F(InputManagerTest, FifteenDefaultAxes)
{
    // Compared by index, so the order counts too. Six names occur twice, first for the keyboard
    // and later for the joystick, which with the three mouse axes makes 6 * 2 + 3 = 15.
    const struct
    {
        const char* name;
        int type;
        int positive;
        int altPositive;
    } kExpected[] = {
        {"Horizontal", 0, 275, 100}, {"Vertical", 0, 273, 119}, {"Fire1", 0, 306, 323}, {"Fire2", 0, 308, 324},
        {"Fire3", 0, 310, 325}, {"Jump", 0, 32, 0}, {"Mouse X", 1, 0, 0}, {"Mouse Y", 1, 0, 0},
        {"Mouse ScrollWheel", 1, 0, 0}, {"Horizontal", 2, 0, 0}, {"Vertical", 2, 0, 0}, {"Fire1", 0, 330, 0},
        {"Fire2", 0, 331, 0}, {"Fire3", 0, 332, 0}, {"Jump", 0, 333, 0},
    };
    // Fatal on a mismatch, because the loop below indexes 15 entries without a check.
    ASSERT_EQ(m_Input->m_Axes.size(), 15u);
    for (size_t i = 0; i < 15; ++i)
    {
        EXPECT_EQ(Axis(i).m_Name, kExpected[i].name) << i;
        EXPECT_EQ(Axis(i).type, kExpected[i].type) << i;
        EXPECT_EQ(Axis(i).positiveKey, kExpected[i].positive) << i;
        EXPECT_EQ(Axis(i).altPositiveKey, kExpected[i].altPositive) << i;
    }
    // Presets leave the other constructor values: key axes keep the small dead zone, mouse axes no
    // gravity.
    EXPECT_EQ(Axis(0).negativeKey, 276);
    EXPECT_EQ(Axis(0).altNegativeKey, 97);
    EXPECT_TRUE(Axis(0).snap);
    EXPECT_EQ(Axis(0).dead, 0.001f);
    EXPECT_EQ(Axis(2).sensitivity, 1000.0f);
    EXPECT_EQ(Axis(6).gravity, 0.0f);
    EXPECT_EQ(Axis(6).dead, 0.0f);
    EXPECT_EQ(Axis(8).axis, 2);
    EXPECT_EQ(Axis(9).dead, 0.19f);
    EXPECT_FALSE(Axis(9).invert);
    EXPECT_TRUE(Axis(10).invert);

    // Reset has to rebuild the defaults from an emptied list and drop the composition text as
    // well.
    m_Input->m_Axes.clear();
    m_Input->SetCompositionString("ka");
    m_Input->Reset();
    EXPECT_EQ(m_Input->m_Axes.size(), 15u);
    EXPECT_EQ(m_Input->GetCompositionString(), "");
}

TEST_F(InputManagerTest, KeyAxisMovesBySensitivityAndFallsByGravity)
{
    UseAxes({KeyAxis("Horizontal", "right", "left")});
    m_Input->SetKeyState(kRight, true);
    Frame();
    EXPECT_FLOAT_EQ(m_Input->GetAxis("Horizontal"), 0.3f);
    EXPECT_EQ(m_Input->GetAxisRaw("Horizontal"), 1.0f);
    // The value climbs 0.3, 0.6, 0.9 and is then held at 1. Six frames of 0.3 would otherwise
    // reach 1.8.
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(m_Input->GetAxis("Horizontal"), 1.0f);

    // Both directions held: the value stays, the raw value reads 0.
    m_Input->SetKeyState(kLeft, true);
    Frame();
    EXPECT_EQ(m_Input->GetAxis("Horizontal"), 1.0f);
    EXPECT_EQ(m_Input->GetAxisRaw("Horizontal"), 0.0f);

    // Released: gravity brings it back to 0 and not past it.
    m_Input->SetKeyState(kRight, false);
    m_Input->SetKeyState(kLeft, false);
    Frame();
    EXPECT_FLOAT_EQ(m_Input->GetAxis("Horizontal"), 0.7f);
    // From 0.7 the value goes to 0.4 and 0.1, then stops at 0 where a full step would give -0.2.
    // The fourth frame shows that it stays there.
    for (int i = 0; i < 4; ++i)
        Frame();
    EXPECT_EQ(m_Input->GetAxis("Horizontal"), 0.0f);
    EXPECT_EQ(m_Input->GetAxisRaw("Horizontal"), 0.0f);
}

TEST_F(InputManagerTest, AxesStepByTheTimeManagersDeltaTime)
{
    UseAxes({KeyAxis("Horizontal", "right", "left")});
    m_Input->SetKeyState(kRight, true);
    // Without an argument the step comes from the time manager. None is in the slot yet, so the
    // held key moves nothing.
    m_Input->ProcessInput();
    EXPECT_EQ(m_Input->GetAxis("Horizontal"), 0.0f);

    TimeManager* time = static_cast<TimeManager*>(Object::CreateByClassID(ClassID(TimeManager)));
    time->SetRealtimeSource(&HandClock);
    SetManagerSlot(ManagerContext::kTimeManager, time);
    for (int i = 0; i < 3; ++i)
    {
        gClock += 0.05;
        time->Update();
    }
    // With a delta of 0 the comparison below would read 0 == 0 and prove nothing.
    ASSERT_GT(time->GetDeltaTime(), 0.0f);
    m_Input->ProcessInput();
    EXPECT_FLOAT_EQ(m_Input->GetAxis("Horizontal"), 3.0f * time->GetDeltaTime());
    // The slot is emptied before the object is destroyed, so it never points at a dead time
    // manager.
    SetManagerSlot(ManagerContext::kTimeManager, nullptr);
    DestroySingleObject(time);
}

TEST_F(InputManagerTest, SnapDropsToZeroWhenTheOppositeButtonIsPressed)
{
    InputAxis snapping = KeyAxis("Snap", "right", "left");
    // Both axes start halfway to the right, as if the right key had been held before, and the left
    // key then pulls against that.
    snapping.value = 0.5f;
    InputAxis plain = KeyAxis("Plain", "right", "left");
    plain.snap = false;
    plain.value = 0.5f;
    UseAxes({snapping, plain});

    m_Input->SetKeyState(kLeft, true);
    Frame();
    // Snapping uses up the whole first frame: the value lands on 0 and starts towards the left in
    // the next one.
    EXPECT_EQ(m_Input->GetAxis("Snap"), 0.0f);
    EXPECT_EQ(m_Input->GetAxisRaw("Snap"), -1.0f);
    // Without snap both sensitivity and gravity pull while the value is still positive.
    EXPECT_FLOAT_EQ(m_Input->GetAxis("Plain"), -0.1f);
    Frame();
    // The snapped axis takes its first step from 0 to -0.3. The plain one went 0.5 - 0.3 - 0.3 =
    // -0.1 in the first frame and now moves by sensitivity alone to -0.4, as its value already
    // points to the held side.
    EXPECT_FLOAT_EQ(m_Input->GetAxis("Snap"), -0.3f);
    EXPECT_FLOAT_EQ(m_Input->GetAxis("Plain"), -0.4f);
}

TEST_F(InputManagerTest, WithoutGravityAKeyAxisKeepsItsValueAfterRelease)
{
    InputAxis axis = KeyAxis("Throttle", "right", "left");
    axis.gravity = 0.0f;
    UseAxes({axis});
    m_Input->SetKeyState(kRight, true);
    Frame();
    m_Input->SetKeyState(kRight, false);
    // Two frames without the key leave the 0.3 from the single pressed frame in place, while the
    // raw value drops to 0 at once.
    Frame();
    Frame();
    EXPECT_FLOAT_EQ(m_Input->GetAxis("Throttle"), 0.3f);
    EXPECT_EQ(m_Input->GetAxisRaw("Throttle"), 0.0f);
}

TEST_F(InputManagerTest, InvertedAxisReportsNegatedValues)
{
    InputAxis axis = KeyAxis("Inverted", "right", "left");
    axis.invert = true;
    UseAxes({axis});
    m_Input->SetKeyState(kRight, true);
    Frame();
    Frame();
    // Two frames give 0.6, negated in the answer. The raw value of 1 is negated in the same way.
    EXPECT_FLOAT_EQ(m_Input->GetAxis("Inverted"), -0.6f);
    EXPECT_EQ(m_Input->GetAxisRaw("Inverted"), -1.0f);
}

TEST_F(InputManagerTest, AxesOfOneNameAnswerTheLargestMagnitudeEarliestOnTies)
{
    InputAxis first("Vertical");
    // A type that none of the default axes has. Processing leaves its value alone, so the test can
    // set the value by hand and still find it after Frame().
    first.type = 3;
    first.value = 0.3f;
    InputAxis second = first;
    second.value = -0.3f;
    InputAxis key = KeyAxis("Vertical", "up", "down");
    UseAxes({first, second, key});
    Frame();
    // 0.3 and -0.3 tie in magnitude, so the earlier axis answers; the key axis is still at 0.
    EXPECT_EQ(m_Input->GetAxis("Vertical"), 0.3f);
    Axis(1).value = -0.5f;
    EXPECT_EQ(m_Input->GetAxis("Vertical"), -0.5f);
    // Raw values: the raw value of key axes, the value of the others.
    m_Input->SetKeyState(273, true);
    Frame();
    // The key axis has moved by just 0.3, but its raw 1 beats the -0.5 of the second axis.
    EXPECT_EQ(m_Input->GetAxisRaw("Vertical"), 1.0f);
    // Names are matched with their case, and a name without an axis answers 0 instead of failing.
    EXPECT_EQ(m_Input->GetAxis("vertical"), 0.0f);
    EXPECT_EQ(m_Input->GetAxis("Nothing"), 0.0f);
}

TEST_F(InputManagerTest, JoystickAxisDeadZone)
{
    InputAxis stick("Stick");
    stick.MakeJoystickAxis(3);
    // Reads row 2 of the joystick table alone, the row that the loop below writes.
    stick.joyNum = 2;
    UseAxes({stick});
    // Inside the dead zone the value is 0. Outside it the rest is stretched to the full range and
    // clamped: 0.595 gives (0.595 - 0.19) / (1 - 0.19) = 0.405 / 0.81 = 0.5, and 1.5 gives 1.
    const struct
    {
        float raw;
        float value;
    } kCases[] = {
        {0.19f, 0.0f}, {0.18999f, 0.0f}, {-0.19f, 0.0f}, {0.0f, 0.0f}, {0.595f, 0.5f}, {-0.595f, -0.5f},
        {1.0f, 1.0f}, {1.5f, 1.0f}, {-2.0f, -1.0f},
    };
    for (const auto& c : kCases)
    {
        m_Input->SetJoystickAxis(2, 3, c.raw);
        Frame();
        EXPECT_NEAR(m_Input->GetAxis("Stick"), c.value, 1e-6f) << c.raw;
        EXPECT_NEAR(m_Input->GetAxisRaw("Stick"), c.value, 1e-6f) << c.raw;
        // rawValue keeps the device value as it came, even -2, whereas GetAxisRaw answers the
        // value after dead zone and clamp.
        EXPECT_EQ(Axis(0).rawValue, c.raw);
    }
}

TEST_F(InputManagerTest, JoystickRowsMergeIntoRowZero)
{
    // In the merge the largest magnitude wins with its sign, and the earlier row wins a tie: 0.5
    // from row 2 stays ahead of -0.5 from row 3. Row 11 and axis 19 are the last indexes accepted.
    m_Input->SetJoystickAxis(2, 0, 0.5f);
    m_Input->SetJoystickAxis(3, 0, -0.5f);
    m_Input->SetJoystickAxis(3, 1, -0.7f);
    m_Input->SetJoystickAxis(11, 19, 0.25f);
    m_Input->SetJoystickAxis(12, 0, 1.0f);
    // Row 0 holds the merge result, so a value written to it directly does not show up after the
    // frame.
    m_Input->SetJoystickAxis(0, 5, 1.0f);
    Frame();
    EXPECT_EQ(m_Input->GetJoystickAxis(0, 0), 0.5f);
    EXPECT_EQ(m_Input->GetJoystickAxis(0, 1), -0.7f);
    EXPECT_EQ(m_Input->GetJoystickAxis(0, 19), 0.25f);
    EXPECT_EQ(m_Input->GetJoystickAxis(0, 5), 0.0f);
    EXPECT_EQ(m_Input->GetJoystickAxis(3, 0), -0.5f);
    EXPECT_EQ(m_Input->GetJoystickAxis(12, 0), 0.0f);
    EXPECT_EQ(m_Input->GetJoystickAxis(0, 20), 0.0f);
    EXPECT_EQ(m_Input->GetJoystickAxis(-1, 0), 0.0f);
    // The default joystick axes read the merged row; "Vertical" is inverted.
    EXPECT_EQ(m_Input->GetAxisRaw("Horizontal"), (0.5f - 0.19f) / 0.81f);
    // The merged -0.7 leaves -(0.7 - 0.19) / 0.81 after the dead zone, and the inversion makes it
    // positive. The key axis of the same name rests at 0 and loses by magnitude.
    EXPECT_FLOAT_EQ(m_Input->GetAxis("Vertical"), (0.7f - 0.19f) / 0.81f);
}

TEST_F(InputManagerTest, MouseAxesFollowTheFrameDelta)
{
    m_Input->SetMousePosition(Vector2f(10.0f, 20.0f));
    m_Input->SetMouseDelta(Vector3f(4.0f, -2.0f, 0.5f));
    // Adds to the delta set before, giving (5, -2, 1); the axes then read a tenth of each part.
    m_Input->AddMouseDelta(Vector3f(1.0f, 0.0f, 0.5f));
    Frame();
    EXPECT_FLOAT_EQ(m_Input->GetAxis("Mouse X"), 0.5f);
    EXPECT_FLOAT_EQ(m_Input->GetAxis("Mouse Y"), -0.2f);
    EXPECT_FLOAT_EQ(m_Input->GetAxis("Mouse ScrollWheel"), 0.1f);
    EXPECT_EQ(m_Input->GetAxisRaw("Mouse X"), 0.5f);
    // The frame end clears the delta but not the position. The axis keeps its 0.5 until the next
    // processing finds no movement.
    EXPECT_EQ(m_Input->GetMouseDelta(), Vector3f());
    EXPECT_EQ(m_Input->GetMousePosition(), Vector2f(10.0f, 20.0f));
    Frame();
    EXPECT_EQ(m_Input->GetAxis("Mouse X"), 0.0f);
}

TEST_F(InputManagerTest, KeysArePressedHeldAndReleasedByFrame)
{
    const int kSpace = 32;
    m_Input->SetKeyState(kSpace, true);
    // Edges are visible as soon as the state is set, with no processing needed. "Jump" answers
    // too, because its default positive key is 32.
    EXPECT_TRUE(m_Input->GetKeyDown(kSpace));
    EXPECT_TRUE(m_Input->GetKey(kSpace));
    EXPECT_TRUE(m_Input->GetAnyKeyDown());
    EXPECT_TRUE(m_Input->GetButtonDown("Jump"));
    EndFrame();

    // Held on: no new press, even when the producer repeats the state.
    m_Input->SetKeyState(kSpace, true);
    EXPECT_FALSE(m_Input->GetKeyDown(kSpace));
    EXPECT_FALSE(m_Input->GetAnyKeyDown());
    EXPECT_TRUE(m_Input->GetAnyKey());
    EXPECT_TRUE(m_Input->GetButton("Jump"));
    EXPECT_FALSE(m_Input->GetButtonDown("Jump"));

    // Released and pressed again within one frame: both edges are seen.
    m_Input->SetKeyState(kSpace, false);
    m_Input->SetKeyState(kSpace, true);
    EXPECT_TRUE(m_Input->GetKeyUp(kSpace));
    EXPECT_TRUE(m_Input->GetKeyDown(kSpace));
    EXPECT_TRUE(m_Input->GetButtonUp("Jump"));
    EndFrame();
    m_Input->SetKeyState(kSpace, false);
    EXPECT_FALSE(m_Input->GetKey(kSpace));
    EXPECT_TRUE(m_Input->GetKeyUp(kSpace));
    EndFrame();
    EXPECT_FALSE(m_Input->GetAnyKey());

    // Codes outside the table are refused on both sides.
    m_Input->SetKeyState(kKeyCodeCount, true);
    m_Input->SetKeyState(-3, true);
    // 0 stands for no key, so it is refused just like the codes beyond either end.
    m_Input->SetKeyState(0, true);
    EXPECT_FALSE(m_Input->GetAnyKey());
    EXPECT_FALSE(m_Input->GetKey(kKeyCodeCount));
    EXPECT_FALSE(m_Input->GetKeyDown(-1));
}

TEST_F(InputManagerTest, ButtonDownIgnoresMouseAxesButButtonDoesNot)
{
    InputAxis look("Look");
    look.MakeMouseAxis(0);
    look.positiveKey = MouseButtonKeyCode(1);
    UseAxes({look});
    m_Input->SetMouseButton(1, true);
    EXPECT_TRUE(m_Input->GetButton("Look"));
    // The press edge does exist, but the edge queries pass over mouse axes. GetButton looks at the
    // axis keys whatever the type, and GetKeyUp below still sees the release.
    EXPECT_FALSE(m_Input->GetButtonDown("Look"));
    m_Input->SetMouseButton(1, false);
    EXPECT_FALSE(m_Input->GetButtonUp("Look"));
    EXPECT_TRUE(m_Input->GetKeyUp(MouseButtonKeyCode(1)));
}

TEST_F(InputManagerTest, ResetInputStateZeroesValuesKeysJoysticksAndMouseDelta)
{
    m_Input->SetKeyState(kRight, true);
    m_Input->SetJoystickAxis(1, 0, 0.9f);
    m_Input->SetMousePosition(Vector2f(5.0f, 6.0f));
    m_Input->SetMouseDelta(Vector3f(1.0f, 1.0f, 1.0f));
    m_Input->SetInputString("abc");
    // Processed without a frame end, so that the mouse delta and the typed text are still there
    // when the state is reset.
    m_Input->ProcessInput(kFrame);
    ASSERT_NE(m_Input->GetAxis("Horizontal"), 0.0f);

    // This call does the zeroing. Mouse position and typed text survive it; the text goes at the
    // frame end.
    m_Input->CheckConsistency();
    for (const InputAxis& axis : m_Input->m_Axes)
    {
        EXPECT_EQ(axis.value, 0.0f) << axis.m_Name;
        EXPECT_EQ(axis.rawValue, 0.0f) << axis.m_Name;
    }
    EXPECT_FALSE(m_Input->GetAnyKey());
    EXPECT_FALSE(m_Input->GetKeyDown(kRight));
    EXPECT_EQ(m_Input->GetJoystickAxis(1, 0), 0.0f);
    EXPECT_EQ(m_Input->GetMouseDelta(), Vector3f());
    EXPECT_EQ(m_Input->GetMousePosition(), Vector2f(5.0f, 6.0f));
    EXPECT_EQ(m_Input->GetInputString(), "abc");
    EndFrame();
    EXPECT_EQ(m_Input->GetInputString(), "");
}

TEST_F(InputManagerTest, AxesAreStoredWithKeyNames)
{
    InputAxis custom("Custom");
    custom.descriptiveName = "Go";
    // Code 330 + 3 * 20 + 4 = 394, the value expected after reading.
    custom.positiveKey = JoystickButtonKeyCode(3, 4);
    custom.negativeKey = 37;
    custom.altPositiveKey = KeyNameToCode("mouse 2");
    custom.gravity = 2.5f;
    custom.snap = true;
    custom.type = kJoystickAxis;
    custom.axis = 7;
    custom.joyNum = 3;
    // The second axis shows that reading resumes at the right byte after the first element.
    UseAxes({custom, KeyAxis("Horizontal", "right", "left")});

    const std::vector<UInt8> bytes = WriteObjectBytes(*m_Input);
    InputManager* read = static_cast<InputManager*>(Object::CreateByClassID(ClassID(InputManager)));
    // The fresh manager starts with its 15 default axes, which the two stored ones must replace.
    // Reading has to consume exactly the bytes written.
    EXPECT_EQ(ReadObjectBytes(*read, bytes), bytes.size());
    ASSERT_EQ(read->m_Axes.size(), 2u);
    const InputAxis& axis = read->m_Axes[0];
    EXPECT_EQ(axis.m_Name, "Custom");
    EXPECT_EQ(axis.descriptiveName, "Go");
    EXPECT_EQ(axis.positiveKey, 394);
    // Code 37 has no name: it is written empty and read back as no key.
    EXPECT_EQ(axis.negativeKey, 0);
    EXPECT_EQ(axis.altPositiveKey, 325);
    EXPECT_EQ(axis.gravity, 2.5f);
    EXPECT_TRUE(axis.snap);
    EXPECT_EQ(axis.type, 2);
    EXPECT_EQ(axis.axis, 7);
    EXPECT_EQ(axis.joyNum, 3);
    EXPECT_EQ(read->m_Axes[1].negativeKey, kLeft);
    DestroySingleObject(read);

    TypeTree tree;
    GenerateTypeTree(*m_Input, tree);
    EXPECT_EQ(tree.m_Type, "InputManager");
    EXPECT_EQ(FindTypeTreeNodeByPath(tree, "m_Axes")->m_MetaFlag & 0x800u, 0x800u);
    const TypeTree* element = FindTypeTreeNodeByPath(tree, "m_Axes.Array.data");
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->m_Type, "InputAxis");
    EXPECT_EQ(element->m_Version, 3);
    std::vector<std::string> names;
    for (const TypeTree& child : element->m_Children)
        names.emplace_back(child.m_Name.c_str());
    for (const char* flagged : {"negativeButton", "positiveButton", "sensitivity", "type"})
        EXPECT_NE(FindTypeTreeNodeByPath(*element, flagged)->m_MetaFlag & 0x800u, 0u) << flagged;
    // The order of the children is the order of the stored bytes. Keys appear under other names
    // than their members, such as positiveButton for positiveKey.
    EXPECT_EQ(names, (std::vector<std::string>{"m_Name", "descriptiveName", "descriptiveNegativeName", "negativeButton",
                                               "positiveButton", "altNegativeButton", "altPositiveButton", "gravity",
                                               "dead", "sensitivity", "snap", "invert", "type", "axis", "joyNum"}));
    EXPECT_NE(FindTypeTreeNodeByPath(tree, "m_Axes.Array.data.invert")->m_MetaFlag & MetaFlagAlignAfter, 0u);
}

TEST_F(InputManagerTest, ManagerSlotAndQuitRequest)
{
    // Creating a manager does not put it into the slot; that takes an explicit call. The pointer
    // getter answers null while the slot is empty.
    EXPECT_EQ(GetInputManagerPtr(), nullptr);
    SetManagerSlot(ManagerContext::kInputManager, m_Input);
    EXPECT_EQ(&GetInputManager(), m_Input);
    EXPECT_FALSE(m_Input->ShouldQuit());
    // Quitting is just a request that the owner polls, so it can be withdrawn again.
    m_Input->QuitApplication();
    EXPECT_TRUE(GetInputManager().ShouldQuit());
    m_Input->CancelQuit();
    EXPECT_FALSE(m_Input->ShouldQuit());
    EXPECT_TRUE(m_Input->GetEatKeyPressOnTextFieldFocus());
    EXPECT_FALSE(m_Input->GetTextFieldInput());
    // Emptied here because TearDown destroys the manager next.
    SetManagerSlot(ManagerContext::kInputManager, nullptr);
}

/*
 * Drives the on-screen keyboard with text and key events handed straight to the controller, and
 * reads the outcome through the plain keyboard functions, the script-facing TouchScreenKeyboard
 * functions and the fields of the single KeyboardDelegate. Each test starts from a launched shell
 * and shows the keyboard before it types. The wish to hide the input and the copy buffer outlast a
 * single input, so tests that change them put them back.
 */
#include "Classes/UI/Keyboard.h"
#include "Platform/Shell/ShellEvents.h"
#include "Platform/Shell/SystemKeyboard.h"
#include "Tests/Shell/ShellTestSupport.h"

namespace
{
class KeyboardTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // A skip in the base SetUp returns only from that function, so without this check Launch
        // would run on a fixture that was not set up.
        if (IsSkipped())
            return;
        Launch();
    }
    // The event goes directly to the controller and not through the event queue, so its effect can
    // be checked as soon as this returns.
    void Type(const char* text)
    {
        ShellEvent event;
        event.type = kShellEventText;
        event.text = text;
        controller->HandleEvent(event);
    }
    void Press(int key)
    {
        ShellEvent event;
        event.type = kShellEventKey;
        event.key = key;
        controller->HandleEvent(event);
    }
};

TEST_F(KeyboardTest, CancelRestoresTheInitialText)
{
    KeyboardShow(0, true, false, false, false, "name", "your name");
    EXPECT_TRUE(KeyboardIsActive());
    EXPECT_TRUE(IsShellTextInputOn());
    Type(" and more");
    EXPECT_EQ(KeyboardGetText(), "name and more");
    Press(kShellKeyEscape);
    EXPECT_TRUE(KeyboardIsDone());
    EXPECT_TRUE(KeyboardWasCanceled());
    EXPECT_FALSE(KeyboardIsActive());
    // After a cancel the text reported is the one the keyboard was opened with, not the contents
    // of the field.
    EXPECT_EQ(KeyboardGetText(), "name");
    // The field itself shows what was typed.
    EXPECT_EQ(KeyboardDelegate::Instance()->textField->text, "name and more");
}

TEST_F(KeyboardTest, ReturnEndsSingleLineInputWithTheTypedText)
{
    KeyboardShow(0, true, false, false, false, "", "");
    // The accented letter takes two bytes in UTF-8. Backspace must remove one whole character,
    // here the "!", and leave both bytes in place.
    Type("h\xC3\xA9!");
    Press(kShellKeyBackspace);
    Press(kShellKeyReturn);
    EXPECT_TRUE(KeyboardIsDone());
    EXPECT_FALSE(KeyboardWasCanceled());
    EXPECT_EQ(KeyboardGetText(), "h\xC3\xA9");
    EXPECT_FALSE(IsSystemKeyboardShown());
}

TEST_F(KeyboardTest, ReactivationOpensEmptyAndTheAreaIsZeroWhileHidden)
{
    NativeKeyboard* keyboard = TouchScreenKeyboard_InternalConstructorHelper("first", "", 0, true, false, false, false);
    ShellRect area = KeyboardGetArea();
    EXPECT_FLOAT_EQ(area.width, 320.0f);
    EXPECT_FLOAT_EQ(area.height, 216.0f);
    // The area sits at the bottom of the 480 point high screen, so it starts at 264.
    EXPECT_FLOAT_EQ(area.y, 480.0f - 216.0f);
    EXPECT_TRUE(TouchScreenKeyboard_GetVisible());

    TouchScreenKeyboard_SetActive(keyboard, false);
    EXPECT_FALSE(TouchScreenKeyboard_GetActive(keyboard));
    EXPECT_TRUE(TouchScreenKeyboard_GetDone(keyboard));
    area = KeyboardGetArea();
    EXPECT_EQ(area.width, 0.0f);
    EXPECT_EQ(area.height, 0.0f);

    TouchScreenKeyboard_SetActive(keyboard, true);
    EXPECT_TRUE(TouchScreenKeyboard_GetActive(keyboard));
    // Activating again does not bring back "first".
    EXPECT_EQ(TouchScreenKeyboard_GetText(keyboard), "");
    EXPECT_FALSE(TouchScreenKeyboard_GetDone(keyboard));
    TouchScreenKeyboard_Destroy(keyboard);
    // The keyboard outlives its managed object.
    EXPECT_TRUE(KeyboardIsActive());
    // A null keyboard is accepted and gives an empty text.
    EXPECT_EQ(TouchScreenKeyboard_GetText(nullptr), "");
}

TEST_F(KeyboardTest, HidingTheInputIsIgnoredForMultilineAndNumberPadsButRemembered)
{
    // This records a wish; each KeyboardShow below decides from it, the type and the multiline
    // setting whether the input is really hidden.
    KeyboardSetInputHidden(true);
    struct Case
    {
        int type;
        bool multiline;
        bool hidden;
    };
    // With type 0 the input is hidden for a single line but not for multiline. Types 4, 5 and 6
    // keep it visible even for a single line, and 7 hides it again.
    const Case cases[] = {{0, false, true}, {0, true, false}, {4, false, false}, {5, false, false}, {6, false, false}, {7, false, true}};
    for (const Case& c : cases)
    {
        KeyboardShow(c.type, true, c.multiline, false, false, "", "");
        KeyboardDelegate* keyboard = KeyboardDelegate::Instance();
        EXPECT_EQ(keyboard->isInputHidden(), c.hidden) << c.type << " " << c.multiline;
        EXPECT_EQ(keyboard->toolbar->hidden, c.hidden) << c.type << " " << c.multiline;
        // The recorded wish stays true even in the rows where the input is shown.
        EXPECT_TRUE(KeyboardIsInputHidden());
    }
    KeyboardSetInputHidden(false);
}

TEST_F(KeyboardTest, OpeningWhileActiveEndsTheActiveInputAndPlacesTheMultilineView)
{
    KeyboardShow(0, true, false, false, false, "one", "");
    KeyboardShow(0, true, true, false, false, "two", "");
    KeyboardDelegate* keyboard = KeyboardDelegate::Instance();
    EXPECT_TRUE(keyboard->isActive());
    EXPECT_TRUE(keyboard->multiline);
    EXPECT_EQ(KeyboardGetText(), "two");
    // Toolbar 48 points above the keyboard, the text view 100 points above that.
    EXPECT_FLOAT_EQ(keyboard->toolbar->frame.y, 480.0f - 216.0f - 48.0f);
    EXPECT_FLOAT_EQ(keyboard->textView->frame.height, 100.0f);
    EXPECT_FALSE(keyboard->textView->hidden);
    // In multiline input Return adds a line break and does not end the input, so the end has to
    // come from textInputDone.
    Press(kShellKeyReturn);
    EXPECT_EQ(KeyboardGetText(), "two\n");
    keyboard->textInputDone();
    EXPECT_TRUE(KeyboardIsDone());
    EXPECT_EQ(keyboard->textView->GetSuperview(), nullptr);
}

TEST_F(KeyboardTest, SecondInitializeIsAnAssertionAndSystemCopyBufferStartsEmpty)
{
    KeyboardDelegate::Initialize();
    EXPECT_NE(console->Text().find("[KeyboardDelegate Initialize] called after creating keyboard"), std::string::npos);
    // This holds only if no earlier test left text in the buffer, which is why it is emptied again
    // at the end.
    EXPECT_EQ(GetSystemCopyBuffer(), "");
    SetSystemCopyBuffer("copied");
    EXPECT_EQ(GetSystemCopyBuffer(), "copied");
    SetSystemCopyBuffer("");
}
} // namespace

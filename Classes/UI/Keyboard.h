#pragma once
// The on-screen keyboard behind the scripts' TouchScreenKeyboard: one shared controller owning a
// single-line text field and a multi-line text view with their toolbars, placed just above the
// system keyboard, recording whether input is active, done or canceled. A NativeKeyboard stands
// behind each managed keyboard object. Main thread only.

#include "Classes/UI/Views.h"
#include "Runtime/Input/SystemCopyBuffer.h"

#include <string>

struct ShellKeyboardFrame;

struct KeyboardShowParam
{
    const char* text = nullptr;
    const char* placeholder = "";
    // 0-7, the scripts' keyboard types.
    int keyboardType = 0;
    // 0 autocorrection, 1 none.
    int autocorrectionType = 0;
    // 0 default, 1 alert.
    int keyboardAppearance = 0;
    bool multiline = false;
    bool secure = false;
};

// A text input (field or view): what the platform's control would hold.
class KeyboardTextInput : public ShellView
{
public:
    explicit KeyboardTextInput(const ShellRect& frame) : ShellView(frame), frame(frame) {}
    ShellRect frame;
    std::string text;
    std::string placeholder;
    int keyboardType = 0;
    int autocorrectionType = 0;
    int keyboardAppearance = 0;
    bool secure = false;
    // The return key reads Done (else the default key).
    bool returnKeyDone = false;
    bool firstResponder = false;
};

class KeyboardToolbar : public ShellView
{
public:
    explicit KeyboardToolbar(const ShellRect& frame) : ShellView(frame), frame(frame) {}
    ShellRect frame;
};

class KeyboardDelegate
{
public:
    // Creates the shared controller; a second call is an assertion failure.
    static void Initialize();
    // Creates it on first use.
    static KeyboardDelegate* Instance();
    // Null while none exists.
    static KeyboardDelegate* InstanceIfCreated();
    // Destroys the shared controller (process end, tests).
    static void Release();

    void show(const KeyboardShowParam& param);
    void hide();
    std::string getText() const;
    void setText(const std::string& text);
    void setInputHidden(bool hidden);
    void updateInputHidden();
    // r: the keyboard's size; (x, y): its top-left corner, in the main view's points.
    void positionInput(const ShellRect& r, float x, float y);

    void keyboardDidShow(const ShellKeyboardFrame* frame);
    void keyboardWillHide();
    void keyboardDidChangeFrame(const ShellKeyboardFrame* frame);
    void textInputDone();
    void textInputCancel();
    bool textFieldShouldReturn();

    // Typing into the input in use (the platform's editing, fed from the shell's text events).
    void insertText(const std::string& text);
    void deleteBackward();

    void StartReorientation();
    void FinishReorientation();

    bool isActive() const { return active; }
    bool isDone() const { return done; }
    bool wasCanceled() const { return canceled; }
    bool isInputHidden() const { return inputHidden; }

    KeyboardTextInput* textView = nullptr;
    KeyboardToolbar* viewToolbar = nullptr;
    KeyboardTextInput* textField = nullptr;
    KeyboardToolbar* fieldToolbar = nullptr;
    KeyboardTextInput* inputView = nullptr;
    KeyboardToolbar* toolbar = nullptr;
    std::string initialText;
    int keyboardType = 0;
    bool inputHidden = false;
    bool multiline = false;
    bool active = false;
    bool done = false;
    bool canceled = false;

private:
    KeyboardDelegate();
    ~KeyboardDelegate();
    KeyboardDelegate(const KeyboardDelegate&) = delete;
    KeyboardDelegate& operator=(const KeyboardDelegate&) = delete;
    void ResignInput();
};

// The engine's plain functions; the queries answer false or empty while no controller exists.
void KeyboardShow(int keyboardType, bool autocorrection, bool multiline, bool secure, bool alert, const char* text, const char* placeholder);
void KeyboardHide();
void KeyboardSetText(const char* text);
std::string KeyboardGetText();
bool KeyboardIsActive();
bool KeyboardIsDone();
bool KeyboardWasCanceled();
// Kept even while no keyboard exists; applied to the next one.
void KeyboardSetInputHidden(bool hidden);
bool KeyboardIsInputHidden();
ShellRect KeyboardGetArea();

// What a managed keyboard object holds.
struct NativeKeyboard
{
    int keyboardType = 0;
    std::string placeholder;
    bool autocorrection = false;
    bool multiline = false;
    bool secure = false;
    bool alert = false;
};

// The functions behind the managed TouchScreenKeyboard's internal calls.
NativeKeyboard* TouchScreenKeyboard_InternalConstructorHelper(const char* text, const char* textPlaceholder, int keyboardType,
                                                              bool autocorrection, bool multiline, bool secure, bool alert);
void TouchScreenKeyboard_Destroy(NativeKeyboard* keyboard);
std::string TouchScreenKeyboard_GetText(const NativeKeyboard* keyboard);
void TouchScreenKeyboard_SetText(NativeKeyboard* keyboard, const char* text);
bool TouchScreenKeyboard_GetActive(const NativeKeyboard* keyboard);
void TouchScreenKeyboard_SetActive(NativeKeyboard* keyboard, bool active);
bool TouchScreenKeyboard_GetDone(const NativeKeyboard* keyboard);
bool TouchScreenKeyboard_GetWasCanceled(const NativeKeyboard* keyboard);
bool TouchScreenKeyboard_GetVisible();

// The GUI's system copy buffer (GetSystemCopyBuffer, SetSystemCopyBuffer) is the engine's.

#pragma once
// The input manager (class 13, manager slot 1): turns raw key, button, mouse and joystick state into
// what scripts read: named virtual axes, keys and buttons held, pressed or released this frame, the
// mouse position, movement and scroll, joystick axes merged over all joysticks, the typed-text and
// input-method strings, and the application's quit request. Its serialized form is the list of
// axes "m_Axes".
//
// A frame: the host's producers feed state (SetKeyState, the mouse and joystick setters,
// AppendInputString) before the frame; the frame loop calls ProcessInput before the fixed steps,
// scripts read during the frame, and the frame loop ends it with InputFrameEnd (and ResetInputState
// when a text field took the keyboard meanwhile). Main thread only.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Input/InputAxis.h"
#include "Runtime/Input/KeyNames.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

#include <bitset>
#include <string>
#include <vector>

class InputManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(InputManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kJoystickRows = kJoystickCount,
        kJoystickColumns = 20,
    };

    // Starts with the fifteen default axes.
    InputManager(MemLabelIdentifier label, ObjectCreationMode mode);

    // Same as ResetInputState.
    void CheckConsistency() override;
    // The axes become the defaults again; the composition string is emptied.
    void Reset() override;

    // Class callbacks: the key-name table.
    static void InitializeClass();
    static void CleanupClass();

    // Appends the fifteen default axes ("Horizontal", "Vertical", "Fire1"... for keys, mouse and
    // joystick).
    void AddDefaultAxes();

    // ---- Read side (scripts) ----

    // Of the axes with this name (exact comparison), the value of largest magnitude (the earliest
    // on ties); 0 when none has the name.
    float GetAxis(const std::string& name) const;
    // The same over the raw values of key axes and the values of other axes.
    float GetAxisRaw(const std::string& name) const;
    // Any axis of the name, of any type, with one of its keys held or pressed this frame.
    bool GetButton(const std::string& name) const;
    // Key and mouse-button axes only: one of the four keys pressed (released) this frame.
    bool GetButtonDown(const std::string& name) const;
    bool GetButtonUp(const std::string& name) const;

    // Codes outside 0..569 read false (the scripting layer reports them before calling).
    bool GetKey(int code) const { return IsKeyPressed(code); }
    bool GetKeyDown(int code) const { return IsValidKeyCode(code) && m_PressedThisFrame.test(size_t(code)); }
    bool GetKeyUp(int code) const { return IsValidKeyCode(code) && m_ReleasedThisFrame.test(size_t(code)); }
    bool GetAnyKey() const { return m_HeldKeys.any() || m_PressedThisFrame.any(); }
    bool GetAnyKeyDown() const { return m_PressedThisFrame.any(); }
    // Held, or pressed this frame.
    bool IsKeyPressed(int code) const
    {
        return IsValidKeyCode(code) && (m_HeldKeys.test(size_t(code)) || m_PressedThisFrame.test(size_t(code)));
    }

    // Row 0 the merged values, rows 1 to 11 single joysticks; 0 outside the table.
    float GetJoystickAxis(int joystick, int column) const;
    // Movement since the last frame end: x, y and the scroll in z.
    const Vector3f& GetMouseDelta() const { return m_MouseDelta; }
    // Screen pixels, origin at the bottom left.
    const Vector2f& GetMousePosition() const { return m_MousePosition; }

    // ---- Feeding side (the host's producers, before ProcessInput) ----

    // down: a key that was not held is pressed this frame; up: a key that was held is released
    // this frame. Repeating a state changes nothing. Codes outside 1..569 are ignored.
    void SetKeyState(int code, bool down);
    void SetMouseButton(int button, bool down) { SetKeyState(MouseButtonKeyCode(button), down); }
    void SetMousePosition(const Vector2f& position) { m_MousePosition = position; }
    void SetMouseDelta(const Vector3f& delta) { m_MouseDelta = delta; }
    // Adds movement (and scroll in z) to this frame's delta.
    void AddMouseDelta(const Vector3f& delta) { m_MouseDelta += delta; }
    // Joysticks 1 to 11 (row 0 is merged by ProcessInput), columns 0 to 19; other places are ignored.
    void SetJoystickAxis(int joystick, int column, float position);
    void AppendInputString(const std::string& text) { m_InputString += text; }

    // ---- Frame ----

    // Merges the joystick rows into row 0 (the largest magnitude of each column, the lower joystick
    // on ties), then updates every axis in list order, stepping by the time manager's delta time
    // (0 while there is none).
    void ProcessInput();
    // The same with the frame's delta time in seconds given.
    void ProcessInput(float deltaTime);
    // Clears the pressed and released sets, the mouse delta and the input string.
    void InputFrameEnd();
    // Zeroes every axis value, key set, joystick value and the mouse delta.
    void ResetInputState();

    // ---- Text input, input method and quit ----

    bool GetTextFieldInput() const { return m_TextFieldInput; }
    void SetTextFieldInput(bool input) { m_TextFieldInput = input; }
    bool GetEatKeyPressOnTextFieldFocus() const { return m_EatKeyPressOnTextFieldFocus; }
    void SetEatKeyPressOnTextFieldFocus(bool eat) { m_EatKeyPressOnTextFieldFocus = eat; }
    int GetIMECompositionMode() const { return m_IMECompositionMode; }
    void SetIMECompositionMode(int mode) { m_IMECompositionMode = mode; }
    const Vector2f& GetCompositionCursorPos() const { return m_CompositionCursorPos; }
    void SetCompositionCursorPos(const Vector2f& position) { m_CompositionCursorPos = position; }
    bool GetIMEIsSelected() const { return m_IMEIsSelected; }
    void SetIMEIsSelected(bool selected) { m_IMEIsSelected = selected; }
    const std::string& GetInputString() const { return m_InputString; }
    void SetInputString(const std::string& text) { m_InputString = text; }
    const std::string& GetCompositionString() const { return m_CompositionString; }
    void SetCompositionString(const std::string& text) { m_CompositionString = text; }
    bool ShouldQuit() const { return m_ShouldQuit; }
    void QuitApplication() { m_ShouldQuit = true; }
    void CancelQuit() { m_ShouldQuit = false; }

    // In file order, which decides ties between axes of one name.
    std::vector<InputAxis> m_Axes;

private:
    static bool IsValidKeyCode(int code) { return code >= 0 && code < kKeyCodeCount; }

    std::bitset<kKeyCodeCount> m_HeldKeys;
    std::bitset<kKeyCodeCount> m_PressedThisFrame;
    std::bitset<kKeyCodeCount> m_ReleasedThisFrame;
    Vector3f m_MouseDelta;
    Vector2f m_MousePosition;
    float m_Joysticks[kJoystickRows][kJoystickColumns] = {};
    std::string m_InputString;
    std::string m_CompositionString;
    Vector2f m_CompositionCursorPos;
    bool m_TextFieldInput = false;
    bool m_EatKeyPressOnTextFieldFocus = true;
    int m_IMECompositionMode = 0;
    bool m_IMEIsSelected = false;
    bool m_ShouldQuit = false;
};

// The manager in slot 1. Only after the global managers are loaded; GetInputManagerPtr answers
// null before.
InputManager& GetInputManager();
InputManager* GetInputManagerPtr();

int RegisterClass_InputManager();

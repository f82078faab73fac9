#pragma once
// Key codes and their names. A key code is 0 (no key), 1 to 322 a keyboard key (only some have
// names), 323 to 329 mouse buttons 0 to 6, or 330 to 569 joystick buttons: joystick j (0 to 11,
// 0 standing for any joystick) button b (0 to 19) is 330 + 20 * j + b.
//
// The name table exists from the input manager's class initialisation to its clean-up, shared by
// every manager. Main thread only.

#include <string>

enum
{
    kNoKeyCode = 0,
    kFirstMouseButtonKeyCode = 323,
    kMouseButtonCount = 7,
    kFirstJoystickButtonKeyCode = 330,
    kJoystickButtonCount = 20,
    // Joystick 0 (any) and joysticks 1 to 11.
    kJoystickCount = 12,
    kKeyCodeCount = 570,
};

inline int MouseButtonKeyCode(int button) { return kFirstMouseButtonKeyCode + button; }
inline int JoystickButtonKeyCode(int joystick, int button) { return kFirstJoystickButtonKeyCode + kJoystickButtonCount * joystick + button; }

void CreateKeyNameTable();
void DestroyKeyNameTable();

// 0 for an unknown name, and while the table does not exist.
int KeyNameToCode(const std::string& name);
// The empty string for a code without a name, and while the table does not exist.
const std::string& KeyCodeToName(int code);

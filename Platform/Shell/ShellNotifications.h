#pragma once
// A small notification centre in place of the platform's: observers register a handler for a
// notification name; a post calls every matching handler at once, in registration order, on the
// posting thread (the shell posts on the main thread only).

// object: what the notification is about (a screen, a controller); info: a record whose type
// the notification's name fixes, or null.
typedef void (*ShellNotificationHandler)(void* observer, const char* name, void* object, const void* info);

void AddShellObserver(void* observer, const char* name, ShellNotificationHandler handler);
// Removes every registration of the observer (any name).
void RemoveShellObserver(void* observer);
void PostShellNotification(const char* name, void* object, const void* info = nullptr);

// Notification names of the platform layer.
extern const char* const kShellScreenDidConnectNotification;    // object: the ShellScreen
extern const char* const kShellScreenDidDisconnectNotification; // object: the ShellScreen (freed afterwards)
extern const char* const kShellKeyboardDidShowNotification;     // info: ShellKeyboardFrame
extern const char* const kShellKeyboardWillHideNotification;    // info: null
extern const char* const kShellKeyboardDidChangeFrameNotification; // info: ShellKeyboardFrame

// The system keyboard's end position in the main view's points (the info of the keyboard
// notifications that carry one).
struct ShellKeyboardFrame
{
    float centerX = 0.0f;
    float centerY = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

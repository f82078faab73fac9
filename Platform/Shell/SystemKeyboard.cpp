/*
 * Simulates the keyboard with a single shown flag, which decides the notification a show posts and
 * makes hiding a hidden keyboard do nothing.
 */
#include "Platform/Shell/SystemKeyboard.h"

#include "Platform/Shell/ShellEvents.h"
#include "Platform/Shell/ShellNotifications.h"

namespace
{
bool gShown = false;

// Keyboard heights of a handheld screen, points.
const float kPortraitHeight = 216.0f;
const float kLandscapeHeight = 162.0f;
} // namespace

void ShowSystemKeyboard(float viewWidth, float viewHeight)
{
    ShellKeyboardFrame frame;
    frame.width = viewWidth;
    // A square view takes the landscape height. A 320 × 480 view gets 216, centred at (160, 372).
    frame.height = viewHeight > viewWidth ? kPortraitHeight : kLandscapeHeight;
    frame.centerX = viewWidth * 0.5f;
    frame.centerY = viewHeight - frame.height * 0.5f;
    // Read before the flag is set: showing again reports a frame change instead.
    bool wasShown = gShown;
    gShown = true;
    StartShellTextInput();
    PostShellNotification(wasShown ? kShellKeyboardDidChangeFrameNotification : kShellKeyboardDidShowNotification, nullptr, &frame);
}

void HideSystemKeyboard()
{
    if (!gShown)
        return;
    PostShellNotification(kShellKeyboardWillHideNotification, nullptr, nullptr);
    gShown = false;
    StopShellTextInput();
}

bool IsSystemKeyboardShown()
{
    return gShown;
}

#pragma once
// The system's on-screen keyboard, simulated: showing it turns text input on and posts
// kShellKeyboardDidShowNotification with its frame along the bottom of the view (216 points high
// in a portrait view, 162 in a landscape one); hiding it posts kShellKeyboardWillHideNotification
// first. Typed text arrives as shell events. Main thread only.

// View size in points.
void ShowSystemKeyboard(float viewWidth, float viewHeight);
void HideSystemKeyboard();
bool IsSystemKeyboardShown();

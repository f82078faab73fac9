#pragma once
// What the platform tells the shell between frames: window focus and life-cycle changes, touches
// (SDL touches, and the mouse as finger 0), typed text and a few keys, and the termination
// signal. Tests and scripted sources post events that the next pump delivers first.
// Main thread only, except the signal flag.

#include "Platform/Shell/ShellTouches.h"

#include <string>
#include <vector>

enum ShellEventType
{
    kShellEventNone = 0,
    kShellEventFocusLost,
    kShellEventFocusGained,
    kShellEventMinimized,
    kShellEventRestored,
    // The window was closed, or the platform asked the application to end.
    kShellEventClose,
    // The window has a new size (points in width and height).
    kShellEventResized,
    kShellEventLowMemory,
    kShellEventTouches,
    // UTF-8 text typed while text input is on.
    kShellEventText,
    kShellEventKey,
    // The window's picture was lost (shown again after it was unmapped, or uncovered).
    kShellEventExposed,
};

enum ShellKey
{
    kShellKeyNone = 0,
    kShellKeyReturn,
    kShellKeyEscape,
    kShellKeyBackspace,
    kShellKeyF11,
};

struct ShellEvent
{
    ShellEventType type = kShellEventNone;
    int width = 0;
    int height = 0;
    ShellTouchEvent touches;
    std::string text;
    int key = kShellKeyNone;
    // A key event: pressed (else released; only Escape reports its release), with Alt held.
    bool keyDown = true;
    bool alt = false;
};

// Queued for the next pump, ahead of the platform's own events.
void PostShellEvent(const ShellEvent& event);
// Appends the posted events, then (with a window) everything SDL has, translated; touch
// locations are in the main view's points (the window's picture, bands left out).
void PumpShellEvents(std::vector<ShellEvent>& out);
enum ShellPointerAction
{
    kShellPointerDown = 0,
    kShellPointerMove,
    kShellPointerUp,
};
// A scripted mouse: pointer 0 went down, moved or went up at (x, y) in the main view's points at
// `timestamp` seconds. It goes through the tracker the SDL mouse uses (one pointer 0 for both), and
// the touch event is posted for the next pump. False, posting nothing, when the report changes
// nothing (a move or up while not down, a move to the same place) or the action is unknown.
bool PostShellPointer(int action, float x, float y, double timestamp);
// Drops posted events not delivered yet (tests).
void ClearPostedShellEvents();

// The translation the pump applies to each SDL event (tests give it events of their own making).
union SDL_Event;
void TranslateShellEvent(const SDL_Event& sdl, std::vector<ShellEvent>& out);

// Text input from the keyboard (kShellEventText) while on.
void StartShellTextInput();
void StopShellTextInput();
bool IsShellTextInputOn();

// SIGTERM, and SIGINT and SIGHUP where they are not ignored, set a flag (async-signal-safe) that
// the run loop turns into an orderly termination.
void InstallTerminationSignalHandler();
bool IsTerminationRequested();
// The signal that asked for it (0 while none did).
int GetTerminationSignal();
void ClearTerminationRequest();
// Blocks the calling thread until a SIGTERM comes (one that came since the last return counts).
// Any thread but the main thread, which must go on turning the flag into the termination.
void WaitForTerminationSignal();

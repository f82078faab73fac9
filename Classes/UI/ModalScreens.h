#pragma once
// The screens the root view controller presents over the game, one at a time, and the answers
// of its dialogs. An alert asks with buttons; a drawn screen (a Game Center screen, an
// interstitial ad, the web viewer's page) is a picture over the whole main view until a touch or
// an answer closes it. A screen presented while another is up waits its turn (nothing is lost).
//
// How a presented screen is answered:
// - in a window, an alert is a modal message box of the window (Platform/Shell), a drawn screen
//   waits for a touch;
// - offscreen, the next queued answer closes it: a button's title (a drawn screen has the one
//   button "Done"), or "#n" for button n; an answer naming no button is reported and closes it
//   unanswered. With no answer queued, the screen closes unanswered after one frame.
// Unanswered, nobody chose: onClose gets button -1 and an empty title (nothing is done on the
// player's behalf, say a reset asked about).
// The queue starts from the services settings' "dialogs" section ("answers": a list of texts),
// read on first use. Main thread.

#include "Platform/Shell/ShellImage.h"

#include <functional>
#include <string>
#include <vector>

struct IlvarRenderingSurface;

struct ModalScreen
{
    // "alert", "leaderboard", "achievements", "interstitial", "web".
    std::string kind;
    std::string title;
    std::string message;
    // An alert's buttons in order (at least one); a drawn screen's is "Done".
    std::vector<std::string> buttons;
    // The alert's button that declines, which the escape and return keys choose in a window; -1:
    // the last.
    int cancelButton = -1;
    // A drawn screen's picture, shown stretched over the main view; empty for alerts.
    ShellImage picture;
    // The player stays paused while the screen is up (it was paused by the presenter).
    bool overPausedPlayer = false;
    // Called once when the screen closes, with the chosen button (-1 and "" unanswered); not when
    // it is dismissed.
    std::function<void(int button, const std::string& title)> onClose;
};

// Answers the screen's identifier (never 0).
int PresentModalScreen(ModalScreen screen);
// The presented screen; null when none.
const ModalScreen* GetPresentedModalScreen();
int GetPresentedModalScreenIdentifier();
// Screens presented or waiting.
int GetModalScreenCount();
// Removes the screen, presented or waiting, without calling its onClose. False when unknown.
bool DismissModalScreen(int identifier);
// Closes the presented screen with that button, as an answer would (one out of range: unanswered).
// False when none is up.
bool CloseModalScreen(int button);

void QueueModalAnswer(const std::string& answer);
// Drops every screen (no callbacks) and every queued answer; the settings are read again (tests).
void ResetModalScreens();

// Once per turn of the shell's loop: a presented screen gets its answer (see above).
void PumpModalScreens();
// A touch on the main view: a drawn screen takes it and closes ("Done"); an alert takes it and
// stays. False when no screen is up.
bool HandleModalScreenTouch();
// Draws the presented drawn screen over the surface's next present (no clear, no present); false
// when there is none to draw.
bool DrawModalScreen(IlvarRenderingSurface* surface);
// While the player is paused nothing else presents: the drawn screen on black, presented.
bool PresentModalScreenFrame();

#pragma once
// The general plugin's local back end (GeneralPluginEntryPoints.h). Alerts, prompts, the rating
// prompt, composers and full-screen pages are modal screens: while one is up the player is held
// paused through the pause hook, and the user's tap (TapLocalScreenButton) resumes it before the
// answer goes to "SundrixManager" through the service message sink. A sent mail is written as an
// .eml file and a text message as an .sms file into the outbox folder; the Urban Airship token
// registration is written there as a .json request. Device identifiers are random, made once and
// kept in the library folder. Any thread; one mutex guards the state.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

typedef void GeneralPluginPauseHook(bool paused);

// Null: nothing is paused. The player's is SetApplicationPaused.
void SetGeneralPluginPauseHook(GeneralPluginPauseHook* hook);

// Empty (the default): "<library folder>/Outbox".
void SetGeneralPluginOutbox(const std::string& folder);
std::string GetGeneralPluginOutbox();

struct LocalScreen
{
    // "alert", "prompt", "review", "mail", "sms", "webPage", "photo"; another plugin's own.
    std::string kind;
    std::string title;
    std::string message;
    // In order; the first of a prompt is its cancel button.
    std::vector<std::string> buttons;
    // Mail and text messages: the file the send writes.
    std::string draft;
    // Prompts: the colours last set (border, gradient top, gradient bottom; red, green, blue and
    // alpha fractions each); empty: the default look.
    std::vector<float> colors;
    // Another plugin's screen: called with the tapped button and the fields once the player was
    // resumed, instead of the general plugin's answers.
    std::function<void(size_t button, const std::vector<std::string>& fieldTexts)> answered;
};

// Puts another plugin's screen up (it must have an answer callback and buttons), pausing the player
// as the general plugin's own screens do; the shell's presenter shows it as an alert.
void PresentLocalScreen(LocalScreen screen);

// Scales a PNG or JPEG file's bytes to width x height pixels and encodes them as JPEG (quality 0
// to 100); false for anything else. Any thread. The player's is ScaleImageFileToJPEG.
typedef bool GeneralPluginJPEGEncoder(const std::vector<uint8_t>& imageFile, int width, int height, int quality, std::vector<uint8_t>& jpeg);
// Null: photos and resizing only log that they cannot be converted.
void SetGeneralPluginJPEGEncoder(GeneralPluginJPEGEncoder* encoder);
// The photo prompt lists the album's PNG and JPEG files ("<library folder>/PhotoAlbum") as the
// buttons after "Cancel"; picking one writes it scaled as "<documents>/<UUID>.jpg" off the main
// thread. Waits for that work (tests).
void WaitForLocalPhotoWork();
// The inline web view's address and frame (x, y, width, height); false when it is not shown.
bool GetLocalInlineWebView(std::string& url, int frame[4]);

// The screens up, oldest first; the oldest is the one the user sees and taps.
std::vector<LocalScreen> GetLocalScreens();
// Taps the button of the oldest screen (prompts: with the fields' texts). Composers and pages have
// the buttons "Cancel" and "Send" (pages: "Done"). False when no screen is up or no such button.
bool TapLocalScreenButton(size_t button, const std::vector<std::string>& fieldTexts = {});
// Closes the oldest screen with no answer to anyone (the shell's alert closed unanswered), resuming
// the player when it was the last one up. False when no screen is up.
bool DismissOldestLocalScreen();

// Closes every screen without answers and forgets the credentials, identifiers, badge and review
// counters (tests).
void ResetLocalGeneralPlugin();
// The activity indicator's label while one is shown; "" for the plain indicator, none: not shown.
bool GetLocalActivityView(std::string& label);

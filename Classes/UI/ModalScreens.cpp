/*
 * Keeps the presented screens and the prepared answers in two queues and settles, one loop turn at
 * a time, how the front screen ends. Presenting appends an entry, and the front entry is the one
 * that is drawn, touched or answered. A message box, a queued answer, a touch and the unanswered
 * timeout all end in CloseModalScreen, which removes the entry and then runs its callback;
 * dismissing removes it silently. All of this lives in one unlocked global, so the calls belong on
 * one thread.
 */
#include "Classes/UI/ModalScreens.h"

#include "Classes/Ilvar/DisplayManager.h"
#include "Platform/Services/ServiceSettings.h"
#include "Platform/Shell/ShellPlatform.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Utilities/LogAssert.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <deque>

namespace
{
struct Entry
{
    int identifier = 0;
    ModalScreen screen;
    // Turns of the shell's loop the screen has been up for.
    int turnsShown = 0;
};

// Grouped in one struct so that ResetModalScreens can restore everything by assigning a fresh one,
// which also restarts the identifiers at 1.
struct ModalState
{
    // The front is up, the rest wait in order of presentation. Appending to a deque leaves
    // references to its elements valid, so a pointer from GetPresentedModalScreen survives a new
    // presentation, but not the removal of its screen.
    std::deque<Entry> screens;
    std::deque<std::string> answers;
    bool settingsRead = false;
    // Starts at 1 because 0 is the answer for "no screen presented".
    int nextIdentifier = 1;
};

ModalState gModalState;

void ReadAnswerSettings()
{
    if (gModalState.settingsRead)
        return;
    // Set before the read, so a missing or malformed section is not tried again on every turn.
    gModalState.settingsRead = true;
    const std::string section = ReadServiceSettingsSection("dialogs");
    if (section.empty())
        return;
    // With exceptions off, broken JSON yields a discarded value, which is no object and leaves
    // through the next test.
    const nlohmann::json settings = nlohmann::json::parse(section, nullptr, false);
    if (!settings.is_object() || !settings.contains("answers"))
        return;
    const nlohmann::json& answers = settings["answers"];
    if (!answers.is_array())
    {
        WarningString("The dialogs' \"answers\" setting is not a list: no answers queued");
        return;
    }
    for (const nlohmann::json& answer : answers)
    {
        // The remaining answers keep their order: ["OK", 3, "#1"] queues "OK" and "#1".
        if (answer.is_string())
            gModalState.answers.push_back(answer.get<std::string>());
        else
            WarningString("A dialog answer that is not a text was left out");
    }
}

// The button an answer names: a title, or "#n".
int ButtonOfAnswer(const ModalScreen& screen, const std::string& answer)
{
    // Titles go first, so a button really titled "#1" wins over the button with index 1.
    for (size_t i = 0; i < screen.buttons.size(); ++i)
    {
        if (screen.buttons[i] == answer)
            return static_cast<int>(i);
    }
    if (answer.size() > 1 && answer[0] == '#')
    {
        char* end = nullptr;
        const long index = std::strtol(answer.c_str() + 1, &end, 10);
        // The number must run to the end of the text and be a valid index from 0. With two buttons
        // "#1" picks the second, while "#2" and "#1x" are refused.
        if (end != nullptr && *end == '\0' && index >= 0 && index < static_cast<long>(screen.buttons.size()))
            return static_cast<int>(index);
    }
    WarningString("The dialog answer \"" + answer + "\" names no button of \"" + screen.title + "\": it closes unanswered");
    return -1;
}

// The placement of a picture over the whole main view.
bool FullViewPlacement(ShellImagePlacement& placement)
{
    float width = 0.0f, height = 0.0f;
    if (ShellView* view = GetMainGLView())
    {
        width = view->GetBounds().width;
        height = view->GetBounds().height;
    }
    else if (const ShellScreen* screen = GetMainShellScreen())
    {
        width = screen->width;
        height = screen->height;
    }
    // Written as negated comparisons so that a NaN size is refused along with zero and negative
    // ones.
    if (!(width > 0.0f) || !(height > 0.0f))
        return false;
    placement.screenWidth = placement.width = width;
    placement.screenHeight = placement.height = height;
    return true;
}
} // namespace

int PresentModalScreen(ModalScreen screen)
{
    ReadAnswerSettings();
    // Guarantees that button 0 exists, which the touch handler relies on when it closes a drawn
    // screen.
    if (screen.buttons.empty())
        screen.buttons.push_back("Done");
    Entry entry;
    entry.identifier = gModalState.nextIdentifier++;
    entry.screen = std::move(screen);
    gModalState.screens.push_back(std::move(entry));
    return gModalState.screens.back().identifier;
}

const ModalScreen* GetPresentedModalScreen()
{
    return gModalState.screens.empty() ? nullptr : &gModalState.screens.front().screen;
}

int GetPresentedModalScreenIdentifier()
{
    return gModalState.screens.empty() ? 0 : gModalState.screens.front().identifier;
}

int GetModalScreenCount()
{
    return static_cast<int>(gModalState.screens.size());
}

bool DismissModalScreen(int identifier)
{
    for (auto it = gModalState.screens.begin(); it != gModalState.screens.end(); ++it)
    {
        if (it->identifier == identifier)
        {
            gModalState.screens.erase(it);
            return true;
        }
    }
    return false;
}

bool CloseModalScreen(int button)
{
    if (gModalState.screens.empty())
        return false;
    // Off the list before the call: the callback may present the next screen or dismiss others.
    Entry entry = std::move(gModalState.screens.front());
    gModalState.screens.pop_front();
    // With two buttons, 0 and 1 count as answers; 2 or -1 reach the callback as -1 with an empty
    // title.
    const bool answered = button >= 0 && button < static_cast<int>(entry.screen.buttons.size());
    if (entry.screen.onClose)
        entry.screen.onClose(answered ? button : -1, answered ? entry.screen.buttons[static_cast<size_t>(button)] : std::string());
    return true;
}

void QueueModalAnswer(const std::string& answer)
{
    // The configured answers must be in the queue first, or a later read would put them behind
    // this one.
    ReadAnswerSettings();
    gModalState.answers.push_back(answer);
}

void ResetModalScreens()
{
    gModalState = ModalState();
}

void PumpModalScreens()
{
    ReadAnswerSettings();
    if (gModalState.screens.empty())
        return;
    // This reference dies when the entry is closed, so every path below ends right after
    // CloseModalScreen.
    Entry& entry = gModalState.screens.front();
    if (IsShellWindowed())
    {
        if (entry.screen.kind != "alert")
            return; // a touch closes it
        CloseModalScreen(ShowShellMessageBox(entry.screen.title, entry.screen.message, entry.screen.buttons, entry.screen.cancelButton));
        return;
    }
    // A queued answer closes the screen even on its first turn. Without one, the first turn raises
    // turnsShown from 0 to 1 and the next turn closes it.
    if (!gModalState.answers.empty())
    {
        // Copied and popped before closing, because the callback may itself queue answers or reset
        // the state.
        const std::string answer = gModalState.answers.front();
        gModalState.answers.pop_front();
        CloseModalScreen(ButtonOfAnswer(entry.screen, answer));
        return;
    }
    // Nobody to answer: up for one frame, then closed unanswered.
    if (entry.turnsShown >= 1)
        CloseModalScreen(-1);
    else
        ++entry.turnsShown;
}

bool HandleModalScreenTouch()
{
    const ModalScreen* screen = GetPresentedModalScreen();
    if (screen == nullptr)
        return false;
    // The screen pointer is stale after this call and must not be read again.
    if (screen->kind != "alert")
        CloseModalScreen(0);
    return true;
}

bool DrawModalScreen(IlvarRenderingSurface* surface)
{
    const ModalScreen* screen = GetPresentedModalScreen();
    if (screen == nullptr || screen->picture.pixels.empty())
        return false;
    ShellImagePlacement placement;
    if (!FullViewPlacement(placement))
        return false;
    return DrawShellImage(surface, screen->picture, placement);
}

bool PresentModalScreenFrame()
{
    const ModalScreen* screen = GetPresentedModalScreen();
    DisplayConnection* main = DisplayManager::Instance() != nullptr ? DisplayManager::Instance()->mainDisplay() : nullptr;
    if (screen == nullptr || screen->picture.pixels.empty() || main == nullptr)
        return false;
    ShellImagePlacement placement;
    if (!FullViewPlacement(placement))
        return false;
    if (!PresentShellImage(&main->surface, screen->picture, placement))
        return false;
    // The drawing went around the graphics device's record of the GL state.
    if (IsGfxDevice())
        GetGfxDevice().InvalidateState();
    return true;
}

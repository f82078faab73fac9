/*
 * Supplies the functions that local service plugins call to put their screens up. Each function
 * turns a request into a call on the shell's dialogs, Game Center screens, web viewer or activity
 * indicator, and the alert and Game Center requests bring callbacks along for their outcome.
 * InstallServiceScreenPresenter has to run before the plugins can reach these functions.
 */
#include "Classes/Services/ServiceScreenHost.h"

#include "Classes/Services/GameCenterScreens.h"
#include "Classes/Services/WebViewer.h"
#include "Classes/Ilvar/DisplayManager.h"
#include "Classes/UI/ModalScreens.h"
#include "Classes/UI/ViewControllers.h"
#include "Platform/Services/ServiceScreens.h"

namespace
{
void ShowAlert(const std::string& title, const std::string& message, const std::vector<std::string>& buttons, size_t cancelButton,
               std::function<void(const std::string&)> answered, std::function<void()> dismissed)
{
    ModalScreen screen;
    screen.kind = "alert";
    screen.title = title;
    screen.message = message;
    screen.buttons = buttons;
    // An index past the last button becomes -1: with two buttons a cancelButton of 1 stays 1,
    // while 2 turns into -1.
    screen.cancelButton = cancelButton < buttons.size() ? static_cast<int>(cancelButton) : -1;
    // Unanswered (nobody chose), the plugin hears nothing, but its screen is closed.
    screen.onClose = [answered, dismissed](int button, const std::string& chosen) {
        // At most one callback runs for a closed alert: a button index of 0 or more goes to
        // answered, a negative one to dismissed. Either may be empty. Both are captured by value,
        // as the screen can stay up after this function has returned.
        if (button >= 0 && answered)
            answered(chosen);
        else if (button < 0 && dismissed)
            dismissed();
    };
    PresentModalScreen(std::move(screen));
}

void ShowLeaderboard(const std::string& category, int timeScope, std::function<void()> closed)
{
    ShowGameCenterLeaderboardScreen(category, timeScope, std::move(closed));
}

void ShowAchievements(std::function<void()> closed)
{
    ShowGameCenterAchievementsScreen(std::move(closed));
}

void ShowWebPage(const std::string& address)
{
    WebViewController::Shared().load(address);
}
// The large white indicator over the main view.
void ShowBusyIndicator(const std::string&)
{
    ShowActivityIndicator(GetMainGLView(), 0);
}

void HideBusyIndicator()
{
    HideActivityIndicator();
}
} // namespace

void InstallServiceScreenPresenter()
{
    ServiceScreenPresenter presenter;
    presenter.showAlert = &ShowAlert;
    presenter.showLeaderboard = &ShowLeaderboard;
    presenter.showAchievements = &ShowAchievements;
    presenter.showWebPage = &ShowWebPage;
    presenter.showBusyIndicator = &ShowBusyIndicator;
    presenter.hideBusyIndicator = &HideBusyIndicator;
    SetServiceScreenPresenter(&presenter);
}

#pragma once
// The screens the local service plugins ask for (an alert, the Game Center leaderboard and
// achievements screens, a web page, the busy indicator): the shell installs the presenter that shows them. Without
// one nothing is shown: an alert then answers nothing. Main thread.

#include <functional>
#include <string>
#include <vector>

struct ServiceScreenPresenter
{
    // `answered` gets the chosen button's title; when the alert closed with nobody answering,
    // `dismissed` is called instead. `cancelButton`: the index of the button that declines.
    void (*showAlert)(const std::string& title, const std::string& message, const std::vector<std::string>& buttons, size_t cancelButton,
                      std::function<void(const std::string& chosen)> answered, std::function<void()> dismissed) = nullptr;
    // An empty category: the first one kept.
    // `closed` runs once the screen closes.
    void (*showLeaderboard)(const std::string& category, int timeScope, std::function<void()> closed) = nullptr;
    void (*showAchievements)(std::function<void()> closed) = nullptr;
    void (*showWebPage)(const std::string& address) = nullptr;
    // The busy indicator over the game (its label is not shown).
    void (*showBusyIndicator)(const std::string& label) = nullptr;
    void (*hideBusyIndicator)() = nullptr;
};

// Null removes the presenter.
void SetServiceScreenPresenter(const ServiceScreenPresenter* presenter);
const ServiceScreenPresenter& GetServiceScreenPresenter();

#pragma once
// The Game Center screens over the game: the leaderboard of a category (rank, player, score, the
// local player's row marked) and the achievements (title, progress bar, percent), painted from the
// local Game Center service (LocalGameKit.h) and presented as drawn screens (ModalScreens.h) that
// a touch or the answer "Done" closes. Shared by the engine's social platform and the plugins.
// Main thread (the service's answers are brought there).

#include "Platform/Services/LocalGameKit.h"
#include "Platform/Shell/ShellImage.h"

#include <functional>
#include <string>
#include <vector>

// Loads the scores (an empty category: the first kept one), then presents the screen; `closed`
// runs when it closes. The time scope is the service's (0 today, 1 week, 2 all time).
void ShowGameCenterLeaderboardScreen(const std::string& category, int timeScope, std::function<void()> closed = {});
void ShowGameCenterAchievementsScreen(std::function<void()> closed = {});

struct LeaderboardRow
{
    int rank = 0;
    std::string player;
    std::string value;
    bool local = false;
};
struct AchievementRow
{
    std::string title;
    double percent = 0.0;
};

// The pictures, width × height pixels.
ShellImage PaintLeaderboardScreen(const std::string& title, const std::vector<LeaderboardRow>& rows, int width, int height);
ShellImage PaintAchievementsScreen(const std::vector<AchievementRow>& rows, int width, int height);

// Geometry of the pictures (pixels of a picture `height` high): the header band's height, the
// first row's top and a row's height.
struct GameCenterScreenLayout
{
    int header = 0;
    int firstRow = 0;
    int rowHeight = 0;
};
GameCenterScreenLayout GetGameCenterScreenLayout(int height);

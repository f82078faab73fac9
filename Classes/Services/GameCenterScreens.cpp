/*
 * Turns local Game Center data into painted pictures and puts them up as modal screens. Each Show
 * function starts a chain of two loads, the second begun in the answer to the first, and the last
 * answer hands its results to the main thread through OnMainThread. There the rows are built, the
 * view's size is read, a Paint function draws the picture and Present raises it. The lambdas
 * capture by value, since an answer may come after the function that asked has returned, and
 * `closed` travels along the same way. The Paint functions depend on their arguments alone and
 * share one geometry, GetGameCenterScreenLayout.
 */
#include "Classes/Services/GameCenterScreens.h"

#include "Classes/Ilvar/DisplayManager.h"
#include "Classes/UI/ModalScreens.h"
#include "Classes/UI/ScreenPictures.h"
#include "Runtime/Mono/MainThreadReleases.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

namespace
{
const PictureColor kBackground = {239, 239, 244, 255};
const PictureColor kRowColor = {255, 255, 255, 255};
const PictureColor kLocalRowColor = {222, 236, 255, 255};
const PictureColor kSeparator = {200, 199, 204, 255};
const PictureColor kTextColor = {20, 20, 20, 255};
const PictureColor kWhite = {255, 255, 255, 255};
const PictureColor kLeaderboardHeader = {0, 122, 255, 255};
const PictureColor kAchievementsHeader = {88, 86, 214, 255};
const PictureColor kBarTrack = {220, 220, 225, 255};
const PictureColor kBarProgress = {0, 122, 255, 255};
const PictureColor kBarComplete = {52, 199, 89, 255};

// Work the service's handler (any thread) hands to the main thread.
struct MainThreadWork
{
    // Boxed in a struct because the queue carries a plain function pointer and a void pointer,
    // which cannot hold a lambda's captures.
    std::function<void()> work;
};

void RunWork(void* record)
{
    // Takes ownership before the call, so the record allocated in OnMainThread is freed on every
    // way out of the work.
    std::unique_ptr<MainThreadWork> work(static_cast<MainThreadWork*>(record));
    work->work();
}

void OnMainThread(std::function<void()> work)
{
    QueueMainThreadRelease(&RunWork, new MainThreadWork{std::move(work)});
}

// The main view's size in pixels; a phone's 320 × 480 without one.
void PictureSize(int& width, int& height)
{
    width = 320;
    height = 480;
    if (ShellView* view = GetMainGLView())
    {
        // A scale of zero or less counts as 1, so the size in points is then used as pixels.
        // Bounds of 320 × 480 at scale 2 give 640 × 960.
        const float scale = view->GetContentScaleFactor() > 0.0f ? view->GetContentScaleFactor() : 1.0f;
        const int w = static_cast<int>(std::lround(view->GetBounds().width * scale));
        const int h = static_cast<int>(std::lround(view->GetBounds().height * scale));
        // Both sides must be positive, or the default pair stays whole; a measured width is never
        // mixed with the default height.
        if (w > 0 && h > 0)
        {
            // Each side is limited on its own, so a view beyond the limit on one side gets a
            // picture of other proportions.
            width = std::min(w, kMaxShellImageSide);
            height = std::min(h, kMaxShellImageSide);
        }
    }
}

// Text sizes and positions follow the band's height: a header of 64 gives text of size 24 on a
// baseline at 40.
void PaintHeader(ScreenPicture& picture, const GameCenterScreenLayout& layout, const std::string& title, PictureColor color)
{
    picture.FillRect(0, 0, picture.GetWidth(), layout.header, color);
    const int size = std::max(layout.header * 3 / 8, 6);
    const int baseline = layout.header * 5 / 8;
    const int margin = layout.rowHeight / 4;
    const int done = picture.MeasureText("Done", size);
    picture.DrawText(picture.GetWidth() - margin - done, baseline, "Done", size, kWhite);
    // The title's limit leaves three margins: left of the title, between it and "Done", and right
    // of "Done". With a width of 320, a margin of 11 and "Done" 60 wide, 227 pixels remain.
    picture.DrawText(margin, baseline, title, size, kWhite, std::max(picture.GetWidth() - 3 * margin - done, 0));
}

void PaintNothing(ScreenPicture& picture, const GameCenterScreenLayout& layout, const std::string& text)
{
    const int size = std::max(layout.rowHeight * 2 / 5, 6);
    const int width = picture.MeasureText(text, size);
    // Centred, with the baseline one row height below the first row's top: 75 + 44 = 119 in a
    // picture 480 high.
    picture.DrawText((picture.GetWidth() - width) / 2, layout.firstRow + layout.rowHeight, text, size, kTextColor);
}

// The kind also picks the title: whatever is not "leaderboard" is titled "Achievements".
void Present(const std::string& kind, ShellImage picture, std::function<void()> closed)
{
    ModalScreen screen;
    screen.kind = kind;
    screen.title = kind == "leaderboard" ? "Leaderboard" : "Achievements";
    screen.buttons = {"Done"};
    screen.picture = std::move(picture);
    // The answer's index and text are ignored: however the screen closes, `closed` runs if the
    // caller gave one.
    screen.onClose = [closed](int, const std::string&) {
        if (closed)
            closed();
    };
    PresentModalScreen(std::move(screen));
}
} // namespace

GameCenterScreenLayout GetGameCenterScreenLayout(int height)
{
    GameCenterScreenLayout layout;
    // Proportions of a 480 high screen, multiplied before the integer division to keep precision.
    // 480 gives a header of 64, rows of 44 and a first row at 64 + 11 = 75; 960 gives 128, 88 and
    // 150. The lower limits keep the bands drawable in tiny pictures.
    layout.header = std::max(height * 64 / 480, 8);
    layout.rowHeight = std::max(height * 44 / 480, 6);
    layout.firstRow = layout.header + layout.rowHeight / 4;
    return layout;
}

ShellImage PaintLeaderboardScreen(const std::string& title, const std::vector<LeaderboardRow>& rows, int width, int height)
{
    ScreenPicture picture(width, height, kBackground);
    const GameCenterScreenLayout layout = GetGameCenterScreenLayout(picture.GetHeight());
    PaintHeader(picture, layout, title.empty() ? "Leaderboard" : title, kLeaderboardHeader);
    if (rows.empty())
        PaintNothing(picture, layout, "No scores");
    const int size = std::max(layout.rowHeight * 2 / 5, 6);
    const int margin = layout.rowHeight / 4;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const int top = layout.firstRow + static_cast<int>(i) * layout.rowHeight;
        // Only whole rows are drawn and the rest are dropped, as the picture does not scroll. At
        // 480 high the ninth row ends at 75 + 9 × 44 = 471 and a tenth would not fit.
        if (top + layout.rowHeight > picture.GetHeight())
            break;
        // The fill stops one pixel short of the row's height, and the separator takes that last
        // pixel.
        picture.FillRect(0, top, picture.GetWidth(), layout.rowHeight - 1, rows[i].local ? kLocalRowColor : kRowColor);
        picture.FillRect(0, top + layout.rowHeight - 1, picture.GetWidth(), 1, kSeparator);
        const int baseline = top + layout.rowHeight * 5 / 8;
        // The value is measured first because its width decides how much room the player's name
        // gets.
        const int valueWidth = picture.MeasureText(rows[i].value, size);
        picture.DrawText(picture.GetWidth() - margin - valueWidth, baseline, rows[i].value, size, kTextColor);
        const std::string who = std::to_string(rows[i].rank) + ".  " + rows[i].player;
        picture.DrawText(margin, baseline, who, size, kTextColor, std::max(picture.GetWidth() - 3 * margin - valueWidth, 0));
    }
    return picture.TakeImage();
}

ShellImage PaintAchievementsScreen(const std::vector<AchievementRow>& rows, int width, int height)
{
    ScreenPicture picture(width, height, kBackground);
    const GameCenterScreenLayout layout = GetGameCenterScreenLayout(picture.GetHeight());
    PaintHeader(picture, layout, "Achievements", kAchievementsHeader);
    if (rows.empty())
        PaintNothing(picture, layout, "No achievements");
    const int size = std::max(layout.rowHeight / 3, 6);
    const int margin = layout.rowHeight / 4;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const int top = layout.firstRow + static_cast<int>(i) * layout.rowHeight;
        if (top + layout.rowHeight > picture.GetHeight())
            break;
        picture.FillRect(0, top, picture.GetWidth(), layout.rowHeight - 1, kRowColor);
        picture.FillRect(0, top + layout.rowHeight - 1, picture.GetWidth(), 1, kSeparator);
        // NaN is replaced before the clamp, which would let it through; converting it to int below
        // would be undefined.
        const double percent = std::clamp(std::isnan(rows[i].percent) ? 0.0 : rows[i].percent, 0.0, 100.0);
        char text[16];
        // The cast truncates, so 99.9 reads "99%" and "100%" appears only together with the
        // complete colour.
        std::snprintf(text, sizeof(text), "%d%%", static_cast<int>(percent));
        const int percentWidth = picture.MeasureText(text, size);
        const int baseline = top + layout.rowHeight * 9 / 20;
        picture.DrawText(picture.GetWidth() - margin - percentWidth, baseline, text, size, kTextColor);
        picture.DrawText(margin, baseline, rows[i].title, size, kTextColor, std::max(picture.GetWidth() - 3 * margin - percentWidth, 0));
        // The progress bar along the row's foot.
        const int barTop = top + layout.rowHeight * 13 / 20;
        const int barHeight = std::max(layout.rowHeight / 8, 2);
        const int barWidth = picture.GetWidth() - 2 * margin;
        picture.FillRect(margin, barTop, barWidth, barHeight, kBarTrack);
        // The filled part is painted over the track. With a width of 320 and a margin of 11 the
        // track is 298 wide, and 50 percent fills 149.
        picture.FillRect(margin, barTop, static_cast<int>(barWidth * percent / 100.0), barHeight, percent >= 100.0 ? kBarComplete : kBarProgress);
    }
    return picture.TakeImage();
}

void ShowGameCenterLeaderboardScreen(const std::string& category, int timeScope, std::function<void()> closed)
{
    GameKitLeaderboardQuery query;
    query.category = category;
    if (query.category.empty())
    {
        const std::vector<std::string> categories = GetLocalGameKitCategories();
        if (!categories.empty())
            query.category = categories.front();
    }
    query.timeScope = timeScope;
    // Ranks count from 1. The 25 asked for are more than the nine or so rows that a picture of
    // usual height shows.
    query.rangeLocation = 1;
    query.rangeLength = 25;
    // Read before the load, so the marked row is that of the player known when the screen was
    // asked for.
    const std::string localPlayer = GetLocalGameKitPlayer().playerID;
    LoadScores(query, [closed, localPlayer, category = query.category](const GameKitLeaderboardResult& result, const GameKitError& error) {
        // A failed load still presents the screen, with "No scores" and the category as its title,
        // so `closed` can still run.
        std::vector<GameKitScore> scores = error ? std::vector<GameKitScore>() : result.scores;
        const std::string title = !error && !result.title.empty() ? result.title : category;
        std::vector<std::string> ids;
        for (const GameKitScore& score : scores)
            ids.push_back(score.playerID);
        // Aliases for the rows; a player the service does not know shows its identifier.
        LoadPlayers(ids, [closed, localPlayer, scores, title](const std::vector<GameKitPlayer>& players, const GameKitError&) {
            std::map<std::string, std::string> aliases;
            for (const GameKitPlayer& player : players)
                aliases[player.playerID] = player.alias;
            // Row building waits for the main thread because it goes on to read the view's size
            // and present the screen.
            OnMainThread([closed, localPlayer, scores, title, aliases] {
                std::vector<LeaderboardRow> rows;
                for (const GameKitScore& score : scores)
                {
                    LeaderboardRow row;
                    row.rank = score.rank;
                    const auto alias = aliases.find(score.playerID);
                    row.player = alias != aliases.end() && !alias->second.empty() ? alias->second : score.playerID;
                    row.value = score.formattedValue.empty() ? std::to_string(score.value) : score.formattedValue;
                    // Compared by identifier, not by alias, since two players may share an alias.
                    row.local = score.playerID == localPlayer;
                    rows.push_back(row);
                }
                int width = 0, height = 0;
                PictureSize(width, height);
                Present("leaderboard", PaintLeaderboardScreen(title, rows, width, height), closed);
            });
        });
    });
}

void ShowGameCenterAchievementsScreen(std::function<void()> closed)
{
    // Errors of both loads are ignored: whatever lists arrive are shown, and two empty ones give
    // "No achievements".
    LoadAchievementDescriptions([closed](const std::vector<GameKitAchievementDescription>& descriptions, const GameKitError&) {
        LoadAchievements([closed, descriptions](const std::vector<GameKitAchievement>& achievements, const GameKitError&) {
            OnMainThread([closed, descriptions, achievements] {
                // Keyed by identifier: a repeated one keeps its last percentage, and the rows
                // without a description come out sorted by identifier.
                std::map<std::string, double> progress;
                for (const GameKitAchievement& achievement : achievements)
                    progress[achievement.identifier] = achievement.percentComplete;
                std::vector<AchievementRow> rows;
                // Every described achievement (hidden ones once started), then progress without a description.
                for (const GameKitAchievementDescription& description : descriptions)
                {
                    const auto found = progress.find(description.identifier);
                    // Hidden achievements count as started once any progress entry exists, even
                    // one at 0 percent.
                    if (description.hidden && found == progress.end())
                        continue;
                    rows.push_back({description.title.empty() ? description.identifier : description.title, found != progress.end() ? found->second : 0.0});
                    // Erasing what has been shown leaves only the entries without a description
                    // for the loop below, so none is listed twice.
                    if (found != progress.end())
                        progress.erase(found);
                }
                for (const auto& [identifier, percent] : progress)
                    rows.push_back({identifier, percent});
                int width = 0, height = 0;
                PictureSize(width, height);
                Present("achievements", PaintAchievementsScreen(rows, width, height), closed);
            });
        });
    });
}

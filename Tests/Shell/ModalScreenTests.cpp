// The screens the shell presents over the game (alerts, Game Center screens, the web viewer, the
// interstitial's picture) and their answers, on the headless shell: the answer queue, a touch,
// one frame without an answer; what the screens paint, read back from the main drawable.

#include "Classes/Ilvar/DisplayManager.h"
#include "Classes/Services/AdBindings.h"
#include "Classes/Services/GameCenterScreens.h"
#include "Classes/Services/ServiceScreenHost.h"
#include "Classes/Services/WebViewer.h"
#include "Classes/UI/ModalScreens.h"
#include "Classes/UI/ScreenPictures.h"
#include "Classes/UI/ViewControllers.h"
#include "Platform/Services/GameCenterEntryPoints.h"
#include "Platform/Services/GeneralPluginEntryPoints.h"
#include "Platform/Services/LocalAds.h"
#include "Platform/Services/LocalGameCenter.h"
#include "Platform/Services/LocalGameKit.h"
#include "Platform/Services/LocalGeneralPlugin.h"
#include "Platform/Services/LocalURLOpener.h"
#include "Platform/Services/ServiceMessages.h"
#include "Platform/Services/ServiceScreens.h"
#include "Platform/Services/ServiceSettings.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Mono/MainThreadReleases.h"
#include "Tests/Shell/ShellTestSupport.h"

#include <GLES2/gl2.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// With ILVAR_TEST_PNG_DIR set, the picture goes to a file there to be looked at.
void SaveForViewing(const ShellImage& image, const char* name)
{
    // Without the variable nothing is written, so an ordinary run leaves no pictures behind.
    const char* directory = getenv("ILVAR_TEST_PNG_DIR");
    if (directory == nullptr)
        return;
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_RGBA;
    // A row stride of 0 tells libpng the rows are tightly packed, top row first. The result is
    // ignored, so a folder that cannot be written to does not fail the test.
    png_image_write_to_file(&png, (std::string(directory) + "/" + name).c_str(), 0, image.pixels.data(), 0, nullptr);
}

// A native-side internal call of the ad bindings, by name.
template <typename Function>
Function AdCall(const char* name)
{
    // The name has to match in full. An unknown one gives nullptr, which most callers below call
    // straight away, and the cast checks nothing, so Function must spell out the binding's real
    // signature.
    for (const InternalCall& call : GetAdBindings())
    {
        if (std::string(call.name) == name)
            return reinterpret_cast<Function>(const_cast<void*>(call.function));
    }
    return nullptr;
}

// Each close adds one "index title" entry to chosen, such as "1 OK", or "-1 " with its trailing
// space when nobody answered. The screen keeps only the pointer, so the vector has to live until
// the screen has closed or been dropped.
ModalScreen Alert(const std::vector<std::string>& buttons, std::vector<std::string>* chosen)
{
    ModalScreen screen;
    screen.kind = "alert";
    screen.title = "Question";
    screen.message = "Go on?";
    screen.buttons = buttons;
    screen.onClose = [chosen](int index, const std::string& title) { chosen->push_back(std::to_string(index) + " " + title); };
    return screen;
}

// A screen with a picture and no buttons of its own. The tests below expect it to close as "0
// Done", whether by a touch or by a queued "Done".
ModalScreen Picture(int width, int height, PictureColor color, std::vector<std::string>* closed)
{
    ModalScreen screen;
    screen.kind = "leaderboard";
    screen.picture = ScreenPicture(width, height, color).TakeImage();
    screen.onClose = [closed](int index, const std::string& title) { closed->push_back(std::to_string(index) + " " + title); };
    return screen;
}

// Gives each test its own temporary folder and an empty screen queue. The settings path, the
// presenter and the message sink are shared by the whole process, so TearDown puts them back; a
// test that sets another hook, folder or store file has to clear it itself.
class ModalScreenTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // mkdtemp writes the folder's real name over the X's, so this must be a writable array and
        // not a pointer to a literal.
        char folder[] = "/tmp/ilvar-modal-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        dir = folder;
        // No settings file: no answers queued from it.
        SetServiceSettingsFile(dir + "/Services.json");
        // Comes after the settings path is set, because the reset is what reads the queued answers
        // from that file.
        ResetModalScreens();
    }
    void TearDown() override
    {
        ResetModalScreens();
        SetServiceScreenPresenter(nullptr);
        SetServiceMessageSink(nullptr);
        SetServiceSettingsFile("");
        ShellTest::TearDown();
        std::system(("rm -rf " + dir).c_str());
    }
    // The main drawable's pixel (x, y from the bottom left) as "r g b".
    std::string Pixel(int x, int y)
    {
        // Drawing code may leave another context or framebuffer bound, so both are set before each
        // read. Rows count from the bottom here: a point 455 down a 480-high screen is read at y =
        // 25.
        IlvarRenderingSurface& surface = DisplayManager::Instance()->mainDisplay()->surface;
        MakeShellGLContextCurrent(surface.context);
        glBindFramebuffer(GL_FRAMEBUFFER, surface.systemFB);
        unsigned char rgba[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return std::to_string(rgba[0]) + " " + std::to_string(rgba[1]) + " " + std::to_string(rgba[2]);
    }
    std::string dir;
};

TEST_F(ModalScreenTest, AnAlertTakesTheQueuedAnswer)
{
    struct Case
    {
        const char* answer;
        const char* chosen;
    };
    // Indices count from zero: with the buttons Cancel and OK, "#1" is OK, while "#2" equals the
    // number of buttons and so names none. An answer that fits no button still closes the screen,
    // with index -1 and an empty title.
    const Case cases[] = {
        {"OK", "1 OK"},
        {"Cancel", "0 Cancel"},
        {"#1", "1 OK"},
        {"#2", "-1 "}, // out of range: unanswered
        {"Nope", "-1 "},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> chosen;
        PresentModalScreen(Alert({"Cancel", "OK"}, &chosen));
        // With an answer waiting, a single pump closes the screen; without one it takes two, as
        // the next test shows.
        QueueModalAnswer(c.answer);
        PumpModalScreens();
        EXPECT_EQ(chosen, std::vector<std::string>{c.chosen}) << c.answer;
        EXPECT_EQ(GetModalScreenCount(), 0) << c.answer;
    }
}

TEST_F(ModalScreenTest, WithoutAnAnswerAScreenStaysOneFrameClosesUnansweredAndTheNextWaitsItsTurn)
{
    std::vector<std::string> first, second;
    PresentModalScreen(Alert({"Yes", "No"}, &first));
    PresentModalScreen(Alert({"Fine"}, &second));
    EXPECT_EQ(GetPresentedModalScreen()->buttons[0], "Yes");
    // The first pump only counts the frame the screen was up for; the second one closes it with
    // -1.
    PumpModalScreens();
    EXPECT_TRUE(first.empty()) << "up for the frame after it came";
    EXPECT_TRUE(HandleModalScreenTouch());
    EXPECT_EQ(GetModalScreenCount(), 2) << "a touch does not answer an alert";
    PumpModalScreens();
    EXPECT_EQ(first, std::vector<std::string>{"-1 "}) << "closed unanswered: nobody chose Yes";
    ASSERT_NE(GetPresentedModalScreen(), nullptr);
    EXPECT_EQ(GetPresentedModalScreen()->buttons[0], "Fine");
    // The second alert had no part in the first one's two pumps. It came up only when the first
    // closed, so an answer queued now is its own.
    QueueModalAnswer("Fine");
    PumpModalScreens();
    EXPECT_EQ(second, std::vector<std::string>{"0 Fine"});
    EXPECT_FALSE(HandleModalScreenTouch()) << "nothing up";
}

TEST_F(ModalScreenTest, TheSettingsFileQueuesAnswers)
{
    // The temporary stream is closed at the end of this statement, so the whole text is on disk
    // before the reset below reads it.
    std::ofstream(dir + "/Services.json") << R"({"dialogs": {"answers": ["No", 3, "Done"]}})";
    // SetUp's reset ran before the file existed, so a second one is needed to pick up its answers.
    // The number 3 is dropped, which leaves "No" for the alert and "Done" for the picture.
    ResetModalScreens();
    std::vector<std::string> chosen, closed;
    PresentModalScreen(Alert({"Yes", "No"}, &chosen));
    PresentModalScreen(Picture(8, 8, PictureColor{1, 2, 3, 255}, &closed));
    PumpModalScreens();
    PumpModalScreens();
    EXPECT_EQ(chosen, std::vector<std::string>{"1 No"});
    EXPECT_EQ(closed, std::vector<std::string>{"0 Done"}) << "the number was left out";
}

// The application's own settings answer for the sections the user's file does not have; a section
// of the user's file wins over them.
TEST_F(ModalScreenTest, TheApplicationsSettingsFileFillsInMissingSections)
{
    std::ofstream(dir + "/Defaults.json") << R"({"dialogs": {"answers": ["No"]}, "facebook": {"FacebookAppID": "1"}})";
    SetServiceSettingsDefaultsFile(dir + "/Defaults.json");
    // Sections come back as compact JSON, without the space the file has after the colon, so the
    // comparison is with the rewritten text and not the file's own.
    EXPECT_EQ(ReadServiceSettingsSection("facebook"), R"({"FacebookAppID":"1"})") << "no user file";
    std::ofstream(dir + "/Services.json") << R"({"dialogs": {"answers": ["Yes"]}})";
    // The choice is made for a section as a whole: both files have "dialogs" and only the user's
    // list comes back, while "facebook" still comes from the defaults. A section in neither file
    // reads as an empty string.
    EXPECT_EQ(ReadServiceSettingsSection("dialogs"), R"({"answers":["Yes"]})");
    EXPECT_EQ(ReadServiceSettingsSection("facebook"), R"({"FacebookAppID":"1"})");
    EXPECT_EQ(ReadServiceSettingsSection("store"), "");
    // TearDown does not clear the defaults path, so it is cleared here; otherwise later tests
    // would read these sections.
    SetServiceSettingsDefaultsFile("");
    EXPECT_EQ(ReadServiceSettingsSection("facebook"), "");
}

TEST_F(ModalScreenTest, ADrawnScreenClosesOnATouchAndDismissingCallsNothing)
{
    std::vector<std::string> closed;
    PresentModalScreen(Picture(4, 4, PictureColor{}, &closed));
    // Both screens report to the same vector, so the single "0 Done" at the end shows that
    // dismissing the second one never ran its onClose.
    const int second = PresentModalScreen(Picture(4, 4, PictureColor{}, &closed));
    EXPECT_TRUE(DismissModalScreen(second));
    EXPECT_FALSE(DismissModalScreen(second));
    EXPECT_TRUE(HandleModalScreenTouch());
    EXPECT_EQ(closed, std::vector<std::string>{"0 Done"});
    EXPECT_EQ(GetModalScreenCount(), 0);
}

TEST_F(ModalScreenTest, APresentedScreenCoversTheMainDrawable)
{
    controller->applicationDidFinishLaunchingWithOptions(LaunchOptions());
    ASSERT_TRUE(InitPlayerApplication(dir));
    std::vector<std::string> closed;
    // 32 × 48 has the same 2:3 shape as the 320 × 480 drawable, so stretching it ten times reaches
    // every edge. The probes lie near the bottom left corner, at the middle and near the top right
    // corner.
    PresentModalScreen(Picture(32, 48, PictureColor{255, 0, 0, 255}, &closed));
    ASSERT_TRUE(PresentModalScreenFrame());
    EXPECT_EQ(Pixel(2, 2), "255 0 0");
    EXPECT_EQ(Pixel(160, 240), "255 0 0");
    EXPECT_EQ(Pixel(317, 477), "255 0 0");
}

TEST_F(ModalScreenTest, AnImageDrawnOverTheFrameKeepsTheRestAndSitsAtItsFrame)
{
    controller->applicationDidFinishLaunchingWithOptions(LaunchOptions());
    ASSERT_TRUE(InitPlayerApplication(dir));
    IlvarRenderingSurface& surface = DisplayManager::Instance()->mainDisplay()->surface;
    MakeShellGLContextCurrent(surface.context);
    glBindFramebuffer(GL_FRAMEBUFFER, surface.systemFB);
    // Green is in neither the banner nor its edges, so a green pixel afterwards is one that the
    // drawing left alone.
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // A banner's frame, 320 × 50 points at the foot of a 320 × 480 screen.
    const ShellImage blue = ScreenPicture(4, 4, PictureColor{0, 0, 255, 255}).TakeImage();
    ShellImagePlacement placement;
    placement.screenWidth = 320.0f;
    placement.screenHeight = 480.0f;
    placement.width = 320.0f;
    placement.height = 50.0f;
    // The placement wants the distance from the screen's centre to the image's centre, downwards
    // positive: the top at 430 plus half the height is 455, less 240 gives 215. Read bottom up,
    // the banner covers rows 0 to 49, so 25 and 45 fall inside it, 55 and 400 above it.
    placement.centerY = 430.0f + 25.0f - 240.0f;
    ASSERT_TRUE(DrawShellImage(&surface, blue, placement));
    EXPECT_EQ(Pixel(160, 25), "0 0 255") << "the banner, bottom up";
    EXPECT_EQ(Pixel(160, 45), "0 0 255");
    EXPECT_EQ(Pixel(160, 55), "0 255 0") << "the frame above it";
    EXPECT_EQ(Pixel(160, 400), "0 255 0");
}

TEST_F(ModalScreenTest, TheScreensPaintRowsBarsAndText)
{
    const int width = 320, height = 480;
    // The probes take their rows from the layout function for the same height, so they follow a
    // change of row size instead of relying on fixed positions.
    const GameCenterScreenLayout layout = GetGameCenterScreenLayout(height);
    auto rowBytes = [&](const ShellImage& image, int row, int x, int y) {
        const int top = layout.firstRow + row * layout.rowHeight;
        // Painted images store the top row first, the reverse of Pixel, so y here counts down from
        // the row's top edge. The pointer is into the image's own pixels and is good only while
        // the image lives.
        return &image.pixels[(size_t(top + y) * width + size_t(x)) * 4];
    };
    auto rowPixel = [&](const ShellImage& image, int row, int x, int y) {
        const unsigned char* p = rowBytes(image, row, x, y);
        return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
    };
    const ShellImage board = PaintLeaderboardScreen("Best", {{1, "Ann", "900", false}, {2, "Me", "500", true}}, width, height);
    EXPECT_EQ(rowPixel(board, 0, width / 2, 2), "255 255 255");
    EXPECT_EQ(rowPixel(board, 1, width / 2, 2), "222 236 255") << "the local player's row";
    // Text was painted: some dark pixel in the first row's left part.
    bool dark = false;
    // Which pixels the glyphs touch is left open: one pixel with a red value under 100 in the
    // row's left third is enough, and both loops stop there.
    for (int y = 0; y < layout.rowHeight && !dark; ++y)
        for (int x = 0; x < width / 3 && !dark; ++x)
            dark = rowBytes(board, 0, x, y)[0] < 100;
    EXPECT_TRUE(dark) << "the row's rank and name";

    const ShellImage achievements = PaintAchievementsScreen({{"Half", 50.0}, {"All", 100.0}}, width, height);
    SaveForViewing(board, "leaderboard.png");
    SaveForViewing(achievements, "achievements.png");
    const int margin = layout.rowHeight / 4;
    // One pixel below the bar's top edge, in whole-number arithmetic. With a row height of 40, for
    // example, this is 40 * 13 / 20 + 1 = 27, the margin is 10 and the bar 300 wide.
    const int barY = layout.rowHeight * 13 / 20 + 1;
    const int barWidth = width - 2 * margin;
    // At 50 percent the fill ends halfway along the track, so a probe at a quarter is filled and
    // one at three quarters is not. The second row, at 100 percent, is filled at three quarters
    // too, in the colour for complete.
    EXPECT_EQ(rowPixel(achievements, 0, margin + barWidth / 4, barY), "0 122 255") << "progress";
    EXPECT_EQ(rowPixel(achievements, 0, margin + barWidth * 3 / 4, barY), "220 220 225") << "the rest of the track";
    EXPECT_EQ(rowPixel(achievements, 1, margin + barWidth * 3 / 4, barY), "52 199 89") << "complete";
}

TEST_F(ModalScreenTest, TheLeaderboardScreenShowsTheKeptScores)
{
    ResetLocalGameKit();
    SetLocalGameKitStoreFile(dir + "/GameCenter.json");
    ReportScore("level1", 42, [](const GameKitError&) {});
    // Delivers the reported score before the screen asks for the scores.
    PumpLocalGameKit();
    bool closed = false;
    ShowGameCenterLeaderboardScreen("", 2, [&closed] { closed = true; });
    // The screen comes up only after its request has been answered, so the pump runs until it
    // reports nothing left. The loop body is skipped on the pump that returns 0, which is why the
    // releases are run once more below it.
    while (PumpLocalGameKit() > 0)
        RunQueuedMainThreadReleases();
    RunQueuedMainThreadReleases();
    ASSERT_NE(GetPresentedModalScreen(), nullptr);
    EXPECT_EQ(GetPresentedModalScreen()->kind, "leaderboard");
    EXPECT_FALSE(GetPresentedModalScreen()->picture.pixels.empty());
    QueueModalAnswer("Done");
    PumpModalScreens();
    EXPECT_TRUE(closed);
    SetLocalGameKitStoreFile("");
    ResetLocalGameKit();
}

TEST_F(ModalScreenTest, ThePluginsGameCenterScreensHoldThePlayerPaused)
{
    ResetLocalGameKit();
    SetLocalGameKitStoreFile(dir + "/GameCenter.json");
    InstallServiceScreenPresenter();
    // The hook is how the plugin's calls reach the player's pause state. It is not cleared by
    // TearDown, so the test clears it at the end.
    SetGameCenterPauseHook(&SetApplicationPaused);
    const std::function<void()> shows[] = {[] { _gameCenterShowLeaderboardWithTimeScope(2); }, [] { _gameCenterShowAchievements(); }};
    for (const std::function<void()>& show : shows)
    {
        show();
        // Checked before any pumping: the pause has to begin with the call itself and not when the
        // screen appears.
        EXPECT_NE(GetApplicationPauseState(), 0) << "paused from the call on";
        while (PumpLocalGameKit() > 0)
            RunQueuedMainThreadReleases();
        RunQueuedMainThreadReleases();
        ASSERT_NE(GetPresentedModalScreen(), nullptr);
        QueueModalAnswer("Done");
        PumpModalScreens();
        EXPECT_EQ(GetPresentedModalScreen(), nullptr);
        EXPECT_EQ(GetApplicationPauseState(), 0) << "resumed when it closed";
    }
    SetGameCenterPauseHook(nullptr);
    SetLocalGameKitStoreFile("");
    ResetLocalGameKit();
}

TEST_F(ModalScreenTest, ThePluginsAlertAnswersItsManager)
{
    // The sink below captures nothing, so it can reach this vector only because it is static. For
    // the same reason the contents outlive a run and are cleared at the start.
    static std::vector<std::string> messages;
    messages.clear();
    SetServiceMessageSink([](const char* object, const char* method, const char* message) {
        messages.push_back(std::string(object) + "." + method + "(" + message + ")");
    });
    InstallServiceScreenPresenter();
    SetGeneralPluginPauseHook(&SetApplicationPaused);
    struct Case
    {
        const char* buttons;
        const char* answer;
        const char* message;
        int cancel; // the button the window's escape and return keys choose
    };
    // The cancel button is the last one, so index 1 for two buttons. Text that is not a JSON array
    // still gives an alert, with the single button OK, whose index is 0.
    const Case cases[] = {
        {R"(["Later", "Rate"])", "Rate", "SundrixManager.alertViewClickedButton(Rate)", 1},
        {R"(["Yes", "No"])", "", nullptr, 1}, // nobody answered: the plugin hears nothing
        {"not json", "OK", "SundrixManager.alertViewClickedButton(OK)", 0},
    };
    for (const Case& c : cases)
    {
        messages.clear();
        _sundrixShowAlertWithTitleMessageAndButtons("Title", "Text", c.buttons);
        ASSERT_NE(GetPresentedModalScreen(), nullptr) << c.buttons;
        EXPECT_EQ(GetPresentedModalScreen()->cancelButton, c.cancel) << c.buttons;
        // An empty answer means that none is queued, so the alert has to close by itself.
        if (*c.answer != '\0')
            QueueModalAnswer(c.answer);
        // Two pumps cover both kinds of case: an unanswered alert closes on the second, and an
        // answered one is gone after the first, leaving the second nothing to do.
        PumpModalScreens();
        PumpModalScreens();
        EXPECT_EQ(messages, c.message != nullptr ? std::vector<std::string>{c.message} : std::vector<std::string>()) << c.buttons;
        // Answered or not, the plugin's screen is closed and the player resumed.
        EXPECT_TRUE(GetLocalScreens().empty()) << c.buttons;
        EXPECT_EQ(GetApplicationPauseState(), 0) << c.buttons;
    }
    // The services' own screens (a login, a composer, the photo picker) decline with their first.
    LocalScreen composer;
    // The rule for the cancel button differs here: of "Cancel" and "Post" it is the first, index
    // 0, where an alert from the plugin would take the last.
    composer.kind = "share";
    composer.buttons = {"Cancel", "Post"};
    PresentLocalScreen(composer);
    ASSERT_NE(GetPresentedModalScreen(), nullptr);
    EXPECT_EQ(GetPresentedModalScreen()->cancelButton, 0);
    PumpModalScreens();
    PumpModalScreens();
    EXPECT_TRUE(GetLocalScreens().empty());
    SetGeneralPluginPauseHook(nullptr);
}

TEST_F(ModalScreenTest, TheWebViewerShowsAnEscapedErrorWhenThePageCannotOpenHere)
{
    EXPECT_EQ(EscapeHTML("<b>&'\"x"), "&lt;b&gt;&amp;&#39;&quot;x");
    EXPECT_EQ(WebViewErrorPage("a<b"), "<html><center><font size=+5 color='red'>An error occurred:<br>a&lt;b</font></center></html>");
    WebViewController& viewer = WebViewController::Shared();
    // Paused by the test itself, so that the 0 checked at the end can only come from closing the
    // viewer.
    SetApplicationPaused(true);
    // The address carries a tag on purpose: the error page may show it only in escaped form, so a
    // raw "<script>" must not turn up in the HTML.
    viewer.load("https://example.com/<script>");
    EXPECT_TRUE(viewer.IsShown());
    ASSERT_NE(GetPresentedModalScreen(), nullptr);
    EXPECT_EQ(GetPresentedModalScreen()->kind, "web");
    EXPECT_NE(viewer.GetPageHTML().find("An error occurred:<br>"), std::string::npos) << "offscreen nothing opens it";
    EXPECT_EQ(viewer.GetPageHTML().find("<script>"), std::string::npos);
    EXPECT_TRUE(HandleModalScreenTouch());
    EXPECT_FALSE(viewer.IsShown());
    EXPECT_EQ(GetApplicationPauseState(), 0) << "closing resumes the player";
}
} // namespace

TEST_F(ModalScreenTest, ALoadedShownBannerIsDrawnAtItsFrameOverTheFrame)
{
    controller->applicationDidFinishLaunchingWithOptions(LaunchOptions());
    ASSERT_TRUE(InitPlayerApplication(dir));
    mkdir((dir + "/Ads").c_str(), 0755);
    const ShellImage blue = ScreenPicture(8, 2, PictureColor{0, 0, 255, 255}).TakeImage();
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    png.width = 8;
    png.height = 2;
    png.format = PNG_FORMAT_RGBA;
    // Checked here because a picture that was never written would otherwise show up only later, as
    // a banner that does not load.
    ASSERT_NE(png_image_write_to_file(&png, (dir + "/Ads/blue.png").c_str(), 0, blue.pixels.data(), 0, nullptr), 0);
    SetLocalAdFolder(dir + "/Ads");
    ShellView host(ShellRect{0.0f, 0.0f, 320.0f, 480.0f});
    // The host is a local object known elsewhere by its address, so it has to be unset before the
    // test returns.
    SetAdHostViewForTests(&host);

    // The managed banner's first field holds the native record.
    alignas(16) unsigned char managed[64] = {};
    void* banner = managed;
    AdCall<void (*)(void*)>("IlvarEngine.ADBannerView::InitWrapper")(banner);
    IlvarRenderingSurface& surface = DisplayManager::Instance()->mainDisplay()->surface;
    // The whole frame is cleared to green before each drawing, so a banner from an earlier call
    // cannot be mistaken for one drawn now.
    auto frameWithBanners = [&] {
        MakeShellGLContextCurrent(surface.context);
        glBindFramebuffer(GL_FRAMEBUFFER, surface.systemFB);
        glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        DrawAdBanners(&surface);
    };
    frameWithBanners();
    EXPECT_EQ(Pixel(160, 25), "0 255 0") << "not loaded: not drawn";
    PumpAds();
    AdCall<void (*)(void*)>("IlvarEngine.ADBannerView::Show")(banner);
    // Positions are in points from the top left: 430 down on a 480-high view leaves the bottom 50
    // rows, which Pixel reads as y = 0 to 49.
    const Vector2f foot(0.0f, 430.0f);
    AdCall<void (*)(void*, const Vector2f*)>("IlvarEngine.ADBannerView::INTERNAL_set_position")(banner, &foot);
    frameWithBanners();
    EXPECT_EQ(Pixel(160, 25), "0 0 255") << "320 x 50 at the foot";
    EXPECT_EQ(Pixel(5, 45), "0 0 255");
    EXPECT_EQ(Pixel(160, 60), "0 255 0") << "the frame above";
    AdCall<void (*)(void*)>("IlvarEngine.ADBannerView::Hide")(banner);
    frameWithBanners();
    EXPECT_EQ(Pixel(160, 25), "0 255 0") << "hidden";
    // The banner is destroyed and the queued releases run while the host view is still set; only
    // then is the host taken away.
    AdCall<void (*)(void*)>("IlvarEngine.ADBannerView::Destroy")(banner);
    RunQueuedMainThreadReleases();
    SetAdHostViewForTests(nullptr);
    SetLocalAdFolder("");
}

// A picture that does not decode is no ad: the banner stays unloaded and is not drawn.
TEST_F(ModalScreenTest, ABannerWhosePictureCannotBeReadIsNotLoaded)
{
    controller->applicationDidFinishLaunchingWithOptions(LaunchOptions());
    ASSERT_TRUE(InitPlayerApplication(dir));
    mkdir((dir + "/Ads").c_str(), 0755);
    // The file is there and has the right extension, so what fails is the decoding and not the
    // search for an ad.
    std::ofstream(dir + "/Ads/broken.png") << "not a picture";
    SetLocalAdFolder(dir + "/Ads");
    ShellView host(ShellRect{0.0f, 0.0f, 320.0f, 480.0f});
    SetAdHostViewForTests(&host);
    alignas(16) unsigned char managed[64] = {};
    void* banner = managed;
    AdCall<void (*)(void*)>("IlvarEngine.ADBannerView::InitWrapper")(banner);
    // Capture starts right before the pump, so that the message about the picture is among what it
    // collects.
    ConsoleCapture console;
    PumpAds();
    // Only the low byte of the returned value is compared, as that is where the managed bool lies.
    const unsigned loaded = unsigned(AdCall<ManagedBoolResult (*)(void*)>("IlvarEngine.ADBannerView::get_loaded")(banner)) & 0xFF;
    EXPECT_EQ(loaded, 0u) << "not loaded";
    EXPECT_NE(console.Text().find("The banner ad's picture cannot be read"), std::string::npos) << console.Text();
    EXPECT_TRUE(host.GetSubviews().empty()) << "not in the view tree";
    AdCall<void (*)(void*)>("IlvarEngine.ADBannerView::Destroy")(banner);
    RunQueuedMainThreadReleases();
    SetAdHostViewForTests(nullptr);
    SetLocalAdFolder("");
}

TEST_F(ModalScreenTest, TheActivityIndicatorSpinsAtTheMiddleOfItsView)
{
    // The first argument picks the style and with it the size: 37 pixels for style 0, 20 for style
    // 1. The second is the time, and two times half a second apart must give different pictures.
    EXPECT_EQ(PaintActivityIndicator(0, 0.0).width, 37);
    EXPECT_EQ(PaintActivityIndicator(1, 0.0).width, 20);
    EXPECT_NE(PaintActivityIndicator(2, 0.0).pixels, PaintActivityIndicator(2, 0.5).pixels) << "it turns";

    controller->applicationDidFinishLaunchingWithOptions(LaunchOptions());
    ASSERT_TRUE(InitPlayerApplication(dir));
    IlvarRenderingSurface& surface = DisplayManager::Instance()->mainDisplay()->surface;
    ShellView view(ShellRect{0.0f, 0.0f, 320.0f, 480.0f});
    // The indicator is shared by the whole process, so it is hidden first to make the "none shown"
    // check hold whatever ran before.
    HideActivityIndicator();
    EXPECT_FALSE(DrawActivityIndicator(&surface)) << "none shown";
    ShowActivityIndicator(&view, 0);
    MakeShellGLContextCurrent(surface.context);
    glBindFramebuffer(GL_FRAMEBUFFER, surface.systemFB);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(DrawActivityIndicator(&surface));
    // Some spoke pixel near the middle turned whitish; the corners keep the frame.
    int lit = 0;
    // A 36 × 36 square around the centre at (160, 240). A pixel counts as lit once it is no longer
    // the pure blue of the clear; more than 20 of them is enough, so the exact shape of the spokes
    // is left open.
    for (int y = 222; y < 258; ++y)
        for (int x = 142; x < 178; ++x)
            lit += Pixel(x, y).rfind("0 0 255", 0) == 0 ? 0 : 1;
    EXPECT_GT(lit, 20);
    EXPECT_EQ(Pixel(10, 10), "0 0 255");
    // Hidden for two reasons: the view is a local object, and the check on the plugin's call below
    // means something only if nothing is shown before it.
    HideActivityIndicator();

    // The general plugin's busy indicator is this one.
    InstallServiceScreenPresenter();
    _sundrixShowBezelActivityViewWithLabel("Loading");
    EXPECT_TRUE(IsActivityIndicatorShown());
    _sundrixHideActivityView();
    EXPECT_FALSE(IsActivityIndicatorShown());
}

TEST_F(ModalScreenTest, APresentedInterstitialShowsItsPictureAndATouchClosesItAndResumes)
{
    mkdir((dir + "/Ads").c_str(), 0755);
    const ShellImage red = ScreenPicture(4, 6, PictureColor{255, 0, 0, 255}).TakeImage();
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    png.width = 4;
    png.height = 6;
    png.format = PNG_FORMAT_RGBA;
    ASSERT_NE(png_image_write_to_file(&png, (dir + "/Ads/red.png").c_str(), 0, red.pixels.data(), 0, nullptr), 0);
    SetLocalAdFolder(dir + "/Ads");
    alignas(16) unsigned char managed[64] = {};
    void* ad = managed;
    AdCall<void (*)(void*)>("IlvarEngine.ADInterstitialAd::InitWrapper")(ad);
    // Both calls are looked up once and used before and after the ad loads: Present gives 0 and
    // puts up no screen until the pump has loaded the picture.
    auto present = AdCall<ManagedBoolResult (*)(void*)>("IlvarEngine.ADInterstitialAd::Present");
    auto loaded = AdCall<ManagedBoolResult (*)(void*)>("IlvarEngine.ADInterstitialAd::get_loaded");
    EXPECT_EQ(present(ad), 0) << "not loaded yet";
    EXPECT_EQ(GetModalScreenCount(), 0);
    PumpAds();
    ASSERT_EQ(loaded(ad), 1);
    ASSERT_EQ(present(ad), 1);
    ASSERT_NE(GetPresentedModalScreen(), nullptr);
    EXPECT_EQ(GetPresentedModalScreen()->kind, "interstitial");
    // The picture file is 4 pixels wide, so this width shows that the screen carries the ad's own
    // picture at its original size, not yet stretched to the drawable.
    EXPECT_EQ(GetPresentedModalScreen()->picture.width, 4) << "the ad's picture";
    EXPECT_EQ(GetApplicationPauseState(), 2) << "the player pauses under it";
    EXPECT_TRUE(HandleModalScreenTouch());
    EXPECT_EQ(GetModalScreenCount(), 0);
    // An interstitial is good for one showing: after the close it reports itself unloaded.
    EXPECT_EQ(loaded(ad), 0) << "closed, it unloads";
    EXPECT_EQ(GetApplicationPauseState(), 0);
    AdCall<void (*)(void*)>("IlvarEngine.ADInterstitialAd::Destroy")(ad);
    RunQueuedMainThreadReleases();
    SetLocalAdFolder("");
}

/*
 * Shows a web request as a painted modal screen instead of a real page. load() records the address
 * and passes it to the local opener; on success the address is painted, on failure
 * webViewDidFailLoadWithError stores the reason and the error text is painted instead. Both ways
 * end in Present(), which paints from m_URL and m_Error, so those must be set before it. Closing
 * the screen leads to action(), which resumes a paused player.
 */
#include "Classes/Services/WebViewer.h"

#include "Classes/Ilvar/DisplayManager.h"
#include "Classes/ShellGlue.h"
#include "Classes/UI/ModalScreens.h"
#include "Classes/UI/ScreenPictures.h"
#include "Platform/Services/LocalURLOpener.h"
#include "Platform/Shell/ShellPlatform.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>

namespace
{
const PictureColor kStatusBar = {30, 30, 30, 255};
const PictureColor kPage = {255, 255, 255, 255};
const PictureColor kButton = {242, 242, 247, 255};
const PictureColor kButtonText = {0, 122, 255, 255};
const PictureColor kAddressText = {40, 40, 40, 255};
const PictureColor kErrorText = {255, 0, 0, 255};

// Words of the text in lines no wider than `width` pixels at `size`.
void DrawWrapped(ScreenPicture& picture, int x, int y, int width, int size, const std::string& text, PictureColor color)
{
    // Greedy wrapping: a word joins the line while the joined text still fits, otherwise the line
    // is drawn and the word starts the next one. Words are not split, so one wider than the limit
    // gets a line of its own.
    std::string line;
    // Line spacing is a quarter more than the text size: size 16 gives 20 pixels.
    const int lineHeight = size * 5 / 4;
    size_t at = 0;
    // The <= lets text that ends in a space take one more turn with an empty word, for which
    // substr is still valid. Lines starting below the picture are given up.
    while (at <= text.size() && y < picture.GetHeight())
    {
        size_t end = text.find(' ', at);
        const std::string word = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        const std::string candidate = line.empty() ? word : line + " " + word;
        if (!line.empty() && picture.MeasureText(candidate, size) > width)
        {
            picture.DrawText(x, y, line, size, color, width);
            y += lineHeight;
            line = word;
        }
        else
            line = candidate;
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    // The loop draws a line only when the next word overflows it, so the last one is still waiting
    // here.
    if (!line.empty())
        picture.DrawText(x, y, line, size, color, width);
}

ShellImage PaintViewer(const std::string& url, const std::string& error)
{
    int width = 320, height = 480;
    if (ShellView* view = GetMainGLView())
    {
        // The picture is made in pixels: a view of 320 × 480 points at scale 2 gives 640 × 960. A
        // scale of 0 or less counts as 1, and the clamp keeps both sides between one pixel and the
        // largest image side.
        const float scale = view->GetContentScaleFactor() > 0.0f ? view->GetContentScaleFactor() : 1.0f;
        width = std::clamp(static_cast<int>(std::lround(view->GetBounds().width * scale)), 1, kMaxShellImageSide);
        height = std::clamp(static_cast<int>(std::lround(view->GetBounds().height * scale)), 1, kMaxShellImageSide);
    }
    // The viewer's frames are points of a 320 × 480 screen, scaled to the view.
    auto across = [width](int points) { return points * width / 320; };
    // Whole-number scaling: in a 960 pixel high view down(448) is 896, which leaves 64 pixels for
    // the button bar.
    auto down = [height](int points) { return points * height / 480; };
    ScreenPicture picture(width, height, kPage);
    picture.FillRect(0, 0, width, down(16), kStatusBar);
    // The bar's height is what remains below its top edge, not down(32), so rounding leaves no
    // uncovered row at the foot.
    picture.FillRect(0, down(448), width, height - down(448), kButton);
    // The lower limit keeps the text drawable in a tiny view: at 120 pixels high down(16) is 4,
    // and 6 is used.
    const int buttonSize = std::max(down(16), 6);
    const int closeWidth = picture.MeasureText("Close", buttonSize);
    picture.DrawText((width - closeWidth) / 2, down(448) + down(22), "Close", buttonSize, kButtonText);
    const int margin = across(12);
    if (!error.empty())
    {
        // The error page's big red centred text, wrapped.
        const int size = std::max(down(26), 8);
        const int first = picture.MeasureText("An error occurred:", size);
        picture.DrawText((width - first) / 2, down(60), "An error occurred:", size, kErrorText);
        DrawWrapped(picture, margin, down(60) + size * 3 / 2, width - 2 * margin, size, error, kErrorText);
    }
    else
        DrawWrapped(picture, margin, down(40), width - 2 * margin, std::max(down(14), 6), url, kAddressText);
    return picture.TakeImage();
}
} // namespace

std::string EscapeHTML(const std::string& text)
{
    std::string escaped;
    for (char c : text)
    {
        // Each input character is looked at once, so the ampersand of an entity just added is not
        // escaped again. Text that was escaped before the call is escaped a second time.
        switch (c)
        {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        default: escaped += c; break;
        }
    }
    return escaped;
}

std::string WebViewErrorPage(const std::string& localizedDescription)
{
    return "<html><center><font size=+5 color='red'>An error occurred:<br>" + EscapeHTML(localizedDescription) + "</font></center></html>";
}

WebViewController& WebViewController::Shared()
{
    static WebViewController controller;
    return controller;
}

void WebViewController::load(const std::string& url)
{
    m_URL = url;
    // The last page's failure has to go before the new attempt, since PaintViewer chooses the
    // error page by a non-empty m_Error.
    m_Error.clear();
    m_PageHTML.clear();
    ConsolePrintf("Web page requested: %s\n", url.c_str());
    std::string reason;
    if (!OpenURLLocally(url, IsShellWindowed(), reason))
    {
        // The failure path presents the viewer itself, so the return keeps the screen from being
        // put up twice.
        webViewDidFailLoadWithError(reason.empty() ? "The page cannot be shown." : reason);
        return;
    }
    Present();
}

void WebViewController::webViewDidFailLoadWithError(const std::string& localizedDescription)
{
    m_Error = localizedDescription;
    m_PageHTML = WebViewErrorPage(localizedDescription);
    Present();
}

void WebViewController::Present()
{
    if (m_Screen != 0)
        DismissModalScreen(m_Screen);
    ModalScreen screen;
    screen.kind = "web";
    screen.title = m_URL;
    screen.buttons = {"Close"};
    screen.picture = PaintViewer(m_URL, m_Error);
    screen.onClose = [this](int, const std::string&) {
        // The screen is already closing, so its id is cleared first; action() then skips the
        // dismissal and only resumes the player.
        m_Screen = 0;
        action();
    };
    m_Screen = PresentModalScreen(std::move(screen));
}

void WebViewController::action()
{
    if (m_Screen != 0)
    {
        DismissModalScreen(m_Screen);
        m_Screen = 0;
    }
    // Any state but 0 is resumed. The check also spares a running player the preferences write
    // that SetApplicationPaused makes on each call.
    if (GetApplicationPauseState() != 0)
        SetApplicationPaused(false);
}

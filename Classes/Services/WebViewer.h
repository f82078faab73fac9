#pragma once
// The shell's modal web page viewer: a page area under the status bar and a "Close" button
// across the foot (points of a 320 × 480 screen: the page at (0, 16, 320, 432), the button at
// (0, 448, 320, 32)), drawn over the main view. The player shows no web content itself: a page
// is the URL logged and, in a window where the settings allow it, handed to the desktop's opener
// (LocalURLOpener.h); when that cannot be done the viewer shows the error page with the reason.
// Closing resumes a paused player (state 0). Main thread.

#include <string>

class WebViewController
{
public:
    static WebViewController& Shared();

    // Shows the viewer (a second load replaces the page of one that is up).
    void load(const std::string& url);
    // The Close button.
    void action();
    void webViewDidFailLoadWithError(const std::string& localizedDescription);

    bool IsShown() const { return m_Screen != 0; }
    // What the page area holds: the address, or the error page's HTML.
    const std::string& GetURL() const { return m_URL; }
    const std::string& GetPageHTML() const { return m_PageHTML; }

private:
    void Present();
    int m_Screen = 0;
    std::string m_URL;
    std::string m_PageHTML;
    // The error's description, shown in red; empty while the page loaded.
    std::string m_Error;
};

// The error page's HTML for an error description (the description HTML-escaped).
std::string WebViewErrorPage(const std::string& localizedDescription);
std::string EscapeHTML(const std::string& text);

// In a window an alert is the window's modal message box: the answer is the button pressed.
// Runs its own virtual screen (Xvfb) and presses the keys with xdotool; skipped without them.

#include "Classes/UI/ModalScreens.h"
#include "Platform/Shell/ShellPlatform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
class VirtualScreen
{
public:
    bool Start()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        m_Server = fork();
        if (m_Server == 0)
        {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char number[16] = {};
        const ssize_t got = read(fds[0], number, sizeof(number) - 1);
        close(fds[0]);
        if (got <= 0)
            return false;
        m_Display = ":" + std::string(number, size_t(got));
        while (!m_Display.empty() && (m_Display.back() == '\n'))
            m_Display.pop_back();
        return true;
    }
    ~VirtualScreen()
    {
        if (m_Server > 0)
        {
            kill(m_Server, SIGTERM);
            waitpid(m_Server, nullptr, 0);
        }
    }
    const std::string& Display() const { return m_Display; }

private:
    pid_t m_Server = -1;
    std::string m_Display;
};

// Waits for the box (a top-level window named "Question", up to ten seconds), focuses it and
// presses the key.
void PressOnBox(const std::string& display, const char* key)
{
    const std::string command = "for i in $(seq 100); do id=$(DISPLAY=" + display +
                                " xwininfo -root -tree | grep '\"Question\"' | awk '{print $1}' | tail -1); "
                                "[ -n \"$id\" ] && break; sleep 0.1; done; DISPLAY=" +
                                display + " timeout 5 xdotool windowfocus --sync $id key " + key + " >/dev/null 2>&1";
    std::system(command.c_str());
}

TEST(MessageBox, InAWindowTheAlertIsAnsweredByTheKeyPressed)
{
    if (std::system("command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1 && command -v xwininfo >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Xvfb, xdotool or xwininfo is not installed";
    VirtualScreen screen;
    ASSERT_TRUE(screen.Start());
    setenv("DISPLAY", screen.Display().c_str(), 1);
    ShellPlatformOptions options;
    options.headless = false;
    ASSERT_TRUE(OpenShellPlatform(options));
    if (!IsShellWindowed())
    {
        CloseShellPlatform();
        GTEST_SKIP() << "no window could be opened on the virtual screen";
    }
    struct Case
    {
        const char* key;
        int chosen;
    };
    // Return takes the first button, Escape the last.
    const Case cases[] = {{"Return", 0}, {"Escape", 2}};
    for (const Case& c : cases)
    {
        std::thread presser([&screen, key = c.key] { PressOnBox(screen.Display(), key); });
        EXPECT_EQ(ShowShellMessageBox("Question", "Go on?", {"Yes", "Later", "No"}), c.chosen) << c.key;
        presser.join();
    }

    // Through the presented alert: the shell's turn shows the box and hands the answer on.
    std::vector<std::string> chosen;
    ModalScreen alert;
    alert.kind = "alert";
    alert.title = "Question";
    alert.buttons = {"Fine", "Cancel"};
    alert.onClose = [&chosen](int, const std::string& title) { chosen.push_back(title); };
    PresentModalScreen(alert);
    std::thread presser([&screen] { PressOnBox(screen.Display(), "Escape"); });
    PumpModalScreens();
    presser.join();
    EXPECT_EQ(chosen, std::vector<std::string>{"Cancel"});
    ResetModalScreens();
    CloseShellPlatform();
    unsetenv("DISPLAY");
}

TEST(MessageBox, OffscreenThereIsNoBox)
{
    ShellPlatformOptions options;
    options.headless = true;
    ASSERT_TRUE(OpenShellPlatform(options));
    EXPECT_EQ(ShowShellMessageBox("Question", "Go on?", {"Yes"}), -1);
    CloseShellPlatform();
}
} // namespace

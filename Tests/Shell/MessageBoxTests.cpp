// In a window an alert is the window's modal message box: the answer is the button pressed.
// Runs its own virtual screen (Xvfb) and presses the keys with xdotool; skipped without them.

#include "Classes/UI/ModalScreens.h"
#include "Platform/Shell/ShellEvents.h"
#include "Platform/Shell/ShellPlatform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
class VirtualScreen
{
public:
    // A few tries: on a busy machine a server can lose its display number to another one starting
    // at the same moment, and then exits.
    bool Start()
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            if (StartOnce())
                return true;
            Stop();
        }
        return false;
    }
    ~VirtualScreen() { Stop(); }
    const std::string& Display() const { return m_Display; }

private:
    bool StartOnce()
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
        // The server writes its number and then the line's end, in two writes: the pipe stays open
        // for the second (a server whose write fails stops).
        std::string number;
        while (number.find('\n') == std::string::npos && number.size() < 16)
        {
            char part[16];
            const ssize_t got = read(fds[0], part, sizeof(part));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            number.append(part, size_t(got));
        }
        close(fds[0]);
        const size_t end = number.find('\n');
        if (end == std::string::npos || end == 0)
            return false;
        m_Display = ":" + number.substr(0, end);
        // The server answers on its display (it may have failed right after naming it).
        const std::string probe = "DISPLAY=" + m_Display + " xwininfo -root >/dev/null 2>&1";
        return waitpid(m_Server, nullptr, WNOHANG) == 0 && std::system(probe.c_str()) == 0;
    }
    void Stop()
    {
        if (m_Server > 0)
        {
            kill(m_Server, SIGTERM);
            waitpid(m_Server, nullptr, 0);
        }
        m_Server = -1;
        m_Display.clear();
    }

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
        std::vector<std::string> buttons;
        int cancel;
        int chosen;
    };
    // Either key declines a question (its cancel button, the last unless given): Return never
    // takes the answer that acts. A box of one button takes either key.
    const Case cases[] = {
        {"Return", {"Reset", "Later", "Cancel"}, -1, 2},
        {"Escape", {"Reset", "Later", "Cancel"}, -1, 2},
        {"Return", {"Cancel", "Log In"}, 0, 0},
        {"Escape", {"Cancel", "Log In"}, 0, 0},
        {"Return", {"OK"}, -1, 0},
    };
    for (const Case& c : cases)
    {
        std::thread presser([&screen, key = c.key] { PressOnBox(screen.Display(), key); });
        EXPECT_EQ(ShowShellMessageBox("Question", "Go on?", c.buttons, c.cancel), c.chosen) << c.key << " on " << c.buttons.front();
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

    // A SIGTERM while the box is up (the player told to stop, its window closed) ends the box
    // unanswered instead of waiting for a key; the stop stays asked for.
    InstallTerminationSignalHandler();
    std::thread terminator([&screen] {
        const std::string wait = "for i in $(seq 100); do DISPLAY=" + screen.Display() +
                                 " xwininfo -root -tree | grep -q '\"Stopping\"' && break; sleep 0.1; done";
        std::system(wait.c_str());
        kill(getpid(), SIGTERM);
    });
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(ShowShellMessageBox("Stopping", "Go on?", {"Yes", "No"}), -1);
    terminator.join();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(8));
    EXPECT_TRUE(IsTerminationRequested());
    const std::string boxes = "DISPLAY=" + screen.Display() + " xwininfo -root -tree | grep -q '\"Stopping\"'";
    EXPECT_NE(std::system(boxes.c_str()), 0) << "the box is still up";
    // Asked for before a box opens: none is shown.
    EXPECT_EQ(ShowShellMessageBox("Stopping", "Go on?", {"Yes"}), -1);
    ClearTerminationRequest();
    signal(SIGTERM, SIG_DFL);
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

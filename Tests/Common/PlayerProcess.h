#pragma once
// Runs the player executable as a child process, headless, and keeps what it printed.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

struct PlayerRun
{
    std::string output;
    int status = -1;
};

// The shell command's output on both streams and its exit status (-1 when it did not exit normally
// or could not start).
inline PlayerRun RunCommand(const std::string& command)
{
    PlayerRun run;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[4096];
    size_t count;
    while ((count = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        run.output.append(buffer, count);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The player over the Data folder for at most the given number of frames, headless, its user folders
// (its preferences file, its log) under userFolder; with --verbose, its whole log on the terminal.
inline PlayerRun RunPlayer(const char* player, const std::string& userFolder, const std::string& dataFolder, const char* frames)
{
    return RunCommand("XDG_DATA_HOME=" + userFolder + " XDG_CACHE_HOME=" + userFolder + " " + player + " --data " + dataFolder +
                      " --frames " + frames + " --headless --verbose");
}

// A shell script's first lines: a virtual X screen of the given size ("1280x1024x24") on a display
// number the server picks itself, DISPLAY set to it, and the server stopped when the script ends.
// Xvfb's -displayfd takes the number atomically, where xvfb-run -a looks at the lock files first and
// two tests starting screens at once can pick the same one. The server's number goes to the file
// named (relative to the script's folder at that point).
inline std::string StartVirtualScreenLines(const std::string& screen, const std::string& displayFile = "xvfb-display.txt")
{
    return "Xvfb -displayfd 3 -screen 0 " + screen + " -nolisten tcp 3> " + displayFile + " 2> /dev/null & xvfb=$!; " +
           "trap 'kill $xvfb 2> /dev/null' EXIT; trap 'exit 143' TERM; trap 'exit 130' INT; " +
           "i=0; while [ ! -s " + displayFile + " ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done; " +
           "[ -s " + displayFile + " ] || { echo 'the virtual screen did not start'; exit 1; }; " +
           "DISPLAY=\":$(cat " + displayFile + ")\"; export DISPLAY; ";
}

// A shell command started in the background, its output (both streams) read as it comes: a test
// waits for a line, hands what it read to another process, then collects the rest.
class BackgroundRun
{
public:
    explicit BackgroundRun(const std::string& command)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_Pid = fork();
        if (m_Pid == 0)
        {
            dup2(fds[1], 1);
            dup2(fds[1], 2);
            close(fds[0]);
            close(fds[1]);
            // Started as from a terminal: the signals in their default handling and none blocked,
            // whatever the test's own starter ignored (nohup, a shell's background job) or blocked.
            for (int signalNumber : {SIGHUP, SIGINT, SIGQUIT, SIGTERM})
                signal(signalNumber, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            // A process group of its own: one a test holds stopped (SIGSTOP) is not sent the
            // kernel's SIGHUP when the group it shared with the test's starter lost its last link
            // out of the group (an orphaned group with a stopped member), which ended a paused
            // player in the middle of a test. It ends with the test, which it may then outlive.
            setpgid(0, 0);
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        m_Fd = fds[0];
    }
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;
    ~BackgroundRun()
    {
        if (m_Pid > 0)
        {
            kill(m_Pid, SIGKILL);
            waitpid(m_Pid, nullptr, 0);
        }
        if (m_Fd >= 0)
            close(m_Fd);
    }

    // The first line of the output holding the text, waiting at most the seconds given; "" when the
    // output ends or the time is up first.
    std::string WaitForLine(const std::string& text, double seconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        size_t searched = 0;
        for (;;)
        {
            for (size_t end; (end = m_Output.find('\n', searched)) != std::string::npos; searched = end + 1)
            {
                const std::string line = m_Output.substr(searched, end - searched);
                if (line.find(text) != std::string::npos)
                    return line;
            }
            if (std::chrono::steady_clock::now() >= until || !ReadSome(20))
                return std::string();
        }
    }

    // Sends the signal to the process the command runs in (it is started with exec); false once it
    // has been collected or when it could not start.
    bool Signal(int signal) { return m_Pid > 0 && kill(m_Pid, signal) == 0; }
    // The command's process (the shell exec'd it); -1 once finished.
    pid_t Pid() const { return m_Pid; }

    // How much output has been read: a mark for WaitForLineFrom.
    size_t OutputSize() const { return m_Output.size(); }
    const std::string& OutputSoFar() const { return m_Output; }

    // The first line holding the text that ends after the mark (output read so far when it was
    // taken), waiting at most the seconds given; "" when the output ends or the time is up first.
    // For output that repeats a line (a page shown again): each step waits from its own mark.
    // lineEnd, when given, receives the mark just after the line.
    std::string WaitForLineFrom(size_t mark, const std::string& text, double seconds, size_t* lineEnd = nullptr)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        const size_t previous = mark > 0 ? m_Output.rfind('\n', mark - 1) : std::string::npos;
        size_t searched = previous == std::string::npos ? 0 : previous + 1;
        for (;;)
        {
            for (size_t end; (end = m_Output.find('\n', searched)) != std::string::npos; searched = end + 1)
            {
                const std::string line = m_Output.substr(searched, end - searched);
                if (line.find(text) != std::string::npos)
                {
                    if (lineEnd != nullptr)
                        *lineEnd = end + 1;
                    return line;
                }
            }
            if (std::chrono::steady_clock::now() >= until || !ReadSome(20))
                return std::string();
        }
    }

    // Waits for the end (at most the seconds given, then the process is killed): everything it
    // printed and its exit status (-1 when it was killed or did not exit normally).
    PlayerRun Finish(double seconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until && ReadSome(20))
        {
        }
        PlayerRun run;
        run.output = m_Output;
        if (m_Pid > 0)
        {
            // A process that closed its output goes on being waited for up to the same limit.
            int status = 0;
            pid_t collected = 0;
            while (m_Ended && (collected = waitpid(m_Pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
                usleep(10000);
            // Output still open, or the process still running, at the time limit: it is stopped.
            const bool stopped = collected != m_Pid;
            if (stopped)
            {
                kill(m_Pid, SIGKILL);
                waitpid(m_Pid, &status, 0);
            }
            run.status = m_Ended && !stopped && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            m_Pid = -1;
        }
        return run;
    }

private:
    // False when the output has ended.
    bool ReadSome(int waitMs)
    {
        if (m_Fd < 0)
            return false;
        pollfd p{m_Fd, POLLIN, 0};
        if (poll(&p, 1, waitMs) <= 0)
            return true;
        char buffer[4096];
        const ssize_t count = read(m_Fd, buffer, sizeof(buffer));
        if (count <= 0)
        {
            m_Ended = true;
            return false;
        }
        m_Output.append(buffer, size_t(count));
        return true;
    }

    pid_t m_Pid = -1;
    int m_Fd = -1;
    bool m_Ended = false;
    std::string m_Output;
};

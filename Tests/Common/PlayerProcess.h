#pragma once
// Runs the player executable as a child process, headless, and keeps what it printed.

#include <cstdio>
#include <string>
#include <sys/wait.h>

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
// (its preferences file) under userFolder.
inline PlayerRun RunPlayer(const char* player, const std::string& userFolder, const std::string& dataFolder, const char* frames)
{
    return RunCommand("XDG_DATA_HOME=" + userFolder + " XDG_CACHE_HOME=" + userFolder + " " + player + " --data " + dataFolder +
                      " --frames " + frames + " --headless");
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

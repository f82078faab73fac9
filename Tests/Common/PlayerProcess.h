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

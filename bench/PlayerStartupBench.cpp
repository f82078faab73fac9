// Start-up to the first frame, and exit, of the player executable over the demo Data folder (run
// headless through the frames its start draws and no display-link tick after them: --frames 0;
// --verbose puts the whole log on the terminal, where the marker line is read),
// against a bare program of this bench that does only what any program here
// needs first (bench/BareStartupFloor.cpp: EGL surfaceless context, the scripting runtime over the
// same class libraries with the same assemblies loaded, mainData read). Start-up ends at the
// player's "-> applicationWillTerminate()" line (the floor's "ready"), exit at the end of the
// process. The passes alternate; the fastest of each counts. Goals: start-up at most 1.5 times the
// bare program's, exit at most 0.1 s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
struct Times
{
    double startup = 0.0;
    double exit = 0.0;
    bool ok = false;
};

// Runs the command, reading its output as it comes; start-up lasts until a line begins with the
// marker.
Times Run(const std::string& command, const char* marker)
{
    Times times;
    const auto start = std::chrono::steady_clock::now();
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return times;
    char line[4096];
    bool marked = false;
    auto markedAt = start;
    while (fgets(line, sizeof(line), pipe) != nullptr)
        if (!marked && strncmp(line, marker, strlen(marker)) == 0)
        {
            marked = true;
            markedAt = std::chrono::steady_clock::now();
        }
    const int status = pclose(pipe);
    const auto end = std::chrono::steady_clock::now();
    times.ok = marked && status == 0;
    times.startup = std::chrono::duration<double>(markedAt - start).count();
    times.exit = std::chrono::duration<double>(end - markedAt).count();
    return times;
}

void PlayerStartupAndExit(benchmark::State& state)
{
    const std::string data = ILVAR_DEMO_DATA_DIR;
    const std::string player = std::string(ILVAR_PLAYER_PATH) + " --data " + data + " --frames 0 --headless --verbose";
    const std::string floor = std::string(ILVAR_BARE_FLOOR_PATH) + " " + data;
    double playerStartup = 1e30, playerExit = 1e30, floorStartup = 1e30, floorExit = 1e30;
    for (auto _ : state)
    {
        const Times bare = Run(floor, "ready");
        const Times run = Run(player, "-> applicationWillTerminate()");
        if (!bare.ok || !run.ok)
        {
            state.SkipWithError("a program did not run to its end");
            return;
        }
        floorStartup = std::min(floorStartup, bare.startup);
        floorExit = std::min(floorExit, bare.exit);
        playerStartup = std::min(playerStartup, run.startup);
        playerExit = std::min(playerExit, run.exit);
        state.SetIterationTime(run.startup + run.exit);
    }
    state.counters["player_startup_ms"] = playerStartup * 1e3;
    state.counters["player_exit_ms"] = playerExit * 1e3;
    state.counters["bare_startup_ms"] = floorStartup * 1e3;
    state.counters["bare_exit_ms"] = floorExit * 1e3;
    state.counters["startup_ratio"] = playerStartup / floorStartup;
}
BENCHMARK(PlayerStartupAndExit)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
} // namespace

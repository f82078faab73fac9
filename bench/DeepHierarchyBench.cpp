// The player executable over scenes of one chain of nested transforms, 20,000 and 80,000 deep, and
// over a chain of one node (the floor: start-up and exit of the same player): each run loads the
// chain, plays one frame and quits, destroying it. Load, activation and destruction are linear in
// the number of objects at any depth, so the time the 80,000-deep chain adds over the floor is about
// four times what the 20,000-deep one adds (deep_ratio; a walk per node over its subtree or its
// ancestors would make it sixteen). The runs alternate; the fastest of each counts.
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tests/Common/ChainScene.h"
#include "Tools/databuilder/DataBuilder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// The chain's Data folder under /tmp, with the engine assembly; empty on failure.
std::string BuildChainFolder(int depth)
{
    char folder[] = "/tmp/ilvar_chain_bench_XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return std::string();
    std::vector<databuilder::BuiltFile> files;
    std::string error;
    if (!databuilder::BuildFiles(ChainSceneDescription(depth, false), folder, files, error) ||
        !databuilder::WriteFiles(files, folder, error))
    {
        fprintf(stderr, "%s\n", error.c_str());
        return std::string();
    }
    const std::string managed = AppendPathName(folder, "Managed");
    std::string bytes;
    if (!CreateDirectoryRecursive(managed) || !ReadStringFromFile(&bytes, AppendPathName(ILVAR_MANAGED_DIR, "IlvarEngine.dll")) ||
        !WriteBytesToFile(bytes.data(), bytes.size(), AppendPathName(managed, "IlvarEngine.dll")))
        return std::string();
    return folder;
}

// Seconds from start to the end of the process; negative when it did not end with status 0.
double RunSeconds(const std::string& command)
{
    const auto start = std::chrono::steady_clock::now();
    const int status = system((command + " >/dev/null 2>&1").c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return status == 0 ? seconds : -1.0;
}

void DeepChainLoadPlayAndQuit(benchmark::State& state)
{
    databuilder::StartObjectModel(nullptr);
    const int depths[] = {1, 20000, 80000};
    std::vector<std::string> folders;
    for (int depth : depths)
    {
        folders.push_back(BuildChainFolder(depth));
        if (folders.back().empty())
        {
            state.SkipWithError("a Data folder could not be built");
            return;
        }
    }
    char user[] = "/tmp/ilvar_chain_bench_user_XXXXXX";
    const std::string userFolder = mkdtemp(user) != nullptr ? user : "/tmp";
    double best[3] = {1e30, 1e30, 1e30};
    for (auto _ : state)
    {
        double total = 0.0;
        for (size_t i = 0; i < folders.size(); ++i)
        {
            const double seconds = RunSeconds("XDG_DATA_HOME=" + userFolder + " XDG_CACHE_HOME=" + userFolder + " " + ILVAR_PLAYER_PATH +
                                              " --data " + folders[i] + " --frames 1 --headless");
            if (seconds < 0.0)
            {
                state.SkipWithError("the player did not end with status 0");
                break;
            }
            best[i] = std::min(best[i], seconds);
            total += seconds;
        }
        state.SetIterationTime(total);
    }
    for (const std::string& folder : folders)
        DeleteFileOrDirectory(folder);
    DeleteFileOrDirectory(userFolder);
    state.counters["floor_ms"] = best[0] * 1e3;
    state.counters["chain_20000_ms"] = best[1] * 1e3;
    state.counters["chain_80000_ms"] = best[2] * 1e3;
    const double added20 = best[1] - best[0];
    const double added80 = best[2] - best[0];
    state.counters["deep_ratio"] = added20 > 0.0 ? added80 / added20 : 0.0;
    printf("80,000 deep over 20,000 deep, the floor taken off: %.2f (linear: 4)\n", added20 > 0.0 ? added80 / added20 : 0.0);
}
BENCHMARK(DeepChainLoadPlayAndQuit)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
} // namespace

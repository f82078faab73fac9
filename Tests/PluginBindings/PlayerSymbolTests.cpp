// The player executable exports every plugin entry point under its name, where scripts'
// DllImport("__Internal") looks: a probe preloaded into the player looks each one up before the
// player starts.

#include "Runtime/Mono/ScriptModules.h"
#include "Tests/Common/PlayerProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#if !defined(ILVAR_PLAYER_PATH) || !defined(ILVAR_SYMBOL_PROBE_PATH)
#error "ILVAR_PLAYER_PATH must name the player, ILVAR_SYMBOL_PROBE_PATH the symbol probe library"
#endif

namespace
{
TEST(PlayerSymbols, ThePlayerExportsEveryPluginEntryPoint)
{
    char folder[] = "/tmp/ilvar-player-symbols-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder;
    std::vector<PluginSymbol> symbols = GetPluginSymbols();
    for (const PluginSymbol& symbol : GetStorePluginSymbols())
        symbols.push_back(symbol);
    std::string expected;
    {
        std::ofstream list(dir + "/names.txt");
        for (const PluginSymbol& symbol : symbols)
        {
            list << symbol.name << "\n";
            expected += std::string(symbol.name) + " found\n";
        }
    }
    // A preloaded library comes before a sanitizer's runtime in the load order; that is expected here.
    const char* asan = getenv("ASAN_OPTIONS");
    const std::string asanOptions = std::string(asan != nullptr ? asan : "") + (asan != nullptr && *asan ? ":" : "") + "verify_asan_link_order=0";
    const PlayerRun run = RunCommand("ASAN_OPTIONS=" + asanOptions + " ILVAR_SYMBOL_PROBE_LIST=" + dir + "/names.txt ILVAR_SYMBOL_PROBE_OUT=" + dir +
                                     "/found.txt LD_PRELOAD=" ILVAR_SYMBOL_PROBE_PATH " " ILVAR_PLAYER_PATH " --headless --verbose");
    EXPECT_EQ(run.status, 0) << run.output;
    std::ifstream found(dir + "/found.txt");
    std::stringstream text;
    text << found.rdbuf();
    EXPECT_EQ(text.str(), expected);
    EXPECT_GE(symbols.size(), size_t(28 + 36 + 9 + 22 + 10));
    std::system(("rm -rf " + dir).c_str());
}
} // namespace

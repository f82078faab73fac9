// The store in the player with a hundred purchases answered at once: the store's worker queues its
// answers while the frame delivers the earlier ones to the scripts, whose confirmations reach the
// store meanwhile. Every purchase is bought once and restored once, and the player ends normally.

#include "Tests/EndToEnd/EndToEndSupport.h"

#include <gtest/gtest.h>

#include <string>

TEST(StoreBurst, AHundredPurchasesConfirmedInOneFrameAndRestoredEndNormally)
{
    databuilder::StartObjectModel(nullptr);
    const std::string folder = endtoend::MakeTemporaryFolder("ilvar-store-data-");
    const std::string userFolder = endtoend::MakeTemporaryFolder("ilvar-store-user-");
    ASSERT_NO_FATAL_FAILURE(endtoend::BuildDataFolder(endtoend::OneScriptScene("StoreBurst", "0, 0, 0, 1"), folder, ILVAR_MANAGED_DIR));
    for (const char* name : {"PluginBindings.dll", "QN4RestKit.dll"})
    {
        std::string bytes;
        ASSERT_TRUE(ReadStringFromFile(&bytes, AppendPathName(ILVAR_MANAGED_DIR, name))) << name;
        ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), AppendPathName(AppendPathName(folder, "Managed"), name))) << name;
    }
    const std::string library = userFolder + "/ilvar/Library";
    ASSERT_TRUE(CreateDirectoryRecursive(library));
    const std::string settings = R"({"store": {"approvePurchases": true, "receiptKey": "k", "products": [{"productIdentifier": "gems", "price": 1}]}})";
    ASSERT_TRUE(WriteBytesToFile(settings.data(), settings.size(), library + "/Services.json"));

    const PlayerRun run = RunPlayer(ILVAR_PLAYER_PATH, userFolder, folder, "900");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Bought 100, waited 100"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Restored 100, finished True"), std::string::npos) << run.output;

    DeleteFileOrDirectory(folder);
    DeleteFileOrDirectory(userFolder);
}

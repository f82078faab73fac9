// Two processes sharing one iCloud store folder, as two devices share the key-value store: each
// writes its own keys and synchronises every frame. Every write reads, merges and writes the
// file under its lock, so both end with every key, and each hears only of the other's keys.

#include "Platform/Services/CloudEntryPoints.h"
#include "Platform/Services/CloudStore.h"
#include "Platform/Services/ServiceMessages.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
const int kKeysEach = 1000;
// A frame's writes: the process synchronises once per frame.
const int kKeysPerFrame = 20;

std::mutex gHeardMutex;
std::set<std::string> gHeard;
std::vector<std::string> gDocumentLists;

void Sink(const char*, const char* method, const char* message)
{
    if (std::string(method) == "documentStoreUpdated")
    {
        std::lock_guard<std::mutex> lock(gHeardMutex);
        gDocumentLists.push_back(message);
        return;
    }
    if (std::string(method) != "keyValueStoreDidChange")
        return;
    const nlohmann::json keys = nlohmann::json::parse(message, nullptr, false);
    std::lock_guard<std::mutex> lock(gHeardMutex);
    for (const nlohmann::json& key : keys)
        gHeard.insert(key.get<std::string>());
}

// What an earlier test (or an earlier run of this one in the same process) heard is not this one's.
void ForgetWhatWasHeard()
{
    std::lock_guard<std::mutex> lock(gHeardMutex);
    gHeard.clear();
    gDocumentLists.clear();
}

size_t KeyCount()
{
    char* text = _iCloudAllKeys();
    const nlohmann::json keys = nlohmann::json::parse(text != nullptr ? text : "[]", nullptr, false);
    free(text);
    return keys.is_array() ? keys.size() : 0;
}

// A child process's run: its keys, kKeysPerFrame a frame with a sync after each frame, then syncs
// until it sees both processes' keys. The exit status says what went wrong.
int WriteKeys(const std::string& folder, int process)
{
    SetCloudStoreFolder(folder);
    SetCloudApplicationName("merge");
    SetServiceMessageSink(&Sink);
    const std::string prefix = "p" + std::to_string(process) + "-";
    for (int i = 0; i < kKeysEach; ++i)
    {
        const std::string key = prefix + std::to_string(i);
        _iCloudSetString(key.c_str(), key.c_str());
        if ((i + 1) % kKeysPerFrame == 0 && !_iCloudSynchronize())
            return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    while (KeyCount() < size_t(2 * kKeysEach) && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        _iCloudSynchronize();
    }
    if (KeyCount() != size_t(2 * kKeysEach))
        return 3;
    CloseCloudStore();
    std::lock_guard<std::mutex> lock(gHeardMutex);
    for (const std::string& key : gHeard)
    {
        if (key.rfind(prefix, 0) == 0)
            return 4;
    }
    return 0;
}

TEST(CloudStoreMerge, TwoProcessesSyncingEveryFrameBothEndWithEveryKey)
{
    char folder[] = "/tmp/ilvar-cloud-merge-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    ForgetWhatWasHeard();
    pid_t children[2];
    for (int process = 0; process < 2; ++process)
    {
        children[process] = fork();
        ASSERT_GE(children[process], 0);
        if (children[process] == 0)
            _exit(WriteKeys(folder, process));
    }
    for (pid_t child : children)
    {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "exit " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << " (2 a sync failed, 3 keys missing, 4 heard of its own key)";
    }
    std::ifstream file(std::string(folder) + "/merge.json");
    std::stringstream text;
    text << file.rdbuf();
    const nlohmann::json kept = nlohmann::json::parse(text.str(), nullptr, false);
    EXPECT_TRUE(kept.is_object() && kept.size() == size_t(2 * kKeysEach)) << "the file keeps every key";
    std::system(("rm -rf " + std::string(folder)).c_str());
}

// Documents another device adds are announced as the process's own are, and once each.
TEST(CloudStoreMerge, AnotherDevicesDocumentIsAnnounced)
{
    char folder[] = "/tmp/ilvar-cloud-documents-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    ForgetWhatWasHeard();
    SetCloudStoreFolder(std::string(folder) + "/store");
    SetCloudApplicationName("documents");
    SetCloudLocalDataFolder(folder);
    SetServiceMessageSink(&Sink);
    auto documentLists = [] {
        std::lock_guard<std::mutex> lock(gHeardMutex);
        return gDocumentLists;
    };
    auto waitForLists = [&](size_t count) {
        for (int i = 0; i < 200 && documentLists().size() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    const std::string documents = GetCloudDocumentsFolder();
    KeyCount();
    // Another process's write into the documents folder.
    std::ofstream(documents + "/theirs.txt") << "from the other device";
    waitForLists(1);
    std::vector<std::string> lists = documentLists();
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_NE(lists[0].find("\"theirs.txt\""), std::string::npos) << lists[0];

    std::ofstream(std::string(folder) + "/mine.txt") << "ours";
    EXPECT_TRUE(_iCloudAddFile("mine.txt"));
    waitForLists(2);
    // A second announcement of it would come soon after the first.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    lists = documentLists();
    ASSERT_EQ(lists.size(), 2u) << "the process's own addition once";
    EXPECT_NE(lists[1].find("\"mine.txt\""), std::string::npos) << lists[1];

    CloseCloudStore();
    SetServiceMessageSink(nullptr);
    SetCloudStoreFolder(std::string());
    SetCloudApplicationName(std::string());
    SetCloudLocalDataFolder(std::string());
    std::system(("rm -rf " + std::string(folder)).c_str());
}
} // namespace

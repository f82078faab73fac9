#include "Runtime/Mono/ScriptModules.h"
#include "Runtime/Network/NetworkManager.h"
#include "Tests/Common/MonoTestHost.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
const bool kHostInstalled = (MonoTestHost::InstallEnvironment("IlvarNetworkTests.dll", {}), true);

// The scripts reach the manager of this process.
NetworkManager& Manager()
{
    static NetworkManager* manager = new NetworkManager();
    return *manager;
}
} // namespace

TEST(NetworkScripting, EachClassDeclaresItsInternalCallsAndEachIsBoundOnce)
{
    std::map<std::string, int> bound;
    for (InternalCallTable table : GetAllInternalCallTables())
        for (const InternalCall& call : table)
            ++bound[call.name];
    const std::pair<const char*, size_t> kCounts[] = {{"NetworkPlayer", 3}, {"NetworkViewID", 3}, {"Network", 6}};
    for (const auto& [className, count] : kCounts)
    {
        const std::vector<std::string> declared = MonoTestHost::ManagedInternalCallNames(className);
        EXPECT_EQ(declared.size(), count) << className;
        for (const std::string& name : declared)
            EXPECT_EQ(bound[name], 1) << name;
    }
}

TEST(NetworkScripting, ManagedValueLayouts)
{
    EXPECT_EQ(MonoTestHost::ManagedValueSize("NetworkPlayer"), 4);
    EXPECT_EQ(MonoTestHost::ManagedValueSize("NetworkViewID"), 12);
    EXPECT_EQ(MonoTestHost::ManagedFieldOffset("NetworkMessageInfo", "m_Sender"), 8);
    EXPECT_EQ(MonoTestHost::ManagedFieldOffset("NetworkMessageInfo", "m_ViewID"), 12);
}

TEST(NetworkScripting, ScriptsServeAndLeave)
{
    Manager();
    MonoTestHost::RunManagedTests("NetworkScriptingTests");
}

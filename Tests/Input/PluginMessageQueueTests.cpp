// Plugin messages queued from several threads while the main thread flushes: each message is
// delivered once, each thread's messages in the order it queued them, and the queue's lock keeps
// the two sides apart (this suite also runs under the thread sanitizer).

#include "Runtime/Misc/PluginMessageQueue.h"
#include "Tests/Common/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

namespace
{
TEST(PluginMessageQueue, MessagesOfManyThreadsAreEachDeliveredOnceInTheirThreadsOrder)
{
    const int kThreads = 4;
    const int kMessagesEach = 200;
    ConsoleCapture console;
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([t, &running] {
            for (int i = 0; i < kMessagesEach; ++i)
            {
                const std::string name = "T" + std::to_string(t) + "-" + std::to_string(i);
                SendMessageToManaged(name.c_str(), "OnMessage", "{}");
            }
            --running;
        });
    }
    // No such objects: every delivered message prints its not-found line.
    while (running.load() > 0)
        FlushPluginMessages();
    for (std::thread& thread : threads)
        thread.join();
    FlushPluginMessages();
    EXPECT_TRUE(GetPluginMessageQueue().messages.empty());

    std::map<int, int> next;
    int lines = 0;
    std::istringstream text(console.Text());
    std::string line;
    while (std::getline(text, line))
    {
        int thread = -1, index = -1;
        ASSERT_EQ(sscanf(line.c_str(), "SendMessage: object T%d-%d not found!", &thread, &index), 2) << line;
        EXPECT_EQ(index, next[thread]) << line;
        next[thread] = index + 1;
        ++lines;
    }
    EXPECT_EQ(lines, kThreads * kMessagesEach);
}

TEST(PluginMessageQueue, TheEntryPointCopiesItsTextsAndNullsBecomeEmpty)
{
    std::string object = "Target";
    std::string text = "payload";
    SendMessageToManaged(object.c_str(), nullptr, text.c_str());
    SendMessageToManaged(nullptr, "Method", nullptr);
    object.assign("changed");
    text.assign("changed");
    PluginMessageQueue& queue = GetPluginMessageQueue();
    ASSERT_EQ(queue.messages.size(), 2u);
    const MessageValue& first = queue.messages[0].argument;
    EXPECT_EQ(queue.messages[0].objectName, "Target");
    EXPECT_EQ(queue.messages[0].methodName, "");
    EXPECT_EQ(first.kind, kMessageValueString);
    EXPECT_EQ(first.stringValue, "payload");
    EXPECT_EQ(first.intValue, -1);
    EXPECT_EQ(first.floatValue, -1.0f);
    EXPECT_TRUE(first.elements.empty());
    EXPECT_EQ(queue.messages[1].objectName, "");
    EXPECT_EQ(queue.messages[1].methodName, "Method");
    EXPECT_EQ(queue.messages[1].argument.stringValue, "");
    ConsoleCapture console;
    FlushPluginMessages();
    EXPECT_EQ(console.Text(), "SendMessage: object Target not found!\nSendMessage: object  not found!\n");
}
} // namespace

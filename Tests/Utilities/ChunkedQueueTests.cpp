#include "Runtime/Utilities/ChunkedQueue.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

namespace
{
// Three strings to a chunk: every few pushes and pops cross a chunk boundary.
typedef ChunkedQueue<std::string, 3 * sizeof(std::string)> SmallChunks;

void ExpectSame(const SmallChunks& queue, const std::deque<std::string>& model)
{
    ASSERT_EQ(queue.size(), model.size());
    EXPECT_EQ(queue.empty(), model.empty());
    std::vector<std::string> walked;
    for (const std::string& entry : queue)
        walked.push_back(entry);
    EXPECT_EQ(walked, std::vector<std::string>(model.begin(), model.end()));
    if (!model.empty())
    {
        EXPECT_EQ(queue.front(), model.front());
    }
}
} // namespace

TEST(ChunkedQueue, KeepsOrderAndEntryAddressesAcrossChunks)
{
    SmallChunks queue;
    std::deque<std::string> model;
    // Each entry's address as it was pushed, by the order of pushing; popped ones drop out.
    std::deque<const std::string*> addresses;
    std::mt19937 random(7);
    int next = 0;
    for (int step = 0; step < 2000; ++step)
    {
        // Runs of pushes and pops, so that the queue fills, drains to empty and refills.
        const bool push = (step / 40) % 2 == 0 ? random() % 4 != 0 : random() % 4 == 0;
        if (push)
        {
            // Long enough not to fit in the string itself: a lost destructor leaks.
            std::string value = "entry number " + std::to_string(next++) + " of the queue";
            addresses.push_back(&queue.emplace_back(value));
            model.push_back(value);
        }
        else if (!model.empty())
        {
            queue.pop_front();
            model.pop_front();
            addresses.pop_front();
        }
        for (size_t i = 0; i < addresses.size(); ++i)
            ASSERT_EQ(*addresses[i], model[i]) << "step " << step;
        ExpectSame(queue, model);
    }
}

TEST(ChunkedQueue, ClearEmptiesAndTheQueueIsUsableAgain)
{
    SmallChunks queue;
    for (int i = 0; i < 10; ++i)
        queue.emplace_back(std::to_string(i) + " is a string too long for the string itself");
    queue.clear();
    ExpectSame(queue, {});
    queue.emplace_back("again");
    queue.emplace_back("and again");
    ExpectSame(queue, {"again", "and again"});
}

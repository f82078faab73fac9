/*
 * Checks the bit-level forms that network state takes: view IDs written in 16 or 32 bits, values
 * packed as deltas against a record of the last state, and the batches from which view ID numbers
 * are handed out. The packer cases chain records, so the record filled by one pass becomes the
 * comparison base of the next. The allocator case plays a server and then a client, and its
 * expectations depend on the calls made before them, so its steps can't be reordered.
 */
#include "Platform/NetKit/BitStream.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Network/NetworkViewIDAllocator.h"
#include "Runtime/Network/StatePacker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using netkit::BitStream;

namespace
{
std::vector<uint8_t> Bytes(const BitStream& s) { return std::vector<uint8_t>(s.GetData(), s.GetData() + s.GetNumberOfBytesUsed()); }
} // namespace

TEST(NetworkViewID, CompactEncodingSizesImagesAndRoundTrip)
{
    // The cases sit on both sides of each size limit. A 16-bit scene ID has two leading bits, 4
    // for the prefix and 10 for the number, so 1023 with prefix 15 still fits, while 1024 or
    // prefix 16 needs 32 bits. An allocated number gets 14 bits in the short form and 29 in the
    // long one. An empty image means that only size and round trip are checked.
    struct Case { NetworkViewID id; size_t bits; std::vector<uint8_t> image; };
    // Numbers go low byte first, then their remaining high bits. Allocated 300 is 0x12C: the bits
    // 01, then 0x2C as 00101100, then 000001 give 01001011 00000001, which is 0x4B 0x01.
    const Case cases[] = {
        {NetworkViewID::Scene(1023, 15), 16, {}},
        {NetworkViewID::Scene(0, 16), 32, {}},
        {NetworkViewID::Scene(1024, 0), 32, {}},
        {NetworkViewID::Scene(16383, 32767), 32, {}},
        {NetworkViewID::Allocated(16383), 16, {}},
        {NetworkViewID::Allocated(16384), 32, {}},
        {NetworkViewID::Allocated((1u << 29) - 1), 32, {}},
        {NetworkViewID::Scene(5, 1), 16, {0x04, 0x14}},
        {NetworkViewID::Allocated(5), 16, {0x41, 0x40}},
        {NetworkViewID::Allocated(300), 16, {0x4B, 0x01}},
        {NetworkViewID::Scene(1000, 2), 16, {0x0B, 0xA3}},
        {NetworkViewID::Allocated(100000), 32, {0xB4, 0x10, 0xC0, 0x20}},
    };
    for (const Case& c : cases)
    {
        BitStream s;
        ASSERT_TRUE(c.id.Write(s)) << c.id.ToString();
        EXPECT_EQ(s.GetNumberOfBitsUsed(), c.bits) << c.id.ToString();
        if (!c.image.empty())
        {
            EXPECT_EQ(Bytes(s), c.image) << c.id.ToString();
        }
        // Starts as a different ID, so a Read that left its target alone would not pass.
        NetworkViewID back = NetworkViewID::Scene(77, 7);
        ASSERT_TRUE(back.Read(s));
        EXPECT_EQ(back, c.id) << c.id.ToString();
    }
    // The first three are one past a limit of the long form: 14 bits of scene number, 15 of
    // prefix, 29 of allocated number.
    const NetworkViewID unwritable[] = {NetworkViewID::Scene(16384, 0), NetworkViewID::Scene(0, 32768),
        NetworkViewID::Allocated(1u << 29), NetworkViewID{0, 1, 2}};
    for (const NetworkViewID& id : unwritable)
    {
        BitStream s;
        EXPECT_FALSE(id.Write(s));
        // A refused ID must leave no partial bits, which would shift whatever is written after it.
        EXPECT_EQ(s.GetNumberOfBitsUsed(), 0u);
    }
}

TEST(NetworkViewID, ShortOrTruncatedStreamsGiveNoID)
{
    BitStream fifteen;
    for (int i = 0; i < 15; ++i)
        fifteen.Write0();
    // Holds a real ID, so the failed read has to reset it and not just return false.
    NetworkViewID id = NetworkViewID::Allocated(9);
    EXPECT_FALSE(id.Read(fifteen));
    EXPECT_TRUE(id.IsUnassigned());

    // A long form cut after 16 bits.
    BitStream full;
    NetworkViewID::Allocated(100000).Write(full);
    // The leading bits 101 announce 32 bits, but only the first two bytes are passed on.
    BitStream cut(full.GetData(), 2, 16);
    EXPECT_FALSE(id.Read(cut));
    EXPECT_TRUE(id.IsUnassigned());

    // The 64-bit form reads as a zero number of its kind.
    BitStream wide;
    wide.Write1();
    wide.Write1();
    wide.Write1();
    // Three ones and 61 zeros make up the 64 bits.
    for (int i = 0; i < 61; ++i)
        wide.Write0();
    ASSERT_TRUE(id.Read(wide));
    EXPECT_EQ(id, NetworkViewID::Allocated(0));
}

TEST(NetworkViewID, TextForms)
{
    EXPECT_EQ(NetworkViewID::Scene(12, 3).ToString(), "SceneID: 12 Level Prefix: 3");
    EXPECT_EQ(NetworkViewID::Allocated(42).ToString(), "AllocatedID: 42");
}

TEST(StatePacker, FloatDriftBelowEpsilonAccumulatesUntilSent)
{
    const float epsilon = 0.1f;
    std::vector<uint8_t> previous;
    float value = 1.0f;
    int sentOnPass = 0;
    float sentValue = 0;
    {
        BitStream s;
        std::vector<uint8_t> state;
        StatePacker first(s, &state, nullptr, 0, false);
        first.Serialize(value, epsilon); // differs from the empty record's 0
        previous = state;
    }
    for (int pass = 1; pass <= 4 && !sentOnPass; ++pass)
    {
        value += 0.4f * epsilon;
        BitStream s;
        std::vector<uint8_t> state;
        StatePacker packer(s, &state, previous.data(), previous.size(), false);
        // The record has to keep the last sent value, not the current one. Against 1.0 the
        // differences are 0.04, 0.08 and 0.12, so the third pass exceeds 0.1 and sends. Recording
        // unsent values would make each difference 0.04, and the drift would stay hidden.
        packer.Serialize(value, epsilon);
        bool changed;
        // The change bit comes first; the value follows only when it is set.
        ASSERT_TRUE(s.ReadBit(changed));
        if (changed)
        {
            sentOnPass = pass;
            ASSERT_TRUE(s.Read(sentValue));
        }
        else
            EXPECT_FALSE(packer.HasChanged());
        previous = state;
    }
    EXPECT_EQ(sentOnPass, 3);
    EXPECT_FLOAT_EQ(sentValue, 1.0f + 3 * 0.4f * epsilon);
}

TEST(StatePacker, DeltaAndPlainValuesRoundTrip)
{
    struct Values
    {
        bool b = true;
        char c = 'x';
        int16_t s = -1234;
        int32_t i = 123456789;
        float f = 2.5f;
        Vector3f v{1, 2, 3};
        Quaternionf q{0, 0, 0.6f, 0.8f};
        NetworkViewID id = NetworkViewID::Allocated(300);
        std::string text = "state";
    };
    // One function serves both directions, so the order of the fields can't differ between writing
    // and reading.
    auto pack = [](StatePacker& p, Values& v) {
        p.Serialize(v.b);
        p.Serialize(v.c);
        p.Serialize(v.s);
        p.Serialize(v.i);
        p.Serialize(v.f);
        p.Serialize(v.v);
        p.Serialize(v.q);
        p.Serialize(v.id);
        p.Serialize(v.text);
    };
    for (bool delta : {false, true})
    {
        Values sent;
        BitStream s;
        std::vector<uint8_t> record;
        StatePacker writer(s, delta ? &record : nullptr, nullptr, 0, false);
        pack(writer, sent);
        Values got;
        // The target is cleared first, so a field that the reader skips shows up as a mismatch.
        got.b = false;
        got.c = 0;
        got.s = 0;
        got.i = 0;
        got.f = 0;
        got.v = Vector3f();
        got.q = Quaternionf();
        got.id = NetworkViewID();
        got.text.clear();
        std::vector<uint8_t> readRecord;
        StatePacker reader(s, delta ? &readRecord : nullptr, nullptr, 0, true);
        pack(reader, got);
        EXPECT_TRUE(reader.IsOk());
        EXPECT_EQ(got.b, sent.b);
        EXPECT_EQ(got.c, sent.c);
        EXPECT_EQ(got.s, sent.s);
        EXPECT_EQ(got.i, sent.i);
        EXPECT_EQ(got.f, sent.f);
        EXPECT_EQ(got.v.z, sent.v.z);
        EXPECT_EQ(got.q.w, sent.q.w);
        EXPECT_EQ(got.id, sent.id);
        EXPECT_EQ(got.text, sent.text);
        // Both ends must hold the same record, since the next delta is taken against it on each
        // side.
        EXPECT_EQ(readRecord, record);

        // Nothing changed since the record: one bit per value (bool: the value itself).
        if (delta)
        {
            BitStream again;
            std::vector<uint8_t> next;
            Values same = sent;
            StatePacker unchanged(again, &next, record.data(), record.size(), false);
            pack(unchanged, same);
            // One bit for the bool, four for the char, the two integers and the float, three for
            // the vector's components, four for the quaternion's, and two for the ID and the text:
            // 14.
            EXPECT_EQ(again.GetNumberOfBitsUsed(), 1u + 4 + 3 + 4 + 2);
            Values kept = sent;
            // The stream only says that i is unchanged, so the reader has to restore it from the
            // record.
            kept.i = 0;
            std::vector<uint8_t> r2;
            StatePacker rereader(again, &r2, record.data(), record.size(), true);
            pack(rereader, kept);
            EXPECT_TRUE(rereader.IsOk());
            EXPECT_EQ(kept.i, sent.i);
        }
    }
    // Reading past the end of the stream fails.
    BitStream empty;
    int32_t i = 5;
    StatePacker plain(empty, nullptr, nullptr, 0, true);
    plain.Serialize(i);
    EXPECT_FALSE(plain.IsOk());
}

TEST(NetworkViewIDAllocator, BatchesOwnersAndRequests)
{
    // Batches a joining client gets: (minimum - 1) / size + 1.
    struct Case { int minimum; int batches; };
    for (const Case& c : {Case{100, 2}, Case{101, 3}, Case{50, 1}, Case{1, 1}})
        EXPECT_EQ((c.minimum - 1) / 50 + 1, c.batches);

    NetworkViewIDAllocator server;
    server.Initialize(50, 100, 0, -1);
    server.AddBatch(server.AllocateBatch(0));
    // Batch 0 covers 0 to 49 but yields 49 IDs, because number 0 is not handed out. The shortfall
    // from 100 is then 51, which takes two batches of 50.
    EXPECT_EQ(server.GetAvailableCount(), 49u);
    int n = server.ShouldRequestMoreBatches();
    EXPECT_EQ(n, 2);
    for (int i = 0; i < n; ++i)
        server.AddBatch(server.AllocateBatch(0));
    for (uint32_t expected = 1; expected <= 149; ++expected)
        ASSERT_EQ(server.AllocateViewID(), NetworkViewID::Allocated(expected));
    EXPECT_TRUE(server.AllocateViewID().IsUnassigned());
    // Batches 0 to 2 went to owner 0, so this one starts at 150 and its number 153 belongs to 7.
    // Number 5000 lies in a batch not yet issued and has owner -1.
    uint32_t clientBatch = server.AllocateBatch(7);
    EXPECT_EQ(server.FindOwner(NetworkViewID::Allocated(clientBatch * 50 + 3)), 7);
    EXPECT_EQ(server.FindOwner(NetworkViewID::Allocated(60)), 0);
    EXPECT_EQ(server.FindOwner(NetworkViewID::Allocated(5000)), -1);
    EXPECT_EQ(server.FindOwner(NetworkViewID::Scene(5)), 0);

    NetworkViewIDAllocator client;
    client.Initialize(50, 100, 0, 3);
    client.FeedAvailableBatchOnClient(4);
    client.FeedAvailableBatchOnClient(5);
    EXPECT_EQ(client.FindOwner(NetworkViewID::Allocated(200)), 3);
    EXPECT_EQ(client.FindOwner(NetworkViewID::Allocated(299)), 3);
    EXPECT_EQ(client.FindOwner(NetworkViewID::Allocated(300)), 0) << "another client's numbers count as the server's";
    EXPECT_EQ(client.FindOwner(NetworkViewID::Allocated(10)), 0);
    EXPECT_EQ(client.ShouldRequestMoreBatches(), 0);
    EXPECT_EQ(client.AllocateViewID(), NetworkViewID::Allocated(200));
    EXPECT_EQ(client.ShouldRequestMoreBatches(), 1);
    // Pending batches count as available: 99 left plus 50 on the way covers 100. With a minimum of
    // 300 the shortfall is 151, hence four batches.
    client.AddPendingRequests(1);
    EXPECT_EQ(client.ShouldRequestMoreBatches(), 0);
    client.SetMinimumAvailable(300);
    EXPECT_EQ(client.ShouldRequestMoreBatches(), 4);
}

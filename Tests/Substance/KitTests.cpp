// The procedural-texture kit on its own: package reading, linking, generation and its callbacks.
#include "Platform/Procedural/ProceduralKit.h"
#include "Runtime/Graphics/DecompressPVRTC.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace prockit;

namespace
{
Package SolidAndGradient()
{
    Package p;
    PackageInput color;
    color.uid = 10;
    color.type = 3;
    color.value[0] = FloatToBits(0.0f);
    color.value[1] = FloatToBits(0.0f);
    color.value[2] = FloatToBits(1.0f);
    color.value[3] = FloatToBits(1.0f);
    p.inputs.push_back(color);
    PackageInput seed;
    seed.uid = 11;
    seed.type = 4;
    p.inputs.push_back(seed);
    PackageOutput solid;
    solid.uid = 100;
    solid.width = 8;
    solid.height = 8;
    solid.colorA = 0xFF0000FFu; // red
    solid.colorInputUID = 10;
    solid.alteringInputs = {10};
    p.outputs.push_back(solid);
    PackageOutput gradient;
    gradient.uid = 101;
    gradient.width = 16;
    gradient.height = 4;
    gradient.generator = kGeneratorGradient;
    gradient.colorA = 0xFF000000u;
    gradient.colorB = 0xFFFFFFFFu;
    p.outputs.push_back(gradient);
    return p;
}

ShuffleDescriptor Straight(uint32_t uid)
{
    ShuffleDescriptor d{};
    for (int k = 0; k < 4; ++k)
        d.channels[k] = ShuffleChannel{uid, k, 0.0f, 0.0f};
    return d;
}

struct Captured
{
    std::vector<uint32_t> completed;
    int outOfMemory = 0;
};
Captured* gCaptured = nullptr;
void OnCompleted(Handle*, uint32_t index) { gCaptured->completed.push_back(index); }
void OnOutOfMemory(Handle* handle, int)
{
    ++gCaptured->outOfMemory;
    uint8_t record[kResourceRecordSize] = {};
    const uint32_t budget = 1u << 30;
    std::memcpy(record + 68, &budget, 4);
    substanceHandleSwitchHard(handle, 0, record, nullptr, 0);
}

struct Linked
{
    LinkerContext* context = nullptr;
    LinkerHandle* linker = nullptr;
    std::vector<uint8_t> data;
    std::vector<uint32_t> shuffled;
    ~Linked()
    {
        substanceLinkerHandleRelease(linker);
        substanceLinkerContextRelease(context);
    }
};

void Link(const std::vector<std::vector<uint8_t>>& packages, const std::vector<std::pair<uint32_t, uint32_t>>& outputs, Linked& out)
{
    ASSERT_EQ(substanceLinkerContextInit(&out.context, kLinkerContextVersion, kLinkerContextValue), 0);
    ASSERT_EQ(substanceLinkerHandleInit(&out.linker, out.context), 0);
    for (const auto& p : packages)
        ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(out.linker, p.data(), p.size()), 0);
    ASSERT_EQ(substanceLinkerHandleSelectOutputs(out.linker, 2, 0), 0);
    for (auto [source, format] : outputs)
    {
        uint32_t uid = 0;
        ShuffleDescriptor d = Straight(source);
        ASSERT_EQ(substanceLinkerHandleCreateOutputEx(out.linker, &uid, format, 0, 2, &d), 0);
        out.shuffled.push_back(uid);
        ASSERT_EQ(substanceLinkerHandleSelectOutputs(out.linker, 1, source), 0);
    }
    const void* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(substanceLinkerHandleLink(out.linker, &data, &size), 0);
    out.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
}
} // namespace

TEST(ProceduralKit, PackagesRoundTripAndDamagedOnesAreRefused)
{
    const std::vector<uint8_t> bytes = WritePackage(SolidAndGradient(), false);
    Package back;
    std::string error;
    ASSERT_TRUE(ReadPackage(bytes.data(), bytes.size(), false, back, error)) << error;
    EXPECT_EQ(back.outputs.size(), 2u);
    EXPECT_EQ(back.outputs[0].alteringInputs, std::vector<uint32_t>{10});

    struct Case
    {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 3); }},
        {"header only", [](std::vector<uint8_t>& b) { b.resize(10); }},
        {"wrong magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }},
        {"huge input count", [](std::vector<uint8_t>& b) { b[8] = 0xFF; b[9] = 0xFF; b[10] = 0xFF; }},
        {"bad input type", [](std::vector<uint8_t>& b) { b[16 + 4] = 11; }},
        {"trailing byte", [](std::vector<uint8_t>& b) { b.push_back(0); }},
        {"side not a power of two", [](std::vector<uint8_t>& b) { b[16 + 48 + 4] = 7; }},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> damaged = bytes;
        c.damage(damaged);
        EXPECT_FALSE(ReadPackage(damaged.data(), damaged.size(), false, back, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(ProceduralKit, LinkedHandleComputesPushedOutputsThroughTheCallbacks)
{
    Linked linked;
    const std::vector<uint8_t> package = WritePackage(SolidAndGradient(), false);
    Link({package}, {{100, kFormatRGBA8}, {101, kFormatPVRTC4}}, linked);

    Captured captured;
    gCaptured = &captured;
    Context* context = nullptr;
    ASSERT_EQ(substanceContextInit(&context, this, kContextVersion, 0), 0);
    substanceContextSetCallback(context, kSlotOutputCompleted, reinterpret_cast<void*>(&OnCompleted));
    substanceContextSetCallback(context, kSlotOutOfMemory, reinterpret_cast<void*>(&OnOutOfMemory));
    Handle* handle = nullptr;
    ASSERT_EQ(substanceHandleInit(&handle, context, linked.data.data(), linked.data.size(), nullptr), 0);

    InputDesc desc{};
    ASSERT_EQ(substanceHandleGetInputDesc(handle, 0, &desc), 0);
    EXPECT_EQ(desc.uid, 10u);
    EXPECT_NE(substanceHandleGetInputDesc(handle, 2, &desc), 0);

    // Green through the colour input; a 1-byte budget makes the kit ask for more memory first.
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    ASSERT_EQ(substanceHandlePushSetInput(handle, 0, 0, 3, green, 0), 0);
    uint8_t record[kResourceRecordSize] = {};
    record[68] = 1;
    ASSERT_EQ(substanceHandleSwitchHard(handle, 0, record, nullptr, 0), 0);
    ASSERT_EQ(substanceHandlePushOutputs(handle, kPushOutputs, linked.shuffled.data(), 2, 0), 0);
    ASSERT_EQ(substanceHandleStart(handle, 0), 0);
    EXPECT_EQ(captured.outOfMemory, 1);
    EXPECT_EQ(captured.completed, (std::vector<uint32_t>{0, 1}));

    TextureData solid{};
    ASSERT_EQ(substanceHandleGetOutputs(handle, kOutputsByUID, linked.shuffled[0], 1, &solid), 0);
    EXPECT_EQ(solid.width, 8);
    EXPECT_EQ(solid.mipCount, 4); // 8, 4, 2, 1
    const uint8_t* px = static_cast<const uint8_t*>(solid.pixels);
    EXPECT_EQ((std::vector<uint8_t>(px, px + 4)), (std::vector<uint8_t>{0, 255, 0, 255}));
    free(solid.pixels);

    TextureData gradient{};
    ASSERT_EQ(substanceHandleGetOutputs(handle, kOutputsByUID, linked.shuffled[1], 1, &gradient), 0);
    EXPECT_EQ(gradient.format, kFormatPVRTC4);
    std::vector<uint8_t> decoded(16 * 4 * 4);
    ASSERT_TRUE(DecompressPVRTC(33, 16, 4, static_cast<const uint8_t*>(gradient.pixels), GetPVRTCDataSize(33, 16, 4), decoded.data()));
    // Dark on the left, light on the right, opaque.
    EXPECT_LT(decoded[(1 * 16 + 2) * 4], 80);
    EXPECT_GT(decoded[(1 * 16 + 13) * 4], 175);
    EXPECT_EQ(decoded[(1 * 16 + 8) * 4 + 3], 255);
    free(gradient.pixels);
    // Handed over once.
    EXPECT_NE(substanceHandleGetOutputs(handle, kOutputsByUID, linked.shuffled[1], 1, &gradient), 0);
    substanceHandleRelease(handle);
    substanceContextRelease(context);
}

std::vector<std::pair<int, std::pair<uint32_t, uint32_t>>> gRenumbered;
void OnRenumber(int kind, uint32_t oldUID, uint32_t newUID) { gRenumbered.push_back({kind, {oldUID, newUID}}); }

TEST(ProceduralKit, LinkerRenumbersCollidingUIDsAndRefusesUnknownOnes)
{
    gRenumbered.clear();
    LinkerContext* context = nullptr;
    LinkerHandle* linker = nullptr;
    ASSERT_NE(substanceLinkerContextInit(&context, kLinkerContextVersion, 18), 0);
    ASSERT_EQ(substanceLinkerContextInit(&context, kLinkerContextVersion, kLinkerContextValue), 0);
    ASSERT_EQ(substanceLinkerContextSetCallback(context, kLinkerSlotUID, reinterpret_cast<void*>(&OnRenumber)), 0);
    ASSERT_EQ(substanceLinkerHandleInit(&linker, context), 0);
    const std::vector<uint8_t> package = WritePackage(SolidAndGradient(), false);
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size()), 0);
    EXPECT_TRUE(gRenumbered.empty());
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size()), 0);
    ASSERT_EQ(gRenumbered.size(), 4u);
    EXPECT_EQ(gRenumbered[0].first, 1);
    EXPECT_EQ(gRenumbered[0].second.first, 10u);
    EXPECT_EQ(gRenumbered[2].first, 0);
    EXPECT_EQ(substanceLinkerHandleSelectOutputs(linker, 1, 12345), kErrorUnknownUID);
    uint32_t uid = 0;
    ShuffleDescriptor d = Straight(100);
    EXPECT_EQ(substanceLinkerHandleCreateOutputEx(linker, &uid, 17, 0, 2, &d), kErrorRefused);
    const int32_t fixed[4] = {5, 0, 0, 0};
    EXPECT_EQ(substanceLinkerHandleSetConstantInput(linker, 11, fixed), 0);
    EXPECT_EQ(substanceLinkerHandleSetConstantInput(linker, 10, fixed), kErrorRefused); // float input
    std::vector<uint8_t> cut(package.begin(), package.end() - 1);
    EXPECT_EQ(substanceLinkerHandlePushAssemblyMemory(linker, cut.data(), cut.size()), kErrorBadData);
    SetFailingCall(kCallLink);
    const void* data = nullptr;
    size_t size = 0;
    EXPECT_EQ(substanceLinkerHandleLink(linker, &data, &size), kErrorTestSeam);
    SetFailingCall(kCallNone);
    substanceLinkerHandleRelease(linker);
    substanceLinkerContextRelease(context);
}

// The procedural-texture kit on its own: package reading, linking, generation and its callbacks.
#include "Platform/Procedural/ProceduralGenerators.h"
#include "Platform/Procedural/ProceduralKit.h"
#include "Runtime/Graphics/DecompressPVRTC.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace prockit;

namespace
{
// Builds the package that several tests share: a colour input, an integer input, a solid output
// coloured by the first, and a gradient from black to white. The damage offsets in the round-trip
// test depend on there being exactly two inputs and on the solid being the first output.
Package SolidAndGradient()
{
    Package p;
    PackageInput color;
    color.uid = 10;
    color.type = 3;
    // The default is opaque blue, while the solid's own colour is red and a later test pushes
    // green, so a pixel shows which of the three was used.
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
    // Red is in the low byte and alpha in the high one.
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

// Takes each channel k from channel k of one source, so the shuffled output keeps the source's
// channel order.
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
// The callbacks receive no pointer to user data, so they reach the running test's record through
// this global. A test that installs them has to set it before starting the handle.
Captured* gCaptured = nullptr;
void OnCompleted(Handle*, uint32_t index) { gCaptured->completed.push_back(index); }
// Answers the kit's request for memory from inside the callback by switching the handle to a
// budget of 1 << 30 bytes, which lets the computation that is under way go on.
void OnOutOfMemory(Handle* handle, int)
{
    ++gCaptured->outOfMemory;
    uint8_t record[kResourceRecordSize] = {};
    const uint32_t budget = 1u << 30;
    // The budget sits at byte 68 of the record. Copying it bytewise avoids a 32-bit write through
    // a byte array that may not be aligned for one.
    std::memcpy(record + 68, &budget, 4);
    substanceHandleSwitchHard(handle, 0, record, nullptr, 0);
}

// Owns the linker objects for one test, together with a copy of the linked bytes and the UIDs of
// the outputs made for it.
struct Linked
{
    LinkerContext* context = nullptr;
    LinkerHandle* linker = nullptr;
    std::vector<uint8_t> data;
    // Kept in the order of the outputs passed to Link, so index 0 belongs to the first pair.
    std::vector<uint32_t> shuffled;
    ~Linked()
    {
        // The handle was made from the context, so it goes first.
        substanceLinkerHandleRelease(linker);
        substanceLinkerContextRelease(context);
    }
};

// Takes packages through the linker and leaves the result in out. Each pair names a source output
// and the format wanted for it. The ASSERT macros need a function returning void, which is why the
// result comes back through a reference; a failed one ends this function but not the calling test.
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
        // The linker assigns this UID. Pushing and fetching go by it later, not by the source's
        // number.
        out.shuffled.push_back(uid);
        ASSERT_EQ(substanceLinkerHandleSelectOutputs(out.linker, 1, source), 0);
    }
    const void* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(substanceLinkerHandleLink(out.linker, &data, &size), 0);
    // Copies the bytes, so the test does not depend on how long the linker keeps its buffer.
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
    // The offsets follow the layout: a 16-byte header, two inputs of 24 bytes, then the outputs.
    // So 16 + 4 is the first input's type and 16 + 48 + 4 the first output's width. The three
    // bytes set from 8 on turn the input count into 16777215, far more than the data holds.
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
        // Each case damages a fresh copy, so the failures do not add up.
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
    // Index 0 of the shuffled UIDs is the solid as plain RGBA, index 1 the gradient in compressed
    // form.
    Link({package}, {{100, kFormatRGBA8}, {101, kFormatPVRTC4}}, linked);

    Captured captured;
    gCaptured = &captured;
    Context* context = nullptr;
    ASSERT_EQ(substanceContextInit(&context, this, kContextVersion, 0), 0);
    // Callbacks are passed as untyped pointers, so the compiler cannot check their signatures;
    // they have to match what the kit calls.
    substanceContextSetCallback(context, kSlotOutputCompleted, reinterpret_cast<void*>(&OnCompleted));
    substanceContextSetCallback(context, kSlotOutOfMemory, reinterpret_cast<void*>(&OnOutOfMemory));
    Handle* handle = nullptr;
    ASSERT_EQ(substanceHandleInit(&handle, context, linked.data.data(), linked.data.size(), nullptr), 0);

    InputDesc desc{};
    ASSERT_EQ(substanceHandleGetInputDesc(handle, 0, &desc), 0);
    EXPECT_EQ(desc.uid, 10u);
    // The package has two inputs, at 0 and 1, so index 2 is out of range.
    EXPECT_NE(substanceHandleGetInputDesc(handle, 2, &desc), 0);

    // Green through the colour input; a 1-byte budget makes the kit ask for more memory first.
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    ASSERT_EQ(substanceHandlePushSetInput(handle, 0, 0, 3, green, 0), 0);
    uint8_t record[kResourceRecordSize] = {};
    // Sets the low byte of the little-endian budget, which makes it 1.
    record[68] = 1;
    ASSERT_EQ(substanceHandleSwitchHard(handle, 0, record, nullptr, 0), 0);
    ASSERT_EQ(substanceHandlePushOutputs(handle, kPushOutputs, linked.shuffled.data(), 2, 0), 0);
    // The record is read straight after this call without any wait, so both outputs and their
    // callbacks have to be done when it returns.
    ASSERT_EQ(substanceHandleStart(handle, 0), 0);
    // One request is enough: the raised budget stays in force for the second output.
    EXPECT_EQ(captured.outOfMemory, 1);
    // The callback reports positions in the linked data, not UIDs.
    EXPECT_EQ(captured.completed, (std::vector<uint32_t>{0, 1}));

    TextureData solid{};
    ASSERT_EQ(substanceHandleGetOutputs(handle, kOutputsByUID, linked.shuffled[0], 1, &solid), 0);
    EXPECT_EQ(solid.width, 8);
    EXPECT_EQ(solid.mipCount, 4); // 8, 4, 2, 1
    const uint8_t* px = static_cast<const uint8_t*>(solid.pixels);
    // Green shows that the pushed value won over both the input's default blue and the output's
    // own red.
    EXPECT_EQ((std::vector<uint8_t>(px, px + 4)), (std::vector<uint8_t>{0, 255, 0, 255}));
    // The fetched pixels belong to the caller, who gives them back with free.
    free(solid.pixels);

    TextureData gradient{};
    ASSERT_EQ(substanceHandleGetOutputs(handle, kOutputsByUID, linked.shuffled[1], 1, &gradient), 0);
    EXPECT_EQ(gradient.format, kFormatPVRTC4);
    // Holds 16 by 4 pixels of 4 bytes each. PVRTC is lossy, so the decoded values are held to
    // loose bounds instead of exact ones.
    std::vector<uint8_t> decoded(16 * 4 * 4);
    ASSERT_TRUE(DecompressPVRTC(33, 16, 4, static_cast<const uint8_t*>(gradient.pixels), GetPVRTCDataSize(33, 16, 4), decoded.data()));
    // Dark on the left, light on the right, opaque.
    EXPECT_LT(decoded[(1 * 16 + 2) * 4], 80);
    // Row 1, column 13: an even ramp over 16 columns reaches about 220 there, which leaves room
    // for compression error.
    EXPECT_GT(decoded[(1 * 16 + 13) * 4], 175);
    EXPECT_EQ(decoded[(1 * 16 + 8) * 4 + 3], 255);
    free(gradient.pixels);
    // Handed over once.
    EXPECT_NE(substanceHandleGetOutputs(handle, kOutputsByUID, linked.shuffled[1], 1, &gradient), 0);
    substanceHandleRelease(handle);
    substanceContextRelease(context);
}

// Holds the kind, the old UID and the new UID of each renumbering, in call order.
std::vector<std::pair<int, std::pair<uint32_t, uint32_t>>> gRenumbered;
void OnRenumber(int kind, uint32_t oldUID, uint32_t newUID) { gRenumbered.push_back({kind, {oldUID, newUID}}); }

TEST(ProceduralKit, LinkerRenumbersCollidingUIDsAndRefusesUnknownOnes)
{
    // The list outlives the test, so a repeated run in the same process would otherwise start with
    // old entries.
    gRenumbered.clear();
    LinkerContext* context = nullptr;
    LinkerHandle* linker = nullptr;
    // The third argument has to be the expected value; with 18 no context is made, and the next
    // call starts again.
    ASSERT_NE(substanceLinkerContextInit(&context, kLinkerContextVersion, 18), 0);
    ASSERT_EQ(substanceLinkerContextInit(&context, kLinkerContextVersion, kLinkerContextValue), 0);
    ASSERT_EQ(substanceLinkerContextSetCallback(context, kLinkerSlotUID, reinterpret_cast<void*>(&OnRenumber)), 0);
    ASSERT_EQ(substanceLinkerHandleInit(&linker, context), 0);
    const std::vector<uint8_t> package = WritePackage(SolidAndGradient(), false);
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size()), 0);
    EXPECT_TRUE(gRenumbered.empty());
    // The same package a second time collides on all of its UIDs: inputs 10 and 11, outputs 100
    // and 101. That makes four calls.
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size()), 0);
    ASSERT_EQ(gRenumbered.size(), 4u);
    // Inputs are reported first, as kind 1, and outputs follow from index 2 as kind 0.
    EXPECT_EQ(gRenumbered[0].first, 1);
    EXPECT_EQ(gRenumbered[0].second.first, 10u);
    EXPECT_EQ(gRenumbered[2].first, 0);
    EXPECT_EQ(substanceLinkerHandleSelectOutputs(linker, 1, 12345), kErrorUnknownUID);
    uint32_t uid = 0;
    ShuffleDescriptor d = Straight(100);
    // The call differs from the one in Link only in its format value, 17, so that is what gets
    // refused.
    EXPECT_EQ(substanceLinkerHandleCreateOutputEx(linker, &uid, 17, 0, 2, &d), kErrorRefused);
    const int32_t fixed[4] = {5, 0, 0, 0};
    EXPECT_EQ(substanceLinkerHandleSetConstantInput(linker, 11, fixed), 0);
    // Input 10 exists, so the answer is a refusal over its type and not the error for an unknown
    // UID.
    EXPECT_EQ(substanceLinkerHandleSetConstantInput(linker, 10, fixed), kErrorRefused); // float input
    std::vector<uint8_t> cut(package.begin(), package.end() - 1);
    EXPECT_EQ(substanceLinkerHandlePushAssemblyMemory(linker, cut.data(), cut.size()), kErrorBadData);
    SetFailingCall(kCallLink);
    const void* data = nullptr;
    size_t size = 0;
    EXPECT_EQ(substanceLinkerHandleLink(linker, &data, &size), kErrorTestSeam);
    // Switched back at once, so that later links are not made to fail as well.
    SetFailingCall(kCallNone);
    substanceLinkerHandleRelease(linker);
    substanceLinkerContextRelease(context);
}

namespace
{
// Makes a square output that runs from red to blue. Between those two colours green stays 0 and
// the red and blue bytes show the mix, which the noise test relies on. The side has to fit in 16
// bits.
PackageOutput Generated(uint32_t uid, uint8_t generator, std::vector<float> params = {}, std::vector<uint32_t> sources = {}, int side = 32)
{
    PackageOutput o;
    o.uid = uid;
    o.width = o.height = uint16_t(side);
    o.generator = generator;
    o.colorA = 0xFF0000FFu; // red
    o.colorB = 0xFFFF0000u; // blue
    o.params = std::move(params);
    o.sources = std::move(sources);
    return o;
}

// Channel 0 is red and 3 is alpha: for 0xFFFF0000, channel 2 gives 255.
int Byte(uint32_t rgba, int channel) { return int((rgba >> (8 * channel)) & 0xFF); }

// The mean difference between neighbouring columns x and x + 1 (wrapping), over the rows.
double ColumnStep(const std::vector<uint32_t>& pixels, int side, int x)
{
    // Comparing red alone is enough, since blue mirrors it between the two colours and green does
    // not change.
    double sum = 0.0;
    for (int y = 0; y < side; ++y)
        sum += std::abs(Byte(pixels[size_t(y) * side + x], 0) - Byte(pixels[size_t(y) * side + (x + 1) % side], 0));
    return sum / side;
}
} // namespace

// The coherent-noise generators: values spread between colour A and colour B, the same for the
// same seed and another for another (and on several threads as on one), and no seam where the
// texture wraps.
TEST(ProceduralKit, NoiseGeneratorsSpreadBetweenTheirColoursTileAndFollowTheirSeed)
{
    const struct
    {
        const char* name;
        uint8_t generator;
        size_t seedIndex;
    } cases[] = {{"perlin", kGeneratorPerlin, 4}, {"billow", kGeneratorBillow, 4}, {"ridged", kGeneratorRidged, 4}, {"cells", kGeneratorCells, 2}};
    for (const auto& c : cases)
    {
        // The list ends at the seed and is filled with the generator's own fallback values, so the
        // two outputs below differ in the seed alone.
        std::vector<float> params(c.seedIndex + 1, 0.0f);
        for (size_t i = 0; i < params.size(); ++i)
            params[i] = GeneratorParams(c.generator)[i].fallback;
        const PackageOutput first = Generated(1, c.generator, params);
        params[c.seedIndex] = 9.0f;
        const PackageOutput other = Generated(1, c.generator, params);
        std::vector<uint32_t> a, again, b, banded;
        ASSERT_TRUE(RenderCombined(first, {}, a)) << c.name;
        ASSERT_TRUE(RenderCombined(first, {}, again)) << c.name;
        ASSERT_TRUE(RenderCombined(other, {}, b)) << c.name;
        // Asks for the rows to be shared among 4 threads. The result has to match bit for bit, so
        // a pixel may not depend on the band it falls in.
        ASSERT_TRUE(RenderCombined(first, {}, banded, 4)) << c.name;
        EXPECT_EQ(a, again) << c.name;
        EXPECT_EQ(a, banded) << c.name << ": rows shared among threads";
        EXPECT_NE(a, b) << c.name << ": the seed changes the noise";
        int low = 255, high = 0;
        for (uint32_t p : a)
        {
            EXPECT_EQ(Byte(p, 1), 0) << c.name;
            // Rounding the two bytes separately can shift the sum by one: a mix of 178.5 and 76.5
            // may come out as 179 + 77 = 256.
            EXPECT_NEAR(Byte(p, 0) + Byte(p, 2), 255, 1) << c.name << ": between red and blue";
            low = std::min(low, Byte(p, 0));
            high = std::max(high, Byte(p, 0));
        }
        // Rules out a flat or nearly flat picture, which would pass the colour checks.
        EXPECT_GT(high - low, 60) << c.name;
        double inside = 0.0;
        // Averages the 31 steps between neighbouring columns inside the picture, leaving out the
        // one from column 31 back to column 0.
        for (int x = 0; x < 31; ++x)
            inside += ColumnStep(a, 32, x) / 31.0;
        // The wrapping step may be three times the average. The added 2 keeps very smooth noise
        // from failing on rounding alone.
        EXPECT_LT(ColumnStep(a, 32, 31), 3.0 * inside + 2.0) << c.name << ": the wrap is no seam";
    }
}

// The operations over other outputs, on small known sources.
TEST(ProceduralKit, OperationsCombineTheirSources)
{
    const int side = 8;
    auto fill = [&](uint32_t rgba) { return std::vector<uint32_t>(size_t(side) * side, rgba); };
    std::vector<uint32_t> ramp(size_t(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            // The eight columns get 0, 36, 72, 109, 145, 182, 218 and 255, the same in all rows.
            const uint32_t v = uint32_t(x * 255 / (side - 1));
            ramp[size_t(y) * side + x] = v | v << 8 | v << 16 | 0xFF000000u;
        }
    const std::vector<uint32_t> black = fill(0xFF000000u), white = fill(0xFFFFFFFFu);
    std::vector<uint32_t> out;

    // The pixels of the sources are passed in the order of the UID list. A quarter of the way from
    // 0 to 255 is 63.75, which rounds to 64.
    ASSERT_TRUE(RenderCombined(Generated(9, kGeneratorBlend, {0.25f}, {1, 2}, side), {black, white}, out));
    EXPECT_EQ(Byte(out[5], 0), 64);

    // The ramp acts as the mask. Column 0 is 0, below 0.4; column 7 is 1, above 0.6; column 4 is
    // 145 / 255, about 0.57, and so falls between them.
    ASSERT_TRUE(RenderCombined(Generated(9, kGeneratorMask, {0.4f, 0.6f}, {1, 2, 3}, side), {black, white, ramp}, out));
    EXPECT_EQ(Byte(out[0], 0), 0) << "below low: the first source";
    EXPECT_EQ(Byte(out[side - 1], 0), 255) << "above high: the second";
    EXPECT_GT(Byte(out[side / 2], 0), 0) << "between: a mix";
    EXPECT_LT(Byte(out[side / 2], 0), 255);

    // Column 1 is about 0.14, below the 0.3 limit, and column 6 about 0.85, above 0.7. Alpha has
    // to stay 255 even where the colour drops to 0.
    ASSERT_TRUE(RenderCombined(Generated(9, kGeneratorLevels, {0.3f, 0.7f, 1.0f, 0.0f, 1.0f}, {1}, side), {ramp}, out));
    EXPECT_EQ(Byte(out[1], 0), 0) << "below in low";
    EXPECT_EQ(Byte(out[side - 2], 1), 255) << "above in high";
    EXPECT_EQ(Byte(out[1], 3), 255) << "alpha kept";

    // Red at 0, blue at 1.
    ASSERT_TRUE(RenderCombined(Generated(9, kGeneratorRamp, {0, 1, 0, 0, 1, 1, 0, 0, 1, 1}, {1}, side), {ramp}, out));
    // Each stop is five numbers: a position followed by red, green, blue and alpha.
    EXPECT_EQ(out[0], 0xFF0000FFu);
    EXPECT_EQ(out[side - 1], 0xFFFF0000u);
    // Column 4 lies at about 0.57, so a linear mix has roughly 110 red and 145 blue, both well
    // above 60.
    EXPECT_GT(Byte(out[side / 2], 0), 60);
    EXPECT_GT(Byte(out[side / 2], 2), 60);

    ASSERT_TRUE(RenderCombined(Generated(9, kGeneratorNormalMap, {2.0f}, {1}, side), {black}, out));
    // A normal pointing straight out has x and y of 0, stored as 0x80, and z of 1, stored as 0xFF.
    // The mask takes alpha out of the comparison.
    EXPECT_EQ(out[10] & 0x00FFFFFFu, 0x00FF8080u) << "flat: straight out";
    ASSERT_TRUE(RenderCombined(Generated(9, kGeneratorNormalMap, {2.0f}, {1}, side), {ramp}, out));
    // Row 1, column 3 is well inside the ramp, away from the jump where its right edge meets its
    // left. Nothing changes from row to row, so green stays at the middle value.
    EXPECT_LT(Byte(out[size_t(side) + 3], 0), 128) << "rising to the right: tilted left";
    EXPECT_EQ(Byte(out[size_t(side) + 3], 1), 128);

    // Turbulence moves the lookups: other pixels, each one of the source's.
    ASSERT_TRUE(RenderCombined(Generated(9, kGeneratorTurbulence, {4.0f, 0.2f, 3.0f, 1.0f}, {1}, side), {ramp}, out));
    EXPECT_NE(out, ramp);
    // Finding each pixel in the ramp shows that lookups take whole pixels and do not mix
    // neighbours.
    for (uint32_t p : out)
        EXPECT_NE(std::find(ramp.begin(), ramp.end(), p), ramp.end());
    // On a source tall enough to share its rows among threads, as on one.
    const int tall = 64;
    std::vector<uint32_t> large(size_t(tall) * tall), alone, banded;
    // The multiplier is odd, so all 4096 pixels differ even in their low 24 bits, and a single
    // misplaced lookup changes the result.
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = uint32_t(i * 2654435761u) | 0xFF000000u;
    ASSERT_TRUE(RenderCombined(Generated(9, kGeneratorTurbulence, {4.0f, 0.2f, 3.0f, 1.0f}, {1}, tall), {large}, alone));
    ASSERT_TRUE(RenderCombined(Generated(9, kGeneratorTurbulence, {4.0f, 0.2f, 3.0f, 1.0f}, {1}, tall), {large}, banded, 3));
    EXPECT_EQ(banded, alone) << "rows shared among threads";

    // Blend needs two sources and gets one, so the call fails instead of reading past the list.
    EXPECT_FALSE(RenderCombined(Generated(9, kGeneratorBlend, {}, {1}, side), {black}, out)) << "a source short";
}

// A combined output links with every output it reads, however deep, and computes through a
// handle; version 1 packages keep their bytes; a reader refuses sources that do not fit.
TEST(ProceduralKit, CombinedOutputsLinkWithTheirSourcesAndBadOnesAreRefused)
{
    // Builds a chain in which output 3 reads 2 and 2 reads 1. The cells output comes first,
    // without inputs before it, because the offset used at the end of the test counts on that.
    Package p;
    p.outputs.push_back(Generated(1, kGeneratorCells, {3.0f}));
    p.outputs.push_back(Generated(2, kGeneratorTurbulence, {}, {1}));
    p.outputs.push_back(Generated(3, kGeneratorRamp, {0, 0, 1, 0, 1, 1, 0, 1, 0, 1}, {2}));
    const std::vector<uint8_t> bytes = WritePackage(p, false);
    Linked linked;
    // Asks for output 3 alone; the linker has to find 2 and 1 by following the sources.
    Link({bytes}, {{3, kFormatRGBA8}}, linked);
    Package back;
    std::string error;
    // Linked data is read with the flag set, unlike the packages that WritePackage makes here.
    ASSERT_TRUE(ReadPackage(linked.data.data(), linked.data.size(), true, back, error)) << error;
    EXPECT_EQ(back.outputs.size(), 3u) << "the ramp, the turbulence and the cells it reads";

    Context* context = nullptr;
    // No callbacks are installed on this context, so the handle also has to finish without them.
    ASSERT_EQ(substanceContextInit(&context, nullptr, kContextVersion, 0), 0);
    Handle* handle = nullptr;
    ASSERT_EQ(substanceHandleInit(&handle, context, linked.data.data(), linked.data.size(), nullptr), 0);
    ASSERT_EQ(substanceHandlePushOutputs(handle, kPushOutputs, linked.shuffled.data(), 1, 0), 0);
    ASSERT_EQ(substanceHandleStart(handle, 0), 0);
    TextureData made{};
    ASSERT_EQ(substanceHandleGetOutputs(handle, kOutputsByUID, linked.shuffled[0], 1, &made), 0);
    const uint8_t* px = static_cast<const uint8_t*>(made.pixels);
    int greenest = 0;
    // Walks the 32 by 32 top level. Neither ramp stop contains blue while the cells run from red
    // to blue, so a blue of 0 shows that the colours came through the ramp.
    for (int i = 0; i < 32 * 32; ++i)
    {
        EXPECT_EQ(px[i * 4 + 2], 0) << "on the ramp from green to red";
        greenest = std::max(greenest, int(px[i * 4 + 1]));
    }
    EXPECT_GT(greenest, 100);
    free(made.pixels);
    substanceHandleRelease(handle);
    substanceContextRelease(context);

    // Byte 4 holds the version, which goes up to 2 once outputs carry parameters or sources.
    EXPECT_EQ(WritePackage(SolidAndGradient(), false)[4], 1) << "no parameters: version 1";
    EXPECT_EQ(bytes[4], 2);
    // Output 4 names itself, names 8, which no output has, gives two sources where the mask takes
    // three, or gives three numbers where a ramp stop takes five.
    const struct
    {
        const char* what;
        PackageOutput output;
    } cases[] = {
        {"reads itself", Generated(4, kGeneratorLevels, {}, {4})},
        {"reads nothing there", Generated(4, kGeneratorLevels, {}, {8})},
        {"a source short", Generated(4, kGeneratorMask, {}, {1, 2})},
        {"a ramp stop cut short", Generated(4, kGeneratorRamp, {0, 1, 1}, {1})},
    };
    for (const auto& c : cases)
    {
        Package bad = p;
        bad.outputs.push_back(c.output);
        // The writer puts the bad output into bytes without complaint; refusing it is the reader's
        // part.
        const std::vector<uint8_t> written = WritePackage(bad, false);
        EXPECT_FALSE(ReadPackage(written.data(), written.size(), false, back, error)) << c.what;
    }
    // Starts from the bytes that linked above, so the infinite parameter is the only reason for
    // the refusal.
    std::vector<uint8_t> infinite = bytes;
    const uint32_t inf = FloatToBits(INFINITY);
    // The first output's first parameter follows its 32-byte record (no altering inputs) and its count.
    std::memcpy(infinite.data() + 16 + 32 + 4, &inf, 4);
    EXPECT_FALSE(ReadPackage(infinite.data(), infinite.size(), false, back, error));
}

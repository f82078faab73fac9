/*
 * Turns procedural-texture packages from bytes into a Package and back, in two forms: a plain one
 * tagged IPKG, and a linked one tagged ILNK that adds a fixed flag to each input and a list of
 * shuffled outputs. ReadPackage walks the bytes once with a bounds-tracking cursor, checking each
 * record as it arrives, then makes a second pass over the finished lists to check that UIDs refer
 * to suitable records. WritePackage emits the same fields in the same order, so a change to the
 * layout has to be made in both functions together. No state is kept between calls.
 */
#include "Platform/Procedural/ProceduralPackage.h"

#include <cmath>
#include <cstring>
#include <set>

namespace prockit
{
namespace
{
// Version 1 output records end after the altering inputs; version 2 adds a counted list of
// parameters and a counted list of sources to each output.
constexpr uint32_t kVersion = 1;
constexpr uint32_t kVersionWithParams = 2;
constexpr size_t kInputBytes = 24;
// The fixed part of an output record, up to and including the altering-input count: 4 + 2 + 2 + 1
// + 1 + 2 + 5 * 4 = 32. The lists that follow are checked separately as their counts become known.
constexpr size_t kOutputBytes = 32;
constexpr size_t kShuffledBytes = 8 + sizeof(ShuffleDescriptor);

// Cursor over the caller's bytes, which it does not own. The read methods do no bounds checks, so
// each read must be covered by an earlier Has or an equivalent count check.
struct Reader
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    // Comparing with the bytes left, rather than adding n to the position, cannot wrap around for
    // a huge n. It relies on at never passing size.
    bool Has(size_t n) const { return n <= size - at; }
    uint32_t U32()
    {
        // Assembled byte by byte, so the result depends neither on the host's byte order nor on
        // the alignment of the data.
        uint32_t v = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 | uint32_t(data[at + 3]) << 24;
        at += 4;
        return v;
    }
    uint16_t U16()
    {
        uint16_t v = uint16_t(data[at] | data[at + 1] << 8);
        at += 2;
        return v;
    }
    uint8_t U8() { return data[at++]; }
};

// Lowest byte first, to match Reader::U32: 0x00010002 is stored as 02 00 01 00.
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
void PutU16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// A power of two shares no bits with the number below it: 8 & 7 is 0 and passes, while 6 & 5 is 4
// and fails. Zero would pass that test too, hence the lower bound.
bool IsValidSide(uint32_t side) { return side >= 1 && side <= 4096 && (side & (side - 1)) == 0; }
bool IsValidType(uint32_t type) { return type <= 10; }
bool IsFloatType(uint32_t type) { return type <= 3; }
} // namespace

// Copies the bit pattern instead of converting the number, so 0x3F800000 becomes 1.0f. FloatToBits
// is the inverse.
float BitsToFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
uint32_t FloatToBits(float value)
{
    uint32_t u;
    std::memcpy(&u, &value, 4);
    return u;
}

// Returns true only if the whole buffer forms one consistent package. On failure error holds the
// reason and out may be left partly filled, so callers must not use it; on success error is left
// untouched.
bool ReadPackage(const void* bytes, size_t size, bool linked, Package& out, std::string& error)
{
    out = Package();
    if (bytes == nullptr)
    {
        error = "no package data";
        return false;
    }
    Reader r{static_cast<const uint8_t*>(bytes), size};
    // Tag, version and two counts take 16 bytes; the linked form adds the shuffled count and a
    // reserved word, making 24.
    const size_t headerBytes = linked ? 24 : 16;
    if (!r.Has(headerBytes))
    {
        error = "package header cut short";
        return false;
    }
    const char* magic = linked ? "ILNK" : "IPKG";
    if (std::memcmp(r.data, magic, 4) != 0)
    {
        error = "not a package";
        return false;
    }
    r.at = 4;
    const uint32_t version = r.U32();
    if (version != kVersion && version != kVersionWithParams)
    {
        error = "unknown package version";
        return false;
    }
    const uint32_t inputCount = r.U32();
    const uint32_t outputCount = r.U32();
    const uint32_t shuffledCount = linked ? r.U32() : 0;
    if (linked)
        r.U32(); // reserved
    const size_t inputBytes = kInputBytes + (linked ? 4 : 0);
    // Counts are checked against the bytes left before anything is reserved for them.
    if (inputCount > (size - r.at) / inputBytes || outputCount > (size - r.at) / kOutputBytes ||
        shuffledCount > (size - r.at) / kShuffledBytes)
    {
        error = "package counts exceed its data";
        return false;
    }
    std::set<uint32_t> inputUIDs, outputUIDs;
    out.inputs.reserve(inputCount);
    for (uint32_t i = 0; i < inputCount; ++i)
    {
        // Still needed after the count checks above: each count was compared with all the bytes
        // left on its own, so the three kinds of record together can still ask for more than there
        // is.
        if (!r.Has(inputBytes))
        {
            error = "package input cut short";
            return false;
        }
        PackageInput input;
        input.uid = r.U32();
        input.type = r.U32();
        for (uint32_t& v : input.value)
            v = r.U32();
        // Any non-zero word counts as fixed; WritePackage stores it back as 1.
        if (linked)
            input.fixed = r.U32() != 0;
        if (!IsValidType(input.type))
        {
            error = "unknown input type";
            return false;
        }
        // Zero is refused because reference fields such as colorInputUID use it to mean none. The
        // insert both tests for a duplicate and records the UID.
        if (input.uid == 0 || !inputUIDs.insert(input.uid).second)
        {
            error = "duplicate or zero input UID";
            return false;
        }
        out.inputs.push_back(input);
    }
    out.outputs.reserve(outputCount);
    for (uint32_t i = 0; i < outputCount; ++i)
    {
        if (!r.Has(kOutputBytes))
        {
            error = "package output cut short";
            return false;
        }
        PackageOutput output;
        output.uid = r.U32();
        output.width = r.U16();
        output.height = r.U16();
        output.generator = r.U8();
        output.channel = r.U8();
        // Skips two filler bytes, which WritePackage sets to zero.
        r.U16();
        output.colorA = r.U32();
        output.colorB = r.U32();
        output.referenceUID = r.U32();
        output.colorInputUID = r.U32();
        const uint32_t altering = r.U32();
        // Dividing the bytes left keeps a huge count from overflowing a multiplication. With 10
        // bytes left, a count of 2 passes and 3 is refused.
        if (altering > (size - r.at) / 4)
        {
            error = "package output cut short";
            return false;
        }
        for (uint32_t k = 0; k < altering; ++k)
            output.alteringInputs.push_back(r.U32());
        if (version == kVersionWithParams)
        {
            if (!r.Has(4))
            {
                error = "package output cut short";
                return false;
            }
            const uint32_t params = r.U32();
            // The extra 4 bytes cover the source count read after the parameters, so 5 parameters
            // need 24 bytes. The source list then gets its own check.
            if (params > kMaxOutputParams || !r.Has(size_t(params) * 4 + 4))
            {
                error = params > kMaxOutputParams ? "too many output parameters" : "package output cut short";
                return false;
            }
            for (uint32_t k = 0; k < params; ++k)
            {
                output.params.push_back(BitsToFloat(r.U32()));
                // Parameters are stored as raw bits, which can encode infinity or NaN; those stop
                // here.
                if (!std::isfinite(output.params.back()))
                {
                    error = "output parameter is not finite";
                    return false;
                }
            }
            const uint32_t sources = r.U32();
            if (sources > kMaxOutputSources || !r.Has(size_t(sources) * 4))
            {
                error = sources > kMaxOutputSources ? "too many output sources" : "package output cut short";
                return false;
            }
            for (uint32_t k = 0; k < sources; ++k)
                output.sources.push_back(r.U32());
        }
        if (output.generator >= kGeneratorCount || output.channel > 3)
        {
            error = "unknown output generator";
            return false;
        }
        if (!IsValidSide(output.width) || !IsValidSide(output.height))
        {
            error = "output size is not a power of two from 1 to 4096";
            return false;
        }
        // Inputs, outputs and shuffled outputs share one UID space, so a UID identifies a single
        // record across the package.
        if (output.uid == 0 || inputUIDs.count(output.uid) != 0 || !outputUIDs.insert(output.uid).second)
        {
            error = "duplicate or zero output UID";
            return false;
        }
        out.outputs.push_back(output);
    }
    for (uint32_t i = 0; i < shuffledCount; ++i)
    {
        if (!r.Has(kShuffledBytes))
        {
            error = "shuffled output cut short";
            return false;
        }
        ShuffledOutput s;
        s.uid = r.U32();
        s.formatCode = r.U32();
        // The descriptor is copied as raw memory, unlike the other fields, so its stored form
        // follows the struct's layout in this build. Changing ShuffleDescriptor changes the linked
        // format and kShuffledBytes with it.
        std::memcpy(&s.descriptor, r.data + r.at, sizeof(ShuffleDescriptor));
        r.at += sizeof(ShuffleDescriptor);
        if (s.uid == 0 || inputUIDs.count(s.uid) != 0 || !outputUIDs.insert(s.uid).second)
        {
            error = "duplicate or zero output UID";
            return false;
        }
        out.shuffled.push_back(s);
    }
    if (r.at != size)
    {
        error = "bytes after the package's last record";
        return false;
    }
    // References must name what they use, so generation never looks past the package.
    auto findInput = [&](uint32_t uid) -> const PackageInput* {
        for (const PackageInput& in : out.inputs)
            if (in.uid == uid)
                return &in;
        return nullptr;
    };
    // Runs after every record has been read, so an output may refer to one stored later in the
    // package.
    for (const PackageOutput& o : out.outputs)
    {
        if (o.colorInputUID != 0)
        {
            const PackageInput* in = findInput(o.colorInputUID);
            if (in == nullptr || !IsFloatType(in->type))
            {
                error = "colour input is not a float input of the package";
                return false;
            }
        }
        if (o.generator == kGeneratorImageInput)
        {
            const PackageInput* in = findInput(o.referenceUID);
            if (in == nullptr || in->type != 5)
            {
                error = "image output names no image input";
                return false;
            }
        }
        // A noise output may leave its seed reference at zero; an image output, checked above,
        // must name an input.
        if (o.generator == kGeneratorNoise && o.referenceUID != 0)
        {
            const PackageInput* in = findInput(o.referenceUID);
            if (in == nullptr || in->type != 4)
            {
                error = "noise seed names no integer input";
                return false;
            }
        }
        // Version 1 records carry no sources, so generators that need some are accepted only in
        // version 2 packages.
        if (o.sources.size() != GeneratorSourceCount(o.generator))
        {
            error = "output has the wrong number of sources for its generator";
            return false;
        }
        for (uint32_t uid : o.sources)
        {
            bool found = false;
            for (const PackageOutput& s : out.outputs)
                found = found || (s.uid == uid && s.uid != o.uid);
            if (!found)
            {
                error = "output source names no other output";
                return false;
            }
        }
        // Ten parameters make two stops and pass; seven, or none at all, are refused.
        if (o.generator == kGeneratorRamp && (o.params.empty() || o.params.size() % 5 != 0))
        {
            error = "colour ramp needs stops of five numbers";
            return false;
        }
        if (o.generator == kGeneratorChannel)
        {
            bool found = false;
            // The output referred to must not itself be a channel output, which rules out chains
            // of them as well as an output naming itself.
            for (const PackageOutput& s : out.outputs)
                found = found || (s.uid == o.referenceUID && s.generator != kGeneratorChannel);
            if (!found)
            {
                error = "channel output names no other output";
                return false;
            }
        }
    }
    for (const ShuffledOutput& s : out.shuffled)
    {
        if (s.descriptor.levelsSet > 1)
        {
            error = "bad shuffle descriptor";
            return false;
        }
        for (const ShuffleChannel& c : s.descriptor.channels)
        {
            bool found = false;
            // Only plain outputs are searched, so a shuffled output cannot be built from another
            // one. Every channel of the descriptor has to name a source, and zero never matches.
            for (const PackageOutput& o : out.outputs)
                found = found || o.uid == c.sourceUID;
            if (!found || c.sourceChannel < 0 || c.sourceChannel > 3)
            {
                error = "shuffle channel names no output";
                return false;
            }
        }
    }
    return true;
}

// ReadPackage demands exactly this many sources. A generator missing from the switch must have
// none, so a new one that takes sources needs a case here.
size_t GeneratorSourceCount(uint8_t generator)
{
    switch (generator)
    {
    case kGeneratorTurbulence: case kGeneratorLevels: case kGeneratorRamp: case kGeneratorNormalMap: return 1;
    case kGeneratorBlend: return 2;
    case kGeneratorMask: return 3;
    default: return 0;
    }
}

// Performs no validation; ReadPackage may refuse the result if the package breaks its rules. With
// linked false, the fixed flags and shuffled outputs are dropped.
std::vector<uint8_t> WritePackage(const Package& package, bool linked)
{
    std::vector<uint8_t> out;
    const char* magic = linked ? "ILNK" : "IPKG";
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(magic[i]));
    // The version applies to the whole package: one output with parameters or sources makes every
    // output write both counts, 8 more bytes even when its lists are empty. If none has any,
    // version 1 is written, even for a package that was read as version 2.
    bool extended = false;
    for (const PackageOutput& o : package.outputs)
        extended = extended || !o.params.empty() || !o.sources.empty();
    PutU32(out, extended ? kVersionWithParams : kVersion);
    PutU32(out, uint32_t(package.inputs.size()));
    PutU32(out, uint32_t(package.outputs.size()));
    if (linked)
    {
        PutU32(out, uint32_t(package.shuffled.size()));
        PutU32(out, 0);
    }
    for (const PackageInput& in : package.inputs)
    {
        PutU32(out, in.uid);
        PutU32(out, in.type);
        for (uint32_t v : in.value)
            PutU32(out, v);
        if (linked)
            PutU32(out, in.fixed ? 1 : 0);
    }
    for (const PackageOutput& o : package.outputs)
    {
        PutU32(out, o.uid);
        PutU16(out, o.width);
        PutU16(out, o.height);
        out.push_back(o.generator);
        out.push_back(o.channel);
        PutU16(out, 0);
        PutU32(out, o.colorA);
        PutU32(out, o.colorB);
        PutU32(out, o.referenceUID);
        PutU32(out, o.colorInputUID);
        PutU32(out, uint32_t(o.alteringInputs.size()));
        for (uint32_t uid : o.alteringInputs)
            PutU32(out, uid);
        if (extended)
        {
            PutU32(out, uint32_t(o.params.size()));
            for (float v : o.params)
                PutU32(out, FloatToBits(v));
            PutU32(out, uint32_t(o.sources.size()));
            for (uint32_t uid : o.sources)
                PutU32(out, uid);
        }
    }
    if (linked)
        for (const ShuffledOutput& s : package.shuffled)
        {
            PutU32(out, s.uid);
            PutU32(out, s.formatCode);
            uint8_t d[sizeof(ShuffleDescriptor)];
            std::memcpy(d, &s.descriptor, sizeof d);
            for (uint8_t byte : d)
                out.push_back(byte);
        }
    return out;
}
} // namespace prockit

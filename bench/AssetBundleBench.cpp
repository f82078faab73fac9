// An asset bundle made from a ~32 MB (decoded) LZMA web archive in memory, from the request to the
// bundle being ready (the web stream's decoding thread, the loading thread's wait, the main thread's
// extraction), against liblzma's raw decoder decoding the same LZMA stream into one buffer. The
// ratio of the two times is printed at the end: the cost of the whole path over decoding alone.
#include "bench/BenchRatio.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/AssetBundleCreateRequest.h"
#include "Runtime/Misc/AssetBundleUtility.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/WebArchive.h"
#include "Tools/databuilder/DataBuilder.h"

#include <benchmark/benchmark.h>
#include <lzma.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace
{
const size_t kDecodedTextSize = 32u << 20;

// Words of a small vocabulary in random order: text that LZMA codes to about a third.
std::string WordText(size_t size)
{
    static const char* const kWords[] = {"crate", "barrel", "torch", "stone", "gate", "river", "tower", "field", "north", "ember",
                                         "lantern", "shield", "quiet", "harbour", "copper", "meadow"};
    // The fixed seed gives the same text, and so the same archive, on each run.
    std::mt19937 random(7);
    std::string text;
    // The last word may overshoot the size by a few bytes. The longest word has 7 letters and the
    // separator at most 2, so 16 spare bytes are enough to avoid a reallocation.
    text.reserve(size + 16);
    while (text.size() < size)
    {
        text += kWords[random() % 16];
        text += (random() % 9 == 0) ? ". " : " ";
    }
    text.resize(size);
    return text;
}

// Builds the archive once for both benchmarks, which then decode identical bytes. The text goes
// into the JSON description unescaped; that works because the vocabulary yields only letters,
// spaces and full stops. A new word with a quote or backslash would break the description.
struct Fixture
{
    std::vector<UInt8> archive;
    WebArchiveHeader header;
    UInt32 decodedSize = 0;

    Fixture()
    {
        databuilder::StartObjectModel(nullptr);
        const std::string description = R"({"files": [
            {"path": "CAB-bench", "objects": [
              {"class": "AssetBundle", "local": 1, "fields": {"m_Name": "bench", "m_PreloadTable": [2],
                "m_Container": [["text", {"preloadIndex": 0, "preloadSize": 1, "asset": 2}]]}},
              {"class": "TextAsset", "local": 2, "fields": {"m_Name": "Text", "m_Script": ")" +
                                        WordText(kDecodedTextSize) + R"("}}]}],
          "archives": [{"path": "bench.ilvarweb", "lzmaPreset": 1, "files": ["CAB-bench"]}]})";
        std::vector<databuilder::BuiltFile> files;
        std::string error;
        if (!databuilder::BuildFiles(description, "", files, error) || files.size() != 1)
        {
            std::fprintf(stderr, "the bench archive could not be built: %s\n", error.c_str());
            return;
        }
        archive = std::move(files[0].bytes);
        ParseWebArchiveHeader(header, archive.data(), archive.data() + archive.size());
        // An LZMA stream header has 5 property bytes followed by the decoded size, low byte first.
        // Only the low four bytes of the size are read, which is enough below 4 GiB. The bytes 0,
        // 0, 0, 2 give 2 << 24 = 33,554,432.
        const UInt8* size = archive.data() + header.headerSize + 5;
        decodedSize = UInt32(size[0]) | (UInt32(size[1]) << 8) | (UInt32(size[2]) << 16) | (UInt32(size[3]) << 24);
    }
};

Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

void BM_LiblzmaDecodesTheStream(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    // Allocated before the timed loop, so the floor measures decoding into a ready buffer.
    std::vector<UInt8> output(fixture.decodedSize);
    const UInt8* stream = fixture.archive.data() + fixture.header.headerSize;
    const size_t streamSize = fixture.archive.size() - fixture.header.headerSize;
    for (auto _ : state)
    {
        // The raw decoder needs a filter chain closed by LZMA_VLI_UNKNOWN. The options pointer
        // starts null and is filled from the 5 property bytes.
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
        lzma_stream decoder = LZMA_STREAM_INIT;
        if (lzma_properties_decode(&filters[0], nullptr, stream, 5) != LZMA_OK || lzma_raw_decoder(&decoder, filters) != LZMA_OK)
        {
            state.SkipWithError("liblzma refused the stream");
            break;
        }
        // The raw decoder does not parse a header, so input starts behind it.
        decoder.next_in = stream + kLzmaStreamHeaderSize;
        decoder.avail_in = streamSize - kLzmaStreamHeaderSize;
        decoder.next_out = output.data();
        decoder.avail_out = output.size();
        lzma_ret result = LZMA_OK;
        // Stops when the output is full, so the stream needs no end marker. It also stops when the
        // input runs out or liblzma returns anything but LZMA_OK.
        while (result == LZMA_OK && decoder.avail_out > 0 && decoder.avail_in > 0)
            result = lzma_code(&decoder, LZMA_RUN);
        lzma_end(&decoder);
        // lzma_properties_decode allocated the options with malloc, as no allocator was passed,
        // and lzma_end does not release them.
        free(filters[0].options);
        // Space left in the output means that fewer bytes were decoded than the header announced,
        // so the time would not be comparable.
        if (decoder.avail_out != 0)
            state.SkipWithError("the stream decoded short");
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture.decodedSize));
}

void BM_CreateFromMemoryToBundleReady(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    PathNamePersistentManager manager(2);
    for (auto _ : state)
    {
        AssetBundleCreateRequest* request = new AssetBundleCreateRequest(fixture.archive.data(), fixture.archive.size());
        // Runs the pending load to its end on this thread, so the bundle can be asked for on the
        // next line.
        GetPreloadManager().FinishAllOperations();
        AssetBundle* bundle = request->GetAssetBundle();
        // Timing stops once the bundle is in hand; unloading it and releasing the request are not
        // part of the measured path.
        state.PauseTiming();
        if (bundle == nullptr)
            state.SkipWithError("no bundle");
        else
            UnloadAssetBundle(*bundle, true);
        // The request is released after the bundle is dealt with, whether or not there was one.
        request->Release();
        state.ResumeTiming();
    }
    // Counts decoded bytes, as the liblzma benchmark does, so the two throughput figures can be
    // compared.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture.decodedSize));
    state.counters["archive_MB"] = double(fixture.archive.size()) / double(1 << 20);
}
} // namespace

// One iteration per repetition is enough, since each decodes about 32 MB.
BENCHMARK(BM_LiblzmaDecodesTheStream)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_CreateFromMemoryToBundleReady)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double floor = reporter.Time("BM_LiblzmaDecodesTheStream");
    const double bundle = reporter.Time("BM_CreateFromMemoryToBundleReady");
    // The division is made only when both times are positive.
    if (floor > 0.0 && bundle > 0.0)
        std::printf("bundle ready / liblzma decode time ratio: %.2f\n", bundle / floor);
    benchmark::Shutdown();
    return 0;
}

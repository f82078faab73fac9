// The compressed decoders of the kit over their libraries: Ogg Vorbis (libvorbisfile), MPEG audio
// layers 1-3 (libmpg123) and tracker modules (libxmp). Each decodes a whole image in memory into
// interleaved floats; every decoder bounds what it produces, so no input can make it allocate more
// than kMaxDecodedSamples samples.
#include "AudioKit.h"
#include "AudioKitEffects.h"
#include "Platform/AudioKit/DecoderLibraries.h"

#include <algorithm>
#include <cstring>

namespace
{
// Ten minutes of 48 kHz stereo (230 MB of floats): a longer image is cut there.
constexpr size_t kMaxDecodedSamples = size_t(48000) * 600 * 2;

// A read position over bytes the caller owns, standing in for a file in the libraries' callbacks.
// The position stays within 0 and size, so size - at cannot wrap.
struct MemoryFile
{
    const unsigned char* data;
    size_t size;
    size_t at;
};

size_t MemoryRead(void* out, size_t size, size_t count, void* source)
{
    MemoryFile& file = *static_cast<MemoryFile*>(source);
    if (size == 0)
        return 0;
    // Gives whole items, as fread does: with 10 bytes left and items of 4, it copies 2 items and
    // moves on by 8 bytes.
    const size_t items = std::min(count, (file.size - file.at) / size);
    std::memcpy(out, file.data + file.at, items * size);
    file.at += items * size;
    return items;
}

// Works like fseek: 0 on success, and -1 with the position unchanged when the target lies outside
// the image.
int MemorySeek(void* source, ogg_int64_t offset, int whence)
{
    MemoryFile& file = *static_cast<MemoryFile*>(source);
    const ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? ogg_int64_t(file.at) : ogg_int64_t(file.size);
    const ogg_int64_t target = base + offset;
    // The end itself is a valid target, since a library may seek there to learn the length.
    if (target < 0 || target > ogg_int64_t(file.size))
        return -1;
    file.at = size_t(target);
    return 0;
}

long MemoryTell(void* source) { return long(static_cast<MemoryFile*>(source)->at); }

// Bounds the header's values before they are used: the rate then fits an int, and the channel
// count can be divided by and multiplied with.
bool ValidShape(long rate, int channels) { return rate >= 1 && rate <= 1000000 && channels >= 1 && channels <= 16; }

// A decoder handle that gives floats at the stream's own rate and channel count, quietly; null
// when the library has no memory for one.
mpg123_handle* NewFloatMpegHandle(const Mpg123Functions& mpg)
{
    int error = MPG123_OK;
    mpg123_handle* handle = mpg.create(nullptr, &error);
    if (handle == nullptr)
        return nullptr;
    mpg.param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Clears the accepted output formats, then the loop allows float in mono and stereo for each
    // rate the library lists. Without this the library could pick another encoding, and the
    // callers read the output as floats.
    mpg.format_none(handle);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg.rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg.format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    return handle;
}
} // namespace

int AudioKitDecodeOggVorbis(const void* data, size_t size, AudioKitPCM& out)
{
    // Emptied first, so that every early refusal leaves no samples of an earlier sound behind.
    out = AudioKitPCM();
    if (data == nullptr)
        return kAudioKitFormat;
    const VorbisFileFunctions* ov = VorbisFileLibrary();
    if (ov == nullptr)
        return kAudioKitFormat;
    MemoryFile file = {static_cast<const unsigned char*>(data), size, 0};
    // The null entry is the close callback: the bytes belong to the caller and there is nothing to
    // close.
    ov_callbacks callbacks = {&MemoryRead, &MemorySeek, nullptr, &MemoryTell};
    OggVorbis_File vorbis;
    // From here on a successful open is matched by the clear call at the end, whatever the result;
    // a failed one returns without it.
    if (ov->open_callbacks(&file, &vorbis, nullptr, 0, callbacks) != 0)
        return kAudioKitFormat;
    int result = kAudioKitOK;
    const vorbis_info* info = ov->info(&vorbis, -1);
    if (info == nullptr || !ValidShape(info->rate, info->channels))
        result = kAudioKitFormat;
    else
    {
        out.frequency = int(info->rate);
        out.channels = info->channels;
        out.bitsPerSample = 16;
        out.format = kAudioKitFormatPCM16;
        int section = 0;
        for (;;)
        {
            float** channels = nullptr;
            const long frames = ov->read_float(&vorbis, &channels, 4096, &section);
            // A hole is a gap in the data, not its end; the next read goes on behind it.
            if (frames == OV_HOLE)
                continue;
            if (frames < 0)
            {
                result = out.samples.empty() ? kAudioKitFormat : kAudioKitOK; // keep what decoded before the damage
                break;
            }
            if (frames == 0)
                break;
            // A chained stream may change its shape; the first section's shape is the sound's.
            const vorbis_info* now = ov->info(&vorbis, -1);
            // Tested before anything is appended, so the total stays within the limit. A block
            // that would pass it is dropped whole, and the sound ends there with success.
            if (now == nullptr || now->channels != out.channels || out.samples.size() + size_t(frames) * size_t(out.channels) > kMaxDecodedSamples)
                break;
            // The library gives one array per channel; the samples are woven into frames, so
            // stereo comes out as L0 R0 L1 R1.
            for (long f = 0; f < frames; ++f)
                for (int c = 0; c < out.channels; ++c)
                    out.samples.push_back(channels[c][f]);
        }
        // Headers without a single decoded frame count as an unsupported file, not as an empty
        // sound.
        if (out.samples.empty())
            result = kAudioKitFormat;
    }
    ov->clear(&vorbis);
    // A refused sound leaves no half-filled shape or samples with the caller.
    if (result != kAudioKitOK)
        out = AudioKitPCM();
    return result;
}

int AudioKitDecodeMpeg(const void* data, size_t size, AudioKitPCM& out)
{
    out = AudioKitPCM();
    const Mpg123Functions* mpg = Mpg123Library();
    if (data == nullptr || size == 0 || mpg == nullptr)
        return kAudioKitFormat;
    mpg123_handle* handle = NewFloatMpegHandle(*mpg);
    if (handle == nullptr)
        return kAudioKitMemory;
    // Starts as a refusal and changes only once samples have been decoded, so each failing step
    // below can simply fall through to the clean-up.
    int result = kAudioKitFormat;
    MemoryFile file = {static_cast<const unsigned char*>(data), size, 0};
    // Read from memory with a known end, so the last frames and the gapless trim are complete.
    auto read = [](void* source, void* out, size_t count) -> mpg123_ssize_t { return mpg123_ssize_t(MemoryRead(out, 1, count, source)); };
    // MPEG seeking expects the new position, while MemorySeek answers 0 or -1, so the result is
    // translated here.
    auto seek = [](void* source, off_t offset, int whence) -> off_t {
        MemoryFile& memory = *static_cast<MemoryFile*>(source);
        return MemorySeek(source, ogg_int64_t(offset), whence) == 0 ? off_t(memory.at) : off_t(-1);
    };
    // The callbacks have to be in place before open_handle, which starts to use them with &file as
    // their source. That object must live until the handle is closed.
    if (mpg->replace_reader_handle(handle, read, seek, nullptr) == MPG123_OK && mpg->open_handle(handle, &file) == MPG123_OK)
    {
        long rate = 0;
        int channels = 0, encoding = 0;
        if (mpg->getformat(handle, &rate, &channels, &encoding) == MPG123_OK && ValidShape(rate, channels))
        {
            out.frequency = int(rate);
            out.channels = channels;
            std::vector<float> block(8192);
            for (;;)
            {
                size_t done = 0;
                // Sizes here are in bytes: the block of 8192 floats is offered as 32768 bytes, and
                // done is turned back into samples below.
                const int status = mpg->read(handle, block.data(), block.size() * sizeof(float), &done);
                const size_t samples = done / sizeof(float);
                if (out.samples.size() + samples > kMaxDecodedSamples)
                    break;
                // Appended before the status is looked at, because the read that reports the end
                // can still carry samples.
                out.samples.insert(out.samples.end(), block.begin(), block.begin() + std::ptrdiff_t(samples));
                // A new format mid-stream ends the sound: its shape is the first one's.
                if (status != MPG123_OK)
                    break;
            }
            // Cuts an unfinished last frame: 4097 samples in stereo become 4096. ValidShape has
            // made sure that channels is not zero.
            out.samples.resize(out.samples.size() - out.samples.size() % size_t(out.channels));
            out.bitsPerSample = 16;
            out.format = kAudioKitFormatPCM16;
            result = out.samples.empty() ? kAudioKitFormat : kAudioKitOK;
        }
        mpg->close(handle);
    }
    mpg->destroy(handle);
    if (result != kAudioKitOK)
        out = AudioKitPCM();
    return result;
}

int AudioKitDecodeTracker(const void* data, size_t size, AudioKitPCM& out, int* type)
{
    out = AudioKitPCM();
    // The 1 GiB limit keeps the size within a long, which the library's calls take, even where a
    // long has 32 bits.
    if (data == nullptr || size == 0 || size > size_t(1) << 30)
        return kAudioKitFormat;
    const XmpFunctions* xmp = XmpLibrary();
    if (xmp == nullptr)
        return kAudioKitFormat;
    xmp_test_info test;
    // Tells whether the image is a module at all before a context is made. Its type text is kept
    // for the end of the function.
    if (xmp->test_module_from_memory(data, long(size), &test) != 0)
        return kAudioKitFormat;
    xmp_context context = xmp->create_context();
    if (context == nullptr)
        return kAudioKitMemory;
    int result = kAudioKitFormat;
    constexpr int kRate = AudioKitSystem::kDefaultSampleRate;
    // Each step that succeeds is undone by its own call in reverse order: end_player,
    // release_module, then free_context.
    if (xmp->load_module_from_memory(context, data, long(size)) == 0)
    {
        // Format 0 asks for the library's default, signed 16-bit stereo, which is why the channel
        // count is 2 and the buffer is read as int16_t.
        if (xmp->start_player(context, kRate, 0) == 0)
        {
            out.frequency = kRate;
            out.channels = 2;
            out.bitsPerSample = 16;
            out.format = kAudioKitFormatPCM16;
            xmp_frame_info frame;
            // One pass through the song: the player counts a loop when it comes back to the start.
            while (xmp->play_frame(context) == 0)
            {
                xmp->get_frame_info(context, &frame);
                // Leaves before this frame's samples are taken, since they already belong to the
                // second pass.
                if (frame.loop_count > 0)
                    break;
                // The buffer size is in bytes, so 3528 bytes hold 1764 samples, or 882 stereo
                // frames.
                const size_t samples = size_t(std::max(0, frame.buffer_size)) / sizeof(int16_t);
                if (out.samples.size() + samples > kMaxDecodedSamples)
                    break;
                const int16_t* pcm = static_cast<const int16_t*>(frame.buffer);
                // Dividing by 32768 maps -32768 to -1.0 and 16384 to 0.5.
                for (size_t i = 0; i < samples; ++i)
                    out.samples.push_back(float(pcm[i]) / 32768.0f);
            }
            xmp->end_player(context);
            // Clearing the lowest bit leaves whole stereo frames: 7 samples become 6.
            out.samples.resize(out.samples.size() & ~size_t(1));
            result = out.samples.empty() ? kAudioKitFormat : kAudioKitOK;
        }
        xmp->release_module(context);
    }
    xmp->free_context(context);
    if (result != kAudioKitOK)
    {
        out = AudioKitPCM();
        return result;
    }
    if (type != nullptr)
    {
        // The type is found by words inside the library's description. A module that matches none
        // of them is reported as MOD.
        const std::string format = test.type;
        if (format.find("Impulse") != std::string::npos)
            *type = kAudioKitTypeIT;
        else if (format.find("Scream Tracker 3") != std::string::npos)
            *type = kAudioKitTypeS3M;
        else if (format.find("Fast Tracker") != std::string::npos || format.find("FastTracker") != std::string::npos)
            *type = kAudioKitTypeXM;
        else
            *type = kAudioKitTypeMOD;
    }
    return kAudioKitOK;
}

namespace
{
// MPEG audio fed as it arrives (libmpg123's feed mode), decoded to floats.
class MpegStreamDecoder : public AudioKitStreamDecoder
{
public:
    // A constructor has no result to return, so each failure leaves m_Handle null, and Feed then
    // refuses the data.
    MpegStreamDecoder() : m_Mpg(Mpg123Library())
    {
        if (m_Mpg == nullptr)
            return;
        m_Handle = NewFloatMpegHandle(*m_Mpg);
        if (m_Handle == nullptr)
            return;
        if (m_Mpg->open_feed(m_Handle) != MPG123_OK)
        {
            // Freed here because the destructor skips a null handle.
            m_Mpg->destroy(m_Handle);
            m_Handle = nullptr;
        }
    }
    ~MpegStreamDecoder() override
    {
        if (m_Handle != nullptr)
            m_Mpg->destroy(m_Handle);
    }
    // Success does not mean that samples are ready: with too few bytes for a frame, channels stays
    // 0 and the caller feeds on.
    int Feed(const unsigned char* data, size_t size) override
    {
        if (m_Handle == nullptr)
            return kAudioKitFormat;
        if (size > 0 && m_Mpg->feed(m_Handle, data, size) != MPG123_OK)
            return kAudioKitFormat;
        // Decodes at once all that the new bytes complete, moving it into the queue that Take
        // reads.
        Drain();
        return kAudioKitOK;
    }

private:
    // Reads until the library has nothing more to give. Running out of input is the normal end:
    // the status is then not MPG123_OK, and the rest waits for the next Feed.
    void Drain()
    {
        float block[4096];
        for (;;)
        {
            size_t done = 0;
            const int status = m_Mpg->read(m_Handle, block, sizeof(block), &done);
            if (status == MPG123_NEW_FORMAT)
            {
                long rate = 0;
                int count = 0, encoding = 0;
                // The first format is the stream's; a later change is not followed.
                if (channels == 0 && m_Mpg->getformat(m_Handle, &rate, &count, &encoding) == MPG123_OK && ValidShape(rate, count))
                {
                    frequency = int(rate);
                    channels = count;
                }
                // The format notice is not the end of the data, so reading goes on for the samples
                // behind it.
                continue;
            }
            // Without an accepted shape the samples could not be split into frames, so they are
            // not queued.
            if (channels != 0 && done > 0)
                Queue(block, done / sizeof(float));
            // Checked after queueing, as the last read can bring samples along with its status.
            // Stopping on an empty read keeps the loop from spinning.
            if (status != MPG123_OK || done == 0)
                break;
        }
    }
    // The library's shared function table, not owned here. It is non-null whenever m_Handle is.
    const Mpg123Functions* const m_Mpg;
    mpg123_handle* m_Handle = nullptr;
};
} // namespace

std::unique_ptr<AudioKitStreamDecoder> CreateAudioKitMpegStreamDecoder() { return std::make_unique<MpegStreamDecoder>(); }

// DEPS: ilvar_audiokit
// Arbitrary bytes to every decoder of the audio kit (WAV, Ogg Vorbis, MPEG audio, tracker modules);
// the first byte picks the decoder, the rest is the image. A decoded image is also played through
// the mixer. The stream decoders (WAV, MPEG audio) are fed the same bytes in uneven pieces.
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/AudioKitEffects.h"

#include <algorithm>
#include <vector>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const int kTypes[] = {kAudioKitTypeWAV, kAudioKitTypeOGGVORBIS, kAudioKitTypeMPEG, kAudioKitTypeMOD, kAudioKitTypeUnknown};
    const int type = kTypes[data[0] % 5];
    if (std::unique_ptr<AudioKitStreamDecoder> decoder = CreateAudioKitStreamDecoder(type))
    {
        std::vector<float> frames(4096 * 16);
        for (size_t at = 1, piece = 1; at < size; at += piece, piece = piece * 3 % 997 + 1)
        {
            const size_t n = std::min(piece, size - at);
            if (decoder->Feed(data + at, n) != kAudioKitOK)
                break;
            while (decoder->Take(frames.data(), 4096) > 0)
            {
            }
        }
    }
    static AudioKitSystem* system = [] {
        auto* s = new AudioKitSystem();
        s->Init(4);
        return s;
    }();
    AudioKitCreateInfo info;
    info.length = unsigned(size - 1);
    info.suggestedType = type;
    AudioKitSound* sound = nullptr;
    if (system->CreateSound(data + 1, kAudioKitModeOpenMemory | kAudioKitModeLoopNormal, &info, &sound) == kAudioKitOK)
    {
        AudioKitChannelHandle channel;
        system->PlaySound(sound, false, &channel);
        system->SetPitch(channel, 3.7f);
        system->Step(512);
        system->ReleaseSound(sound);
    }
    return 0;
}

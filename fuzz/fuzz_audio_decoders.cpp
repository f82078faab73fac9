// DEPS: ilvar_audiokit
// Arbitrary bytes to every decoder of the audio kit (WAV, Ogg Vorbis, MPEG audio, tracker modules);
// the first byte picks the decoder, the rest is the image. A decoded image is also played through
// the mixer.
#include "Platform/AudioKit/AudioKit.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const int kTypes[] = {kAudioKitTypeWAV, kAudioKitTypeOGGVORBIS, kAudioKitTypeMPEG, kAudioKitTypeMOD, kAudioKitTypeUnknown};
    const int type = kTypes[data[0] % 5];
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

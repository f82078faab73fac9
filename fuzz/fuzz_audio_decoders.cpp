// DEPS: ilvar_audiokit
// Arbitrary bytes to every decoder of the audio kit; a decoded image is also played through the mixer.
#include "Platform/AudioKit/AudioKit.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AudioKitPCM pcm;
    if (AudioKitDecodeWav(data, size, pcm) != kAudioKitOK)
        return 0;
    static AudioKitSystem* system = [] {
        auto* s = new AudioKitSystem();
        s->Init(4);
        return s;
    }();
    AudioKitSound* sound = nullptr;
    if (system->CreateSoundFromMemory(data, size, kAudioKitModeLoopNormal, &sound) == kAudioKitOK)
    {
        AudioKitChannelHandle channel;
        system->PlaySound(sound, false, &channel);
        system->SetPitch(channel, 3.7f);
        system->Step(512);
        system->ReleaseSound(sound);
    }
    return 0;
}

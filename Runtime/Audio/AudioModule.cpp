/*
 * Registers the audio classes in one call and ties the player's frame, fixed-step and pause hooks
 * to the audio manager. The hooks hold no state: each looks the manager up when it runs, so they
 * may be installed before a manager exists and do nothing while there is none.
 */
#include "Runtime/Audio/AudioModule.h"

#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Audio/AudioScriptHooks.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Misc/PlayerServices.h"

#include <string>

void RegisterAudioClasses()
{
    RegisterClass_AudioManager();
    RegisterClass_AudioBehaviour();
    RegisterClass_AudioListener();
    RegisterClass_AudioSource();
    RegisterClass_AudioClip();
    RegisterClass_AudioFilter();
    RegisterClass_AudioLowPassFilter();
    RegisterClass_AudioHighPassFilter();
    RegisterClass_AudioEchoFilter();
    RegisterClass_AudioDistortionFilter();
    RegisterClass_AudioChorusFilter();
    RegisterClass_AudioReverbFilter();
    RegisterClass_AudioReverbZone();
    InstallAudioScriptFilterHooks();
}

void InstallAudioPlayerServices()
{
    // Works on a local copy: entries of the table that audio does not set keep their values, and
    // the new ones take effect at the SetPlayerServices call below.
    PlayerServices services = GetPlayerServices();
    services.audioUpdate = [] {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->Update();
    };
    services.audioFixedUpdate = [] {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->FixedUpdate();
    };
    services.setAudioPaused = [](bool paused) {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->SetPause(paused);
    };
    // The kit decodes Ogg Vorbis from memory, so downloads can become "ogg" clips.
    services.canStreamAudioType = [](const char* type) { return type != nullptr && std::string(type) == "ogg"; };
    SetPlayerServices(services);
}

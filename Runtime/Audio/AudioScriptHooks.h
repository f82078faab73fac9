#pragma once
// What the audio components ask of the scripting side: the unit of a script component that filters
// audio (OnAudioFilterRead). The scripting side installs the hooks; without them no script
// component gives a unit. Main thread only.

#include "Platform/AudioKit/AudioKit.h"

class Component;

struct AudioScriptHooks
{
    // The script component's filter unit, made when missing in create mode; null when it has none.
    AudioKitDSP* (*scriptFilterUnit)(Component& behaviour, bool create) = nullptr;
    // Releases the unit (waiting for the mixer); a later request makes a new one.
    void (*releaseScriptFilter)(Component& behaviour) = nullptr;
};
void SetAudioScriptHooks(const AudioScriptHooks* hooks);

AudioKitDSP* GetScriptFilterUnit(Component& behaviour, bool create);
void ReleaseScriptFilterUnit(Component& behaviour);

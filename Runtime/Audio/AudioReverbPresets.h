#pragma once
// The 27 built-in reverb presets (Off, Generic, … Psychotic) in the kit's reverb record layout,
// shared by reverb zones and the reverb filter.

#include "Platform/AudioKit/AudioKit.h"

constexpr int kAudioReverbPresetCount = 27;
constexpr int kAudioReverbPresetUser = 27;
// The record of a preset 0-26.
const AudioKitReverbProperties& GetAudioReverbPreset(int preset);

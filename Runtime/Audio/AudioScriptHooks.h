#pragma once
// Audio's ties to the scripting runtime: the units of script components that filter audio
// (OnAudioFilterRead, on the mixer thread), the pair of pinned float arrays through which blocks of
// samples reach scripts (ScriptAudioBuffers), and the PCM callbacks of clips that scripts fill.

#include "Platform/AudioKit/AudioKit.h"

#include <cstddef>

class Component;
class MonoBehaviour;

// The script component's filter unit, made when missing in create mode (the script has
// OnAudioFilterRead and its game object is active); null when it has none. Main thread.
AudioKitDSP* GetScriptFilterUnit(Component& behaviour, bool create);
// Releases the unit, waiting for the mixer; a later request sets up a new one. Main thread.
void ReleaseScriptFilterUnit(Component& behaviour);
// The bypass of an existing unit. Main thread.
void SetScriptFilterBypass(Component& behaviour, bool bypass);
class AudioSource;
// Tells the script filter of a unit that a source plays it (null: none does).
void SetScriptFilterPlayingSource(AudioKitDSP* unit, AudioSource* source);
// Installs the script component's filter hooks (the object model's side). Once, at registration.
void InstallAudioScriptFilterHooks();

// The two arrays, asked for when the sound system starts (reader and filter capacities in floats)
// and freed when it stops. They are made at once when a scripting manager exists, else by
// EnsureScriptAudioBuffers once one does (a script filter's unit or a script clip made, which
// needs one). Main thread.
void CreateScriptAudioBuffers(size_t readerCapacity, size_t filterCapacity);
void EnsureScriptAudioBuffers();
void DestroyScriptAudioBuffers();

// The script clip callbacks (the kit's PCM read and set-position): they call the clip's managed
// InvokePCMReaderCallback_Internal / InvokePCMSetPositionCallback_Internal on the kit's thread.
int ScriptClipPCMRead(AudioKitSound* sound, void* data, unsigned length);
int ScriptClipPCMSetPosition(AudioKitSound* sound, int subsound, unsigned position, int unit);

#pragma once
// The abstract base of audio sources and listeners (class 180): a behaviour whose update lists are
// the audio manager's, and whose Update and FixedUpdate only the manager calls. Main thread only.

#include "Runtime/BaseClasses/Behaviour.h"

class AudioBehaviour : public Behaviour
{
    REGISTER_DERIVED_CLASS(AudioBehaviour, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioBehaviour(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
};

int RegisterClass_AudioBehaviour();

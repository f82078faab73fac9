#pragma once
// Managers of the manager table whose subsystems are not part of the engine yet. Each is the class
// under its own name, ID and base, with no serialized fields of its own, so that a main data file
// or a level holding one loads and the slot is filled; the frame hooks they inherit do nothing.
// A subsystem that lands replaces its stand-in here (and in the engine's class list).

#include "Runtime/BaseClasses/GameManager.h"

#define ILVAR_MANAGER_STAND_IN(NAME, BASE)                                             \
    class NAME : public BASE                                                          \
    {                                                                                 \
        REGISTER_DERIVED_CLASS(NAME, BASE)                                            \
        DECLARE_OBJECT_SERIALIZE()                                                    \
    public:                                                                           \
        NAME(MemLabelIdentifier label, ObjectCreationMode mode) : BASE(label, mode) {} \
    };                                                                                \
    int RegisterClass_##NAME();

// Global managers (the network manager of slot 14 and the master-server client of slot 15 are the network area's, the navigation layers of slot 16 are the navigation area's, the
// animation manager of slot 8 the animation area's, the render manager of slot 6 the camera area's,
// the audio manager of slot 3 the audio area's).
// The per-scene managers are the areas' own: the navigation settings of slot 21 the navigation
// area's; the scene settings of slot 17, the render settings of slot 18, the halo manager of slot 19
// and the lightmap settings of slot 20 the camera area's.

#undef ILVAR_MANAGER_STAND_IN

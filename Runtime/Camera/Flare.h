#pragma once
// The lens-flare asset (class 121) as lights reference it. Its elements and texture come with the
// flare renderer; until then the class holds only its name, so that references to it load.

#include "Runtime/BaseClasses/NamedObject.h"

class Flare : public NamedObject
{
    REGISTER_DERIVED_CLASS(Flare, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Flare(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
};

int RegisterClass_Flare();

#pragma once
// The layer between Object and the scene and asset classes (class 18). No fields of its own.

#include "Runtime/BaseClasses/Object.h"

class EditorExtension : public Object
{
    REGISTER_DERIVED_CLASS(EditorExtension, Object)
    DECLARE_OBJECT_SERIALIZE()
public:
    EditorExtension(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}

    // A game object that answers true counts as inactive. No class of the engine answers true.
    virtual bool ExcludedFromActivation() const { return false; }
};

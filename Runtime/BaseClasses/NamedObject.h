#pragma once
// The base of assets (class 130, abstract): a name that is serialized with the object.

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/SharedNameString.h"

class NamedObject : public EditorExtension
{
    REGISTER_DERIVED_CLASS(NamedObject, EditorExtension)
    DECLARE_OBJECT_SERIALIZE()
public:
    NamedObject(MemLabelIdentifier label, ObjectCreationMode mode) : EditorExtension(label, mode) {}

    const char* GetName() const override { return m_Name.c_str(); }
    // Nothing when the text equals the current name; otherwise a copy under the object's label.
    void SetName(const char* name) override;

private:
    SharedNameString m_Name;
};

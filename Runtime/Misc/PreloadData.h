#pragma once
// The list of assets a level needs before its own objects are read (class 150): the object at local
// ID 1 of a level's shared-assets file. The level loader reads it on the loading thread and then
// reads the listed assets, in order, before the level.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"

#include <vector>

class PreloadData : public NamedObject
{
    REGISTER_DERIVED_CLASS(PreloadData, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    PreloadData(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    // Asset unloading does not follow its references: the listed assets are not kept alive by it.
    bool IsExcludedFromDependencyTracking() const override { return true; }

    std::vector<PPtr<Object>> m_Assets;
};

int RegisterClass_PreloadData();

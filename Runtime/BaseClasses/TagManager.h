#pragma once
// Tags and layers: the names behind game objects' tag numbers and layer indices, held process-wide
// and loaded from the TagManager global manager (class 78, manager slot 2). Main thread only.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/LayerCount.h"

#include <string>

enum
{
    kUntagged = 0,
    kRespawnTag = 1,
    kFinishTag = 2,
    kEditorOnlyTag = 3,
    kMainCameraTag = 5,
    kPlayerTag = 6,
    kGameControllerTag = 7,
    // Tags of the game's own list are numbered from here; a written list holds those up to
    // kLastUserTag.
    kFirstUserTag = 20000,
    kLastUserTag = 30000,
    kDefaultLayer = 0,
    // Layers 0..7 are the engine's; a file's names for them are ignored.
    kFirstUserLayer = 8,
};

class TagManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(TagManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    TagManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

    bool IsExcludedFromDependencyTracking() const override { return true; }
};

// The TagManager in manager slot 2, or null.
TagManager* GetTagManagerPtr();

// Clears the tag and layer names, then enters the built-in ones.
void RegisterDefaultTagsAndLayers();
// A duplicate name or number is logged and the first registration stays.
void RegisterDefaultTag(int number, const std::string& name);
// index 0..31 ("Layer index out of bounds" otherwise). A duplicate is logged; the first stays.
void RegisterDefaultLayer(int index, const std::string& name);

// -1 when not registered.
int StringToTag(const std::string& name);
// The empty string when not registered.
const std::string& TagToString(UInt32 number);
// -1 when not registered.
int StringToLayer(const std::string& name);
// The name of layer 0..31 (possibly empty); "Layer index out of bounds" and the empty string otherwise.
const std::string& LayerToString(UInt32 index);
inline int GetDefaultLayer() { return kDefaultLayer; }

// The runtime's static clean-up: forgets every tag and layer name.
void CleanupTagsAndLayers();

#pragma once
// Per-area singletons ("managers"). Global managers live for the whole run and are loaded from the
// main data file; level managers belong to the loaded scene. Every manager sits in one slot of the
// manager table (ManagerContext.h); the frame loop calls the hooks below on the managers of fixed
// slots. Main thread only.

#include "Runtime/BaseClasses/Object.h"

// Class 9, abstract.
class GameManager : public Object
{
    REGISTER_DERIVED_CLASS(GameManager, Object)
public:
    GameManager(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
    // Clears every slot of the manager table that holds this manager.
    ~GameManager() override;

    // The frame loop's hooks, in this order; all empty here.
    // Before the first fixed step of a frame that has fixed steps.
    virtual void BeforeFixedSteps() {}
    // Once per rendered frame, after the late update and audio.
    virtual void BeforeRender() {}
    // Once in every fixed step, after the fixed-update behaviours.
    virtual void FixedStep() {}
    virtual void AfterFixedSteps() {}
    // After the current scene's objects were destroyed for a single level load.
    virtual void AfterWorldDestroyed() {}
    // A manager-specific query of the scripting API.
    virtual bool RaycastQuery(void* query) { return false; }
    // At the start of a frame whose time scale is zero.
    virtual void WhileTimeStopped() {}
    // On quit, after "OnApplicationQuit" was sent.
    virtual void ApplicationQuit() {}
    // After the update behaviours and delayed calls of each frame.
    virtual void PerFrameUpdate() {}
};

// Class 6, abstract: managers loaded from the main data file at start-up. No serialized fields.
class GlobalGameManager : public GameManager
{
    REGISTER_DERIVED_CLASS(GlobalGameManager, GameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    GlobalGameManager(MemLabelIdentifier label, ObjectCreationMode mode) : GameManager(label, mode) {}
    // The class name: a TimeManager is named "TimeManager".
    const char* GetName() const override { return GetClassName().c_str(); }
};

// Class 3, abstract: managers of the loaded scene. No serialized fields.
class LevelGameManager : public GameManager
{
    REGISTER_DERIVED_CLASS(LevelGameManager, GameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    LevelGameManager(MemLabelIdentifier label, ObjectCreationMode mode) : GameManager(label, mode) {}
    const char* GetName() const override { return GetClassName().c_str(); }
};

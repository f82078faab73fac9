#pragma once
// The base of every component that can be switched on and off and takes part in the per-frame
// phases (class 8, abstract). A behaviour that is enabled and whose game object is active in its
// hierarchy is in its update lists; each concrete behaviour decides which lists it joins. Main
// thread only.

#include "Runtime/BaseClasses/Component.h"

class Behaviour : public Component
{
    REGISTER_DERIVED_CLASS(Behaviour, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    Behaviour(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}

    // The Component part, then the list membership follows the game object's active state.
    void CompleteLoad(int mode) override;
    // Leaves the update lists.
    void Deactivate(int mode) override;

    // Per-frame phases; nothing here.
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    // Nothing when the value is unchanged; otherwise the membership follows the new value.
    virtual void SetEnabled(bool enabled);
    virtual void EnterUpdateList() = 0;
    virtual void LeaveUpdateList() = 0;

    bool GetEnabled() const { return m_Enabled != 0; }
    // Whether the behaviour is in its update lists now.
    bool IsAddedToManager() const { return m_IsAdded; }
    // Brings the list membership up to date with the game object's active state.
    void UpdateEnabledState(bool active);

private:
    UInt8 m_Enabled = 1;
    bool m_IsAdded = false;
};

// The update managers belong to a higher area: it hands their creation and deletion to the class's
// initialize and clean-up callbacks here, before the class passes run. Null: nothing.
void SetBehaviourManagerLifetime(ClassCallback* create, ClassCallback* destroy);

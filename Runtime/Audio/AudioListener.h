#pragma once
// The ears of the scene (class 81): while enabled and active it is in the audio manager's listener
// list and sends its transform to the kit as listener 0 in its update (the last one linked wins).
// Main thread only.

#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/LinkedList.h"

class AudioListener : public AudioBehaviour
{
    REGISTER_DERIVED_CLASS(AudioListener, AudioBehaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioListener(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioListener() override;
    static void InitializeClass();

    // Called by the audio manager only; each acts in its velocity mode (decided on the first call).
    void Update() override;
    void FixedUpdate() override;
    void EnterUpdateList() override;
    void LeaveUpdateList() override;

    // Position, velocity (position difference over the step), forward and up to the kit.
    void UpdateAttributes();
    // The filter units of the game object into the master group's chain (none until the filter
    // components exist).
    void ApplyFilters();
    void ReleaseFilters();

    int GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }
    void SetVelocityUpdateMode(int mode) { m_VelocityUpdateMode = mode; }
    const Vector3f& GetLastPosition() const { return m_LastPosition; }
    ListNode<AudioListener>& GetListNode() { return m_Node; }

private:
    Vector3f m_LastPosition = Vector3f(0.0f, 0.0f, 0.0f);
    int m_VelocityUpdateMode = 0;
    ListNode<AudioListener> m_Node;
};

int RegisterClass_AudioListener();

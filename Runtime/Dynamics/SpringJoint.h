#pragma once
// A joint that keeps the distance between its two anchor points inside a range and pulls it back
// with a spring and damper (class 145), over the kit's distance joint with the maximum, the
// minimum and the spring always on. Distances in metres. Main thread only.

#include "Runtime/Dynamics/Joint.h"

class SpringJoint : public Joint
{
    REGISTER_DERIVED_CLASS(SpringJoint, Joint)
    DECLARE_OBJECT_SERIALIZE()
public:
    SpringJoint(MemLabelIdentifier label, ObjectCreationMode mode) : Joint(label, mode) {}

    void Reset() override;
    void SetAxis(const Vector3f& axis) override;
    void SetAnchor(const Vector3f& anchor) override;
    void Create() override;

    float GetMinDistance() const { return m_MinDistance; }
    float GetMaxDistance() const { return m_MaxDistance; }
    float GetSpring() const { return m_Spring; }
    float GetDamper() const { return m_Damper; }
    void SetMinDistance(float distance);
    void SetMaxDistance(float distance);
    void SetSpring(float spring);
    void SetDamper(float damper);

private:
    // Saves the live joint's settings, lets change edit them and loads them back.
    template<class Change>
    void UpdateLive(Change change);
    void WriteRange(KitDistanceDesc& distance) const;

    float m_MinDistance = 0.0f;
    float m_MaxDistance = 0.5f;
    float m_Spring = 2.0f;
    float m_Damper = 0.2f;
};

int RegisterClass_SpringJoint();

#pragma once
// A joint that welds its body to the connected body or the world (class 138): a six-degree-of-
// freedom kit joint with every motion locked, holding the relative placement the bodies have when
// it is created. Main thread only.

#include "Runtime/Dynamics/Joint.h"

class FixedJoint : public Joint
{
    REGISTER_DERIVED_CLASS(FixedJoint, Joint)
    DECLARE_OBJECT_SERIALIZE()
public:
    FixedJoint(MemLabelIdentifier label, ObjectCreationMode mode) : Joint(label, mode) {}

    void SetAxis(const Vector3f& axis) override;
    void SetAnchor(const Vector3f& anchor) override;
    void Create() override;
};

int RegisterClass_FixedJoint();

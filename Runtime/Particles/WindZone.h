#pragma once
// A wind zone (class 182): blows along its z axis (directional) or outwards from its position
// within a radius (spherical), with a main strength pulsing over time. While enabled and active it
// is on the process-wide zone list (the WindManager) that particle systems read once per update and
// trees ask for the wind over their bounds. Main thread only.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Math/Vector4.h"

#include <vector>

class AABB;

class WindZone : public Behaviour
{
    REGISTER_DERIVED_CLASS(WindZone, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum { kDirectional = 0, kSpherical = 1 };

    WindZone(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    ~WindZone() override;

    void EnterUpdateList() override;
    void LeaveUpdateList() override;

    int GetMode() const { return m_Mode; }
    void SetMode(int mode) { m_Mode = mode; }
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius) { m_Radius = radius; }
    float GetWindMain() const { return m_WindMain; }
    void SetWindMain(float value) { m_WindMain = value; }
    float GetWindTurbulence() const { return m_WindTurbulence; }
    void SetWindTurbulence(float value) { m_WindTurbulence = value; }
    float GetWindPulseMagnitude() const { return m_WindPulseMagnitude; }
    void SetWindPulseMagnitude(float value) { m_WindPulseMagnitude = value; }
    float GetWindPulseFrequency() const { return m_WindPulseFrequency; }
    void SetWindPulseFrequency(float value) { m_WindPulseFrequency = value; }

    // The enabled, active zones in the order they joined.
    static const std::vector<WindZone*>& GetActiveZones();

    // This zone's wind over the box at time (seconds since the level loaded): xyz the force, w the
    // turbulence. A spherical zone gives nothing at or beyond its radius (radius 0: nothing at all),
    // and no direction (0, 0, 0) when its position is the point halfway up the box.
    Vector4f ComputeWindForce(const AABB& box, float time);

private:
    int m_Mode = kDirectional;
    float m_Radius = 20.0f;
    float m_WindMain = 1.0f;
    float m_WindTurbulence = 1.0f;
    float m_WindPulseMagnitude = 0.5f;
    float m_WindPulseFrequency = 0.01f;
};

// The list of enabled, active wind zones, in the order they entered it (a zone entering again
// moves to the end).
class WindManager
{
public:
    static WindManager& GetInstance();
    const std::vector<WindZone*>& GetZones() const { return WindZone::GetActiveZones(); }
    // The sum of every zone's wind over the box, at the time since the level loaded.
    Vector4f ComputeWindForce(const AABB& box);
};

int RegisterClass_WindZone();

#pragma once
// A wind zone (class 182): blows along its z axis (directional) or toward its position within a
// radius (spherical), with a main strength pulsing over time. While enabled and active it is on the
// process-wide zone list that particle systems read once per update. Main thread only.

#include "Runtime/BaseClasses/Behaviour.h"

#include <vector>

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
    float GetWindPulseMagnitude() const { return m_WindPulseMagnitude; }
    void SetWindPulseMagnitude(float value) { m_WindPulseMagnitude = value; }
    float GetWindPulseFrequency() const { return m_WindPulseFrequency; }
    void SetWindPulseFrequency(float value) { m_WindPulseFrequency = value; }

    // The enabled, active zones in the order they joined.
    static const std::vector<WindZone*>& GetActiveZones();

private:
    int m_Mode = kDirectional;
    float m_Radius = 20.0f;
    float m_WindMain = 1.0f;
    float m_WindTurbulence = 1.0f;
    float m_WindPulseMagnitude = 0.5f;
    float m_WindPulseFrequency = 0.01f;
};

int RegisterClass_WindZone();

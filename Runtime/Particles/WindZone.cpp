#include "Runtime/Particles/WindZone.h"

#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <algorithm>

namespace
{
std::vector<WindZone*>& Zones()
{
    static std::vector<WindZone*> zones;
    return zones;
}
} // namespace

WindZone::~WindZone()
{
    LeaveUpdateList();
}

template<class TransferFunction>
void WindZone::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_WindMain, "m_WindMain");
    transfer.Transfer(m_WindTurbulence, "m_WindTurbulence");
    transfer.Transfer(m_WindPulseMagnitude, "m_WindPulseMagnitude");
    transfer.Transfer(m_WindPulseFrequency, "m_WindPulseFrequency");
}

IMPLEMENT_CLASS(WindZone)
IMPLEMENT_OBJECT_SERIALIZE(WindZone)

void WindZone::EnterUpdateList()
{
    std::vector<WindZone*>& zones = Zones();
    if (std::find(zones.begin(), zones.end(), this) == zones.end())
        zones.push_back(this);
}

void WindZone::LeaveUpdateList()
{
    std::vector<WindZone*>& zones = Zones();
    zones.erase(std::remove(zones.begin(), zones.end(), this), zones.end());
}

const std::vector<WindZone*>& WindZone::GetActiveZones()
{
    return Zones();
}

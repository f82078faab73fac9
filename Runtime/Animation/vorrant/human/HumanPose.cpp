/*
 * Zeroes the muscle arrays and hand scalars, which declare no initial value; the other members
 * bring their own defaults.
 */
#include "Runtime/Animation/vorrant/human/HumanPose.h"

namespace vorrant
{
namespace human
{
HandPose::HandPose() : m_Override(0.0f), m_CloseOpen(0.0f), m_InOut(0.0f), m_Grab(0.0f)
{
    for (float& value : m_DoFArray.m_Data)
        value = 0.0f;
}

HumanPose::HumanPose()
{
    for (float& value : m_DoFArray.m_Data)
        value = 0.0f;
}
} // namespace human
} // namespace vorrant

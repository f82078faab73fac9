/*
 * Looks up, edits and reads in an avatar's constant, the skeleton data that the avatar keeps in
 * its own chained allocator. Most calls go through GetAsset or IsHuman first, so an avatar without
 * a usable skeleton answers null or -1 and ignores edits. Muscle and bone numbers share one layout
 * of body, left hand, right hand, which the free functions translate and the limit setter combines
 * with the skeleton lookup. Users are told after a load and once more at destruction, while the
 * constant is still there.
 */
#include "Runtime/Animation/Avatar.h"

#include "Runtime/Animation/BlobAssetTransfer.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Format.h"

using namespace vorrant;

namespace
{
const float kDegreesToRadians = 0.017453292f;
} // namespace

// Returns a reference, so a miss needs a string that outlives the call, hence the static one. A
// hit refers into the table and lasts only as long as that entry.
const std::string& TOSLookup(const std::map<UInt32, std::string>& table, UInt32 id)
{
    static const std::string kNone;
    const auto found = table.find(id);
    return found != table.end() ? found->second : kNone;
}

// Each hand's 20 muscles are rebased to 0-19 for the shared hand table, then shifted to that
// hand's first bone. Muscle 75 becomes hand muscle 3, and its hand bone is offset by 39.
SInt32 MuscleToBone(int muscle)
{
    SInt32 bone = -1;
    if (muscle >= 0 && muscle < 52)
        bone = human::BodyBoneFromMuscle(UInt32(muscle));
    else if (muscle >= 52 && muscle < 72)
        bone = human::HandBoneFromMuscle(UInt32(muscle - 52)) + 24;
    else if (muscle >= 72 && muscle < 92)
        bone = human::HandBoneFromMuscle(UInt32(muscle - 72)) + 39;
    return bone;
}

SInt32 BoneAxisToMuscle(int bone, int axis)
{
    if (axis < 0 || axis > 2)
        return -1;
    if (bone >= 0 && bone < 24)
        return human::BodyMuscleFromBoneAxis(UInt32(bone), UInt32(axis));
    if (bone >= 24 && bone < 39)
    {
        const SInt32 muscle = human::HandMuscleFromBoneAxis(UInt32(bone - 24), UInt32(axis));
        // A miss must be caught before the offset is added, or -1 + 52 would come out as body
        // muscle 51.
        return muscle < 0 ? -1 : muscle + 52;
    }
    if (bone >= 39 && bone < 54)
    {
        const SInt32 muscle = human::HandMuscleFromBoneAxis(UInt32(bone - 39), UInt32(axis));
        return muscle < 0 ? -1 : muscle + 72;
    }
    return -1;
}

Avatar::Avatar(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode)
{
}

Avatar::~Avatar()
{
    // Users hear this while the constant is still readable. The pointer is cleared before the
    // allocator is reset because it points into the allocator's memory.
    m_Users.SendMessage(kOnDidModifyAvatar);
    m_Users.Clear();
    m_TOS.clear();
    m_Avatar = nullptr;
    m_Allocator.Reset();
}

void Avatar::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    // The after-load step runs only on a constant with skeleton nodes, and before the message, so
    // that users see its result.
    if (animation::AvatarConstant* constant = GetAsset())
        animation::AvatarConstantAfterLoad(*constant);
    m_Users.SendMessage(kOnDidModifyAvatar);
}

animation::AvatarConstant* Avatar::GetAsset() const
{
    if (m_Avatar == nullptr)
        return nullptr;
    const skeleton::Skeleton* skeleton = m_Avatar->m_Skeleton.Get();
    return skeleton != nullptr && skeleton->GetNodeCount() != 0 ? m_Avatar : nullptr;
}

bool Avatar::IsHuman() const
{
    const animation::AvatarConstant* constant = GetAsset();
    if (constant == nullptr)
        return false;
    const human::Human* human = constant->m_Human.Get();
    if (human == nullptr)
        return false;
    const skeleton::Skeleton* skeleton = human->m_Skeleton.Get();
    return skeleton != nullptr && skeleton->GetNodeCount() != 0;
}

SInt32 Avatar::GetBoneSkeletonIndex(int bone) const
{
    // The -1 that MuscleToBone gives for a bad muscle also ends here, so callers may pass its
    // result on unchecked.
    if (!IsHuman() || bone < 0 || bone >= 54)
        return -1;
    const human::Human* human = GetAsset()->m_Human.Get();
    if (bone < 24)
        return human->m_HumanBoneIndex[UInt32(bone)];
    // Bones 24-38 are the left hand and 39-53 the right, so bone 40 reads index 1 of the right
    // hand. A hand needs both its flag and its record.
    const bool left = bone < 39;
    if (left ? !human->m_HasLeftHand : !human->m_HasRightHand)
        return -1;
    const human::Hand* hand = (left ? human->m_LeftHand : human->m_RightHand).Get();
    return hand != nullptr ? hand->m_HandBoneIndex[UInt32(bone - (left ? 24 : 39))] : -1;
}

void Avatar::SetParameter(int parameter, float value)
{
    if (!IsHuman())
        return;
    human::Human* human = GetAsset()->m_Human.Get();
    // The order of this array is the public parameter numbering, so reordering it would redirect
    // callers' values.
    float* const members[] = {&human->m_ArmTwist,   &human->m_ForeArmTwist, &human->m_UpperLegTwist, &human->m_LegTwist,
                              &human->m_ArmStretch, &human->m_LegStretch,   &human->m_FeetSpacing};
    if (parameter >= 0 && parameter < 7)
        *members[parameter] = value;
}

void Avatar::SetMuscleMinMax(int muscle, float minimum, float maximum)
{
    const SInt32 bone = MuscleToBone(muscle);
    if (!IsValid())
        return;
    const SInt32 node = GetBoneSkeletonIndex(bone);
    if (node < 0)
        return;
    skeleton::Skeleton* skeleton = GetAsset()->m_Human.Get()->m_Skeleton.Get();
    const SInt32 axes = skeleton->m_Node[UInt32(node)].m_AxesId;
    if (axes < 0)
        return;
    // Finds the axis by the reverse mapping: only the axis whose muscle number matches has its
    // lane changed, and the bone's other two keep their limits. A minimum of -90 degrees is stored
    // as about -1.571 radians.
    for (int axis = 0; axis < 3; ++axis)
    {
        if (BoneAxisToMuscle(bone, axis) != muscle)
            continue;
        skeleton::Limit& limit = skeleton->m_AxesArray[UInt32(axes)].m_Limit;
        float* const minLanes[] = {&limit.m_Min.x, &limit.m_Min.y, &limit.m_Min.z};
        float* const maxLanes[] = {&limit.m_Max.x, &limit.m_Max.y, &limit.m_Max.z};
        *minLanes[axis] = minimum * kDegreesToRadians;
        *maxLanes[axis] = maximum * kDegreesToRadians;
        return;
    }
}

template<class TransferFunction>
void Avatar::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferBlobConstant(transfer, m_Allocator, m_Avatar, m_AvatarSize, "m_AvatarSize", "m_Avatar");
    TransferNameTable(transfer, m_TOS);
    if constexpr (std::is_same_v<TransferFunction, StreamReader>)
    {
        // The check follows the name table, so the stream has moved past both whether or not the
        // constant is kept. Rejection clears the pointer as well as the allocator, leaving
        // GetAsset to answer null.
        if (m_Avatar == nullptr)
            return;
        const std::string fault = animation::CheckAvatarConstant(*m_Avatar);
        if (fault.empty())
            return;
        ErrorStringObject(Format("Avatar '%s' has an invalid constant (%s) and is not used", GetName(), fault.c_str()), GetInstanceID());
        m_Avatar = nullptr;
        m_Allocator.Reset();
    }
}

IMPLEMENT_CLASS(Avatar)
IMPLEMENT_OBJECT_SERIALIZE(Avatar)

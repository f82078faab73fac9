#pragma once
// An avatar (class 90): the skeleton an animator drives, with its default pose and rotation limits,
// and for humanoids the human description that maps the standard human and finger bones onto it.
// The description is one constant of the animation runtime, in the avatar's own chained allocator,
// plus the table that turns the constant's name IDs back into names. Animators register in the
// avatar's user list and hear "OnDidModifyAvatar" when it loads, changes or goes.
//
// A loaded constant is checked before it is kept: a constant the runtime could not walk safely is
// dropped with one error naming the avatar and the first bad field, and the avatar is then not
// valid. Reading may run on the loading thread; everything else on the main thread.

#include "Runtime/Animation/vorrant/animation/AvatarConstant.h"
#include "Runtime/Animation/vorrant/memory/ChainedAllocator.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/UsersList.h"

#include <map>
#include <string>

class Avatar : public NamedObject
{
    REGISTER_DERIVED_CLASS(Avatar, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    typedef std::map<UInt32, std::string> TOSMap;

    Avatar(MemLabelIdentifier label, ObjectCreationMode mode);
    // Tells the users once more, then the whole blob goes.
    ~Avatar() override;

    // The users are told in every case.
    void CompleteLoad(int mode) override;

    // The constant when its skeleton has at least one node, else null.
    vorrant::animation::AvatarConstant* GetAsset() const;
    // The constant as read, whatever it holds.
    vorrant::animation::AvatarConstant* GetConstant() const { return m_Avatar; }
    bool IsValid() const { return GetAsset() != nullptr; }
    // Valid, with a human whose skeleton has at least one node.
    bool IsHuman() const;
    const TOSMap& GetTOS() const { return m_TOS; }
    TOSMap& GetTOS() { return m_TOS; }
    // The human skeleton node of a human bone (0-23) or finger bone (24-53); -1 when there is none.
    SInt32 GetBoneSkeletonIndex(int bone) const;
    // 0 arm twist, 1 forearm twist, 2 upper-leg twist, 3 leg twist, 4 arm stretch, 5 leg stretch,
    // 6 feet spacing; other numbers, invalid or non-human avatars change nothing.
    void SetParameter(int parameter, float value);
    // The limits (degrees) of the one axis that the muscle (0-91) drives.
    void SetMuscleMinMax(int muscle, float minimum, float maximum);

    UsersList& GetUsers() { return m_Users; }
    vorrant::memory::ChainedAllocator& GetAllocator() { return m_Allocator; }
    UInt32 GetAvatarSize() const { return m_AvatarSize; }

private:
    vorrant::memory::ChainedAllocator m_Allocator{0x1000};
    vorrant::animation::AvatarConstant* m_Avatar = nullptr;
    TOSMap m_TOS;
    UInt32 m_AvatarSize = 0;
    UsersList m_Users{this};
};

// The name an ID-to-name table ("m_TOS") holds under id, or "".
const std::string& TOSLookup(const std::map<UInt32, std::string>& table, UInt32 id);

// Muscle 0-91 to bone 0-53 and back (body, left hand from 52/24, right hand from 72/39); -1 for
// numbers out of range or axes without a muscle.
SInt32 MuscleToBone(int muscle);
SInt32 BoneAxisToMuscle(int bone, int axis);

int RegisterClass_Avatar();

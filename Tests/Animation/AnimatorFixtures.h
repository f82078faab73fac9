#pragma once
// Avatars, controllers and clips for the animator's tests and benchmark, in the data builder's field
// form: the fields an asset's type tree takes, so that the same descriptions build in-memory assets
// and Data folders. AnimatorFixtures.cpp builds them (once, not in every test source).

#include "Runtime/Animation/vorrant/animation/ValueArray.h"
#include "Tools/databuilder/ObjectFields.h"

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

namespace animatortest
{
using nlohmann::json;

const UInt32 kNoID = 0xFFFFFFFFu;

// The identity transform's fields.
json IdentityX();

// A generic avatar: node i has the ID ids[i], the parent parents[i] (-1 for node 0) and the name
// names[i] in the name table (an empty name leaves the ID out of the table).
json GenericAvatar(const std::vector<UInt32>& ids, const std::vector<int>& parents, const std::vector<std::string>& names,
                   int rootMotionBone = -1);

// A humanoid avatar over a chain of 20 nodes (IDs 100 + i, names "N<i>", node 0 named rootName):
// human node h is avatar node h + 1 and human bone b is human node b for b < 19; node 8 has limits;
// a right hand; human scale 1.25.
json HumanoidAvatar(const std::string& rootName = "Rig");

// A curve of a clip's binding: the node's ID (0 for the root) and the animated property's name ID.
struct CurveBinding
{
    UInt32 path;
    UInt32 type;
};

inline UInt32 PropertyID(UInt32 nameIndex)
{
    return vorrant::animation::GetNameID(nameIndex);
}

// A dense clip: rows[f][c] is curve c at frame f, frames at sampleRate per second from 0 s; its
// length (stop time) is (frames - 1) / rate. extra adds fields of the muscle clip.
json DenseClipFields(const std::string& name, const std::vector<CurveBinding>& curves, const std::vector<std::vector<float>>& rows,
                     float sampleRate, const json& extra = json::object(), int animationType = 2);

// A blend tree of one leaf playing the clip.
json OneLeafTree(UInt32 clipID, float duration);

// A transition that fires at the source state's normalized exit time.
json ExitTransition(UInt32 destination, float exitTime, float duration = 0.0f);

// A state playing one leaf (the leafOffset-th leaf of its layer), of duration seconds.
json OneLeafState(UInt32 id, UInt32 clipID, UInt32 leafOffset, float duration, const json& transitions = json::array(),
                  bool loop = true, bool ikOnFeet = false);

// A state machine of the states, the first its default.
json StateMachine(const std::vector<json>& states);

// A layer over machine 0; mask: the skeleton mask's (path ID, weight) pairs, or null for none.
json Layer(UInt32 nameID, bool ikPass = false, int blending = 0, const json& mask = nullptr);

// Float parameters by ID, their defaults given.
json Controller(const std::vector<json>& layers, const std::vector<json>& machines, const std::vector<std::pair<UInt32, float>>& floats = {});

class NoReferences final : public databuilder::ReferenceResolver
{
public:
    bool Resolve(const json&, SInt32&, SInt32&, std::string& error) override
    {
        error = "no references in these fixtures";
        return false;
    }
    int ClassOf(SInt32, SInt32) override { return -1; }
};

} // namespace animatortest

// Curves bound to the fields of live C# script components: float and bool-marked fields bind,
// other types and scripts that no component runs do not.

#include "Tests/ScriptComponents/ScriptComponentTestSupport.h"

#include "Runtime/Animation/AnimationBinder.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Transform/Transform.h"

using namespace scripttest;

namespace
{
const bool kInstalled = InstallEnvironment();

class ScriptBinding : public World
{
};

CurveID Id(const char* attribute, MonoScript* script)
{
    return CurveID("", 114, attribute, script, ComputeCurveIDHash("", 114, attribute));
}

TEST_F(ScriptBinding, FieldsOfTheLiveInstance)
{
    ASSERT_TRUE(kInstalled);
    GameObject* go = MakeGameObject("Scripted");
    MonoBehaviour* encodings = AddScript(*go, "Encodings");
    ASSERT_NE(nullptr, encodings);
    Transform& root = *static_cast<Transform*>(go->GetTransformComponent());
    MonoScript& script = ScriptFor("Encodings");

    EXPECT_EQ(encodings, FindComponentForCurve(*go, 114, &script));
    BoundCurve bound;
    ASSERT_TRUE(AnimationBinder::Get().BindCurve(Id("ratio", &script), root, bound));
    EXPECT_EQ(kBindFloat, bound.GetKind());
    EXPECT_EQ(0.5f, *static_cast<float*>(bound.targetPtr));
    EXPECT_EQ(encodings, bound.targetObject);
    char* instance = reinterpret_cast<char*>(encodings->GetInstance());
    EXPECT_GT(static_cast<char*>(bound.targetPtr), instance);

    ASSERT_TRUE(AnimationBinder::Get().BindCurve(Id("flag", &script), root, bound));
    EXPECT_EQ(kBindBool, bound.GetKind());
    EXPECT_EQ(1, *static_cast<UInt8*>(bound.targetPtr));

    // An int field, a byte without the boolean mark, no script, another script's class.
    EXPECT_FALSE(AnimationBinder::Get().BindCurve(Id("number", &script), root, bound));
    EXPECT_FALSE(AnimationBinder::Get().BindCurve(Id("small", &script), root, bound));
    EXPECT_FALSE(AnimationBinder::Get().BindCurve(Id("ratio", nullptr), root, bound));
    EXPECT_FALSE(AnimationBinder::Get().BindCurve(Id("ratio", &ScriptFor("FieldSelection")), root, bound));
    // Script trees are never kept.
    EXPECT_EQ(0u, AnimationBinder::Get().GetCachedTreeCount());
    DestroyGameObject(go->GetInstanceID());
}
} // namespace

// One animation manager update per frame over 500 Animation components, each animating a chain of
// 30 transforms with two looping states that cross-fade, against the floor: a plain loop that
// evaluates the same curves with EvaluateClamped at the same times, blends them with the same
// weights and writes the same transforms (and tells each chain's root once).
#include "BenchRatio.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

int RegisterClass_Motion();
int RegisterClass_AnimationClip();
int RegisterClass_TimeManager();

namespace
{
const int kComponents = 500;
const int kChainLength = 30;
const double kFrame = 1.0 / 60.0;

void StartObjectModel()
{
    // The lambda runs once, as the initialiser of a static, however often the function is called.
    // The order inside matters: the classes are registered before InitializeAllClasses works on
    // them.
    static const bool started = [] {
        RegisterAllClasses();
        RegisterClass_Motion();
        RegisterClass_AnimationClip();
        RegisterClass_Animation();
        RegisterClass_AnimationManager();
        RegisterClass_TimeManager();
        InitializeAllClasses();
        GameObject::InitializeMessageHandlers();
        InitializeManagerContext();
        CallInitializeClass();
        CallPostInitializeClass();
        GameObject::InitializeMessageIdentifiers();
        return true;
    }();
    (void)started;
}

// A clip moving and turning every link of the chain: four keys over one second.
AnimationClip* ChainClip(const char* name, float phase)
{
    AnimationClip* clip = static_cast<AnimationClip*>(Object::CreateByClassID(ClassID(AnimationClip)));
    clip->Reset();
    clip->SetName(name);
    clip->CompleteLoad(4);
    clip->SetWrapMode(WrapLoop);
    std::string path;
    for (int link = 0; link < kChainLength; ++link)
    {
        Vector3Curve position;
        QuaternionCurve rotation;
        // The path starts empty, which binds link 0 to the object that holds the Animation. It
        // then grows by one level per link: "b" for link 1, "b/b" for link 2. The children that
        // Scene creates must therefore be named "b" and be nested one inside the other.
        position.path = rotation.path = path;
        for (int key = 0; key < 4; ++key)
        {
            const float t = float(key) / 3.0f;
            // The angle depends on the phase, the key and the link, so neighbouring links differ
            // slightly. With phase 0, key 3 of link 2 gets 0.9 + 0.02 = 0.92.
            const float a = phase + 0.3f * float(key) + 0.01f * float(link);
            position.curve.AddKey(KeyframeTpl<Vector3f>(t, Vector3f(std::sin(a), 1.0f, std::cos(a)), Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
            // Sine and cosine of the half angle give a unit quaternion that turns by a about the y
            // axis.
            rotation.curve.AddKey(KeyframeTpl<Quaternionf>(t, Quaternionf(0.0f, std::sin(a * 0.5f), 0.0f, std::cos(a * 0.5f)), Quaternionf(0, 0, 0, 0),
                                                           Quaternionf(0, 0, 0, 0)));
        }
        clip->GetPositionCurves().push_back(position);
        clip->GetRotationCurves().push_back(rotation);
        path = link == 0 ? "b" : path + "/b";
    }
    return clip;
}

double gClock = 0.0;
double ReadClock()
{
    return gClock;
}

// Both benchmarks share this one scene, including its running time and the animation states. The
// two clips are shared too: the 500 components refer to the same pair.
struct Scene
{
    TimeManager* time = nullptr;
    AnimationManager* manager = nullptr;
    AnimationClip* walk = nullptr;
    AnimationClip* run = nullptr;
    std::vector<GameObject*> roots;
    std::vector<Animation*> animations;
    // Each chain's transforms, root first.
    std::vector<std::vector<Transform*>> chains;
    double now = 0.0;

    Scene()
    {
        // Must come first, since the CreateByClassID calls below need registered classes.
        StartObjectModel();
        time = static_cast<TimeManager*>(Object::CreateByClassID(ClassID(TimeManager)));
        time->SetRealtimeSource(&ReadClock);
        time->ResetTime();
        // The manager slots are filled before the components are created, so code that asks the
        // context for a manager during set-up finds it.
        SetManagerSlot(ManagerContext::kTimeManager, time);
        manager = static_cast<AnimationManager*>(Object::CreateByClassID(ClassID(AnimationManager)));
        SetManagerSlot(ManagerContext::kAnimationManager, manager);
        walk = ChainClip("Walk", 0.0f);
        run = ChainClip("Run", 1.0f);
        for (int i = 0; i < kComponents; ++i)
        {
            std::vector<Transform*> chain;
            GameObject* root = CreateGameObject("Root", {"Transform"});
            chain.push_back(static_cast<Transform*>(root->GetTransformComponent()));
            for (int link = 1; link < kChainLength; ++link)
            {
                GameObject* child = CreateGameObject("b", {"Transform"});
                Transform* transform = static_cast<Transform*>(child->GetTransformComponent());
                // Parenting to the last link makes one nested line instead of 29 siblings. With
                // the root that gives 30 transforms per chain and 15,000 in the scene.
                transform->SetParent(chain.back());
                chain.push_back(transform);
            }
            Animation* animation = static_cast<Animation*>(AddComponent(*root, ClassID(Animation)));
            animation->SetClips({PPtr<AnimationClip>(walk), PPtr<AnimationClip>(run)});
            // Walk is started first so that the cross-fade has a state to fade from. Both calls
            // use the same layer. The fade length of 1,000,000 seconds is 60 million frames of
            // 1/60 s.
            animation->Play("Walk", Animation::kSameLayer);
            // A cross-fade that lasts the whole run.
            animation->CrossFade("Run", 1.0e6f, Animation::kSameLayer);
            roots.push_back(root);
            animations.push_back(animation);
            chains.push_back(chain);
        }
    }
    // The hierarchies go before the clips that their components refer to. Each manager slot is
    // cleared before its manager is destroyed, so the context is not left pointing at a dead
    // object.
    ~Scene()
    {
        for (GameObject* root : roots)
            DestroyGameObjectHierarchy(*root);
        DestroySingleObject(walk);
        DestroySingleObject(run);
        SetManagerSlot(ManagerContext::kAnimationManager, nullptr);
        DestroySingleObject(manager);
        SetManagerSlot(ManagerContext::kTimeManager, nullptr);
        DestroySingleObject(time);
    }
    void NextFrame()
    {
        now += kFrame;
        time->SetTime(now);
    }
};

Scene& GetScene()
{
    // Built on the first call, which both benchmarks make before their timed loop, so set-up is
    // not measured. The scene is not deleted, which keeps engine objects out of static destruction
    // at exit.
    static Scene* scene = new Scene();
    return *scene;
}

void BM_ManagerUpdate(benchmark::State& state)
{
    Scene& scene = GetScene();
    for (auto _ : state)
    {
        // Time moves before the update, so the manager works on the new frame. The plain loop
        // makes the same call inside its own timing, so both sides carry this cost.
        scene.NextFrame();
        scene.manager->Update();
    }
}

// The same curves at the same state times and weights, blended and written by hand.
void BM_PlainCurveLoop(benchmark::State& state)
{
    Scene& scene = GetScene();
    // Index 0 is Walk and index 1 is Run, here and in the states array below. The two orders must
    // agree, or a clip would be sampled with the other state's time and weight.
    AnimationClip* clips[2] = {scene.walk, scene.run};
    for (auto _ : state)
    {
        scene.NextFrame();
        for (int i = 0; i < kComponents; ++i)
        {
            Animation& animation = *scene.animations[size_t(i)];
            AnimationState* states[2] = {animation.GetState("Walk"), animation.GetState("Run")};
            float times[2];
            float weights[2];
            float total = 0.0f;
            for (int s = 0; s < 2; ++s)
            {
                // One frame is added to the stored state time, and WrapTime then maps the result
                // back into the clip, since these states loop.
                times[s] = states[s]->WrapTime(states[s]->GetTime() + float(kFrame));
                weights[s] = states[s]->GetWeight();
                total += weights[s];
            }
            const std::vector<Transform*>& chain = scene.chains[size_t(i)];
            for (int link = 0; link < kChainLength; ++link)
            {
                Vector3f position(0, 0, 0);
                Quaternionf rotation(0, 0, 0, 0);
                for (int s = 0; s < 2; ++s)
                {
                    // Dividing by the total makes the weights sum to 1: weights of 1 and 3 become
                    // 0.25 and 0.75. The total must not be zero.
                    const float w = weights[s] / total;
                    position += clips[s]->GetPositionCurves()[size_t(link)].curve.EvaluateClamped(times[s]) * w;
                    Quaternionf q = clips[s]->GetRotationCurves()[size_t(link)].curve.EvaluateClamped(times[s]);
                    // q and -q are the same rotation, but adding opposite signs would cancel out.
                    // With (0, 0, 0, 0.5) accumulated, a sample of (0, 0, 0, -1) gives a dot
                    // product of -0.5 and is flipped. On the first pass the sum is zero, so the
                    // dot product is 0 and nothing flips.
                    if (Dot(q, rotation) < 0.0f)
                        q = q * -1.0f;
                    // A weighted sum of unit quaternions is generally shorter than one, which is
                    // why the result is normalised when it is written.
                    rotation = rotation + q * w;
                }
                *chain[size_t(link)]->GetLocalPositionAddress() = position;
                *chain[size_t(link)]->GetLocalRotationAddress() = Normalize(rotation);
            }
            // The writes above go straight through pointers and so tell nobody. This one call at
            // the root follows once the whole chain is written.
            chain.front()->SendTransformChanged(kAnimatedPosition | kAnimatedRotation);
        }
    }
}
} // namespace

BENCHMARK(BM_ManagerUpdate)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_PlainCurveLoop)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);

int main(int argc, char** argv)
{
    // Comes before the benchmarks run, because building the scene allocates engine objects on this
    // thread.
    GetMemoryManager().ThreadInitialize();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // By default benchmarks run in the order they are registered, so the plain loop finds the
    // states as the manager updates left them.
    const double managed = reporter.Time("BM_ManagerUpdate");
    const double plain = reporter.Time("BM_PlainCurveLoop");
    if (managed > 0.0 && plain > 0.0)
        printf("manager update / plain curve loop time ratio: %.2f\n", managed / plain);
    benchmark::Shutdown();
    return 0;
}

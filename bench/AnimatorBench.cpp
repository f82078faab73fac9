// The animator manager's four frame entries over 200 generic animators, each binding a chain of 30
// transforms to a dense clip that moves and turns every link, against the floor: a plain loop that
// samples the same dense curves at the same times (linear between frames, as the runtime reads
// them) and writes the same local positions and rotations, then tells each chain's children once.
// The entries run with 1 and with 4 worker threads.
#include "BenchRatio.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorManager.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Animation/AnimatorFixtures.h"
#include "Tools/databuilder/DataBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

using namespace animatortest;

namespace
{
const int kAnimators = 200;
const int kNodes = 30;
const int kFrames = 1200;  // 40 s at 30 Hz: the run never reaches the clip's end
const float kRate = 30.0f;
// A frame here is half a clip frame: 30 samples per second stepped at 1/60 s. Every second step
// therefore falls between two samples and needs interpolation.
const double kFrame = 1.0 / 60.0;
const int kCurvesPerNode = 7;  // position x, y, z and rotation x, y, z, w

// Curve slot k of a link: position x, y, z, then a turn about x (rotation x, y, z, w).
float Sample(int node, int slot, int frame)
{
    // The angle grows by 0.05 per frame and is shifted by 0.1 per node. Node 2 at frame 10 has 0.5
    // + 0.2 = 0.7, so slot 0 is sin(0.7) and slot 3 is sin(0.35). Slots 3 and 6 hold the
    // half-angle sine and cosine, and slots 4 and 5 fall to the default 0, which together make a
    // unit quaternion.
    const float a = 0.05f * float(frame) + 0.1f * float(node);
    switch (slot)
    {
        case 0: return std::sin(a);
        case 1: return 1.0f;
        case 2: return std::cos(a);
        case 3: return std::sin(0.5f * a);
        case 6: return std::cos(0.5f * a);
        default: return 0.0f;
    }
}

// The plain loop's copy of the curves. The root has none, so a frame holds 29 * 7 = 203 floats,
// and a value sits at frame * 203 + (node - 1) * 7 + slot. Node 2, slot 3 of frame 1 is at 203 + 7
// + 3 = 213.
struct Clip
{
    std::vector<float> samples;  // frame-major, kCurves per frame
    int curves = 0;
};

// Makes an asset by the route of loaded data. A throwaway object supplies the type tree and the
// default bytes, the given fields are merged over those defaults, and the encoded result is read
// into a second object. Fields not given keep their default values.
template<class T>
T* MakeAsset(const json& fields)
{
    Object* object = Object::CreateByClassID(T::GetClassIDStatic());
    object->Reset();
    TypeTree tree;
    std::vector<UInt8> defaults;
    databuilder::DescribeObject(*object, tree, defaults);
    DestroySingleObject(object);
    json values;
    std::string error;
    NoReferences references;
    std::vector<UInt8> bytes;
    // The steps feed one another and stop at the first failure, so error describes the step that
    // failed. The run then aborts, as no benchmark can go on without its assets.
    if (!databuilder::DecodeFields(tree, defaults, values, error) || !databuilder::MergeFields(tree, fields, values, references, error) ||
        !databuilder::EncodeFields(tree, values, bytes, error))
    {
        std::fprintf(stderr, "asset: %s\n", error.c_str());
        std::abort();
    }
    T* asset = static_cast<T*>(Object::CreateByClassID(T::GetClassIDStatic()));
    asset->Reset();
    MemoryCacheReader cacher(bytes);
    StreamReader reader;
    // The reader works on bytes through cacher, so both must stay alive until EndRead.
    reader.GetCache().InitRead(cacher, 0, bytes.size());
    asset->TransferRead(reader);
    reader.GetCache().EndRead();
    // Comes after the read, when the fields are in place.
    asset->CompleteLoad(0);
    return asset;
}

double gClock = 0.0;
double ReadClock()
{
    return gClock;
}

// Shared by the three benchmarks, so the clock keeps running from one to the next. It has no
// destructor: what it creates lives until the process ends.
struct Scene
{
    TimeManager* time = nullptr;
    Clip clip;
    std::vector<Animator*> animators;
    std::vector<std::vector<Transform*>> chains;
    double now = 0.0;

    Scene()
    {
        databuilder::StartObjectModel(nullptr);
        time = static_cast<TimeManager*>(Object::CreateByClassID(ClassID(TimeManager)));
        time->SetRealtimeSource(&ReadClock);
        time->ResetTime();
        SetManagerSlot(ManagerContext::kTimeManager, time);

        // The ids, parents and names are parallel lists indexed by node. Parent node - 1 makes a
        // single chain and gives the root -1. The ids 100 + node appear again in the curve
        // bindings, and the two must match for a curve to find its transform.
        std::vector<UInt32> ids;
        std::vector<int> parents;
        std::vector<std::string> names;
        std::vector<CurveBinding> curves;
        for (int node = 0; node < kNodes; ++node)
        {
            ids.push_back(UInt32(100 + node));
            parents.push_back(node - 1);
            names.push_back("b" + std::to_string(node));
            // The root is part of the skeleton but gets no curves. The loops that fill and read
            // the samples therefore start at node 1 as well.
            if (node == 0)
                continue;
            // Relies on seven consecutive property ids from kPositionX on, in the slot order that
            // Sample uses.
            for (int slot = 0; slot < kCurvesPerNode; ++slot)
                curves.push_back({UInt32(100 + node), PropertyID(vorrant::animation::kPositionX + UInt32(slot))});
        }
        clip.curves = int(curves.size());
        std::vector<std::vector<float>> rows;
        for (int frame = 0; frame < kFrames; ++frame)
        {
            // Node on the outside and slot on the inside repeats the order of the bindings above.
            // Another order would attach values to the wrong curves.
            std::vector<float> row;
            for (int node = 1; node < kNodes; ++node)
                for (int slot = 0; slot < kCurvesPerNode; ++slot)
                    row.push_back(Sample(node, slot, frame));
            clip.samples.insert(clip.samples.end(), row.begin(), row.end());
            rows.push_back(row);
        }
        AnimationClip* animationClip = MakeAsset<AnimationClip>(DenseClipFields("Wave", curves, rows, kRate));
        // The last argument is the time of the final sample in seconds: 1199 / 30, about 39.97.
        AnimatorController* controller = MakeAsset<AnimatorController>(
            Controller({Layer(1000)}, {StateMachine({OneLeafState(3000, 700, 0, float(kFrames - 1) / kRate)})}));
        RuntimeAnimatorController::AnimationClipVector& list = controller->GetAnimationClips();
        // The clip joins the list before RegisterClipUsers is called and before an animator
        // receives the controller.
        list.push_back(PPtr<AnimationClip>(animationClip));
        controller->RegisterClipUsers();
        Avatar* avatar = MakeAsset<Avatar>(GenericAvatar(ids, parents, names));

        for (int i = 0; i < kAnimators; ++i)
        {
            std::vector<Transform*> chain;
            GameObject* root = CreateGameObject("b0", {"Transform"});
            chain.push_back(static_cast<Transform*>(root->GetTransformComponent()));
            for (int node = 1; node < kNodes; ++node)
            {
                // Child names come from the list given to the avatar, b1 to b29 under b0, so the
                // hierarchy matches the skeleton.
                GameObject* child = CreateGameObject(names[size_t(node)], {"Transform"});
                Transform* transform = static_cast<Transform*>(child->GetTransformComponent());
                transform->SetParent(chain.back());
                chain.push_back(transform);
            }
            Animator* animator = static_cast<Animator*>(AddComponent(*root, ClassID(Animator)));
            animator->SetCullingMode(0);
            animator->SetApplyRootMotion(false);
            animator->SetRuntimeAnimatorController(controller);
            animator->SetAvatar(avatar);
            // Checked once both controller and avatar are set. An animator that failed to bind
            // would make the measured time meaningless, so the run stops here.
            if (!animator->IsInitialized())
            {
                std::fprintf(stderr, "animator %d not initialized\n", i);
                std::abort();
            }
            animators.push_back(animator);
            chains.push_back(chain);
        }
    }
    void NextFrame()
    {
        now += kFrame;
        // The clock must be set before Update, which gets its time through ReadClock.
        gClock = now;
        time->Update();
    }
};

Scene& GetScene()
{
    static Scene* scene = new Scene();
    return *scene;
}

void RunEntries(benchmark::State& state)
{
    Scene& scene = GetScene();
    // Asked for after GetScene, because the first call there starts the object model.
    AnimatorManager& manager = *GetAnimatorManager();
    for (auto _ : state)
    {
        scene.NextFrame();
        // States come before output in both pairs, and the fixed pair runs before the regular one.
        manager.FixedUpdateStates();
        manager.FixedUpdateOutput();
        manager.UpdateStates();
        manager.UpdateOutput();
    }
}

// The scheduler is created and destroyed around RunEntries, outside the timed loop, so starting
// and stopping threads is not measured. The argument is one more than the worker count: 2 here, 5
// for four workers.
void BM_EntriesOneWorker(benchmark::State& state)
{
    CreateJobScheduler(2);
    RunEntries(state);
    DestroyJobScheduler();
}

void BM_EntriesFourWorkers(benchmark::State& state)
{
    CreateJobScheduler(5);
    RunEntries(state);
    DestroyJobScheduler();
}

// The same dense curves sampled at the same clip times, written into the same transforms.
void BM_PlainCurveLoop(benchmark::State& state)
{
    Scene& scene = GetScene();
    const int curves = scene.clip.curves;
    const float* samples = scene.clip.samples.data();
    float clipTime = 0.0f;
    for (auto _ : state)
    {
        scene.NextFrame();
        clipTime += float(kFrame);
        // Turns seconds into a clip frame and a fraction. After three steps clipTime is 0.05, so
        // position is 1.5, frame is 1 and t is 0.5. Capping frame at kFrames - 2 keeps the
        // following frame inside the samples; at the very end t becomes 1 instead.
        const float position = std::fmin(clipTime * kRate, float(kFrames - 1));
        const int frame = std::min(int(position), kFrames - 2);
        const float t = position - float(frame);
        const float* a = samples + size_t(frame) * size_t(curves);
        const float* b = a + curves;
        for (int i = 0; i < kAnimators; ++i)
        {
            const std::vector<Transform*>& chain = scene.chains[size_t(i)];
            for (int node = 1; node < kNodes; ++node)
            {
                // Node 1 starts at offset 0 because the root has no curves; node 3 starts at 14.
                const int c = (node - 1) * kCurvesPerNode;
                float v[kCurvesPerNode];
                // The rotation is interpolated by component like the position, which can shorten
                // it, so it is normalised when written.
                for (int k = 0; k < kCurvesPerNode; ++k)
                    v[k] = a[c + k] + (b[c + k] - a[c + k]) * t;
                *chain[size_t(node)]->GetLocalPositionAddress() = Vector3f(v[0], v[1], v[2]);
                *chain[size_t(node)]->GetLocalRotationAddress() = Normalize(Quaternionf(v[3], v[4], v[5], v[6]));
            }
            // The root itself has not moved, so the notice starts at its children. A chain's root
            // has one child here, which makes one call per chain.
            for (int child = 0; child < chain.front()->GetChildCount(); ++child)
                chain.front()->GetChild(child)->SendTransformChanged(11);
        }
    }
}
} // namespace

BENCHMARK(BM_EntriesOneWorker)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_EntriesFourWorkers)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_PlainCurveLoop)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);

int main(int argc, char** argv)
{
    GetMemoryManager().ThreadInitialize();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double one = reporter.Time("BM_EntriesOneWorker");
    const double four = reporter.Time("BM_EntriesFourWorkers");
    const double plain = reporter.Time("BM_PlainCurveLoop");
    // The three ratios are printed together or not at all, since each time is used in two of them.
    // A 1 / 4 worker ratio above 1 means that four workers were faster.
    if (one > 0.0 && four > 0.0 && plain > 0.0)
    {
        printf("animator entries, 1 worker / plain curve loop time ratio: %.2f\n", one / plain);
        printf("animator entries, 4 workers / plain curve loop time ratio: %.2f\n", four / plain);
        printf("animator entries, 1 worker / 4 workers time ratio: %.2f\n", one / four);
    }
    benchmark::Shutdown();
    return 0;
}

// Start-up to the first frame: the player executable over a small Data folder (the five preloaded
// managers and a scene of 50 game objects), run for one frame; the median of the repetitions is the
// figure to watch.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/ManagerStandIns.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/PlayerStartup.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
std::string WriteDemoDataFolder()
{
    InitializeEngine();
    char folder[] = "/tmp/ilvar_bench_XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return std::string();
    SerializedFileWriter writer;
    std::vector<Object*> objects;
    const int managers[][2] = {{ManagerContext::kPlayerSettings, ClassID(PlayerSettings)},
                               {ManagerContext::kInputManager, ClassID(InputManager)},
                               {ManagerContext::kRenderManager, ClassID(RenderManager)},
                               {ManagerContext::kBuildSettings, ClassID(BuildSettings)},
                               {ManagerContext::kQualitySettings, ClassID(QualitySettings)}};
    for (const auto& manager : managers)
    {
        Object* object = Object::CreateByClassID(manager[1]);
        object->Reset();
        writer.AddObject(manager[0] + 1, *object);
        objects.push_back(object);
    }
    std::vector<GameObject*> gameObjects;
    for (int i = 0; i < 50; ++i)
    {
        GameObject* gameObject = static_cast<GameObject*>(Object::CreateByClassID(ClassID(GameObject)));
        gameObject->Reset();
        gameObject->SetName("Prop");
        Component* transform = AddComponent(*gameObject, ClassID(Transform));
        writer.AddObject(100 + 2 * i, *gameObject);
        writer.AddObject(101 + 2 * i, *transform);
        gameObject->Activate();
        gameObjects.push_back(gameObject);
    }
    writer.WriteToFile(AppendPathName(folder, "mainData"));
    for (GameObject* gameObject : gameObjects)
        DestroyObjectChecked(gameObject);
    for (Object* object : objects)
        DestroySingleObject(object);
    return folder;
}

void BM_PlayerStartupToFirstFrame(benchmark::State& state)
{
    static const std::string folder = WriteDemoDataFolder();
    const std::string command = std::string(ILVAR_PLAYER_PATH) + " --data " + folder + " --frames 1 --headless > /dev/null 2>&1";
    for (auto _ : state)
    {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("the player did not start");
    }
}
BENCHMARK(BM_PlayerStartupToFirstFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
} // namespace

// Automatic GUI layout against placing by hand: 100 buttons laid out through GUILayout in ten
// horizontal groups inside a vertical one, against the same 100 buttons at fixed rects through
// GUI. Each frame is what the engine runs for a script with OnGUI: the layout event, then the
// repaint, each between BeginGUI and EndGUI of the managed GUI. No device: the buttons' draw entry
// returns at once, so the ratio is what the layout adds to the GUI's own work. Prints the ratio
// laid out / fixed (fastest of five repetitions).
#include "BenchRatio.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/IMGUI/GUIEventRecord.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/IMGUIScripting.h"
#include "Runtime/Misc/EngineClasses.h"
#include "Runtime/Misc/PlayerServices.h"
#include "Runtime/Mono/ScriptingInvocation.h"

#include "bench/BenchScriptingRuntime.h"

namespace
{
const int kScriptID = 4242;

struct Scene
{
    MonoManager* scripts = nullptr;
    ScriptingClassPtr utility = nullptr;
    ScriptingClassPtr calls = nullptr;
    ControlIDList ids;
    Scene()
    {
        AddEngineClassRegistration();
        scripts = StartBenchScriptingRuntime();
        PlayerServices services = GetPlayerServices();
        InstallIMGUIServices(services);
        SetPlayerServices(services);
        CreateScreenManager();
        GetScreenManager().SetPhysicalSize(800, 600);
        utility = scripts->FindClass("IlvarEngine", "GUIUtility");
        calls = scripts->FindClass("IlvarBench", "GUICalls");
        if (utility == nullptr || calls == nullptr)
        {
            fprintf(stderr, "the GUI classes are missing\n");
            exit(1);
        }
    }

    // One event through one OnGUI call, as the GUI manager runs it.
    void Call(int type, const char* onGUI, bool layout)
    {
        GUIState& state = GetGUIState();
        GUIEventRecord event;
        event.type = type;
        event.mousePosition = Vector2f(-100, -100);
        state.SetEvent(event);
        state.clipStack.Begin(state.GetCurrentEvent());
        state.BeginOnGUI(&ids);
        ScriptingInvocation begin(utility, "BeginGUI");
        begin.AddInt(0);
        begin.AddInt(kScriptID);
        begin.AddInt(layout ? 1 : 0);
        begin.InvokeChecked();
        ScriptingInvocation body(calls, onGUI);
        body.InvokeChecked();
        ScriptingInvocation end(utility, "EndGUI");
        end.AddInt(layout ? 1 : 0);
        end.InvokeChecked();
        state.EndOnGUI();
        state.clipStack.End(state.GetCurrentEvent());
    }

    void Frame(const char* onGUI, bool layout)
    {
        Call(kEventLayout, onGUI, layout);
        Call(kEventRepaint, onGUI, layout);
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_GUILayoutButtonsInNestedGroups(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state)
        scene.Frame("LaidOut", true);
}

void BM_GUIButtonsAtFixedRects(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state)
        scene.Frame("Fixed", false);
}
} // namespace

BENCHMARK(BM_GUILayoutButtonsInNestedGroups)->Iterations(500)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GUIButtonsAtFixedRects)->Iterations(500)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double laidOut = reporter.Time("BM_GUILayoutButtonsInNestedGroups");
    const double fixedRects = reporter.Time("BM_GUIButtonsAtFixedRects");
    if (laidOut > 0.0 && fixedRects > 0.0)
        printf("100 GUILayout buttons in nested groups / the same at fixed rects through GUI, layout event plus repaint, time ratio: %.2f\n",
               laidOut / fixedRects);
    benchmark::Shutdown();
    return 0;
}

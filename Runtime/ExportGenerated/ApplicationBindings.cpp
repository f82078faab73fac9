#include "Runtime/ExportGenerated/ApplicationBindings.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/Screenshot.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
template<class Function>
const void* Entry(Function* function)
{
    return InternalCallEntry(function);
}

// The frame loop reads the input manager's flag after each frame; before the input manager is
// loaded there is no player to quit.
void Application_CUSTOM_Quit()
{
    if (InputManager* input = GetInputManagerPtr())
        input->QuitApplication();
}

void Application_CUSTOM_CancelQuit()
{
    if (InputManager* input = GetInputManagerPtr())
        input->CancelQuit();
}

// Managed bool results leave as one byte.
unsigned char Application_Get_Custom_PropIsPlaying()
{
    return IsWorldRunning() ? 1 : 0;
}

// Written at the end of the next frame into the documents folder.
void Application_CUSTOM_CaptureScreenshot(ScriptingStringPtr filename, int superSize)
{
    RequestScreenshot(ManagedStringToString(filename), superSize);
}

// Internal development builds only.
void Reproduction_CUSTOM_CaptureScreenshot()
{
    ThrowEngineException("This method only works with internal development builds.");
}

const InternalCall kApplicationBindings[] = {
    {"IlvarEngine.Application::Quit", Entry(&Application_CUSTOM_Quit)},
    {"IlvarEngine.Application::CancelQuit", Entry(&Application_CUSTOM_CancelQuit)},
    {"IlvarEngine.Application::get_isPlaying", Entry(&Application_Get_Custom_PropIsPlaying)},
    {"IlvarEngine.Application::CaptureScreenshot", Entry(&Application_CUSTOM_CaptureScreenshot)},
};

const InternalCall kReproductionBindings[] = {
    {"IlvarEngineInternal.Reproduction::CaptureScreenshot", Entry(&Reproduction_CUSTOM_CaptureScreenshot)},
};
} // namespace

InternalCallTable GetApplicationBindings()
{
    return InternalCallTable(kApplicationBindings);
}

InternalCallTable GetReproductionBindings()
{
    return InternalCallTable(kReproductionBindings);
}

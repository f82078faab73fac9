#include "Runtime/ExportGenerated/MouseEventBindings.h"

#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
// ---- GUILayer: no GUI layer exists yet, so every managed layer is a missing object ----

ScriptingObjectPtr GUILayer_CUSTOM_INTERNAL_CALL_HitTest(ScriptingObjectPtr, const Vector3f*)
{
    ThrowNullReferenceForMissingObject();
}

const InternalCall kMouseEventBindings[] = {
    {"IlvarEngine.GUILayer::INTERNAL_CALL_HitTest", InternalCallEntry(&GUILayer_CUSTOM_INTERNAL_CALL_HitTest)},
};
} // namespace

InternalCallTable GetMouseEventBindings()
{
    return InternalCallTable(kMouseEventBindings);
}

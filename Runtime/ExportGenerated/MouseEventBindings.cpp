#include "Runtime/ExportGenerated/MouseEventBindings.h"

#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
// ---- Camera and GUILayer: no engine camera or GUI layer exists yet, so the render manager lists
// no camera and every managed camera or layer is a missing object ----

ScriptingArrayPtr Camera_Get_Custom_PropAllCameras()
{
    return CreateManagedArray(GetScriptingManager().GetCommonClass(kCommonCamera), 0);
}

ScriptingObjectPtr Camera_Get_Custom_PropTargetTexture(ScriptingObjectPtr)
{
    ThrowNullReferenceForMissingObject();
}

void Camera_CUSTOM_INTERNAL_get_pixelRect(ScriptingObjectPtr, void*)
{
    ThrowNullReferenceForMissingObject();
}

int Camera_Get_Custom_PropEventMask(ScriptingObjectPtr)
{
    ThrowNullReferenceForMissingObject();
}

float Camera_Get_Custom_PropFarClipPlane(ScriptingObjectPtr)
{
    ThrowNullReferenceForMissingObject();
}

int Camera_Get_Custom_PropCullingMask(ScriptingObjectPtr)
{
    ThrowNullReferenceForMissingObject();
}

int Camera_Get_Custom_PropClearFlags(ScriptingObjectPtr)
{
    ThrowNullReferenceForMissingObject();
}

void Camera_CUSTOM_INTERNAL_CALL_ScreenPointToRay(ScriptingObjectPtr, const Vector3f*, void*)
{
    ThrowNullReferenceForMissingObject();
}

ScriptingObjectPtr GUILayer_CUSTOM_INTERNAL_CALL_HitTest(ScriptingObjectPtr, const Vector3f*)
{
    ThrowNullReferenceForMissingObject();
}

const InternalCall kMouseEventBindings[] = {
    {"IlvarEngine.Camera::get_allCameras", InternalCallEntry(&Camera_Get_Custom_PropAllCameras)},
    {"IlvarEngine.Camera::get_targetTexture", InternalCallEntry(&Camera_Get_Custom_PropTargetTexture)},
    {"IlvarEngine.Camera::INTERNAL_get_pixelRect", InternalCallEntry(&Camera_CUSTOM_INTERNAL_get_pixelRect)},
    {"IlvarEngine.Camera::get_eventMask", InternalCallEntry(&Camera_Get_Custom_PropEventMask)},
    {"IlvarEngine.Camera::get_farClipPlane", InternalCallEntry(&Camera_Get_Custom_PropFarClipPlane)},
    {"IlvarEngine.Camera::get_cullingMask", InternalCallEntry(&Camera_Get_Custom_PropCullingMask)},
    {"IlvarEngine.Camera::get_clearFlags", InternalCallEntry(&Camera_Get_Custom_PropClearFlags)},
    {"IlvarEngine.Camera::INTERNAL_CALL_ScreenPointToRay", InternalCallEntry(&Camera_CUSTOM_INTERNAL_CALL_ScreenPointToRay)},
    {"IlvarEngine.GUILayer::INTERNAL_CALL_HitTest", InternalCallEntry(&GUILayer_CUSTOM_INTERNAL_CALL_HitTest)},
};
} // namespace

InternalCallTable GetMouseEventBindings()
{
    return InternalCallTable(kMouseEventBindings);
}

#include "Runtime/ExportGenerated/MathBindings.h"
#include "Runtime/ExportGenerated/ObjectBindings.h"
#include "Runtime/ExportGenerated/PhysicsBindings.h"
#include "Runtime/ExportGenerated/ScriptComponentBindings.h"
#include "Runtime/ExportGenerated/ScriptingBindings.h"
#include "Runtime/ExportGenerated/TransformBindings.h"
#include "Runtime/Mono/ScriptModules.h"

// Registration order follows the managed API's classes; each table is in managed declaration order.
std::vector<InternalCallTable> GetAllInternalCallTables()
{
    return {GetMathBindings(),          GetTextAssetBindings(),     GetObjectBindings(),
            GetComponentBindings(),     GetBehaviourBindings(),     GetMonoBehaviourBindings(),
            GetCoroutineBindings(),     GetScriptableObjectBindings(), GetScriptValueRecordBindings(),
            GetGameObjectBindings(),    GetTransformBindings(),     GetTimeBindings(),
            GetRandomBindings(),        GetPhysicsBindings(),       GetRaycastHitBindings(),
            GetRigidbodyBindings(),     GetConstantForceBindings(), GetColliderBindings()};
}

#include "Runtime/Misc/ManagerStandIns.h"

#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#define ILVAR_IMPLEMENT_MANAGER_STAND_IN(NAME)            \
    template<class TransferFunction>                      \
    void NAME::Transfer(TransferFunction& transfer)       \
    {                                                     \
        Super::Transfer(transfer);                        \
    }                                                     \
    IMPLEMENT_CLASS(NAME)                                 \
    IMPLEMENT_OBJECT_SERIALIZE(NAME)

ILVAR_IMPLEMENT_MANAGER_STAND_IN(NetworkManager)
ILVAR_IMPLEMENT_MANAGER_STAND_IN(MasterServerInterface)
ILVAR_IMPLEMENT_MANAGER_STAND_IN(NavMeshLayers)
// The scene settings' class makes the renderer scene at start-up and frees it at clean-up.
template<class TransferFunction>
void SceneSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
IMPLEMENT_CLASS_WITH_INIT(SceneSettings, &CreateRendererScene, nullptr, &DestroyRendererScene)
IMPLEMENT_OBJECT_SERIALIZE(SceneSettings)
ILVAR_IMPLEMENT_MANAGER_STAND_IN(NavMeshSettings)

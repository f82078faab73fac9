/*
 * Defines a macro that gives a class a Transfer which only forwards to its base, so it adds no
 * serialized fields, together with its class and serialization boilerplate.
 */
#include "Runtime/Misc/ManagerStandIns.h"

#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#define ILVAR_IMPLEMENT_MANAGER_STAND_IN(NAME)            \
    template<class TransferFunction>                      \
    void NAME::Transfer(TransferFunction& transfer)       \
    {                                                     \
        Super::Transfer(transfer);                        \
    }                                                     \
    IMPLEMENT_CLASS(NAME)                                 \
    IMPLEMENT_OBJECT_SERIALIZE(NAME)


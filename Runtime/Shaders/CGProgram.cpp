#include "Runtime/Shaders/CGProgram.h"

#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

// Exactly the text asset's fields: the two texts are not serialized.
template<class TransferFunction>
void CGProgram::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_CLASS(CGProgram)
IMPLEMENT_OBJECT_SERIALIZE(CGProgram)

/*
 * Registers the class, serializes just what the base material does, and makes the blank procedural
 * copy whose material part the caller fills in.
 */
#include "Runtime/Shaders/ProceduralMaterial.h"

#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

template<class TransferFunction>
void ProceduralMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_CLASS(ProceduralMaterial)
IMPLEMENT_OBJECT_SERIALIZE(ProceduralMaterial)

ProceduralMaterial::ProceduralMaterial(MemLabelIdentifier label, ObjectCreationMode mode) : Material(label, mode)
{
}

ProceduralMaterial* ProceduralMaterial::CreateProceduralCopy() const
{
    ProceduralMaterial* copy = dynamic_cast<ProceduralMaterial*>(Object::CreateByClassID(ClassID(ProceduralMaterial)));
    if (copy == nullptr)
        return nullptr;
    // Reset fills the saved properties first; CompleteLoad then drops the live sheet and rebuilds
    // the keyword set.
    copy->Reset();
    copy->CompleteLoad(4);
    return copy;
}

/*
 * Carries an object's name through serialization and renaming, with one Transfer body serving both
 * reading and writing.
 */
#include "Runtime/BaseClasses/NamedObject.h"

#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <cstring>

template<class TransferFunction>
void NamedObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The serializer sees only this temporary; m_Name is reassigned just when reading.
    std::string name;
    if (!transfer.IsReading())
        name = m_Name.c_str();
    transfer.Transfer(name, "m_Name", 1);
    if (transfer.IsReading())
        m_Name.Assign(name.c_str(), GetMemoryLabel());
}

IMPLEMENT_ABSTRACT_CLASS(NamedObject)
IMPLEMENT_OBJECT_SERIALIZE(NamedObject)

void NamedObject::SetName(const char* name)
{
    // Null keeps the current name instead of clearing it.
    if (name == nullptr || std::strcmp(name, m_Name.c_str()) == 0)
        return;
    m_Name.Assign(name, GetMemoryLabel());
}

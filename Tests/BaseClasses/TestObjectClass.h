#pragma once
// Test classes without fields of their own. The caller still implements the class
// (IMPLEMENT_CLASS or its variants) and calls its registration stub.

#include "Runtime/BaseClasses/Object.h"

// Serializes as its base does; its type tree is named after the base.
#define TEST_OBJECT_CLASS(NAME, BASE)                                                  \
    class NAME : public BASE                                                           \
    {                                                                                  \
        REGISTER_DERIVED_CLASS(NAME, BASE)                                             \
    public:                                                                            \
        NAME(MemLabelIdentifier label, ObjectCreationMode mode) : BASE(label, mode) {} \
    };

// With a transfer routine of its own that adds nothing, so that its type tree names the class.
// Needs Runtime/Serialize/TransferFunctions/SerializeTransfer.h.
#define TEST_SERIALIZED_OBJECT_CLASS(NAME, BASE)                                       \
    class NAME : public BASE                                                           \
    {                                                                                  \
        REGISTER_DERIVED_CLASS(NAME, BASE)                                             \
        DECLARE_OBJECT_SERIALIZE()                                                     \
    public:                                                                            \
        NAME(MemLabelIdentifier label, ObjectCreationMode mode) : BASE(label, mode) {} \
    };                                                                                 \
    template<class TransferFunction>                                                   \
    void NAME::Transfer(TransferFunction& transfer)                                    \
    {                                                                                  \
        Super::Transfer(transfer);                                                     \
    }                                                                                  \
    IMPLEMENT_OBJECT_SERIALIZE(NAME)

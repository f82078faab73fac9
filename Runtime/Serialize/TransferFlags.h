#pragma once
// Words that steer a transfer: transfer flags (one word per transfer, seen by every class routine)
// and meta flags (one word per field, carried by type-tree nodes and the reference visitor).

#include "Runtime/Serialize/SerializeTypes.h"

enum TransferInstructionFlags : UInt32
{
    kNoTransferInstructionFlags = 0,
    // References travel as (file ID, path ID) of the persistent manager instead of instance IDs.
    TransferFlagSerializedFile = 0x1,
    // Type-tree building: nodes carrying MetaFlagSkipIndex are not numbered.
    TransferFlagOmitSkipIndexNodes = 0x20,
    TransferFlagReadFromFile = 0x100,
    // The data is in the other byte order. Recorded only: no reader of this engine swaps.
    TransferFlagSwapEndian = 0x200,
    // A copy between live objects: components keep their game-object link, transforms their hierarchy.
    TransferFlagSerializedCopy = 0x4000,
    TransferFlagLoadingThread = 0x800000,
    TransferFlagBuiltinResources = 0x1000000,
};

typedef UInt32 TransferMetaFlags;

enum : UInt32
{
    kNoTransferMetaFlags = 0,
    // Editor hints carried in type trees only: the field is hidden, or shown but not editable.
    kHideInEditorMask = 0x1,
    kNotEditableMask = 0x10,
    // On a reference: the reference keeps its target alive (the ID collector follows only these).
    MetaFlagStrongPPtr = 0x40,
    MetaFlagSkipIndex = 0x1000,
    // The stream is aligned to 4 bytes after this field.
    MetaFlagAlignAfter = 0x4000,
    // Some descendant carries MetaFlagAlignAfter; set by the type-tree builder, never inherited.
    MetaFlagChildAligns = 0x8000,
};

#pragma once
// Everything a class's .cpp needs to define its transfer routine and instantiate it for the four
// transfer functions (see IMPLEMENT_OBJECT_SERIALIZE in Runtime/BaseClasses/Object.h).

#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReader.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriter.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"

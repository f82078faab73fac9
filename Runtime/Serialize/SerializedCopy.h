#pragma once
// An object's serialized form in a byte array, and copies between live objects of one class through
// that form. The form carries references as instance IDs (no TransferFlagSerializedFile), so a copy
// refers to the same objects as its source. Main thread only; the objects involved must not be
// read or written elsewhere meanwhile.

#include "Runtime/Serialize/SerializeTypes.h"

#include <vector>

class Object;

// The array is emptied and receives the object's form, written with target platform -2. False,
// with "Error while writing serialized data.", when the form could not be completed.
bool WriteObjectToMemory(Object& object, std::vector<UInt8>& bytes, UInt32 transferFlags);
// Reads the object's fields from the array. False, with "Error while reading serialized data.",
// when the read went past the array's end; fewer bytes than the array holds is not a fault.
bool ReadObjectFromMemory(Object& object, const std::vector<UInt8>& bytes, UInt32 transferFlags);
// Copies every serialized field from source to destination under TransferFlagSerializedCopy (so a
// component keeps its own game object and a transform its own hierarchy), then completes the
// destination with mode 4. Objects of different classes, or of different layouts where the class's
// layout varies by instance (script components), are refused with "Source and Destination Types do
// not match" and left unchanged (false). A write or read fault is logged, the copy completed as it
// stands, and false answered.
bool CopyObjectBySerialization(Object& source, Object& destination);

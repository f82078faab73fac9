#pragma once
// Vectors of strings as the tag list and other settings objects store them: an SInt32 count, then
// each string as its SInt32 length and characters, aligned to 4. One overload per transfer function,
// so a class's templated routine calls TransferStringVector(transfer, ...).

#include "Runtime/Serialize/TransferFlags.h"

#include <string>
#include <vector>

class StreamWriter;
class StreamReader;
class TypeTreeBuilder;
class RemapPPtrTransfer;

void TransferStringVectorWrite(StreamWriter& transfer, std::vector<std::string>& data);
// The count is checked against the bytes left (a count that can't fit reads as 0).
void TransferStringVectorRead(StreamReader& transfer, std::vector<std::string>& data);
// A node of type "vector" named name with the flags, holding an "Array" of "data" strings.
void TransferStringVectorTypeTree(TypeTreeBuilder& transfer, const char* name, TransferMetaFlags metaFlags);

void TransferStringVector(StreamWriter& transfer, std::vector<std::string>& data, const char* name, TransferMetaFlags metaFlags);
void TransferStringVector(StreamReader& transfer, std::vector<std::string>& data, const char* name, TransferMetaFlags metaFlags);
void TransferStringVector(TypeTreeBuilder& transfer, std::vector<std::string>& data, const char* name, TransferMetaFlags metaFlags);
// Strings hold no references: nothing is visited.
inline void TransferStringVector(RemapPPtrTransfer&, std::vector<std::string>&, const char*, TransferMetaFlags) {}

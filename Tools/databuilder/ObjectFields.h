#pragma once
// The fields of one serialized object, addressed through its type tree.
//
// An object's stream bytes decode into a value tree with one JSON value per type-tree node: a
// number for a leaf (integers as integers, floats as doubles, bools as 0 or 1), an array of
// element values for an array node, an array of child values (in transfer order) for any other
// node. An array of one-byte integers (a string's characters, a raw block) is one JSON binary
// value instead of its elements. Description values are merged into that tree by field name, and
// the tree encodes back into exactly the bytes the object's write transfer lays out, alignment
// included. Decoding the default object's bytes and encoding them again gives the same bytes; the
// builder checks that.

#include "Runtime/Serialize/TypeTree.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace databuilder
{
// What merging asks about references written in a description.
class ReferenceResolver
{
public:
    virtual ~ReferenceResolver() = default;
    // The (file ID, path ID) a description value names; false with the reason.
    virtual bool Resolve(const nlohmann::json& value, SInt32& fileID, SInt32& pathID, std::string& error) = 0;
    // The class ID of the object at (file ID, path ID); -1 when it is not known.
    virtual int ClassOf(SInt32 fileID, SInt32 pathID) = 0;
};

// False with the reason (and the field's path) when the bytes do not follow the tree.
bool DecodeFields(const TypeTree& root, const std::vector<UInt8>& bytes, nlohmann::json& values, std::string& error);
// With a resource image, raw byte blocks go there instead: the stream holds their byte count and
// their offset into the image (two UInt32), as the reader takes them from a file's ".resG".
bool EncodeFields(const TypeTree& root, const nlohmann::json& values, std::vector<UInt8>& bytes, std::string& error,
                  std::vector<UInt8>* resourceImage = nullptr);

// Applies a description's fields (an object keyed by field name) to the value tree of root. A
// field's former name, registered as a field rename of the class (TransferNameConversions),
// names the field too. The error names the field path ("m_LocalPosition.x", "m_Component[1]").
//
// Forms a description may use:
//   leaf: a number (integers must fit the field's type) or true/false;
//   "string": a JSON string;
//   array, "vector", "set": a JSON array (elements beyond the default's start from zeros); an
//     array of one-byte integers also a JSON binary value (the builder's own resources give them so);
//   "map": a JSON array of [key, value] pairs, or, for text keys, a JSON object;
//   "PPtr<...>": a reference (see ReferenceResolver);
//   a (class ID, reference) "pair": just the reference, the class taken from the referenced object;
//   any other node: an object of its child fields by name (missing ones keep their values), or an
//   array of all its child values in order ([x, y, z] for a vector).
// A reference to an object of another class than its field's is kept (the player reads it as
// none) and, with warnings, described there.
bool MergeFields(const TypeTree& root, const nlohmann::json& fields, nlohmann::json& values, ReferenceResolver& references,
                 std::string& error, std::vector<std::string>* warnings = nullptr);
} // namespace databuilder

#pragma once
// Procedural packages in scene descriptions: a SubstanceArchive object's "package" key lists the
// package's inputs and outputs (see Tools/databuilder/README.md); the bytes are checked by the
// kit's own reader.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace databuilder
{
// The package bytes of a "package" description; false with the reason.
bool BuildSubstancePackage(const nlohmann::json& description, std::vector<uint8_t>& bytes, std::string& error);
} // namespace databuilder

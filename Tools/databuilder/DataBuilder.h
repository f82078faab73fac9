#pragma once
// The data builder: turns a scene description (JSON, see Tools/databuilder/README.md) into the
// files of a Data folder ("mainData", "level%d", "sharedassets%d.assets", the built-in resources
// file, their ".resG"/".res"/".resS" companions) in exactly the form the engine reads.
//
// Every object is made through the class registry, its default stream bytes written by its own
// write transfer, the description's fields applied through its type tree, and the file laid out by
// SerializedFileWriter. A description with a fault builds nothing: the error names the file, the
// object and the field.
//
// Main thread only; the object model must be started (StartObjectModel) before building.

#include "Runtime/Serialize/SerializeTypes.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <string>
#include <vector>

class Object;
class TypeTree;

namespace databuilder
{
struct BuiltFile
{
    // Relative to the Data folder, '/'-separated.
    std::string path;
    std::vector<UInt8> bytes;
};

// Parses a description's text; false with "the description is not valid JSON: " and where the
// parser stopped (line, column and what it read last).
bool ParseDescription(const std::string& descriptionText, nlohmann::json& description, std::string& error);

// Builds every file of the description in memory. sourceFolder is where companion files named by
// "source" are found (the description's own folder for the tool).
bool BuildFiles(const std::string& descriptionText, const std::string& sourceFolder, std::vector<BuiltFile>& files,
                std::string& error);
// Writes the files under dataFolder, making the folders they need; false at the first failure.
bool WriteFiles(const std::vector<BuiltFile>& files, const std::string& dataFolder, std::string& error);
// Reads the description file, builds it and writes the result into dataFolder.
bool BuildDataFolder(const std::string& descriptionPath, const std::string& dataFolder, std::string& error);
// The same with the files that "source" names found in sourceFolder.
bool BuildDataFolder(const std::string& descriptionPath, const std::string& sourceFolder, const std::string& dataFolder, std::string& error);

// The type tree and the default stream bytes of a live object, into which a description's fields
// are merged; references are written as null.
void DescribeObject(Object& object, TypeTree& tree, std::vector<UInt8>& bytes);

// For a class whose serialized fields depend on the instance (script components): makes the type
// tree and default bytes of the object a description entry describes, from the entry's fields and
// the description fields of objects they refer to (null for none). False with the reason.
typedef std::function<const nlohmann::json*(const nlohmann::json& reference)> ReferencedFields;
typedef bool InstanceLayoutHook(int classID, const nlohmann::json& fields, const ReferencedFields& referencedFields, TypeTree& tree,
                                std::vector<UInt8>& bytes, std::string& error);
// Null removes the class's hook. Main thread, before building.
void SetInstanceLayoutHook(int classID, InstanceLayoutHook* hook);
bool HasInstanceLayoutHook(int classID);

// The object model's start-up for a process that builds data: registers every engine class and
// the caller's own (registerExtraClasses may be null), then runs the start-up passes. Once per
// process; later calls do nothing.
void StartObjectModel(void (*registerExtraClasses)());
} // namespace databuilder

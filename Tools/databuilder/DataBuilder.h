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

#include <string>
#include <vector>

namespace databuilder
{
struct BuiltFile
{
    // Relative to the Data folder, '/'-separated.
    std::string path;
    std::vector<UInt8> bytes;
};

// Builds every file of the description in memory. sourceFolder is where companion files named by
// "source" are found (the description's own folder for the tool).
bool BuildFiles(const std::string& descriptionText, const std::string& sourceFolder, std::vector<BuiltFile>& files,
                std::string& error);
// Writes the files under dataFolder, making the folders they need; false at the first failure.
bool WriteFiles(const std::vector<BuiltFile>& files, const std::string& dataFolder, std::string& error);
// Reads the description file, builds it and writes the result into dataFolder.
bool BuildDataFolder(const std::string& descriptionPath, const std::string& dataFolder, std::string& error);

// The object model's start-up for a process that builds data: registers every engine class and
// the caller's own (registerExtraClasses may be null), then runs the start-up passes. Once per
// process; later calls do nothing.
void StartObjectModel(void (*registerExtraClasses)());
} // namespace databuilder

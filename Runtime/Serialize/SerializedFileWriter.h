#pragma once
// Writes serialized files in the layout SerializedFile reads, through the objects' own write
// transfers: the tooling that makes data folders and test fixtures (the player itself never writes
// this format).
//
// What the reader relies on and the writer guarantees: path IDs strictly ascending; every object's
// start and the data offset at multiples of 8 from the file's first byte (stream alignment counts
// from the start of the source, so a file placed at a multiple of 8 inside a larger source keeps its
// alignment); target platform 9 and this build's release string unless told otherwise; externals
// and user information in the form of the chosen format version.
//
// Objects are serialized when the file is written; references between them become (0, path ID),
// references to objects of other files (MapExternalObject) become (file ID, path ID), and any other
// reference is written as null with a warning. Main thread only: writing installs a reference
// mapping in place of the persistent manager's for its duration.

#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Utilities/GUID.h"

#include <map>
#include <string>
#include <vector>

class Object;

class SerializedFileWriter
{
public:
    // Format versions 0 and 2 to 9; below 9 the metadata goes to the end of the file.
    explicit SerializedFileWriter(int formatVersion = 9);

    int GetFormatVersion() const { return m_FormatVersion; }
    void SetEngineVersion(const std::string& version) { m_EngineVersion = version; }
    void SetTargetPlatform(SInt32 platform) { m_TargetPlatform = platform; }
    // 8-byte path IDs (format 7 and above); highWord fills their upper half, which readers drop.
    void SetLongPathIDs(bool longPathIDs, UInt32 highWord = 0);
    // Metadata in big-endian order; object data stays little-endian.
    void SetBigEndianMetadata(bool bigEndian) { m_BigEndian = bigEndian; }
    void SetUserInformation(const std::string& text) { m_UserInformation = text; }

    // Answers the file ID that names the referenced file in this file's references (1 for the first).
    int AddExternalReference(const std::string& pathName, SInt32 type = 0, const GUID& guid = GUID());
    // References to instanceID are written as (fileID, localID).
    void MapExternalObject(SInt32 instanceID, int fileID, SInt32 localID);

    // The object is serialized at write time under localID (at least 1, not yet used); the caller
    // keeps it alive until then. False, logged, for a local ID that is taken or below 1.
    bool AddObject(SInt32 localID, Object& object);
    // Raw object data, for fixtures the transfers cannot produce (a class without a factory, data of the
    // wrong length, an entry that is only destroyed).
    bool AddObjectData(SInt32 localID, int classID, const std::vector<UInt8>& data, bool destroyed = false);
    size_t GetObjectCount() const { return m_Objects.size(); }

    bool WriteToMemory(std::vector<UInt8>& bytes);
    // False (logged) when the file cannot be written.
    bool WriteToFile(const std::string& path);

private:
    struct PendingObject
    {
        Object* object;
        int classID;
        std::vector<UInt8> data;
        bool destroyed;
    };
    struct ExternalReference
    {
        std::string pathName;
        SInt32 type;
        GUID guid;
    };
    struct Place
    {
        SInt32 fileID;
        SInt32 localID;
    };

    bool CanAdd(SInt32 localID) const;
    void SerializeObjects();
    std::vector<UInt8> BuildMetadata(const std::vector<size_t>& starts) const;

    int m_FormatVersion;
    std::string m_EngineVersion;
    SInt32 m_TargetPlatform;
    bool m_LongPathIDs = false;
    UInt32 m_PathIDHighWord = 0;
    bool m_BigEndian = false;
    std::string m_UserInformation;
    std::map<SInt32, PendingObject> m_Objects;
    std::vector<ExternalReference> m_Externals;
    std::map<SInt32, Place> m_ExternalObjects;
};

/*
 * Turns a JSON description into the files of a player Data folder and puts them in place.
 * BuildFiles parses each file entry into a FileDescription before it builds the first one, so
 * references can be checked across files; it then serializes the files, packs the archives and
 * hands back the bytes in memory. An object without raw data starts from a default or specially
 * built object, decoded into JSON through its type tree; the described fields are merged into that
 * and the result is encoded again. WriteFiles stores the bytes through temporary files. Failures
 * travel up as false with a reason in the error string, and StartObjectModel has to register the
 * classes before a build looks them up.
 */
#include "Tools/databuilder/DataBuilder.h"

#include "Platform/Folders/FileReplacement.h"

#include "Runtime/Substance/SubstanceArchive.h"
#include "Runtime/Substance/SubstanceModule.h"
#include "Runtime/NavMesh/NavMesh.h"
#include "Runtime/NavMesh/NavMeshModule.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/PersistentManagerBackend.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Dynamics/DynamicsModule.h"
#include "Runtime/Filters/Renderer/MeshRenderer.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/EngineClasses.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Particles/ParticlesModule.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainModule.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriter.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"
#include "Tools/databuilder/ArchiveWriter.h"
#include "Tools/databuilder/BuiltinResources.h"
#include "Tools/databuilder/BuiltinSkin.h"
#include "Tools/databuilder/MeshDescription.h"
#include "Tools/databuilder/NavMeshDescription.h"
#include "Tools/databuilder/SubstanceDescription.h"
#include "Tools/databuilder/ObjectFields.h"
#include "Tools/databuilder/TerrainDescription.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <limits>
#include <map>
#include <set>
#include <unistd.h>

using nlohmann::json;

namespace databuilder
{
namespace
{
// BuildFile walks this list to write the companions, so it has to hold the same extensions as the
// keys ParseFile accepts under "companions". One accepted there but absent here would be dropped
// without a message.
const char* const kCompanionExtensions[] = {"resG", "res", "resS"};
// Class IDs travel as 16 bits in the object table.
const SInt64 kHighestRawClassID = 0xFFFF;
// Class IDs of registered classes fit in 12 bits.
const SInt64 kHighestClassID = 4095;
// The name map's place in "mainData" (manager slot 4 + 1).
const int kScriptMapperLocalID = 5;
// The classes of the built-in resources file's content.
const char* const kBuiltinContentClasses[] = {"Shader", "Material", "Texture2D", "Mesh", "ScriptMapper"};

// Resources.Load lowers the path it looks for, and the player compares it with the container's
// paths as they are written: one with capitals is found by Resources.LoadAll alone.
void WarnOfResourcePathsWithCapitals(const json& fields, std::vector<std::string>& warnings)
{
    // Called after MergeFields has accepted the same fields, so a shape that is not understood
    // here is passed over instead of being reported.
    if (!fields.contains("m_Container") || !fields["m_Container"].is_array())
        return;
    const json& container = fields["m_Container"];
    for (size_t i = 0; i < container.size(); ++i)
    {
        const json& pair = container[i];
        // A container pair is written either as an array, whose element 0 is the path, or as an
        // object with the key "first". An empty array or another shape gives null and is skipped.
        const json* first = pair.is_array() && !pair.empty() ? &pair[0] : pair.is_object() && pair.contains("first") ? &pair["first"] : nullptr;
        if (first == nullptr || !first->is_string())
            continue;
        const std::string path = first->get<std::string>();
        // For example "Textures/Wall" differs from "textures/wall" and gives a warning, while
        // "textures/wall" gives none. The build goes on either way.
        if (path != ToLowerString(path))
            warnings.push_back("'m_Container[" + std::to_string(i) + "].first': the path \"" + path +
                               "\" has capitals, and Resources.Load never finds it (it looks for \"" + ToLowerString(path) +
                               "\"): write resource paths in lower case");
    }
}

// One parsed object. It does not own its JSON: entry points into the file entries held by
// BuildFiles, into the shared list of built-in resources or into FileDescription::generated, and
// these have to stay alive and unmoved until the object's bytes are made.
struct ObjectDescription
{
    SInt32 localID;
    int classID;
    bool destroyed;
    const json* entry;
};

// The position in FileDescription::externals gives the file ID: element 0 is file ID 1, because
// file ID 0 means the file itself. Entries may therefore be appended but not reordered once
// references have been resolved.
struct ExternalDescription
{
    std::string path;
    SInt32 type;
};

// Filled by ParseFile and still growing while the file is built: resolving references can append
// externals, and encoding objects appends to the two companion buffers below.
struct FileDescription
{
    std::string path;
    int version = kLatestSerializedFileVersion;
    bool hasEngineVersion = false;
    std::string engineVersion;
    SInt32 targetPlatform = kSerializedFileTargetPlatform;
    bool longPathIDs = false;
    UInt32 pathIDHighWord = 0;
    bool bigEndianMetadata = false;
    std::string userInformation;
    std::vector<ExternalDescription> externals;
    // In ascending local ID.
    std::vector<ObjectDescription> objects;
    // The class of each object by local ID, destroyed ones included. ParseObject uses it to refuse
    // an ID used twice, and FileReferences uses it to check references from this file and from the
    // others.
    std::map<SInt32, int> classes;
    // Points into the file's own JSON entry; null when the entry has no "companions" key.
    const json* companions = nullptr;
    // Object entries the builder adds (the built-in meshes); ObjectDescription points into it.
    std::shared_ptr<std::deque<json>> generated = std::make_shared<std::deque<json>>();
    // The objects' raw byte blocks (texture images) go to the ".resG" companion.
    bool resourceImage = false;
    // One buffer for the whole file: each encoded object is given the same vector, so its content
    // follows the order in which the objects are built.
    std::vector<UInt8> resourceImageBytes;
    // The sound files of clips streamed from disc ("m_Stream" 2) go to the ".resS" companion.
    std::vector<UInt8> streamedAudioBytes;
};

// Makes a value fit an error message. A text of up to 60 characters is shown whole; one of 61 is
// cut to its first 57 and "...", which is 60 again.
std::string Shown(const json& value)
{
    std::string text = value.dump();
    return text.size() > 60 ? text.substr(0, 57) + "..." : text;
}

// Refuses keys outside the allowed list, so that a misspelt key stops the build instead of being
// ignored. "comment" is accepted everywhere this check is used, which gives descriptions a place
// for notes.
bool CheckKeys(const json& object, std::initializer_list<const char*> allowed, const std::string& where, std::string& error)
{
    // The callers make sure the value is a JSON object first, since key() throws on the iterators
    // of arrays and plain values.
    for (auto entry = object.begin(); entry != object.end(); ++entry)
    {
        if (entry.key() == "comment")
            continue;
        if (std::none_of(allowed.begin(), allowed.end(), [&](const char* key) { return entry.key() == key; }))
        {
            std::string keys;
            for (const char* key : allowed)
                keys += (keys.empty() ? "" : ", ") + std::string(key);
            error = where + ": unknown key '" + entry.key() + "' (keys: " + keys + ", comment)";
            return false;
        }
    }
    return true;
}

// Accepts only numbers stored as integers: 3.0 is refused, as are strings and booleans. The number
// may be written even when the result is false, so callers use it only after true. The upper bound
// must not be negative, because it is cast to unsigned below.
bool IntegerIn(const json& value, SInt64 low, SInt64 high, SInt64& number)
{
    if (value.is_number_unsigned())
    {
        // The JSON parser keeps non-negative integers as unsigned 64-bit values. Comparing before
        // the cast matters: 18446744073709551615 would turn into -1 as SInt64 and then pass a
        // range that starts below zero.
        if (value.get<UInt64>() > UInt64(high))
            return false;
        number = SInt64(value.get<UInt64>());
    }
    else if (value.is_number_integer())
        number = value.get<SInt64>();
    else
        return false;
    return number >= low && number <= high;
}

// Reads an optional integer key; false (with the error) when present and not an integer in range.
bool OptionalInteger(const json& object, const char* key, SInt64 low, SInt64 high, SInt64& number, const std::string& where,
                     std::string& error)
{
    const auto found = object.find(key);
    // A missing key leaves the number alone, so the value the caller put there serves as the
    // default. A key that is present with null is not treated as missing and is an error.
    if (found == object.end())
        return true;
    if (IntegerIn(*found, low, high, number))
        return true;
    error = where + ": \"" + key + "\" must be an integer from " + std::to_string(low) + " to " + std::to_string(high) + ", got " +
            Shown(*found);
    return false;
}

// Works like OptionalInteger: a missing key keeps the caller's value. The numbers 0 and 1 are not
// taken as booleans.
bool OptionalBool(const json& object, const char* key, bool& flag, const std::string& where, std::string& error)
{
    const auto found = object.find(key);
    if (found == object.end())
        return true;
    if (!found->is_boolean())
    {
        error = where + ": \"" + key + "\" must be true or false, got " + Shown(*found);
        return false;
    }
    flag = found->get<bool>();
    return true;
}

// Works like OptionalInteger, with a flag for callers that must tell an empty string from a
// missing key. The flag is only ever set to true here, so it has to start as false.
bool OptionalString(const json& object, const char* key, std::string& text, bool* present, const std::string& where, std::string& error)
{
    const auto found = object.find(key);
    if (found == object.end())
        return true;
    if (!found->is_string())
    {
        error = where + ": \"" + key + "\" must be a string, got " + Shown(*found);
        return false;
    }
    text = found->get<std::string>();
    if (present != nullptr)
        *present = true;
    return true;
}

// Replaces the content of the vector with the array's values. On a bad element the vector is left
// with the values read before it, so a caller must not use it after false.
bool Bytes(const json& value, std::vector<UInt8>& bytes, const std::string& where, std::string& error)
{
    if (!value.is_array())
    {
        error = where + " must be an array of byte values, got " + Shown(value);
        return false;
    }
    bytes.clear();
    for (const json& element : value)
    {
        SInt64 byte;
        // The range check comes before the narrowing cast, so 256 is an error and does not wrap to
        // 0.
        if (!IntegerIn(element, 0, 255, byte))
        {
            error = where + " must hold integers from 0 to 255, got " + Shown(element);
            return false;
        }
        bytes.push_back(UInt8(byte));
    }
    return true;
}

// A path inside the Data folder: relative, with no empty, "." or ".." component.
bool IsDataFolderPath(const std::string& path)
{
    // An absolute path would leave the Data folder when it is joined to it, so it is refused
    // before the components are looked at.
    if (path.empty() || IsAbsolutePath(path))
        return false;
    size_t start = 0;
    // The comparison includes the end of the string so that a trailing slash is caught. For "a/"
    // the second pass starts at 2, equal to the length, finds an empty component and refuses the
    // path; for "a" the next start is 2, past the length of 1, and the loop ends.
    while (start <= path.size())
    {
        // For the last component find gives npos, which min turns into the length of the path.
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string component = path.substr(start, end - start);
        if (component.empty() || component == "." || component == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// The prefix of messages about one object, for example "'mainData': object 5 (ScriptMapper)". A
// class ID without a name is shown as "class" and its number.
std::string ObjectWhere(const FileDescription& file, SInt32 localID, int classID)
{
    const std::string& className = Object::ClassIDToString(classID);
    return "'" + file.path + "': object " + std::to_string(localID) + " (" + (className.empty() ? "class " + std::to_string(classID) : className) +
           ")";
}

// Checks one object entry, then records it in file.classes and file.objects. The address of the
// entry is kept, so callers pass JSON that outlives the build and not a temporary. The index is
// used for messages only. For a terrain with splats the method calls itself on the textures they
// bring.
bool ParseObject(const json& entry, FileDescription& file, size_t index, std::string& error)
{
    const std::string where = "'" + file.path + "': objects[" + std::to_string(index) + "]";
    if (!entry.is_object())
    {
        error = where + " must be an object, got " + Shown(entry);
        return false;
    }
    if (!CheckKeys(entry, {"class", "local", "fields", "data", "destroyed", "mesh", "navMesh", "heightmap", "package", "audio", "splats", "details"},
                   where, error))
        return false;

    // Local IDs start at 1 because 0 in a reference means null.
    const auto local = entry.find("local");
    SInt64 localID = 0;
    if (local == entry.end() || !IntegerIn(*local, 1, std::numeric_limits<SInt32>::max(), localID))
    {
        error = where + ": \"local\" must be an integer of at least 1, got " + (local == entry.end() ? std::string("nothing") : Shown(*local));
        return false;
    }
    const auto classValue = entry.find("class");
    // An object given as raw bytes needs no class the builder can create, so a numeric class may
    // go up to 65535 instead of 4095. A class given by name must be known even then.
    const bool raw = entry.contains("data");
    int classID = -1;
    if (classValue != entry.end() && classValue->is_string())
    {
        classID = Object::StringToClassID(classValue->get<std::string>());
        if (classID < 0)
        {
            error = where + ": unknown class '" + classValue->get<std::string>() + "'";
            return false;
        }
    }
    else
    {
        SInt64 number;
        // Only the range is checked here. A number in range that belongs to no registered class is
        // turned down later by DefaultObject, when the object needs a default to start from.
        if (classValue == entry.end() || !IntegerIn(*classValue, 0, raw ? kHighestRawClassID : kHighestClassID, number))
        {
            error = where + ": \"class\" must be a class name or class ID, got " + (classValue == entry.end() ? std::string("nothing") : Shown(*classValue));
            return false;
        }
        classID = int(number);
    }
    // Raw bytes are written as they stand, so there is no type tree through which anything else in
    // the entry could be merged into them. The checks further down refuse the other describing
    // keys for the same reason; "destroyed" may still accompany "data".
    if (raw && (entry.contains("fields") || entry.contains("mesh")))
    {
        error = where + ": \"data\" gives the whole object; it cannot have \"" + (entry.contains("mesh") ? "mesh" : "fields") + "\" as well";
        return false;
    }
    if (entry.contains("mesh") && classID != ClassID(Mesh))
    {
        error = where + ": \"mesh\" describes a Mesh object only";
        return false;
    }
    if (raw && entry.contains("navMesh"))
    {
        error = where + ": \"data\" gives the whole object; it cannot have \"navMesh\" as well";
        return false;
    }
    if (entry.contains("navMesh") && classID != ClassID(NavMesh))
    {
        error = where + ": \"navMesh\" describes a NavMesh object only";
        return false;
    }
    if (raw && entry.contains("heightmap"))
    {
        error = where + ": \"data\" gives the whole object; it cannot have \"heightmap\" as well";
        return false;
    }
    if (entry.contains("heightmap") && classID != ClassID(TerrainData))
    {
        error = where + ": \"heightmap\" describes a TerrainData object only";
        return false;
    }
    // Unlike the keys above, these two share one message for both mistakes, a class other than
    // TerrainData and raw data beside them.
    for (const char* key : {"splats", "details"})
    {
        if (entry.contains(key) && (raw || classID != ClassID(TerrainData)))
        {
            error = where + ": \"" + key + "\" describes a TerrainData object only, without \"data\"";
            return false;
        }
    }
    if (raw && entry.contains("package"))
    {
        error = where + ": \"data\" gives the whole object; it cannot have \"package\" as well";
        return false;
    }
    if (entry.contains("package") && classID != ClassID(SubstanceArchive))
    {
        error = where + ": \"package\" describes a SubstanceArchive object only";
        return false;
    }
    if (raw && entry.contains("audio"))
    {
        error = where + ": \"data\" gives the whole object; it cannot have \"audio\" as well";
        return false;
    }
    if (entry.contains("audio") && classID != ClassID(AudioClip))
    {
        error = where + ": \"audio\" describes an AudioClip object only";
        return false;
    }
    bool destroyed = false;
    if (!OptionalBool(entry, "destroyed", destroyed, where, error))
        return false;
    // emplace does not overwrite: when the ID is already there it returns false in second and the
    // first class stays. Generated objects pass through here too, so they cannot silently take the
    // ID of a described object.
    if (!file.classes.emplace(SInt32(localID), classID).second)
    {
        error = "'" + file.path + "': local ID " + std::to_string(localID) + " is used twice";
        return false;
    }
    file.objects.push_back({SInt32(localID), classID, destroyed, &entry});
    // A terrain's splats bring their alpha textures: objects of the file at the IDs they name.
    if (entry.contains("splats"))
    {
        std::vector<json> textures;
        json fields;
        std::string reason;
        // Only the textures are wanted at this stage. The fields are made a second time in
        // ObjectBytes, which passes null in place of the textures.
        if (!DescribeTerrainSplats(entry["splats"], &textures, fields, reason))
        {
            error = where + ": " + reason;
            return false;
        }
        for (json& texture : textures)
        {
            // Appending to a deque leaves the elements it already holds where they are, so the
            // pointers taken from back() stay valid. A vector could move them when it grows.
            file.generated->push_back(std::move(texture));
            // The texture entry goes through the same checks as a written one: if the splats name
            // a local ID the file already uses, the error is that the ID is used twice. The index
            // remains that of the terrain, so messages lead back to the entry the user wrote.
            if (!ParseObject(file.generated->back(), file, index, error))
                return false;
        }
    }
    return true;
}

// Reads the externals in the order given, which fixes their file IDs: the first is 1, the second
// 2. Paths that are only used in references are appended behind them later by ExternalFileID.
bool ParseExternals(const json& value, FileDescription& file, std::string& error)
{
    const std::string where = "'" + file.path + "': externals";
    if (!value.is_array())
    {
        error = where + " must be an array, got " + Shown(value);
        return false;
    }
    for (const json& external : value)
    {
        ExternalDescription description = {"", 0};
        if (external.is_string())
            description.path = external.get<std::string>();
        else if (external.is_object())
        {
            SInt64 type = 0;
            if (!CheckKeys(external, {"path", "type"}, where, error) || !OptionalString(external, "path", description.path, nullptr, where, error) ||
                !OptionalInteger(external, "type", std::numeric_limits<SInt32>::min(), std::numeric_limits<SInt32>::max(), type, where, error))
                return false;
            description.type = SInt32(type);
        }
        // A number, an empty string and an object without "path" all arrive here with an empty
        // path, so this one check covers them.
        if (description.path.empty())
        {
            error = where + ": an external is a path or {\"path\": ..., \"type\": ...}, got " + Shown(external);
            return false;
        }
        file.externals.push_back(description);
    }
    return true;
}

// The player reads each global manager of "mainData" at its slot's local ID (slot + 1): a manager
// described at the ID of another manager's slot stops the player's start ("Could not load global
// game manager #n"), so it is refused here, naming the ID it belongs at.
bool CheckGlobalManagerPlaces(const FileDescription& file, std::string& error)
{
    if (file.path != "mainData")
        return true;
    for (const ObjectDescription& object : file.objects)
    {
        const int slot = object.localID - 1;
        // Left alone are destroyed objects, raw data, local IDs above the manager slots and
        // classes that are not global managers. Local ID 5, for instance, is slot 4.
        if (object.destroyed || object.entry->contains("data") || slot >= ManagerContext::kGlobalManagerCount ||
            !Object::IsDerivedFrom(object.classID, ClassID(GlobalGameManager)))
            continue;
        // A slot whose class is not registered in this process gives -1 and cannot be judged. The
        // comparison accepts derived classes, so a subclass may sit in its base's slot.
        const int expected = Object::StringToClassID(GetManagerSlotClassName(slot));
        if (expected == -1 || Object::IsDerivedFrom(object.classID, expected))
            continue;
        std::string own;
        // Looks for the slot the manager does belong to, only to make the message more helpful.
        // When no slot fits, the text stays empty and the hint is left out.
        for (int other = 0; other < ManagerContext::kGlobalManagerCount; ++other)
        {
            const int otherClass = Object::StringToClassID(GetManagerSlotClassName(other));
            if (otherClass != -1 && Object::IsDerivedFrom(object.classID, otherClass))
            {
                own = std::string(": local ID ") + std::to_string(other + 1) + " for the " + GetManagerSlotClassName(other);
                break;
            }
        }
        error = ObjectWhere(file, object.localID, object.classID) + ": local ID " + std::to_string(object.localID) + " is the " +
                GetManagerSlotClassName(slot) + "'s place (a global manager sits at its slot + 1" + own + ")";
        return false;
    }
    return true;
}

// Reads one file entry completely, adds the built-in objects it asks for and sorts the result.
// Nothing is resolved here: references may name files that have not been parsed yet, so they wait
// for ObjectBytes.
bool ParseFile(const json& entry, size_t index, FileDescription& file, std::string& error)
{
    const std::string where = "files[" + std::to_string(index) + "]";
    if (!entry.is_object())
    {
        error = where + " must be an object, got " + Shown(entry);
        return false;
    }
    // The path is read before the other keys are checked because the messages after this point
    // name the file by it; until then they can only say files[i].
    if (!OptionalString(entry, "path", file.path, nullptr, where, error))
        return false;
    if (!IsDataFolderPath(file.path))
    {
        error = where + ": \"path\" must be a relative path inside the Data folder, got '" + file.path + "'";
        return false;
    }
    const std::string fileWhere = "'" + file.path + "'";
    // The integer helper works on 64-bit values. These temporaries start from the defaults and are
    // narrowed below, where the ranges passed in guarantee that the casts lose nothing.
    SInt64 version = file.version;
    SInt64 platform = file.targetPlatform;
    SInt64 highWord = 0;
    // The chain stops at the first failure, so error holds the message of exactly one problem.
    if (!CheckKeys(entry,
                   {"path", "version", "engineVersion", "targetPlatform", "longPathIDs", "pathIDHighWord", "bigEndianMetadata",
                    "userInformation", "externals", "objects", "companions", "builtinMeshes", "builtinResources", "resourceImage"},
                   fileWhere, error) ||
        !OptionalInteger(entry, "version", 0, kLatestSerializedFileVersion, version, fileWhere, error) ||
        !OptionalInteger(entry, "targetPlatform", std::numeric_limits<SInt32>::min(), std::numeric_limits<SInt32>::max(), platform, fileWhere, error) ||
        !OptionalInteger(entry, "pathIDHighWord", 0, std::numeric_limits<UInt32>::max(), highWord, fileWhere, error) ||
        !OptionalString(entry, "engineVersion", file.engineVersion, &file.hasEngineVersion, fileWhere, error) ||
        !OptionalString(entry, "userInformation", file.userInformation, nullptr, fileWhere, error) ||
        !OptionalBool(entry, "longPathIDs", file.longPathIDs, fileWhere, error) ||
        !OptionalBool(entry, "bigEndianMetadata", file.bigEndianMetadata, fileWhere, error) ||
        !OptionalBool(entry, "resourceImage", file.resourceImage, fileWhere, error))
        return false;
    if (version == 1)
    {
        error = fileWhere + ": format version 1 does not exist (0 and 2 to 9 do)";
        return false;
    }
    file.version = int(version);
    file.targetPlatform = SInt32(platform);
    file.pathIDHighWord = UInt32(highWord);

    if (entry.contains("externals") && !ParseExternals(entry["externals"], file, error))
        return false;
    if (entry.contains("objects"))
    {
        const json& objects = entry["objects"];
        if (!objects.is_array())
        {
            error = fileWhere + ": \"objects\" must be an array, got " + Shown(objects);
            return false;
        }
        for (size_t i = 0; i < objects.size(); ++i)
        {
            if (!ParseObject(objects[i], file, i, error))
                return false;
        }
        // Done before the built-in objects are added, so it judges what the description itself
        // puts into the file.
        if (!CheckGlobalManagerPlaces(file, error))
            return false;
    }
    bool builtinMeshes = false;
    bool builtinResources = false;
    if (!OptionalBool(entry, "builtinMeshes", builtinMeshes, fileWhere, error) ||
        !OptionalBool(entry, "builtinResources", builtinResources, fileWhere, error))
        return false;
    // When both flags are set this branch is the one taken, as "builtinMeshes" is looked at only
    // in the else branch.
    if (builtinResources)
    {
        const json* builtins = BuiltinResourceObjects(error);
        if (builtins == nullptr)
        {
            error = fileWhere + ": the built-in resources cannot be made: " + error;
            return false;
        }
        // The skin is a script component: with the script layout (a running scripting runtime)
        // it comes too.
        json skin = json::array();
        if (HasInstanceLayoutHook(ClassID(MonoBehaviour)) && !AddBuiltinSkin(skin, error))
        {
            error = fileWhere + ": the built-in skin cannot be made: " + error;
            return false;
        }
        // The cast gives both pointers the same type; without it the element type of the braced
        // list could not be deduced from a const and a non-const pointer.
        for (const json* list : {builtins, static_cast<const json*>(&skin)})
        {
            for (const json& object : *list)
            {
                // Objects the description gives itself take the place of the generated ones.
                const SInt32 localID = object["local"].get<SInt32>();
                if (std::any_of(file.objects.begin(), file.objects.end(), [&](const ObjectDescription& o) { return o.localID == localID; }))
                    continue;
                // The shared content outlives the build; the skin is kept with the file.
                const json* kept = &object;
                if (list == &skin)
                {
                    file.generated->push_back(object);
                    kept = &file.generated->back();
                }
                if (!ParseObject(*kept, file, file.objects.size(), error))
                    return false;
            }
        }
    }
    else if (builtinMeshes)
    {
        // There is no skipping of described objects here as there is for the full resources: an
        // entry that already uses one of these local IDs makes ParseObject report the ID as used
        // twice.
        for (const BuiltinMesh& mesh : BuiltinMeshes())
        {
            // Builds the same kind of entry a user would write, with the geometry under "mesh" and
            // the name as a field, so that ObjectBytes needs no special case for it.
            file.generated->push_back(
                {{"class", "Mesh"}, {"local", mesh.localID}, {"mesh", mesh.description}, {"fields", {{"m_Name", mesh.name}}}});
            if (!ParseObject(file.generated->back(), file, file.objects.size(), error))
                return false;
        }
    }
    // Described and generated objects were appended in turn, so the order is settled here. Later
    // steps follow it: the object table and the data gathered for the ".resG" and ".resS"
    // companions. Only small records with pointers are moved; the JSON entries stay in place.
    std::sort(file.objects.begin(), file.objects.end(), [](const ObjectDescription& a, const ObjectDescription& b) { return a.localID < b.localID; });
    if (entry.contains("companions"))
    {
        file.companions = &entry["companions"];
        if (!file.companions->is_object())
        {
            error = fileWhere + ": \"companions\" must be an object, got " + Shown(*file.companions);
            return false;
        }
        if (!CheckKeys(*file.companions, {"resG", "res", "resS"}, fileWhere + ": companions", error))
            return false;
        // The matching conflict for "resS" cannot be seen yet, since it depends on whether a clip
        // is really streamed; ObjectBytes checks it when it meets one.
        if (file.resourceImage && file.companions->contains("resG"))
        {
            error = fileWhere + ": with \"resourceImage\" the builder writes the .resG companion itself";
            return false;
        }
    }
    return true;
}

// References written in one file's description, resolved against the other described files.
class FileReferences : public ReferenceResolver
{
public:
    // Holds references to both arguments and copies neither, so an instance is made where it is
    // needed and dropped soon after. The file is not const because resolving a path can add an
    // external to it.
    FileReferences(FileDescription& file, const std::vector<FileDescription>& files) : m_File(file), m_Files(files) {}

    // Turns a written reference into a file ID and a local ID. With one external listed, 12 gives
    // (0, 12), null gives (0, 0) and {"file": "other", "local": 3} gives (1, 3) when "other" is
    // that external, or (2, 3) when it is new and gets appended.
    bool Resolve(const json& value, SInt32& fileID, SInt32& pathID, std::string& error) override
    {
        fileID = 0;
        pathID = 0;
        if (value.is_null())
            return true;
        // Fractional numbers come this way too and are refused by the integer check behind Local.
        if (value.is_number())
            return Local(value, fileID, pathID, error);
        if (!value.is_object())
        {
            error = "a reference is a local ID, null or {\"file\": ..., \"local\": ...}, got " + Shown(value);
            return false;
        }
        for (auto entry = value.begin(); entry != value.end(); ++entry)
        {
            if (entry.key() != "file" && entry.key() != "local")
            {
                error = "unknown key '" + entry.key() + "' in the reference " + Shown(value);
                return false;
            }
        }
        const auto file = value.find("file");
        const auto local = value.find("local");
        if (local == value.end())
        {
            error = "the reference " + Shown(value) + " has no \"local\"";
            return false;
        }
        if (file == value.end())
            return Local(*local, fileID, pathID, error);
        if (file->is_string())
        {
            const std::string path = file->get<std::string>();
            // A file that names itself by path gets file ID 0, the same as if "file" had been left
            // out, and no external to itself is made. The comparison ignores case, as it does for
            // the other paths here.
            if (StrICmp(path, m_File.path) == 0)
                return Local(*local, fileID, pathID, error);
            fileID = ExternalFileID(path);
        }
        else
        {
            SInt64 number;
            // A numeric "file" can only pick an external that exists at this moment; unlike a
            // path, it never adds one. With two externals the accepted values are 0, 1 and 2.
            if (!IntegerIn(*file, 0, SInt64(m_File.externals.size()), number))
            {
                error = "\"file\" " + Shown(*file) + " is neither a path nor a file ID of this file (0 to " +
                        std::to_string(m_File.externals.size()) + ")";
                return false;
            }
            if (number == 0)
                return Local(*local, fileID, pathID, error);
            fileID = SInt32(number);
        }
        return Elsewhere(*local, fileID, pathID, error);
    }

    // Gives the class of a resolved reference, with file ID n standing for externals[n - 1]. The
    // answer is -1 when the target file is not part of the description or has no object with that
    // ID, so -1 means unknown and not an error.
    int ClassOf(SInt32 fileID, SInt32 pathID) override
    {
        const FileDescription* file = fileID == 0 ? &m_File : Described(m_File.externals[size_t(fileID - 1)].path);
        if (file == nullptr)
            return -1;
        const auto found = file->classes.find(pathID);
        return found != file->classes.end() ? found->second : -1;
    }

    // The description fields of the object a reference names; null when it names none of the
    // description's objects or that object has no fields.
    const json* DescribedFields(const json& reference)
    {
        SInt32 fileID = 0;
        SInt32 pathID = 0;
        std::string ignored;
        // A reference that does not resolve counts as having no described fields, and its message
        // is dropped. Resolving a path that is new to the file still appends an external, here as
        // in Resolve.
        if (!Resolve(reference, fileID, pathID, ignored) || pathID == 0)
            return nullptr;
        const FileDescription* file = fileID == 0 ? &m_File : Described(m_File.externals[size_t(fileID - 1)].path);
        if (file == nullptr)
            return nullptr;
        for (const ObjectDescription& object : file->objects)
        {
            if (object.localID == pathID)
                return object.entry->contains("fields") ? &(*object.entry)["fields"] : nullptr;
        }
        return nullptr;
    }

private:
    // Finds the parsed form of a file by path, ignoring case. Null means that the description does
    // not build that file, which callers take as nothing to check against.
    const FileDescription* Described(const std::string& path) const
    {
        for (const FileDescription& file : m_Files)
        {
            if (StrICmp(file.path, path) == 0)
                return &file;
        }
        return nullptr;
    }

    // Finds the path among the externals or appends it with type 0, and returns its position
    // counted from 1. With externals "a" and "b", the path "B" gives 2 and the path "c" is added
    // and gives 3.
    int ExternalFileID(const std::string& path)
    {
        for (size_t i = 0; i < m_File.externals.size(); ++i)
        {
            if (StrICmp(m_File.externals[i].path, path) == 0)
                return int(i + 1);
        }
        m_File.externals.push_back({path, 0});
        return int(m_File.externals.size());
    }

    // Shared by both kinds of reference. Zero is accepted because it stands for null.
    static bool PathIDOf(const json& local, SInt32& pathID, std::string& error)
    {
        SInt64 number;
        if (!IntegerIn(local, 0, std::numeric_limits<SInt32>::max(), number))
        {
            error = "a local ID is an integer of at least 0, got " + Shown(local);
            return false;
        }
        pathID = SInt32(number);
        return true;
    }

    bool Local(const json& local, SInt32& fileID, SInt32& pathID, std::string& error)
    {
        fileID = 0;
        if (!PathIDOf(local, pathID, error))
            return false;
        // Zero names no object and skips the lookup. Any other ID must be described in this file,
        // and since the whole file has been parsed by now, a reference may point to an object that
        // comes later in it.
        if (pathID != 0 && m_File.classes.count(pathID) == 0)
        {
            error = "local ID " + std::to_string(pathID) + " is not an object of '" + m_File.path + "'";
            return false;
        }
        return true;
    }

    // A file the description also builds is checked; any other is taken as it is.
    bool Elsewhere(const json& local, SInt32 fileID, SInt32& pathID, std::string& error)
    {
        if (!PathIDOf(local, pathID, error))
            return false;
        // The external may just have been appended by ExternalFileID. Its position is fileID - 1
        // in either case.
        const std::string& path = m_File.externals[size_t(fileID - 1)].path;
        const FileDescription* file = Described(path);
        if (pathID != 0 && file != nullptr && file->classes.count(pathID) == 0)
        {
            error = "local ID " + std::to_string(pathID) + " is not an object of '" + path + "'";
            return false;
        }
        return true;
    }

    FileDescription& m_File;
    const std::vector<FileDescription>& m_Files;
};

// While default objects are written, every reference is written as null: defaults refer to
// nothing of the files being built.
class NullReferences : public PersistentManagerBackend
{
public:
    // Installs itself as the process-wide backend on construction and puts the former one back on
    // destruction, so the change lasts as long as the scope. Copying is disabled because a copy
    // would run the restoring destructor a second time.
    NullReferences() : m_Previous(GetPersistentManagerBackend()) { SetPersistentManagerBackend(this); }
    ~NullReferences() override { SetPersistentManagerBackend(m_Previous); }
    NullReferences(const NullReferences&) = delete;
    NullReferences& operator=(const NullReferences&) = delete;

    Object* LoadObject(SInt32) override { return nullptr; }
    Object* LoadObjectOnLoadingThread(SInt32) override { return nullptr; }
    bool IsObjectAvailable(SInt32) override { return false; }
    void DetachObjectFromFile(SInt32, bool) override {}
    LocalSerializedObjectIdentifier MakeFileReference(SInt32) override { return LocalSerializedObjectIdentifier(); }
    SInt32 ResolveFileReference(const LocalSerializedObjectIdentifier&) override { return 0; }

private:
    PersistentManagerBackend* m_Previous;
};

// The type tree and stream bytes of a new object of the class after Reset.
bool DefaultObject(int classID, TypeTree& tree, std::vector<UInt8>& bytes, std::string& error)
{
    // Makes a throwaway object of the class and records its layout and bytes. Abstract classes and
    // classes without a factory are refused before anything is created.
    const Object::RTTI* rtti = Object::ClassIDToRTTI(classID);
    if (rtti == nullptr || rtti->factory == nullptr || rtti->isAbstract)
    {
        error = "the class cannot be created (abstract or without a factory); give the object's bytes as \"data\"";
        return false;
    }
    Object* object = Object::CreateByClassID(classID);
    if (object == nullptr)
    {
        error = "the class registry made no object of the class";
        return false;
    }
    object->Reset();
    DescribeObject(*object, tree, bytes);
    // The object is only needed for its layout and bytes, both copied out by the line above. No
    // return lies between its creation and this line except the one for a null object.
    DestroySingleObject(object);
    return true;
}

// The map sits inside a function so that it is constructed on first use, whatever the order of
// static initialization across source files. It lasts for the whole process, unlike
// ClassDefaultsCache, which belongs to one build.
std::map<int, InstanceLayoutHook*>& InstanceLayoutHooks()
{
    static std::map<int, InstanceLayoutHook*> hooks;
    return hooks;
}

// A class's default object as the builder starts its objects from: its type tree, and its stream
// bytes decoded into the value tree (checked to encode back into the same bytes).
struct ClassDefaults
{
    TypeTree tree;
    json values;
};

// The default objects of the classes one build has made so far, by class ID: the objects of one
// class (a scene's hundred thousand transforms) start from one.
using ClassDefaultsCache = std::map<int, ClassDefaults>;

// The stream form of a default object follows its type tree: its bytes decode and encode again
// into the same bytes.
bool DecodeDefaults(const TypeTree& tree, const std::vector<UInt8>& defaults, json& values, const std::string& where, std::string& error)
{
    std::string reason;
    std::vector<UInt8> again;
    // Decodes, encodes again and compares. A class whose writing does not match its tree would
    // otherwise shift the bytes of its fields without notice. If only the comparison fails there
    // may be no reason text, and the message then leaves out the parentheses.
    if (!DecodeFields(tree, defaults, values, reason) || !EncodeFields(tree, values, again, reason) || again != defaults)
    {
        error = where + ": the stream form of the class does not follow its type tree" + (reason.empty() ? std::string() : " (" + reason + ")");
        return false;
    }
    return true;
}

// A clip whose fields ask for streaming from disc: its sound goes to the file's ".resS" companion.
bool StreamedFromDisc(const json& entry)
{
    // Looks at the written fields and not at a clip object, since this has to be known before the
    // fields are merged. A missing "m_Stream" or one that is not an integer counts as not
    // streamed; whether such a value is acceptable is left to MergeFields.
    if (!entry.contains("fields") || !entry["fields"].is_object())
        return false;
    const json& fields = entry["fields"];
    return fields.contains("m_Stream") && fields["m_Stream"].is_number_integer() && fields["m_Stream"].get<int64_t>() == kStreamFromDisc;
}

// An audio clip's encoded bytes: {"source": path} names a sound file (relative to the source
// folder) whose extension the player's audio kit decodes.
bool AudioBytes(const json& audio, const std::string& sourceFolder, std::vector<UInt8>& bytes, const std::string& where, std::string& error)
{
    // Exactly one key is allowed, so even "comment" is not accepted inside this object.
    if (!audio.is_object() || audio.size() != 1 || !audio.contains("source") || !audio["source"].is_string())
    {
        error = where + " is {\"source\": path}, got " + Shown(audio);
        return false;
    }
    const std::string name = audio["source"].get<std::string>();
    // The extension is lowered first, so "Door.WAV" is treated like "door.wav". The type 0 marks
    // an extension that is not known.
    if (AudioClip::GetTypeFromExtension(ToLowerString(GetPathNameExtension(name))) == 0)
    {
        error = where + ": '" + name + "' is not a sound file the audio kit reads (.wav, .ogg, .mp3, .it, .xm, .s3m, .mod)";
        return false;
    }
    // A relative path can only be resolved against a source folder. The check keeps it from being
    // resolved against whatever folder the process happens to run in.
    if (sourceFolder.empty() && !IsAbsolutePath(name))
    {
        error = where + ": \"source\" '" + name + "' needs the folder of the description";
        return false;
    }
    const std::string path = IsAbsolutePath(name) ? name : AppendPathName(sourceFolder, name);
    std::string text;
    if (!ReadStringFromFile(&text, path))
    {
        error = where + ": cannot read '" + path + "'";
        return false;
    }
    bytes.assign(text.begin(), text.end());
    return true;
}

// Makes the stream bytes of one object. Raw data is taken as it is. Otherwise a starting value
// tree comes from the class cache, a layout hook or a specially built object; terrain fields are
// merged into it, then the object's own fields, and the tree is encoded. Besides the bytes, it can
// add externals to the file and data to its companion buffers.
bool ObjectBytes(FileDescription& file, const ObjectDescription& object, const std::vector<FileDescription>& files,
                 const std::string& sourceFolder, ClassDefaultsCache& classDefaults, std::vector<UInt8>& bytes, std::string& error)
{
    const std::string where = ObjectWhere(file, object.localID, object.classID);
    const json& entry = *object.entry;
    if (entry.contains("data"))
        return Bytes(entry["data"], bytes, where + ": \"data\"", error);
    // A destroyed object needs nothing but its place in the object table, so it gets no bytes. One
    // that gives fields goes on and is serialized like a live one.
    if (object.destroyed && !entry.contains("fields"))
    {
        bytes.clear();
        return true;
    }

    TypeTree ownTree;
    // Points to the tree the values belong to: ownTree for an object with its own layout, the
    // cached tree of the class otherwise. The values must be merged and encoded with the same tree
    // they were decoded with.
    const TypeTree* tree = &ownTree;
    std::vector<UInt8> defaults;
    json values;
    std::string reason;
    std::vector<UInt8> streamedAudio;
    const auto hook = InstanceLayoutHooks().find(object.classID);
    // For these objects the starting bytes depend on the entry and not just on the class, so they
    // must not enter the cache that all objects of a class share. "splats" is missing from the
    // list because it only yields fields to merge, which works from the cached default.
    const bool ownLayout = hook != InstanceLayoutHooks().end() || entry.contains("mesh") || entry.contains("navMesh") ||
                           entry.contains("package") || entry.contains("heightmap") || entry.contains("audio") ||
                           entry.contains("details");
    // Fields the terrain's splats and details give, applied before the object's own.
    json terrainFields = json::object();
    if (!ownLayout)
    {
        auto found = classDefaults.find(object.classID);
        if (found == classDefaults.end())
        {
            // The first object of a class pays for creating, describing and checking the default;
            // later ones in the same build reuse it.
            ClassDefaults made;
            if (!DefaultObject(object.classID, made.tree, defaults, reason))
            {
                error = where + ": " + reason;
                return false;
            }
            if (!DecodeDefaults(made.tree, defaults, made.values, where, error))
                return false;
            // Stored only after decoding has succeeded, so the cache never holds a half-made
            // default.
            found = classDefaults.emplace(object.classID, std::move(made)).first;
        }
        // The pointer stays valid while other classes are added, since std::map does not move its
        // elements.
        tree = &found->second.tree;
        // A copy on purpose: the merges below change the values, and the cached defaults have to
        // stay as they were for the next object of the class.
        values = found->second.values;
    }
    else if (hook != InstanceLayoutHooks().end())
    {
        // A class with a hook takes this branch before the entry's own kinds of description are
        // considered. The resolver and the empty fields have to live through the call, because the
        // hook gets references to both and reaches the resolver through the lambda.
        FileReferences references(file, files);
        const json noFields = json::object();
        const ReferencedFields referencedFields = [&](const json& reference) { return references.DescribedFields(reference); };
        if (!hook->second(object.classID, entry.contains("fields") ? entry["fields"] : noFields, referencedFields, ownTree, defaults, reason))
        {
            error = where + ": " + reason;
            return false;
        }
    }
    else if (entry.contains("mesh"))
    {
        Mesh* mesh = static_cast<Mesh*>(Object::CreateByClassID(ClassID(Mesh)));
        mesh->Reset();
        const bool built = BuildMesh(entry["mesh"], *mesh, reason);
        // The mesh is described only if the build succeeded, but it is destroyed on both paths
        // before the failure is returned. The other branches follow the same pattern, so a new
        // early return belongs after the destruction.
        if (built)
            DescribeObject(*mesh, ownTree, defaults);
        DestroySingleObject(mesh);
        if (!built)
        {
            error = where + ": " + reason;
            return false;
        }
    }
    else if (entry.contains("navMesh"))
    {
        NavMesh* navMesh = static_cast<NavMesh*>(Object::CreateByClassID(ClassID(NavMesh)));
        navMesh->Reset();
        std::vector<uint8_t> tileSet;
        std::vector<std::string> warnings;
        // The navigation mesh can be built from the other objects of the same file, so it gets a
        // list of them with pointers to their entries. Destroyed objects are left out.
        std::vector<SceneObject> scene;
        scene.reserve(file.objects.size());
        for (const ObjectDescription& other : file.objects)
            if (!other.destroyed)
                scene.push_back(SceneObject{other.localID, other.classID, other.entry});
        const bool built = BuildNavMeshData(entry["navMesh"], tileSet, reason, &warnings, scene);
        // Warnings are printed before the outcome is looked at, so they appear even if the build
        // then fails.
        for (const std::string& warning : warnings)
            std::fprintf(stderr, "ilvar-databuilder: warning: %s: %s\n", where.c_str(), warning.c_str());
        if (built)
        {
            navMesh->GetMeshData().assign(tileSet.begin(), tileSet.end());
            DescribeObject(*navMesh, ownTree, defaults);
        }
        DestroySingleObject(navMesh);
        if (!built)
        {
            error = where + ": " + reason;
            return false;
        }
    }
    else if (entry.contains("package"))
    {
        SubstanceArchive* archive = static_cast<SubstanceArchive*>(Object::CreateByClassID(ClassID(SubstanceArchive)));
        archive->Reset();
        // This vector hides the output parameter of the same name. It holds the package content;
        // the object's stream bytes are written to the parameter by EncodeFields further down.
        std::vector<uint8_t> bytes;
        const bool built = BuildSubstancePackage(entry["package"], bytes, reason);
        if (built)
        {
            archive->GetPackageData() = bytes;
            DescribeObject(*archive, ownTree, defaults);
        }
        DestroySingleObject(archive);
        if (!built)
        {
            error = where + ": " + reason;
            return false;
        }
    }
    else if (entry.contains("heightmap") || entry.contains("details"))
    {
        TerrainData* terrain = static_cast<TerrainData*>(Object::CreateByClassID(ClassID(TerrainData)));
        terrain->Reset();
        // Without a heightmap this counts as built, and the details are then applied to the
        // terrain as Reset left it. With both, the heightmap comes first and the details work on
        // the terrain that already has it.
        bool built = !entry.contains("heightmap") || BuildTerrainHeightmap(entry["heightmap"], *terrain, reason);
        json detailFields;
        if (built && entry.contains("details"))
        {
            built = BuildTerrainDetails(entry["details"], *terrain, detailFields, reason);
            // The details reach the result in two ways: through what they change in the terrain
            // object, which is described below, and through these fields, which are merged over
            // the decoded values later.
            if (built)
                terrainFields["m_DetailDatabase"] = detailFields;
        }
        if (built)
            DescribeObject(*terrain, ownTree, defaults);
        DestroySingleObject(terrain);
        if (!built)
        {
            error = where + ": " + reason;
            return false;
        }
    }
    else if (entry.contains("audio"))
    {
        std::vector<UInt8> encoded;
        if (!AudioBytes(entry["audio"], sourceFolder, encoded, where + ": \"audio\"", error))
            return false;
        AudioClip* clip = static_cast<AudioClip*>(Object::CreateByClassID(ClassID(AudioClip)));
        clip->Reset();
        // For a streamed clip the sound is set aside and "m_AudioData" stays empty, so the stream
        // form ends in a zero count. The last part of this method relies on that when it replaces
        // the count with the sound's size and offset.
        if (StreamedFromDisc(entry))
            streamedAudio = std::move(encoded);
        else
            clip->m_AudioData = std::move(encoded);
        // The kind the player's audio kit decodes the bytes as, from the file's extension.
        clip->m_Type = AudioClip::GetTypeFromExtension(ToLowerString(GetPathNameExtension(entry["audio"]["source"].get<std::string>())));
        // Only the starting value. An "m_Stream" written in the entry's fields replaces it when
        // they are merged.
        clip->m_Stream = kDecompressOnLoad;
        DescribeObject(*clip, ownTree, defaults);
        DestroySingleObject(clip);
    }
    // The cached defaults have been decoded already. The bytes from a hook or a special object are
    // new each time and go through the same round trip check here.
    if (ownLayout && !DecodeDefaults(ownTree, defaults, values, where, error))
        return false;
    if (entry.contains("splats"))
    {
        json splatFields;
        // Null in place of the textures: ParseObject has already added them to the file as objects
        // of their own.
        if (!DescribeTerrainSplats(entry["splats"], nullptr, splatFields, reason))
        {
            error = where + ": " + reason;
            return false;
        }
        terrainFields["m_SplatDatabase"] = splatFields;
    }
    // Merged before the object's own fields, so a value written under "fields" wins over one that
    // came from the splats or details.
    if (!terrainFields.empty())
    {
        FileReferences references(file, files);
        if (!MergeFields(*tree, terrainFields, values, references, reason))
        {
            error = where + ": " + reason;
            return false;
        }
    }
    if (entry.contains("fields"))
    {
        FileReferences references(file, files);
        std::vector<std::string> warnings;
        // Merging works on top of the defaults, so an entry only has to name the fields that
        // differ. It may append externals to the file through the resolver.
        if (!MergeFields(*tree, entry["fields"], values, references, reason, &warnings))
        {
            error = where + ": " + reason;
            // Without the scripting runtime a script component has only the fields every one has:
            // the script's own are not unknown, they are not known yet.
            if (object.classID == ClassID(MonoBehaviour) && hook == InstanceLayoutHooks().end() && reason.rfind("unknown field", 0) == 0)
                error += "; a script's own fields are known only with the scripting runtime: build with --managed <folder of the assemblies>";
            return false;
        }
        if (object.classID == ClassID(ResourceManager))
            WarnOfResourcePathsWithCapitals(entry["fields"], warnings);
        for (const std::string& warning : warnings)
            std::fprintf(stderr, "ilvar-databuilder: warning: %s: %s\n", where.c_str(), warning.c_str());
    }
    // The last argument is the image buffer shared by the whole file, or null when the file did
    // not ask for a resource image.
    if (!EncodeFields(*tree, values, bytes, reason, file.resourceImage ? &file.resourceImageBytes : nullptr))
    {
        error = where + ": " + reason;
        return false;
    }
    // Empty for clips that are not streamed and for all other objects; these keep their encoded
    // bytes unchanged.
    if (!streamedAudio.empty())
    {
        // A streamed clip ends in its sound's size and offset in the ".resS" companion where the
        // empty "m_AudioData" (its count, 0) would be: the player reads them there when the file
        // has that companion.
        if (file.companions != nullptr && file.companions->contains("resS"))
        {
            error = where + ": a clip streamed from disc (\"m_Stream\": 2) has its sound in the .resS companion the builder "
                            "writes itself: the file cannot give \"companions\" \"resS\" as well";
            return false;
        }
        // Checks that the bytes really end in a zero count of 4 bytes before they are cut off. If
        // the fields had supplied sound data of their own, the tail would normally not be zero and
        // the replacement would destroy it.
        const bool emptyTail = bytes.size() >= 4 && std::all_of(bytes.end() - 4, bytes.end(), [](UInt8 b) { return b == 0; });
        // Keeps the end of the sound within the range of a signed 32-bit number, so the size and
        // offset written below both fit into 4 bytes. The sum is formed as size_t, before any
        // narrowing.
        if (!emptyTail || file.streamedAudioBytes.size() + streamedAudio.size() > size_t(INT32_MAX))
        {
            error = where + ": the streamed sound does not fit the .resS companion";
            return false;
        }
        bytes.resize(bytes.size() - 4);
        // Size first, then offset, each with its lowest byte first. A sound of 300 bytes placed
        // after 70000 others gives 2C 01 00 00 70 11 01 00. Together with the 4 bytes removed
        // above, the object grows by 4.
        for (const size_t value : {streamedAudio.size(), file.streamedAudioBytes.size()})
            for (int shift = 0; shift < 32; shift += 8)
                bytes.push_back(UInt8(value >> shift));
        // Appended only after the offset has been written, because the offset is the length of the
        // buffer before this sound. The first streamed clip of a file therefore gets offset 0.
        file.streamedAudioBytes.insert(file.streamedAudioBytes.end(), streamedAudio.begin(), streamedAudio.end());
    }
    return true;
}

// Reads content given as text, bytes or a source file. It serves the companions of a file and,
// once "name" has been taken out, the entries of an archive.
bool CompanionBytes(const json& companion, const std::string& sourceFolder, std::vector<UInt8>& bytes, const std::string& where,
                    std::string& error)
{
    if (!companion.is_object() || companion.size() != 1)
    {
        error = where + " is one of {\"text\": ...}, {\"bytes\": [...]} or {\"source\": path}, got " + Shown(companion);
        return false;
    }
    if (companion.contains("bytes"))
        return Bytes(companion["bytes"], bytes, where + ": \"bytes\"", error);
    // The object has exactly one key, so its first value belongs to whichever of the kinds is
    // present.
    const json& value = companion.begin().value();
    if ((companion.contains("text") || companion.contains("source")) && value.is_string())
    {
        std::string text = value.get<std::string>();
        if (companion.contains("source"))
        {
            const std::string path = IsAbsolutePath(text) ? text : AppendPathName(sourceFolder, text);
            if (sourceFolder.empty() && !IsAbsolutePath(text))
            {
                error = where + ": \"source\" '" + text + "' needs the folder of the description";
                return false;
            }
            // The text held the path and is overwritten with the file's content. The full path was
            // worked out above, so the message below can still name it.
            if (!ReadStringFromFile(&text, path))
            {
                error = where + ": cannot read '" + path + "'";
                return false;
            }
        }
        bytes.assign(text.begin(), text.end());
        return true;
    }
    error = where + " is one of {\"text\": ...}, {\"bytes\": [...]} or {\"source\": path}, got " + Shown(companion);
    return false;
}

// Builds one file and appends it to the list, followed by its companions: the resource image, then
// the streamed sounds, then those the description gives. On failure, entries already appended stay
// in the list, and BuildFiles gives up the whole build.
bool BuildFile(FileDescription& file, const std::vector<FileDescription>& files, const std::string& sourceFolder,
               ClassDefaultsCache& classDefaults, std::vector<BuiltFile>& built, std::string& error)
{
    SerializedFileWriter writer(file.version);
    if (file.hasEngineVersion)
        writer.SetEngineVersion(file.engineVersion);
    writer.SetTargetPlatform(file.targetPlatform);
    writer.SetLongPathIDs(file.longPathIDs, file.pathIDHighWord);
    writer.SetBigEndianMetadata(file.bigEndianMetadata);
    writer.SetUserInformation(file.userInformation);
    // The objects come in ascending local ID, the order ParseFile sorted them into.
    for (const ObjectDescription& object : file.objects)
    {
        std::vector<UInt8> bytes;
        if (!ObjectBytes(file, object, files, sourceFolder, classDefaults, bytes, error))
            return false;
        writer.AddObjectData(object.localID, object.classID, bytes, object.destroyed);
    }
    // References may have added externals: they are complete only now.
    for (const ExternalDescription& external : file.externals)
        writer.AddExternalReference(external.path, external.type);

    BuiltFile result;
    result.path = file.path;
    // The layout is worked out only here, after all objects and externals have been handed to the
    // writer.
    if (!writer.WriteToMemory(result.bytes))
    {
        error = "'" + file.path + "': the serialized file could not be laid out";
        return false;
    }
    built.push_back(std::move(result));

    // Written whenever the file asks for it, even with no bytes in it, whereas the ".resS" below
    // appears only if a clip was streamed.
    if (file.resourceImage)
    {
        BuiltFile image;
        image.path = file.path + ".resG";
        image.bytes = file.resourceImageBytes;
        built.push_back(std::move(image));
    }
    if (!file.streamedAudioBytes.empty())
    {
        BuiltFile streamed;
        streamed.path = file.path + ".resS";
        streamed.bytes = file.streamedAudioBytes;
        built.push_back(std::move(streamed));
    }
    if (file.companions != nullptr)
    {
        for (const char* extension : kCompanionExtensions)
        {
            if (!file.companions->contains(extension))
                continue;
            BuiltFile companion;
            companion.path = file.path + "." + extension;
            if (!CompanionBytes((*file.companions)[extension], sourceFolder, companion.bytes, "'" + file.path + "': companions." + extension, error))
                return false;
            built.push_back(std::move(companion));
        }
    }
    return true;
}

// Looks a file up by path, ignoring case like the check for files described twice. The pointer is
// into the vector and is valid only until that vector changes.
const BuiltFile* FindBuilt(const std::vector<BuiltFile>& built, const std::string& path)
{
    for (const BuiltFile& file : built)
    {
        if (StrICmp(file.path, path) == 0)
            return &file;
    }
    return nullptr;
}

// One file of an archive: a described file by its path (named by it unless "name" says otherwise),
// or a name with "text", "bytes" or "source".
bool ArchiveEntry(const json& value, const std::string& where, const std::vector<BuiltFile>& built, const std::string& sourceFolder,
                  ArchiveFile& file, std::set<std::string>& packed, std::string& error)
{
    // The short form, a plain path, is rewritten as {"file": path} and read again, so both forms
    // go through the same code. The second call gets an object and cannot come back here.
    if (value.is_string())
        return ArchiveEntry(json{{"file", value}}, where, built, sourceFolder, file, packed, error);
    if (!value.is_object() || !CheckKeys(value, {"name", "file", "text", "bytes", "source"}, where, error))
    {
        // CheckKeys leaves a message of its own, while a value that is not an object leaves none;
        // an empty error tells the two apart. This depends on BuildFiles clearing error at its
        // start.
        if (error.empty())
            error = where + " is a described file's path or an object with \"name\" and \"file\", \"text\", \"bytes\" or \"source\", got " + Shown(value);
        return false;
    }
    bool hasName = false;
    if (!OptionalString(value, "name", file.name, &hasName, where, error))
        return false;
    if (value.contains("file"))
    {
        std::string path;
        if (!OptionalString(value, "file", path, nullptr, where, error))
            return false;
        const BuiltFile* described = FindBuilt(built, path);
        if (described == nullptr)
        {
            error = where + ": '" + path + "' is not a file of the description";
            return false;
        }
        // Copied and not moved, since another archive may pack the same file.
        file.bytes = described->bytes;
        if (!hasName)
            file.name = described->path;
        // Records the path as the file itself spells it and not as written here. BuildFiles later
        // compares exactly, so an entry "MAINDATA" must still mark "mainData" as packed.
        packed.insert(described->path);
        return true;
    }
    if (!hasName)
    {
        error = where + ": an entry without \"file\" needs a \"name\"";
        return false;
    }
    // CompanionBytes wants an object with a single key, so it gets a copy without the name.
    json content = value;
    content.erase("name");
    return CompanionBytes(content, sourceFolder, file.bytes, where, error);
}

// Builds one archive from files that are already finished. The layout starts with the default
// texts, version and preset, and the entry's keys replace them one by one.
bool BuildArchive(const json& entry, size_t index, const std::vector<BuiltFile>& built, const std::string& sourceFolder,
                  std::vector<BuiltFile>& archives, std::set<std::string>& packed, std::string& error)
{
    const std::string where = "archives[" + std::to_string(index) + "]";
    if (!entry.is_object() ||
        !CheckKeys(entry, {"path", "format", "version", "texts", "levels", "levelsNeededFirst", "lzmaPreset", "files"}, where, error))
    {
        // As in ArchiveEntry, an empty error means the entry was not an object; otherwise
        // CheckKeys has named the unknown key.
        if (error.empty())
            error = where + " must be an object, got " + Shown(entry);
        return false;
    }
    BuiltFile archive;
    if (!OptionalString(entry, "path", archive.path, nullptr, where, error))
        return false;
    if (!IsDataFolderPath(archive.path))
    {
        error = where + ": \"path\" must be a relative path inside the Data folder, got '" + archive.path + "'";
        return false;
    }
    const std::string archiveWhere = "archive '" + archive.path + "'";
    ArchiveLayout layout;
    layout.firstText = DefaultArchiveFirstText();
    layout.secondText = DefaultArchiveSecondText();
    std::string format = "IlvarWeb";
    // Read as 64-bit values like the numbers in ParseFile and narrowed below, within the ranges
    // passed in.
    SInt64 version = layout.version;
    SInt64 preset = layout.lzmaPreset;
    if (!OptionalString(entry, "format", format, nullptr, archiveWhere, error) ||
        !OptionalInteger(entry, "version", 1, std::numeric_limits<UInt32>::max(), version, archiveWhere, error) ||
        !OptionalInteger(entry, "levelsNeededFirst", 0, std::numeric_limits<UInt32>::max(), layout.levelsNeededFirst, archiveWhere, error) ||
        !OptionalInteger(entry, "lzmaPreset", 0, 9, preset, archiveWhere, error))
        return false;
    if (format == "IlvarWeb")
        layout.format = ArchiveLayout::kCompressed;
    else if (format == "IlvarRaw")
        layout.format = ArchiveLayout::kStored;
    else if (format == "bundle")
        layout.format = ArchiveLayout::kBundleFile;
    else
    {
        error = archiveWhere + ": \"format\" is \"IlvarWeb\", \"IlvarRaw\" or \"bundle\", got '" + format + "'";
        return false;
    }
    layout.version = UInt32(version);
    layout.lzmaPreset = int(preset);
    if (entry.contains("texts"))
    {
        const json& texts = entry["texts"];
        if (!texts.is_array() || texts.size() != 2 || !texts[0].is_string() || !texts[1].is_string())
        {
            error = archiveWhere + ": \"texts\" is an array of two strings, got " + Shown(texts);
            return false;
        }
        layout.firstText = texts[0].get<std::string>();
        layout.secondText = texts[1].get<std::string>();
    }
    if (entry.contains("levels"))
    {
        const json& levels = entry["levels"];
        if (!levels.is_array())
        {
            error = archiveWhere + ": \"levels\" is an array of file counts, got " + Shown(levels);
            return false;
        }
        for (const json& level : levels)
        {
            SInt64 count = 0;
            if (!IntegerIn(level, 0, std::numeric_limits<SInt32>::max(), count))
            {
                error = archiveWhere + ": \"levels\" holds file counts, got " + Shown(level);
                return false;
            }
            // The counts are collected as they come, without comparing them with the list of files
            // here; both go to WriteWebArchive.
            layout.levels.push_back(size_t(count));
        }
    }
    std::vector<ArchiveFile> files;
    if (entry.contains("files"))
    {
        const json& list = entry["files"];
        if (!list.is_array())
        {
            error = archiveWhere + ": \"files\" must be an array, got " + Shown(list);
            return false;
        }
        // The files enter the archive list in the order of the description, with no sorting.
        for (size_t i = 0; i < list.size(); ++i)
        {
            ArchiveFile file;
            if (!ArchiveEntry(list[i], archiveWhere + ": files[" + std::to_string(i) + "]", built, sourceFolder, file, packed, error))
                return false;
            files.push_back(std::move(file));
        }
    }
    std::string reason;
    if (!WriteWebArchive(layout, files, archive.bytes, reason))
    {
        error = archiveWhere + ": " + reason;
        return false;
    }
    archives.push_back(std::move(archive));
    return true;
}
} // namespace

// Produces the layout of an object and its bytes with the same transfer flag, so that the bytes
// can be decoded through the tree. DecodeDefaults depends on the two agreeing.
void DescribeObject(Object& object, TypeTree& tree, std::vector<UInt8>& bytes)
{
    GenerateTypeTree(object, tree, TransferFlagSerializedFile);
    // Has to be alive during TransferWrite, where references are turned into file references; it
    // makes them null. The former backend returns when this method ends.
    NullReferences references;
    bytes.clear();
    MemoryCacheWriter sink(bytes);
    StreamWriter writer(TransferFlagSerializedFile, kSerializedFileTargetPlatform);
    writer.GetCache().InitWrite(sink);
    object.TransferWrite(writer);
    // InitWrite and this call enclose the transfer. The bytes count as complete only after it, so
    // nothing may read them earlier.
    writer.GetCache().CompleteWriting();
}

bool HasInstanceLayoutHook(int classID)
{
    return InstanceLayoutHooks().count(classID) != 0;
}

// Sets or replaces the hook of a class for the whole process. Null removes it, after which objects
// of the class start from the plain default again.
void SetInstanceLayoutHook(int classID, InstanceLayoutHook* hook)
{
    if (hook != nullptr)
        InstanceLayoutHooks()[classID] = hook;
    else
        InstanceLayoutHooks().erase(classID);
}

namespace
{
bool IsPathEntry(const json& entry, const char* path)
{
    // Runs on entries that have not been checked yet, so each step is tested before the next. A
    // malformed entry simply does not match, and ParseFile reports it later.
    return entry.is_object() && entry.contains("path") && entry["path"].is_string() && StrICmp(entry["path"].get<std::string>(), path) == 0;
}

// When the built-in resources are in the folder, the name map of "mainData" (the ScriptMapper at
// local 5, made when the description has none) finds their shaders by name, as it finds the game's:
// shaders that fall back to a built-in one and scripts looking a shader up by name need it. Names
// the description maps itself keep their shader.
bool AddBuiltinShadersToNameMap(json& fileEntries, std::string& error)
{
    // Points into the array of file entries. That is sound because this method adds objects inside
    // an entry but no further entries, which could move them.
    json* mainData = nullptr;
    bool builtins = false;
    for (json& entry : fileEntries)
    {
        if (IsPathEntry(entry, "mainData"))
            mainData = &entry;
        if (IsPathEntry(entry, BuiltinResourceManager::kResourcePath) && entry.contains("builtinResources") &&
            entry["builtinResources"].is_boolean() && entry["builtinResources"].get<bool>())
            builtins = true;
    }
    // Nothing to add without "mainData", without the built-in content, or in a process where the
    // name map's class is not registered.
    if (mainData == nullptr || !builtins || Object::StringToClassID("ScriptMapper") == -1)
        return true;
    const std::vector<std::pair<std::string, SInt32>>* names = BuiltinShaderNames(error);
    if (names == nullptr)
        return false;
    if (!mainData->contains("objects"))
        (*mainData)["objects"] = json::array();
    json& objects = (*mainData)["objects"];
    // A wrong type is left as it is, and the result is still true: ParseFile sees the same entry
    // next and gives the proper message.
    if (!objects.is_array())
        return true;
    json* mapper = nullptr;
    for (json& object : objects)
    {
        if (object.is_object() && object.contains("local") && object["local"] == kScriptMapperLocalID)
            mapper = &object;
    }
    if (mapper == nullptr)
    {
        json entry = json::object();
        entry["class"] = "ScriptMapper";
        entry["local"] = kScriptMapperLocalID;
        objects.push_back(std::move(entry));
        // Taken after the insertion, because growing the array can move its elements.
        mapper = &objects.back();
    }
    else if (!mapper->contains("class") || (*mapper)["class"] != "ScriptMapper")
        return true;
    // Indexing creates a missing key with the value null, which is then turned into an empty
    // object. The container below is handled the same way, as an array.
    json& fields = (*mapper)["fields"];
    if (fields.is_null())
        fields = json::object();
    json& pairs = fields["m_Shaders"]["m_ObjectToName"];
    if (pairs.is_null())
        pairs = json::array();
    if (!pairs.is_array())
        return true;
    std::set<std::string> mapped;
    for (const json& pair : pairs)
    {
        // In this map the object reference comes first and the name second, so the name is element
        // 1.
        if (pair.is_array() && pair.size() == 2 && pair[1].is_string())
            mapped.insert(pair[1].get<std::string>());
    }
    for (const auto& [name, localID] : *names)
    {
        if (mapped.count(name) != 0)
            continue;
        json reference = json::object();
        reference["file"] = std::string(BuiltinResourceManager::kResourcePath);
        reference["local"] = localID;
        // The same shape as the pairs read above. The reference names the resources file by path,
        // so the resolver adds it to the externals of "mainData" if it is not there yet.
        pairs.push_back(json::array({reference, name}));
    }
    return true;
}
} // namespace

bool ParseDescription(const std::string& descriptionText, json& description, std::string& error)
{
    try
    {
        description = json::parse(descriptionText);
    }
    catch (const json::parse_error& fault)
    {
        // The parser's own words without its exception's tag: "parse error at line 3, column 12: ...".
        std::string what = fault.what();
        const size_t tag = what.find("] ");
        error = "the description is not valid JSON: " + (tag != std::string::npos ? what.substr(tag + 2) : what);
        return false;
    }
    return true;
}

// Runs the whole build in memory: parse the text, complete and parse all file entries, build the
// files, pack the archives and leave out what was packed. The result is assigned at the very end,
// so after a failure files is empty.
bool BuildFiles(const std::string& descriptionText, const std::string& sourceFolder, std::vector<BuiltFile>& files, std::string& error)
{
    files.clear();
    // Needed for more than tidiness: the archive code decides by an empty error whether a message
    // is still missing.
    error.clear();
    json description;
    if (!ParseDescription(descriptionText, description, error))
        return false;
    if (!description.is_object() || !description.contains("files") || !description["files"].is_array())
    {
        error = "the description must be an object with an array \"files\"";
        return false;
    }
    if (!CheckKeys(description, {"files", "archives"}, "the description", error))
        return false;
    if (description.contains("archives") && !description["archives"].is_array())
    {
        error = "\"archives\" must be an array, got " + Shown(description["archives"]);
        return false;
    }

    // A player Data folder always has the built-in resources beside its "mainData": a description
    // that does not describe that file gets it with its whole content.
    json fileEntries = description["files"];
    const auto describes = [&](const char* path) {
        return std::any_of(fileEntries.begin(), fileEntries.end(), [&](const json& entry) { return IsPathEntry(entry, path); });
    };
    // A process that registered only some classes (a test's own object model) gets no content it
    // could not make.
    const bool builtinClasses = std::all_of(std::begin(kBuiltinContentClasses), std::end(kBuiltinContentClasses),
                                            [](const char* name) { return Object::StringToClassID(name) != -1; });
    // Applies only if the description has "mainData" and does not describe the resources file
    // itself. A description of other files alone, such as one for a bundle, gets nothing added.
    const bool addsBuiltinResources = builtinClasses && describes("mainData") && !describes(BuiltinResourceManager::kResourcePath);
    if (addsBuiltinResources)
    {
        json entry = json::object();
        entry["path"] = std::string(BuiltinResourceManager::kResourcePath);
        entry["builtinResources"] = true;
        fileEntries.push_back(std::move(entry));
    }
    // Has to run after the resources entry has been added, since it looks for it, and before
    // parsing, since the parsed objects keep pointers into these entries.
    if (!AddBuiltinShadersToNameMap(fileEntries, error))
        return false;
    // Sized once so that its elements do not move, and filled completely before any file is built:
    // a reference in the first file can then be checked against the objects of the last. From here
    // on fileEntries must not change, because the parsed descriptions point into it.
    std::vector<FileDescription> parsed(fileEntries.size());
    for (size_t i = 0; i < fileEntries.size(); ++i)
    {
        if (!ParseFile(fileEntries[i], i, parsed[i], error))
            return false;
        for (size_t j = 0; j < i; ++j)
        {
            // Ignores case, in line with the lookups by path; two files that differ only in case
            // could not be told apart by a reference.
            if (StrICmp(parsed[j].path, parsed[i].path) == 0)
            {
                error = "'" + parsed[i].path + "' is described twice";
                return false;
            }
        }
    }

    std::vector<BuiltFile> built;
    // Shared by all files of this build, so a class used in many of them is made and checked once.
    ClassDefaultsCache classDefaults;
    // The added built-in resources file is the same in every build: made once per process.
    static std::vector<UInt8> addedBuiltinBytes;
    for (FileDescription& file : parsed)
    {
        // The added entry was appended last and parsed in the same order, so it is the last
        // element.
        const bool added = addsBuiltinResources && &file == &parsed.back();
        if (added && !addedBuiltinBytes.empty())
        {
            built.push_back({file.path, addedBuiltinBytes});
            continue;
        }
        if (!BuildFile(file, parsed, sourceFolder, classDefaults, built, error))
            return false;
        // The added entry asks for neither a resource image nor companions. Those would be
        // appended after the serialized file, and back() would then be one of them.
        if (added)
            addedBuiltinBytes = built.back().bytes;
    }
    // Files an archive packs travel only inside it.
    std::vector<BuiltFile> archives;
    std::set<std::string> packed;
    if (description.contains("archives"))
    {
        const json& entries = description["archives"];
        for (size_t i = 0; i < entries.size(); ++i)
        {
            // Archives pick from the described files only; finished archives go to a list of their
            // own, so one archive cannot contain another.
            if (!BuildArchive(entries[i], i, built, sourceFolder, archives, packed, error))
                return false;
        }
    }
    std::vector<BuiltFile> result;
    for (BuiltFile& file : built)
    {
        // An exact comparison is enough, because the set holds the paths as the files themselves
        // spell them.
        if (packed.count(file.path) == 0)
            result.push_back(std::move(file));
    }
    for (BuiltFile& archive : archives)
    {
        // The result already holds the archives added before this one, so two archives with the
        // same path are refused as well. A file that was packed is no longer in it, which leaves
        // its path free for an archive.
        if (FindBuilt(result, archive.path) != nullptr)
        {
            error = "archive '" + archive.path + "' has the path of another file";
            return false;
        }
        result.push_back(std::move(archive));
    }
    files = std::move(result);
    return true;
}

// Works in two passes, first writing all temporary files and then renaming them, and returns at
// the first failure.
bool WriteFiles(const std::vector<BuiltFile>& files, const std::string& dataFolder, std::string& error)
{
    // Every file is written beside its place before any is renamed into it: a build that fails (a
    // full disk) leaves the Data folder it would have replaced as it was, and nothing beside it.
    struct Written
    {
        std::string temporary, path, shown;
    };
    std::vector<Written> written;
    // Deletes the temporary files from the given position on and returns false, so that a failing
    // step can clean up and leave in one statement.
    const auto discard = [&written](size_t from) {
        for (size_t i = from; i < written.size(); ++i)
            unlink(written[i].temporary.c_str());
        return false;
    };
    for (const BuiltFile& file : files)
    {
        const std::string shown = AppendPathName(dataFolder, file.path);
        const std::string path = PathToAbsolutePath(shown);
        const std::string folder = DeleteLastPathNameComponent(shown);
        // The folder is empty when the path has a single component and there is nothing to create.
        if (!folder.empty() && !CreateDirectoryRecursive(folder))
        {
            error = "cannot make the folder '" + folder + "'";
            // No file has been renamed yet in this pass, so all the temporary files go.
            return discard(0);
        }
        std::string temporary, reason;
        if (!WriteReplacementBeside(path, file.bytes.data(), file.bytes.size(), temporary, &reason))
        {
            error = "cannot write '" + shown + "' (" + reason + ")";
            return discard(0);
        }
        written.push_back({temporary, path, shown});
    }
    for (size_t i = 0; i < written.size(); ++i)
    {
        // The temporary file lies beside its target, so the rename stays within one folder and
        // replaces an existing file in a single step.
        if (rename(written[i].temporary.c_str(), written[i].path.c_str()) != 0)
        {
            // The message is built before the cleanup, because unlink may change errno.
            error = "cannot write '" + written[i].shown + "' (rename: " + std::strerror(errno) + ")";
            // Files before position i are already in place and no longer have a temporary name, so
            // the cleanup starts at the one that failed.
            return discard(i);
        }
    }
    return true;
}

bool BuildDataFolder(const std::string& descriptionPath, const std::string& dataFolder, std::string& error)
{
    // Relative "source" paths are resolved against the folder that holds the description.
    return BuildDataFolder(descriptionPath, DeleteLastPathNameComponent(descriptionPath), dataFolder, error);
}

bool BuildDataFolder(const std::string& descriptionPath, const std::string& sourceFolder, const std::string& dataFolder, std::string& error)
{
    std::string text;
    if (!ReadStringFromFile(&text, descriptionPath))
    {
        error = "cannot read the description '" + descriptionPath + "'";
        return false;
    }
    std::vector<BuiltFile> files;
    // The Data folder is not touched until the whole description has been built without an error.
    if (!BuildFiles(text, sourceFolder, files, error))
        return false;
    return WriteFiles(files, dataFolder, error);
}

// Sets up the classes the builder creates and names. It has to run before a build, since class
// names are looked up in the registry while the description is parsed.
void StartObjectModel(void (*registerExtraClasses)())
{
    static bool started = false;
    // Only the first call has an effect. Extra classes passed to a later call are not registered.
    if (started)
        return;
    started = true;
    // The engine's class list, as the player registers it, the scripting classes included: writing
    // them needs no running scripting runtime, only their transfers run.
    AddEngineClassRegistration();
    // The areas above the engine's own class list, as the player adds them.
    AddModuleClassRegistration(&RegisterDynamicsClasses);
    AddModuleClassRegistration(&RegisterMeshRendererClasses);
    AddModuleClassRegistration(&RegisterAudioClasses);
    AddModuleClassRegistration(&RegisterParticleClasses);
    AddModuleClassRegistration(&RegisterTerrainClasses);
    AddModuleClassRegistration(&RegisterTextRenderingClasses);
    AddModuleClassRegistration(&RegisterNavMeshClasses);
    AddModuleClassRegistration(&RegisterSubstanceClasses);
    // Keep the order: the module lists are added above, this call registers them, the caller's
    // extra classes follow, and only then are the classes initialized. A class registered after
    // that point would miss the initializing steps below.
    RegisterAllClasses();
    // Optional: null means that the caller has no classes of its own.
    if (registerExtraClasses != nullptr)
        registerExtraClasses();
    InitializeAllClasses();
    GameObject::InitializeMessageHandlers();
    InitializeManagerContext();
    CallInitializeClass();
    CallPostInitializeClass();
    GameObject::InitializeMessageIdentifiers();
}
} // namespace databuilder

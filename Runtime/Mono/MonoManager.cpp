#include "Runtime/Mono/MonoManager.h"

#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Mono/AssemblyImageCheck.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoRuntimeAdditions.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>

void** gClassIDToVTable = nullptr;

int RegisterClass_TextAsset();
int RegisterClass_MonoScript();
int RegisterClass_MonoBehaviour();

namespace
{
enum CommonEntryKind
{
    // Through the type registry; "Unable to find type" when missing.
    kEntryEngineClass,
    kEntryQuietClass,
    // Through the method registry; "Unable to find method" when missing.
    kEntryEngineMethod,
    kEntryQuietMethod,
    // MonoManager::GetEngineClass, not optional.
    kEntryRequiredEngineClass,
    // MonoManager::FindClass.
    kEntryFindClass,
    kEntrySystemEnum,
    kEntrySingleArray,
};

struct CommonEntry
{
    int slot;
    CommonEntryKind kind;
    const char* nameSpace;
    const char* className;
    const char* methodName;
};

const CommonEntry kCommonEntries[] = {
#include "Runtime/Mono/CommonScriptingTable.inc"
};

double MonotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The engine's assembly by its own name (the file is "<name>.dll").
const char kEngineAssemblyName[] = "IlvarEngine";

// The script assemblies of the Managed folder found unusable, by absolute path: each is reported
// once, and the runtime never reads it. Any thread (the loading thread resolves references too).
struct RefusedAssemblies
{
    std::mutex mutex;
    std::set<std::string> paths;
    // The empty assembly made for each refused name in a domain, with a handle that keeps its
    // builder: the runtime asks again at every look-up of one of its types by name.
    std::map<std::pair<MonoDomain*, std::string>, std::pair<MonoAssembly*, uint32_t>> empty;
};

RefusedAssemblies& Refused()
{
    static RefusedAssemblies* refused = new RefusedAssemblies();
    return *refused;
}

// The bytes of the assembly file when they are a managed assembly the runtime can read. A file
// that was read but is not one is named in one line that says why (once per file); one that cannot
// be read is left to the report of the assembly that did not load.
bool ReadCheckedAssembly(const std::string& relativePath, const std::string& absolutePath, bool engine, std::string* bytes)
{
    if (!ReadStringFromFile(bytes, absolutePath))
        return false;
    std::string problem;
    if (CheckAssemblyImage(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size(), &problem))
        return true;
    bytes->clear();
    RefusedAssemblies& refused = Refused();
    {
        std::lock_guard<std::mutex> lock(refused.mutex);
        if (!refused.paths.insert(absolutePath).second)
            return false;
    }
    // Without the engine's assembly the player's start says what follows.
    ErrorString("The script assembly \"" + relativePath + "\" cannot be used: " + problem + (engine ? "" : "; its scripts are missing"));
    return false;
}

// A listed script assembly whose file the Data folder does not have is not loaded, and that is no
// fault while nothing needs it. A script of it is: the first one named once for the assembly.
void ReportMissingAssemblyOfScripts(const std::string& relativePath)
{
    const std::string absolutePath = PathToAbsolutePath(relativePath);
    struct stat status;
    if (lstat(absolutePath.c_str(), &status) == 0)
        return;
    static std::mutex mutex;
    static std::set<std::string>* reported = new std::set<std::string>();
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!reported->insert(absolutePath).second)
            return;
    }
    ErrorString("The script assembly \"" + relativePath + "\" cannot be used: the Data folder has no such file; its scripts are missing");
}

// An assembly of no types under the name asked for: what a refused file's dependents find in its
// place, so that the runtime does not open the file itself. Their types that need it fail to load
// as with any missing script class.
MonoAssembly* MakeNewEmptyAssembly(MonoAssemblyName* name, uint32_t* handle)
{
    MonoImage* corlib = mono_get_corlib();
    MonoClass* nameClass = mono_class_from_name(corlib, "System.Reflection", "AssemblyName");
    MonoClass* builderClass = mono_class_from_name(corlib, "System.Reflection.Emit", "AssemblyBuilder");
    MonoMethod* constructor = nameClass != nullptr ? mono_class_get_method_from_name(nameClass, ".ctor", 1) : nullptr;
    MonoMethod* define = builderClass != nullptr ? mono_class_get_method_from_name(builderClass, "DefineDynamicAssembly", 2) : nullptr;
    if (constructor == nullptr || define == nullptr)
        return nullptr;
    MonoDomain* domain = mono_domain_get();
    MonoObject* exception = nullptr;
    MonoObject* nameObject = mono_object_new(domain, nameClass);
    void* nameArguments[1] = {mono_string_new(domain, mono_assembly_name_get_name(name))};
    mono_runtime_invoke(constructor, nameObject, nameArguments, &exception);
    if (exception != nullptr)
        return nullptr;
    // AssemblyBuilderAccess.Run: kept in memory, never saved.
    int32_t access = 1;
    void* defineArguments[2] = {nameObject, &access};
    MonoObject* builder = mono_runtime_invoke(define, nullptr, defineArguments, &exception);
    if (builder == nullptr || exception != nullptr)
        return nullptr;
    *handle = mono_gchandle_new(builder, 0);
    return mono_reflection_assembly_get_assembly(reinterpret_cast<MonoReflectionAssembly*>(builder));
}

// One empty assembly per refused name and domain: a new one at every request left the runtime
// with a dynamic assembly for each look-up of a type by that name (a script's Type.GetType every
// frame), whose roots overflowed the collector's mark stack and aborted the player.
MonoAssembly* MakeEmptyAssembly(MonoAssemblyName* name)
{
    const char* simpleName = mono_assembly_name_get_name(name);
    const std::pair<MonoDomain*, std::string> key(mono_domain_get(), simpleName != nullptr ? simpleName : "");
    RefusedAssemblies& refused = Refused();
    {
        std::lock_guard<std::mutex> lock(refused.mutex);
        auto found = refused.empty.find(key);
        if (found != refused.empty.end())
            return found->second.first;
    }
    uint32_t handle = 0;
    MonoAssembly* assembly = MakeNewEmptyAssembly(name, &handle);
    if (assembly == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> lock(refused.mutex);
    auto inserted = refused.empty.insert(std::make_pair(key, std::make_pair(assembly, handle)));
    if (!inserted.second)
    {
        // Another thread made one first: that one is the name's.
        mono_gchandle_free(handle);
        return inserted.first->second.first;
    }
    return assembly;
}

// The runtime's search for an assembly that another one refers to, before its own: one in the
// Managed folder is checked as the listed ones are, and a refused one is replaced by an empty
// assembly (the runtime would otherwise open the file itself, and stop at its own assertion on a
// damaged one, or wait on a named pipe for a writer).
MonoAssembly* PreloadManagedAssembly(MonoAssemblyName* name, char**, void*)
{
    const char* simpleName = mono_assembly_name_get_name(name);
    if (simpleName == nullptr || *simpleName == '\0' || strchr(simpleName, '/') != nullptr)
        return nullptr;
    const std::string relativePath = AppendPathName("Managed", std::string(simpleName) + ".dll");
    const std::string absolutePath = PathToAbsolutePath(relativePath);
    struct stat status;
    if (lstat(absolutePath.c_str(), &status) != 0)
        return nullptr;
    bool wasRefused = false;
    {
        RefusedAssemblies& refused = Refused();
        std::lock_guard<std::mutex> lock(refused.mutex);
        wasRefused = refused.paths.count(absolutePath) != 0;
    }
    if (wasRefused)
        return MakeEmptyAssembly(name);
    std::string bytes;
    const bool engine = strcmp(simpleName, kEngineAssemblyName) == 0;
    if (!ReadCheckedAssembly(relativePath, absolutePath, engine, &bytes))
        return MakeEmptyAssembly(name);
    MonoImageOpenStatus openStatus = MONO_IMAGE_OK;
    MonoImage* image = mono_image_open_from_data_with_name(bytes.data(), uint32_t(bytes.size()), 1, &openStatus, 0, absolutePath.c_str());
    if (image == nullptr || openStatus != MONO_IMAGE_OK)
        return MakeEmptyAssembly(name);
    MonoAssembly* assembly = mono_assembly_load_from_full(image, absolutePath.c_str(), &openStatus, 0);
    return assembly != nullptr ? assembly : MakeEmptyAssembly(name);
}
} // namespace

MonoManager::MonoManager(MemLabelIdentifier label, ObjectCreationMode mode) : ScriptingManager(label, mode, this)
{
}

MonoManager::~MonoManager()
{
    // The class tables and the log hook are the scripting manager's, not another one's.
    if (!IsTheScriptingManager())
        return;
    gClassIDToVTable = nullptr;
    gClassIDToScriptingClass = nullptr;
    SetLogPreprocessHook(nullptr);
}

template<class TransferFunction>
void MonoManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if (transfer.IsReading())
        m_Scripts.clear();
    transfer.Transfer(m_Scripts, "m_Scripts");
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
}

void MonoManager::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    // A process that only reads or writes data (no runtime started) has nothing to load into.
    if (IsMonoRuntimeRunning())
        ReloadAssembly(GetAvailableAssemblies());
}

std::string MonoManager::GetAssemblyPath(int index) const
{
    if (index < 0 || size_t(index) >= m_AssemblyNames.size())
        return std::string();
    return AppendPathName("Managed", m_AssemblyNames[size_t(index)]);
}

int MonoManager::GetAssemblyIndex(const std::string& assemblyName) const
{
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        if (m_AssemblyNames[i] == assemblyName)
            return int(i);
    }
    return -1;
}

ScriptingImagePtr MonoManager::GetAssemblyImage(int index) const
{
    return index >= 0 && size_t(index) < m_AssemblyImages.size() ? m_AssemblyImages[size_t(index)] : nullptr;
}

AssemblyMask MonoManager::GetAvailableAssemblies() const
{
    AssemblyMask mask(m_AssemblyNames.size(), false);
    for (size_t i = 0; i < mask.size(); ++i)
    {
        if (i == kEngineAssemblyIndex)
            mask[i] = true;
        else if (i >= kFirstScriptAssemblyIndex)
        {
            // Anything in an assembly's place (a folder, a named pipe, a broken link) is tried, and
            // its failure reported, rather than passed over as no assembly.
            struct stat status;
            mask[i] = lstat(PathToAbsolutePath(GetAssemblyPath(int(i))).c_str(), &status) == 0;
        }
    }
    return mask;
}

void MonoManager::LoadAssemblies(const AssemblyMask& mask)
{
    static bool preloadInstalled = false;
    if (!preloadInstalled)
    {
        preloadInstalled = true;
        mono_install_assembly_preload_hook(&PreloadManagedAssembly, nullptr);
    }
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        if (m_AssemblyImages.size() <= i)
            m_AssemblyImages.resize(i + 1, nullptr);
        m_AssemblyImages[i] = nullptr;
        if (i >= mask.size() || !mask[i])
            continue;

        const std::string relativePath = GetAssemblyPath(int(i));
        const std::string absolutePath = PathToAbsolutePath(relativePath);
        std::string bytes;
        if (!ReadCheckedAssembly(relativePath, absolutePath, i == kEngineAssemblyIndex, &bytes))
            continue;

        MonoImageOpenStatus status = MONO_IMAGE_OK;
        // The runtime copies the bytes: the image outlives the buffer.
        MonoImage* image = mono_image_open_from_data_with_name(bytes.data(), uint32_t(bytes.size()), 1, &status, 0, absolutePath.c_str());
        if (image == nullptr || status != MONO_IMAGE_OK)
        {
            ConsolePrintf("Failed loading assembly %s\n", relativePath.c_str());
            continue;
        }
        // Another assembly in the engine's place (a whole one, which the check passes) has none of
        // the engine's types: it is refused, and the player stops as without the engine's.
        const char* imageName = mono_image_get_name(image);
        if (i == kEngineAssemblyIndex && (imageName == nullptr || strcmp(imageName, kEngineAssemblyName) != 0))
        {
            {
                RefusedAssemblies& refused = Refused();
                std::lock_guard<std::mutex> lock(refused.mutex);
                refused.paths.insert(absolutePath);
            }
            ErrorString("The script assembly \"" + relativePath + "\" cannot be used: it is the assembly \"" +
                        std::string(imageName != nullptr ? imageName : "") + "\", not the engine's \"" + kEngineAssemblyName + "\"");
            mono_image_close(image);
            continue;
        }
        ConsolePrintf("Loading %s into Ilvar Child Domain\n", absolutePath.c_str());
        MonoAssembly* assembly = mono_assembly_load_from_full(image, absolutePath.c_str(), &status, 0);
        if (assembly == nullptr)
        {
            ConsolePrintf("Failed loading assembly '%s'\n", absolutePath.c_str());
            continue;
        }
        m_AssemblyImages[i] = mono_assembly_get_image(assembly);
    }
}

int MonoManager::ReloadAssembly(const AssemblyMask& mask)
{
    ConsolePrintf("Begin MonoManager ReloadAssembly\n");
    // The loading thread must not touch script assets while the assemblies change.
    GetPreloadManager().FinishAllOperations();
    StopPreloadManager();
    const double start = MonotonicSeconds();

    if (!m_AssemblyImages.empty())
        ErrorString("Reload Assembly may not be called multiple times in the player");

    // Script instances first (their callback tables go too), then every other wrapper: all were
    // made from the assemblies being replaced.
    std::vector<Object*> scriptComponents;
    if (Object::ClassIDToRTTI(ClassID(MonoBehaviour)) != nullptr)
        Object::FindAllDerivedObjects(ClassID(MonoBehaviour), &scriptComponents, true);
    for (Object* object : scriptComponents)
        static_cast<MonoBehaviour*>(object)->ReleaseMonoInstance();
    std::vector<Object*> objects;
    Object::FindAllDerivedObjects(ClassID(Object), &objects, true);
    for (Object* object : objects)
    {
        if (object->GetCachedScriptingObject() != nullptr)
            object->SetCachedScriptingObject(nullptr);
    }

    ClearCommonClasses();
    GetScriptingMethodRegistry().ClearCache();
    GetScriptingTypeRegistry().ClearCache();

    InstallPlatformAssemblyTest();
    SetMonoSecurityMode(0);
    SetMonoSocketSecurityEnabled(false);

    LoadAssemblies(mask);

    bool someFailed = false;
    for (size_t i = 0; i < mask.size(); ++i)
    {
        if (!mask[i] || (i < m_AssemblyImages.size() && m_AssemblyImages[i] != nullptr))
            continue;
        LogMessage("Loading script assembly \"" + GetAssemblyPath(int(i)) + "\" failed!", 0, __FILE__, __LINE__,
                   kLog | kAssetImportError, 0, GetInstanceID());
        someFailed = true;
    }

    CollectAllGarbage();

    if (m_AssemblyImages.empty())
    {
        ResetTables();
        return kEngineAssemblyMissing;
    }
    if (m_AssemblyImages[kEngineAssemblyIndex] == nullptr)
    {
        for (ScriptingImagePtr& image : m_AssemblyImages)
            image = nullptr;
        ResetTables();
        return kEngineAssemblyMissing;
    }

    RebuildClassIDToScriptingClass();
    InitializeCommonClasses();
    if (Object::ClassIDToRTTI(ClassID(MonoBehaviour)) != nullptr && Object::FindAllDerivedObjects(ClassID(MonoBehaviour), nullptr, false) != 0)
        ErrorString("Object::FindAllDerivedObjects (ClassID(MonoBehaviour), NULL) != 0");
    if (Object::ClassIDToRTTI(ClassID(MonoScript)) != nullptr && Object::FindAllDerivedObjects(ClassID(MonoScript), nullptr, false) != 0)
        ErrorString("Object::FindAllDerivedObjects (ClassID(MonoScript), NULL) != 0");
    ConsolePrintf("- Completed reload, in %6.3f seconds\n", MonotonicSeconds() - start);
    return someFailed ? kSomeAssemblyFailed : kAssembliesLoaded;
}

void MonoManager::ResetTables()
{
    ResetClassTables();
    m_ClassVTables.clear();
    gClassIDToVTable = nullptr;
    ClearCommonClasses();
}

void MonoManager::RebuildClassIDToScriptingClass()
{
    ScriptingManager::RebuildClassIDToScriptingClass();
    m_ClassVTables.assign(GetClassTableSize(), nullptr);
    for (size_t classID = 0; classID < m_ClassVTables.size(); ++classID)
    {
        if (ScriptingClassPtr klass = ClassIDToScriptingClass(int(classID)))
            m_ClassVTables[classID] = mono_class_vtable(mono_domain_get(), klass);
    }
    gClassIDToVTable = m_ClassVTables.data();
}

ScriptingClassPtr MonoManager::FindClass(const char* nameSpace, const char* name)
{
    if (MonoClass* klass = mono_class_from_name(mono_get_corlib(), nameSpace, name))
        return klass;
    for (ScriptingImagePtr image : m_AssemblyImages)
    {
        if (image == nullptr)
            continue;
        if (MonoClass* klass = mono_class_from_name(image, nameSpace, name))
            return klass;
    }
    return nullptr;
}

ScriptingClassPtr MonoManager::FindClassInAssembly(const std::string& assemblyName, const char* nameSpace, const char* className)
{
    const int index = GetAssemblyIndex(assemblyName);
    if (index != -1)
    {
        ScriptingImagePtr image = GetAssemblyImage(index);
        if (image == nullptr && index >= int(kFirstScriptAssemblyIndex) && GetAssemblyImage(kEngineAssemblyIndex) != nullptr)
            ReportMissingAssemblyOfScripts(GetAssemblyPath(index));
        return image != nullptr ? mono_class_from_name(image, nameSpace, className) : nullptr;
    }
    MonoAssemblyName* name = mono_assembly_name_new(assemblyName.c_str());
    if (name == nullptr)
        return nullptr;
    MonoAssembly* assembly = mono_assembly_loaded(name);
    // The runtime's free takes only the name's members; the record itself is freed apart.
    mono_assembly_name_free(name);
    mono_free(name);
    return assembly != nullptr ? mono_class_from_name(mono_assembly_get_image(assembly), nameSpace, className) : nullptr;
}

ScriptingClassPtr MonoManager::GetEngineClass(const char* name, bool optional)
{
    ScriptingImagePtr image = GetEngineImage();
    MonoClass* klass = image != nullptr ? mono_class_from_name(image, kEngineNamespace, name) : nullptr;
    if (klass == nullptr && !optional)
        ErrorString(Format("Mono Class %s couldn't be found! This might lead to random crashes later on!", name));
    return klass;
}

ScriptingRuntimeMethodPtr MonoManager::GetEngineMethod(const char* className, const char* methodName)
{
    MonoClass* klass = FindClass(kEngineNamespace, className);
    MonoMethod* method = klass != nullptr ? mono_class_get_method_from_name(klass, methodName, -1) : nullptr;
    if (method == nullptr)
        ErrorString(Format("Mono Class %s and method %s couldn't be found! This might lead to random crashes later on!", className, methodName));
    return method;
}

void MonoManager::InitializeCommonClasses()
{
    ScriptingTypeLookup& types = GetScriptingTypeRegistry();
    ScriptingMethodLookup& methods = GetScriptingMethodRegistry();
    for (const CommonEntry& entry : kCommonEntries)
    {
        void* found = nullptr;
        switch (entry.kind)
        {
            case kEntryEngineClass:
            case kEntryQuietClass:
                found = types.GetType(entry.nameSpace, entry.className);
                if (found == nullptr && entry.kind == kEntryEngineClass)
                    ErrorString(Format("Unable to find type %s.%s", entry.nameSpace, entry.className));
                break;
            case kEntryEngineMethod:
            case kEntryQuietMethod:
                found = methods.GetMethod(entry.nameSpace, entry.className, entry.methodName, kScriptingMethodAny);
                if (found == nullptr && entry.kind == kEntryEngineMethod)
                    ErrorString(Format("Unable to find method %s in %s", entry.methodName, entry.className));
                break;
            case kEntryRequiredEngineClass:
                found = GetEngineClass(entry.className, false);
                break;
            case kEntryFindClass:
                found = FindClass(entry.nameSpace, entry.className);
                break;
            case kEntrySystemEnum:
                found = mono_get_enum_class();
                break;
            case kEntrySingleArray:
                found = mono_array_class_get(mono_get_single_class(), 1);
                break;
        }
        SetCommonEntry(entry.slot, found);
    }

    // With a log file, what scripts print through the class library's console goes through the
    // engine console too: into the log file, and onto the terminal.
    if (!GetConsoleLogPath().empty())
    {
        if (MonoMethod* install = GetEngineMethod("LogWriterInstaller", "Install"))
        {
            MonoObject* exception = nullptr;
            mono_runtime_invoke(install, nullptr, nullptr, &exception);
            if (exception != nullptr)
                LogManagedException(exception, 0, "");
        }
    }

    // An exception that ends a thread of a script is logged as the exceptions of the main thread's
    // script calls are.
    if (MonoMethod* report = GetEngineMethod("UnhandledExceptionReport", "Install"))
    {
        MonoObject* exception = nullptr;
        mono_runtime_invoke(report, nullptr, nullptr, &exception);
        if (exception != nullptr)
            LogManagedException(exception, 0, "");
    }

    MonoMethod* setProjectFolder = GetEngineMethod("StackTraceUtility", "SetProjectFolder");
    if (setProjectFolder == nullptr)
        return;
    std::string folder = GetBaseFolder();
    if (!folder.empty())
        folder += '/';
    void* arguments[1] = {CreateManagedStringFromStdString(folder)};
    MonoObject* exception = nullptr;
    mono_runtime_invoke(setProjectFolder, nullptr, arguments, &exception);
    if (exception != nullptr)
        LogManagedException(exception, 0, "");
}

MonoManager* GetMonoManagerPtr()
{
    return static_cast<MonoManager*>(GetScriptingManagerPtr());
}

MonoManager& GetMonoManager()
{
    return *GetMonoManagerPtr();
}

IMPLEMENT_CLASS(MonoManager)
IMPLEMENT_OBJECT_SERIALIZE(MonoManager)

void RegisterScriptingClasses()
{
    RegisterClass_MonoManager();
    RegisterClass_TextAsset();
    RegisterClass_MonoScript();
    RegisterClass_MonoBehaviour();
}

#include "Runtime/Mono/StartupMethods.h"

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <mono/metadata/profiler.h>
#include <mono/metadata/row-indexes.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <set>
#include <sstream>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{
// The metadata's method attributes (ECMA-335 II.23.1.10) and implementation kinds (II.23.1.11).
constexpr uint32_t kMethodAbstract = 0x0400;
constexpr uint32_t kMethodPlatformInvoke = 0x2000;
constexpr uint32_t kMethodImplementationInternalCall = 0x1000;
constexpr uint32_t kMethodImplementationKindMask = 0x0003;
constexpr uint32_t kMethodImplementationRuntime = 0x0003;

struct StartupMethodsState
{
    MonoProfilerHandle profiler = nullptr;
    // Read by the runtime's callback on whatever thread compiles.
    std::atomic<bool> recording{false};
    // Compiled on the main thread while recording, in their order; sorted out when it ends.
    std::vector<MonoMethod*> noted;
    // The lines CompileStartupMethods resolved, and the whole text it read.
    std::vector<std::string> resolved;
    std::string readText;
};

StartupMethodsState& StartupState()
{
    static StartupMethodsState* state = new StartupMethodsState();
    return *state;
}

void NoteStartupMethodCompiled(MonoProfiler*, MonoMethod* method, MonoJitInfo*)
{
    StartupMethodsState& state = StartupState();
    if (Thread::CurrentThreadIsMainThread() && state.recording.load(std::memory_order_relaxed) && state.noted.size() < size_t(kMaxStartupMethods) * 4)
        state.noted.push_back(method);
}

// The assemblies whose methods are kept: the class library's core and the engine's.
bool IsStartupMethodImage(MonoImage* image)
{
    if (image == nullptr)
        return false;
    if (image == mono_get_corlib())
        return true;
    const char* name = mono_image_get_name(image);
    return name != nullptr && strcmp(name, "IlvarEngine") == 0;
}

// Whether the method has a body of its own to compile: an abstract method has none, and the
// runtime makes the code of one it implements itself or that calls native code (an engine call,
// a platform call) through a wrapper of its own at the first call, whatever was compiled before.
bool HasCompilableBody(MonoMethod* method)
{
    uint32_t implementationFlags = 0;
    const uint32_t flags = mono_method_get_flags(method, &implementationFlags);
    return (flags & (kMethodAbstract | kMethodPlatformInvoke)) == 0 && (implementationFlags & kMethodImplementationInternalCall) == 0 &&
           (implementationFlags & kMethodImplementationKindMask) != kMethodImplementationRuntime;
}

// The type and method rows of an image that own generic parameters (rows of its generic
// parameter table), read once per image.
struct GenericOwners
{
    std::unordered_set<uint32_t> types;
    std::unordered_set<uint32_t> methods;
};

// Whether the method or its class has generic parameters of its own.
bool HasOwnGenericParameters(MonoImage* image, uint32_t typeRow, uint32_t methodRow)
{
    static std::unordered_map<MonoImage*, GenericOwners>* owners = new std::unordered_map<MonoImage*, GenericOwners>();
    auto found = owners->find(image);
    if (found == owners->end())
    {
        GenericOwners read;
        const MonoTableInfo* table = mono_image_get_table_info(image, MONO_TABLE_GENERICPARAM);
        const int rows = table != nullptr ? mono_table_info_get_rows(table) : 0;
        for (int row = 0; row < rows; ++row)
        {
            const uint32_t owner = mono_metadata_decode_row_col(table, row, MONO_GENERICPARAM_OWNER);
            const bool ofMethod = (owner & ((1u << MONO_TYPEORMETHOD_BITS) - 1)) == MONO_TYPEORMETHOD_METHOD;
            (ofMethod ? read.methods : read.types).insert(owner >> MONO_TYPEORMETHOD_BITS);
        }
        found = owners->emplace(image, std::move(read)).first;
    }
    return found->second.types.count(typeRow) != 0 || found->second.methods.count(methodRow) != 0;
}

// The line that names the method, or empty when it is not one to keep.
std::string StartupLineOf(MonoMethod* method)
{
    MonoClass* klass = mono_method_get_class(method);
    MonoImage* image = klass != nullptr ? mono_class_get_image(klass) : nullptr;
    if (!IsStartupMethodImage(image))
        return std::string();
    const uint32_t token = mono_method_get_token(method);
    if ((token >> 24) != MONO_TABLE_METHOD || (token & 0xffffff) == 0)
        return std::string();
    // A wrapper the runtime made, or an instance of a generic method, is not the method its
    // token names.
    if (mono_get_method(image, token, nullptr) != method || !HasCompilableBody(method))
        return std::string();
    if (HasOwnGenericParameters(image, mono_class_get_type_token(klass) & 0xffffff, token & 0xffffff))
        return std::string();
    const char* guid = mono_image_get_guid(image);
    char line[256];
    snprintf(line, sizeof(line), "%s %s %08x", mono_image_get_name(image), guid != nullptr ? guid : "-", token);
    return line;
}

// The image and token a line names, when it has the list's form, its assembly is loaded and the
// same build, and the token is a row of the method table; else false. Reads no method.
bool ParseStartupLine(const std::string& line, MonoImage** image, uint32_t* token)
{
    std::istringstream fields(line);
    std::string name, guid, tokenText, rest;
    if (!(fields >> name >> guid >> tokenText) || (fields >> rest) || tokenText.size() != 8)
        return false;
    char* end = nullptr;
    const unsigned long value = strtoul(tokenText.c_str(), &end, 16);
    if (end == nullptr || *end != '\0' || (value >> 24) != MONO_TABLE_METHOD)
        return false;
    const uint32_t row = uint32_t(value & 0xffffff);
    MonoImage* loaded = mono_image_loaded(name.c_str());
    if (!IsStartupMethodImage(loaded))
        return false;
    const char* imageGuid = mono_image_get_guid(loaded);
    if (imageGuid == nullptr || guid != imageGuid)
        return false;
    if (row == 0 || row > uint32_t(mono_image_get_table_rows(loaded, MONO_TABLE_METHOD)))
        return false;
    *image = loaded;
    *token = uint32_t(value);
    return true;
}

// The method a line names, when ParseStartupLine takes it and the token names a method with a
// body to compile; else null.
MonoMethod* StartupMethodOf(const std::string& line)
{
    MonoImage* image = nullptr;
    uint32_t token = 0;
    if (!ParseStartupLine(line, &image, &token))
        return nullptr;
    MonoMethod* method = mono_get_method(image, token, nullptr);
    if (method == nullptr)
        return nullptr;
    if (!HasCompilableBody(method))
        return nullptr;
    MonoClass* klass = mono_method_get_class(method);
    if (klass == nullptr || HasOwnGenericParameters(image, mono_class_get_type_token(klass) & 0xffffff, token & 0xffffff))
        return nullptr;
    return method;
}
} // namespace

int CompileStartupMethods(const std::string& listPath, bool (*keepGoing)())
{
    StartupMethodsState& state = StartupState();
    state.resolved.clear();
    state.readText.clear();
    if (!ReadStringFromFile(&state.readText, listPath))
        return 0;
    std::istringstream lines(state.readText);
    std::string line;
    int compiled = 0;
    std::set<std::string> seen;
    bool going = true;
    while (std::getline(lines, line) && state.resolved.size() < size_t(kMaxStartupMethods))
    {
        if (!seen.insert(line).second)
            continue;
        going = going && (keepGoing == nullptr || keepGoing());
        // What the time did not reach stays on the list, in its place, when it has the list's form
        // and names a method row of a loaded build; what it reached stays when it names a method.
        if (!going)
        {
            MonoImage* image = nullptr;
            uint32_t token = 0;
            if (ParseStartupLine(line, &image, &token))
                state.resolved.push_back(line);
            continue;
        }
        MonoMethod* method = StartupMethodOf(line);
        if (method == nullptr)
            continue;
        state.resolved.push_back(line);
        if (mono_compile_method(method) != nullptr)
            ++compiled;
    }
    return compiled;
}

void BeginStartupMethodRecording()
{
    StartupMethodsState& state = StartupState();
    if (state.profiler == nullptr)
    {
        state.profiler = mono_profiler_create(nullptr);
        mono_profiler_set_jit_done_callback(state.profiler, &NoteStartupMethodCompiled);
    }
    state.noted.clear();
    state.recording.store(true, std::memory_order_relaxed);
}

bool IsRecordingStartupMethods()
{
    return StartupState().recording.load(std::memory_order_relaxed);
}

bool EndStartupMethodRecording(const std::string& listPath)
{
    StartupMethodsState& state = StartupState();
    if (!state.recording.load(std::memory_order_relaxed))
        return true;
    state.recording.store(false, std::memory_order_relaxed);
    std::vector<std::string> lines = state.resolved;
    std::set<std::string> seen(lines.begin(), lines.end());
    for (MonoMethod* method : state.noted)
    {
        if (lines.size() >= size_t(kMaxStartupMethods))
            break;
        std::string line = StartupLineOf(method);
        if (!line.empty() && seen.insert(line).second)
            lines.push_back(line);
    }
    state.noted.clear();
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    if (text == state.readText || listPath.empty())
        return true;
    // A fresh caches folder lacks it; a file in its place keeps every start from listing.
    const std::string folder = DeleteLastPathNameComponent(listPath);
    if (!folder.empty() && !CreateDirectoryRecursive(folder))
    {
        WarningString("The list of start-up methods \"" + listPath + "\" could not be written: cannot make the folder " + folder + ": " + FolderCreationProblem(folder));
        return false;
    }
    std::string error;
    if (!ReplaceFileWithBytes(text.data(), text.size(), listPath, &error))
    {
        WarningString("The list of start-up methods \"" + listPath + "\" could not be written: " + error);
        return false;
    }
    state.readText = text;
    return true;
}

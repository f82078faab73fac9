#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/File.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace
{
// Hooks are installed at start-up or on the main thread but read from any thread: atomics keep
// those reads defined without adding a lock to the log path.
std::atomic<ConsoleHookFunction*> gConsoleHook{nullptr};
std::atomic<LogCallbackFunction*> gLogCallback{nullptr};
std::atomic<bool> gLogCallbackAnyThread{false};
std::atomic<LogPreprocessHookFunction*> gPreprocessHook{nullptr};
std::atomic<FILE*> gOutputStream{nullptr};
std::atomic<FILE*> gOutputOverride{nullptr};
std::atomic<FILE*> gLogFile{nullptr};
std::atomic<bool> gTerminalQuiet{false};
// Set at the log file's first failed write; cleared when a log file is opened.
std::atomic<bool> gLogFileFailed{false};
std::string gLogPath;

// Per-thread "dispatching" flag: entries raised while this thread dispatches one are dropped.
struct DispatchKey
{
    pthread_key_t key;
    DispatchKey() { pthread_key_create(&key, nullptr); }
    ~DispatchKey() { pthread_key_delete(key); }
};
DispatchKey& GetDispatchKey()
{
    static DispatchKey k;
    return k;
}
// Created by a static initializer at program start, as the log module's state.
[[maybe_unused]] DispatchKey& gDispatchKeyAtStart = GetDispatchKey();

// Source files are named relative to the source tree the engine was built from.
const char* SourceRelativePath(const char* file)
{
#ifdef ILVAR_SOURCE_ROOT
    const size_t length = sizeof(ILVAR_SOURCE_ROOT) - 1;
    if (length > 0 && strncmp(file, ILVAR_SOURCE_ROOT, length) == 0 && file[length] == '/')
        return file + length + 1;
#endif
    return file;
}

// One console text: into the log file, and onto the terminal when it goes there.
void ConsoleWrite(int channel, bool terminal, const char* format, va_list args)
{
    FILE* out = gOutputOverride.load(std::memory_order_acquire);
    if (out == nullptr)
    {
        out = gOutputStream.load(std::memory_order_acquire);
        if (out == nullptr)
        {
            out = stdout;
            if (out == nullptr)
                return;
            gOutputStream.store(out, std::memory_order_release);
        }
    }
    if (ConsoleHookFunction* hook = gConsoleHook.load(std::memory_order_acquire))
    {
        va_list copy;
        va_copy(copy, args);
        hook(channel, format, copy);
        va_end(copy);
    }
    FILE* file = gLogFile.load(std::memory_order_acquire);
    if (file != nullptr && !gLogFileFailed.load(std::memory_order_acquire))
    {
        va_list copy;
        va_copy(copy, args);
        const int printed = vfprintf(file, format, copy);
        va_end(copy);
        if ((fflush(file) != 0 || printed < 0) && !gLogFileFailed.exchange(true, std::memory_order_acq_rel))
        {
            // A full disk or the file size limit: said once, and from then on the terminal has
            // everything the file would have had. The file stays open (another thread may be
            // writing to it) until it is closed.
            const int error = errno;
            gTerminalQuiet.store(false, std::memory_order_relaxed);
            fprintf(out, "Could not write the log file %s (%s): everything is logged on the terminal\n", gLogPath.c_str(), strerror(error));
            fflush(out);
            terminal = true;
        }
    }
    if (!terminal)
        return;
    vfprintf(out, format, args);
    fflush(out);
}

bool ShowsOnQuietTerminal(int channel)
{
    return channel == kConsoleError || channel == kConsoleAssert || channel == kConsoleWarning;
}
} // namespace

LogType LogTypeFromMode(uint32_t mode)
{
    if (mode & 0x20000)
        return LogType_Exception;
    if (mode & 0x102951)
        return LogType_Error;
    if (mode & 0x2)
        return LogType_Assert;
    if (mode & 0x1280)
        return LogType_Warning;
    return LogType_Log;
}

int ConsoleChannelFromMode(uint32_t mode)
{
    if (mode & 0x404)
        return kConsoleLog;
    if (mode & 0x280)
        return kConsoleWarning;
    if (mode & 0x2)
        return kConsoleAssert;
    return kConsoleError;
}

int LogMessage(const char* message, int errorNum, const char* file, int line, uint32_t mode, int instanceID, int identifier)
{
    if (message == nullptr)
        message = "";
    std::string scriptStack, consoleStack;
    std::string fileText = file ? file : "";
    int lineNumber = line;
    if (LogPreprocessHookFunction* hook = gPreprocessHook.load(std::memory_order_acquire))
        hook(std::string(message), scriptStack, consoleStack, errorNum, fileText, &lineNumber, mode, instanceID);
    DispatchLogEntry(message, scriptStack.c_str(), consoleStack.c_str(), errorNum, fileText.c_str(), lineNumber, mode, instanceID, identifier);
    return 0;
}

void DispatchLogEntry(const char* message, const char* scriptStackTrace, const char* consoleStackTrace,
                      int errorNum, const char* file, int line, uint32_t mode, int instanceID, int identifier)
{
    const LogType type = LogTypeFromMode(mode);
    pthread_key_t key = GetDispatchKey().key;
    if (pthread_getspecific(key) != nullptr)
        return;
    pthread_setspecific(key, reinterpret_cast<void*>(1));

    if (message == nullptr)
        message = "";
    if (file == nullptr)
        file = "";
    if (LogCallbackFunction* callback = gLogCallback.load(std::memory_order_acquire))
    {
        if (gLogCallbackAnyThread.load(std::memory_order_relaxed) || Thread::CurrentThreadIsMainThread())
            callback(message, scriptStackTrace ? scriptStackTrace : "", type);
    }

    std::string consoleText = message;
    if (consoleStackTrace != nullptr)
    {
        consoleText += "\n";
        consoleText += consoleStackTrace;
    }
    const bool multiLine = consoleText.find('\n') != std::string::npos;
    const int channel = ConsoleChannelFromMode(mode);
    // What scripts log reaches a quiet terminal too.
    const bool terminal = !gTerminalQuiet.load(std::memory_order_relaxed) || ShowsOnQuietTerminal(channel) || (mode & kScriptingLog) != 0;
    const long lineL = line;
    const long errorL = errorNum;
    auto print = [channel, terminal](const char* format, ...) {
        va_list args;
        va_start(args, format);
        ConsoleWrite(channel, terminal, format, args);
        va_end(args);
    };
    file = SourceRelativePath(file);
    if (file[0] == '\0' && line == 0 && errorNum == 0)
    {
        // No source to name: the message alone.
        while (!consoleText.empty() && consoleText.back() == '\n')
            consoleText.pop_back();
        print("%s\n", consoleText.c_str());
    }
    else if (errorNum != 0)
    {
        if (multiLine)
            print("%s \n(Error: %li Filename: %s Line: %li)\n\n", consoleText.c_str(), errorL, file, lineL);
        else
            print("%s (Error: %li Filename: %s Line: %li)\n", consoleText.c_str(), errorL, file, lineL);
    }
    else
    {
        if (multiLine)
            print("%s \n(Filename: %s Line: %li)\n\n", consoleText.c_str(), file, lineL);
        else
            print("%s (Filename: %s Line: %li)\n", consoleText.c_str(), file, lineL);
    }
    (void)instanceID;
    (void)identifier;
    pthread_setspecific(key, nullptr);
}

void SetConsoleHook(ConsoleHookFunction* hook) { gConsoleHook.store(hook, std::memory_order_release); }

void SetLogCallback(LogCallbackFunction* callback, bool anyThread)
{
    gLogCallbackAnyThread.store(anyThread, std::memory_order_relaxed);
    gLogCallback.store(callback, std::memory_order_release);
}

void SetLogPreprocessHook(LogPreprocessHookFunction* hook) { gPreprocessHook.store(hook, std::memory_order_release); }

const std::string& GetConsoleLogPath() { return gLogPath; }

std::string PreviousConsoleLogPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == (slash == std::string::npos ? 0 : slash + 1))
        return path + "-prev";
    return path.substr(0, dot) + "-prev" + path.substr(dot);
}

bool OpenConsoleLogFile(const std::string& path)
{
    if (path.empty())
        return false;
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0)
        CreateDirectoryRecursive(path.substr(0, slash));
    if (IsFileCreated(path))
        rename(path.c_str(), PreviousConsoleLogPath(path).c_str());
    // Not waiting for a reader of a named pipe: one nobody reads is a log that does not open (a
    // pipe a program reads, or the terminal's device, is written as a file is).
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0)
        return false;
    FILE* file = fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0 ? fdopen(fd, "w") : nullptr;
    if (file == nullptr)
    {
        close(fd);
        return false;
    }
    CloseConsoleLogFile();
    gLogPath = path;
    gLogFileFailed.store(false, std::memory_order_release);
    gLogFile.store(file, std::memory_order_release);
    return true;
}

void CloseConsoleLogFile()
{
    if (FILE* file = gLogFile.exchange(nullptr, std::memory_order_acq_rel))
        fclose(file);
    gLogPath.clear();
}

void SetConsoleTerminalQuiet(bool quiet) { gTerminalQuiet.store(quiet, std::memory_order_relaxed); }

void SetConsoleOutputStreamForTests(FILE* stream) { gOutputOverride.store(stream, std::memory_order_release); }

void ConsoleVPrint(int channel, const char* format, va_list args)
{
    ConsoleWrite(channel, !gTerminalQuiet.load(std::memory_order_relaxed) || ShowsOnQuietTerminal(channel), format, args);
}

void ConsolePrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ConsoleVPrint(kConsolePlain, format, args);
    va_end(args);
}

void ConsoleErrorPrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ConsoleWrite(kConsolePlain, true, format, args);
    va_end(args);
}

void PrintLongText(const char* text, int maxLineLength)
{
    if (text == nullptr)
        return;
    // 0 or anything below -1 would never advance: treat it as the default width.
    const size_t maximum = maxLineLength > 0 ? size_t(maxLineLength) : 1023;
    auto isBreak = [](char c) { return c == '\n' || c == '\r'; };
    const char* p = text;
    while (*p && isBreak(*p))
        ++p;
    std::string piece;
    while (*p)
    {
        const char* end = p;
        while (*end && !isBreak(*end))
            ++end;
        size_t length = size_t(end - p);
        bool endedAtBreak = true;
        if (length > maximum)
        {
            length = maximum;
            endedAtBreak = false;
        }
        piece.assign(p, length);
        ConsolePrintf("%s\n", piece.c_str());
        p += length;
        if (endedAtBreak)
            while (*p && isBreak(*p))
                ++p;
    }
}

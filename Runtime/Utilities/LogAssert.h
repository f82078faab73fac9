#pragma once
// The engine's one log entry. Engine code reports failures here and refuses the operation;
// it never throws. Any thread may log.

#include <cstdarg>
#include <cstdint>
#include <string>

// Bits of the mode word. Only the groups named in LogAssert.cpp carry meaning for the log type
// and console channel; the rest travel to the pre-processing hook untouched.
enum LogMessageFlags : uint32_t
{
    kError = 1 << 0,
    kAssert = 1 << 1,
    kLog = 1 << 2,
    kFatal = 1 << 4,
    kAssetImportError = 1 << 6,
    kAssetImportWarning = 1 << 7,
    kScriptingError = 1 << 8,
    kScriptingWarning = 1 << 9,
    kScriptingLog = 1 << 10,
    kScriptCompileError = 1 << 11,
    kScriptCompileWarning = 1 << 12,
    kStickyError = 1 << 13,
    kMayIgnoreLineNumber = 1 << 14,
    kReportBug = 1 << 15,
    kDisplayPreviousErrorInStatusBar = 1 << 16,
    kScriptingException = 1 << 17,
    kDontExtractStacktrace = 1 << 18,
    kShouldClearOnPlay = 1 << 19,
    kGraphCompileError = 1 << 20,
};

// Log types as the scripts' log callback sees them.
enum LogType
{
    LogType_Error = 0,
    LogType_Assert = 1,
    LogType_Warning = 2,
    LogType_Log = 3,
    LogType_Exception = 4,
};

// Console channels as the console hook sees them; 4 is unused.
enum ConsoleChannel
{
    kConsoleError = 0,
    kConsoleAssert = 1,
    kConsoleWarning = 2,
    kConsoleLog = 3,
    kConsolePlain = 5,
};

LogType LogTypeFromMode(uint32_t mode);
int ConsoleChannelFromMode(uint32_t mode);

int LogMessage(const char* message, int errorNum, const char* file, int line, uint32_t mode, int instanceID, int identifier);
inline int LogMessage(const std::string& message, int errorNum, const char* file, int line, uint32_t mode, int instanceID = 0, int identifier = 0)
{
    return LogMessage(message.c_str(), errorNum, file, line, mode, instanceID, identifier);
}

// consoleStackTrace may be null: the one-line console forms are then possible.
void DispatchLogEntry(const char* message, const char* scriptStackTrace, const char* consoleStackTrace,
                      int errorNum, const char* file, int line, uint32_t mode, int instanceID, int identifier);

typedef void ConsoleHookFunction(int channel, const char* format, va_list args);
typedef void LogCallbackFunction(const std::string& message, const std::string& stackTrace, int logType);
typedef void LogPreprocessHookFunction(const std::string& message, std::string& scriptStackTrace, std::string& consoleStackTrace,
                                       int errorNum, std::string& file, int* line, uint32_t mode, int instanceID);

void SetConsoleHook(ConsoleHookFunction* hook);
void SetLogCallback(LogCallbackFunction* callback, bool anyThread);
void SetLogPreprocessHook(LogPreprocessHookFunction* hook);
// The log file the console also writes every line to; empty while there is none.
const std::string& GetConsoleLogPath();

// The player's log file: from now on every console line goes to it as well. The file a previous run
// left at the path is kept beside it ("Player.log" becomes "Player-prev.log", any other name gets
// "-prev" before its extension); the folder is made when missing. Main thread, at start-up. False,
// with the console unchanged, when the file cannot be opened.
bool OpenConsoleLogFile(const std::string& path);
// Closes the log file (at exit).
void CloseConsoleLogFile();
// A quiet terminal gets warnings, errors, assertions and what scripts log; the engine's own lines
// (start-up, statistics, plain console prints) go to the log file only. Loud (the default) prints
// everything.
void SetConsoleTerminalQuiet(bool quiet);
// The path a previous run's log is kept under, for a log at `path`.
std::string PreviousConsoleLogPath(const std::string& path);

void ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A plain text that a quiet terminal still shows (a start-up failure's, what a script prints).
void ConsoleErrorPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsoleVPrint(int channel, const char* format, va_list args);
// maxLineLength -1 means 1023 characters.
void PrintLongText(const char* text, int maxLineLength = -1);

// Tests redirect console output; null restores standard output.
void SetConsoleOutputStreamForTests(FILE* stream);

#define ILVAR_LOG_ENTRY(msg, mode, instanceID) LogMessage((msg), 0, __FILE__, __LINE__, (mode), (instanceID), 0)

#define ErrorString(msg) ILVAR_LOG_ENTRY(msg, kError, 0)
#define ErrorStringObject(msg, instanceID) ILVAR_LOG_ENTRY(msg, kError, instanceID)
#define WarningString(msg) ILVAR_LOG_ENTRY(msg, kScriptingWarning, 0)
#define WarningStringObject(msg, instanceID) ILVAR_LOG_ENTRY(msg, kScriptingWarning, instanceID)
#define LogString(msg) ILVAR_LOG_ENTRY(msg, kLog, 0)
#define LogStringObject(msg, instanceID) ILVAR_LOG_ENTRY(msg, kLog, instanceID)
#define AssertString(msg) ILVAR_LOG_ENTRY(msg, kAssert, 0)
// Broken invariants and failed start-up steps (mode 0x8011).
#define FatalErrorString(msg) ILVAR_LOG_ENTRY(msg, kError | kFatal | kReportBug, 0)
#define ErrorStringWithErrno(msg, errorNum) LogMessage((msg), (errorNum), __FILE__, __LINE__, kError, 0, 0)

#define Assert(cond) do { if (!(cond)) AssertString("Assertion failed on expression: '" #cond "'"); } while (0)

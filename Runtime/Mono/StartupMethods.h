#pragma once
// The methods a start compiles up to its first frame, kept from one start to the next, so that the
// next start compiles them while its main thread would otherwise wait (for the graphics driver's
// load, which runs on a thread of its own). The runtime has no ahead-of-time code: each method is
// compiled on its first call otherwise, on the first frame's way.
// Only methods of the class library (mscorlib) and of the engine assembly are kept: compiling a
// method runs the type initialisers of the classes whose static fields it reads, and those of the
// game's own scripts run when the game first uses them, as they always have. Generic methods and
// methods of generic classes are left out (a token names their definition, not what was
// compiled).
// The list is a text file, a method a line: the assembly's name, its module version id and the
// method's metadata token; a line whose assembly is not loaded or was rebuilt since is skipped.
// Main thread, the runtime running.

#include <string>

// Compiles the list's methods in its order while keepGoing() answers true (checked before each);
// a missing or damaged list compiles what it can resolve and skips the rest. Returns the count
// compiled. The methods it resolved are kept for the next list.
int CompileStartupMethods(const std::string& listPath, bool (*keepGoing)());
// From now until EndStartupMethodRecording, the main thread's compiled methods of those assemblies
// are noted.
void BeginStartupMethodRecording();
// Stops noting, and writes the list: what CompileStartupMethods resolved, then what was noted
// (at most kMaxStartupMethods lines), when that differs from the list it read; its folder is made
// when missing. False when the list could not be written (the reason is logged).
bool EndStartupMethodRecording(const std::string& listPath);
// Whether methods are being noted.
bool IsRecordingStartupMethods();

constexpr int kMaxStartupMethods = 4096;

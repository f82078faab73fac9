#pragma once
// The program's arguments, kept as the process entry passed them (the vector is not copied and
// must outlive its use), and the two flags that make a run non-interactive. Set once at process
// start on the main thread; read from any thread afterwards.

// Keeps both and computes the flags from HasArgument("batchmode") and HasArgument("automated").
void SetupCommandLine(int argc, char** argv);
inline void SetCommandLine(int argc, char** argv) { SetupCommandLine(argc, argv); }

// True when any argument equals "-" followed by the name, ASCII case ignored.
bool HasArgument(const char* name);
// True when neither "-batchmode" nor "-automated" was given.
bool IsInteractiveRun();
bool IsBatchmode();
bool IsAutomated();
int GetCommandLineArgumentCount();
char** GetCommandLineArguments();

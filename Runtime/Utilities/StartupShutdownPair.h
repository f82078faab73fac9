#pragma once
// Process-wide initialize/cleanup function pairs. Units register theirs from static
// initializers, before the engine starts; the runtime's start-up runs the initialize functions
// in registration order and its shut-down the cleanup functions in reverse. Main thread only
// (or static initialization).

typedef void StartupShutdownFunction();

// Up to 40 pairs are kept; either function may be null. A further pair is refused with an error.
void RegisterStartupShutdownPair(StartupShutdownFunction* initialize, StartupShutdownFunction* cleanup);
// Pairs registered by an initialize function run in the same pass.
void RunStartupFunctions();
void RunShutdownFunctions();
inline void RunStartupCallbacks() { RunStartupFunctions(); }
inline void RunShutdownCallbacks() { RunShutdownFunctions(); }

// Number of registered pairs.
int GetStartupShutdownPairCount();
// Forgets every pair; tests only.
void ClearStartupShutdownPairsForTests();

#pragma once
// Internal calls the engine adds to the runtime's own class libraries (registered at start-up,
// called by library code, never by the engine's API) and the two security settings the scripting
// host makes as it loads the script assemblies. The settings are kept here.

#include "Runtime/Mono/ScriptingTypes.h"

// "System.Environment::get_EmbeddingHostName", "System.Environment::get_SocketSecurityEnabled" and
// "System.IO.IlvarLogWriter::WriteStringToIlvarLog(string)". Once the runtime runs.
void RegisterMonoRuntimeAdditions();

// The socket-security flag the class libraries read (the host clears it) and the runtime's
// security mode word (the host sets 0: no security checks). Main thread.
void SetMonoSocketSecurityEnabled(bool enabled);
bool GetMonoSocketSecurityEnabled();
void SetMonoSecurityMode(int mode);
int GetMonoSecurityMode();

// The additions themselves. The host name is a new string each call, made from a text kept after
// the first. The writer prints the string's UTF-8 text unchanged to standard output and flushes it;
// null prints nothing.
ScriptingStringPtr Environment_get_EmbeddingHostName();
unsigned char Environment_get_SocketSecurityEnabled();
void IlvarLogWriter_WriteStringToIlvarLogForRuntime(ScriptingStringPtr text);

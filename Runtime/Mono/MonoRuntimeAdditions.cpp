/*
 * Gives managed library code native functions to call, and keeps two process-wide security
 * settings. Registration binds managed method names to native functions, and from then on the
 * calls arrive from managed code. The socket flag travels from its setter to managed callers
 * through an atomic, while the mode word is only stored and handed back here.
 */
#include "Runtime/Mono/MonoRuntimeAdditions.h"

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptModules.h"

#include <atomic>
#include <cstdio>

namespace
{
// Relaxed order is enough: no other data is published through either value.
std::atomic<bool> gSocketSecurityEnabled{true};
std::atomic<int> gSecurityMode{0};
// The host name's text, made on first use and kept for the process.
const char* gEmbeddingHostName = nullptr;
} // namespace

ScriptingStringPtr Environment_get_EmbeddingHostName()
{
    if (gEmbeddingHostName == nullptr)
        gEmbeddingHostName = "mono";
    return mono_string_new(mono_domain_get(), gEmbeddingHostName);
}

unsigned char Environment_get_SocketSecurityEnabled()
{
    return gSocketSecurityEnabled.load(std::memory_order_relaxed) ? 1 : 0;
}

void IlvarLogWriter_WriteStringToIlvarLogForRuntime(ScriptingStringPtr text)
{
    if (text == nullptr)
        return;
    // The runtime allocates this copy, so it goes back through mono_free once written.
    char* utf8 = mono_string_to_utf8(text);
    if (utf8 == nullptr)
        return;
    // As text, never as a format.
    fputs(utf8, stdout);
    fflush(stdout);
    mono_free(utf8);
}

void RegisterMonoRuntimeAdditions()
{
    // The casts erase the function types, so nothing checks at compile time that a signature
    // matches its managed declaration; change both together.
    RegisterInternalCall("System.Environment::get_EmbeddingHostName", reinterpret_cast<const void*>(&Environment_get_EmbeddingHostName));
    RegisterInternalCall("System.Environment::get_SocketSecurityEnabled", reinterpret_cast<const void*>(&Environment_get_SocketSecurityEnabled));
    RegisterInternalCall("System.IO.IlvarLogWriter::WriteStringToIlvarLog(string)",
                         reinterpret_cast<const void*>(&IlvarLogWriter_WriteStringToIlvarLogForRuntime));
}

void SetMonoSocketSecurityEnabled(bool enabled)
{
    gSocketSecurityEnabled.store(enabled, std::memory_order_relaxed);
}

bool GetMonoSocketSecurityEnabled()
{
    return gSocketSecurityEnabled.load(std::memory_order_relaxed);
}

void SetMonoSecurityMode(int mode)
{
    gSecurityMode.store(mode, std::memory_order_relaxed);
}

int GetMonoSecurityMode()
{
    return gSecurityMode.load(std::memory_order_relaxed);
}

#pragma once
// The runtime's embedding headers, for the .cpp files of Runtime/Mono only: everything else sees the
// opaque handles of ScriptingTypes.h.

#include "Runtime/Mono/ScriptingTypes.h"

#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/attrdefs.h>
#include <mono/metadata/class.h>
#include <mono/metadata/debug-helpers.h>
#include <mono/metadata/exception.h>
#include <mono/metadata/image.h>
#include <mono/metadata/loader.h>
#include <mono/metadata/metadata.h>
#include <mono/metadata/mono-config.h>
#include <mono/metadata/mono-gc.h>
#include <mono/metadata/object.h>
#include <mono/metadata/reflection.h>
#include <mono/metadata/row-indexes.h>
#include <mono/metadata/threads.h>

// Start-up settings of the just-in-time runtime (exported, not declared in its public headers).
extern "C" uint32_t mono_parse_default_optimizations(const char* optimizations);
extern "C" void mono_set_defaults(int verboseLevel, uint32_t optimizations);

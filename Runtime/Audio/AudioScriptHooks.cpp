/*
 * Forwards script filter requests through an installed table of hooks; without the table or the
 * entry, a request gives null or does nothing.
 */
#include "Runtime/Audio/AudioScriptHooks.h"

namespace
{
// Not a copy: the table must outlive its use.
const AudioScriptHooks* g_Hooks = nullptr;
}

void SetAudioScriptHooks(const AudioScriptHooks* hooks) { g_Hooks = hooks; }

AudioKitDSP* GetScriptFilterUnit(Component& behaviour, bool create)
{
    return g_Hooks != nullptr && g_Hooks->scriptFilterUnit != nullptr ? g_Hooks->scriptFilterUnit(behaviour, create) : nullptr;
}

void ReleaseScriptFilterUnit(Component& behaviour)
{
    if (g_Hooks != nullptr && g_Hooks->releaseScriptFilter != nullptr)
        g_Hooks->releaseScriptFilter(behaviour);
}

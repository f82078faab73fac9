/*
 * Keeps one process-wide copy of the caller's hooks; passing null restores all-null entries.
 */
#include "Runtime/Input/InputShellHooks.h"

namespace
{
InputShellHooks gHooks;
} // namespace

void SetInputShellHooks(const InputShellHooks* hooks)
{
    gHooks = hooks != nullptr ? *hooks : InputShellHooks();
}

const InputShellHooks& GetInputShellHooks()
{
    return gHooks;
}

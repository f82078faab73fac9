#pragma once
// What the input scripting API asks of the host shell's views and device. Null entries (no shell)
// answer as the comments say. Main thread only.

struct InputShellHooks
{
    // The main GL view's multiple-touch setting (no view: false).
    bool (*getMultipleTouchEnabled)() = nullptr;
    // Sets it when there is a main GL view.
    void (*setMultipleTouchEnabled)(bool enabled) = nullptr;
    // The device orientation (0 unknown, 1 portrait, 2 upside down, 3 landscape left, 4 landscape
    // right, 5 face up, 6 face down), device-orientation notifications started first when they are
    // not generated yet (no shell: 0).
    int (*getDeviceOrientation)() = nullptr;
};

// Copied; null removes them.
void SetInputShellHooks(const InputShellHooks* hooks);
const InputShellHooks& GetInputShellHooks();

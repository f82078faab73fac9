#pragma once
// Device creation at engine start-up.

// Asks the host for its GL view and context, makes the device for the context's API level and
// installs it (null included). Answers whether a device exists. Main thread, once per run.
bool InitializeGfxDevice();

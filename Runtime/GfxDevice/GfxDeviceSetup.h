#pragma once
// Device creation at engine start-up.

// Asks the host for its GL view and context, makes the device for the context's API level and
// installs it (null included); then, when player settings are loaded, makes their desired colour
// space the active one (decided only now: linear needs the device's sRGB support). Answers whether
// a device exists. Main thread, once per run.
bool InitializeGfxDevice();

// The loaded player settings' desired colour space (0 gamma, 1 linear), or -1 when no player
// settings are loaded. The player settings live above this library and install the query when
// their class is registered; without it the colour space is left as it is.
typedef int DesiredColorSpaceQuery();
void SetDesiredColorSpaceQuery(DesiredColorSpaceQuery* query);

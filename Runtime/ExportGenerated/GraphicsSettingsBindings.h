#pragma once
// Internal calls of RenderSettings (the scene's fog, ambient light, halo and flare strength and
// skybox), QualitySettings (the quality levels and the current level's settings, the colour spaces
// and the frames the device may queue) and Shader (look-up, level of detail, global keywords and
// global shader properties). Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetGraphicsSettingsBindings();

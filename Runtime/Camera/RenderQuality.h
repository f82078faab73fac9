#pragma once
// The current quality level as lights, shadows and the render loops read it. The quality settings
// manager lives above the camera area; the player installs the function that answers its current
// level. Main thread only.

struct QualitySetting;

// The current level; a default level ("Fastest") while nothing is installed or no level exists.
const QualitySetting& GetRenderQuality();
// Null uninstalls. The answer must stay valid until the next call into the quality settings.
void SetRenderQualityFunction(const QualitySetting* (*current)());

#pragma once
// The frame loop's rendering steps, carried out by the camera area: ageing the renderer scene's
// visibility, the renderers' pre-render update, the camera passes, the end of the frame and the
// cullers' flush before a scene is torn down.

struct PlayerServices;

// Fills the rendering steps that are still empty.
void InstallRenderingServices(PlayerServices& services);

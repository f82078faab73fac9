#pragma once
// What the graphics device asks of the player host: its main GL view and context, presenting it,
// and whether it is multisampled. The host shell owns these; until it is built, GfxDeviceHost.cpp
// answers them with a headless main context from Platform/GLContext (an offscreen main surface).
// Main thread only.

class GfxDevice;
struct GLContext;

// Creates the main context and surface and the device for the context's API level (the OpenGL ES
// 2.0 device for level 2); null, with nothing left behind, when no context can be made or no
// device exists for its level.
GfxDevice* CreateHostGfxDevice();

// Presents the main surface.
void PresentHostSurface();

// True when the host's main surface is multisampled and the framebuffer is not one of the host's.
bool IsHostSurfaceMultisampled(unsigned framebuffer);

// The host's main context (null before CreateHostGfxDevice) and its surface size in pixels.
GLContext* GetHostGLContext();
int GetHostSurfaceWidth();
int GetHostSurfaceHeight();

// Settings read by the next CreateHostGfxDevice: the surface size (64 x 64 by default) and the API
// level to ask for (0, the default, tries 2 and then 1).
void SetHostSurfaceSize(int width, int height);
void SetHostContextAPILevel(int apiLevel);

// Destroys the installed device and then the host's context (engine shutdown, tests).
void ShutdownHostGfxDevice();

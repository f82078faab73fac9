#pragma once
// The renderer information both OpenGL ES devices print and record at detection.

#include <string>

// Fills the strings and identifiers of gGraphicsCaps from the current context, prints the
// "Renderer:", "Vendor:" and "Version:" lines and the extension list to the console, and sets the
// video memory from the physical memory.
void FillGLESRendererInformation();

// The driver part of a version string: the rest after "OpenGL", "ES..." and a word starting with a
// digit; "n/a" when the string does not have that form or has fewer than four words.
std::string GetDriverVersionFromVersionString(const char* version);

// Physical memory in MB rounded up to a power of two, divided by 4.
float GetVideoMemoryMBFromPhysicalMemory(int physicalMemoryMB);

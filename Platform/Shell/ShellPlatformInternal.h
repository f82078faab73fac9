#pragma once
// Between the platform's files (not for use outside Platform/Shell).

// Reads the window's size and scale into the main screen after a resize.
void UpdateShellWindowScreenSize();

#pragma once
// The audio classes' registration stubs in one call, for a module hook
// (AddModuleClassRegistration(&RegisterAudioClasses)) before the classes initialize, and the
// player's audio hooks (frame update, fixed update, pause), installed once at start-up.

void RegisterAudioClasses();
void InstallAudioPlayerServices();

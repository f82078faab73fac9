#pragma once
// The shell's presenter of the local service plugins' screens (Platform/Services/ServiceScreens.h):
// alerts as dialogs, the Game Center screens, web pages in the web viewer. Main thread.

void InstallServiceScreenPresenter();

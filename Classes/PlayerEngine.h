#pragma once
// Binds the shell's engine hooks to the engine: its start-up phases, the first scene, one
// PlayerLoop per frame, the pause state and the full clean-up with a forced quit; installs the
// software cursor's services and the statistics report's sender. Main thread only.

void InstallPlayerEngine();

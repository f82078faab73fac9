#pragma once
// Binds the shell's engine hooks to the engine: its start-up phases, the first scene, one
// PlayerLoop per frame, the pause state and the full clean-up with a forced quit; installs the
// software cursor's services, the statistics report's sender, and the display manager's answers to
// the scripts' Display class with the hand-over of the screen list. Main thread only.

void InstallPlayerEngine();

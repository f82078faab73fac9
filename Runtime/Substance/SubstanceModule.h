#pragma once
// Registers the procedural-material classes (archive, material, texture).
void RegisterSubstanceClasses();
// The frame loop's first step, the preload manager's procedural hooks and the regeneration of
// procedural textures after every texture was reloaded. Start-up, before the engine starts.
void InstallSubstanceServices();

#pragma once
// Fills the engine's table of shell calls (graphics callbacks, quit,
// displays, rendering contexts, folders and device facts) with this shell's
// functions and installs it. The process entry calls it before the first
// engine entry point.
void InstallShellInterface();

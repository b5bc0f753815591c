#pragma once
// The game's script assembly, "VelmoGame.dll": the game framework and the
// gameplay classes. The player and the data tool declare it beside the
// sample's, so that one player plays both bundles.

// Makes "VelmoGame.dll" known to the runtime; safe to call again.
void DeclareGameScriptsAssembly();

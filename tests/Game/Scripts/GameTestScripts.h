#pragma once
// The game tests' script assembly, "GameTests.dll": probes that the test
// bundles place in the game's rooms. Each works the framework as gameplay
// does and logs what it sees as "PROBE <name> <values>" lines, which the
// tests read from the player's log.

// Makes "GameTests.dll" known to the runtime.
void DeclareGameTestScriptsAssembly();

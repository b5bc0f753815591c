#pragma once
// The engine's own start and stop sequences below the player's phases: what
// needs no graphics device, what does, and the shutdown that destroys every
// object before the managers and the type registry go away. Main thread only.

// Always true; called once by the player's start without graphics.
bool InitializeEngineNoGraphics();
// True at once when graphics are already initialised; always true.
bool InitializeEngineGraphics();
// Undoes the graphics part; nothing unless graphics are initialised.
bool CleanupEngineGraphics();
bool IsEngineGraphicsInitialized();
void ShutdownEngine();

// The engine's full version text, "3042.7.5k2 (" + twelve lower-case hex
// digits of the build + ")": the one source of the version line.
const char* GetFullEngineVersionText();
const char* GetEngineVersionWithChangeset();

#pragma once
// The Game Center module: the internal calls of the managed platform class
// and its leaderboard loader, and with the engine's start
// fills the player-loop slot that delivers one queued answer per frame. The
// local service starts at the first call from a script when the bundle
// carries its description file ("GameCenter.json" beside "Data"), keeping
// its files in the player's data folder; without the file the
// not-supported answers run.

#include "Runtime/Mono/InternalCallTable.h"

InternalCallTable GetGameCenterInternalCallTable();
// Registers the module's internal calls alone (tests of the module).
void RegisterGameCenterInternalCalls();
void RegisterGameCenterModule();
// The shell's focus switch, which the service's screens take and give back.
void SetGameCenterFocusHandler(void (*setFocus)(bool focused));

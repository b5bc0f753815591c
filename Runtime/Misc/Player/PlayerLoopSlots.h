#pragma once
// The player's own player-loop slots: time, input, behaviours, delayed
// calls, the send-message queue, presentation, the GUI event queue and the
// memory manager's frame step. Slots whose work belongs to a module that is
// not part of the build stay empty.

// Fills the player's slots. Called once by the engine's start without graphics.
void RegisterPlayerLoopCallbacks();
// Clears the slots RegisterPlayerLoopCallbacks filled.
void UnregisterPlayerLoopCallbacks();

#pragma once
// Touches stand in for the mouse: once per frame, after the touches are
// published, mouse buttons 0 to 2 follow the number of active touches, the
// pointer follows their average position, and mouse events are queued for
// the immediate-mode GUI.

#include <cstdint>

struct InputEventRecord;

void UpdateMouseFromTouches(int32_t displayIndex);
// A record for the display from the input manager's state (y flipped to be
// measured from the top of the screen).
InputEventRecord MakeEventFromInputState(int32_t displayIndex);
// Back to the state at start: no touches seen, pointer at (0, 0), buttons up.
void ResetMouseEmulation();

#pragma once
// The local time of day and the wall clock, as game code that shows or
// stamps real time reads them. Both are taken from the system once (the
// local zone from TZ, as localtime_r reads it) and then advance with the
// engine's start-up clock, so on the virtual clock (--fixed-dt) they move
// one step a frame and a run repeats. SetLocalTimeOfDay (the player's
// --clock) fixes the local time at the moment of the call.

#include <cstdint>

namespace Clock
{
// Seconds since local midnight, 0 <= t < 86400.
double LocalTimeOfDay();
// Local wall time as seconds since 1970-01-01 00:00 of the local zone (the
// zone's offset added), with fractions.
double LocalSeconds();
// Seconds since the Unix epoch (UTC), with fractions.
double WallSeconds();
// From now on the local time of day reads `seconds` (0 to 86400) at this
// moment, on the same day; the wall clock moves with it.
void SetLocalTimeOfDay(double seconds);
// "HH:MM:SS" (00-23, 00-59, 00-59) to seconds; false for any other text.
bool ParseTimeOfDay(const char* text, double& seconds);
// Back to the system's clock at the next read (tests).
void Reset();
} // namespace Clock

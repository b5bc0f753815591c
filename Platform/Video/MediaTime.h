#pragma once
// A rational media time: value / timescale seconds, with a validity flag, as
// the player and its clients exchange them. Arithmetic keeps 64-bit values
// and 32-bit timescales; a result that does not fit is invalid.
#include <cstdint>

struct MediaTime
{
    int64_t value = 0;
    int32_t timescale = 0;
    uint32_t flags = 0; // kMediaTimeValid
    int64_t epoch = 0;
};

enum : uint32_t { kMediaTimeValid = 1 };

MediaTime MediaTimeMake(int64_t value, int32_t timescale);
// Seconds rounded to the nearest tick of the timescale.
MediaTime MediaTimeMakeWithSeconds(double seconds, int32_t timescale);
MediaTime MediaTimeZero();
MediaTime MediaTimeInvalid();
bool MediaTimeIsValid(const MediaTime& t);
double MediaTimeGetSeconds(const MediaTime& t);
// value × multiplier at the same timescale (invalid on overflow).
MediaTime MediaTimeMultiply(const MediaTime& t, int32_t multiplier);
// -1, 0 or 1; invalid times order before valid ones.
int MediaTimeCompare(const MediaTime& a, const MediaTime& b);

/*
 * Builds, converts and compares times held as value over timescale. Failures yield an invalid time
 * instead of an error, and that passes on through MediaTimeMultiply, while MediaTimeGetSeconds
 * reads it as 0.
 */
#include "Platform/Video/MediaTime.h"

#include <cmath>

MediaTime MediaTimeMake(int64_t value, int32_t timescale)
{
    MediaTime t;
    t.value = value;
    t.timescale = timescale;
    t.flags = timescale > 0 ? uint32_t(kMediaTimeValid) : 0u;
    return t;
}

MediaTime MediaTimeMakeWithSeconds(double seconds, int32_t timescale)
{
    if (timescale <= 0 || !std::isfinite(seconds))
        return MediaTimeInvalid();
    const double v = std::round(seconds * double(timescale));
    // The bound lies just inside the 64-bit range, so the cast below is defined. 1.5 s at
    // timescale 600 gives 900.
    if (v > 9.2e18 || v < -9.2e18)
        return MediaTimeInvalid();
    return MediaTimeMake(int64_t(v), timescale);
}

MediaTime MediaTimeZero() { return MediaTimeMake(0, 1); }
MediaTime MediaTimeInvalid() { return MediaTime(); }
bool MediaTimeIsValid(const MediaTime& t) { return (t.flags & kMediaTimeValid) != 0 && t.timescale > 0; }

double MediaTimeGetSeconds(const MediaTime& t)
{
    return MediaTimeIsValid(t) ? double(t.value) / double(t.timescale) : 0.0;
}

MediaTime MediaTimeMultiply(const MediaTime& t, int32_t multiplier)
{
    if (!MediaTimeIsValid(t))
        return MediaTimeInvalid();
    int64_t v = 0;
    if (__builtin_mul_overflow(t.value, int64_t(multiplier), &v))
        return MediaTimeInvalid();
    // Copying first carries the timescale, flags and epoch over.
    MediaTime r = t;
    r.value = v;
    return r;
}

int MediaTimeCompare(const MediaTime& a, const MediaTime& b)
{
    const bool va = MediaTimeIsValid(a), vb = MediaTimeIsValid(b);
    if (!va || !vb)
        return va == vb ? 0 : (va ? 1 : -1);
    // a.value / a.timescale against b.value / b.timescale without overflow.
    const __int128 l = __int128(a.value) * b.timescale;
    // Valid timescales are positive, so cross-multiplying keeps the order: 1/2 against 300/600
    // compares 600 with 600 and gives 0. The epoch takes no part.
    const __int128 r = __int128(b.value) * a.timescale;
    return l < r ? -1 : (l > r ? 1 : 0);
}

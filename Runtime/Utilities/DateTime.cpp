/*
 * Converts in unsigned arithmetic, so negative seconds work too: -1 lands 10000000 ticks below the
 * epoch.
 */
#include "Runtime/Utilities/DateTime.h"

void UnixSecondsToTicks(int64_t seconds, int64_t& outTicks)
{
    const uint64_t kTicksPerSecond = 10000000ull;
    const uint64_t kUnixEpochTicks = 621355968000000000ull;
    outTicks = static_cast<int64_t>(static_cast<uint64_t>(seconds) * kTicksPerSecond + kUnixEpochTicks);
}

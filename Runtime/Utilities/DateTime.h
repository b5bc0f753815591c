#pragma once
// Unix seconds to the managed runtime's date-time ticks (100 ns units since
// 1 January of year 1).

#include <cstdint>

// seconds * 10 000 000 + 621355968000000000, computed with 64-bit wrap-around
// so that out-of-range inputs give a defined value.
void UnixSecondsToTicks(int64_t seconds, int64_t& outTicks);

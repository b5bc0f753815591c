/*
 * Keeps a frame's counters in one flat record, cleared and copied by literal byte offsets, so
 * moving a field in the struct changes what these ranges cover. Each BeginTiming/EndTiming pair
 * adds its elapsed seconds to accumulatedTime. ResetFrame leaves that sum alone, while
 * ClearClientCounters zeroes it.
 */
#include "Runtime/GfxDevice/GfxDeviceStats.h"

#include <cstring>

#include "Runtime/Misc/PlatformServices.h"

namespace
{
// The range is half-open: the byte at end is left untouched.
void ZeroRange(GfxDeviceStats& stats, size_t begin, size_t end)
{
    std::memset(reinterpret_cast<uint8_t*>(&stats) + begin, 0, end - begin);
}

void CopyRange(GfxDeviceStats& to, const GfxDeviceStats& from, size_t begin, size_t end)
{
    std::memcpy(reinterpret_cast<uint8_t*>(&to) + begin, reinterpret_cast<const uint8_t*>(&from) + begin, end - begin);
}
}

GfxDeviceStats::GfxDeviceStats()
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    limits[0] = 64;
    limits[1] = 64;
    limits[2] = 4;
    limits[3] = 4;
    limits[4] = 4;
    limitBytes = 0xC000;
    limitReserved = 0;
}

void GfxDeviceStats::ResetFrame()
{
    // The gaps between the ranges preserve bytes 28-31, 164-167 and 200-239.
    ZeroRange(*this, 0, 28);
    ZeroRange(*this, 32, 164);
    ZeroRange(*this, 168, 200);
    ZeroRange(*this, 240, 304);
}

void GfxDeviceStats::BeginTiming()
{
    timingActive = 1;
    timingStart = GetTimeSinceStartup();
}

void GfxDeviceStats::EndTiming()
{
    timingActive = 0;
    const double elapsed = GetTimeSinceStartup() - timingStart;
    accumulatedTime = static_cast<float>(static_cast<double>(accumulatedTime) + elapsed);
}

void GfxDeviceStats::CopySavedFrom(const GfxDeviceStats& other)
{
    if (&other == this)
        return;
    CopyRange(*this, other, 0, 200);
    CopyRange(*this, other, 240, 304);
    // Covers accumulatedTime and keptValue316, stepping over timingStart at 304 and stopping
    // before timingActive at 320.
    CopyRange(*this, other, 312, 320);
}

void GfxDeviceStats::CopyClientCounters(const GfxDeviceStats& other)
{
    if (&other == this)
        return;
    CopyRange(*this, other, 176, 200);
    accumulatedTime = other.accumulatedTime;
}

void GfxDeviceStats::ClearClientCounters()
{
    ZeroRange(*this, 176, 200);
    accumulatedTime = 0.0f;
}

void GfxDeviceStats::AddBufferUpload(uint32_t usageFlags, uint64_t bytes)
{
    // The bits are tested independently: flags 3 with 100 bytes adds one upload and 100 bytes to
    // both the vertex and index totals.
    if ((usageFlags & 1u) != 0)
    {
        ++vertexUploads;
        vertexUploadBytes += bytes;
    }
    if ((usageFlags & 2u) != 0)
    {
        ++indexUploads;
        indexUploadBytes += bytes;
    }
}

/*
 * Hashes key bytes with one fixed seed, so lookups retrace an insertion's probe path.
 */
#include "Runtime/GfxDevice/GfxDoubleCache.h"

#include <xxhash.h>

uint32_t GfxGenericHashBytes(const void* data, size_t size)
{
    return XXH32(data, size, 0x8F37154Bu);
}

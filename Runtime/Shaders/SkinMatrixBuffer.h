#pragma once
// A skinned renderer's bone matrices in a device buffer of its own, for
// devices that skin from a plain matrix buffer.

#include <cstdint>

class GfxDevice;
class GfxBuffer;

struct SkinMatrixBuffer
{
    int32_t boneCount = 0;
    GfxBuffer* buffer = nullptr;

    // Makes the buffer fit the bone count (a new one, 64 bytes per bone,
    // when the count changed) and writes the matrices into it.
    void Update(GfxDevice& device, int32_t bones, const void* matrices);
    void Release(GfxDevice& device);
};

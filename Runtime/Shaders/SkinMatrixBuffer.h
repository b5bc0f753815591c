#pragma once
// A skinned renderer's bone matrices in a device buffer of its own, for
// devices that skin from a plain matrix buffer.

#include <cstdint>

class GfxDevice;
class GfxBuffer;
struct SkinningJobRecord;

struct SkinMatrixBuffer
{
    int32_t boneCount = 0;
    GfxBuffer* buffer = nullptr;

    // Makes the buffer fit the job's bone count (a new one, 64 bytes per
    // bone, when the count changed) and hands the buffer and the job to the
    // device, which waits for the job, writes the matrices and releases the
    // job's record (also when there is nothing to write).
    void Update(GfxDevice& device, SkinningJobRecord* job);
    void Release(GfxDevice& device);
};

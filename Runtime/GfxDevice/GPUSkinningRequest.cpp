/*
 * Holds two process-wide function pointers through which device code reads a skinning record and
 * drops its reference; they have no lock, so install them before other threads use them.
 */
#include "Runtime/GfxDevice/GPUSkinningRequest.h"

namespace
{
GPUSkinningRecordReader s_Reader = nullptr;
GPUSkinningRecordRelease s_Release = nullptr;
}

void SetGPUSkinningRecordReader(GPUSkinningRecordReader reader) { s_Reader = reader; }
GPUSkinningRecordReader GetGPUSkinningRecordReader() { return s_Reader; }

void SetGPUSkinningRecordRelease(GPUSkinningRecordRelease release) { s_Release = release; }
GPUSkinningRecordRelease GetGPUSkinningRecordRelease() { return s_Release; }

void ReleaseSkinJob(const SkinningRecord* record)
{
    if (record != nullptr && s_Release != nullptr)
        s_Release(record);
}

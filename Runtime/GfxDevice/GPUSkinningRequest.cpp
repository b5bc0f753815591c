#include "Runtime/GfxDevice/GPUSkinningRequest.h"

namespace
{
GPUSkinningRecordReader s_Reader = nullptr;
}

void SetGPUSkinningRecordReader(GPUSkinningRecordReader reader) { s_Reader = reader; }
GPUSkinningRecordReader GetGPUSkinningRecordReader() { return s_Reader; }

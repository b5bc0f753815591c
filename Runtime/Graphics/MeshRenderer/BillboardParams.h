#pragma once
// Billboard renderer set-up: property names and the vertex layout, and
// the stream transfer of four-float record arrays. The viewer vectors
// billboards face are set per view by BillboardView.

#include <cstdint>

#include "Runtime/Camera/BillboardView.h"
#include "Runtime/Containers/DynamicArray.h"

struct FastPropertyName;
class CachedReader;
class CachedWriter;

// Property ids registered at start-up.
const FastPropertyName& GetBillboardPropertyName(int which); // 0 tangent, 1 normal, 2 camera params, 3 info, 4 size, 5 image tex coords
// The billboard vertex layout built at start-up (position, uv, four-float uv1).
uint32_t GetBillboardVertexStride();
const void* GetBillboardVertexFormat();

// Start-up and shut-down (also run by the runtime registration).
void InitializeBillboardParams();
void CleanupBillboardParams();

struct Float4Record
{
    uint32_t words[4];
};

// Stream transfer of arrays of 16-byte records: an int32 count, then the
// records. A count that the bytes left cannot hold marks the data corrupted
// and leaves the array empty.
void ReadFloat4RecordArray(CachedReader& reader, dynamic_array<Float4Record>& out);
void WriteFloat4RecordArray(CachedWriter& writer, const dynamic_array<Float4Record>& records);

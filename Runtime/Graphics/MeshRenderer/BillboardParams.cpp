#include "Runtime/Graphics/MeshRenderer/BillboardParams.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Serialize/CachedReader.h"
#include "Runtime/Serialize/CachedWriter.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
const uint32_t kBillboardChannelMask = 25; // position, uv0, uv1

FastPropertyName s_PropertyNames[6] = {
    FastPropertyName("velmo_BillboardTangent"), FastPropertyName("velmo_BillboardNormal"),
    FastPropertyName("velmo_BillboardCameraParams"), FastPropertyName("velmo_BillboardInfo"),
    FastPropertyName("velmo_BillboardSize"), FastPropertyName("velmo_BillboardImageTexCoords")};

uint32_t s_VertexStride = 0;
MeshVertexFormat* s_VertexFormat = nullptr;
// An empty manager instance that only exists between start-up and shut-down.
struct BillboardManagerPlaceholder
{
    uint8_t unused;
};
BillboardManagerPlaceholder* s_Placeholder = nullptr;

void InitializeCallback(void*)
{
    InitializeBillboardParams();
}

void CleanupCallback(void*)
{
    CleanupBillboardParams();
}

RegisterRuntimeInitializeAndCleanup s_BillboardRegistration(&InitializeCallback, &CleanupCallback, 1);
} // namespace

const FastPropertyName& GetBillboardPropertyName(int which)
{
    return s_PropertyNames[which];
}

uint32_t GetBillboardVertexStride()
{
    return s_VertexStride;
}

const void* GetBillboardVertexFormat()
{
    return s_VertexFormat;
}

void InitializeBillboardParams()
{
    if (s_Placeholder == nullptr)
        s_Placeholder = VELMO_NEW(BillboardManagerPlaceholder, kMemTerrain);
    VertexChannelFormats formats;
    const VertexChannelFormats& defaults = GetDefaultChannelFormats();
    for (int c = 0; c < kShaderChannelCount; ++c)
        formats[c] = defaults[c];
    formats[kShaderChannelTexCoord1].dimension = 4;
    VertexChannelsLayout layout = {};
    s_VertexStride = BuildChannelLayoutFromMask(kBillboardChannelMask, formats, layout.channels);
    s_VertexFormat = GetMeshVertexFormatManager().GetMeshVertexFormat(layout);
    EnsureBillboardFaceCameraPosKeyword();
}

void CleanupBillboardParams()
{
    VELMO_DELETE(s_Placeholder, kMemTerrain);
    s_Placeholder = nullptr;
    s_VertexFormat = nullptr;
}

void ReadFloat4RecordArray(CachedReader& reader, dynamic_array<Float4Record>& out)
{
    int32_t count = 0;
    reader.Read(count);
    out.clear();
    if (count <= 0)
    {
        if (count < 0)
            reader.ReportCorruptedData();
        return;
    }
    if (static_cast<uint64_t>(count) * sizeof(Float4Record) > reader.GetBytesLeft())
    {
        reader.ReportCorruptedData();
        return;
    }
    out.resize_uninitialized(static_cast<size_t>(count));
    reader.ReadBulk(out.data(), static_cast<size_t>(count) * sizeof(Float4Record));
}

void WriteFloat4RecordArray(CachedWriter& writer, const dynamic_array<Float4Record>& records)
{
    const int32_t count = static_cast<int32_t>(records.size());
    writer.Write(count);
    for (size_t i = 0; i < records.size(); ++i)
        for (int w = 0; w < 4; ++w)
            writer.Write(records[i].words[w]);
}

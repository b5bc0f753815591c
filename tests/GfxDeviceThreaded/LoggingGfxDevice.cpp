/*
 * Records device calls as lines of text in log, so that a run can be compared as plain strings,
 * and answers the calls that need a result with small stand-alone objects or computed byte
 * patterns. Pointers differ from run to run, so created objects go through Remember, which hands
 * out numbers from 1, and later calls print the number that NumberOf finds. Bulk data appears as a
 * LogChecksum value instead of its bytes. Delete methods log first, then Forget the address, then
 * free the object. Some state setters and job schedulers also call the GfxDevice version after
 * logging. LoggingDynamicVBO writes into the same log through its m_Device reference.
 */
#include "tests/GfxDeviceThreaded/LoggingGfxDevice.h"

#include "Runtime/GfxDevice/ComputeKernelResources.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceCommands.h"

#include <algorithm>
#include <cstring>

namespace
{
// Adds nothing to its base. What matters is that each instance has its own address, which the log
// can number.
struct LoggedVertexDeclaration : VertexDeclaration
{
};

// Prints four elements only: two from the diagonal, the one at (2, 3), and (3, 3). Matrices that
// differ elsewhere give the same text, so equal log lines do not prove equal matrices. Four %g
// values with the brackets and spaces fit in the 64 characters, and snprintf would cut the text
// rather than overrun it.
std::string MatrixText(const Matrix4x4f& matrix)
{
    char text[64];
    std::snprintf(text, sizeof(text), "[%g %g %g %g]", matrix.Get(0, 0), matrix.Get(1, 1), matrix.Get(2, 3),
                  matrix.Get(3, 3));
    return text;
}
} // namespace

// FNV-1a over the bytes, so both content and order affect the result. A null pointer or a zero
// size skips the loop and returns the start value 2166136261. Several callers test for null
// themselves and log 0 instead, which keeps "no data" apart from "empty data" in their lines. When
// a whole struct is passed, any padding bytes count too.
uint32_t LogChecksum(const void* data, size_t size)
{
    uint32_t hash = 2166136261u;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size && bytes != nullptr; ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

// Presents itself as a threadable Metal device, though the methods here make no Metal calls.
LoggingGfxDevice::LoggingGfxDevice() : GfxThreadableDevice(kMemGfxDevice)
{
    m_Renderer = kGfxRendererMetal;
    m_IsThreadable = 1;
}

LoggingGfxDevice::~LoggingGfxDevice()
{
    // The log is a member and dies with the device, so a caller that wants to read it afterwards
    // sets keepLogIn. The copy is taken first: anything logged during the cleanup below would not
    // be in it.
    if (keepLogIn != nullptr)
        *keepLogIn = log;
    for (VertexDeclaration* declaration : m_Declarations)
        delete declaration;
    // Done here while the derived members still exist, because a LoggingDynamicVBO reaches back
    // into this device to log.
    ReleaseDynamicVBO();
}

// Formats one entry of at most 511 characters; vsnprintf cuts a longer one and still terminates
// it. Arguments are not type checked, so they must match the format exactly, which is why callers
// cast 64-bit values to unsigned long long and enums to int.
void LoggingGfxDevice::Log(const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    log.emplace_back(line);
}

// Gives 0 for null, -1 for an address that was not remembered or has been forgotten, and otherwise
// the position in m_Objects plus one. With A and B remembered in that order, B gives 2. If an
// address is in the list twice, the earlier number wins.
int LoggingGfxDevice::NumberOf(const void* object) const
{
    if (object == nullptr)
        return 0;
    auto found = std::find(m_Objects.begin(), m_Objects.end(), object);
    return found == m_Objects.end() ? -1 : static_cast<int>(found - m_Objects.begin()) + 1;
}

// Appends without looking for an existing entry and returns the new count as the object's number.
// All kinds of object share this one sequence, so adding a creation call shifts the numbers of
// everything created after it.
int LoggingGfxDevice::Remember(const void* object)
{
    m_Objects.push_back(object);
    return static_cast<int>(m_Objects.size());
}

// Overwrites the slot instead of erasing it, since erasing would move later entries down and
// change numbers already in the log. After forgetting #2 of three objects, the third is still #3.
// It also means that a new object placed at the freed address gets a fresh number rather than the
// old one.
void LoggingGfxDevice::Forget(const void* object)
{
    for (const void*& known : m_Objects)
        if (known == object)
            known = &m_Objects; // never an object's address
}

void LoggingGfxDevice::Clear(uint32_t flags, const float color[4], float depth, uint32_t stencil)
{
    Log("Clear %u %g %g %g %g %g %u", flags, color[0], color[1], color[2], color[3], depth, stencil);
}

void LoggingGfxDevice::SetInvertProjectionMatrix(bool enable)
{
    Log("SetInvertProjectionMatrix %d", enable);
    // Logging alone would leave the base class's own state behind, so the call is passed on. The
    // matrix setters below do the same.
    GfxDevice::SetInvertProjectionMatrix(enable);
}

// The state is copied into a new record that m_Blends holds on to, and the caller gets the raw
// pointer. No lookup for an equal state takes place, so two calls with the same state yield two
// records with different numbers but the same checksum. The depth, stencil and raster versions
// work alike.
DeviceBlendState* LoggingGfxDevice::CreateBlendState(const GfxBlendState& state)
{
    DeviceBlendState* record = new DeviceBlendState{state};
    m_Blends.emplace_back(record);
    Log("CreateBlendState #%d %u", Remember(record), LogChecksum(&state, sizeof(state)));
    return record;
}

DeviceDepthState* LoggingGfxDevice::CreateDepthState(const GfxDepthState& state)
{
    DeviceDepthState* record = new DeviceDepthState{state};
    m_Depths.emplace_back(record);
    Log("CreateDepthState #%d %d %d", Remember(record), state.depthWrite, state.depthFunc);
    return record;
}

DeviceStencilState* LoggingGfxDevice::CreateStencilState(const GfxStencilState& state)
{
    DeviceStencilState* record = new DeviceStencilState{state};
    m_Stencils.emplace_back(record);
    Log("CreateStencilState #%d", Remember(record));
    return record;
}

DeviceRasterState* LoggingGfxDevice::CreateRasterState(const GfxRasterState& state)
{
    DeviceRasterState* record = new DeviceRasterState{state};
    m_Rasters.emplace_back(record);
    Log("CreateRasterState #%d %d", Remember(record), state.cullMode);
    return record;
}

void LoggingGfxDevice::SetBlendState(const DeviceBlendState* state) { Log("SetBlendState #%d", NumberOf(state)); }
void LoggingGfxDevice::SetRasterState(const DeviceRasterState* state) { Log("SetRasterState #%d", NumberOf(state)); }
void LoggingGfxDevice::SetDepthState(const DeviceDepthState* state) { Log("SetDepthState #%d", NumberOf(state)); }
void LoggingGfxDevice::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    Log("SetStencilState #%d %d", NumberOf(state), stencilRef);
}

void LoggingGfxDevice::SetWorldMatrix(const Matrix4x4f& matrix)
{
    Log("SetWorldMatrix %s", MatrixText(matrix).c_str());
    GfxDevice::SetWorldMatrix(matrix);
}

void LoggingGfxDevice::SetViewMatrix(const Matrix4x4f& matrix)
{
    Log("SetViewMatrix %s", MatrixText(matrix).c_str());
    GfxDevice::SetViewMatrix(matrix);
}

void LoggingGfxDevice::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    Log("SetProjectionMatrix %s", MatrixText(matrix).c_str());
    GfxDevice::SetProjectionMatrix(matrix);
}

void LoggingGfxDevice::SetStereoMatrix(int eye, int kind, const Matrix4x4f& matrix)
{
    Log("SetStereoMatrix %d %d %s", eye, kind, MatrixText(matrix).c_str());
    GfxDevice::SetStereoMatrix(eye, kind, matrix);
}

void LoggingGfxDevice::LinkBackendEntries(uint32_t a, uint32_t b, uint32_t c, uintptr_t tag)
{
    Log("LinkBackendEntries %u %u %u %llu", a, b, c, static_cast<unsigned long long>(tag));
}

void LoggingGfxDevice::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    Log("SetViewport %d %d %d %d", rect.x, rect.y, rect.width, rect.height);
}

void LoggingGfxDevice::SetScissorRect(const RectInt& rect)
{
    Log("SetScissorRect %d %d %d %d", rect.x, rect.y, rect.width, rect.height);
}

// Each texture adds "id/index" to the line, so two textures might read " 12/0 15/1". The count is
// printed before them, and a count of 0 leaves the list empty.
void LoggingGfxDevice::SetTextures(int shaderType, int count, const GfxTextureParam* textures)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += " " + std::to_string(textures[i].textureID.m_ID) + "/" + std::to_string(textures[i].textureIndex);
    Log("SetTextures %d %d%s", shaderType, count, text.c_str());
}

void LoggingGfxDevice::SetTextureParams(TextureID texture, TextureDimension dimension, const GfxTextureSamplerSettings& s)
{
    Log("SetTextureParams %d %d %d %d", texture.m_ID, static_cast<int>(dimension), s.filterMode, s.wrapU);
}

GpuProgram* LoggingGfxDevice::CreateGpuProgram(int programType, const void* data, size_t size, CreateGpuProgramOutput&)
{
    // A distinct non-null value per program text; never dereferenced.
    const uint32_t sum = LogChecksum(data, size);
    Log("CreateGpuProgram %d %zu %u", programType, size, sum);
    programsMade.fetch_add(1);
    // The cast to uintptr_t comes before the shift so that, with 64-bit pointers, the top four
    // bits of the checksum survive. The shifted sum takes up at most 36 bits and so cannot touch
    // the bit added at position 40, which keeps the result non-null. A sum of 1 gives
    // 0x10000000010. The same program text gives the same value every time.
    return reinterpret_cast<GpuProgram*>(static_cast<uintptr_t>(sum) << 4 | 0x10000000000ull);
}

// Logs only which stages have a program, "p" for present and "-" for null, in stage order. The
// parameters and buffers are not read, so a change in them does not show in the log.
void LoggingGfxDevice::SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                                            GpuProgramParameters* const parameters[kShaderTypeCount],
                                            const uint8_t* const buffers[kShaderTypeCount])
{
    std::string text;
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        text += programs[stage] != nullptr ? " p" : " -";
    Log("SetShadersThreadable%s", text.c_str());
}

void LoggingGfxDevice::SetTextureSamplers(int shaderType, int count, const void* samplers)
{
    std::string text;
    for (int i = 0; i < count; ++i)
    {
        uint64_t entry;
        std::memcpy(&entry, static_cast<const uint8_t*>(samplers) + 8 * i, 8); // may lie 4-byte aligned
        text += " " + std::to_string(entry);
    }
    Log("SetTextureSamplers %d %d%s", shaderType, count, text.c_str());
}

// The upper 32 bits of nameAndSize are the byte count to read from data. For 0x4000000005 that is
// 0x40, so 64 bytes are hashed. The whole key is logged in hex.
void LoggingGfxDevice::UpdateConstantBuffer(uint64_t nameAndSize, const void* data, uint32_t flags)
{
    Log("UpdateConstantBuffer %llx %u %u", static_cast<unsigned long long>(nameAndSize),
        data != nullptr ? LogChecksum(data, static_cast<size_t>(nameAndSize >> 32)) : 0u, flags);
}

// Each pair is printed as "old>new", so both arrays must hold count entries.
void LoggingGfxDevice::SetConstantBuffers(const uint64_t* oldKeys, const uint64_t* newKeys, int count, int instanceCount)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += " " + std::to_string(oldKeys[i]) + ">" + std::to_string(newKeys[i]);
    Log("SetConstantBuffers %d%s %d", count, text.c_str(), instanceCount);
}

// The buffer is registered with the base class here and must be unregistered in DeleteBuffer
// before it is freed. lastBufferData keeps just the address of the caller's data, which lets a
// caller check which memory was passed; the memory itself may be gone later.
GfxBuffer* LoggingGfxDevice::CreateBuffer(const GfxBufferDesc& desc, const void* data, uint32_t flags)
{
    GfxBuffer* buffer = VELMO_NEW(GfxBuffer, kMemGfxDevice, desc);
    RegisterGfxBuffer(buffer);
    lastBufferData = data;
    Log("CreateBuffer #%d %llu %u %u", Remember(buffer), static_cast<unsigned long long>(desc.size),
        data != nullptr ? LogChecksum(data, static_cast<size_t>(desc.size)) : 0u, flags);
    return buffer;
}

void LoggingGfxDevice::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    lastBufferData = data;
    // The call carries no size, so the buffer's full size is used and data must cover all of it. A
    // null buffer counts as size 0.
    const size_t size = buffer != nullptr ? static_cast<size_t>(buffer->GetSize()) : 0;
    Log("UpdateBuffer #%d %zu %u %u", NumberOf(buffer), size, data != nullptr ? LogChecksum(data, size) : 0u, flags);
}

namespace
{
// One block shared by every device and buffer in this file. A second BeginBufferWrite replaces the
// contents and may move the memory, so each write must be ended before the next one begins.
std::vector<uint8_t> s_WriteBlock;
}

void* LoggingGfxDevice::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    Log("BeginBufferWrite #%d %zu %zu", NumberOf(buffer), offset, size);
    // Zero filling makes bytes the caller never wrote come out the same in every run. A size of 0
    // still gets one byte, so that the returned pointer is not null.
    s_WriteBlock.assign(size != 0 ? size : 1, 0);
    return s_WriteBlock.data();
}

// Hashes the block from its start, whatever offset was given to BeginBufferWrite. bytesWritten
// must not exceed the size requested there, as it is not checked against the block.
void LoggingGfxDevice::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    Log("EndBufferWrite #%d %zu %u", NumberOf(buffer), bytesWritten, LogChecksum(s_WriteBlock.data(), bytesWritten));
}

// The number has to be read before Forget clears it, and Forget has to run before the memory is
// freed and its address can be used again.
void LoggingGfxDevice::DeleteBuffer(GfxBuffer* buffer)
{
    Log("DeleteBuffer #%d", NumberOf(buffer));
    Forget(buffer);
    UnregisterGfxBuffer(buffer);
    VELMO_DELETE(buffer, kMemGfxDevice);
}

// Makes a new declaration on every call, even for a layout seen before. The device owns them
// through m_Declarations and deletes them in its destructor, so callers must not free them.
VertexDeclaration* LoggingGfxDevice::GetVertexDeclaration(const VertexChannelsLayout& layout)
{
    VertexDeclaration* declaration = new LoggedVertexDeclaration;
    m_Declarations.push_back(declaration);
    Log("GetVertexDeclaration #%d %u", Remember(declaration), LogChecksum(&layout, sizeof(layout)));
    return declaration;
}

// Streams are written as "#buffer/stride" and ranges as "rindices/vertices". Index buffer 1 of
// format 0, stream buffer 2 of stride 32, one range of 36 indices and 24 vertices, declaration 3
// and mask 7 give "DrawBuffers #1 0 #2/32 r36/24 decl #3 7".
void LoggingGfxDevice::DrawBuffers(GfxBuffer* indexBuffer, int indexFormat, const VertexStreamSource* streams,
                                   int streamCount, const DrawBuffersRange* ranges, int rangeCount,
                                   VertexDeclaration* declaration, uint32_t channelMask)
{
    std::string text;
    for (int i = 0; i < streamCount; ++i)
        text += " #" + std::to_string(NumberOf(streams[i].buffer)) + "/" + std::to_string(streams[i].stride);
    for (int i = 0; i < rangeCount; ++i)
        text += " r" + std::to_string(ranges[i].indexCount) + "/" + std::to_string(ranges[i].vertexCount);
    Log("DrawBuffers #%d %d%s decl #%d %u", NumberOf(indexBuffer), indexFormat, text.c_str(), NumberOf(declaration),
        channelMask);
}

void LoggingGfxDevice::ResolveColorSurface(RenderSurfaceBase* s, RenderSurfaceBase* d)
{
    Log("ResolveColorSurface #%d #%d", NumberOf(s), NumberOf(d));
}

void LoggingGfxDevice::DiscardSurfaceContents(RenderSurfaceBase* s) { Log("DiscardSurfaceContents #%d", NumberOf(s)); }

bool LoggingGfxDevice::CreateColorSurfacePlatform(RenderSurfaceBase* surface, GraphicsFormat format)
{
    Log("CreateColorSurfacePlatform #%d %dx%d %d", Remember(surface), surface->width, surface->height,
        static_cast<int>(format));
    // Gives callers a failure they can trigger on demand: width 4096 succeeds and 4097 does not.
    // The surface has been logged and numbered by then in both cases. The depth version accepts
    // any size.
    return surface->width <= 4096;
}

void LoggingGfxDevice::AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID source)
{
    Log("AliasRenderSurfacePlatform #%d %dx%d texture %d of %d", Remember(surface), surface->width, surface->height,
        surface->textureID.m_ID, source.m_ID);
}

bool LoggingGfxDevice::CreateDepthSurfacePlatform(RenderSurfaceBase* surface, DepthBufferFormat format)
{
    Log("CreateDepthSurfacePlatform #%d %dx%d %d", Remember(surface), surface->width, surface->height,
        static_cast<int>(format));
    return true;
}

void LoggingGfxDevice::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    Log("DestroyRenderSurfacePlatform #%d", NumberOf(surface));
}

void LoggingGfxDevice::SetRenderTargetsImpl(const RenderTargetSetup& setup)
{
    Log("SetRenderTargets %d #%d #%d mip %d face %d", setup.colorCount, NumberOf(setup.color[0]), NumberOf(setup.depth),
        setup.mipLevel, setup.cubeFace);
}

void LoggingGfxDevice::UploadTexture2D(TextureID t, TextureDimension d, const uint8_t* data, int size, int w, int h,
                                       GraphicsFormat f, int mips, uint32_t flags, int option)
{
    Log("UploadTexture2D %d %d %d %u %dx%d %d %d %u %d", t.m_ID, static_cast<int>(d), size,
        data != nullptr ? LogChecksum(data, static_cast<size_t>(size)) : 0u, w, h, static_cast<int>(f), mips, flags,
        option);
}

void LoggingGfxDevice::UploadTextureSubData2D(TextureID t, const uint8_t* data, int size, int mip, int x, int y, int w,
                                              int h, GraphicsFormat f)
{
    Log("UploadTextureSubData2D %d %u %d %d %d %dx%d", t.m_ID, LogChecksum(data, static_cast<size_t>(size)), mip, x, y,
        w, h);
}

// Here face is used as the byte size of a single cube face, so data must hold six of them in a
// row. A face of 1024 means 6144 bytes are hashed.
void LoggingGfxDevice::UploadTextureCube(TextureID t, const uint8_t* data, int face, int size, GraphicsFormat, int mips,
                                         uint32_t)
{
    Log("UploadTextureCube %d %u %d %d", t.m_ID, LogChecksum(data, static_cast<size_t>(face) * 6), size, mips);
}

void LoggingGfxDevice::UploadTexture3D(TextureID t, const uint8_t* data, int size, int w, int h, int d, GraphicsFormat,
                                       int, uint32_t)
{
    Log("UploadTexture3D %d %u %dx%dx%d", t.m_ID, LogChecksum(data, static_cast<size_t>(size)), w, h, d);
}

// Fills rgba with a pattern that depends on byte position and x, so a caller can tell that the
// right bytes came back. With x = 3 the first pixel is 3, 10, 17, 24, and values wrap at 256. The
// destination must hold w * h * 4 bytes. A width of zero or less reports failure.
bool LoggingGfxDevice::ReadPixels(int x, int y, int w, int h, uint8_t* rgba)
{
    Log("ReadPixels %d %d %d %d", x, y, w, h);
    for (int i = 0; i < w * h * 4; ++i)
        rgba[i] = static_cast<uint8_t>(i * 7 + x);
    return w > 0;
}

void LoggingGfxDevice::GrabIntoRenderTexture(RenderSurfaceBase* c, RenderSurfaceBase* d, int x, int y, int w, int h)
{
    Log("GrabIntoRenderTexture #%d #%d %d %d %d %d", NumberOf(c), NumberOf(d), x, y, w, h);
}

// Reads the new width and height as the first two 32-bit integers of the description.
void LoggingGfxDevice::UpdateBackBuffer(const void* description)
{
    const int32_t* size = static_cast<const int32_t*>(description);
    Log("UpdateBackBuffer %d %d", size[0], size[1]);
    // Switches to the other pair of surfaces, so the color and depth surface pointers change along
    // with the size, and the pair used before keeps its old size. A negative start value goes to
    // 0, then the index alternates between 1 and 0.
    m_BackBufferPair = m_BackBufferPair == 0 ? 1 : 0;
    for (RenderSurfaceBase& surface : m_BackBuffers[m_BackBufferPair])
    {
        surface.width = size[0];
        surface.height = size[1];
        surface.isBackBuffer = 1;
    }
}

// Displays map onto the two surface pairs by parity, so displays 0 and 2 share one. The return
// value is false even though the pair may have changed, so callers must fetch the surfaces again
// to notice.
bool LoggingGfxDevice::SetActiveDisplay(int display)
{
    Log("SetActiveDisplay %d", display);
    m_BackBufferPair = display % 2;
    return false;
}

// A negative pair index means the base class's surface is still in use. Otherwise slot 0 of the
// pair is color and slot 1, used by the depth getter, is depth.
RenderSurfaceBase* LoggingGfxDevice::GetBackBufferColorSurface()
{
    return m_BackBufferPair < 0 ? GfxDevice::GetBackBufferColorSurface() : &m_BackBuffers[m_BackBufferPair][0];
}

RenderSurfaceBase* LoggingGfxDevice::GetBackBufferDepthSurface()
{
    return m_BackBufferPair < 0 ? GfxDevice::GetBackBufferDepthSurface() : &m_BackBuffers[m_BackBufferPair][1];
}

void LoggingGfxDevice::SetTextureName(TextureID texture, const char* name)
{
    Log("SetTextureName %d %s", texture.m_ID, name != nullptr ? name : "(null)");
}

// Hands out zeroed memory owned by this object. The pointers in the handle hold until the next
// GetChunk, which reuses both arrays. The size is multiplied as size_t so that large counts do not
// wrap at 32 bits. An empty array gives a null pointer, and the call itself does not fail.
bool LoggingDynamicVBO::GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexStride, uint32_t indexCount,
                                 int topology, DynamicVBOChunkHandle& handle)
{
    m_Device.Log("VBO GetChunk %u %u %u %u %d", vertexStride, vertexCount, indexStride, indexCount, topology);
    m_Vertices.assign(static_cast<size_t>(vertexStride) * vertexCount, 0);
    m_VertexStride = vertexStride;
    m_Indices.assign(static_cast<size_t>(indexStride) * indexCount, 0);
    handle.vertices = m_Vertices.empty() ? nullptr : m_Vertices.data();
    handle.indices = m_Indices.empty() ? nullptr : m_Indices.data();
    return true;
}

// The checksums cover the whole chunk, including the zeros after the written part, so a stray
// write past verticesWritten changes the log. The copy added to released holds just the written
// vertices. With stride 12 and room for 10, writing 4 keeps 48 of 120 bytes. Too large a count is
// limited to the chunk size. Index data is hashed but not kept.
void LoggingDynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t verticesWritten, uint32_t indicesWritten)
{
    m_Device.Log("VBO ReleaseChunk %u %u %u %u", verticesWritten, indicesWritten,
                 LogChecksum(m_Vertices.data(), m_Vertices.size()), LogChecksum(m_Indices.data(), m_Indices.size()));
    const size_t bytes = std::min(m_Vertices.size(), static_cast<size_t>(m_VertexStride) * verticesWritten);
    released.emplace_back(m_Vertices.begin(), m_Vertices.begin() + bytes);
}

// Of the ranges, only the first one's vertex count is logged, and -1 stands for no ranges at all.
void LoggingDynamicVBO::DrawChunk(const DynamicVBOChunkHandle& handle, uint32_t shaderChannels, uint32_t formatChannels,
                                  VertexDeclaration* declaration, const DynamicVBODrawRange* ranges, int rangeCount)
{
    m_Device.Log("VBO DrawChunk %u %u %d %d", shaderChannels, formatChannels, rangeCount,
                 rangeCount > 0 ? static_cast<int>(ranges[0].vertexCount) : -1);
}

namespace
{
class LoggedPoseBuffer : public GPUSkinPoseBuffer
{
public:
    LoggedPoseBuffer() : GPUSkinPoseBuffer(0) {}
};
} // namespace

// Writes one line per entry, so a count of 0 leaves no trace in the log. The low 24 bits of the
// handle are printed as the slot: 0x02000005 shows as slot 5. The entries are logged before the
// base class receives them and schedules the work.
void LoggingGfxDevice::ScheduleBufferWriteJobs(void* function, void* entries, int count, bool fromClient)
{
    const GfxBufferWriteJobEntry* list = static_cast<const GfxBufferWriteJobEntry*>(entries);
    for (int i = 0; i < count; ++i)
        Log("ScheduleBufferWriteJobs slot %u #%d %d %d #%d %d %d", list[i].handle & 0xFFFFFFu, NumberOf(list[i].vertexBuffer),
            list[i].vertexOffset, list[i].vertexBytes, NumberOf(list[i].indexBuffer), list[i].indexOffset,
            list[i].indexBytes);
    GfxDevice::ScheduleBufferWriteJobs(function, entries, count, fromClient);
}

void LoggingGfxDevice::ScheduleDynamicVBOJobs(void* function, void* combine, void* after, void* headers, int count,
                                              int topology, void* chunkOut)
{
    Log("ScheduleDynamicVBOJobs %d %d", count, topology);
    GfxDevice::ScheduleDynamicVBOJobs(function, combine, after, headers, count, topology, chunkOut);
}

GPUSkinPoseBuffer* LoggingGfxDevice::CreateGPUSkinPoseBuffer()
{
    GPUSkinPoseBuffer* buffer = VELMO_NEW(LoggedPoseBuffer, kMemGfxDevice);
    Log("CreateGPUSkinPoseBuffer #%d", Remember(buffer));
    return buffer;
}

void LoggingGfxDevice::DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer)
{
    Log("DeleteGPUSkinPoseBuffer #%d", NumberOf(buffer));
    Forget(buffer);
    VELMO_DELETE(buffer, kMemGfxDevice);
}

void LoggingGfxDevice::BeginDynamicBatching(int32_t valueA, int32_t valueB, uint32_t vertexStride,
                                            VertexDeclaration* declaration, uint64_t vertexCapacity,
                                            uint64_t indexCapacity, int32_t topology)
{
    Log("BeginDynamicBatching %d %d %u #%d %llu %llu %d", valueA, valueB, vertexStride, NumberOf(declaration),
        (unsigned long long)vertexCapacity, (unsigned long long)indexCapacity, topology);
}

// The matrix address is stored as passed, which lets a caller check whether the original memory or
// a copy arrived, while the checksums show the contents. Both matrix and source are read and must
// not be null. Indices are printed as an address without being read, so that part of the line can
// differ between runs.
void LoggingGfxDevice::DynamicBatchMesh(const Matrix4x4f* matrix, const GfxDynamicBatchVertexSource* source,
                                        int32_t valueA, int32_t valueB, const uint16_t* indices, uint32_t indexCount,
                                        int32_t valueC, int32_t valueD)
{
    batchMatricesSeen.push_back(matrix);
    Log("DynamicBatchMesh %u %u %d %d %p %u %d %d", LogChecksum(matrix, sizeof(*matrix)),
        LogChecksum(source, sizeof(*source)), valueA, valueB, (const void*)indices, indexCount, valueC, valueD);
}

namespace
{
// Stands behind both compute program handles and constant buffer handles. A handle is this
// object's address cast to the handle type, so it must be cast back to this type before it is
// deleted.
struct LoggedComputeObject
{
    uint32_t size;
};
} // namespace

// Every byte is the buffer id plus its absolute position, modulo 256, so a partial read matches
// the same part of a full read. Id 3 at offset 4 gives 7, 8, 9 and so on.
void LoggingGfxDevice::GetComputeBufferData(ComputeBufferID id, void* destination, size_t size, size_t offset)
{
    Log("GetComputeBufferData %d %zu %zu", id.m_ID, size, offset);
    uint8_t* bytes = static_cast<uint8_t*>(destination);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(id.m_ID + offset + i);
}

ComputeProgramHandle LoggingGfxDevice::CreateComputeProgram(const uint8_t* code, size_t size)
{
    // Missing code yields a null handle and uses up no number, so the numbering of later objects
    // is unaffected. DestroyComputeProgram accepts such a handle and logs nothing for it.
    if (code == nullptr || size == 0)
    {
        Log("CreateComputeProgram none");
        return nullptr;
    }
    LoggedComputeObject* program = VELMO_NEW(LoggedComputeObject, kMemGfxDevice);
    program->size = static_cast<uint32_t>(size);
    Log("CreateComputeProgram #%d %zu %u", Remember(program), size, LogChecksum(code, size));
    return reinterpret_cast<ComputeProgramHandle>(program);
}

void LoggingGfxDevice::DestroyComputeProgram(ComputeProgramHandle& program)
{
    if (program == nullptr)
        return;
    Log("DestroyComputeProgram #%d", NumberOf(program));
    Forget(program);
    VELMO_DELETE(reinterpret_cast<LoggedComputeObject*>(program), kMemGfxDevice);
    // The handle is taken by reference so that the caller's copy is cleared as well, which makes a
    // second destroy do nothing.
    program = nullptr;
}

void LoggingGfxDevice::ResolveComputeProgramResources(ComputeProgramHandle program, ComputeKernelResources* kernel,
                                                      dynamic_array<ComputeConstantBufferDesc>* constantBuffers,
                                                      dynamic_array<ComputeLooseParam>* parameters, uint8_t flags)
{
    Log("ResolveComputeProgramResources #%d %d", NumberOf(program), flags);
    // Records the addresses of the caller's objects, not their contents, so they may be compared
    // later but are good to read only while the caller keeps them alive.
    resolvesSeen.push_back(ResolveSeen{kernel, constantBuffers, parameters, flags});
    // The lists are the caller's: here the program's number it can read back.
    if (kernel != nullptr)
        kernel->threadGroupSize[0] = NumberOf(program);
}

// Logs one line per buffer and numbers them in array order. The out array must have room for count
// handles, and each is released through DestroyComputeConstantBuffers.
void LoggingGfxDevice::CreateComputeConstantBuffers(int count, const uint32_t* sizes, ConstantBufferHandle* out)
{
    for (int i = 0; i < count; ++i)
    {
        LoggedComputeObject* buffer = VELMO_NEW(LoggedComputeObject, kMemGfxDevice);
        buffer->size = sizes[i];
        out[i] = reinterpret_cast<ConstantBufferHandle>(buffer);
        Log("CreateComputeConstantBuffer #%d %u", Remember(buffer), sizes[i]);
    }
}

void LoggingGfxDevice::DestroyComputeConstantBuffers(int count, ConstantBufferHandle* buffers)
{
    for (int i = 0; i < count; ++i)
    {
        Log("DestroyComputeConstantBuffer #%d", NumberOf(buffers[i]));
        Forget(buffers[i]);
        VELMO_DELETE(reinterpret_cast<LoggedComputeObject*>(buffers[i]), kMemGfxDevice);
        buffers[i] = nullptr;
    }
}

void LoggingGfxDevice::UpdateComputeConstantBuffers(int count, ConstantBufferHandle* buffers, uint32_t mask,
                                                    size_t size, const uint8_t* data, const uint32_t* sizes,
                                                    const uint32_t* offsets, const int* bindPoints)
{
    for (int i = 0; i < count; ++i)
    {
        // Offset and size are added as size_t so that the sum cannot wrap at 32 bits on a 64-bit
        // build. With 256 bytes of data, offset 192 and size 64 end exactly at 256 and are hashed;
        // offset 208 would end at 272, so 0 is logged and nothing is read. The mask is logged but
        // does not skip any buffer.
        const bool inside = data != nullptr && static_cast<size_t>(offsets[i]) + sizes[i] <= size;
        Log("UpdateComputeConstantBuffer #%d %x %zu %u %u %d %u", NumberOf(buffers[i]), mask, size, sizes[i],
            offsets[i], bindPoints[i], inside ? LogChecksum(data + offsets[i], sizes[i]) : 0u);
    }
}

// Builds a single line for all four lists, with a letter for each kind: t texture, s sampler, b
// buffer, w random write. Texture 5 at binding 0, mip 0 reads " t5@0m0". Inside a w entry, s is
// the selector instead of a sampler. Empty lists add nothing, and their pointers are not read.
void LoggingGfxDevice::UpdateComputeResources(int textureCount, const ComputeTextureResource* textures,
                                              int samplerCount, const int32_t* samplers, int bufferCount,
                                              const ComputeBufferResource* buffers, int randomWriteCount,
                                              const ComputeRandomWriteResource* randomWrites)
{
    std::string line = "UpdateComputeResources";
    for (int i = 0; i < textureCount; ++i)
        line += " t" + std::to_string(textures[i].texture) + "@" + std::to_string(textures[i].binding) + "m" +
                std::to_string(textures[i].mipLevel);
    for (int i = 0; i < samplerCount; ++i)
        line += " s" + std::to_string(samplers[i]);
    for (int i = 0; i < bufferCount; ++i)
        line += " b" + std::to_string(buffers[i].buffer) + "@" + std::to_string(buffers[i].binding) + "c" +
                std::to_string(buffers[i].counterBinding);
    for (int i = 0; i < randomWriteCount; ++i)
    {
        const ComputeRandomWriteResource& target = randomWrites[i];
        line += " w" + std::to_string(target.binding) + ":t" + std::to_string(target.texture) + "m" +
                std::to_string(target.mipLevel) + ":s" + std::to_string(target.selector) + ":b" +
                std::to_string(target.buffer);
    }
    // Goes through "%s" so that the built text is never taken as a format. Log's length limit
    // applies here too, so very long resource lists lose their end.
    Log("%s", line.c_str());
}

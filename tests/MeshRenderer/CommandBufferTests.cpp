// Command buffers run on the OpenGL ES device, checked from pixels read
// back: clears, meshes and renderers drawn from the stream, the checks that
// turn a damaged record into the unknown-command path, the temporary render
// textures, and the buffers' reference counting and event lists.

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Callbacks/LogMessageOnce.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/GpuFencePool.h"
#include "Runtime/Graphics/Lines/LineRenderer.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TemporaryRenderTexturePool.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "Runtime/Transform/Transform.h"
#include "tests/MeshRenderer/MeshRendererTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
// Joins the captured messages one per line, so a failed expectation on the log can print what was
// really logged.
std::string LoggedText()
{
    std::string all;
    for (const std::string& m : LogCapture::Messages())
        all += m + "\n";
    return all;
}

typedef std::vector<int> RGBA;
// Alpha is 255 in each of these because StreamWriter::Clear writes alpha 1. Black is what the
// fixture's own Clear() leaves, so a black pixel means that no command drew there.
const RGBA kBlack = {0, 0, 0, 255};
const RGBA kRed = {255, 0, 0, 255};
const RGBA kGreen = {0, 255, 0, 255};
const RGBA kBlue = {0, 0, 255, 255};

// Allows a difference of 1 per channel for rounding on the device: 254 passes for 255, 253 does
// not. The size check comes first because the loop indexes four channels. Its ASSERT leaves only
// this helper, so the calling test carries on.
void ExpectPixel(const RGBA& expected, const RGBA& actual, const char* where)
{
    ASSERT_EQ(4u, actual.size());
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(expected[static_cast<size_t>(c)], actual[static_cast<size_t>(c)], 1) << where << " channel " << c;
}

// Appends commands in the stream's encoding.
class StreamWriter
{
public:
    // Binds to the buffer's own stream and appends behind whatever it already holds. A test that
    // reuses a buffer has to clear the stream first; the material, target and snapshot tables are
    // separate and survive that.
    explicit StreamWriter(RenderingCommandBuffer& buffer) : m_Stream(buffer.GetStream()) {}

    // Starts a record: pads to 4, writes the id, then pads to 8 when the command's layout asks for
    // it. With 5 bytes in the stream the id lands at byte 8 and ends at 12, and an align8 payload
    // begins at 16. The range check keeps an unknown id, written on purpose by the damage test,
    // from being looked up in the layouts.
    StreamWriter& Command(uint32_t id)
    {
        Align(4);
        Put(id);
        if (id < kRenderCommandCount && GetRenderCommandLayout(id).align8)
            Align(8);
        return *this;
    }
    // Copies the raw bytes of the value without any padding, so the argument's C++ type fixes the
    // field's width. That is why callers spell out int32_t(0) or uint8_t(1): a plain literal of
    // another type would shift every field behind it.
    template<class T>
    StreamWriter& Put(const T& value)
    {
        const size_t at = m_Stream.size();
        m_Stream.resize_uninitialized(at + sizeof(T));
        // The pointer is fetched after the resize, which may have moved the storage. memcpy is
        // used because the offset need not be aligned for T.
        std::memcpy(m_Stream.data() + at, &value, sizeof(T));
        return *this;
    }
    // Two 16-bit halves that fill one 32-bit field. In the draw records the high half is the
    // shader pass, where -1 stands for every pass.
    StreamWriter& PutPair(int16_t low, int16_t high) { return Put(low).Put(high); }
    StreamWriter& Matrix(const Matrix4x4f& m)
    {
        for (int i = 0; i < 16; ++i)
            Put(m[i]);
        return *this;
    }
    StreamWriter& Clear(float r, float g, float b)
    {
        return Command(kRenderCommandClearRenderTarget).Put(r).Put(g).Put(b).Put(1.0f).Put(uint32_t(1)).Put(1.0f).Put(int32_t(0));
    }
    // Alignment counts from the start of the stream, not from a memory address: 13 bytes padded to
    // 8 become 16, and an aligned size gets nothing. It returns void, so it can only end a chain
    // of calls and the next Put needs a new statement.
    void Align(size_t alignment)
    {
        while (m_Stream.size() % alignment != 0)
            Put(uint8_t(0));
    }

private:
    // A reference, so the buffer must outlive the writer. The writer keeps no other state, which
    // lets a temporary StreamWriter write a whole stream in one statement.
    dynamic_array<uint8_t>& m_Stream;
};

Matrix4x4f Translation(float x, float y)
{
    Matrix4x4f m(Matrix4x4f::kIdentity);
    m.SetPosition(Vector3f(x, y, 0));
    return m;
}

// Base fixture for these tests. It owns one reference to each buffer made by NewBuffer and gives
// it back in TearDown, so a test must not release such a buffer itself. A test that needs to drop
// the last reference allocates its buffer directly.
class CommandBufferTest : public MeshRendererDrawTest
{
protected:
    // The buffers go before the base fixture is torn down, because releasing one may give back
    // materials, textures and other objects that still have to exist at that moment.
    void TearDown() override
    {
        for (RenderingCommandBuffer* buffer : m_Buffers)
            buffer->Release();
        m_Buffers.clear();
        MeshRendererDrawTest::TearDown();
    }

    // The new buffer starts with a reference count of 1, which belongs to m_Buffers. The name
    // matters where a test looks for it in a logged message.
    RenderingCommandBuffer& NewBuffer(const char* name)
    {
        RenderingCommandBuffer* buffer = VELMO_NEW(RenderingCommandBuffer, kMemDefault, kMemDefault);
        buffer->SetName(name);
        m_Buffers.push_back(buffer);
        return *buffer;
    }

    // A square with one corner at the origin, not centred on it, so Quad(8) moved by (4, 4) covers
    // 4 to 12 and has its middle at (8, 8). It has two triangles and six indices, the count the
    // indirect test puts in its arguments.
    Mesh* Quad(float size)
    {
        return MakeMesh({0, 0, 0, size, 0, 0, size, size, 0, 0, size, 0}, {{kMeshTopologyTriangles, {0, 2, 1, 0, 3, 2}}});
    }

    // Executes with a fresh node queue and cleans it up afterwards, so node counts can't be read
    // once this returns. With keepState false the device state the commands changed is put back at
    // the end; with true it stays. Mode 1 is the one that checks for commands unsuitable for
    // asynchronous compute.
    void Run(RenderingCommandBuffer& buffer, bool keepState = false, int mode = 3)
    {
        RenderNodeQueue queue(kMemTempAlloc);
        buffer.Execute(context, queue, keepState, nullptr, mode, nullptr);
        queue.Cleanup();
    }

    ShaderPassContext context;
    std::vector<RenderingCommandBuffer*> m_Buffers;
};

// Compute buffers need a context with compute.
class CommandBufferComputeTest : public CommandBufferTest
{
protected:
    // Set in the constructor so that the level is already in place when SetUp runs.
    CommandBufferComputeTest() { deviceLevel = kGLContextLevelES31; }
    // GTEST_SKIP leaves SetUp and keeps the test body from running, but TearDown still runs. The
    // device is tested for null first because the base SetUp may have ended without one.
    void SetUp() override
    {
        CommandBufferTest::SetUp();
        if (device != nullptr && (GetGraphicsCaps()->featureFlags & kGfxFeatureCompute) == 0)
            GTEST_SKIP() << "no compute on this context";
    }
    // Deleting needs the device, so it happens before the base TearDown. After a skipped SetUp the
    // list is empty and the device isn't touched.
    void TearDown() override
    {
        for (GfxBuffer* buffer : m_ComputeBuffers)
            device->DeleteBuffer(buffer);
        m_ComputeBuffers.clear();
        CommandBufferTest::TearDown();
    }
    // Makes a buffer of 4-byte elements holding the words and returns its compute id. The id is
    // created first and stored in the description, so that the upload, which addresses the buffer
    // by id, finds it. The GfxBuffer pointer is kept only for deletion in TearDown. Ten words give
    // a size of 40 bytes.
    ComputeBufferID ComputeBufferWith(uint32_t target, const std::vector<uint32_t>& words)
    {
        GfxBufferDesc desc;
        desc.size = words.size() * 4;
        desc.stride = 4;
        desc.target = target;
        desc.computeID = static_cast<uint32_t>(device->CreateComputeBufferID().m_ID);
        m_ComputeBuffers.push_back(device->CreateBuffer(desc, nullptr));
        device->SetComputeBufferData(ComputeBufferID(desc.computeID), words.data(), desc.size, 0);
        return ComputeBufferID(desc.computeID);
    }
    std::vector<GfxBuffer*> m_ComputeBuffers;
};
} // namespace

TEST_F(CommandBufferTest, ClearsMeshesAndRenderersDrawFromTheStream)
{
    RenderingCommandBuffer& buffer = NewBuffer("Draws");
    Material* green = ColorMaterial(0, 1, 0);
    Material* blue = ColorMaterial(0, 0, 1);
    // Records name materials by position in this table: green is index 0 and blue is index 1.
    buffer.GetMaterialIDs().push_back(green->GetInstanceID());
    buffer.GetMaterialIDs().push_back(blue->GetInstanceID());
    // Target 0: a mesh drawn with the command's matrix; target 1: a mesh
    // renderer drawn where its transform puts it.
    buffer.GetDrawTargets().push_back({0, Quad(8)->GetInstanceID(), 0, 0});
    GameObject* go = MakeObject("Renderer", {"MeshFilter", "MeshRenderer"});
    go->QueryComponent<MeshFilter>()->SetSharedMesh(Quad(8));
    MeshRenderer* renderer = go->QueryComponent<MeshRenderer>();
    renderer->SetMaterialCount(1);
    renderer->SetMaterialAt(blue->GetInstanceID(), 0);
    // The renderer record carries no matrix, so only this transform places the quad, over 20 to
    // 28. Pixel (24, 24) is inside it and (16, 16) lies in the gap after the mesh, which ends at
    // 12.
    go->QueryComponent<Transform>()->SetPosition(Vector3f(20, 20, 0));
    buffer.GetDrawTargets().push_back({renderer->GetInstanceID(), 0, 1, 0});

    StreamWriter w(buffer);
    w.Clear(1, 0, 0);
    // After the matrix come the material index, the pair with the pass, the snapshot index (-1 for
    // none) and the draw target index. The renderer record below has the same fields without
    // matrix and snapshot.
    w.Command(kRenderCommandDrawMesh).Matrix(Translation(4, 4)).Put(uint32_t(0)).PutPair(0, -1).Put(int32_t(-1)).Put(uint32_t(0));
    w.Command(kRenderCommandDrawRenderer).Put(uint32_t(1)).PutPair(0, 0).Put(uint32_t(1));
    // Cleared just before the run, so the setup's own messages can't fail the check for an empty
    // log.
    LogCapture::Clear();
    Run(buffer);
    EXPECT_TRUE(LogCapture::Entries().empty()) << LoggedText();
    ExpectPixel(kRed, Pixel(1, 1), "cleared");
    ExpectPixel(kGreen, Pixel(8, 8), "the mesh at its command matrix");
    ExpectPixel(kBlue, Pixel(24, 24), "the renderer at its transform");
    ExpectPixel(kRed, Pixel(16, 16), "between them");
    // One entry per draw target, in the order of the target table. A value of 0 or more says that
    // the target received a node in the queue; -1 would mean it got none.
    ASSERT_EQ(2u, buffer.GetNodeIndices().size());
    EXPECT_GE(buffer.GetNodeIndices()[0], 0);
    EXPECT_GE(buffer.GetNodeIndices()[1], 0);

    // An invalid pass draws nothing and says so; pass -1 draws every pass.
    Clear();
    // Only the stream is emptied; materials and draw targets keep their indices for the second
    // stream. That stream has no clear command, so an undrawn pixel shows the fixture's black
    // instead of the red from before.
    buffer.GetStream().clear();
    StreamWriter again(buffer);
    again.Command(kRenderCommandDrawMesh).Matrix(Translation(4, 4)).Put(uint32_t(0)).PutPair(0, 7).Put(int32_t(-1)).Put(uint32_t(0));
    again.Command(kRenderCommandDrawRenderer).Put(uint32_t(1)).PutPair(0, -1).Put(uint32_t(1));
    Run(buffer);
    EXPECT_TRUE(LogCapture::Contains("RenderingCommandBuffer: invalid pass index 7 in DrawMesh"));
    ExpectPixel(kBlack, Pixel(8, 8), "the invalid pass");
    ExpectPixel(kBlue, Pixel(24, 24), "every pass");
}

// A renderer that has nothing to draw this frame (a line whose strip no
// camera built) gets no node, and leaves no unwritten node in the queue
// beside the nodes of the other targets.
class CommandBufferLineTest : public CommandBufferTest
{
protected:
    // The class has to be registered before MakeObject can build a LineRenderer component by name.
    void RegisterExtraClasses() override { LineRenderer::RegisterClass(); }
};

TEST_F(CommandBufferLineTest, ARendererWithoutGeometryGetsNoNode)
{
    RenderingCommandBuffer& buffer = NewBuffer("Line");
    Material* green = ColorMaterial(0, 1, 0);
    buffer.GetMaterialIDs().push_back(green->GetInstanceID());
    GameObject* go = MakeObject("Line", {"LineRenderer"});
    LineRenderer* line = go->QueryComponent<LineRenderer>();
    // The line would run across the target at height 16, straight through pixel (16, 16). That
    // pixel staying red shows that it wasn't drawn, since the quad ends at 12.
    line->SetPosition(0, Vector3f(0, 16, 0));
    line->SetPosition(1, Vector3f(32, 16, 0));
    // The line is listed first on purpose: a slot reserved for it would come before the mesh's
    // node and move that node to index 1.
    buffer.GetDrawTargets().push_back({line->GetInstanceID(), 0, 0, 0});
    buffer.GetDrawTargets().push_back({0, Quad(8)->GetInstanceID(), 0, 0});

    StreamWriter w(buffer);
    w.Clear(1, 0, 0);
    w.Command(kRenderCommandDrawRenderer).Put(uint32_t(0)).PutPair(0, 0).Put(uint32_t(0));
    w.Command(kRenderCommandDrawMesh).Matrix(Translation(4, 4)).Put(uint32_t(0)).PutPair(0, 0).Put(int32_t(-1)).Put(uint32_t(1));
    LogCapture::Clear();
    // The queue is built here and not through Run, because its counts have to be read before
    // Cleanup.
    RenderNodeQueue queue(kMemTempAlloc);
    buffer.Execute(context, queue, false, nullptr, 3, nullptr);
    EXPECT_TRUE(LogCapture::Entries().empty()) << LoggedText();
    ASSERT_EQ(2u, buffer.GetNodeIndices().size());
    // The line's entry is -1 and the mesh takes node 0, so the skipped target used up no index.
    EXPECT_EQ(-1, buffer.GetNodeIndices()[0]);
    EXPECT_EQ(0, buffer.GetNodeIndices()[1]);
    // Both counts are 1 for two draw targets: the total holds no reserved node that was left
    // unwritten.
    EXPECT_EQ(1, queue.GetTotalNodeCount());
    EXPECT_EQ(1, queue.GetNodeCount());
    queue.Cleanup();
    ExpectPixel(kRed, Pixel(16, 16), "no line");
    ExpectPixel(kGreen, Pixel(8, 8), "the mesh beside it");
}

// An instanced draw puts one copy of the mesh at each matrix of its
// snapshot, through the pass's instancing variant.
// Instanced draws fill their buffers in jobs, as in the player.
class CommandBufferJobsTest : public CommandBufferTest
{
protected:
    // The job system is started before the base fixture and stopped after it, so it is available
    // during the whole life of the device and the buffers.
    void SetUp() override
    {
        InitializeJobSystem();
        CommandBufferTest::SetUp();
    }
    void TearDown() override
    {
        CommandBufferTest::TearDown();
        // The worker threads are stopped first and the system they used is removed afterwards.
        ShutdownJobSystemThreads();
        CleanupJobSystem();
    }
};

TEST_F(CommandBufferJobsTest, DrawMeshInstancedDrawsEveryInstanceOfTheSnapshot)
{
    RenderingCommandBuffer& buffer = NewBuffer("Instanced");
    Material* green = ColorMaterial(0, 1, 0);
    // The draw goes through the instancing variant of the pass, which the material has to allow.
    green->SetEnableInstancingVariants(true);
    buffer.GetMaterialIDs().push_back(green->GetInstanceID());
    buffer.GetDrawTargets().push_back({0, Quad(8)->GetInstanceID(), 0, 1});
    // The sheet's initial reference passes to the buffer with the push_back below, so the test
    // doesn't release it.
    ShaderPropertySheet* instances = VELMO_NEW(ShaderPropertySheet, kMemShader, kMemShader);
    Matrix4x4f matrices[2] = {Translation(4, 4), Translation(20, 20)};
    // The record has no field for an instance count; it follows from this array. Two matrices in a
    // row give two copies, over 4 to 12 and over 20 to 28.
    instances->SetArray(PropertyNameToID("velmo_ObjectToWorldArray"), kShaderPropMatrix, matrices[0].GetPtr(), 2);
    buffer.GetPropertySnapshots().push_back(instances);

    StreamWriter w(buffer);
    w.Clear(1, 0, 0);
    // Here the snapshot index is 0 instead of -1, which ties the draw to the matrices, and the
    // record itself carries none.
    w.Command(kRenderCommandDrawMeshInstanced).Put(uint32_t(0)).PutPair(0, -1).Put(int32_t(0)).Put(uint32_t(0));
    LogCapture::Clear();
    Run(buffer);
    EXPECT_TRUE(LogCapture::Entries().empty()) << LoggedText();
    ExpectPixel(kGreen, Pixel(8, 8), "the first instance");
    ExpectPixel(kGreen, Pixel(24, 24), "the second instance");
    ExpectPixel(kRed, Pixel(16, 16), "between them");
}

// The indirect draw takes its counts from the argument buffer the record
// names: one instance draws the quad, zero instances or an id no buffer has
// draw nothing.
TEST_F(CommandBufferComputeTest, DrawMeshInstancedIndirectDrawsWithTheArgumentBuffersCounts)
{
    RenderingCommandBuffer& buffer = NewBuffer("Indirect");
    Material* green = ColorMaterial(0, 1, 0);
    buffer.GetMaterialIDs().push_back(green->GetInstanceID());
    buffer.GetDrawTargets().push_back({0, Quad(8)->GetInstanceID(), 0, 0});
    // Index count, instance count, first index, base vertex, base instance;
    // the second set at byte 20 draws no instance.
    const ComputeBufferID args = ComputeBufferWith(kGfxBufferTargetIndirectArgs, {6, 1, 0, 0, 0, 6, 0, 0, 0, 0});
    // The three cases read the same stream layout: offset 0 has one instance, offset 20 skips the
    // first set (five values of 4 bytes) and finds zero instances, and the last id is far above
    // the only buffer made here.
    struct Case
    {
        int32_t argsID;
        int32_t offset;
        RGBA expected;
    } cases[] = {{args.m_ID, 0, kGreen}, {args.m_ID, 20, kRed}, {args.m_ID + 100, 0, kRed}};
    for (const Case& c : cases)
    {
        // Each round rewrites the stream from empty while the material and draw target tables stay
        // as they are.
        buffer.GetStream().clear();
        StreamWriter w(buffer);
        w.Clear(1, 0, 0);
        // The argument buffer's id and its byte offset come straight after the pass pair; the
        // snapshot and target indices follow.
        w.Command(kRenderCommandDrawMeshInstancedIndirect).Put(uint32_t(0)).PutPair(0, -1).Put(c.argsID).Put(c.offset);
        w.Put(int32_t(-1)).Put(uint32_t(0));
        // This record has no matrix, so the device's world matrix places the quad. Identity keeps
        // it over 0 to 8, which puts (4, 4) inside and (12, 12) outside; a matrix left from an
        // earlier draw would move it.
        device->SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
        LogCapture::Clear();
        Run(buffer);
        EXPECT_TRUE(LogCapture::Entries().empty()) << LoggedText();
        ExpectPixel(c.expected, Pixel(4, 4), "inside the quad");
        ExpectPixel(kRed, Pixel(12, 12), "outside the quad");
    }
}

// A random-write buffer binding resets the buffer's counter unless told to
// keep it; the counter copies land where the records say.
TEST_F(CommandBufferComputeTest, RandomWriteBuffersAndCounterCopies)
{
    const ComputeBuffer counted{kComputeBufferCounter,
                                ComputeBufferWith(kGfxBufferTargetStructured | kGfxBufferTargetCounter, {0, 0, 0, 0})};
    // All words start at 9, so that a copy to the wrong offset shows up as a 9 replaced or a 9
    // left behind.
    const ComputeBuffer copies{0, ComputeBufferWith(kGfxBufferTargetStructured, {9, 9, 9, 9})};
    ComputeBuffer::SetCounterValue(counted, 5);

    RenderingCommandBuffer& buffer = NewBuffer("Counters");
    StreamWriter w(buffer);
    // The stream stores the addresses of these objects, not their contents. Both must therefore
    // stay alive and in place until Run has returned.
    const ComputeBuffer* countedPtr = &counted;
    const ComputeBuffer* copiesPtr = &copies;
    // Slot 1 is bound with the byte for keeping the counter set to 1. The single byte leaves the
    // stream unaligned, so it is padded to 8 before the pointer is written.
    w.Command(kRenderCommandSetRandomWriteTargetBuffer).Put(int32_t(1)).Put(uint8_t(1)).Align(8);
    w.Put(countedPtr);
    // Runs while the counter is still 5 and copies it to byte 4, which is words[1].
    w.Command(kRenderCommandCopyCounterValue).Put(countedPtr).Put(copiesPtr).Put(int32_t(4)).Put(int32_t(0));
    w.Command(kRenderCommandSetRandomWriteTargetBuffer).Put(int32_t(1)).Put(uint8_t(0)).Align(8);
    w.Put(countedPtr);
    // The binding before it passed 0 for keeping, so the counter is 0 again and byte 8, words[2],
    // receives 0. The result is 9, 5, 0, 9.
    w.Command(kRenderCommandCopyCounterValue).Put(countedPtr).Put(copiesPtr).Put(int32_t(8)).Put(int32_t(0));
    LogCapture::Clear();
    Run(buffer);
    EXPECT_TRUE(LogCapture::Entries().empty()) << LoggedText();
    // The random-write binding outlasts the execution even though Run restores state here, so the
    // test removes it itself at the end.
    EXPECT_TRUE(device->HasActiveRandomWriteTarget());
    uint32_t words[4] = {};
    device->GetComputeBufferData(copies.buffer, words, sizeof(words), 0);
    EXPECT_EQ(9u, words[0]);
    EXPECT_EQ(5u, words[1]) << "kept counter";
    EXPECT_EQ(0u, words[2]) << "reset counter";
    EXPECT_EQ(9u, words[3]);
    device->ClearRandomWriteTargets();
}

// A kernel that writes base + its index into "Out", and one that packs the
// colour of the first texel of "Source" into Out[0].
const char* const kFillKernel = "#version 310 es\nlayout(local_size_x = 4, local_size_y = 2) in;\n"
                                "layout(std430, binding = 0) buffer Out { uint values[]; } outBuffer;\n"
                                "uniform uint base;\n"
                                "void main() { uint i = gl_GlobalInvocationID.y * 8u + gl_GlobalInvocationID.x;\n"
                                "  outBuffer.values[i] = base + i; }\n";
// Red goes to the low byte, so green reads back as 255 << 8 = 0x00FF00 and blue as 255 << 16 =
// 0xFF0000. Adding 0.5 before the conversion rounds to the nearest integer instead of cutting off.
const char* const kSampleKernel = "#version 310 es\nlayout(local_size_x = 1) in;\n"
                                  "layout(std430, binding = 0) buffer Out { uint values[]; } outBuffer;\n"
                                  "layout(binding = 0) uniform highp sampler2D Source;\n"
                                  "void main() { uvec4 c = uvec4(texelFetch(Source, ivec2(0, 0), 0) * 255.0 + 0.5);\n"
                                  "  outBuffer.values[0] = c.r | (c.g << 8) | (c.b << 16); }\n";

// The compute commands reach the shader their records name by instance id:
// values and buffers set by name, direct and indirect dispatches, and the
// texture of the record's instance id, else of its identifier, else black;
// a shader that is gone leaves the commands without effect.
TEST_F(CommandBufferComputeTest, ComputeCommandsSetAndDispatchTheNamedShader)
{
    // The last texture case falls back to the built-in black texture, so the built-in textures
    // have to exist before any command runs.
    InitializeBuiltinTextures();
    const int32_t shaderID = 9001, base = PropertyNameToID("base"), outName = PropertyNameToID("Out"),
                  source = PropertyNameToID("Source");
    // Constructing the shader is enough to make it findable by its id, which is how the records
    // reach it. It lives on the stack and must outlast each run below.
    ComputeShader shader(shaderID);
    ASSERT_EQ(&shader, FindComputeShader(shaderID));
    {
        ComputeShaderPlatformVariant& variant = *shader.GetCurrentVariant();
        dynamic_array<dynamic_array<uint8_t>> code(kMemTempAlloc);
        // Kernels and code are appended in step, because PrepareRuntime pairs them by index:
        // kernel 0 is the fill kernel and kernel 1 the sampling one. The dispatches below use
        // these numbers.
        for (const char* text : {kFillKernel, kSampleKernel})
        {
            ComputeShaderKernel& kernel = variant.kernels.emplace_back();
            kernel.outBuffers.push_back({outName, 0, 0, -1, 0});
            // This compares pointers, not text. It works because the loop's list holds the very
            // pointers of the two constants.
            if (text == kSampleKernel)
                kernel.textures.push_back({source, 0, 0, -1, 2});
            code.emplace_back().assign(reinterpret_cast<const uint8_t*>(text), reinterpret_cast<const uint8_t*>(text) + std::strlen(text));
        }
        shader.PrepareRuntime(*device, code, true);
    }
    // Filled with 9 beforehand, so that words a kernel never wrote can be told from its results.
    const ComputeBufferID out = ComputeBufferWith(kGfxBufferTargetStructured, std::vector<uint32_t>(16, 9));
    const ComputeBufferID args = ComputeBufferWith(kGfxBufferTargetIndirectArgs, {1, 1, 1});
    // Reads the whole output buffer back from the device at each call, so each use sees the state
    // after the latest run.
    auto results = [&]() {
        std::vector<uint32_t> values(16, 0);
        device->GetComputeBufferData(out, values.data(), values.size() * 4, 0);
        return values;
    };
    // The record holds the shader id, the parameter name, the size of the data in bytes and then
    // the data itself, here one 4-byte uint.
    auto setValue = [&](StreamWriter& w, int32_t id, uint32_t value) {
        w.Command(kRenderCommandSetComputeParam).Put(id).Put(base).Put(int32_t(4)).Put(value);
    };
    // Binds the output buffer to the chosen kernel and then dispatches it; the binding comes first
    // because the kernel writes through it. With argsID 0 the record's x, y and 1 are the group
    // counts. Another id takes the counts from that buffer, starting at offset 0.
    auto dispatch = [&](StreamWriter& w, int32_t id, int32_t kernel, int32_t x, int32_t y, int32_t argsID) {
        w.Command(kRenderCommandSetComputeBufferParam).Put(id).Put(kernel).Put(outName).Put(int32_t(out.m_ID));
        w.Command(kRenderCommandDispatchCompute).Put(id).Put(kernel).Put(x).Put(y).Put(int32_t(1)).Put(argsID).Put(int32_t(0));
    };

    RenderingCommandBuffer& direct = NewBuffer("Compute");
    StreamWriter w(direct);
    setValue(w, shaderID, 100);
    dispatch(w, shaderID, 0, 2, 2, 0);
    LogCapture::Clear();
    Run(direct);
    EXPECT_TRUE(LogCapture::Entries().empty()) << LoggedText();
    std::vector<uint32_t> values = results();
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(100 + i, values[i]) << i;

    // One group of 4 x 2 from the argument buffer; then a shader id no
    // shader has writes nothing.
    RenderingCommandBuffer& indirect = NewBuffer("Indirect compute");
    StreamWriter wi(indirect);
    setValue(wi, shaderID, 7);
    // The record's own group counts are 0 here, so anything written proves that the counts 1, 1, 1
    // came from the argument buffer.
    dispatch(wi, shaderID, 0, 0, 0, args.m_ID);
    setValue(wi, shaderID + 1, 50);
    // Had this dispatch reached a shader, values[0] would read 50 and not 7.
    dispatch(wi, shaderID + 1, 0, 2, 2, 0);
    Run(indirect);
    values = results();
    EXPECT_EQ(7u, values[0]);
    // The single group covers x 0 to 3 and y 0 to 1. With 8 values per row it writes indices 0 to
    // 3 and 8 to 11, so index 11 holds 7 + 11 = 18. Index 4 lies outside and keeps 104 from the
    // first buffer's run.
    EXPECT_EQ(7u + 11u, values[11]);
    EXPECT_EQ(104u, values[4]) << "outside the one group";

    // Texture A cleared green is named by instance id, B cleared blue is the
    // active target (identifier type 1).
    RenderTexture* targets[2];
    // The loop variable is a reference to the pointer, so each new texture is stored in the array.
    // The size is set before Create, which makes the surface from it.
    for (RenderTexture*& rt : targets)
    {
        rt = static_cast<RenderTexture*>(Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject,
                                                         kCreateObjectDefault));
        rt->Reset();
        rt->SetWidth(4);
        rt->SetHeight(4);
        rt->AwakeAfterLoad(kDefaultAwakeFromLoad);
        ASSERT_TRUE(rt->Create());
    }
    // The first case gives both an instance id and identifier type 1; its green result shows that
    // the instance id wins. The second gives id 0 and gets the active target, blue.
    struct Case
    {
        const char* name;
        int32_t textureID, identifierType;
        uint32_t expected;
    } cases[] = {{"by instance id", targets[0]->GetInstanceID(), 1, 0x00FF00u},
                 {"by identifier", 0, 1, 0xFF0000u},
                 {"neither: black", 0, 0, 0u}};
    for (const Case& c : cases)
    {
        RenderingCommandBuffer& textured = NewBuffer("Textured compute");
        textured.GetRenderTextureIDs().push_back(targets[0]->GetInstanceID());
        textured.GetRenderTextureIDs().push_back(targets[1]->GetInstanceID());
        StreamWriter wt(textured);
        // Target 0 is cleared green and target 1 blue, in that order. Target 1 is thus still
        // active when the compute commands run, which the second case depends on.
        for (uint32_t t = 0; t < 2; ++t)
        {
            wt.Command(kRenderCommandSetRenderTarget).Put(t).Put(int32_t(0)).Put(int32_t(-1)).Put(int32_t(0)).Put(int32_t(0)).Put(int32_t(0));
            wt.Clear(0, t == 0 ? 1.0f : 0.0f, t == 1 ? 1.0f : 0.0f);
        }
        // Sets the texture for kernel 1, the one that samples. After the source name come the
        // instance id, the identifier type and, on the next line, the identifier's name, -1 for
        // none.
        wt.Command(kRenderCommandSetComputeTextureParam).Put(shaderID).Put(int32_t(1)).Put(source).Put(c.textureID).Put(c.identifierType);
        wt.Put(int32_t(-1));
        dispatch(wt, shaderID, 1, 1, 1, 0);
        LogCapture::Clear();
        Run(textured);
        EXPECT_TRUE(LogCapture::Entries().empty()) << c.name << ": " << LoggedText();
        EXPECT_EQ(c.expected, results()[0]) << c.name;
    }
    // Releases the two kernels' programs while the device still exists.
    for (int k = 0; k < 2; ++k)
        device->DestroyComputeProgram(shader.GetKernelRuntime(k)->program);
}

// Runs one damaged record per case and expects the same outcome from each: the message with both
// command numbers, nothing drawn after the bad record, and the view matrix as it was before.
TEST_F(CommandBufferTest, DamagedRecordsTakeTheUnknownCommandPath)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough, since none of the lambdas captures anything.
        void (*write)(StreamWriter&);
        int command;
        // The number the message gives for the command before the damaged one. It is 43 when the
        // damaged record is the first in the stream; only the last case has a good command, 32,
        // ahead of it.
        int previous;
    };
    // Each record breaks one rule: an index beyond its table, a count that is negative or too
    // large, or a payload longer than the stream. The float array, for example, announces 1000
    // values and carries one. A command that gains or loses a check needs its case changed here
    // too.
    const Case cases[] = {
        {"id 43 first", [](StreamWriter& w) { w.Command(43); }, 43, 43},
        {"material past the table",
         [](StreamWriter& w) { w.Command(kRenderCommandDrawMesh).Matrix(Translation(0, 0)).Put(uint32_t(9)).PutPair(0, 0).Put(int32_t(-1)).Put(uint32_t(0)); },
         1, 43},
        {"draw target past the table", [](StreamWriter& w) { w.Command(kRenderCommandDrawRenderer).Put(uint32_t(0)).PutPair(0, 0).Put(uint32_t(4)); }, 0, 43},
        {"snapshot past the table",
         [](StreamWriter& w) { w.Command(kRenderCommandDrawMesh).Matrix(Translation(0, 0)).Put(uint32_t(0)).PutPair(0, 0).Put(int32_t(3)).Put(uint32_t(0)); },
         1, 43},
        {"nine colour targets", [](StreamWriter& w) { w.Command(kRenderCommandSetRenderTargetMulti).Put(int32_t(9)); for (int i = 0; i < 30; ++i) w.Put(int32_t(-1)); }, 12, 43},
        {"negative array count", [](StreamWriter& w) { w.Command(kRenderCommandSetGlobalVectorArray).Put(int32_t(5)).Put(int32_t(-1)); }, 28, 43},
        {"array past the stream", [](StreamWriter& w) { w.Command(kRenderCommandSetGlobalFloatArray).Put(int32_t(5)).Put(int32_t(1000)).Put(1.0f); }, 27, 43},
        {"keyword 256", [](StreamWriter& w) { w.Command(kRenderCommandSetShaderKeyword).Put(int32_t(256)).Put(int32_t(1)); }, 30, 43},
        {"a fence the buffer does not hold", [](StreamWriter& w) { w.Command(kRenderCommandFenceA).Put(uint64_t(0x1234)).Put(int32_t(0)).Put(int32_t(0)); }, 37, 43},
        {"built-in vector past the block",
         [](StreamWriter& w) { w.Command(kRenderCommandSetGlobalVector).Put(uint32_t(0x40000000u | 5000u)).Put(1.0f).Put(1.0f).Put(1.0f).Put(1.0f); },
         23, 43},
        {"built-in matrix past the block",
         [](StreamWriter& w) { w.Command(kRenderCommandSetGlobalMatrix).Put(uint32_t(0x80000000u | 5000u)).Matrix(Translation(0, 0)); },
         24, 43},
        {"texture past the table", [](StreamWriter& w) { w.Command(kRenderCommandSetGlobalTexture).Put(int32_t(5)).Put(uint32_t(3)).Put(int32_t(0)).Put(int32_t(-1)); }, 25, 43},
        {"a record cut short after a good command",
         [](StreamWriter& w) { w.Command(kRenderCommandSetGlobalDepthBias).Put(0.0f).Put(0.0f); w.Command(kRenderCommandSetViewport).Put(0.0f); },
         16, 32},
    };
    Material* green = ColorMaterial(0, 1, 0);
    for (const Case& c : cases)
    {
        RenderingCommandBuffer& buffer = NewBuffer("Damaged");
        // One material and one draw target are present, so index 0 is valid in both tables and
        // just the index under test fails: material 9, target 4 or snapshot 3.
        buffer.GetMaterialIDs().push_back(green->GetInstanceID());
        buffer.GetDrawTargets().push_back({0, Quad(8)->GetInstanceID(), 0, 0});
        StreamWriter w(buffer);
        // The case for command 16 gets no clear behind it. Its record must end where the stream
        // ends; appended bytes would fill up the missing viewport fields and the record would no
        // longer be cut short.
        c.write(w);
        // A clear after the damaged record must never run.
        if (c.command != 16)
            w.Clear(0, 1, 0);
        // Taken by value before the run, so that it can be compared with what the device holds
        // afterwards.
        const Matrix4x4f view = device->GetViewMatrix();
        Clear();
        LogCapture::Clear();
        // Two of the cases, the bad material and the bad snapshot, expect the same text. Without
        // forgetting the messages already logged once, the second would log nothing and fail.
        ClearLogMessageOnce();
        Run(buffer);
        const std::string expected = "Unknown RenderingCommandBuffer command: " + std::to_string(c.command) +
                                     " (previous command: " + std::to_string(c.previous) + ") in Damaged";
        EXPECT_TRUE(LogCapture::Contains(expected.c_str())) << c.name << ": " << LoggedText();
        // The clear after the record is green, so a black pixel shows that execution stopped at
        // the damaged record.
        ExpectPixel(kBlack, Pixel(16, 16), c.name);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(view[i], device->GetViewMatrix()[i]) << c.name << ": the view is restored";
    }
}

TEST_F(CommandBufferTest, AnEmptyBufferChangesNothingAndKeepStateKeepsTheCommandsEffects)
{
    RenderingCommandBuffer& empty = NewBuffer("Empty");
    // Gives the bias a known value, so that the later reads show whether it was restored or kept.
    device->SetGlobalDepthBias(0.0f, 0.0f);
    LogCapture::Clear();
    Run(empty);
    EXPECT_EQ(nullptr, empty.GetActiveTempRTs()); // not even set up for execution
    EXPECT_TRUE(LogCapture::Entries().empty()) << LoggedText();

    RenderingCommandBuffer& bias = NewBuffer("Bias");
    // The temporary writer is gone after this statement; the bytes stay in the buffer, which is
    // then run twice.
    StreamWriter(bias).Command(kRenderCommandSetGlobalDepthBias).Put(2.0f).Put(3.0f);
    float b = 0, s = 0;
    Run(bias);
    device->GetGlobalDepthBias(b, s);
    EXPECT_EQ(0.0f, b) << "restored";
    // The same stream with keepState true: the bias of 2 and 3 now outlasts the run and has to be
    // reset by hand below.
    Run(bias, true);
    device->GetGlobalDepthBias(b, s);
    EXPECT_EQ(2.0f, b) << "kept";
    EXPECT_EQ(3.0f, s);
    device->SetGlobalDepthBias(0.0f, 0.0f);

    // Asynchronous compute runs every command but names the unsuitable ones.
    RenderingCommandBuffer& async = NewBuffer("Async");
    // The marker (35) is accepted in asynchronous compute and the depth bias (32) is not, so
    // exactly one message is expected, naming 32 with 35 as the command before it.
    StreamWriter(async).Command(kRenderCommandMarkerA).Put(uint64_t(1)).Command(kRenderCommandSetGlobalDepthBias).Put(1.0f).Put(1.0f);
    LogCapture::Clear();
    // Keeps the state so that the bias of 1 can be read afterwards, which proves that the reported
    // command was still carried out.
    Run(async, true, 1);
    device->GetGlobalDepthBias(b, s);
    EXPECT_EQ(1.0f, b);
    EXPECT_EQ(1u, LogCapture::Entries().size()) << LoggedText();
    EXPECT_TRUE(LogCapture::Contains("Command buffer Async contains at least one command (command type: 32) that is not suitable to be "
                                     "executed in async compute: (previous command: 35)"));
    device->SetGlobalDepthBias(0.0f, 0.0f);
}

// The camera's world clip planes follow the matrices a buffer sets and
// those its restore puts back; a projection set alone still updates the
// view-projection.
TEST_F(CommandBufferTest, ViewProjectionCommandsKeepTheClipPlanesCurrent)
{
    // The parameter names have to be registered before the lookup by name can find the clip
    // planes.
    InitializeBuiltinParamNames();
    // Index of the first of six consecutive vectors; the plane i is read at planes + i.
    int planes = -1;
    ASSERT_TRUE(FindBuiltinVectorParam("velmo_CameraWorldClipPlanes0", planes));
    // Extracts the planes from the expected matrix and compares them with the built-in vectors,
    // which hold a plane's normal in x, y, z and its distance in w.
    auto expectPlanes = [&](const Matrix4x4f& worldToClip, const char* where) {
        Plane want[6];
        ExtractProjectionPlanes(worldToClip, want);
        for (int i = 0; i < 6; ++i)
        {
            const Vector4f& got = device->GetBuiltinParamValues().GetVector(planes + i);
            EXPECT_NEAR(want[i].normal.x, got.x, 1e-5f) << where << " plane " << i;
            EXPECT_NEAR(want[i].normal.z, got.z, 1e-5f) << where << " plane " << i;
            EXPECT_NEAR(want[i].d, got.w, 1e-5f) << where << " plane " << i;
        }
    };
    // The saved view shifts by 0.5 and the record's view by 3, so the planes tell which of the two
    // was used.
    Matrix4x4f savedProjection, savedView = Translation(0.5f, 0.0f);
    savedProjection.SetOrtho(-1, 1, -1, 1, 0.1f, 10.0f);
    device->SetProjectionMatrix(savedProjection);
    device->SetViewMatrix(savedView);

    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 0.5f, 20.0f);
    RenderingCommandBuffer& buffer = NewBuffer("Matrices");
    // The record holds projection and view, then one flag for each saying whether to set it, then
    // two bytes of padding. The flags are 1 and 0, so the view in the record is ignored.
    StreamWriter(buffer).Command(kRenderCommandSetViewProjectionMatrices)
        .Matrix(projection)
        .Matrix(Translation(3, 0))
        .Put(uint8_t(1))
        .Put(uint8_t(0))
        .Put(uint16_t(0));
    Run(buffer, true);
    // The projection is the record's while the view is still the saved one. The state was kept, so
    // these are the values the command itself left.
    expectPlanes(projection * savedView, "projection alone");
    // The built-in view-projection uses the device's form of the projection, unlike the planes,
    // which are taken from the matrix as it was set.
    EXPECT_TRUE(CompareApproximately(device->GetDeviceProjectionMatrix() * savedView,
                                     device->GetBuiltinParamValues().GetMatrix(kShaderMatViewProj), 1e-5f));

    // The run before kept its projection, so the starting matrices are set again for the second
    // half.
    device->SetProjectionMatrix(savedProjection);
    device->SetViewMatrix(savedView);
    RenderingCommandBuffer& both = NewBuffer("Both");
    StreamWriter(both).Command(kRenderCommandSetViewProjectionMatrices)
        .Matrix(projection)
        .Matrix(Translation(3, 0))
        .Put(uint8_t(1))
        .Put(uint8_t(1))
        .Put(uint16_t(0));
    // Now the state is restored at the end. Planes that still matched the record's matrices would
    // show that the restore put back the matrices alone.
    Run(both);
    expectPlanes(savedProjection * savedView, "restored");
}

TEST_F(CommandBufferTest, TemporaryRenderTexturesAndIdentifiers)
{
    // Creates the pool only when there is none and destroys only what it created, so a pool that
    // belongs to someone else is left alone.
    const bool ownPool = GetTemporaryRenderTexturePool() == nullptr;
    if (ownPool)
        CreateTemporaryRenderTexturePool();
    RenderingCommandBuffer& buffer = NewBuffer("Temps");
    const int32_t tmp = PropertyNameToID("_CommandTemp");
    const int32_t missing = PropertyNameToID("_NotTaken");
    // Without an execution there is no table to look in.
    LogCapture::Clear();
    EXPECT_EQ(nullptr, buffer.FindTempRTPair(tmp));
    EXPECT_TRUE(LogCapture::Contains("CommandBuffer Temps FindTempRTPair _CommandTemp called while command buffer is not setup for "
                                     "execution (m_ActiveTempRTs is NULL)"));

    StreamWriter w(buffer);
    // The same name is taken twice, which adds a second entry to the table and doesn't replace the
    // first.
    for (int i = 0; i < 2; ++i)
    {
        w.Command(kRenderCommandGetTemporaryRT).Put(tmp);
        const int32_t desc[9] = {16, 16, 1, 1, 0, 0, 2, 2, 0}; // 16 x 16 ARGB32, 24-bit depth, 2D
        for (int32_t v : desc)
            w.Put(v);
        // The record ends in a single byte. The padding to 4 is added by the next Command call.
        w.Put(int32_t(0)).Put(uint32_t(0)).Put(uint32_t(0)).Put(int32_t(0)).Put(uint8_t(0));
    }
    // Into the first temporary, cleared blue; a missing one changes nothing.
    w.Command(kRenderCommandSetRenderTarget).Put(uint32_t(0xFFFFFFFFu)).Put(int32_t(0)).Put(tmp).Put(int32_t(0)).Put(int32_t(0)).Put(int32_t(0));
    // Fills the temporary and not the surface the fixture reads, which is why that surface is
    // still black after the run.
    w.Clear(0, 0, 1);
    // The first field is no valid table index, so the target is looked up by name. The name was
    // never taken: the command logs that and leaves the current target alone.
    w.Command(kRenderCommandSetRenderTarget).Put(uint32_t(0xFFFFFFFFu)).Put(int32_t(0)).Put(missing).Put(int32_t(0)).Put(int32_t(0)).Put(int32_t(0));
    w.Command(kRenderCommandReleaseTemporaryRT).Put(missing);
    LogCapture::Clear();
    Run(buffer);
    EXPECT_TRUE(LogCapture::Contains("CommandBuffer: temporary render texture _NotTaken not found while executing Temps (SetRenderTarget)"));
    ASSERT_NE(nullptr, buffer.GetActiveTempRTs());
    ASSERT_EQ(2u, buffer.GetActiveTempRTs()->size());
    // The lookup by name returns the earliest entry when several share it.
    TempRTPair* first = buffer.FindTempRTPair(tmp);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ((*buffer.GetActiveTempRTs())[0].texture, first->texture) << "the first of two pairs";
    ExpectPixel(kBlack, Pixel(16, 16), "the target went back to the surface it had");

    // Identifier type 2 without a camera target: the back buffer, with success.
    Texture* resolved = first->texture;
    // The argument is read and written. It starts as a real texture, so the null found afterwards
    // was stored by the call.
    EXPECT_TRUE(buffer.ResolveTextureIdentifier(2, -1, "test", resolved));
    EXPECT_EQ(nullptr, resolved);
    // Type 0 with name -1 keeps the table's entry.
    Texture* kept = first->texture;
    // Here the call reports success and leaves the texture it was given in place.
    EXPECT_TRUE(buffer.ResolveTextureIdentifier(0, -1, "test", kept));
    EXPECT_EQ(static_cast<Texture*>(first->texture), kept);

    // Gives both textures back, which the handed-out count of 0 confirms. It has to happen before
    // the pool is destroyed.
    buffer.ReleaseFrameResources();
    EXPECT_EQ(nullptr, buffer.GetActiveTempRTs());
    EXPECT_TRUE(buffer.GetOwnTempRTs().empty());
    EXPECT_EQ(0, GetTemporaryRenderTexturePool()->GetHandedOutCount());
    if (ownPool)
        DestroyTemporaryRenderTexturePool();
}

// One 16 x 16 temporary under the name, the buffer's only command.
static void WriteOneTemporary(RenderingCommandBuffer& buffer, int32_t name)
{
    const int32_t desc[9] = {16, 16, 1, 1, 0, 0, 2, 2, 0}; // ARGB32, 24-bit depth, 2D
    StreamWriter w(buffer);
    w.Command(kRenderCommandGetTemporaryRT).Put(name);
    for (int32_t v : desc)
        w.Put(v);
    // No command follows to pad the record, so the last byte is filled up to 4 by hand: 1 + 1 + 2
    // bytes.
    w.Put(int32_t(0)).Put(uint32_t(0)).Put(uint32_t(0)).Put(int32_t(0)).Put(uint8_t(0)).Put(uint8_t(0)).Put(uint16_t(0));
}

// A light's lists copied in the middle of a render (a script changing the
// light) hand the temporaries its buffer took in this render to the fresh
// copy that the render's release reaches; the listed buffer no longer
// holds them, so a later release cannot return them a second time.
TEST_F(CommandBufferTest, CopiedListsHandTheTemporariesToTheCopyTheFrameReleases)
{
    const bool ownPool = GetTemporaryRenderTexturePool() == nullptr;
    if (ownPool)
        CreateTemporaryRenderTexturePool();
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    RenderingCommandBuffer& buffer = NewBuffer("LightTemps");
    WriteOneTemporary(buffer, PropertyNameToID("_LightTemp"));
    EventCommandBufferLists lists(2);
    lists.Add(0, &buffer, 1);
    // The same buffer is listed under two events, so the copying meets it twice. Its one temporary
    // must still be handed over and released just once.
    lists.Add(1, &buffer, 2);
    Run(buffer);
    ASSERT_EQ(1, pool->GetHandedOutCount());
    // Remembered now, because the buffer's own list is empty once the lists have been copied.
    RenderTexture* taken = buffer.GetOwnTempRTs()[0].texture;

    {
        // Copying changes the source as well: the new object keeps the listed buffer, while lists
        // goes on with fresh copies of it.
        EventCommandBufferLists light(lists);
        EXPECT_TRUE(buffer.GetOwnTempRTs().empty());
        // The render's end releases the lists it saw: the fresh copies.
        LogCapture::Clear();
        lists.ReleaseFrameResourcesOfAll();
        EXPECT_EQ(0, pool->GetHandedOutCount());

        // The pool hands the texture out again; the light's own buffer must
        // not give it back under its new holder.
        ASSERT_EQ(taken, AcquireTemporaryRenderTexture(pool, taken->GetDesc()));
        // This reaches the original buffer. Had it still held the texture, the count would fall to
        // 0 although the test has just acquired it.
        light.ReleaseFrameResourcesOfAll();
        EXPECT_EQ(1, pool->GetHandedOutCount());
        EXPECT_FALSE(LogCapture::Contains("Attempting to release RenderTexture"));
        // Returns the test's own acquisition, so that the second half starts from a count of 0.
        ReleaseTemporaryRenderTexture(pool, taken);
    }

    // A buffer whose last list lets go of it before the render's release
    // gives its temporaries back as it goes.
    RenderingCommandBuffer* removed = VELMO_NEW(RenderingCommandBuffer, kMemDefault, kMemDefault);
    // This buffer doesn't come from NewBuffer, because TearDown would release it again after its
    // last reference is gone.
    WriteOneTemporary(*removed, PropertyNameToID("_LightTemp"));
    EventCommandBufferLists camera(1);
    camera.Add(0, removed, 1);
    // Drops the creator's reference. From here the list alone keeps the buffer alive, and the
    // pointer may be used only until ReleaseList.
    removed->Release();
    Run(*removed);
    ASSERT_EQ(1, pool->GetHandedOutCount());
    // Releases the last reference. No frame release has run, so the count can reach 0 only because
    // the buffer returns its texture while being destroyed.
    camera.ReleaseList(0);
    EXPECT_EQ(0, pool->GetHandedOutCount());
    if (ownPool)
        DestroyTemporaryRenderTexturePool();
}

TEST_F(CommandBufferTest, ReferencesAreHeldAndReleasedOnce)
{
    Material* green = ColorMaterial(0, 1, 0);
    RenderingCommandBuffer& buffer = NewBuffer("Refs");
    buffer.GetMaterialIDs().push_back(green->GetInstanceID());
    // One harmless marker is enough. An empty stream would not be set up for execution and would
    // take no material references.
    StreamWriter(buffer).Command(kRenderCommandMarkerA).Put(uint64_t(0));
    Run(buffer);
    // Filled by the execution, in the order of the material ids.
    SharedMaterialData* shared = buffer.GetExecutionMaterials()[0];
    ASSERT_NE(nullptr, shared);
    // This count already includes the reference taken by the execution, which is why held - 1 is
    // expected after the frame release.
    const int32_t held = shared->GetRefCount();
    // A second execution gives back the first one's reference.
    Run(buffer);
    EXPECT_EQ(held, shared->GetRefCount());

    // A copy shares the stream but takes no execution references; fences
    // and snapshots are counted for it.
    GpuFencePool* pool = GetGpuFencePool();
    // The fence is on the stack and not allocated by the pool, so its count must never be brought
    // to zero by a buffer. Both lists that name it are therefore emptied by hand.
    GpuFence fence = {};
    fence.refCount = 1;
    fence.pool = pool;
    buffer.GetFences().push_back(&fence);
    ShaderPropertySheet* snapshot = VELMO_NEW(ShaderPropertySheet, kMemShader, kMemShader);
    buffer.GetPropertySnapshots().push_back(snapshot);
    {
        // Copying adds one reference to each fence and each snapshot, from 1 to 2.
        RenderingCommandBuffer* copy = VELMO_NEW(RenderingCommandBuffer, kMemDefault, kMemDefault, buffer);
        EXPECT_TRUE(copy->GetExecutionMaterials().empty());
        EXPECT_EQ(buffer.GetStream().size(), copy->GetStream().size());
        EXPECT_EQ(2, fence.refCount);
        EXPECT_EQ(2, snapshot->GetRefCount());
        copy->GetFences().clear(); // the test's fence lives on the stack
        // Clearing the list doesn't lower the count, so the copy's share is taken off here and the
        // fence is back at 1.
        __atomic_fetch_sub(&fence.refCount, 1, __ATOMIC_RELAXED);
        copy->Release();
        EXPECT_EQ(1, snapshot->GetRefCount());
    }
    // The frame release keeps the fences the stream names; Clear drops
    // them and keeps the name and the own temporaries.
    buffer.ReleaseFrameResources();
    EXPECT_TRUE(buffer.GetExecutionMaterials().empty());
    EXPECT_EQ(held - 1, shared->GetRefCount());
    EXPECT_EQ(1u, buffer.GetFences().size());
    // Emptied before Clear and before TearDown, which would otherwise release a fence living on
    // this stack.
    buffer.GetFences().clear();
    buffer.Clear();
    EXPECT_TRUE(buffer.GetPropertySnapshots().empty());
    EXPECT_EQ(0u, buffer.GetStream().size());
    EXPECT_EQ("Refs", std::string(buffer.GetName().c_str()));
}

// Follows the reference counts through adding, copying and releasing lists. Each Add takes one
// reference of its own, also when a buffer is listed more than once.
TEST_F(CommandBufferTest, EventListsCountCopyAndRelease)
{
    EventCommandBufferLists lists(3);
    RenderingCommandBuffer& a = NewBuffer("A");
    RenderingCommandBuffer& b = NewBuffer("B");
    RenderingCommandBuffer& c = NewBuffer("C");
    lists.Add(0, &a, 1);
    lists.Add(0, &b, 2);
    lists.Add(2, &c, 4);
    lists.Add(2, &a, 8);
    lists.Add(2, &b, 16);
    // Two buffers under event 0, none under 1 and three under 2. The total counts listings, not
    // different buffers.
    EXPECT_EQ(5, lists.GetTotalCount());
    // One reference from NewBuffer and one for each of its two listings.
    EXPECT_EQ(3, a.GetRefCount());

    // The copy holds the listed buffers; the source gets fresh copies.
    {
        EventCommandBufferLists copy(lists);
        EXPECT_EQ(&a, copy.GetBuffers(0)[0]);
        EXPECT_NE(&a, lists.GetBuffers(0)[0]);
        // A fresh copy is held by the source list alone.
        EXPECT_EQ(1, lists.GetBuffers(0)[0]->GetRefCount());
        EXPECT_STREQ("A", lists.GetBuffers(0)[0]->GetName().c_str());
        // The masks stay in step with the buffers: entry 1 of event 2 is the one added with 8.
        EXPECT_EQ(lists.GetMasks(2)[1], copy.GetMasks(2)[1]);
    }
    // The copy's end released only its references.
    EXPECT_EQ(1, a.GetRefCount());
    lists.ReleaseList(0);
    // Five listings less the two under event 0.
    EXPECT_EQ(3, lists.GetTotalCount());
    EXPECT_TRUE(lists.GetBuffers(0).empty());
}

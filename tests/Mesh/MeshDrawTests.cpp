/*
 * Draws meshes through the GLES device into an offscreen 32 x 32 renderbuffer and reads single
 * pixels back, so index conversion, uploads and vertex layout are judged by what reaches the
 * target. Setup makes a context current, installs a recording device as the global one and links a
 * small program; test bodies then build a mesh, fetch its MeshBuffers and, where pixels matter,
 * bind and draw them. The device subclass notes buffer creations and shared-record releases before
 * forwarding them, which lets a test check their order and reference counts. Without a context the
 * tests are skipped, and teardown finds no device to undo.
 */
#include <cstring>
#include <vector>
#include <gtest/gtest.h>

#include "Platform/EGL/HeadlessGLContext.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/BufferPoolGLES.h"
#include "Runtime/GfxDevice/opengles/GLESDefines.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/VertexDeclarationGLES.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "tests/Mesh/MeshTestSupport.h"
#include "tests/Support/TestObjects.h"

namespace
{
const int kSize = 32;

const char* const kVertexSource = "#version 300 es\n"
                                  "in vec3 position;\n"
                                  "uniform mat4 projection;\n"
                                  "void main() { gl_Position = projection * vec4(position, 1.0); }\n";
const char* const kFragmentSource = "#version 300 es\n"
                                    "precision mediump float;\n"
                                    "uniform vec4 color;\n"
                                    "out vec4 result;\n"
                                    "void main() { result = color; }\n";

// A compile error is a non-fatal expectation, so the shader name is returned either way and the
// caller goes on to link it.
GLuint Compile(GLenum stage, const char* source)
{
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    EXPECT_EQ(ok, GL_TRUE);
    return shader;
}

// The real GLES device, noting how the mesh hands it buffer bytes and the
// shared record.
class RecordingDeviceGLES : public GfxDeviceGLES
{
public:
    using GfxDeviceGLES::GfxDeviceGLES;
    // Notes the call first and then forwards it unchanged, so the mesh still gets a real GL
    // buffer.
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* data, uint32_t flags) override
    {
        uploads.push_back({(int)desc.target, data, flags});
        return GfxDeviceGLES::CreateBuffer(desc, data, flags);
    }
    // The count and the number of uploads are read before the base class runs, so they show the
    // state at hand-over and not what the base call leaves behind.
    void ReleaseSharedMeshData(SharedMeshData* data) override
    {
        released.push_back({data, data->refCount.load(), uploads.size()});
        GfxDeviceGLES::ReleaseSharedMeshData(data);
    }
    struct Upload
    {
        int target;
        // Kept only to compare addresses. A temporary source array may be gone by the time a test
        // looks, so it must not be dereferenced.
        const void* data;
        uint32_t flags;
    };
    struct Release
    {
        SharedMeshData* data;
        int refCount;
        // Size of uploads at the moment of release; it equals the final size only if no buffer was
        // created afterwards.
        size_t uploadsBefore;
    };
    std::vector<Upload> uploads;
    std::vector<Release> released;
};

// A device over a headless context drawing into a 32 x 32 target with a
// program of the test's own: pixel coordinates map onto pixels.
class MeshDrawTest : public MeshTest
{
protected:
    void SetUp() override
    {
        MeshTest::SetUp();
        // Being a function static, the context is created once and shared by the tests in the
        // process. A failed creation is remembered too: the null stays and later tests skip
        // without a retry.
        static HeadlessGLContext* context = CreateHeadlessGLContext(3);
        if (context == nullptr || !MakeHeadlessGLContextCurrent(context))
            GTEST_SKIP() << "no OpenGL ES 3 context can be created on this machine";
        device = VELMO_NEW(RecordingDeviceGLES, kMemGfxDevice, kMemGfxDevice);
        device->Init(kGLContextLevelES30);
        SetGfxDevice(device);
        GfxRasterState noCull = {0, 0, 0.0f, 1, 0, {0, 0}};
        device->SetRasterState(device->CreateRasterState(noCull));

        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        // Colour is the only attachment. Without a depth buffer the depth test cannot reject
        // anything, so the z of the test vertices does not decide visibility between submeshes.
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        glViewport(0, 0, kSize, kSize);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);

        program = glCreateProgram();
        glAttachShader(program, Compile(GL_VERTEX_SHADER, kVertexSource));
        glAttachShader(program, Compile(GL_FRAGMENT_SHADER, kFragmentSource));
        // Must come before the link: a location bound later would take effect only at the next
        // glLinkProgram.
        glBindAttribLocation(program, 0, "position");
        glLinkProgram(program);
        // glUniform calls act on the program in use, so it has to be current before the projection
        // is set below.
        device->GetInterface().UseProgram(program, false);
        // Orthographic: x, y in 0..32 onto the whole target.
        const float projection[16] = {2.0f / kSize, 0, 0, 0, 0, 2.0f / kSize, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
        // The array is column-major, so its last four values are the translation. For x = 16 this
        // gives 16 * 2 / 32 - 1 = 0, the middle of the target; x = 0 gives -1 and x = 32 gives 1.
        glUniformMatrix4fv(glGetUniformLocation(program, "projection"), 1, GL_FALSE, projection);
    }
    // The order matters: objects are destroyed while the device is still installed, and the global
    // pointer is cleared before the device is deleted so nothing can reach it afterwards. When
    // setup was skipped, device is null and only the base teardown runs.
    void TearDown() override
    {
        if (device != nullptr)
        {
            DestroyAllObjects();
            glDeleteFramebuffers(1, &framebuffer);
            glDeleteRenderbuffers(1, &colour);
            glDeleteProgram(program);
            GetMeshVertexFormatManager().Clear();
            SetGfxDevice(nullptr);
            VELMO_DELETE(device, kMemGfxDevice);
        }
        MeshTest::TearDown();
    }

    // Draws one submesh's range as triangles in the colour.
    void DrawSubMesh(Mesh& mesh, int subMesh, bool convertStrips, const float color[4])
    {
        MeshBuffers buffers;
        // A failed ASSERT leaves only this helper, not the calling test, which continues to its
        // own checks.
        ASSERT_TRUE(mesh.GetMeshBuffers(buffers, 1u << kShaderChannelVertex, nullptr, false));
        BindVertexAttributes(*device, 1u << kShaderChannelVertex,
                             static_cast<VertexDeclarationGLES*>(buffers.declaration), buffers.streams, 0,
                             buffers.streamCount, mesh.GetVertexCount());
        const SubMeshDrawRange range = mesh.GetSubMeshDrawRange(subMesh, convertStrips);
        // The draw call below is fixed to triangles, so a range still in strip or quad form must
        // stop here.
        ASSERT_EQ(range.topology, kMeshTopologyTriangles);
        glUniform4fv(glGetUniformLocation(program, "color"), 1, color);
        GLInterfaceGLES& api = device->GetInterface();
        api.BindBuffer(static_cast<BufferGLES*>(buffers.indexBuffer)->GetDataBuffer()->GetName(), kBufferTargetElementArray);
        // firstByte is an offset in bytes, not indices, into the element array buffer, which is
        // why that buffer is bound just before.
        api.DrawElements(kPrimitiveTriangles, range.firstByte, (int)range.indexCount, 0, 1, 2);
    }

    // Packs the bytes as 0xRRGGBBAA, so opaque red is 0xFF0000FF. GL counts rows from the bottom,
    // which matches the projection: vertex (0, 0) lies at pixel (0, 0). The read waits for earlier
    // draws to finish.
    uint32_t Pixel(int x, int y)
    {
        uint8_t rgba[4];
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return (uint32_t)rgba[0] << 24 | (uint32_t)rgba[1] << 16 | (uint32_t)rgba[2] << 8 | rgba[3];
    }

    RecordingDeviceGLES* device = nullptr;
    GLuint framebuffer = 0, colour = 0, program = 0;
};

const float kRed[4] = {1, 0, 0, 1};
const float kGreen[4] = {0, 1, 0, 1};
const uint32_t kRedPixel = 0xFF0000FF, kGreenPixel = 0x00FF00FF, kBlackPixel = 0x000000FF;
} // namespace

// The pixels are picked so that both triangles of both halves are hit. The left diagonal runs from
// (0, 0) to (16, 32): (4, 4) lies below it in the first triangle, (12, 28) above it in the second.
// (20, 4) and (28, 28) do the same on the right.
TEST_F(MeshDrawTest, TwoSubMeshesAndAQuadsSubMeshDraw)
{
    // Left half: a triangle list; right half: a Quads submesh of six indices
    // (the last two ignored), drawn through its converted triangles.
    Mesh* mesh = MakeMesh({0, 0, 0, 16, 0, 0, 16, 32, 0, 0, 32, 0, 16, 0, 0, 32, 0, 0, 32, 32, 0, 16, 32, 0},
                          {{kMeshTopologyTriangles, {0, 1, 2, 0, 2, 3}}, {kMeshTopologyQuads, {4, 5, 6, 7, 4, 5}}});
    DrawSubMesh(*mesh, 0, false, kRed);
    DrawSubMesh(*mesh, 1, false, kGreen);
    // The six are two triangles of three indices from the one whole quad, not the six indices
    // submitted. The conversion happens although convertStrips was false.
    EXPECT_EQ(mesh->GetSubMesh(1).convertedIndexCount, 6u);
    EXPECT_EQ(Pixel(4, 4), kRedPixel);
    EXPECT_EQ(Pixel(12, 28), kRedPixel);
    EXPECT_EQ(Pixel(20, 4), kGreenPixel);
    EXPECT_EQ(Pixel(28, 28), kGreenPixel);
}

// The windows are (0, 1, 2), (1, 2, 2) and (2, 2, 3); the last two repeat an index and are
// dropped, leaving three indices. That triangle covers x + y < 32, so (4, 4) is drawn and (28, 28)
// keeps the clear colour.
TEST_F(MeshDrawTest, StripSubMeshDrawsItsConvertedTriangle)
{
    // (0, 1, 2, 2, 3): only the first window is a triangle.
    Mesh* mesh = MakeMesh({0, 0, 0, 32, 0, 0, 0, 32, 0, 32, 32, 0}, {{kMeshTopologyTriangleStrip, {0, 1, 2, 2, 3}}});
    DrawSubMesh(*mesh, 0, true, kGreen);
    EXPECT_EQ(mesh->GetSubMesh(0).convertedIndexCount, 3u);
    EXPECT_EQ(Pixel(4, 4), kGreenPixel);
    EXPECT_EQ(Pixel(28, 28), kBlackPixel);
}

TEST_F(MeshDrawTest, UploadPassesTheSharedBytesByPointerAndHandsTheRecordToTheDevice)
{
    // A triangle list and a quad: the mesh's own vertices and indices go by
    // pointer; the converted index array is a temporary, so it is copied.
    Mesh* mesh = MakeMesh({0, 0, 0, 32, 0, 0, 0, 32, 0, 32, 32, 0},
                          {{kMeshTopologyTriangles, {0, 1, 2}}, {kMeshTopologyQuads, {0, 1, 3, 2}}});
    Mesh* plain = MakeMesh({0, 0, 0, 32, 0, 0, 0, 32, 0}, {{kMeshTopologyTriangles, {0, 1, 2}}});
    for (Mesh* m : {mesh, plain})
    {
        // Each pass looks only at its own mesh's upload, so the notes of the previous one are
        // dropped.
        device->uploads.clear();
        device->released.clear();
        MeshBuffers buffers;
        ASSERT_TRUE(m->GetMeshBuffers(buffers, 1u << kShaderChannelVertex, nullptr, false));
        MeshSharedData* shared = m->AcquireSharedMeshData();
        const uint8_t* stream = shared->m_VertexData.GetStreamData(0);
        const bool converted = m == mesh;
        // One vertex stream and one index buffer, in that order.
        ASSERT_EQ(device->uploads.size(), 2u);
        EXPECT_EQ(device->uploads[0].data, stream);
        EXPECT_EQ(device->uploads[0].flags, (uint32_t)GfxDevice::kGfxBufferDataByPointer);
        EXPECT_EQ(device->uploads[1].target, kGfxBufferTargetIndex);
        // Checks both cases in one line: the plain mesh must pass the shared index array itself,
        // the converted one must pass some other address.
        EXPECT_EQ(device->uploads[1].data == shared->m_IndexBuffer.data(), !converted);
        EXPECT_EQ(device->uploads[1].flags, converted ? 0u : (uint32_t)GfxDevice::kGfxBufferDataByPointer);
        ASSERT_EQ(device->released.size(), 1u);
        EXPECT_EQ(device->released[0].data, static_cast<SharedMeshData*>(shared));
        EXPECT_EQ(device->released[0].refCount, 2) << "the device's reference, beside the mesh's own";
        EXPECT_EQ(device->released[0].uploadsBefore, 2u) << "after every buffer command";
        shared->Release();
        // With the test's reference from AcquireSharedMeshData given back, one is left, so the
        // device has already dropped the one it was handed.
        EXPECT_EQ(shared->refCount.load(), 1);
    }
}

TEST_F(MeshDrawTest, AbnormalBoundsEmptyTheMesh)
{
    // A NaN in the centre is enough: fetching the buffers then fails, logs once and leaves the
    // mesh with no vertices.
    Mesh* mesh = MakeMesh({0, 0, 0, 32, 0, 0, 0, 32, 0}, {{kMeshTopologyTriangles, {0, 1, 2}}});
    mesh->SetLocalAABB(AABB(Vector3f(NAN, 0, 0), Vector3f(1, 1, 1)));
    MeshBuffers buffers;
    EXPECT_FALSE(mesh->GetMeshBuffers(buffers, 1u << kShaderChannelVertex, nullptr, false));
    EXPECT_EQ(LogCapture::Count("abnormal mesh bounds"), 1);
    EXPECT_EQ(mesh->GetVertexCount(), 0u);
    EXPECT_EQ(Pixel(4, 4), kBlackPixel);
}

TEST_F(MeshDrawTest, UploadTurnsFormatsTheDeviceCannotReadIntoFloats)
{
    Mesh* mesh = MakeMesh({0, 0, 0, 32, 0, 0, 0, 32, 0}, {{kMeshTopologyTriangles, {0, 1, 2}}});
    VertexChannelFormats formats;
    memcpy(formats, GetDefaultChannelFormats(), sizeof(formats));
    formats[kShaderChannelNormal] = VertexChannelFormat{kVertexFormatFloat16, 4};
    VertexStreamMasks streams;
    mesh->GetStreamLayout(streams);
    const uint32_t normal = 1u << kShaderChannelNormal;
    // Lays the three vertices out again with a half-float normal beside the position, keeping the
    // stream layout the mesh already had.
    ASSERT_TRUE(mesh->ResizeVertices(3, 1u | normal, normal, formats, streams));
    uint32_t stride = 0;
    uint8_t* p = mesh->GetWritableVertexData().GetChannelData(kShaderChannelNormal, 0, stride);
    // 0x3C00 is 1.0 as a half float: exponent bits 15, equal to the bias, and an empty mantissa.
    // Four halves make the eight bytes copied per vertex.
    const uint16_t up[4] = {0, 0, 0x3C00, 0x3C00}; // (0, 0, 1, 1)
    for (int v = 0; v < 3; ++v)
        memcpy(p + v * stride, up, 8);

    GraphicsCaps& caps = *GetGraphicsCaps();
    const uint32_t saved = caps.vertexFormatDimensions[kVertexFormatFloat16];
    // A dimension of 0 makes the format count as unreadable for this upload. The caps are global,
    // so they are put back before the first expectation that follows.
    caps.vertexFormatDimensions[kVertexFormatFloat16] = 0;
    mesh->UploadMeshData(false);
    caps.vertexFormatDimensions[kVertexFormatFloat16] = saved;

    const ChannelInfo& info = mesh->GetVertexData().GetChannel(kShaderChannelNormal);
    EXPECT_EQ(info.format, kVertexFormatFloat);
    EXPECT_EQ(info.dimension, 3) << "a converted normal has three components";
    Vector3f normals[3];
    mesh->ExtractNormals(normals);
    // Reading the last vertex also shows that the converted data is stepped with its new stride.
    EXPECT_TRUE(normals[2].x == 0 && normals[2].y == 0 && normals[2].z == 1);
    MeshBuffers buffers;
    EXPECT_TRUE(mesh->GetMeshBuffers(buffers, 1u | normal, nullptr, false));
}

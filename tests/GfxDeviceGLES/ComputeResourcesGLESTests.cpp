// What a compute dispatch reads and writes on the OpenGL ES device at
// context level 3: constant buffers uploaded when their dirty bit is set and
// bound at their binding, and textures written as images, read back as
// pixels.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/BufferPoolGLES.h"
#include "Runtime/GfxDevice/opengles/ComputeProgramGLES.h"
#include "Runtime/GfxDevice/opengles/GLESDefines.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "tests/GfxDeviceGLES/GLESTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
const char* const kScaleSource =
    "#version 310 es\nlayout(local_size_x = 4) in;\n"
    "layout(std140, binding = 2) uniform Params { vec4 scale; uint add; };\n"
    "layout(std430, binding = 0) buffer Out { float values[]; } outBuffer;\n"
    "void main() { uint i = gl_GlobalInvocationID.x; outBuffer.values[i] = scale[i] + float(add); }\n";

const char* const kPaintSource =
    "#version 310 es\nlayout(local_size_x = 4, local_size_y = 4) in;\n"
    "layout(rgba8, binding = 1) writeonly uniform highp image2D Result;\n"
    "layout(std140, binding = 0) uniform Params { vec4 color; };\n"
    "void main() { ivec2 p = ivec2(gl_GlobalInvocationID.xy);\n"
    "  imageStore(Result, p, p.x == p.y ? color : vec4(0.0, 0.0, 1.0, 1.0)); }\n";

// Texel i of the result is the source sampled at u = offsets[i].
const char* const kSampleSource =
    "#version 310 es\nlayout(local_size_x = 4) in;\n"
    "layout(binding = 3) uniform highp sampler2D Source;\n"
    "layout(std430, binding = 1) readonly buffer In { float offsets[]; } inBuffer;\n"
    "layout(rgba8, binding = 2) writeonly uniform highp image2D Result;\n"
    "void main() { int i = int(gl_GlobalInvocationID.x);\n"
    "  imageStore(Result, ivec2(i, 0), textureLod(Source, vec2(inBuffer.offsets[i], 0.5), 0.0)); }\n";

const GraphicsFormat kRGBA8UNorm = 8;
const GraphicsFormat kRGBA8SRGB = 4;

class ComputeResourcesGLES : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_TEST_GL_CONTEXT();
        device = MakeQuietDeviceGLES(kGLContextLevelES31);
        if ((GetGraphicsCaps()->featureFlags & kGfxFeatureCompute) == 0)
            GTEST_SKIP() << "no compute on this context";
    }
    void TearDown() override
    {
        if (device == nullptr)
            return;
        if (program != nullptr)
            device->DestroyComputeProgram(program);
        if (buffer != nullptr)
            device->DeleteBuffer(buffer);
        VELMO_DELETE(device, kMemGfxDevice);
    }
    ComputeProgramHandle Create(const char* source)
    {
        return device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source), std::strlen(source));
    }
    ComputeBufferID MakeOutput(size_t bytes)
    {
        GfxBufferDesc desc;
        desc.size = bytes;
        desc.stride = 4;
        desc.target = kGfxBufferTargetStructured;
        desc.computeID = 900;
        buffer = device->CreateBuffer(desc, nullptr);
        std::vector<uint8_t> zeros(bytes, 0);
        device->SetComputeBufferData(ComputeBufferID(900), zeros.data(), bytes, 0);
        return ComputeBufferID(900);
    }
    std::vector<float> Floats(ComputeBufferID id, size_t count)
    {
        std::vector<float> values(count, -1.0f);
        device->GetComputeBufferData(id, values.data(), count * 4, 0);
        return values;
    }
    std::vector<uint8_t> Pixels(TextureID texture, int width, int height)
    {
        return ReadTexturePixelsGLES(device->GetInterface(), FindTextureGLES((uint32_t)texture.m_ID)->name, width, height);
    }

    GfxDeviceGLES* device = nullptr;
    ComputeProgramHandle program = nullptr;
    GfxBuffer* buffer = nullptr;
};
} // namespace

// Two buffers of one block: the kernel binds the first at 2; the second has
// no binding and is neither uploaded nor bound. A clean buffer keeps its
// last upload even when the block changes.
TEST_F(ComputeResourcesGLES, ConstantBuffersUploadWhenDirtyAndBindAtTheirBinding)
{
    program = Create(kScaleSource);
    ASSERT_NE(nullptr, program);
    const ComputeBufferID output = MakeOutput(16);
    const uint32_t sizes[2] = {32, 16};
    ConstantBufferHandle handles[2] = {};
    device->CreateComputeConstantBuffers(2, sizes, handles);
    ASSERT_NE(nullptr, handles[0]);
    ASSERT_NE(nullptr, handles[1]);
    EXPECT_NE(handles[0], handles[1]);
    ASSERT_NE(nullptr, device->FindComputeConstantBuffer(handles[0]));

    uint8_t block[48] = {};
    const float scale[4] = {1, 2, 3, 4};
    uint32_t add = 10;
    std::memcpy(block, scale, sizeof(scale));
    std::memcpy(block + 16, &add, 4);
    const uint32_t offsets[2] = {0, 32};
    const int bindings[2] = {2, -1};
    const ComputeBufferResource out = {0, -1, ComputeBackendBuffer(output)};
    auto dispatch = [&](uint32_t dirty) {
        device->UpdateComputeConstantBuffers(2, handles, dirty, sizeof(block), block, sizes, offsets, bindings);
        device->UpdateComputeResources(0, nullptr, 0, nullptr, 1, &out, 0, nullptr);
        device->DispatchComputeProgram(program, 1, 1, 1);
        return Floats(output, 4);
    };
    EXPECT_EQ((std::vector<float>{11, 12, 13, 14}), dispatch(3));
    add = 20;
    std::memcpy(block + 16, &add, 4);
    EXPECT_EQ((std::vector<float>{11, 12, 13, 14}), dispatch(2)); // only the unbound buffer is dirty
    EXPECT_EQ((std::vector<float>{21, 22, 23, 24}), dispatch(1));
    EXPECT_TRUE(CheckGLError(device->GetInterface(), "compute constant buffers", "", __LINE__));
    // Data that ends inside a dirty buffer: that buffer keeps its last upload
    // and the device says why.
    {
        LogCapture::Scope capture;
        add = 30;
        std::memcpy(block + 16, &add, 4);
        device->UpdateComputeConstantBuffers(2, handles, 1, 24, block, sizes, offsets, bindings);
        EXPECT_EQ(1, LogCapture::Count("compute constant buffer 0 lies past the 24 bytes of its data"));
    }
    device->UpdateComputeResources(0, nullptr, 0, nullptr, 1, &out, 0, nullptr);
    device->DispatchComputeProgram(program, 1, 1, 1);
    EXPECT_EQ((std::vector<float>{21, 22, 23, 24}), Floats(output, 4));

    device->DestroyComputeConstantBuffers(2, handles);
    EXPECT_EQ(nullptr, handles[0]);
    EXPECT_EQ(nullptr, device->FindComputeConstantBuffer(reinterpret_cast<ConstantBufferHandle>(uintptr_t(1))));
    // Unknown handles are left alone; without compute every handle is none.
    ConstantBufferHandle unknown = reinterpret_cast<ConstantBufferHandle>(uintptr_t(77));
    device->DestroyComputeConstantBuffers(1, &unknown);
    EXPECT_NE(nullptr, unknown);
    GetGraphicsCaps()->featureFlags &= ~kGfxFeatureCompute;
    device->CreateComputeConstantBuffers(2, sizes, handles);
    GetGraphicsCaps()->featureFlags |= kGfxFeatureCompute;
    EXPECT_EQ(nullptr, handles[0]);
    EXPECT_EQ(nullptr, handles[1]);
}

// A texture named in the image list with the texture bit is written by the
// kernel: the diagonal in the colour of the constant buffer, the rest blue.
TEST_F(ComputeResourcesGLES, ImagesInTheResourceListAreWrittenByTheKernel)
{
    program = Create(kPaintSource);
    ASSERT_NE(nullptr, program);
    const TextureID texture = device->CreateTextureID();
    device->UploadTexture2D(texture, 2, nullptr, 0, 4, 4, kRGBA8UNorm, 1, 0, 0);
    const uint32_t size = 16;
    ConstantBufferHandle colour = nullptr;
    device->CreateComputeConstantBuffers(1, &size, &colour);
    const float red[4] = {1, 0, 0, 1};
    const uint32_t offset = 0;
    const int colourBinding = 0;
    device->UpdateComputeConstantBuffers(1, &colour, 1, sizeof(red), reinterpret_cast<const uint8_t*>(red), &size,
                                         &offset, &colourBinding);
    const ComputeRandomWriteResource image = {1, texture.m_ID, 0, 1 | kComputeImageTexture, 0};
    device->UpdateComputeResources(0, nullptr, 0, nullptr, 0, nullptr, 1, &image);
    device->DispatchComputeProgram(program, 1, 1, 1);

    const std::vector<uint8_t> pixels = Pixels(texture, 4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const uint8_t* p = &pixels[(size_t)(y * 4 + x) * 4];
            const bool diagonal = x == y;
            EXPECT_EQ(diagonal ? 255 : 0, p[0]) << x << "," << y;
            EXPECT_EQ(0, p[1]) << x << "," << y;
            EXPECT_EQ(diagonal ? 0 : 255, p[2]) << x << "," << y;
            EXPECT_EQ(255, p[3]) << x << "," << y;
        }
    EXPECT_NE(0u, FindTextureGLES((uint32_t)texture.m_ID)->writeStamp);

    // Bad entries bind nothing: an unknown texture, and an sRGB texture on a
    // context without texture views (images have no sRGB formats).
    TextureID unknown;
    unknown.m_ID = 123456;
    EXPECT_FALSE(device->BindImageTexture(unknown, 1));
    const TextureID srgb = device->CreateTextureID();
    device->UploadTexture2D(srgb, 2, nullptr, 0, 4, 4, kRGBA8SRGB, 1, 0, 0);
    const uint8_t views = GetGraphicsCaps()->gles.hasTextureViews;
    GetGraphicsCaps()->gles.hasTextureViews = 0;
    EXPECT_FALSE(device->BindImageTexture(srgb, 1));
    GetGraphicsCaps()->gles.hasTextureViews = views;
    if (views && device->GetInterface().glTextureView != nullptr)
    {
        // Through a linear view the kernel's bytes land as written.
        ASSERT_TRUE(device->BindImageTexture(srgb, 1));
        device->DispatchComputeProgram(program, 1, 1, 1);
        device->GetInterface().glMemoryBarrier(GL_FRAMEBUFFER_BARRIER_BIT);
        EXPECT_NE(0u, FindTextureGLES((uint32_t)srgb.m_ID)->secondaryName);
    }
    EXPECT_TRUE(CheckGLError(device->GetInterface(), "compute images", "", __LINE__));
    device->DestroyComputeConstantBuffers(1, &colour);
    device->DeleteTexture(texture);
    device->DeleteTexture(srgb);
}

// One dispatch with all four lists: the kernel samples the listed texture
// with that texture's own clamping (not the repeating sampler object a draw
// left on the unit) at offsets from the listed buffer, and writes the
// listed target's mip 1.
TEST_F(ComputeResourcesGLES, ADispatchSamplesItsTextureAtBufferOffsetsIntoItsTargetMip)
{
    program = Create(kSampleSource);
    ASSERT_NE(nullptr, program);
    const TextureID source = device->CreateTextureID();
    const uint8_t texels[8] = {255, 0, 0, 255, 0, 255, 0, 255}; // red, green
    device->UploadTexture2D(source, 2, texels, sizeof(texels), 2, 1, kRGBA8UNorm, 1, 0, 0);
    GfxTextureSamplerSettings clamp = {};
    clamp.wrapU = clamp.wrapV = clamp.wrapW = 1;
    device->SetTextureParams(source, 2, clamp);
    if (GetGraphicsCaps()->gles.hasSamplerObjects)
        device->SetTextureGLES(3, FindTextureGLES((uint32_t)source.m_ID)->name, GL_TEXTURE_2D, 0); // point, repeat

    const TextureID result = device->CreateTextureID();
    const std::vector<uint8_t> zeros((8 * 2 + 4 * 1) * 4, 0); // both mips
    device->UploadTexture2D(result, 2, zeros.data(), (int)zeros.size(), 8, 2, kRGBA8UNorm, 2, 0, 0);
    GfxBufferDesc desc;
    desc.size = 16;
    desc.stride = 4;
    desc.target = kGfxBufferTargetStructured;
    desc.computeID = 901;
    buffer = device->CreateBuffer(desc, nullptr);
    const float offsets[4] = {0.25f, 0.75f, 1.25f, -0.25f};
    device->SetComputeBufferData(ComputeBufferID(901), offsets, sizeof(offsets), 0);

    const ComputeTextureResource textures[1] = {{source.m_ID, 3, 0}};
    const int32_t samplers[1] = {3};
    const ComputeBufferResource buffers[1] = {{1, -1, 901}};
    const ComputeRandomWriteResource targets[1] = {{2, result.m_ID, 1, 2 | kComputeImageTexture, 0}};
    device->SetComputeProgram(program);
    device->UpdateComputeResources(1, textures, 1, samplers, 1, buffers, 1, targets);
    device->DispatchComputeProgram(program, 1, 1, 1);

    const uint32_t name = FindTextureGLES((uint32_t)result.m_ID)->name;
    const std::vector<uint8_t> mip = ReadTexturePixelsGLES(device->GetInterface(), name, 4, 1, 1);
    const bool green[4] = {false, true, true, false};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(green[i] ? 0 : 255, mip[(size_t)i * 4]) << i;
        EXPECT_EQ(green[i] ? 255 : 0, mip[(size_t)i * 4 + 1]) << i;
    }
    const std::vector<uint8_t> top = ReadTexturePixelsGLES(device->GetInterface(), name, 8, 2, 0);
    EXPECT_EQ(std::vector<uint8_t>(top.size(), 0), top); // mip 0 untouched

    // A mip the target lacks binds nothing, and says so.
    {
        LogCapture::Scope capture;
        const ComputeRandomWriteResource beyond = {2, result.m_ID, 2, 2 | kComputeImageTexture, 0};
        device->UpdateComputeResources(0, nullptr, 0, nullptr, 0, nullptr, 1, &beyond);
        EXPECT_EQ(1, LogCapture::Count("GLES: image mip level 2 is outside the texture's 2 levels"));
    }
    EXPECT_TRUE(CheckGLError(device->GetInterface(), "compute four lists", "", __LINE__));
    device->DeleteTexture(source);
    device->DeleteTexture(result);
}

GLboolean s_ImageLayered;
void GL_APIENTRY RecordImageBinding(GLuint, GLuint, GLint, GLboolean layered, GLint, GLenum, GLenum)
{
    s_ImageLayered = layered;
}

// Images of every target with layers (3D slices, array layers, cube faces,
// the faces of every cube of a cube array) are bound whole: a kernel then
// reaches each layer, not only the first.
TEST_F(ComputeResourcesGLES, LayeredImagesAreBoundWithAllTheirLayers)
{
    GLInterfaceGLES& api = device->GetInterface();
    const PFNGLBINDIMAGETEXTUREPROC realBinding = api.glBindImageTexture;
    api.glBindImageTexture = RecordImageBinding;
    const struct
    {
        uint32_t target;
        GLboolean layered;
    } cases[] = {{GL_TEXTURE_2D, GL_FALSE}, {GL_TEXTURE_3D, GL_TRUE}, {GL_TEXTURE_2D_ARRAY, GL_TRUE},
                 {GL_TEXTURE_CUBE_MAP, GL_TRUE}, {GL_TEXTURE_CUBE_MAP_ARRAY, GL_TRUE}};
    const TextureID texture = device->CreateTextureID();
    TextureGLES* record = GetOrCreateTextureGLES((uint32_t)texture.m_ID);
    record->name = 77; // never reaches GL: the binding is recorded
    record->internalFormat = GL_RGBA8;
    for (const auto& c : cases)
    {
        record->target = c.target;
        s_ImageLayered = 2;
        ASSERT_TRUE(device->BindImageTexture(texture, 1));
        EXPECT_EQ(c.layered, s_ImageLayered) << std::hex << c.target;
    }
    api.glBindImageTexture = realBinding;
    RemoveTextureGLES((uint32_t)texture.m_ID);
}

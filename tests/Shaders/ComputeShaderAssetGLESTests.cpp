// Compute shader assets as the data tool stores them, loaded on the OpenGL
// ES device at context level 3: the variant of the current renderer and
// level is made, kernels are found by name, and a kernel paints an image
// with a constant-buffer colour the device reflected the layout of and
// stores a constant-buffer value plus a loose value; damaged stored data is
// refused with a logged error and no shader.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLESDefines.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "tests/GfxDeviceGLES/GLESTestSupport.h"
#include "tests/Support/ToolWrittenFile.h"

namespace
{
int32_t AssetName(const char* name)
{
    static std::vector<std::string> names;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return static_cast<int32_t>(i + 1);
    names.push_back(name);
    return static_cast<int32_t>(names.size());
}

// The stored bytes of the fixture's compute shader, written by the tool.
const dynamic_array<UInt8>& StoredPaintShader()
{
    static dynamic_array<UInt8> bytes;
    static ToolWrittenFile file;
    if (bytes.empty())
    {
        std::string error;
        if (file.Build(VELMO_DATA_TOOL, VELMO_SHADER_FIXTURES "/compute", "computeassets", error))
            file.GetFile()->ReadObjectBytes(8200, bytes);
        else
            ADD_FAILURE() << error;
    }
    return bytes;
}

class ComputeShaderAsset : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_TEST_GL_CONTEXT();
        SetProgramParameterNameResolver(&AssetName);
        device = MakeQuietDeviceGLES(kGLContextLevelES31);
        if ((GetGraphicsCaps()->featureFlags & kGfxFeatureCompute) == 0)
            GTEST_SKIP() << "no compute on this context";
        SetGfxDevice(device);
        SetRealGfxDevice(device);
        ASSERT_FALSE(StoredPaintShader().empty());
    }
    void TearDown() override
    {
        if (device == nullptr)
            return;
        DestroyComputeShader(*device, shader);
        for (GfxBuffer* buffer : buffers)
            device->DeleteBuffer(buffer);
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        VELMO_DELETE(device, kMemGfxDevice);
        SetProgramParameterNameResolver(nullptr);
    }
    std::vector<uint8_t> Pixels(TextureID texture)
    {
        return ReadTexturePixelsGLES(device->GetInterface(), FindTextureGLES((uint32_t)texture.m_ID)->name, 4, 4);
    }
    ComputeBufferID MakeSums()
    {
        GfxBufferDesc desc;
        desc.size = 16;
        desc.stride = 4;
        desc.target = kGfxBufferTargetStructured;
        desc.computeID = 820;
        buffers.push_back(device->CreateBuffer(desc, nullptr));
        const float zeros[4] = {};
        device->SetComputeBufferData(ComputeBufferID(820), zeros, sizeof(zeros), 0);
        return ComputeBufferID(820);
    }

    GfxDeviceGLES* device = nullptr;
    ComputeShader* shader = nullptr;
    std::vector<GfxBuffer*> buffers;
};
} // namespace

TEST_F(ComputeShaderAsset, TheRenderersVariantPaintsWithItsConstantAndLooseValues)
{
    const dynamic_array<UInt8>& stored = StoredPaintShader();
    shader = CreateComputeShaderFromStored(*device, stored.data(), stored.size(), 5);
    ASSERT_NE(nullptr, shader);
    EXPECT_EQ("paint", shader->GetName());
    ASSERT_EQ(3u, shader->GetVariants().size());
    const ComputeShaderPlatformVariant& variant = *shader->GetCurrentVariant();
    EXPECT_EQ(11, variant.renderer);
    EXPECT_EQ(3, variant.level);
    EXPECT_EQ(1, variant.resourcesResolved);
    // The stored buffer had no values: the device's reflection gave them.
    ASSERT_EQ(1u, variant.constantBuffers.size());
    EXPECT_EQ(32, variant.constantBuffers[0].byteSize);
    EXPECT_EQ(2u, variant.constantBuffers[0].params.size());

    ConsoleOutputCapture console;
    const int diagonal = shader->FindKernel("Diagonal");
    const int column = shader->FindKernel("Column");
    EXPECT_EQ(0, diagonal);
    EXPECT_EQ(1, column);
    EXPECT_EQ(-1, shader->FindKernel("Later")); // another level's kernel
    EXPECT_EQ(1, console.Count("has no kernel \"Later\""));
    ASSERT_NE(nullptr, shader->GetThreadGroupSize(diagonal));
    EXPECT_EQ(4, shader->GetThreadGroupSize(diagonal)[0]);
    EXPECT_EQ(4, shader->GetThreadGroupSize(diagonal)[1]);

    const TextureID image = device->CreateTextureID();
    device->UploadTexture2D(image, 2, nullptr, 0, 4, 4, 8, 1, 0, 0);
    const ComputeBufferID sums = MakeSums();
    const float green[4] = {0, 1, 0, 1};
    const float scale = 2.5f, bias = 0.25f;
    EXPECT_TRUE(shader->SetValue(AssetName("color"), sizeof(green), green));
    EXPECT_TRUE(shader->SetValue(AssetName("scale"), 4, &scale));
    EXPECT_TRUE(shader->SetValue(AssetName("bias"), 4, &bias)); // a loose value of both kernels
    for (int kernel : {diagonal, column})
    {
        EXPECT_TRUE(shader->SetTexture(kernel, AssetName("Result"), image, 0));
        EXPECT_TRUE(shader->SetBuffer(kernel, AssetName("Sums"), sums));
    }
    EXPECT_TRUE(shader->Dispatch(diagonal, 1, 1, 1));
    std::vector<uint8_t> pixels = Pixels(image);
    for (int i = 0; i < 16; ++i)
    {
        const bool on = i % 4 == i / 4;
        EXPECT_EQ(on ? 255 : 0, pixels[i * 4 + 1]) << i;
        EXPECT_EQ(on ? 0 : 255, pixels[i * 4 + 2]) << i;
    }
    float stored4[4] = {};
    device->GetComputeBufferData(sums, stored4, sizeof(stored4), 0);
    EXPECT_FLOAT_EQ(2.75f, stored4[0]);

    // The other kernel of the variant, with a colour changed since.
    const float red[4] = {1, 0, 0, 1};
    shader->SetValue(AssetName("color"), sizeof(red), red);
    EXPECT_TRUE(shader->Dispatch(column, 1, 1, 1));
    pixels = Pixels(image);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(i % 4 == 0 ? 255 : 0, pixels[i * 4]) << i;
    EXPECT_EQ(0, console.Count("WARNING"));
    EXPECT_TRUE(CheckGLError(device->GetInterface(), "compute asset", "", __LINE__));
    device->DeleteTexture(image);
}

// Damaged copies of the stored bytes: each is refused with one logged error
// and gives no shader; none is read past its end.
TEST_F(ComputeShaderAsset, DamagedStoredDataGivesNoShader)
{
    const dynamic_array<UInt8>& stored = StoredPaintShader();
    auto damaged = [&](size_t size, size_t at, int32_t value) {
        std::vector<uint8_t> bytes(stored.begin(), stored.begin() + size);
        if (at + 4 <= bytes.size())
            std::memcpy(bytes.data() + at, &value, 4);
        return bytes;
    };
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    const Case cases[] = {
        {"empty", {}, "the data ends inside a number"},
        {"cut inside the name", damaged(10, 0, 1), "does not fit"},
        {"cut half way", damaged(stored.size() / 2, 0, 1), "cannot be read"},
        {"cut by one byte", damaged(stored.size() - 1, 0, 1), "the data ends inside a number"},
        {"another version", damaged(stored.size(), 0, 2), "version 2 is outside 1 to 1"},
        {"huge variant count", damaged(stored.size(), 16, 0x7FFFFFFF), "variant count 2147483647 does not fit"},
        {"negative variant count", damaged(stored.size(), 16, -1), "variant count -1 does not fit"},
        {"huge kernel count", damaged(stored.size(), 28, 100000), "kernel count 100000 does not fit"},
    };
    for (const Case& c : cases)
    {
        ConsoleOutputCapture console;
        ComputeShader* made = CreateComputeShaderFromStored(*device, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(nullptr, made) << c.what;
        DestroyComputeShader(*device, made);
        EXPECT_EQ(1, console.Count("cannot be read")) << c.what;
        EXPECT_EQ(1, console.Count(c.message)) << c.what;
    }

    // Stored data with no variant for this renderer gives a shader whose
    // kernels are not there (logged), not a crash.
    std::vector<uint8_t> metalOnly(stored.begin(), stored.end());
    const int32_t oneVariant = 1;
    std::memcpy(metalOnly.data() + 16, &oneVariant, 4);
    ConsoleOutputCapture console;
    shader = CreateComputeShaderFromStored(*device, metalOnly.data(), metalOnly.size());
    ASSERT_NE(nullptr, shader);
    EXPECT_EQ(1, console.Count("has no kernels for this graphics device"));
    EXPECT_FALSE(shader->Dispatch(0, 1, 1, 1));
    EXPECT_EQ(1, console.Count("Kernel index (0) out of range"));
}

/*
 * Checks which shader program types each kind of device accepts and what creating them returns. A
 * fake device supplies the renderer id that selects the path, and fake GLSL and Metal constructors
 * stand in for real compilation. The fixture narrows the accepted types in the process-wide caps,
 * registers the fakes and puts the former state back afterwards. Each creation test installs its
 * own device before it asks for a program.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "tests/GfxDeviceGLES/GLESTestSupport.h"

namespace
{
// A device that only answers a renderer id (never initialised).
class RendererOnlyDevice : public GfxDeviceGLES
{
public:
    explicit RendererOnlyDevice(int renderer) : GfxDeviceGLES(kMemGfxDevice) { m_Renderer = renderer; }
};

class StagedProgram : public GpuProgram
{
public:
    // Sets the stage directly, so a test can tell from GetStage which path built the program.
    explicit StagedProgram(int stage) { m_Stage = stage; }
};

// Counts constructor calls, which tells a type refused beforehand from a constructor that returned
// null.
int s_GlslCalls = 0;
GpuProgram* FakeGlsl(const uint8_t*, size_t, CreateGpuProgramOutput& output)
{
    ++s_GlslCalls;
    // An arbitrary value that the test looks for in the caller's output.
    output.channelMask = 9;
    return VELMO_NEW(StagedProgram, kMemGfxDevice, kGpuProgramStageVertexFragment);
}

// Gets no output record, unlike the GLSL constructor, so the channel maps have to be copied onto
// the program by the creation code itself.
GpuProgram* FakeMetal(int type, const uint8_t*, size_t)
{
    return VELMO_NEW(StagedProgram, kMemGfxDevice, type == kGpuProgramTypeMetalVertex ? 1 : 2);
}

class GpuProgramCreation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_GlslCalls = 0;
        savedCount = GetGraphicsCaps()->gles.programTypeCount;
        // Caps are shared by the whole process, so the full array is saved and not just the entry
        // that changes below.
        std::memcpy(savedTypes, GetGraphicsCaps()->gles.programTypes, sizeof(savedTypes));
        GetGraphicsCaps()->gles.programTypeCount = 1;
        // Type 4 becomes the single accepted GL type; the expectations for the GL device rest on
        // this.
        GetGraphicsCaps()->gles.programTypes[0] = 4;
        RegisterGlslGpuProgramConstructor(&FakeGlsl);
        RegisterMetalGpuProgramConstructor(&FakeMetal);
        previous = GetRealGfxDeviceUnchecked();
    }
    void TearDown() override
    {
        // The tests install a device from their own stack, so the former pointer has to come back
        // before anything else uses the real device.
        SetRealGfxDevice(previous);
        GetGraphicsCaps()->gles.programTypeCount = savedCount;
        std::memcpy(GetGraphicsCaps()->gles.programTypes, savedTypes, sizeof(savedTypes));
        RegisterGlslGpuProgramConstructor(nullptr);
        RegisterMetalGpuProgramConstructor(nullptr);
    }

    // For calls that are expected to give null: the output is dropped and nothing here destroys a
    // program.
    GpuProgram* Create(int type)
    {
        CreateGpuProgramOutput output;
        return CreateGpuProgramForRenderer(type, "x", 1, output);
    }

    int savedCount = 0;
    int savedTypes[kMaxGLESProgramTypes] = {};
    GfxDevice* previous = nullptr;
};
} // namespace

TEST(GpuProgramBase, StartsUnsetAndSupported)
{
    StagedProgram program(kGpuProgramStageUnset);
    EXPECT_EQ(-1, program.GetStage());
    EXPECT_TRUE(program.IsSupported());
    EXPECT_EQ(kGpuProgramFlavourDefault, program.GetFlavour());
    // The AND of two ints is -1 only if both have all bits set, so one comparison covers both
    // maps.
    for (int i = 0; i < GpuProgram::kChannelMapSize; ++i)
        EXPECT_EQ(-1, program.GetChannelMapA()[i] & program.GetChannelMapB()[i]);
    program.SetNotSupported(true);
    EXPECT_FALSE(program.IsSupported());
}

TEST_F(GpuProgramCreation, NullDeviceAcceptsEveryTypeButCreatesNone)
{
    RendererOnlyDevice device(4);
    SetRealGfxDevice(&device);
    // The list includes the accepted type 4 and values outside the known range, such as 26 and -3.
    // None of them may reach the GLSL constructor.
    for (int type : {0, 1, 4, 8, 13, 23, 24, 25, 26, -3})
    {
        EXPECT_FALSE(IsGpuProgramTypeUnsupported(type)) << type;
        EXPECT_EQ(nullptr, Create(type)) << type;
    }
    EXPECT_EQ(0, s_GlslCalls);
}

TEST_F(GpuProgramCreation, GLDeviceBuildsOnlyAcceptedGLTypes)
{
    RendererOnlyDevice device(11);
    SetRealGfxDevice(&device);
    ConsoleOutputCapture capture;

    CreateGpuProgramOutput output;
    GpuProgram* program = CreateGpuProgramForRenderer(4, "x", 1, output);
    ASSERT_NE(nullptr, program);
    EXPECT_EQ(9, output.channelMask);
    device.DestroyGpuProgram(program);
    EXPECT_FALSE(IsGpuProgramTypeUnsupported(4));

    struct Case
    {
        int type;
        bool unsupported;
    };
    // Known types that are not in the accepted list. They are refused without a console message.
    const Case quiet[] = {{8, true}, {2, true}, {23, true}, {24, true}, {15, true}, {1, true}, {25, true}};
    for (const Case& c : quiet)
    {
        EXPECT_EQ(c.unsupported, IsGpuProgramTypeUnsupported(c.type)) << c.type;
        EXPECT_EQ(nullptr, Create(c.type)) << c.type;
    }
    // Still the one call from the successful creation above, so no refused type got as far as the
    // constructor.
    EXPECT_EQ(1, s_GlslCalls);
    EXPECT_EQ(0, capture.Count("unrecognised"));

    // Unknown types pass the check, so that creation reports them.
    for (int type : {0, 26})
    {
        EXPECT_FALSE(IsGpuProgramTypeUnsupported(type));
        EXPECT_EQ(nullptr, Create(type));
    }
    // One message for each of the two Create calls; the check before them logs nothing.
    EXPECT_EQ(2, capture.Count("GpuProgram creation error: shader program type is unrecognised. You might have a "
                               "precompiled shader asset from an old Velmo version."));
}

TEST_F(GpuProgramCreation, MetalDeviceBuildsStagesAndCopiesChannelMaps)
{
    RendererOnlyDevice device(16);
    SetRealGfxDevice(&device);
    // Type 4 is still in the caps list, but a Metal renderer refuses it.
    EXPECT_TRUE(IsGpuProgramTypeUnsupported(4));
    EXPECT_FALSE(IsGpuProgramTypeUnsupported(23));
    for (int type : {23, 24})
    {
        CreateGpuProgramOutput output;
        // One slot is set in each map, at different indices, so swapped maps would show. Slots
        // left alone must read -1 on the program.
        output.channelMapA[3] = 5;
        output.channelMapB[0] = 2;
        GpuProgram* program = CreateGpuProgramForRenderer(type, "x", 1, output);
        ASSERT_NE(nullptr, program);
        EXPECT_EQ(type == 23 ? 1 : 2, program->GetStage());
        EXPECT_EQ(5, program->GetChannelMapA()[3]);
        EXPECT_EQ(2, program->GetChannelMapB()[0]);
        EXPECT_EQ(-1, program->GetChannelMapA()[0]);
        device.DestroyGpuProgram(program);
    }
    EXPECT_EQ(nullptr, Create(4));
}

// The device's single-pass stereo block over an implementation that records
// what it is asked to do.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/SinglePassStereo.h"
#include "Runtime/Logging/LogAssert.h"
#include "tests/GfxDeviceThreaded/LoggingGfxDevice.h"

namespace single_pass_stereo_tests
{

namespace
{
// While this is null, Capture drops what it is given. A test points it at a vector of its own and
// must set it back to null before that vector goes out of scope.
std::vector<std::string>* s_Console = nullptr;

bool Capture(int, const char* format, va_list args)
{
    // vsnprintf writes at most 511 characters and a terminator here, so a longer message is cut
    // short and does not overrun the buffer.
    char line[512];
    std::vsnprintf(line, sizeof(line), format, args);
    if (s_Console != nullptr)
        s_Console->push_back(line);
    return true;
}

// Counts lines, not occurrences: a line that holds the text twice still adds one.
int CountLines(const std::vector<std::string>& lines, const char* text)
{
    int n = 0;
    for (const std::string& line : lines)
        n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
}

// Turns the calls it receives into text, in order, so that a test can compare a whole sequence at
// once. Rectangles are reduced to their x and matrices to element (0, 0) cut to an int, so test
// values must differ in just those places.
class RecordingStereoImpl : public ISinglePassStereoImpl
{
public:
    void SetViewport(const RectInt& r) override { Add("viewport " + std::to_string(r.x)); }
    void EnableScissor() override { Add("scissor on"); }
    void SetScissorRect(const RectInt& r) override { Add("scissor " + std::to_string(r.x)); }
    void SelectEye(int eye, bool afterSwitch) override
    {
        Add("eye " + std::to_string(eye) + (afterSwitch ? " switched" : ""));
    }
    // The index and the size are kept; the initial contents are not, so a test has to check those
    // through GetBuffer.
    void CreateConstantBuffer(int buffer, int32_t, uint32_t size, const void*) override
    {
        Add("create " + std::to_string(buffer) + " " + std::to_string(size));
    }
    void UpdateConstantBuffer(int buffer, const void*) override { Add("buffer " + std::to_string(buffer)); }
    void UpdateConstantBufferMatrix(int buffer, uint32_t offset, const Matrix4x4f& m) override
    {
        Add("matrix " + std::to_string(buffer) + " " + std::to_string(offset) + " " + std::to_string(int(m.Get(0, 0))));
    }
    void UpdateConstantBufferVector(int buffer, uint32_t offset, const Vector4f& v) override
    {
        Add("vector " + std::to_string(buffer) + " " + std::to_string(offset) + " " + std::to_string(int(v.x)));
    }
    void DrawBuffers(const StereoDrawArguments&, bool instanced) override
    {
        Add(std::string("draw") + (instanced ? " instanced" : ""));
    }
    void Add(const std::string& line) { calls.push_back(line); }

    std::vector<std::string> calls;
};

struct StereoRig
{
    // Members are initialised in the order they are declared, not the order written here, so
    // device has to stay declared above stereo, which is taken from it.
    StereoRig() : device(VELMO_NEW(LoggingGfxDevice, kMemGfxDevice)), stereo(device->GetSinglePassStereoSupport())
    {
        stereo.Initialize(&impl, device);
        // Eye 0 gets viewport x 100 and eye 1 gets 101; the scissors use 200 and 201. A recorded
        // "viewport 101" therefore names the right eye without further lookup.
        for (int eye = 0; eye < 2; ++eye)
            stereo.SetStereoVector(eye, RectInt(100 + eye, 0, 8, 8));
        const RectInt scissors[2] = {RectInt(200, 0, 4, 4), RectInt(201, 0, 4, 4)};
        stereo.SetStereoVectorPair(scissors);
        // Drops what the setup itself recorded, so the sequences compared in the tests begin with
        // their own calls.
        impl.calls.clear();
    }
    // The body runs before the members are destroyed, so impl is still alive while the device that
    // was given its address goes away.
    ~StereoRig() { VELMO_DELETE(device, kMemGfxDevice); }

    RecordingStereoImpl impl;
    LoggingGfxDevice* device;
    SinglePassStereoSupport& stereo;
    StereoDrawArguments draw = {};
};

// The factor sits in element (0, 0), the one the recorder prints. The product of two such matrices
// has the product of their factors there, which lets a test predict a view-projection.
Matrix4x4f Scaled(float s)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 0) = s;
    return m;
}

TEST(SinglePassStereo, InitialisationCreatesBothBuffersAndLeavesMonoState)
{
    RecordingStereoImpl impl;
    LoggingGfxDevice* device = VELMO_NEW(LoggingGfxDevice, kMemGfxDevice);
    SinglePassStereoSupport& stereo = device->GetSinglePassStereoSupport();
    stereo.Initialize(&impl, device);
    EXPECT_EQ((std::vector<std::string>{"create 0 1088", "create 1 1088"}), impl.calls);
    // Eye 2 is the mono value, the same one that comes back when double-wide is left. The
    // active-eye mask starts at 3, which is bit 1 for the left eye plus bit 2 for the right.
    EXPECT_EQ(2, stereo.GetCurrentEye());
    EXPECT_EQ(3, device->GetStereoActiveEye());
    EXPECT_EQ(0.5f, stereo.GetBuffer(1).scaleOffset[1].z);
    EXPECT_EQ(1.0f, stereo.GetBuffer(0).scaleOffset[1].x);
    // Each eye's matrices start as identity.
    for (int eye = 0; eye < 2; ++eye)
        for (int index : {0, 1, 3, 4, 5, 16, 17})
        {
            Matrix4x4f m;
            ASSERT_TRUE(stereo.GetStereoMatrix(eye, index, m));
            Matrix4x4f identity;
            identity.SetIdentity();
            // Compares bytes, which is stricter than comparing floats: a negative zero would fail.
            EXPECT_EQ(0, std::memcmp(&identity, &m, sizeof(m))) << eye << " " << index;
        }
    VELMO_DELETE(device, kMemGfxDevice);
}

TEST(SinglePassStereo, DoubleWideDrawsBothEyesAndTheNextSubmissionStartsWithTheOther)
{
    StereoRig rig;
    // The mode is set on the device, not on the stereo block, and moves the current eye from 2 to
    // 0.
    rig.device->SetSinglePassStereo(1);
    EXPECT_EQ(0, rig.stereo.GetCurrentEye());
    rig.impl.calls.clear();
    rig.stereo.Draw(rig.draw);
    rig.stereo.Draw(rig.draw);
    // The first submission draws eye 0, switches and draws eye 1. Eye 1 is then current, so the
    // second draws it first and switches back to 0. Two submissions thus cost two switches, where
    // a fixed left-right order would cost three.
    EXPECT_EQ((std::vector<std::string>{"draw", "viewport 101", "eye 1 switched", "draw", "draw", "viewport 100",
                                        "eye 0 switched", "draw"}),
              rig.impl.calls);

    // One eye only: one draw per submission.
    rig.impl.calls.clear();
    // Mask 1 leaves the left eye, which is already current after the two submissions, so no
    // viewport or eye call comes before the draw.
    rig.device->SetStereoActiveEye(1);
    rig.stereo.Draw(rig.draw);
    EXPECT_EQ((std::vector<std::string>{"draw"}), rig.impl.calls);
    // Leaving double-wide restores the mono viewport.
    rig.impl.calls.clear();
    rig.device->SetSinglePassStereo(0);
    EXPECT_EQ(2, rig.stereo.GetCurrentEye());
    // The rig gave viewports to eyes 0 and 1 but none to eye 2, so the number of calls is checked
    // and not the x.
    EXPECT_EQ(1u, rig.impl.calls.size());
}

// A plug-in that answers the double-wide query: both eyes in one draw.
TEST(SinglePassStereo, DoubleWideDrawsOnceWhenAPluginAnswersTheQuery)
{
    // Static because the hook below is a lambda without captures and can reach no local of the
    // test. It outlives a run, hence the clear.
    static std::vector<std::pair<int, int>> s_Asked;
    s_Asked.clear();
    const GfxDeviceStartupHooks saved = GetGfxDeviceStartupHooks();
    GfxDeviceStartupHooks hooks = saved;
    hooks.queryRenderPlugins = [](int32_t id, int32_t mode) {
        s_Asked.push_back({id, mode});
        return true;
    };
    SetGfxDeviceStartupHooks(hooks);
    {
        // The inner scope destroys the rig while the test's hooks are still installed; the saved
        // ones return after that.
        StereoRig rig;
        rig.device->SetSinglePassStereo(1);
        rig.impl.calls.clear();
        rig.stereo.Draw(rig.draw);
        EXPECT_EQ((std::vector<std::string>{"draw"}), rig.impl.calls);
        EXPECT_EQ(0, rig.stereo.GetCurrentEye());
        // The exact list shows that one submission asks once, and that neither the setup nor the
        // mode change asked.
        EXPECT_EQ((std::vector<std::pair<int, int>>{{8, 1}}), s_Asked);
        // With one eye masked the plug-in is not asked: that eye alone.
        rig.impl.calls.clear();
        rig.device->SetStereoActiveEye(2);
        rig.stereo.Draw(rig.draw);
        // The plug-in's draw left eye 0 current, so mask 2 needs a switch to eye 1 before its
        // single draw.
        EXPECT_EQ((std::vector<std::string>{"viewport 101", "eye 1 switched", "draw"}), rig.impl.calls);
        EXPECT_EQ(1u, s_Asked.size());
    }
    SetGfxDeviceStartupHooks(saved);
}

TEST(SinglePassStereo, InstancedWithTheLeftEyeOnlyZeroesTheRightEyeDuringTheDraw)
{
    StereoRig rig;
    rig.stereo.SetStereoMatrix(1, 0, Scaled(7)); // the right eye's projection
    rig.stereo.SetStereoMatrix(1, 1, Scaled(1)); // and view: its view-projection
    rig.device->SetSinglePassStereo(2);
    rig.device->SetStereoActiveEye(1);
    rig.impl.calls.clear();
    rig.stereo.BeforeDraw();
    rig.stereo.Draw(rig.draw);
    rig.stereo.AfterDraw();
    // Offset 64 is the right eye's projection and 448 its view-projection. Both are zeroed ahead
    // of the draw and come back afterwards as 7 and 7 * 1 = 7; without that second pair, later
    // draws would still find zeros. The draw itself is not instanced.
    EXPECT_EQ((std::vector<std::string>{"matrix 1 64 0", "matrix 1 448 0", "eye 0", "draw", "matrix 1 64 7",
                                        "matrix 1 448 7"}),
              rig.impl.calls);
    // Holds even though the mask names the left eye alone.
    EXPECT_TRUE(rig.stereo.InstancedDrawCoversBothEyes());

    // Both eyes: the instanced flag reaches the draw.
    rig.impl.calls.clear();
    rig.device->SetStereoActiveEye(3);
    rig.stereo.BeforeDraw();
    rig.stereo.Draw(rig.draw);
    // With both eyes active no matrix is touched before the draw.
    EXPECT_EQ((std::vector<std::string>{"eye 0", "draw instanced"}), rig.impl.calls);
}

TEST(SinglePassStereo, MatricesGoToTheirEyeAndBuffer)
{
    StereoRig rig;
    std::vector<std::string> console;
    s_Console = &console;
    const ConsoleHook previous = GetConsoleHook();
    SetConsoleHook(&Capture);

    // Eye 2 writes buffer 0's eye-0 entries only.
    rig.stereo.SetStereoMatrix(2, 1, Scaled(3));
    // rfind with position 0 can match at the start only, so this is a prefix test.
    for (const std::string& call : rig.impl.calls)
        EXPECT_EQ(0u, call.rfind("matrix 0 ", 0)) << call;
    EXPECT_EQ(3.0f, rig.stereo.GetBuffer(0).view[0].Get(0, 0));
    // Buffer 1's view is still zero although GetStereoMatrix reports identity after
    // initialisation: the starting identities are not written into this copy.
    EXPECT_EQ(0.0f, rig.stereo.GetBuffer(1).view[0].Get(0, 0));

    // The camera position comes from the camera-to-world matrix's last column.
    rig.impl.calls.clear();
    Matrix4x4f cameraToWorld;
    cameraToWorld.SetIdentity();
    cameraToWorld.Get(0, 3) = 5;
    rig.stereo.SetStereoMatrix(1, 5, cameraToWorld);
    // The matrix line shows 1, the identity's element (0, 0); the vector line shows the 5 placed
    // in row 0 of the last column.
    EXPECT_EQ((std::vector<std::string>{"matrix 1 960 1", "vector 1 1040 5"}), rig.impl.calls);

    // Unsupported indices are logged and change nothing.
    Matrix4x4f out = Scaled(9);
    // The 9 put into the output beforehand shows that a refused read leaves it alone.
    EXPECT_FALSE(rig.stereo.GetStereoMatrix(0, 2, out));
    EXPECT_EQ(9.0f, out.Get(0, 0));
    rig.impl.calls.clear();
    rig.stereo.SetStereoMatrix(0, 2, Scaled(4));
    EXPECT_TRUE(rig.impl.calls.empty());
    EXPECT_EQ(1, CountLines(console, "Trying to get an unsupported stereo matrix."));
    EXPECT_EQ(1, CountLines(console, "Trying to set an unsupported stereo matrix."));
    EXPECT_EQ(1, CountLines(console, "Invalid param to SetStereoMatrix()"));
    // The hook goes back first, then the pointer is cleared, as console is a local of this test.
    SetConsoleHook(previous);
    s_Console = nullptr;

    // Save and restore bring buffer 1 back and upload it whole.
    rig.stereo.SaveStereoMatrices();
    rig.stereo.SetStereoMatrix(0, 4, Scaled(6));
    rig.impl.calls.clear();
    rig.stereo.RestoreStereoMatrices();
    // A restore is one whole-buffer upload, not a call per matrix. The zero below is what the slot
    // held at the save, before the 6 was written, and the saved copy is used up by the restore.
    EXPECT_EQ((std::vector<std::string>{"buffer 1"}), rig.impl.calls);
    EXPECT_EQ(0.0f, rig.stereo.GetBuffer(1).worldToCamera[0].Get(0, 0));
    EXPECT_FALSE(rig.stereo.HasSavedCopy());
}

// Mirroring through eye 2 fills the slot the call names for both eyes; the
// views stay as they were.
TEST(SinglePassStereo, MirroredEyeTwoFillsTheNamedSlotOfBothEyes)
{
    StereoRig rig;
    rig.stereo.SetStereoMatrix(0, 1, Scaled(2));
    rig.stereo.SetStereoMatrix(1, 1, Scaled(2));
    // Switched on after both views hold 2. Without mirroring, a write to eye 2 goes to buffer 0,
    // as the test above shows.
    rig.stereo.SetStereoMatrixMirroring(true);
    rig.stereo.SetStereoMatrix(2, 4, Scaled(8));
    for (int eye = 0; eye < 2; ++eye)
    {
        Matrix4x4f m;
        ASSERT_TRUE(rig.stereo.GetStereoMatrix(eye, 4, m));
        EXPECT_EQ(8.0f, m.Get(0, 0)) << eye;
        ASSERT_TRUE(rig.stereo.GetStereoMatrix(eye, 1, m));
        EXPECT_EQ(2.0f, m.Get(0, 0)) << eye;
    }

    // A mirrored projection renews both eyes' view-projections.
    rig.stereo.SetStereoMatrix(2, 0, Scaled(3));
    for (int eye = 0; eye < 2; ++eye)
    {
        Matrix4x4f projection, viewProjection;
        ASSERT_TRUE(rig.stereo.GetStereoMatrix(eye, 0, projection));
        ASSERT_TRUE(rig.stereo.GetStereoMatrix(eye, 3, viewProjection));
        EXPECT_EQ(3.0f, projection.Get(0, 0)) << eye;
        // The new projection's 3 times the view's 2 set at the start gives 6, so a view-projection
        // left over from before would show here.
        EXPECT_EQ(6.0f, viewProjection.Get(0, 0)) << eye;
    }

    // The device's view setter mirrors into both eyes' views.
    rig.device->SetViewMatrix(Scaled(5));
    for (int eye = 0; eye < 2; ++eye)
        EXPECT_EQ(5.0f, rig.device->GetStereoMatrix(eye, 1).Get(0, 0)) << eye;
}
} // namespace

}  // namespace single_pass_stereo_tests

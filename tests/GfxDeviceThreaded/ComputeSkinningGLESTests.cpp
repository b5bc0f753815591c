// GPU skinning on the OpenGL ES device headless: the compute-shader skinned
// vertices read back equal what the CPU skinning kernels make of the same
// vertices, weights and bones, and the records of skin matrices are the
// device's to wait for and release, directly and through the threaded
// client with and without its worker thread.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "Platform/EGL/HeadlessGLContext.h"
#include "Runtime/Persistent/SerializedFile.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/GfxDevice/ComputeSkinning.h"
#include "Runtime/GfxDevice/GPUSkinningRequest.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/BatchTransforms.h"
#include "Runtime/Math/Matrix4x4.h"
#include "tests/GfxDeviceThreaded/ComputeRigGLES.h"

namespace compute_skinning_gles_tests
{

using namespace computerig;

namespace
{
// Counts calls of the fetcher, including those that return null, so tests can tell a cached shader
// from a repeated request.
int s_Fetches = 0;
bool s_ShaderPresent = true;
// The shader made by the latest fetch. The test side owns it and must destroy it with the device
// that made it, after skinning has been told to forget it.
BuiltinComputeShader* s_Shader = nullptr;

// The skinning shader's record as velmo-data stored it in the built-in
// resources of the sample bundle (local id 17000, no registered class).
const dynamic_array<UInt8>& StoredSkinningRecord()
{
    // Filled on the first successful load and shared by later tests. If loading fails it stays
    // empty, and the next call tries again.
    static dynamic_array<UInt8> bytes;
    if (bytes.empty())
    {
        std::ifstream in(VELMO_BUILTIN_RESOURCES, std::ios::binary);
        // Static because the reader below is given a bare pointer into these bytes; they have to
        // outlive the file that reads through it.
        static const std::vector<uint8_t> whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SerializedFile* file = VELMO_NEW(SerializedFile, kMemSerialization, kMemSerialization);
        CacheReaderBase* store = VELMO_NEW(MemoryCacheReader, kMemSerialization, whole.data(), whole.size());
        if (file->InitializeReadFromStore(store, nullptr, kSerializedFileBuiltinResourcesOption) == kSerializedFileLoadSuccess)
        {
            const ObjectEntry* entry = file->FindObject(17000);
            EXPECT_TRUE(entry != nullptr && file->GetTypes()[entry->typeIndex].storedClassID == -1);
            EXPECT_TRUE(file->ReadObjectBytes(17000, bytes));
        }
        file->Release();
    }
    return bytes;
}

// Installed as the source of built-in compute shaders. It creates the shader on the calling device
// and remembers it in s_Shader, so a second successful fetch without a destroy in between would
// lose the first pointer.
BuiltinComputeShader* FetchForTest(GfxDevice& device, const char* name)
{
    ++s_Fetches;
    EXPECT_STREQ("internalskinning.compute", name);
    if (!s_ShaderPresent)
        return nullptr;
    const dynamic_array<UInt8>& record = StoredSkinningRecord();
    s_Shader = CreateBuiltinComputeShader(device, record.data(), record.size());
    return s_Shader;
}

struct SkinCase
{
    // Bones per vertex: 1, 2 or 4.
    int bones;
    int kind; // 0 position, 1 + normal, 2 + normal and tangent
    int vertexCount;
};

// Owns a device, the buffers made through it and the fetcher installation. Tests may return early
// on a failed assertion, so cleanup sits in TearDown.
class ComputeSkinningGLES : public ::testing::TestWithParam<SkinCase>
{
protected:
    void SetUp() override
    {
        if (TestContext() == nullptr || !MakeHeadlessGLContextCurrent(TestContext()))
            GTEST_SKIP() << "no OpenGL ES 3 context";
        // Messages printed while the device starts are swallowed. The earlier hook goes back
        // straight afterwards, so later messages are reported normally.
        const ConsoleHook previous = GetConsoleHook();
        SetConsoleHook(&Quiet);
        device = VELMO_NEW(GfxDeviceGLES, kMemGfxDevice, kMemGfxDevice);
        device->Init(kGLContextLevelES31);
        SetConsoleHook(previous);
        // Skipping here leaves a live device behind, which TearDown still deletes.
        if ((GetGraphicsCaps()->featureFlags & kGfxFeatureCompute) == 0)
            GTEST_SKIP() << "no compute on this context";
        s_Fetches = 0;
        s_ShaderPresent = true;
        SetBuiltinComputeShaderFetcher(&FetchForTest);
    }
    void TearDown() override
    {
        // These two calls come before the null check because they reset process-wide state.
        // Forgetting must also precede the destroy below, or skinning would keep a pointer to a
        // freed shader.
        SetBuiltinComputeShaderFetcher(nullptr);
        ForgetBuiltinSkinningComputeShader();
        if (device == nullptr)
            return;
        DestroyBuiltinComputeShader(*device, s_Shader);
        s_Shader = nullptr;
        for (GfxBuffer* buffer : buffers)
            device->DeleteBuffer(buffer);
        VELMO_DELETE(device, kMemGfxDevice);
    }

    // Null data creates the buffer without uploading anything. Each buffer takes a fresh ID
    // because uploads and readbacks find it by that number.
    GfxBuffer* MakeBuffer(const void* data, size_t bytes)
    {
        GfxBufferDesc desc;
        desc.size = bytes;
        // The stride is one 32-bit word whatever the vertex layout; buffers here are filled and
        // read as plain words.
        desc.stride = 4;
        desc.target = kGfxBufferTargetStructured | kGfxBufferTargetVertex;
        desc.computeID = nextID++;
        GfxBuffer* buffer = device->CreateBuffer(desc, nullptr);
        buffers.push_back(buffer);
        if (data != nullptr)
            device->SetComputeBufferData(ComputeBufferID(desc.computeID), data, bytes, 0);
        return buffer;
    }
    std::vector<float> Read(GfxBuffer* buffer)
    {
        std::vector<float> out(buffer->GetSize() / 4);
        device->GetComputeBufferData(ComputeBufferID(buffer->GetDesc().computeID), out.data(), buffer->GetSize(), 0);
        return out;
    }

    GfxDeviceGLES* device = nullptr;
    std::vector<GfxBuffer*> buffers;
    uint32_t nextID = 700;
};

// Builds a rotation about z with a translation, stored column by column. Bone 2, for example,
// turns by 0.9 radians and moves by (2, 1, -1). The result depends only on the index, so tests can
// call it again to get the expected values.
Matrix4x4f Bone(int i)
{
    Matrix4x4f m;
    m.SetIdentity();
    const float angle = 0.3f * static_cast<float>(i + 1);
    m.m_Data[0] = std::cos(angle);
    m.m_Data[1] = std::sin(angle);
    m.m_Data[4] = -std::sin(angle);
    m.m_Data[5] = std::cos(angle);
    m.m_Data[12] = static_cast<float>(i);
    m.m_Data[13] = 0.5f * static_cast<float>(i);
    m.m_Data[14] = -1.0f;
    return m;
}

// Vertices, weights and bones of a case, skinned on the CPU and on the GPU.
struct SkinFixture
{
    std::vector<float> vertices;
    // Raw 32-bit words. With one bone a vertex has a single index; otherwise it has all its
    // weights as float bits, followed by as many indices. Two bones take 4 words, four bones take
    // 8.
    std::vector<uint32_t> skin;
    std::vector<Matrix4x4f> bones;
    std::vector<float> expected;
};

SkinFixture MakeFixture(const SkinCase& c)
{
    // Position is 3 floats, a normal adds 3 and a tangent adds 4.
    const int floats = c.kind == 0 ? 3 : c.kind == 1 ? 6 : 10;
    SkinFixture f;
    for (int b = 0; b < 5; ++b)
        f.bones.push_back(Bone(b));
    for (int v = 0; v < c.vertexCount; ++v)
    {
        // Spreads the vertices on a grid eight wide so that neighbours differ. Vertex 9 gets x =
        // 0.25 and y = 0.5, and its z is 1 - 0.25 = 0.75.
        const float x = static_cast<float>(v % 8) * 0.25f, y = static_cast<float>(v / 8) * 0.5f;
        // Holds position, a unit normal and a tangent with its fourth component; only the first
        // floats the layout needs are copied.
        const float vertex[10] = {x, y, 1.0f - x, 0.0f, 0.6f, 0.8f, 1.0f, 0.0f, 0.0f, -1.0f};
        f.vertices.insert(f.vertices.end(), vertex, vertex + floats);
        if (c.bones == 1)
        {
            f.skin.push_back(static_cast<uint32_t>(v % 5));
            continue;
        }
        // The weights add up to 1 for two bones, and so do the four values set below.
        float weights[4] = {0.7f, 0.3f, 0.0f, 0.0f};
        if (c.bones == 4)
        {
            weights[0] = 0.4f, weights[1] = 0.3f, weights[2] = 0.2f, weights[3] = 0.1f;
        }
        for (int i = 0; i < c.bones; ++i)
        {
            uint32_t bits;
            // Copies the bit pattern, not the number, so that weights and integer indices can
            // share one vector.
            std::memcpy(&bits, &weights[i], 4);
            f.skin.push_back(bits);
        }
        // Indices wrap around the five bones: vertex 4 with two bones uses bones 4 and 0.
        for (int i = 0; i < c.bones; ++i)
            f.skin.push_back(static_cast<uint32_t>((v + i) % 5));
    }
    // Sized before the kernel runs, because the kernel writes through a raw pointer and cannot
    // grow the vector.
    f.expected.resize(f.vertices.size());
    // Rows follow the bone count and columns the kind. A row for 1, 2 or 4 bones is picked below,
    // and kind indexes the column directly.
    SkinVerticesFunc kernels[3][3] = {
        {&SkinVertices1BonePosition, &SkinVertices1BonePositionNormal, &SkinVertices1BonePositionNormalTangent},
        {&SkinVertices2BonesPosition, &SkinVertices2BonesPositionNormal, &SkinVertices2BonesPositionNormalTangent},
        {&SkinVertices4BonesPosition, &SkinVertices4BonesPositionNormal, &SkinVertices4BonesPositionNormalTangent}};
    const int row = c.bones == 1 ? 0 : c.bones == 2 ? 1 : 2;
    const uint8_t* in = reinterpret_cast<const uint8_t*>(f.vertices.data());
    // The second and third arguments are the start and end of the source in bytes; the vertex
    // count follows from that range.
    kernels[row][c.kind](f.bones.data(), in, in + f.vertices.size() * 4, f.skin.data(),
                         reinterpret_cast<uint8_t*>(f.expected.data()));
    return f;
}

// Kinds build on each other, so kind 2 includes the normal as well as the tangent.
uint32_t MaskOf(int kind)
{
    return kGPUSkinPosition | (kind >= 1 ? kGPUSkinNormal : 0u) | (kind == 2 ? kGPUSkinTangent : 0u);
}
} // namespace

TEST_P(ComputeSkinningGLES, SkinnedVerticesMatchCPUSkinning)
{
    const SkinCase c = GetParam();
    const SkinFixture f = MakeFixture(c);
    GfxBuffer* source = MakeBuffer(f.vertices.data(), f.vertices.size() * 4);
    GfxBuffer* skin = MakeBuffer(f.skin.data(), f.skin.size() * 4);
    // A bone matrix is 16 floats, hence 64 bytes.
    GfxBuffer* pose = MakeBuffer(f.bones.data(), f.bones.size() * 64);
    // One vertex more than skinned: it must stay as it was.
    std::vector<float> zeros(f.vertices.size() + 10, -7.0f);
    // The ten spare floats hold a whole vertex of the widest layout. The value -7 is a marker to
    // detect writes past the requested count.
    GfxBuffer* destination = MakeBuffer(zeros.data(), zeros.size() * 4);

    ASSERT_TRUE(SkinWithComputeShader(*device, source, skin, pose, destination, c.vertexCount, c.bones, MaskOf(c.kind)));
    const std::vector<float> out = Read(destination);
    // A small tolerance is allowed because CPU and GPU may round differently. The untouched tail
    // below is compared exactly, since no arithmetic should reach it.
    for (size_t i = 0; i < f.expected.size(); ++i)
        ASSERT_NEAR(f.expected[i], out[i], 1e-4f) << "float " << i;
    for (size_t i = f.expected.size(); i < out.size(); ++i)
        ASSERT_EQ(-7.0f, out[i]) << "past the last vertex, float " << i;
}

// The counts sit around the group size of 64: 30 is less than one group, 64 fills one, 65 spills
// one vertex into a second, and 130 needs a third.
INSTANTIATE_TEST_SUITE_P(KernelsByBonesAndChannels, ComputeSkinningGLES,
                         ::testing::Values(SkinCase{1, 0, 65}, SkinCase{1, 1, 64}, SkinCase{1, 2, 30},
                                           SkinCase{2, 0, 64}, SkinCase{2, 1, 65}, SkinCase{2, 2, 65},
                                           SkinCase{4, 0, 130}, SkinCase{4, 1, 65}, SkinCase{4, 2, 65}));

TEST(ComputeSkinning, KernelIndexAndGroupCount)
{
    // The index is 0, 4 or 8 for 1, 2 or 4 bones, plus 1 for a normal and 2 for a tangent. Two
    // bones with a tangent give 4 + 2 = 6; four bones with a normal give 8 + 1 = 9.
    EXPECT_EQ(0, ComputeSkinningKernelIndex(1, kGPUSkinPosition));
    EXPECT_EQ(3, ComputeSkinningKernelIndex(1, kGPUSkinPosition | kGPUSkinNormal | kGPUSkinTangent));
    EXPECT_EQ(4, ComputeSkinningKernelIndex(2, kGPUSkinPosition));
    EXPECT_EQ(6, ComputeSkinningKernelIndex(2, kGPUSkinPosition | kGPUSkinTangent));
    EXPECT_EQ(9, ComputeSkinningKernelIndex(4, kGPUSkinPosition | kGPUSkinNormal));
    // The group count is the vertex count divided by 64, rounded up.
    EXPECT_EQ(1, ComputeSkinningGroupCount(64));
    EXPECT_EQ(2, ComputeSkinningGroupCount(65));
}

// A separate class gives the unparameterised tests a suite name of their own while reusing the
// device setup. They must not call GetParam, which has a value only in parameterised tests.
class ComputeSkinningMasks : public ComputeSkinningGLES
{
};

TEST_F(ComputeSkinningMasks, ColourMaskSkinsNothingAndAMissingShaderIsAskedForAgain)
{
    const SkinFixture f = MakeFixture(SkinCase{2, 1, 65});
    GfxBuffer* source = MakeBuffer(f.vertices.data(), f.vertices.size() * 4);
    GfxBuffer* skin = MakeBuffer(f.skin.data(), f.skin.size() * 4);
    GfxBuffer* pose = MakeBuffer(f.bones.data(), f.bones.size() * 64);
    std::vector<float> untouched(f.vertices.size(), -7.0f);
    GfxBuffer* destination = MakeBuffer(untouched.data(), untouched.size() * 4);
    const uint32_t mask = kGPUSkinPosition | kGPUSkinNormal;

    s_ShaderPresent = false;
    EXPECT_FALSE(SkinWithComputeShader(*device, source, skin, pose, destination, 65, 2, mask));
    // The second failure must fetch again: a missing shader is not remembered as missing.
    EXPECT_FALSE(SkinWithComputeShader(*device, source, skin, pose, destination, 65, 2, mask));
    EXPECT_EQ(2, s_Fetches);
    EXPECT_EQ(untouched, Read(destination));

    s_ShaderPresent = true;
    // Bit 2 is outside the channels the kernels handle, so the call is refused even though the
    // shader is now available.
    EXPECT_FALSE(SkinWithComputeShader(*device, source, skin, pose, destination, 65, 2, mask | (1u << 2)));
    EXPECT_EQ(untouched, Read(destination));
    EXPECT_TRUE(SkinWithComputeShader(*device, source, skin, pose, destination, 65, 2, mask));
    EXPECT_EQ(3, s_Fetches); // fetched once, then kept
    // Float 64 * 6 is the x of the last of 65 vertices, the one that falls into the second group.
    EXPECT_NEAR(f.expected[64 * 6], Read(destination)[64 * 6], 1e-4f);
}

namespace
{
int s_Errors = 0;
// Counts each message whatever its kind, since the first argument is ignored.
bool CountErrors(int, const char*, va_list)
{
    ++s_Errors;
    return true;
}

// Copies the bytes out because an offset within the record need not be aligned for an int.
int32_t IntAt(const dynamic_array<UInt8>& bytes, size_t at)
{
    int32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}
void SetIntAt(dynamic_array<UInt8>& bytes, size_t at, int32_t v) { std::memcpy(bytes.data() + at, &v, 4); }
} // namespace

// Records cut short, for another device, with a kernel that does not
// compile or with fewer kernels than the index rule needs give no shader
// (logged) and skin nothing; nothing is read past the record.
TEST_F(ComputeSkinningMasks, BrokenStoredRecordsGiveNoShader)
{
    const dynamic_array<UInt8>& good = StoredSkinningRecord();
    // Guarantees that the fixed cut lengths below really are shorter than the record.
    ASSERT_GT(good.size(), 64u);
    const ConsoleHook previous = GetConsoleHook();
    SetConsoleHook(&CountErrors);
    // Lengths 0 and 3 end before the first int is complete, 4 leaves the name's length without the
    // name, and the last loses a single byte.
    for (size_t cut : {size_t(0), size_t(3), size_t(4), size_t(23), good.size() / 2, good.size() - 1})
    {
        s_Errors = 0;
        // A copy of exactly the cut length, so a read past it is caught.
        std::vector<uint8_t> shortRecord(good.data(), good.data() + cut);
        EXPECT_EQ(nullptr, CreateBuiltinComputeShader(*device, shortRecord.data(), shortRecord.size())) << cut;
        EXPECT_EQ(1, s_Errors) << cut;
    }
    // The name is stored as a length and then its bytes, padded to a multiple of 4. A 5-byte name
    // would take 8, putting the variant at 4 + 8 + 4 = 16.
    const size_t variant = 4 + ((IntAt(good, 0) + 3) & ~3) + 4; // after the name and the variant count
    ASSERT_EQ(11, IntAt(good, variant));
    dynamic_array<UInt8> otherDevice(good);
    SetIntAt(otherDevice, variant, 16);
    dynamic_array<UInt8> hugeCount(good);
    // The kernel count is the third int of the variant. The largest positive int claims far more
    // kernels than the record can hold, so the reader must stop at the record's end.
    SetIntAt(hugeCount, variant + 8, 0x7fffffff);
    dynamic_array<UInt8> notCompiling(good);
    // Steps over the variant's three ints, the first kernel's name length and padded name, then
    // the program's length, to reach the first character of its source.
    const size_t firstProgram = variant + 12 + 4 + ((IntAt(good, variant + 12) + 3) & ~3) + 4;
    // Confirms the offset arithmetic: the shader source is expected to open with a # directive.
    // The @ put in its place is not a legal GLSL character, so compilation fails.
    ASSERT_EQ('#', notCompiling[firstProgram]);
    notCompiling[firstProgram] = '@';
    for (const dynamic_array<UInt8>* bad : {&otherDevice, &hugeCount, &notCompiling})
    {
        s_Errors = 0;
        EXPECT_EQ(nullptr, CreateBuiltinComputeShader(*device, bad->data(), bad->size()));
        // At least one message, not exactly one, because a failed compile may log more than a
        // single line.
        EXPECT_LE(1, s_Errors);
    }

    // Eleven kernels read fine, but skinning refuses the shader and asks again.
    dynamic_array<UInt8> eleven(good);
    // The highest index the rule gives is 8 + 3 = 11, for four bones with normal and tangent, so
    // twelve kernels are needed and eleven are one short.
    SetIntAt(eleven, variant + 8, 11);
    BuiltinComputeShader* made = CreateBuiltinComputeShader(*device, eleven.data(), eleven.size());
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(11u, made->kernels.size());
    // This shader was created directly and is not held in s_Shader, so TearDown would not free it.
    DestroyBuiltinComputeShader(*device, made);
    SetConsoleHook(previous);
}


// The kernels' programs, buffers, value and dispatch all travel as compute
// commands: every mode reads back the same skinned vertices.
TEST(ComputeSkinningModes, SixtyFiveVerticesSkinTheSameInEveryMode)
{
    if (TestContext() == nullptr)
        GTEST_SKIP() << "no OpenGL ES 3 context";
    const SkinCase c = {2, 1, 65};
    const SkinFixture f = MakeFixture(c);
    // Results are kept until all three devices are gone, then compared with each other and with
    // the CPU.
    std::vector<float> results[3];
    for (int mode = kDirect; mode <= kThreaded; ++mode)
    {
        ComputeRig rig(static_cast<Mode>(mode));
        if (!rig.supported)
            GTEST_SKIP() << "no compute on this context";
        // This test does not use the fixture, so it has to set the flag itself; an earlier test
        // may have left it false.
        s_ShaderPresent = true;
        SetBuiltinComputeShaderFetcher(&FetchForTest);
        GfxBuffer* source = rig.MakeBuffer(f.vertices.data(), f.vertices.size() * 4, 801);
        GfxBuffer* skin = rig.MakeBuffer(f.skin.data(), f.skin.size() * 4, 802);
        GfxBuffer* pose = rig.MakeBuffer(f.bones.data(), f.bones.size() * 64, 803);
        std::vector<float> untouched(f.vertices.size(), -7.0f);
        GfxBuffer* destination = rig.MakeBuffer(untouched.data(), untouched.size() * 4, 804);
        EXPECT_TRUE(SkinWithComputeShader(*rig.device, source, skin, pose, destination, c.vertexCount, c.bones,
                                          MaskOf(c.kind)));
        results[mode].assign(f.vertices.size(), 0.0f);
        rig.device->GetComputeBufferData(ComputeBufferID(804), results[mode].data(), results[mode].size() * 4, 0);
        // The shader belongs to this iteration's device. It is forgotten and destroyed while that
        // device exists, so that the next mode fetches its own.
        SetBuiltinComputeShaderFetcher(nullptr);
        ForgetBuiltinSkinningComputeShader();
        DestroyBuiltinComputeShader(*rig.device, s_Shader);
        s_Shader = nullptr;
        rig.DeleteBuffers();
        rig.device->FinishRendering();
    }
    for (size_t i = 0; i < f.expected.size(); ++i)
        ASSERT_NEAR(f.expected[i], results[kDirect][i], 1e-4f) << "float " << i;
    // The modes run the same program on the same input, so they are compared exactly, without a
    // tolerance.
    EXPECT_EQ(results[kDirect], results[kPassThrough]);
    EXPECT_EQ(results[kDirect], results[kThreaded]);
}

namespace
{
// The bone matrices of a job record: written late by a job, freed by the
// record's release (so a second release is a double free).
struct SlowPalette
{
    Matrix4x4f* matrices = nullptr;
    int count = 0;
    // Atomic because the release may run on the device's worker thread while the test thread reads
    // the count.
    std::atomic<int> releases{0};
};
void WritePaletteSlowly(void* user)
{
    SlowPalette* palette = static_cast<SlowPalette*>(user);
    // The delay makes a missing wait visible: a device that uploads at once would send the
    // identity matrices the test put there.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    for (int i = 0; i < palette->count; ++i)
        palette->matrices[i] = Bone(i);
}
void ReleasePalette(void* owner)
{
    SlowPalette* palette = static_cast<SlowPalette*>(owner);
    delete[] palette->matrices;
    // Null tells the test that the matrices are already freed, so it does not delete them again.
    palette->matrices = nullptr;
    ++palette->releases;
}
} // namespace

// Skin matrices computed by a job: the device waits for the job before it
// writes 64 bytes a bone into the buffer, then lets go of the record once,
// directly and behind the client on either thread.
TEST(ComputeSkinningModes, SkinMatricesFromAJobArriveWhenItIsDoneAndTheRecordIsReleasedOnce)
{
    if (TestContext() == nullptr)
        GTEST_SKIP() << "no OpenGL ES 3 context";
    CreateJobQueue("Test Jobs", "Worker Thread", 1);
    const int bones = 5;
    for (int mode = kDirect; mode <= kThreaded; ++mode)
    {
        ComputeRig rig(static_cast<Mode>(mode));
        // Leaves the loop instead of skipping, because a skip returns from the test and the job
        // system would not be shut down below.
        if (!rig.supported)
            break;
        // Room for one matrix more than there are bones, filled with -3, to detect an upload that
        // runs too far.
        const std::vector<float> stale((bones + 1) * 16, -3.0f);
        GfxBuffer* pose = rig.MakeBuffer(stale.data(), stale.size() * 4, 810);
        SlowPalette palette;
        palette.count = bones;
        palette.matrices = new Matrix4x4f[bones];
        // Placeholder values that differ from each final matrix: Bone sets element 14 to -1, while
        // identity has 0 there.
        for (int i = 0; i < bones; ++i)
            palette.matrices[i].SetIdentity();
        SkinningJobRecord job;
        ScheduleJob(job.fence, &WritePaletteSlowly, &palette, kJobFlagImmediate);
        job.boneMatrices = palette.matrices;
        job.boneCount = bones;
        job.owner = &palette;
        job.release = &ReleasePalette;
        // The job record and the palette both live on this stack frame, so the device must be
        // finished with them before the iteration ends.
        rig.device->UploadSkinMatricesFromJob(pose, &job);

        std::vector<float> out(stale.size(), 0.0f);
        rig.device->GetComputeBufferData(ComputeBufferID(810), out.data(), out.size() * 4, 0);
        int wrong = 0, overwritten = 0;
        // Exact comparison is right here: the floats are copied and read back, with no arithmetic
        // on the way.
        for (int i = 0; i < bones; ++i)
            for (int e = 0; e < 16; ++e)
                wrong += Bone(i).m_Data[e] != out[static_cast<size_t>(i * 16 + e)];
        for (int e = 0; e < 16; ++e)
            overwritten += out[static_cast<size_t>(bones * 16 + e)] != -3.0f;
        EXPECT_EQ(0, wrong) << "mode " << mode << ": floats not the job's final matrices";
        EXPECT_EQ(0, overwritten) << "mode " << mode << ": floats past the last bone";
        // The readback above comes after the upload in the device's order of work, so the release
        // must have happened by now, on the worker thread too.
        EXPECT_EQ(1, palette.releases.load()) << "mode " << mode;
        rig.DeleteBuffers();
        rig.device->FinishRendering();
        // A device that never waited leaves the job running on the palette.
        WaitForJobFence(job.fence);
        if (palette.matrices != nullptr)
            delete[] palette.matrices; // never released: the failure above, not a leak for the next test
    }
    ShutdownJobSystemThreads();
    CleanupJobSystem();
}

namespace
{
// A stand-in for the renderers' skinning record, as the device sees it
// through the installed reader and release; freed by its release.
struct PoseRecord
{
    Matrix4x4f matrices[3];
    // Points to a counter outside the record, because the count is read after the record has been
    // deleted.
    std::atomic<int>* releases;
};
// The device passes the record through without knowing its layout; casting back is valid only
// because these tests install records made by MakePoseRecord.
bool ReadPoseRecord(const SkinningRecord& record, GPUSkinningRequest& request)
{
    const PoseRecord& pose = reinterpret_cast<const PoseRecord&>(record);
    request.pose = pose.matrices;
    request.boneCount = 3;
    request.bonesPerVertex = 1;
    return true;
}
void ReleasePoseRecord(const SkinningRecord* record)
{
    PoseRecord* pose = reinterpret_cast<PoseRecord*>(const_cast<SkinningRecord*>(record));
    // Counted before the delete, since the counter is reached through the record.
    ++*pose->releases;
    delete pose;
}
// Returns a heap record that the caller does not free; the installed release function deletes it.
const SkinningRecord* MakePoseRecord(std::atomic<int>& releases)
{
    PoseRecord* pose = new PoseRecord;
    for (int i = 0; i < 3; ++i)
        pose->matrices[i] = Bone(i);
    pose->releases = &releases;
    return reinterpret_cast<const SkinningRecord*>(pose);
}
} // namespace

// The caller hands a pose record over with one reference: the device drops
// it once it has uploaded the pose (on the worker, after the caller went
// on), or at once when there is no pose buffer to upload into.
TEST(ComputeSkinningModes, APoseRecordIsReleasedByTheDeviceOnceUploaded)
{
    if (TestContext() == nullptr)
        GTEST_SKIP() << "no OpenGL ES 3 context";
    // The reader and release are process-wide, so the previous pair is kept and put back after the
    // loop.
    const GPUSkinningRecordReader reader = GetGPUSkinningRecordReader();
    const GPUSkinningRecordRelease release = GetGPUSkinningRecordRelease();
    SetGPUSkinningRecordReader(&ReadPoseRecord);
    SetGPUSkinningRecordRelease(&ReleasePoseRecord);
    for (int mode = kDirect; mode <= kThreaded; ++mode)
    {
        ComputeRig rig(static_cast<Mode>(mode));
        GraphicsCaps* caps = GetGraphicsCaps();
        const uint8_t savedTF = caps->hasGPUSkinningTF;
        // Set after the rig has initialised its device, so that a pose buffer can be expected
        // whatever the context reports. The old value returns at the end of each iteration.
        caps->hasGPUSkinningTF = 1;
        GPUSkinPoseBuffer* pose = rig.device->CreateGPUSkinPoseBuffer();
        ASSERT_NE(nullptr, pose);
        // Separate counters show which of the two records was released, or released twice.
        std::atomic<int> uploaded{0}, unused{0};
        rig.device->UpdateSkinPoseBuffer(pose, MakePoseRecord(uploaded));
        rig.device->UpdateSkinPoseBuffer(nullptr, MakePoseRecord(unused));
        // In threaded mode the uploads may still be queued, so the counts are meaningful only
        // after this call. It also ends the use of the counters, which go out of scope before the
        // rig does.
        rig.device->FinishRendering();
        EXPECT_EQ(1, uploaded.load()) << "mode " << mode;
        EXPECT_EQ(1, unused.load()) << "mode " << mode;
        rig.device->DeleteGPUSkinPoseBuffer(pose);
        rig.device->FinishRendering();
        caps->hasGPUSkinningTF = savedTF;
    }
    SetGPUSkinningRecordReader(reader);
    SetGPUSkinningRecordRelease(release);
}

}  // namespace compute_skinning_gles_tests

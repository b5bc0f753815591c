/*
 * Skins a few vertices on a GLES device through transform feedback, reads the output buffers back
 * and compares them with positions, normals and tangents blended on the CPU. The fixture creates
 * the device, tracks the buffers and poses the tests make, and restores the shared caps
 * afterwards. Tests edit those caps before uploading a pose, because the upload chooses between
 * uniforms, a uniform buffer and a texture for the bone matrices. SkinOnGPU then queues a request,
 * and its last argument decides whether the queue is drawn at once. Further tests cover bone count
 * limits, texture reuse, grouping by program and rejected requests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GPUSkinningRequest.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/BufferPoolGLES.h"
#include "Runtime/GfxDevice/opengles/GLESDefines.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinningGLES.h"
#include "Runtime/Math/Matrix4x4.h"
#include "tests/GfxDeviceGLES/GLESTestSupport.h"

namespace
{
// Kept at namespace scope because the hook is a plain function pointer and cannot carry state.
// s_UseProgram must hold the real entry point before the hook is installed, or the first forwarded
// call would go through null.
int s_UseProgramCalls = 0;
PFNGLUSEPROGRAMPROC s_UseProgram = nullptr;
void GL_APIENTRY CountUseProgram(GLuint program)
{
    ++s_UseProgramCalls;
    s_UseProgram(program);
}

// Bone b moves by (b + 1) along x and 10 (b + 1) along y, and turns a
// quarter around z for odd bones.
Matrix4x4f BoneMatrix(int b)
{
    Matrix4x4f m(Matrix4x4f::kIdentity);
    if (b % 2 == 1)
    {
        // With the rotation in the upper 3x3 and the shift in column 3, a point is turned first
        // and moved second: (x, y) becomes (-y, x), then the offset is added.
        m.Get(0, 0) = 0.0f;
        m.Get(0, 1) = -1.0f;
        m.Get(1, 0) = 1.0f;
        m.Get(1, 1) = 0.0f;
    }
    m.Get(0, 3) = static_cast<float>(b + 1);
    m.Get(1, 3) = 10.0f * static_cast<float>(b + 1);
    return m;
}

// Writes three floats and does no divide by w. Pass w = 1 for points and w = 0 for directions,
// which drops the translation column. out must not overlap v, since out[0] is stored before the
// later rows read v[0].
void Transform(const Matrix4x4f& m, const float* v, float w, float* out)
{
    for (int r = 0; r < 3; ++r)
        out[r] = m.Get(r, 0) * v[0] + m.Get(r, 1) * v[1] + m.Get(r, 2) * v[2] + m.Get(r, 3) * w;
}

class TransformFeedbackSkinningGLES : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_TEST_GL_CONTEXT();
        device = MakeQuietDeviceGLES(kGLContextLevelES30);
        caps = GetGraphicsCaps();
        // Copied after the device exists and before any test edits, so TearDown can put back the
        // shared caps that later tests also read.
        saved = *caps;
        caps->hasGPUSkinningTF = 1;
        GLInterfaceGLES& api = device->GetInterface();
        s_UseProgram = api.glUseProgram;
        // Only calls made through the device's function table are counted; the fixture's own
        // direct gl calls bypass it.
        api.glUseProgram = &CountUseProgram;
        s_UseProgramCalls = 0;
        // Draws need a complete framebuffer even with rasterisation off; a
        // surfaceless context has none of its own.
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 1, 1);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    }
    void TearDown() override
    {
        // gtest runs TearDown even when SetUp stopped early, in which case there is no device and
        // nothing else to undo.
        if (device == nullptr)
            return;
        // Poses and buffers are released through the device, so this has to come before the device
        // is deleted.
        for (GPUSkinPoseBuffer* pose : poses)
            device->DeleteGPUSkinPoseBuffer(pose);
        for (GfxBuffer* buffer : buffers)
            device->DeleteBuffer(buffer);
        device->GetInterface().glUseProgram = s_UseProgram;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &colour);
        VELMO_DELETE(device, kMemGfxDevice);
        *caps = saved;
    }

    // The fixture owns the result and deletes it in TearDown. Null data only reserves size bytes,
    // as done for the skinning outputs.
    GfxBuffer* MakeBuffer(const void* data, size_t size)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.target = kGfxBufferTargetVertex;
        buffers.push_back(device->CreateBuffer(desc, data));
        return buffers.back();
    }
    // Fills the pose with BoneMatrix(0) to BoneMatrix(boneCount - 1). The pose is recorded before
    // the upload, so it is freed even if a later assertion ends the test.
    GPUSkinPoseBuffer* MakePose(int boneCount)
    {
        GPUSkinPoseBuffer* pose = device->CreateGPUSkinPoseBuffer();
        poses.push_back(pose);
        std::vector<Matrix4x4f> matrices;
        for (int b = 0; b < boneCount; ++b)
            matrices.push_back(BoneMatrix(b));
        device->UploadSkinPose(pose, matrices.data(), boneCount);
        return pose;
    }
    std::vector<float> ReadBack(GfxBuffer* buffer, size_t floats)
    {
        DataBufferGLES* data = static_cast<BufferGLES*>(buffer)->GetDataBuffer();
        // The filler is far from any expected result, so a failed map shows up as wrong values
        // instead of passing by chance.
        std::vector<float> values(floats, -999.0f);
        const void* mapped = data->Map(0, floats * 4, GL_MAP_READ_BIT);
        if (mapped != nullptr)
            std::memcpy(values.data(), mapped, floats * 4);
        data->Unmap();
        return values;
    }

    GfxDeviceGLES* device = nullptr;
    GraphicsCaps* caps = nullptr;
    GraphicsCaps saved;
    GLuint framebuffer = 0;
    GLuint colour = 0;
    std::vector<GfxBuffer*> buffers;
    std::vector<GPUSkinPoseBuffer*> poses;
};

// Vertex inputs of the skinning cases: three vertices, each with a normal
// and a tangent.
const float kVertices[3][10] = {
    {1, 2, 3, 0, 0, 1, 1, 0, 0, -1},
    {-1, 0.5f, 0, 0, 1, 0, 0, 1, 0, 1},
    {0, 0, -2, 1, 0, 0, 0, 0, 1, -1},
};

// One parameter set. The method is both the expected outcome and the switch for the caps the test
// sets up. The name becomes part of the gtest name, so it must be unique and use only letters,
// digits and underscores.
struct SkinCase
{
    const char* name;
    int method;        // expected method kind
    int bonesPerVertex;
    uint32_t channels;
    int boneCount;
};

class TransformFeedbackSkinningCases : public TransformFeedbackSkinningGLES, public ::testing::WithParamInterface<SkinCase>
{
};

TEST_P(TransformFeedbackSkinningCases, SkinsThroughTransformFeedback)
{
    const SkinCase& c = GetParam();
    if (c.method == kTFMethodUniformBuffer)
    {
        // 40 components are 10 vectors, and (40 / 4 - 10) / 3 = 0 bones, so plain uniforms are
        // ruled out and the uniform buffer flag decides between the other two methods.
        caps->gles.maxVertexUniformComponents = 40;
        caps->gles.hasUniformBuffers = 1;
    }
    else if (c.method == kTFMethodTexture)
    {
        caps->gles.maxVertexUniformComponents = 40;
        caps->gles.hasUniformBuffers = 0;
    }
    const bool normal = (c.channels & kGPUSkinNormal) != 0;
    const bool tangent = (c.channels & kGPUSkinTangent) != 0;
    // Floats per vertex, packed without gaps as position, normal, tangent: 3, 6, 7 or 10. The
    // output uses the same layout.
    const int inFloats = 3 + (normal ? 3 : 0) + (tangent ? 4 : 0);
    std::vector<float> source;
    for (const float* v : kVertices)
    {
        source.insert(source.end(), v, v + 3);
        if (normal)
            source.insert(source.end(), v + 3, v + 6);
        if (tangent)
            source.insert(source.end(), v + 6, v + 10);
    }
    // Bones per vertex: weights first, then indices (4 bytes each).
    const uint32_t indices[3][4] = {{3, 1, 0, 2}, {c.boneCount - 1u, 2, 1, 0}, {0, 5, 4, 1}};
    const float weights[3][4] = {{0.5f, 0.5f, 0, 0}, {0.25f, 0.75f, 0, 0}, {0.1f, 0.2f, 0.3f, 0.4f}};
    std::vector<uint8_t> bones;
    auto push = [&bones](const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        bones.insert(bones.end(), b, b + n);
    };
    for (int v = 0; v < 3; ++v)
    {
        // A single bone is stored as a bare 4-byte index with an implied weight of 1. Two bones
        // take 16 bytes per vertex and four take 32.
        if (c.bonesPerVertex == 1)
            push(&indices[v][0], 4);
        else
        {
            push(weights[v], 4 * c.bonesPerVertex);
            push(indices[v], 4 * c.bonesPerVertex);
        }
    }
    GfxBuffer* src = MakeBuffer(source.data(), source.size() * 4);
    GfxBuffer* boneData = MakeBuffer(bones.data(), bones.size());
    const int outFloats = inFloats;
    GfxBuffer* out = MakeBuffer(nullptr, 3 * outFloats * 4);
    GPUSkinPoseBuffer* pose = MakePose(c.boneCount);
    ASSERT_NE(nullptr, pose);
    // Checked first, since a pose that fell back to another method could still give correct
    // numbers and hide that the intended path never ran.
    ASSERT_EQ(c.method, static_cast<TransformFeedbackSkinPoseBuffer*>(pose)->GetMethod()->GetKind());

    ConsoleOutputCapture console;
    device->SkinOnGPU(VertexStreamSource{src, static_cast<uint32_t>(inFloats * 4)}, boneData, pose, out, 3,
                      c.bonesPerVertex, c.channels, true);
    EXPECT_EQ(0, console.Count("ERROR")) << (console.Lines().empty() ? "" : console.Lines()[0]);
    EXPECT_EQ(0u, GetQueuedTFSkinningCount());
    EXPECT_EQ(GL_NO_ERROR, glGetError());
    const std::vector<float> result = ReadBack(out, 3 * outFloats);
    for (int v = 0; v < 3; ++v)
    {
        // The bone matrices are blended first and the vertex is transformed once. Weights are not
        // normalised: with two bones, vertex 2 uses 0.1 of bone 0 and 0.2 of bone 5, so (0, 0, -2)
        // becomes (1.3, 13, -0.6).
        Matrix4x4f m;
        std::memset(m.m_Data, 0, sizeof(m.m_Data));
        for (int k = 0; k < c.bonesPerVertex; ++k)
        {
            const float w = c.bonesPerVertex == 1 ? 1.0f : weights[v][k];
            const Matrix4x4f bone = BoneMatrix(static_cast<int>(indices[v][k]));
            for (int e = 0; e < 16; ++e)
                m.m_Data[e] += bone.m_Data[e] * w;
        }
        float expected[10];
        Transform(m, kVertices[v], 1.0f, expected);
        int n = 3;
        if (normal)
        {
            Transform(m, kVertices[v] + 3, 0.0f, expected + n);
            n += 3;
        }
        if (tangent)
        {
            Transform(m, kVertices[v] + 6, 0.0f, expected + n);
            // The fourth tangent component is a sign that skinning must pass through unchanged;
            // Transform leaves this slot unwritten.
            expected[n + 3] = kVertices[v][9];
            n += 4;
        }
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(expected[i], result[v * outFloats + i], 1e-4f) << "vertex " << v << " value " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Methods, TransformFeedbackSkinningCases,
    ::testing::Values(SkinCase{"UniformOneBone", kTFMethodUniform, 1, kGPUSkinPosition, 9},
                      SkinCase{"UniformTwoBonesNormals", kTFMethodUniform, 2, kGPUSkinPosition | kGPUSkinNormal, 9},
                      SkinCase{"UniformFourBonesAll", kTFMethodUniform, 4,
                               kGPUSkinPosition | kGPUSkinNormal | kGPUSkinTangent, 12},
                      SkinCase{"BufferFourBonesTangents", kTFMethodUniformBuffer, 4, kGPUSkinPosition | kGPUSkinTangent,
                               9},
                      SkinCase{"TextureTwoBonesAll", kTFMethodTexture, 2,
                               kGPUSkinPosition | kGPUSkinNormal | kGPUSkinTangent, 9},
                      SkinCase{"TextureOneBone", kTFMethodTexture, 1, kGPUSkinPosition, 17}),
    [](const ::testing::TestParamInfo<SkinCase>& info) { return std::string(info.param.name); });

TEST_F(TransformFeedbackSkinningGLES, PoseBuffersOnlyWithTheCapabilityAndRoundedBoneCounts)
{
    caps->hasGPUSkinningTF = 0;
    EXPECT_EQ(nullptr, device->CreateGPUSkinPoseBuffer());
    // MakePose needs the capability back on, as creation returned null without it.
    caps->hasGPUSkinningTF = 1;
    GPUSkinPoseBuffer* pose = MakePose(9);
    EXPECT_EQ(16, pose->GetBoneCount());
    EXPECT_EQ(kTFMethodUniform, static_cast<TransformFeedbackSkinPoseBuffer*>(pose)->GetMethod()->GetKind());

    // (1024 / 4 - 10) / 3 = 82: rounded counts below it use uniforms.
    caps->gles.maxVertexUniformComponents = 1024;
    caps->gles.hasUniformBuffers = 1;
    caps->gles.maxUniformBlockSize = 16384;
    // Counts round up to a multiple of 8. 80 fits the 82 uniform bones, while 81 becomes 88 and
    // does not. At 48 bytes a bone, a 16384-byte block holds 341: 336 fits, but 337 becomes 344
    // and needs a texture.
    struct
    {
        int bones;
        int method;
    } cases[] = {{80, kTFMethodUniform}, {81, kTFMethodUniformBuffer}, {336, kTFMethodUniformBuffer},
                 {337, kTFMethodTexture}};
    for (const auto& c : cases)
    {
        GPUSkinPoseBuffer* p = MakePose(c.bones);
        EXPECT_EQ(c.method, static_cast<TransformFeedbackSkinPoseBuffer*>(p)->GetMethod()->GetKind()) << c.bones;
    }
    // A method that can no longer serve the count is replaced.
    GPUSkinPoseBuffer* growing = MakePose(16);
    // 16 bones start out in uniforms; 100 rounds to 104, which is above 82 but well within the
    // uniform block.
    device->UploadSkinPose(growing, nullptr, 100);
    EXPECT_EQ(kTFMethodUniformBuffer, static_cast<TransformFeedbackSkinPoseBuffer*>(growing)->GetMethod()->GetKind());
    EXPECT_EQ(104, growing->GetBoneCount());
}

TEST_F(TransformFeedbackSkinningGLES, TextureRingGrowsOnlyTheCurrentTexture)
{
    caps->gles.maxVertexUniformComponents = 40;
    caps->gles.hasUniformBuffers = 0;
    GPUSkinPoseBuffer* pose = MakePose(40);
    TextureTFMethod* method = static_cast<TextureTFMethod*>(static_cast<TransformFeedbackSkinPoseBuffer*>(pose)->GetMethod());
    ASSERT_EQ(kTFMethodTexture, method->GetKind());
    // Height follows the rounded bone count, and the second texture is not allocated until the
    // ring reaches it.
    EXPECT_EQ(40, method->GetHeight(0));
    EXPECT_EQ(0, method->GetHeight(1));

    const float position[3] = {1, 0, 0};
    const uint32_t index = 0;
    GfxBuffer* src = MakeBuffer(position, sizeof(position));
    GfxBuffer* boneData = MakeBuffer(&index, 4);
    GfxBuffer* out = MakeBuffer(nullptr, 12);
    // Drawing moves the ring on to the next texture, so the following upload does not touch the
    // one this draw read.
    device->SkinOnGPU(VertexStreamSource{src, 12}, boneData, pose, out, 1, 1, kGPUSkinPosition, true);
    EXPECT_EQ(1, method->GetRingIndex());

    const uint32_t first = method->GetTexture(0);
    device->UploadSkinPose(pose, nullptr, 48);
    EXPECT_EQ(48, method->GetHeight(1));
    EXPECT_EQ(40, method->GetHeight(0));
    EXPECT_EQ(first, method->GetTexture(0));
    const uint32_t second = method->GetTexture(1);
    // 41 rounds up to 48, exactly the height this texture already has.
    device->UploadSkinPose(pose, nullptr, 41);
    EXPECT_EQ(second, method->GetTexture(1)) << "a texture already high enough is reused";
    EXPECT_EQ(48, method->GetHeight(1));
}

TEST_F(TransformFeedbackSkinningGLES, QueuedRequestsRunGroupedByProgram)
{
    const float positions[3] = {1, 2, 3};
    const uint32_t index = 1;
    GfxBuffer* src = MakeBuffer(positions, sizeof(positions));
    GfxBuffer* boneData = MakeBuffer(&index, 4);
    GfxBuffer* outA = MakeBuffer(nullptr, 12);
    GfxBuffer* outB = MakeBuffer(nullptr, 24);
    GfxBuffer* outC = MakeBuffer(nullptr, 12);
    GPUSkinPoseBuffer* pose = MakePose(2);
    // The second pose and the added normal make the middle request need a different program from
    // the two around it.
    GPUSkinPoseBuffer* other = MakePose(9);
    const float withNormal[6] = {1, 2, 3, 0, 0, 1};
    GfxBuffer* srcNormal = MakeBuffer(withNormal, sizeof(withNormal));

    device->SkinOnGPU(VertexStreamSource{src, 12}, boneData, pose, outA, 1, 1, kGPUSkinPosition, false);
    device->SkinOnGPU(VertexStreamSource{srcNormal, 24}, boneData, other, outB, 1, 1, kGPUSkinPosition | kGPUSkinNormal,
                      false);
    EXPECT_EQ(2u, GetQueuedTFSkinningCount());
    // Reset here so that only the draws triggered by the flushing call below are counted.
    s_UseProgramCalls = 0;
    device->SkinOnGPU(VertexStreamSource{src, 12}, boneData, pose, outC, 1, 1, kGPUSkinPosition, true);
    EXPECT_EQ(0u, GetQueuedTFSkinningCount());
    // Run in submission order, the three requests would switch programs three times; drawing the
    // first and third together needs two.
    EXPECT_EQ(2, s_UseProgramCalls) << "equal programs draw one after the other";

    // Bone 1: a quarter turn, then (2, 20, 0).
    const std::vector<float> a = ReadBack(outA, 3);
    const std::vector<float> c = ReadBack(outC, 3);
    const std::vector<float> b = ReadBack(outB, 6);
    // (1, 2, 3) turns to (-2, 1, 3), and adding the offset gives (0, 21, 3).
    const float expected[3] = {2 - 2.0f, 20 + 1.0f, 3};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(expected[i], a[i], 1e-5f);
        EXPECT_NEAR(expected[i], c[i], 1e-5f);
        EXPECT_NEAR(expected[i], b[i], 1e-5f);
    }
    // b[5] is the z of the normal (0, 0, 1), which a turn around z leaves as it was.
    EXPECT_NEAR(1.0f, b[5], 1e-5f);
    // Discard left on after the skinning draws would make later ordinary draws produce no pixels.
    EXPECT_FALSE(device->GetInterface().IsEnabledBit(kGLEnableRasterizerDiscard));
}

TEST_F(TransformFeedbackSkinningGLES, BadRequestsAreDropped)
{
    const float positions[3] = {1, 2, 3};
    GfxBuffer* src = MakeBuffer(positions, sizeof(positions));
    GfxBuffer* out = MakeBuffer(nullptr, 12);
    // Created directly instead of through MakePose, so no matrices are ever uploaded; it is added
    // to poses by hand for TearDown to free.
    GPUSkinPoseBuffer* empty = device->CreateGPUSkinPoseBuffer();
    poses.push_back(empty);
    ConsoleOutputCapture console;
    device->SkinOnGPU(VertexStreamSource{src, 12}, src, empty, out, 1, 1, kGPUSkinPosition, true);
    // This pose is valid, which leaves the bone count of 3 as the reason for the rejection. Each
    // message must appear exactly once, and neither request may stay in the queue.
    device->SkinOnGPU(VertexStreamSource{src, 12}, src, MakePose(2), out, 1, 3, kGPUSkinPosition, true);
    EXPECT_EQ(0u, GetQueuedTFSkinningCount());
    EXPECT_EQ(1, console.Count("the pose buffer has no bone matrices"));
    EXPECT_EQ(1, console.Count("3 bones per vertex is not 1, 2 or 4"));
}
} // namespace

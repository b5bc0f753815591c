// Skinned mesh renderers: bones and blend shapes deform the vertices the
// renderer draws (pixels read back headless), the component's checks and
// messages, and the skinning kernels on their own.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>

#include "Runtime/GfxDevice/ComputeSkinning.h"
#include "Runtime/GfxDevice/GPUSkinningRequest.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Mesh/BlendShapes.h"
#include "Runtime/Graphics/MeshRenderer/Skinning.h"
#include "Runtime/Graphics/MeshRenderer/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/MeshRenderer/SkinnedMeshRendererManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Persistent/SerializedFile.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "tests/MeshRenderer/MeshRendererTestSupport.h"
#include "tests/Support/BuiltinResources.h"
#include "tests/Support/LogCapture.h"

namespace skinned_mesh_renderer_tests
{

namespace
{
typedef std::vector<int> RGBA;
const RGBA kBlack = {0, 0, 0, 255};
const RGBA kWhite = {255, 255, 255, 255};

void ExpectPixel(const RGBA& expected, const RGBA& actual, const char* where)
{
    ASSERT_EQ(4u, actual.size());
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(expected[static_cast<size_t>(c)], actual[static_cast<size_t>(c)], 1) << where << " channel " << c;
}

// Corners bottom left, bottom right, top right, top left; clockwise as the
// camera sees them.
void AppendQuad(std::vector<float>& positions, std::vector<uint32_t>& indices, float x0, float y0, float x1, float y1)
{
    const uint32_t base = static_cast<uint32_t>(positions.size() / 3);
    for (float v : {x0, y0, 0.0f, x1, y0, 0.0f, x1, y1, 0.0f, x0, y1, 0.0f})
        positions.push_back(v);
    for (uint32_t i : {0u, 2u, 1u, 0u, 3u, 2u})
        indices.push_back(base + i);
}

Matrix4x4f Translation(float x, float y)
{
    Matrix4x4f m(Matrix4x4f::kIdentity);
    m.SetPosition(Vector3f(x, y, 0));
    return m;
}

class SkinnedMeshRendererTest : public MeshRendererDrawTest
{
protected:
    // A strip of two parts: a left band moved by bone 0 (at the origin) and
    // a tall bar around (24, 16) moved by bone 1.
    Mesh* MakeTwoBoneStrip()
    {
        std::vector<float> positions;
        std::vector<uint32_t> indices;
        AppendQuad(positions, indices, 0, 0, 8, 32);
        AppendQuad(positions, indices, 20, 2, 28, 30);
        Mesh* mesh = MakeMesh(positions, {{kMeshTopologyTriangles, indices}});
        const Matrix4x4f poses[2] = {Translation(0, 0), Translation(-24, -16)};
        mesh->SetBindposes(poses, 2);
        std::vector<BoneWeights4> weights(8);
        for (int v = 0; v < 8; ++v)
        {
            weights[static_cast<size_t>(v)].weight[0] = 1.0f;
            weights[static_cast<size_t>(v)].boneIndex[0] = v < 4 ? 0 : 1;
        }
        EXPECT_TRUE(mesh->SetBoneWeights(weights.data(), 8));
        return mesh;
    }

    SkinnedMeshRenderer* MakeRenderer(const char* name, Mesh* mesh, Material* material)
    {
        GameObject* go = MakeObject(name, {"SkinnedMeshRenderer"});
        SkinnedMeshRenderer* renderer = go->QueryComponent<SkinnedMeshRenderer>();
        renderer->SetMesh(mesh);
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(material->GetInstanceID(), 0);
        return renderer;
    }

    Transform* MakeBone(const char* name, const Vector3f& position)
    {
        Transform* bone = MakeObject(name, {})->QueryComponent<Transform>();
        bone->SetPosition(position);
        return bone;
    }

    void UseBones(SkinnedMeshRenderer& renderer, std::initializer_list<Transform*> list)
    {
        dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
        for (Transform* bone : list)
            bones.push_back(PPtr<Transform>(bone->GetInstanceID()));
        renderer.SetBones(bones);
    }

    int Draw(SkinnedMeshRenderer& renderer)
    {
        Clear();
        ShaderPassContext context;
        return renderer.DrawDirect(*device, context);
    }
};
} // namespace

TEST_F(SkinnedMeshRendererTest, RotatingOneBoneMovesOnlyTheVerticesItWeights)
{
    SkinnedMeshRenderer* renderer = MakeRenderer("Strip", MakeTwoBoneStrip(), ColorMaterial(1, 1, 1));
    Transform* bone0 = MakeBone("Bone0", Vector3f(0, 0, 0));
    Transform* bone1 = MakeBone("Bone1", Vector3f(24, 16, 0));
    UseBones(*renderer, {bone0, bone1});

    // The bind pose draws the mesh as it is.
    ASSERT_EQ(1, Draw(*renderer));
    ExpectPixel(kWhite, Pixel(4, 28), "left band, bind pose");
    ExpectPixel(kWhite, Pixel(24, 4), "bottom of the bar, bind pose");
    ExpectPixel(kBlack, Pixel(14, 16), "between the parts, bind pose");

    // A quarter turn of bone 1 lays the bar down; the band stays.
    bone1->SetRotation(Quaternionf(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)));
    renderer->BecameVisible();
    dynamic_array<SkinnedMeshRenderer*> skinned(kMemTempAlloc);
    SkinnedMeshRendererManager::Get()->SkinActiveRenderers(&skinned);
    ASSERT_EQ(1u, skinned.size());
    EXPECT_EQ(renderer, skinned[0]);
    ASSERT_EQ(1, Draw(*renderer));
    ExpectPixel(kWhite, Pixel(4, 28), "left band, bent");
    ExpectPixel(kBlack, Pixel(24, 4), "where the bar's bottom was");
    ExpectPixel(kWhite, Pixel(14, 16), "the bar lying across");
    ExpectPixel(kWhite, Pixel(24, 16), "the bone's pivot");

    // Moving bone 0 moves the band only.
    bone0->SetPosition(Vector3f(0, 16, 0));
    EXPECT_TRUE(Skinning::SkinNow(*renderer));
    ASSERT_EQ(1, Draw(*renderer));
    ExpectPixel(kBlack, Pixel(4, 8), "below the raised band");
    ExpectPixel(kWhite, Pixel(4, 20), "the raised band");
    ExpectPixel(kWhite, Pixel(14, 16), "the bar is where bone 1 put it");
}

// The skinned buffer is drawn over the converted triangles of Quads and
// strip submeshes, moved by the bone: left a quad, right a strip whose
// repeated index leaves the lower right triangle.
TEST_F(SkinnedMeshRendererTest, QuadsAndStripSubmeshesDrawTheirConvertedTriangles)
{
    const std::vector<float> halves = {0, 0, 0, 16, 0, 0, 16, 32, 0, 0, 32, 0, 16, 0, 0, 32, 0, 0, 32, 32, 0, 16, 32, 0};
    Mesh* mesh = MakeMesh(halves, {{kMeshTopologyQuads, {0, 3, 2, 1}}, {kMeshTopologyTriangleStrip, {5, 4, 6, 6, 7}}});
    const Matrix4x4f pose = Translation(0, 0);
    mesh->SetBindposes(&pose, 1);
    std::vector<BoneWeights4> weights(8);
    for (BoneWeights4& w : weights)
        w.weight[0] = 1.0f;
    ASSERT_TRUE(mesh->SetBoneWeights(weights.data(), 8));
    Material* material = ColorMaterial(1, 1, 1);
    SkinnedMeshRenderer* renderer = MakeRenderer("Converted", mesh, material);
    renderer->SetMaterialCount(2);
    renderer->SetMaterialAt(material->GetInstanceID(), 1);
    UseBones(*renderer, {MakeBone("Bone", Vector3f(0, 8, 0))});

    // Raised by the bone: rows 8 and up hold the mesh's rows 0 and up.
    ASSERT_EQ(2, Draw(*renderer));
    ExpectPixel(kBlack, Pixel(8, 4), "below the raised mesh");
    ExpectPixel(kWhite, Pixel(2, 30), "quad, top left");
    ExpectPixel(kWhite, Pixel(14, 10), "quad, bottom right");
    ExpectPixel(kWhite, Pixel(30, 10), "strip triangle");
    ExpectPixel(kBlack, Pixel(18, 30), "outside the strip's one triangle");
}

TEST_F(SkinnedMeshRendererTest, BlendFramesAtFiftyAndHundredEachApplyHalfAtSeventyFive)
{
    std::vector<float> positions;
    std::vector<uint32_t> indices;
    AppendQuad(positions, indices, 0, 0, 16, 8);
    Mesh* mesh = MakeMesh(positions, {{kMeshTopologyTriangles, indices}});
    // Frame 50 raises the top edge by 8, frame 100 by 24.
    BlendShapeData& shapes = mesh->GetWritableBlendShapeData();
    for (float lift : {8.0f, 24.0f})
    {
        MeshBlendShape shape;
        shape.firstVertex = static_cast<uint32_t>(shapes.vertices.size());
        shape.vertexCount = 2;
        for (uint32_t v : {2u, 3u})
        {
            BlendShapeVertex delta;
            delta.vertex = Vector3f(0, lift, 0);
            delta.index = v;
            shapes.vertices.push_back(delta);
        }
        shapes.shapes.push_back(shape);
    }
    MeshBlendShapeChannel channel;
    channel.name = "Lift";
    channel.nameHash = BlendShapeNameHash("Lift");
    channel.frameIndex = 0;
    channel.frameCount = 2;
    shapes.channels.push_back(channel);
    shapes.fullWeights.push_back(50.0f);
    shapes.fullWeights.push_back(100.0f);

    SkinnedMeshRenderer* renderer = MakeRenderer("Lifted", mesh, ColorMaterial(1, 1, 1));
    ASSERT_EQ(1u, renderer->GetBlendShapeChannelCount());
    struct Case
    {
        float weight;
        RGBA at12, at20, at28;
    } const cases[] = {
        {0.0f, kBlack, kBlack, kBlack},    // top at 8
        {50.0f, kWhite, kBlack, kBlack},   // top at 16
        {75.0f, kWhite, kWhite, kBlack},   // half of each frame: top at 24
        {100.0f, kWhite, kWhite, kWhite},  // top at 32
    };
    for (const Case& c : cases)
    {
        renderer->SetBlendShapeWeight(0, c.weight);
        ASSERT_TRUE(Skinning::SkinNow(*renderer)) << c.weight;
        ASSERT_EQ(1, Draw(*renderer));
        const std::string at = "weight " + std::to_string(c.weight);
        ExpectPixel(c.at12, Pixel(8, 12), (at + ", y 12").c_str());
        ExpectPixel(c.at20, Pixel(8, 20), (at + ", y 20").c_str());
        ExpectPixel(c.at28, Pixel(8, 28), (at + ", y 28").c_str());
    }
}

TEST_F(SkinnedMeshRendererTest, BlendShapeWeightsAreCheckedAgainstTheChannels)
{
    Mesh* mesh = MakeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {{kMeshTopologyTriangles, {0, 1, 2}}});
    BlendShapeData& shapes = mesh->GetWritableBlendShapeData();
    for (int c = 0; c < 2; ++c)
    {
        MeshBlendShape shape;
        shape.firstVertex = 0;
        shape.vertexCount = 0;
        shapes.shapes.push_back(shape);
        MeshBlendShapeChannel channel;
        channel.name = c == 0 ? "A" : "B";
        channel.frameIndex = c;
        channel.frameCount = 1;
        shapes.channels.push_back(channel);
        shapes.fullWeights.push_back(100.0f);
    }
    SkinnedMeshRenderer* renderer = MakeRenderer("Weights", mesh, ColorMaterial(1, 1, 1));
    LogCapture::Clear();
    // Below the channel count on an empty array: grown with zeros.
    renderer->SetBlendShapeWeight(1, 40.0f);
    ASSERT_EQ(2u, renderer->GetBlendShapeWeights().size());
    EXPECT_EQ(0.0f, renderer->GetBlendShapeWeight(0));
    EXPECT_EQ(40.0f, renderer->GetBlendShapeWeight(1));
    EXPECT_EQ(0.0f, renderer->GetBlendShapeWeight(7));
    EXPECT_TRUE(LogCapture::Messages().empty());
    for (int index : {2, -1})
    {
        renderer->SetBlendShapeWeight(index, 1.0f);
        const std::string message = "Array index (" + std::to_string(index) + ") is out of bounds (size=2)";
        EXPECT_TRUE(LogCapture::Contains(message.c_str())) << index;
    }
    EXPECT_EQ(2u, renderer->GetBlendShapeWeights().size());
}

TEST_F(SkinnedMeshRendererTest, MismatchedSkinsAreRefusedWithTheirMessages)
{
    // Bone weights naming a bone beyond the bind poses.
    Mesh* beyond = MakeTwoBoneStrip();
    const Matrix4x4f one[1] = {Translation(0, 0)};
    beyond->SetBindposes(one, 1);
    SkinnedMeshRenderer* renderer = MakeRenderer("Beyond", beyond, ColorMaterial(1, 1, 1));
    dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
    bones.push_back(PPtr<Transform>(MakeBone("B", Vector3f(0, 0, 0))->GetInstanceID()));
    renderer->SetBones(bones);
    LogCapture::Clear();
    EXPECT_FALSE(Skinning::SkinNow(*renderer));
    EXPECT_TRUE(LogCapture::Contains("Bone weights do not match bones."));
    EXPECT_EQ(0, Draw(*renderer));

    // No bone list and no bone-name hashes for the animator to map.
    SkinnedMeshRenderer* unbound = MakeRenderer("Unbound", MakeTwoBoneStrip(), ColorMaterial(1, 1, 1));
    LogCapture::Clear();
    EXPECT_FALSE(unbound->BindToAnimator());
    EXPECT_TRUE(LogCapture::Contains("Bones do not match bindpose."));

    // A renderer without a mesh draws nothing and makes no node.
    GameObject* empty = MakeObject("Empty", {"SkinnedMeshRenderer"});
    EXPECT_EQ(0, Draw(*empty->QueryComponent<SkinnedMeshRenderer>()));
}

TEST_F(SkinnedMeshRendererTest, BonesAndMeshChangesKeepTheirRules)
{
    SkinnedMeshRenderer* renderer = MakeRenderer("Rules", MakeTwoBoneStrip(), ColorMaterial(1, 1, 1));
    const int slot = renderer->GetManagerSlot();
    ASSERT_GE(slot, 0);
    SkinnedMeshRendererManager& manager = *SkinnedMeshRendererManager::Get();
    EXPECT_TRUE(manager.IsDirty(slot));
    EXPECT_FALSE(manager.HasBoundsInterest(slot));
    renderer->SetRootBone(MakeBone("Root", Vector3f(0, 0, 0)));
    EXPECT_TRUE(manager.HasBoundsInterest(slot));

    // Quality 0 follows the quality level (4 bones without settings).
    EXPECT_EQ(4, renderer->GetBonesPerVertex());
    renderer->SetQuality(1);
    EXPECT_EQ(1, renderer->GetBonesPerVertex());

    // A deleted mesh empties the cache but keeps the reference.
    Mesh* mesh = renderer->GetCachedMesh();
    renderer->OnMeshDeleted();
    EXPECT_EQ(nullptr, renderer->GetCachedMesh());
    EXPECT_EQ(mesh, renderer->GetMesh());
    renderer->UpdateCachedMesh();
    EXPECT_EQ(mesh, renderer->GetCachedMesh());

    // Removed from the scene, the slot goes.
    renderer->SetEnabled(false);
    EXPECT_EQ(-1, renderer->GetManagerSlot());
}

TEST_F(SkinnedMeshRendererTest, BoundsFollowTheBonesAndTheWorldMatrixLeavesOutScale)
{
    SkinnedMeshRenderer* renderer = MakeRenderer("Bounds", MakeTwoBoneStrip(), ColorMaterial(1, 1, 1));
    Transform* bone0 = MakeBone("Bone0", Vector3f(0, 0, 0));
    Transform* bone1 = MakeBone("Bone1", Vector3f(24, 16, 0));
    dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
    bones.push_back(PPtr<Transform>(bone0->GetInstanceID()));
    bones.push_back(PPtr<Transform>(bone1->GetInstanceID()));
    renderer->SetBones(bones);
    renderer->GetGameObject().QueryComponent<Transform>()->SetLocalScale(Vector3f(2, 2, 2));

    renderer->ComputeTransformInfo(1);
    EXPECT_FALSE(renderer->IsAABBDirty());
    // Bind pose: both parts, 0..28 by 0..32 in the world; the stored box is
    // in the root's own (scaled) space, the world matrix carries no scale.
    const AABB& box = renderer->GetStoredAABB();
    EXPECT_NEAR(7.0f, box.GetCenter().x, 1e-4f);
    EXPECT_NEAR(8.0f, box.GetExtent().y, 1e-4f);
    const AABB bind = renderer->GetRenderData().worldBounds;
    EXPECT_NEAR(14.0f, bind.GetCenter().x, 1e-4f);
    EXPECT_NEAR(16.0f, bind.GetCenter().y, 1e-4f);
    EXPECT_NEAR(14.0f, bind.GetExtent().x, 1e-4f);
    EXPECT_NEAR(16.0f, bind.GetExtent().y, 1e-4f);
    EXPECT_NEAR(1.0f, renderer->GetRenderData().worldMatrix.Get(0, 0), 1e-6f);

    // Updating offscreen, the bounds follow the bones every update.
    renderer->SetUpdateWhenOffscreen(true);
    bone1->SetPosition(Vector3f(40, 16, 0));
    renderer->ComputeTransformInfo(2);
    const AABB world = renderer->GetRenderData().worldBounds;
    EXPECT_NEAR(44.0f, world.GetCenter().x + world.GetExtent().x, 1e-4f);
    EXPECT_NEAR(0.0f, world.GetCenter().x - world.GetExtent().x, 1e-4f);
}

// Weights that weigh no bone leave every bone box empty: the bounds are a
// point at the root, as the cached path gives, never a box of NaNs.
TEST_F(SkinnedMeshRendererTest, BonesWithoutWeightedVerticesGiveAPointAtTheRoot)
{
    Mesh* mesh = MakeTwoBoneStrip();
    std::vector<BoneWeights4> weights(8);
    ASSERT_TRUE(mesh->SetBoneWeights(weights.data(), 8));
    SkinnedMeshRenderer* renderer = MakeRenderer("Unweighted", mesh, ColorMaterial(1, 1, 1));
    dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
    bones.push_back(PPtr<Transform>(MakeBone("Bone0", Vector3f(0, 0, 0))->GetInstanceID()));
    bones.push_back(PPtr<Transform>(MakeBone("Bone1", Vector3f(24, 16, 0))->GetInstanceID()));
    renderer->SetBones(bones);
    renderer->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(3, 5, 0));

    for (bool offscreen : {false, true})
    {
        renderer->SetUpdateWhenOffscreen(offscreen);
        renderer->ComputeTransformInfo(offscreen ? 2 : 1);
        const AABB& world = renderer->GetRenderData().worldBounds;
        EXPECT_EQ(Vector3f(3, 5, 0), world.GetCenter()) << offscreen;
        EXPECT_EQ(Vector3f(0, 0, 0), world.GetExtent()) << offscreen;
        EXPECT_EQ(Vector3f(0, 0, 0), renderer->GetRenderData().localBounds.GetCenter()) << offscreen;
    }
    EXPECT_EQ(Vector3f(0, 0, 0), renderer->GetStoredAABB().GetCenter());
}

// ---- Kernels

namespace
{
struct KernelFixture
{
    std::vector<uint8_t> source;
    std::vector<Matrix4x4f> palette;
    std::vector<BoneWeights4> weights;
    SkinningRecord* record = nullptr;

    KernelFixture(int vertexCount, int stride, bool normals, bool tangents)
    {
        source.assign(static_cast<size_t>(vertexCount * stride) + 16, 0);
        for (int v = 0; v < vertexCount; ++v)
        {
            float* f = reinterpret_cast<float*>(&source[static_cast<size_t>(v * stride)]);
            for (int k = 0; k < stride / 4; ++k)
                f[k] = 0.25f * static_cast<float>(v + 1) + 0.125f * static_cast<float>(k);
        }
        palette.resize(3);
        for (int b = 0; b < 3; ++b)
        {
            palette[static_cast<size_t>(b)].SetTRS(Vector3f(1.0f + b, -2.0f * b, 0.5f),
                                                   Quaternionf(0.1f * b, 0.2f, 0.3f, 0.9f), Vector3f(1, 1.5f, 0.75f));
        }
        weights.resize(static_cast<size_t>(vertexCount));
        for (int v = 0; v < vertexCount; ++v)
        {
            BoneWeights4& w = weights[static_cast<size_t>(v)];
            const float a = 0.1f * static_cast<float>(v % 7);
            w.weight[0] = 0.5f - a * 0.5f;
            w.weight[1] = 0.3f + a * 0.5f;
            w.weight[2] = 0.2f;
            w.weight[3] = 0.0f;
            w.boneIndex[0] = v % 3;
            w.boneIndex[1] = (v + 1) % 3;
            w.boneIndex[2] = (v + 2) % 3;
            w.boneIndex[3] = 0;
        }
        record = SkinningRecord::Create(3, 0);
        memcpy(record->cachedPose, palette.data(), sizeof(Matrix4x4f) * 3);
        record->boneCount = 3;
        record->bonesPerVertex = 4;
        record->influences = weights.data();
        record->sourceVertices = source.data();
        record->sourceStride = record->destinationStride = stride;
        record->vertexCount = vertexCount;
        record->hasNormals = normals;
        record->normalOffset = 12;
        record->hasTangents = tangents;
        record->tangentOffset = normals ? 24 : 12;
    }
    ~KernelFixture() { SkinningRecord::Release(record); }
};
} // namespace

TEST(SkinningKernels, PackedKernelsMatchTheGeneralKernel)
{
    struct Case
    {
        int stride;
        bool normals, tangents;
    } const cases[] = {{12, false, false}, {24, true, false}, {40, true, true}};
    for (const Case& c : cases)
    {
        const int count = 37;
        KernelFixture fixture(count, c.stride, c.normals, c.tangents);
        std::vector<uint8_t> fast(static_cast<size_t>(count * c.stride)), general(fast.size());
        fixture.record->destinationVertices = fast.data();
        DeformSkinnedMesh(*fixture.record);
        fixture.record->destinationVertices = general.data();
        SkinVerticesGeneral(*fixture.record, fixture.source.data());
        const float* a = reinterpret_cast<const float*>(fast.data());
        const float* b = reinterpret_cast<const float*>(general.data());
        for (size_t i = 0; i < fast.size() / 4; ++i)
            ASSERT_NEAR(a[i], b[i], 1e-4f * (1.0f + std::fabs(b[i]))) << "stride " << c.stride << " float " << i;
    }
}

TEST(SkinningKernels, TheGeneralKernelWritesOnlyTheDestinationStride)
{
    // One 28-byte vertex (position and tangent, no normal): the tangent is
    // copied, nothing lands past the vertex.
    KernelFixture fixture(1, 28, false, true);
    std::vector<uint8_t> out(28 + 8, 0xAB);
    fixture.record->destinationVertices = out.data();
    DeformSkinnedMesh(*fixture.record);
    for (size_t i = 28; i < out.size(); ++i)
        EXPECT_EQ(0xAB, out[i]) << i;
    EXPECT_EQ(0, memcmp(out.data() + 12, fixture.source.data() + 12, 16));
    EXPECT_NE(0, memcmp(out.data(), fixture.source.data(), 12));

    // Neither bones nor blend shapes: a copy.
    KernelFixture copy(4, 12, false, false);
    copy.record->bonesPerVertex = 0;
    std::vector<uint8_t> copied(48, 0);
    copy.record->destinationVertices = copied.data();
    DeformSkinnedMesh(*copy.record);
    EXPECT_EQ(0, memcmp(copied.data(), copy.source.data(), 48));
}

// The GPU backends see a record through the reader the renderer class
// installs (the palette, the weights buffer and the skinned channels) and
// drop the reference they were handed through its release.
TEST_F(SkinnedMeshRendererTest, TheRendererClassInstallsTheDevicesViewOfASkinningRecord)
{
    GPUSkinningRecordReader reader = GetGPUSkinningRecordReader();
    ASSERT_EQ(&Skinning::ReadRecordForGPU, reader);
    EXPECT_EQ(&Skinning::ReleaseRecordForGPU, GetGPUSkinningRecordRelease());
    KernelFixture skin(4, 40, true, true);
    GPUSkinningRequest request;
    ASSERT_TRUE(reader(*skin.record, request));
    EXPECT_EQ(skin.record->cachedPose, request.pose);
    EXPECT_EQ(3, request.boneCount);
    EXPECT_EQ(4, request.bonesPerVertex);
    EXPECT_EQ(4, request.vertexCount);
    EXPECT_EQ(40u, request.sourceStride);
    EXPECT_EQ(kGPUSkinPosition | kGPUSkinNormal | kGPUSkinTangent, request.channelFlags);
    skin.record->hasTangents = false;
    ASSERT_TRUE(reader(*skin.record, request));
    EXPECT_EQ(kGPUSkinPosition | kGPUSkinNormal, request.channelFlags);
    // A record no skinning applies to is not the device's to skin.
    skin.record->bonesPerVertex = 0;
    EXPECT_FALSE(reader(*skin.record, request));
}

// With the device's transform-feedback skinning on, the renderer hands its
// record, the mesh's skin-weight buffer and its pose buffer to the device,
// which skins into the renderer's vertex buffer: the same pixels as the CPU.
TEST_F(SkinnedMeshRendererTest, TheGPUPathSkinsThroughTheDeviceToTheSamePixels)
{
    GraphicsCaps* caps = GetGraphicsCaps();
    PlayerSettings* settings = GetPlayerSettingsPtr();
    const bool ownSettings = settings == nullptr;
    if (ownSettings)
    {
        settings = static_cast<PlayerSettings*>(
            Object::Produce(TypeOf<PlayerSettings>(), TypeOf<PlayerSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        settings->Reset();
        SetGameManager(kPlayerSettings, settings);
    }
    const GraphicsCaps savedCaps = *caps;
    const bool savedSetting = settings->gpuSkinning;
    caps->hasGPUSkinningTF = 1;
    caps->hasComputeSkinning = 0;
    settings->gpuSkinning = true;

    Mesh* mesh = MakeTwoBoneStrip();
    SkinnedMeshRenderer* renderer = MakeRenderer("Strip", mesh, ColorMaterial(1, 1, 1));
    Transform* bone0 = MakeBone("Bone0", Vector3f(0, 0, 0));
    Transform* bone1 = MakeBone("Bone1", Vector3f(24, 16, 0));
    dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
    bones.push_back(PPtr<Transform>(bone0->GetInstanceID()));
    bones.push_back(PPtr<Transform>(bone1->GetInstanceID()));
    renderer->SetBones(bones);
    EXPECT_TRUE(renderer->CanUseGPUSkinning());

    bone1->SetRotation(Quaternionf(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)));
    SkinningRecord* record = Skinning::PrepareSkinForDevice(*renderer, true, nullptr);
    ASSERT_NE(nullptr, record);
    EXPECT_TRUE(record->gpu);
    EXPECT_EQ(mesh->GetSkinWeightBuffer(record->bonesPerVertex), record->gpuSkinWeights);
    ASSERT_NE(nullptr, record->gpuSkinWeights);
    EXPECT_EQ(static_cast<uint64_t>(8 * (record->bonesPerVertex == 4 ? 32 : record->bonesPerVertex == 2 ? 16 : 4)),
              record->gpuSkinWeights->GetDesc().size);
    SkinningRecord::Release(record);

    EXPECT_TRUE(Skinning::SkinNow(*renderer));
    ASSERT_EQ(1, Draw(*renderer));
    ExpectPixel(kWhite, Pixel(4, 28), "left band, bent");
    ExpectPixel(kBlack, Pixel(24, 4), "where the bar's bottom was");
    ExpectPixel(kWhite, Pixel(14, 16), "the bar lying across");

    // A skin change drops the weight buffer; the next request makes a new one.
    ASSERT_NE(nullptr, mesh->GetSkinWeightBuffer(4));
    mesh->ClearSkinCaches();
    EXPECT_NE(nullptr, mesh->GetSkinWeightBuffer(4));

    *caps = savedCaps;
    settings->gpuSkinning = savedSetting;
    if (ownSettings)
        SetGameManager(kPlayerSettings, nullptr);
}

namespace
{
// The skinning kernels as the data tool stored them in the built-in
// resources (local id 17000, no registered class), for the device's fetch.
BuiltinComputeShader* FetchStoredSkinningShader(GfxDevice& device, const char* name)
{
    if (std::string(name) != "internalskinning.compute")
        return nullptr;
    const std::string path = BuiltinResourcesFolder(VELMO_DATA_TOOL, VELMO_BUILTIN_DIR) + "/velmo default resources";
    std::ifstream in(path, std::ios::binary);
    static std::vector<uint8_t> whole;
    whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    SerializedFile* file = VELMO_NEW(SerializedFile, kMemSerialization, kMemSerialization);
    CacheReaderBase* store = VELMO_NEW(MemoryCacheReader, kMemSerialization, whole.data(), whole.size());
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    const bool read = file->InitializeReadFromStore(store, nullptr, kSerializedFileBuiltinResourcesOption) ==
                          kSerializedFileLoadSuccess &&
                      file->ReadObjectBytes(17000, bytes);
    file->Release();
    return read ? CreateBuiltinComputeShader(device, bytes.data(), bytes.size()) : nullptr;
}

class SkinnedMeshComputeTest : public SkinnedMeshRendererTest
{
protected:
    void SetUp() override
    {
        deviceLevel = kGLContextLevelES31;
        SkinnedMeshRendererTest::SetUp();
        if (device == nullptr)
            return;
        if ((GetGraphicsCaps()->featureFlags & kGfxFeatureCompute) == 0)
            GTEST_SKIP() << "no compute on this context";
        SetBuiltinComputeShaderFetcher(&FetchStoredSkinningShader);
    }
    void TearDown() override
    {
        SetBuiltinComputeShaderFetcher(nullptr);
        if (device != nullptr)
            ReleaseBuiltinSkinningComputeShader(*device);
        SkinnedMeshRendererTest::TearDown();
    }
};
} // namespace

namespace
{
// GPU skinning switched on for a test: the player setting, transform
// feedback, and compute skinning when asked; all put back after.
class GPUSkinningOn
{
public:
    explicit GPUSkinningOn(bool compute) : m_Caps(*GetGraphicsCaps()), m_Settings(GetPlayerSettingsPtr())
    {
        m_OwnSettings = m_Settings == nullptr;
        if (m_OwnSettings)
        {
            m_Settings = static_cast<PlayerSettings*>(Object::Produce(TypeOf<PlayerSettings>(), TypeOf<PlayerSettings>(),
                                                                      0, kMemBaseObject, kCreateObjectDefault));
            m_Settings->Reset();
            SetGameManager(kPlayerSettings, m_Settings);
        }
        m_Setting = m_Settings->gpuSkinning;
        m_Settings->gpuSkinning = true;
        GetGraphicsCaps()->hasGPUSkinningTF = 1;
        GetGraphicsCaps()->hasComputeSkinning = compute ? 1 : 0;
    }
    ~GPUSkinningOn()
    {
        *GetGraphicsCaps() = m_Caps;
        m_Settings->gpuSkinning = m_Setting;
        if (m_OwnSettings)
            SetGameManager(kPlayerSettings, nullptr);
    }

private:
    GraphicsCaps m_Caps;
    PlayerSettings* m_Settings;
    bool m_OwnSettings;
    bool m_Setting;
};
} // namespace

// On a device that skins by compute (and offers transform feedback too),
// the renderer's palette reaches its matrix buffer through the device's
// upload of the record, and the compute kernel skins the mesh's vertices
// into the renderer's buffer: the same pixels as the CPU.
TEST_F(SkinnedMeshComputeTest, TheComputePathSkinsThroughTheDeviceToTheSamePixels)
{
    GPUSkinningOn gpu(true);
    SkinnedMeshRenderer* renderer = MakeRenderer("Strip", MakeTwoBoneStrip(), ColorMaterial(1, 1, 1));
    Transform* bone0 = MakeBone("Bone0", Vector3f(0, 0, 0));
    Transform* bone1 = MakeBone("Bone1", Vector3f(24, 16, 0));
    dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
    bones.push_back(PPtr<Transform>(bone0->GetInstanceID()));
    bones.push_back(PPtr<Transform>(bone1->GetInstanceID()));
    renderer->SetBones(bones);
    bone1->SetRotation(Quaternionf(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)));
    SkinningRecord* record = Skinning::PrepareSkinForDevice(*renderer, true, nullptr);
    ASSERT_NE(nullptr, record);
    EXPECT_TRUE(record->gpu);
    SkinningRecord::Release(record);

    EXPECT_TRUE(Skinning::SkinNow(*renderer));
    ASSERT_EQ(1, Draw(*renderer));
    ExpectPixel(kWhite, Pixel(4, 28), "left band, bent");
    ExpectPixel(kBlack, Pixel(24, 4), "where the bar's bottom was");
    ExpectPixel(kWhite, Pixel(14, 16), "the bar lying across");
}

// Vertices that carry normals and tangents beside their positions are
// skinned as whole vertices on either GPU path: the positions land where
// the CPU puts them.
TEST_F(SkinnedMeshComputeTest, VerticesWithNormalsAndTangentsSkinTheSameOnBothGPUPaths)
{
    for (bool compute : {false, true})
    {
        GPUSkinningOn gpu(compute);
        Mesh* mesh = MakeTwoBoneStrip();
        const std::vector<Vector3f> normals(8, Vector3f(0, 0, -1));
        const std::vector<Vector4f> tangents(8, Vector4f(1, 0, 0, 1));
        mesh->SetNormals(normals.data(), 8);
        mesh->SetTangents(tangents.data(), 8);
        ASSERT_EQ(40u, mesh->GetVertexData().GetStream(0).stride);
        SkinnedMeshRenderer* renderer = MakeRenderer("Strip", mesh, ColorMaterial(1, 1, 1));
        Transform* bone0 = MakeBone("Bone0", Vector3f(0, 0, 0));
        Transform* bone1 = MakeBone("Bone1", Vector3f(24, 16, 0));
        dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
        bones.push_back(PPtr<Transform>(bone0->GetInstanceID()));
        bones.push_back(PPtr<Transform>(bone1->GetInstanceID()));
        renderer->SetBones(bones);
        bone1->SetRotation(Quaternionf(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)));
        ASSERT_TRUE(renderer->CanUseGPUSkinning());

        EXPECT_TRUE(Skinning::SkinNow(*renderer));
        ASSERT_EQ(1, Draw(*renderer));
        const char* path = compute ? "compute" : "transform feedback";
        ExpectPixel(kWhite, Pixel(4, 28), path);
        ExpectPixel(kBlack, Pixel(24, 4), path);
        ExpectPixel(kWhite, Pixel(14, 16), path);
    }
}

// With compute skinning the skinned vertex buffer is one the compute pass
// can write (raw) and the draw can read (vertex); the device knows it by its
// compute id. An unchanged description keeps the buffer.
TEST_F(SkinnedMeshRendererTest, ComputeSkinningGetsAVertexBufferTheDeviceCanWrite)
{
    GraphicsCaps* caps = GetGraphicsCaps();
    const GraphicsCaps savedCaps = *caps;
    caps->hasComputeSkinning = 1;
    SkinnedMeshRenderer* renderer = MakeRenderer("Strip", MakeTwoBoneStrip(), ColorMaterial(1, 1, 1));
    renderer->EnsureSkinnedVertexBuffer(true);
    GfxBuffer* buffer = renderer->GetSkinnedVertexBuffer();
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(static_cast<uint32_t>(kGfxBufferTargetVertex | kGfxBufferTargetRaw), buffer->GetDesc().target);
    EXPECT_EQ(kGfxBufferUsageStatic, buffer->GetDesc().usage);
    ASSERT_NE(0u, buffer->GetDesc().computeID);
    EXPECT_EQ(buffer, static_cast<GfxBuffer*>(device->FindComputeBuffer(ComputeBufferID(static_cast<int32_t>(buffer->GetDesc().computeID)))));
    renderer->EnsureSkinnedVertexBuffer(true);
    EXPECT_EQ(buffer, renderer->GetSkinnedVertexBuffer());

    // The CPU path's buffer is a plain dynamic vertex buffer.
    renderer->EnsureSkinnedVertexBuffer(false);
    ASSERT_NE(nullptr, renderer->GetSkinnedVertexBuffer());
    EXPECT_EQ(static_cast<uint32_t>(kGfxBufferTargetVertex), renderer->GetSkinnedVertexBuffer()->GetDesc().target);
    EXPECT_EQ(0u, renderer->GetSkinnedVertexBuffer()->GetDesc().computeID);
    *caps = savedCaps;
}

}  // namespace skinned_mesh_renderer_tests

/*
 * Registers extractors for the mesh renderer type, so that test renderers pass through the
 * engine's own render loop and end up drawing one shared quad. SetUp fills s_Quad with buffers and
 * a vertex declaration, the extractors turn scene nodes into render nodes carrying DrawSingle and
 * DrawMultiple, and both of those end in DrawQuad. The counters in s_Quad start from zero in
 * SetUp, so a test reads only what its own frames did. Without a device SetUp returns early, and
 * the shaders and the camera stay null.
 */
#pragma once
// A test renderer kind whose nodes draw a unit quad with their material,
// and the fixture that makes such quads in front of a camera on the
// headless device.

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Camera/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertyLookups.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "tests/Camera/CameraGLESSupport.h"

namespace quadtest
{
// Holds both stages; the VERTEX and FRAGMENT defines pick one. The #version directive has to be
// the very first thing in the text. It is an array and not a pointer because MakeColorShader takes
// its length with sizeof.
inline const char kColorSource[] =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "uniform highp mat4 velmo_ObjectToWorld;\n"
    "uniform highp mat4 velmo_MatrixVP;\n"
    "in highp vec4 in_POSITION0;\n"
    "void main() { gl_Position = velmo_MatrixVP * (velmo_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0)); }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform mediump vec4 _Color;\n"
    "layout(location = 0) out mediump vec4 fragColor;\n"
    "void main() { fragColor = _Color; }\n"
    "#endif\n";

// The colour source with the object's LOD fade in place of the colour and
// `body` as the fragment's work.
inline std::string LODFadeSource(const char* body)
{
    std::string s = kColorSource;
    using Replacement = std::pair<std::string, std::string>;
    // Both search texts must match kColorSource letter for letter: a failed find gives npos, and
    // replace then throws. The second text includes the semicolon, so `body` has to bring its own.
    for (const auto& [from, to] : {Replacement("uniform mediump vec4 _Color;", "uniform mediump vec4 velmo_LODFade;"),
                                   Replacement("fragColor = _Color;", body)})
        s.replace(s.find(from), from.size(), to);
    return s;
}

// The object's LOD fade as red.
inline std::string LODFadeAsRedSource()
{
    // Only x of the fade reaches the pixel: 0.5 reads back as a red of about 128 on an 8-bit
    // target.
    return LODFadeSource("fragColor = vec4(velmo_LODFade.x, 0.0, 0.0, 1.0);");
}

// The quad every test node draws: -0.5..0.5 in x and y at z 0.
struct QuadGeometry
{
    // The fixture owns both buffers and deletes them in TearDown; the declaration is obtained from
    // the device and not deleted there.
    GfxBuffer* vertices = nullptr;
    GfxBuffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;
    // Counts quads, not callbacks: one DrawMultiple with three entries adds 3 here and 1 to
    // multiDrawCalls.
    int drawCalls = 0;
    int multiDrawCalls = 0;
    // Render nodes the extractors made.
    int nodes = 0;
    // LOD fades the extractors give the nodes of these renderers, standing
    // in for a LOD group's cross-fade.
    std::map<const BaseRenderer*, float> lodFades;
};
// Global because the draw callbacks and extractors are plain functions with no place for a fixture
// pointer.
inline QuadGeometry s_Quad;

// Uses the world matrix current on the device; DrawMultiple sets one for each entry before it
// calls this.
inline void DrawQuad(int32_t channelMask)
{
    // A vertex is four floats, hence the stride of 16 bytes; six indices make two triangles out of
    // four shared vertices.
    VertexStreamSource stream = {s_Quad.vertices, 16};
    DrawBuffersRange range;
    range.indexCount = 6;
    range.vertexCount = 4;
    GetGfxDevice().DrawBuffers(s_Quad.indices, kIndexFormat16, &stream, 1, &range, 1, s_Quad.declaration, static_cast<uint32_t>(channelMask));
    ++s_Quad.drawCalls;
}

inline void DrawSingle(const RenderNodeQueue&, uint32_t, int32_t passState, uint32_t)
{
    DrawQuad(passState);
}

inline void DrawMultiple(const RenderNodeQueue& queue, const RenderMultipleArgs& args, int32_t passState)
{
    ++s_Quad.multiDrawCalls;
    // Entries of a batch differ in their transform, so each gets its own matrix and draw instead
    // of one merged draw.
    for (int i = 0; i < args.count; ++i)
    {
        const RenderNode& node = queue.GetNode(static_cast<int>(args.entries[i].nodeIndex));
        GetGfxDevice().SetWorldMatrixAndType(node.worldMatrix, static_cast<int>(node.transformType));
        DrawQuad(passState);
    }
}

// Consumes the run of neighbouring scene nodes that share the first one's renderer type, and
// leaves currentItem at the first node of another type or at endItem. The caller must have at
// least one item left, as the type is read before any range check.
inline void ExtractQuads(RenderNodeExtractionJob& job, bool onJob)
{
    const int type = job.CurrentSceneNode().renderer->GetRendererType();
    // The range check comes first because CurrentSceneNode must not be read past endItem.
    while (job.currentItem < job.endItem && job.CurrentSceneNode().renderer->GetRendererType() == type)
    {
        const RenderSceneNode& sceneNode = job.CurrentSceneNode();
        // A node removed while the scene was locked gives no output, but currentItem still moves
        // past it below.
        if ((sceneNode.flags & RenderSceneNode::kRemovedWhileLocked) == 0)
        {
            // The slot is claimed only when nextOutputIndex is raised at the end, so a removed
            // renderer leaves no gap in the output.
            RenderNode& node = job.nodes[job.nextOutputIndex];
            BaseRenderer::FillRenderNodeBase(*sceneNode.renderer, node, job.CurrentLODFade());
            // Comes after FillRenderNodeBase so that a test's fade has the last word over the
            // job's.
            if (const auto fade = s_Quad.lodFades.find(sceneNode.renderer); fade != s_Quad.lodFades.end())
                node.lodFade = fade->second;
            // Only the job variant can fail to fill the materials; on the main thread this stays
            // true and nothing is deferred.
            bool filled = true;
            if (onJob)
                filled = BaseRenderer::TryFillRenderNodeMaterials(*sceneNode.renderer, job, node);
            else
                BaseRenderer::FillRenderNodeMaterials(*sceneNode.renderer, job.pageBuffer, node);
            if (!filled)
            {
                // The half-filled node is given up, so its reference to the property sheet must be
                // released here or it would leak.
                if (node.propertySheet)
                    node.propertySheet->Release();
                RenderNodeQueue::DeferToMainThread(job);
            }
            else
            {
                node.drawSingle = &DrawSingle;
                node.drawMultiple = &DrawMultiple;
                // Marks the nodes as fit for dynamic batching, which is what lets the loop hand
                // several to DrawMultiple.
                node.batchFlags = kRenderNodeDynamicBatching;
                ++job.nextOutputIndex;
                // Counted only for finished nodes, so a deferred attempt does not add to the
                // total.
                ++s_Quad.nodes;
            }
        }
        ++job.currentItem;
    }
}

inline void ExtractQuadsOnMain(RenderNodeExtractionJob& job)
{
    ExtractQuads(job, false);
}

inline void ExtractQuadsOnJob(RenderNodeExtractionJob& job)
{
    ExtractQuads(job, true);
}

// Builds the parsed form in memory, with one subshader and one pass, instead of loading a shader
// asset. A null `queue` leaves the Queue tag out altogether.
inline Shader* MakeColorShader(const char* name, const char* queue, float zTest, float zWrite)
{
    SerializedShader parsed;
    parsed.m_Name = name;
    SerializedProperty& color = parsed.m_PropInfo.m_Props.emplace_back();
    color.m_Name = "_Color";
    color.m_Type = kShaderPropertyTypeColor;
    // A material that sets no _Color draws opaque white.
    for (float& v : color.m_DefValue)
        v = 1.0f;
    SerializedSubShader& sub = parsed.m_SubShaders.emplace_back();
    if (queue)
        sub.m_Tags.tags[RegisterShaderTag("Queue")] = RegisterShaderTag(queue);
    SerializedPass& pass = sub.m_Passes.emplace_back();
    pass.m_Type = kShaderPassNormal;
    pass.m_State.m_Name = "P0";
    pass.m_State.zTest = SerializedShaderFloatValue(zTest);
    pass.m_State.zWrite = SerializedShaderFloatValue(zWrite);
    pass.m_State.culling = SerializedShaderFloatValue(0.0f);
    // Both stages get the same text, and each sets its own bit in the program mask.
    for (int stage : {kProgramStageVertex, kProgramStageFragment})
    {
        pass.m_ProgramMask |= 1u << stage;
        SerializedSubProgram& program = pass.m_Programs[stage].m_SubPrograms.emplace_back();
        program.m_GpuProgramType = 4;
        // The minus one drops the string's terminating zero, which sizeof counts.
        program.m_ProgramData.assign(reinterpret_cast<const UInt8*>(kColorSource),
                                     reinterpret_cast<const UInt8*>(kColorSource) + sizeof(kColorSource) - 1);
    }
    Shader* shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), TypeOf<Shader>(), 0, kMemBaseObject, kCreateObjectDefault));
    *shader->GetParsedForm() = parsed;
    // Parse needs the form copied in just above, so the copy has to come first.
    shader->Parse();
    shader->AfterParse();
    return shader;
}
class RenderLoopTest : public CameraRenderTest
{
protected:
    void SetUp() override
    {
        CameraRenderTest::SetUp();
        if (m_Device == nullptr)
            return;
        // The program constructor and factory are installed before the shaders further down are
        // made and parsed.
        RegisterGlslGpuProgramConstructor(&CreateGlslGpuProgramGLES);
        InstallGpuProgramFactory();
        InstallShaderPropertyLookups();
        // This registration outlives the test object, so TearDown must undo it before the buffers
        // go.
        RegisterRenderNodeExtractor(kRendererMesh, &ExtractQuadsOnMain, &ExtractQuadsOnJob, nullptr, nullptr);
        const float vertices[] = {-0.5f, -0.5f, 0, 1, 0.5f, -0.5f, 0, 1, 0.5f, 0.5f, 0, 1, -0.5f, 0.5f, 0, 1};
        const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
        GfxBufferDesc vertexDesc;
        vertexDesc.size = sizeof(vertices);
        vertexDesc.stride = 16;
        vertexDesc.target = kGfxBufferTargetVertex;
        s_Quad.vertices = m_Device->CreateBuffer(vertexDesc, vertices);
        GfxBufferDesc indexDesc;
        indexDesc.size = sizeof(indices);
        indexDesc.stride = 2;
        indexDesc.target = kGfxBufferTargetIndex;
        s_Quad.indices = m_Device->CreateBuffer(indexDesc, indices);
        VertexChannelsLayout layout = {};
        layout.channels[0] = ChannelInfo{0, 0, 0, 4};
        s_Quad.declaration = m_Device->GetVertexDeclaration(layout);
        s_Quad.drawCalls = s_Quad.multiDrawCalls = s_Quad.nodes = 0;
        m_Opaque = MakeColorShader("Test/Opaque", nullptr, 4.0f, 1.0f);
        m_Transparent = MakeColorShader("Test/Transparent", "Transparent", 8.0f, 0.0f);
        // Half blue in the background is what tests read as (0, 0, 128) where no quad covers a
        // pixel.
        m_Camera = MakeColoredCamera("Camera", 0, 0, 0.5f);
    }
    void TearDown() override
    {
        if (m_Device)
        {
            UnregisterRenderNodeExtractor(kRendererMesh);
            m_Device->DeleteBuffer(s_Quad.vertices);
            m_Device->DeleteBuffer(s_Quad.indices);
            // Drops the deleted buffers' pointers and the LOD fades, whose keys are renderers of
            // the finished test.
            s_Quad = QuadGeometry();
        }
        // Runs last because the calls above still need m_Device.
        CameraRenderTest::TearDown();
    }

    // A quad renderer of the given colour centred at `center`, `size` wide.
    TestRenderer* MakeQuad(const char* name, const Vector3f& center, float size, const ColorRGBAf& color, Shader* shader = nullptr,
                           int customQueue = -1, int layer = 0, bool withProbe = false)
    {
        GameObject* go = withProbe ? CreateGameObjectWithComponents(name, {"Transform", "CameraProbe", "TestRenderer"})
                                   : CreateGameObjectWithComponents(name, {"Transform", "TestRenderer"});
        go->SetLayer(layer);
        TestRenderer* renderer = go->QueryComponent<TestRenderer>();
        // The layer was set on the game object, so the renderer has to be told before it is culled
        // by layer.
        renderer->OnLayersChanged();
        Material* material = Material::CreateMaterial(shader ? shader : m_Opaque, 0);
        material->SetColor(PropertyNameToID("_Color"), color);
        material->SetCustomRenderQueue(customQueue);
        // The slot has to exist before a material can be put at index 0.
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(material->GetInstanceID(), 0);
        Matrix4x4f world;
        world.SetTRS(center, Quaternionf::identity(), Vector3f(size, size, 1));
        const AABB local(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.01f));
        // Bounds are worked out by hand: size 4 at (0, 0, 10) spans -2 to 2 in x and y. The small
        // z extent keeps the flat quad's box from being empty.
        const AABB bounds(center, Vector3f(size * 0.5f, size * 0.5f, 0.01f));
        // The matrix goes straight to the renderer; the game object's Transform is not moved to
        // `center`.
        renderer->SetTransformInfo(1, world, bounds, local, 0);
        renderer->SetWorldAABB(bounds);
        return renderer;
    }

    Shader* m_Opaque = nullptr;
    Shader* m_Transparent = nullptr;
    Camera* m_Camera = nullptr;
};

inline const ColorRGBAf kRed(1, 0, 0, 1);
inline const ColorRGBAf kGreen(0, 1, 0, 1);
inline const ColorRGBAf kBlue(0, 0, 1, 1);
}
using namespace quadtest;

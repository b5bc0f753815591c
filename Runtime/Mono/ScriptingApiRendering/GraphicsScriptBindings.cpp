// The bound functions of VelmoEngine.GL, of drawing a mesh at once through
// VelmoEngine.Graphics, and of the quality setters. GL drives the graphics
// device's immediate mode with the vertex channels of the last
// Material.SetPass.

#include <cmath>
#include <cstdint>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Drawing/GraphicsHelper.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshRenderer/MeshRenderingData.h"
#include "Runtime/Mono/Bindings/BindingConventions.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingApiRendering/RenderingBindingTable.h"

namespace
{
// The vertices between GL.Begin and GL.End, drawn at End with the device's
// buffers (the device's own immediate mode records nothing).
struct ImmediateState
{
    // True from GL_Begin to GL_End. While it is false, vertices are dropped and GL_End does
    // nothing.
    bool open = false;
    // The device's primitive, already translated from the script's mode number.
    int primitive = kPrimitiveTriangles;
    // The channel mask of the last material pass, copied at GL_Begin. Only bit 0 reaches the draw.
    uint32_t channels = 0;
    // Three floats per vertex in x, y, z order, so the vertex count is the size divided by 3.
    std::vector<float> positions;
};
ImmediateState& Immediate()
{
    // One state shared by all callers and created on first use. It has no lock, so a Begin, its
    // vertices and its End belong on one thread.
    static ImmediateState s_State;
    return s_State;
}

void GL_Vertex3(float x, float y, float z)
{
    ImmediateState& state = Immediate();
    // A vertex outside Begin and End is ignored without an error.
    if (!state.open)
        return;
    state.positions.insert(state.positions.end(), {x, y, z});
}

// Script modes: 1 lines, 2 line strip, 4 triangles, 5 triangle strip, 7 quads.
void GL_Begin(int32_t mode)
{
    int primitive;
    // Each case sets the primitive and the default raises, so it is never read unset. The raise
    // also comes before the shared state is touched, so a bad mode leaves a batch in progress as
    // it was.
    switch (mode)
    {
        case 1: primitive = kPrimitiveLines; break;
        case 2: primitive = kPrimitiveLineStrip; break;
        case 4: primitive = kPrimitiveTriangles; break;
        case 5: primitive = kPrimitiveTriangleStrip; break;
        case 7: primitive = kPrimitiveQuads; break;
        default: RaiseArgumentException("Invalid mode for GL.Begin: %i", mode);
    }
    ImmediateState& state = Immediate();
    // Taken now and not at GL_End, so a SetPass between the two does not change the mask this
    // batch is drawn with.
    const int32_t channels = GetLastMaterialPassChannels();
    // A Begin while another batch is open starts over: the earlier vertices are cleared below
    // without being drawn.
    state.open = true;
    state.primitive = primitive;
    // -1 means no pass has been set up. It becomes an empty mask, since a plain cast would set
    // every bit.
    state.channels = channels < 0 ? 0u : static_cast<uint32_t>(channels);
    state.positions.clear();
}

// The indices of the whole primitives among count vertices; quads become
// two triangles each.
void BuildIndices(int primitive, uint32_t count, std::vector<uint32_t>& indices, int& topology)
{
    // Indices are appended and never cleared here, so the caller passes an empty vector.
    topology = primitive;
    uint32_t used = count;
    switch (primitive)
    {
        case kPrimitiveQuads:
            topology = kPrimitiveTriangles;
            // A trailing partial quad is dropped. Ten vertices give quads at 0 and 4, hence 12
            // indices, the second quad being 4 5 6 and 4 6 7, and vertices 8 and 9 go unused.
            for (uint32_t q = 0; q + 4 <= count; q += 4)
                indices.insert(indices.end(), {q, q + 1, q + 2, q, q + 2, q + 3});
            return;
        // Rounded down to whole triangles: 8 vertices use 6. Lines do the same with pairs, so 5
        // use 4.
        case kPrimitiveTriangles: used = count - count % 3; break;
        case kPrimitiveLines: used = count - count % 2; break;
        // A strip has no remainder to trim, only a minimum: three vertices for a triangle strip,
        // two for a line strip.
        case kPrimitiveTriangleStrip: used = count < 3 ? 0 : count; break;
        case kPrimitiveLineStrip: used = count < 2 ? 0 : count; break;
        default: used = 0; break;
    }
    for (uint32_t i = 0; i < used; ++i)
        indices.push_back(i);
}

void DrawImmediate(GfxDevice& device, const ImmediateState& state)
{
    const uint32_t count = static_cast<uint32_t>(state.positions.size() / 3);
    std::vector<uint32_t> indices;
    int topology = kPrimitiveTriangles;
    BuildIndices(state.primitive, count, indices, topology);
    // Too few vertices for one primitive ends here, before any device buffer is made.
    if (indices.empty())
        return;
    GfxBufferDesc vertexDesc;
    vertexDesc.size = state.positions.size() * sizeof(float);
    // Three 4-byte floats, the layout of the positions. The stream source below repeats this
    // stride and must change with it.
    vertexDesc.stride = 12;
    vertexDesc.target = kGfxBufferTargetVertex;
    GfxBufferDesc indexDesc;
    indexDesc.size = indices.size() * sizeof(uint32_t);
    // One uint32_t per index, matching kIndexFormat32 in the draw call.
    indexDesc.stride = 4;
    indexDesc.target = kGfxBufferTargetIndex;
    GfxBuffer* vertices = device.CreateBuffer(vertexDesc, state.positions.data());
    GfxBuffer* indexBuffer = device.CreateBuffer(indexDesc, indices.data());
    VertexChannelsLayout layout = {};
    // Only the first channel is described, with the three position floats. The rest of the layout
    // stays zero.
    layout.channels[0] = ChannelInfo{0, 0, 0, 3};
    VertexDeclaration* declaration = device.GetVertexDeclaration(layout);
    // If anything could not be made, the draw is skipped but the deletes below still run.
    if (vertices && indexBuffer && declaration)
    {
        VertexStreamSource stream = {vertices, 12};
        DrawBuffersRange range;
        range.topology = topology;
        range.indexCount = static_cast<uint32_t>(indices.size());
        // Counts every vertex in the buffer, including leftovers no index refers to: ten quad
        // vertices give 12 indices and 10 vertices.
        range.vertexCount = count;
        // Masked to bit 0 because the declaration holds no other channel, even if the material
        // pass asked for more.
        device.DrawBuffers(indexBuffer, kIndexFormat32, &stream, 1, &range, 1, declaration, state.channels & 1u);
    }
    // The buffers serve this one draw. Each is tested by itself, so one failed creation does not
    // leak the other.
    if (vertices)
        device.DeleteBuffer(vertices);
    if (indexBuffer)
        device.DeleteBuffer(indexBuffer);
}

void GL_End()
{
    ImmediateState& state = Immediate();
    if (!state.open)
        return;
    // Closed before drawing, so later vertices need a new GL_Begin.
    state.open = false;
    GfxDevice& device = GetGfxDevice();
    DrawImmediate(device, state);
    // Clearing a vector keeps its capacity, so the next batch can reuse the memory.
    state.positions.clear();
}

void GL_PushMatrix() { GLPushMatrix(); }
void GL_PopMatrix() { GLPopMatrix(); }
void GL_LoadPixelMatrix() { GLLoadPixelMatrix(); }

// A script's rectangle may hold any float: edges beyond the int range
// saturate and one that is not a number counts as 0, so no conversion or
// difference below overflows.
int64_t RoundToPixel(float v)
{
    // Halves round upward: 2.5 gives 3 and -2.5 gives -2.
    const float r = std::floor(v + 0.5f);
    // Only a NaN differs from itself. It has to be caught here, since both range tests below are
    // false for it.
    if (!(r == r))
        return 0;
    // The bound is 2 to the power 31, which a float holds exactly. INT32_MAX has no exact float,
    // so the test is made against the next value up.
    if (r >= 2147483648.0f)
        return INT32_MAX;
    if (r <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int64_t>(r);
}

int ViewportExtent(int64_t from, int64_t to)
{
    // The widest span, from -2147483648 to 2147483647, is 4294967295, which needs 64 bits and is
    // then capped at 2147483647. A negative width or height becomes 0.
    const int64_t extent = to - from;
    return extent < 0 ? 0 : static_cast<int>(extent > INT32_MAX ? INT32_MAX : extent);
}

void GL_Viewport(const Rectf* rect)
{
    const int64_t x = RoundToPixel(rect->x);
    const int64_t y = RoundToPixel(rect->y);
    // The far edge is rounded, not the width, so rectangles that share an edge meet without a gap.
    // With x 0.4 and width 1.2 the edges round to 0 and 2, giving 2 pixels where rounding the
    // width alone would give 1.
    const int w = ViewportExtent(x, RoundToPixel(rect->x + rect->width));
    const int h = ViewportExtent(y, RoundToPixel(rect->y + rect->height));
    GetGfxDevice().SetViewport(RectInt(static_cast<int>(x), static_cast<int>(y), w, h));
}

// The mesh at once with the last Material.SetPass; index -1 draws every
// submesh.
void Graphics_DrawMeshNow2(ScriptingObjectPtr meshWrapper, int32_t materialIndex, const Matrix4x4f* matrix)
{
    Mesh* mesh = ManagedWrapperToNativeOrThrow<Mesh>(meshWrapper);
    // Script edits to vertices or indices only mark the mesh, so its data is rebuilt here before
    // the draw reads it.
    if (mesh->GetChangeFlags() & (kMeshVerticesChanged | kMeshIndicesChanged))
        mesh->CreateMesh();
    DrawMeshNowWithSetPass(*mesh, materialIndex, *matrix);
}

// A mesh drawn by the cameras this frame; every reference may be null.
void Graphics_Internal_DrawMeshMatrix(const DrawMeshRequestArguments* arguments, ScriptingObjectPtr properties,
                                      ScriptingObjectPtr material, ScriptingObjectPtr mesh, ScriptingObjectPtr camera)
{
    // Nulls are passed on as they are, for DrawMeshRequest to interpret. Only the arguments
    // pointer is dereferenced here and must be set.
    DrawMeshRequest(*arguments, static_cast<ShaderPropertySheet*>(ManagedWrapperGetNativePtr(properties)),
                    static_cast<Material*>(ManagedWrapperGetNativePtr(material)),
                    static_cast<Mesh*>(ManagedWrapperGetNativePtr(mesh)),
                    static_cast<Camera*>(ManagedWrapperGetNativePtr(camera)));
}

// Before the quality settings load there is no level to read or change.
int32_t QualitySettings_GetQualityLevel()
{
    QualitySettings* settings = GetQualitySettingsPtr();
    return settings ? settings->GetCurrentLevel() : 0;
}

void QualitySettings_set_vSyncCount(int32_t value)
{
    // A value set before the settings exist is dropped and not kept for later. The anti-aliasing
    // setter below does the same.
    if (QualitySettings* settings = GetQualitySettingsPtr())
        settings->SetVSyncCount(value);
}

void QualitySettings_set_antiAliasing(int32_t value)
{
    if (QualitySettings* settings = GetQualitySettingsPtr())
        settings->SetAntiAliasing(value);
}

// The names must match the script declarations exactly, including suffixes such as _Injected and
// the digit in DrawMeshNow2.
const RenderingBinding kGraphicsBindings[] = {
    VELMO_RENDERING_BINDING("VelmoEngine.GL::Vertex3", GL_Vertex3),
    VELMO_RENDERING_BINDING("VelmoEngine.GL::Begin", GL_Begin),
    VELMO_RENDERING_BINDING("VelmoEngine.GL::End", GL_End),
    VELMO_RENDERING_BINDING("VelmoEngine.GL::PushMatrix", GL_PushMatrix),
    VELMO_RENDERING_BINDING("VelmoEngine.GL::PopMatrix", GL_PopMatrix),
    VELMO_RENDERING_BINDING("VelmoEngine.GL::LoadPixelMatrix", GL_LoadPixelMatrix),
    VELMO_RENDERING_BINDING("VelmoEngine.GL::Viewport_Injected", GL_Viewport),
    VELMO_RENDERING_BINDING("VelmoEngine.Graphics::INTERNAL_CALL_Internal_DrawMeshNow2", Graphics_DrawMeshNow2),
    VELMO_RENDERING_BINDING("VelmoEngine.Graphics::Internal_DrawMeshMatrix", Graphics_Internal_DrawMeshMatrix),
    VELMO_RENDERING_BINDING("VelmoEngine.QualitySettings::GetQualityLevel", QualitySettings_GetQualityLevel),
    VELMO_RENDERING_BINDING("VelmoEngine.QualitySettings::set_vSyncCount", QualitySettings_set_vSyncCount),
    VELMO_RENDERING_BINDING("VelmoEngine.QualitySettings::set_antiAliasing", QualitySettings_set_antiAliasing),
};
} // namespace

RenderingBindingTable GetGraphicsBindings() { return {kGraphicsBindings, static_cast<int>(sizeof(kGraphicsBindings) / sizeof(kGraphicsBindings[0]))}; }

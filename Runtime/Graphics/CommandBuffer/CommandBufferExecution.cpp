// Running a command buffer: references resolved once into pointer tables,
// one render node per draw target, then one pass over the stream that
// drives the device, and the device state put back afterwards. Every record
// is checked against the stream's used size and its tables before it runs;
// a record that fails a check ends the pass as an unknown command does.

#include <cstring>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Callbacks/LogMessageOnce.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/LightKeywords.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RendererUpdateTable.h"
#include "Runtime/Allocator/PageAllocator.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/Drawing/DrawUtil.h"
#include "Runtime/Graphics/Drawing/GraphicsHelper.h"
#include "Runtime/Graphics/GpuFencePool.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshRenderer/MeshRenderer.h"
#include "Runtime/Graphics/MeshRenderer/MeshRenderingData.h"
#include "Runtime/Graphics/MeshRenderer/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Sprites/SpriteMask.h"
#include "Runtime/Graphics/Sprites/SpriteRenderer.h"
#include "Runtime/Graphics/TemporaryRenderTexturePool.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureCopy.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/ApplyShaderPass.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/InstancedDraw.h"
#include "Runtime/Shaders/InstancingLayout.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialTextures.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Resolved again by each start of the name table.
FastPropertyName s_MainTexName("_MainTex");

// Limits and sentinels shared by the handlers below. Several double as array sizes or range
// checks, so changing one changes which records are accepted.
enum : uint32_t
{
    // Starting value of `previous` in Execute, so an error on the very first record reports 43 as
    // the command before it.
    kNoCommand = 43,
    // Marks an optional table index as absent. It passes OptionalIndexValid and makes TextureEntry
    // and RenderTextureEntry return null instead of reading the table.
    kNoIndex = 0xFFFFFFFFu,
    // Bounds the fixed arrays for colour targets and also shapes the SetRenderTargetMulti record,
    // whose index, type and name blocks are 8 * 4 = 32 bytes each. It cannot be raised without
    // changing that record.
    kMaxColorTargets = 8,
    kKeywordCount = 256,
    kInstancingOnKeyword = 26,
    kProceduralInstancingOnKeyword = 27,
    kShadowMapFormat = 3
};

// Indexed directly by the command number in DrawWithMaterial, so the draw commands sent there must
// have the values 0 to 5 in exactly this order.
const char* const kPassErrorNames[6] = {"DrawRenderer", "DrawMesh", "DrawProcedural", "DrawProceduralIndirect",
                                        "DrawMeshInstanced", "DrawMeshInstancedIndirect"};

// The device buffer behind a compute buffer id (argument buffers of indirect
// draws are compute buffers); null when no buffer of the device has it.
GfxBuffer* FindBufferByComputeID(GfxDevice& device, ComputeBufferID id)
{
    if (!id.IsValid())
        return nullptr;
    // A linear walk over the device's buffers, repeated for each indirect mesh draw. The first
    // buffer with a matching id wins.
    const GfxBufferList& list = device.GetBufferList();
    for (GfxBuffer* b = list.GetFirst(); b != nullptr; b = GfxBufferList::GetNext(b))
        if (b->GetDesc().computeID == static_cast<uint32_t>(id.m_ID))
            return b;
    return nullptr;
}

// Turns a property id back into text for the warnings. The fallback string means a "%s" argument
// never receives null.
const char* PropertyName(int32_t id)
{
    // The id is written straight into the name object, so no string is looked up or registered on
    // the way.
    FastPropertyName name;
    name.index = id;
    const char* text = name.GetName();
    return text ? text : "<noname>";
}

void ErrorOnce(const core::string& text, int instanceID = 0)
{
    LogMessageOnce(text.c_str(), 256, instanceID);
}

void WarningOnce(const core::string& text)
{
    LogMessageOnce(text.c_str(), 512, 0);
}

// Adds the renderer's node to the queue by its kind; -1 without one.
int32_t AddRendererNode(Renderer& renderer, RenderNodeQueue& queue, LinearPageBuffer& buffer)
{
    // The type value decides the static_cast, so each case must name the class that really reports
    // that type. The four listed kinds append their own node; the others go through the generic
    // path in the default branch.
    switch (renderer.GetRendererType())
    {
        case kRendererMesh:
            return static_cast<MeshRenderer&>(renderer).AddAsRenderNode(queue, buffer);
        case kRendererSkinnedMesh:
            return static_cast<SkinnedMeshRenderer&>(renderer).AddAsRenderNode(queue, buffer);
        case kRendererSprite:
            return static_cast<SpriteRenderer&>(renderer).AddAsRenderNode(queue, buffer);
        case kRendererSpriteMask:
            return static_cast<SpriteMask&>(renderer).AddAsRenderNode(queue, buffer);
        default:
        {
            // A renderer with nothing to draw this frame (a line whose strip
            // was not built, a particle system without particles) fills no
            // node: its slot is taken back, so the queue never holds a node
            // nobody wrote.
            const int32_t index = queue.GetTotalNodeCount();
            // The slot has to exist and be counted before FillRenderNode, which is given its
            // index. With five nodes in the queue the index is 5 and the array grows to six; if
            // the fill returns a negative value, both changes are undone and the queue holds five
            // again.
            queue.GetNodeArray().resize_initialized(static_cast<size_t>(index) + 1, RenderNode());
            queue.SetCounts(queue.GetNodeCount() + 1, queue.GetExtraNodeCount());
            RenderNodeFillArgs args{0.0f, index, &buffer, false};
            if (renderer.FillRenderNode(queue, args) >= 0)
                return index;
            queue.SetCounts(queue.GetNodeCount() - 1, queue.GetExtraNodeCount());
            queue.GetNodeArray().resize_uninitialized(static_cast<size_t>(index));
            return -1;
        }
    }
}

// Installed as the `cleanup` of nodes made by AddMeshNode. Clearing kindData after the release
// makes a second call do nothing, and DrawPass skips a mesh node whose kindData is null.
void CleanupMeshNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(static_cast<int>(nodeIndex));
    if (node.kindData != nullptr)
        static_cast<MeshRenderingData*>(node.kindData)->Release();
    node.kindData = nullptr;
}

// A plain node for a mesh drawn with a matrix the command gives.
int32_t AddMeshNode(Mesh& mesh, RenderNodeQueue& queue, LinearPageBuffer& buffer)
{
    // Pending mesh changes are applied first, so that the rendering data set up below describes
    // the current mesh.
    if (mesh.GetChangeFlags() != 0)
        mesh.CreateMesh();
    // Taken from the page buffer before the queue is touched, so a failed allocation can return -1
    // with nothing to roll back.
    MeshRenderingData* data = static_cast<MeshRenderingData*>(buffer.Append(sizeof(MeshRenderingData)));
    if (data == nullptr)
        return -1;
    data->Init(mesh, nullptr, 0, nullptr, nullptr);
    const int32_t index = queue.GetTotalNodeCount();
    queue.GetNodeArray().resize_uninitialized(static_cast<size_t>(index) + 1);
    RenderNode& node = queue.GetNode(index);
    // resize_uninitialized leaves the new node with arbitrary contents. Zeroing it makes unset
    // fields such as drawSingle null; the fields that need other values are written afterwards.
    std::memset(static_cast<void*>(&node), 0, sizeof(RenderNode));
    // Only a neutral value: DrawMesh sends the matrix from its own record to the device and does
    // not read this one.
    node.worldMatrix = Matrix4x4f(Matrix4x4f::kIdentity);
    node.kindData = data;
    node.cleanup = &CleanupMeshNode;
    queue.SetCounts(queue.GetNodeCount() + 1, queue.GetExtraNodeCount());
    return index;
}

// What Execute captures before the first record and RestoreDeviceState puts back. The surfaces and
// textures are plain pointers that this struct does not own.
struct SavedDeviceState
{
    float depthBias = 0, slopeBias = 0;
    Matrix4x4f view, world, projection;
    int colorCount = 0;
    // Parallel to `textures`: entry i of both describes colour target i, and only the first
    // colorCount entries are filled.
    RenderSurfaceBase* colors[kMaxColorTargets] = {};
    RenderSurfaceBase* depth = nullptr;
    RenderTexture* textures[kMaxColorTargets] = {};
    int cubeFace = 0;
    bool contextFlag = true;
};
} // namespace

// One execution: the reader over the stream and the state it changes.
struct CommandBufferExecution
{
    // Execute builds this struct with a brace list, so these first five members must keep their
    // order.
    RenderingCommandBuffer& cb;
    ShaderPassContext& context;
    RenderNodeQueue& queue;
    GfxDevice& device;
    int mode;
    // Start of the current record's payload, after the command word and any alignment padding.
    // Execute moves it before each Run, and the byte offsets in the handlers count from here.
    const uint8_t* record = nullptr;
    uint32_t recordSize = 0;
    // Set by the commands that switch render targets. The old targets are bound again at the end
    // only when this is true, which spares a buffer that never changed them the rebinding.
    bool targetChanged = false;
    // The texture most recently changed by SetShadowSamplingMode, with the filter mode it had just
    // before that change. Execute reads both after the loop.
    RenderTexture* shadowTexture = nullptr;
    int shadowFilter = 0;

    // Copies through memcpy because the record is a byte stream and may not be aligned for T.
    // There is no bounds check here: LocateRecord has proved that the layout's record size fits,
    // so an offset plus sizeof(T) must stay within that size.
    template<class T>
    T Get(uint32_t at) const
    {
        T value;
        std::memcpy(&value, record + at, sizeof(T));
        return value;
    }
    Matrix4x4f GetMatrix(uint32_t at) const
    {
        Matrix4x4f m;
        std::memcpy(m.GetPtr(), record + at, 64);
        return m;
    }

    // Indices come from the stream, so a handler must check them before it uses the matching
    // table. The helpers that read tables further down do no checking of their own.
    bool MaterialIndexValid(uint32_t index) const { return index < cb.m_Materials.size(); }
    bool TargetIndexValid(uint32_t index) const { return index < cb.m_DrawTargets.size(); }
    // Accepts -1 for "no snapshot". With three snapshots the valid values are -1, 0, 1 and 2,
    // while -2 and 3 are refused. A valid index can still lead to a null entry, which the users
    // test separately.
    bool SnapshotValid(int32_t index) const
    {
        return index == -1 || (index >= 0 && static_cast<size_t>(index) < cb.m_Snapshots.size());
    }
    bool OptionalIndexValid(uint32_t index, size_t size) const { return index == kNoIndex || index < size; }
    // Call only after OptionalIndexValid has passed for the same index and table.
    Texture* TextureEntry(uint32_t index) const { return index == kNoIndex ? nullptr : cb.m_Textures[index]; }
    RenderTexture* RenderTextureEntry(uint32_t index) const { return index == kNoIndex ? nullptr : cb.m_RenderTextures[index]; }
    // Gives the node prepared for a draw target, or a negative value when none could be made.
    // Callers treat the latter as "draw nothing" and not as an error.
    int32_t NodeOf(uint32_t target) const { return cb.m_NodeIndices[target]; }

    // Returns false only for a record that breaks the format, which ends the whole pass. A command
    // that merely has nothing to act on, such as one whose shader or node is missing, returns true
    // so that the stream continues.
    bool Run(uint32_t command);
    bool DrawWithMaterial(uint32_t command, uint32_t materialIndex, int pass, int32_t snapshot, int32_t node, int subMesh);
    void DrawPass(uint32_t command, int32_t node, int subMesh, uint32_t channels, int32_t snapshot);
    void DrawInstancedPass(int32_t node, int subMesh, uint32_t channels, int32_t snapshot, const SharedMaterialData& shared,
                           SubProgram* const* programs);
    void DrawMeshIndirect(const MeshRenderingData& data, uint32_t channels, int subMesh);
    bool ResolveTexture(int32_t type, int32_t nameID, const char* what, Texture*& inOut)
    {
        return cb.ResolveTextureIdentifier(type, nameID, what, inOut);
    }
    // Starts from the table entry and lets the identifier replace it. A texture that is not a
    // RenderTexture gives null together with true, so callers must handle a null result even on
    // success. On failure `out` is left untouched.
    bool ResolveRenderTexture(uint32_t index, int32_t type, int32_t nameID, const char* what, RenderTexture*& out)
    {
        Texture* texture = RenderTextureEntry(index);
        if (!ResolveTexture(type, nameID, what, texture))
            return false;
        out = texture != nullptr && texture->Is<RenderTexture>() ? static_cast<RenderTexture*>(texture) : nullptr;
        return true;
    }

    bool SetComputeTextureParam();
    bool SetRenderTargetMulti();
    bool CopyTextureCommand();
    bool BlitCommand();
    bool GetTemporaryRT();
    bool SetGlobalArray(uint32_t command);
    void SetViewProjection();
    bool SetShadowSamplingMode();
};

// Resolves in a fixed order: type 1, then the built-in slots, then a temporary texture by name. On
// entry inOut holds the caller's own candidate, which survives only when the identifier names
// nothing. False means that a texture was asked for and not found, and a warning has been issued.
bool RenderingCommandBuffer::ResolveTextureIdentifier(int32_t type, int32_t nameID, const char* context, Texture*& inOut)
{
    if (type == 1)
    {
        // The active target is read at the moment the command runs, so the result depends on the
        // target commands that came before it in the stream.
        inOut = RenderTexture::GetActive(0);
        return true;
    }
    if (type >= 2 && type < kBuiltinTextureSlots)
    {
        inOut = m_BuiltinTextures[type];
        // Type 2 may be null and still count as found, for example when there is no current camera
        // and no override. Callers then see a null texture, which SetRenderTargetMulti maps to the
        // back buffer.
        if (type == 2 || inOut != nullptr)
            return true;
        WarningOnce(FormatString("CommandBuffer: built-in render texture type %i not found while executing %s (%s)", type,
                                 m_Name.c_str(), context));
        return false;
    }
    // No name was given, so the texture the caller passed in stands, even if it is null.
    if (nameID == -1)
        return true;
    TempRTPair* pair = FindTempRTPair(nameID);
    if (pair != nullptr && pair->texture != nullptr)
    {
        inOut = pair->texture;
        return true;
    }
    // Cleared because some callers ignore the return value and only look at the texture, such as
    // the source of a blit.
    inOut = nullptr;
    WarningOnce(FormatString("CommandBuffer: temporary render texture %s not found while executing %s (%s)",
                             PropertyName(nameID), m_Name.c_str(), context));
    return false;
}

// Issues the draw for one pass that has already been applied to the device. DrawWithMaterial calls
// it once per pass, so the snapshot's values are sent again after each pass is applied.
void CommandBufferExecution::DrawPass(uint32_t command, int32_t nodeIndex, int subMesh, uint32_t channels, int32_t snapshot)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    if (snapshot != -1 && cb.m_Snapshots[static_cast<size_t>(snapshot)] != nullptr)
        device.SetShaderPropertiesCopied(*cb.m_Snapshots[static_cast<size_t>(snapshot)]);
    switch (command)
    {
        case kRenderCommandDrawRenderer:
            // A node may come without a single-draw function, in which case the command draws
            // nothing.
            if (node.drawSingle != nullptr)
                node.drawSingle(queue, static_cast<uint32_t>(nodeIndex), static_cast<int32_t>(channels), static_cast<uint32_t>(subMesh));
            break;
        case kRenderCommandDrawMesh:
            if (node.kindData != nullptr)
                DrawMeshRenderingData(device, *static_cast<const MeshRenderingData*>(node.kindData), channels, subMesh);
            break;
        case kRenderCommandDrawMeshInstancedIndirect:
            if (node.kindData != nullptr)
                DrawMeshIndirect(*static_cast<const MeshRenderingData*>(node.kindData), channels, subMesh);
            break;
        default:
            break;
    }
}

// The counts come from the argument buffer (the record's buffer id and
// offset); without such a buffer nothing is drawn.
void CommandBufferExecution::DrawMeshIndirect(const MeshRenderingData& data, uint32_t channels, int subMesh)
{
    // Offsets 8 and 12 hold the buffer id and byte offset only in an indirect instanced record, so
    // this method can run only while such a record is current.
    GfxBuffer* args = FindBufferByComputeID(device, ComputeBufferID(Get<int32_t>(8)));
    MeshBuffers buffers;
    DrawBuffersRange range;
    if (args == nullptr || !data.GetDrawInfo(channels, subMesh, buffers, range, false))
        return;
    // A mesh without an index buffer is passed with kIndexFormatNone, since its stored index
    // format would mean nothing there.
    device.DrawBuffersIndirect(buffers.indexBuffer, buffers.indexBuffer ? data.sharedData->m_IndexFormat : kIndexFormatNone,
                               buffers.streams, buffers.streamCount, range.topology, args,
                               static_cast<uint32_t>(Get<int32_t>(12)), buffers.declaration);
}

// The snapshot holds the instances ("velmo_ObjectToWorldArray" and the
// per-instance values); the pass's programs say how they are laid out.
void CommandBufferExecution::DrawInstancedPass(int32_t nodeIndex, int subMesh, uint32_t channels, int32_t snapshot,
                                               const SharedMaterialData& shared, SubProgram* const* programs)
{
    // The snapshot index is used without a test for -1. Run guarantees this by refusing a
    // DrawMeshInstanced record that has no snapshot.
    const RenderNode& node = queue.GetNode(nodeIndex);
    const ShaderPropertySheet* instances = cb.m_Snapshots[static_cast<size_t>(snapshot)];
    if (node.kindData == nullptr || instances == nullptr)
        return;
    MeshBuffers buffers;
    DrawBuffersRange range;
    if (!static_cast<const MeshRenderingData*>(node.kindData)->GetDrawInfo(channels, subMesh, buffers, range, false))
        return;
    // One entry per sub-program of the pass, null where the pass has none. The layout is rebuilt
    // for each pass because different programs may expect the instance data in different
    // arrangements.
    const ProgramParameterSet* sets[kPassSubProgramCount] = {};
    for (int s = 0; s < kPassSubProgramCount; ++s)
        sets[s] = programs[s] != nullptr ? &programs[s]->GetParameterSet() : nullptr;
    InstancingLayout layout;
    layout.Build(sets);
    // Values the instances do not give come from the material.
    layout.defaultSheet = &shared.properties;
    DrawInstancedFromSheet(device, layout, *instances, buffers.indexBuffer, buffers.streams, buffers.streamCount, range,
                           buffers.declaration, channels);
}

// Shared by the six draw commands. It checks the shader, merges keywords, then applies and draws
// each requested pass. It returns true on every path: a missing shader or bad pass number costs
// this one draw and does not stop the stream.
bool CommandBufferExecution::DrawWithMaterial(uint32_t command, uint32_t materialIndex, int pass, int32_t snapshot,
                                               int32_t node, int subMesh)
{
    // m_Shaders and m_ExecutionMaterials run parallel to m_Materials, which is the table that the
    // caller checked the index against.
    Shader* shader = cb.m_Shaders[materialIndex];
    SharedMaterialData* shared = cb.m_ExecutionMaterials[materialIndex];
    ShaderLabShader* runtime = shader ? shader->GetShaderLabShader() : nullptr;
    if (shared == nullptr || runtime == nullptr || runtime->m_SubShaders.empty())
        return true;
    const int subShader = shader->GetActiveSubShaderIndex();
    if (subShader < 0 || static_cast<size_t>(subShader) >= runtime->m_SubShaders.size())
        return true;
    const int passCount = static_cast<int>(runtime->m_SubShaders[subShader]->m_Passes.size());
    // -1 asks for all passes. With three passes the accepted values are -1 to 2; a value of 3 is
    // logged and nothing is drawn.
    if (pass < -1 || pass >= passCount)
    {
        ErrorOnce(FormatString("RenderingCommandBuffer: invalid pass index %i in %s", pass, kPassErrorNames[command]));
        return true;
    }
    // Taken after the early returns above, so none of them has to restore it. The material's
    // keywords are added to the global ones for this draw only.
    const ShaderKeywordSet saved = context.keywords;
    context.keywords |= shared->keywords;
    // The instancing keywords must be on before the passes are applied, because the context they
    // sit in is what the pass is applied with.
    if (command == kRenderCommandDrawMeshInstanced)
        context.keywords.Enable(kInstancingOnKeyword);
    if (command == kRenderCommandDrawMeshInstancedIndirect)
        context.keywords.Enable(kProceduralInstancingOnKeyword);
    // For three passes, -1 gives the range 0 to 2 and pass 1 gives 1 to 1. A subshader without
    // passes gives 0 to -1, so the loop does not run.
    const int first = pass == -1 ? 0 : pass, last = pass == -1 ? passCount - 1 : pass;
    for (int p = first; p <= last; ++p)
    {
        SubProgram* programs[kPassSubProgramCount] = {};
        const int32_t channels = ApplyMaterialPassFromSharedData(*shared, *runtime->m_SubShaders[subShader]->m_Passes[p], context,
                                                                 shader, p, nullptr, programs, nullptr);
        // This pass gave no vertex channels to draw with. Only it is skipped; the later passes are
        // still tried.
        if (channels == -1)
            continue;
        if (command == kRenderCommandDrawMeshInstanced)
        {
            DrawInstancedPass(node, subMesh, static_cast<uint32_t>(channels), snapshot, *shared, programs);
            continue;
        }
        // Procedural draws arrive with node -1, so they must be finished here. DrawPass would look
        // that node up in the queue.
        if (command == kRenderCommandDrawProcedural || command == kRenderCommandDrawProceduralIndirect)
        {
            if (snapshot != -1 && cb.m_Snapshots[static_cast<size_t>(snapshot)] != nullptr)
                device.SetShaderPropertiesCopied(*cb.m_Snapshots[static_cast<size_t>(snapshot)]);
            if (command == kRenderCommandDrawProcedural)
                DrawProcedural(Get<int32_t>(72), Get<int32_t>(76), Get<int32_t>(80));
            else
                DrawProceduralIndirect(Get<int32_t>(72), ComputeBufferID(Get<int32_t>(76)), static_cast<uint32_t>(Get<int32_t>(80)));
            continue;
        }
        DrawPass(command, node, subMesh, static_cast<uint32_t>(channels), snapshot);
    }
    // The loop has no early exit, so this line is always reached and the draw's keywords do not
    // leak into later commands.
    context.keywords = saved;
    return true;
}

// The record always has room for eight targets, whatever the count: indices from byte 4, types
// from 36, names from 68, then the depth target at 100. For target 2 the three words lie at 12, 44
// and 76.
bool CommandBufferExecution::SetRenderTargetMulti()
{
    const int32_t count = Get<int32_t>(0);
    if (count < 0 || count > static_cast<int32_t>(kMaxColorTargets))
        return false;
    // All indices, the depth one included, are checked before any texture is resolved or created,
    // so a damaged record has no partial effect.
    for (int i = 0; i < count; ++i)
        if (!OptionalIndexValid(Get<uint32_t>(4 + 4 * i), cb.m_RenderTextures.size()))
            return false;
    if (!OptionalIndexValid(Get<uint32_t>(100), cb.m_RenderTextures.size()))
        return false;
    RenderSurfaceBase* colors[kMaxColorTargets] = {};
    RenderTexture* textures[kMaxColorTargets] = {};
    bool ok = true;
    for (int i = 0; i < count; ++i)
    {
        RenderTexture* rt = nullptr;
        // The call stands to the left of `&& ok` so that it runs even after an earlier failure.
        // Each missing texture then gets its own warning.
        ok = ResolveRenderTexture(Get<uint32_t>(4 + 4 * i), Get<int32_t>(36 + 4 * i), Get<int32_t>(68 + 4 * i),
                                  "SetRenderTarget color buffer", rt) && ok;
        // A render texture may not have been created yet, and its surfaces are about to be bound.
        if (rt != nullptr && !rt->IsCreated())
            rt->Create();
        textures[i] = rt;
        colors[i] = rt ? rt->GetColorSurface() : device.GetBackBufferColorSurface();
    }
    RenderTexture* depthRT = nullptr;
    ok = ResolveRenderTexture(Get<uint32_t>(100), Get<int32_t>(104), Get<int32_t>(108), "SetRenderTarget depth buffer", depthRT) && ok;
    if (depthRT != nullptr && !depthRT->IsCreated())
        depthRT->Create();
    RenderSurfaceBase* depth = depthRT ? depthRT->GetDepthSurface() : device.GetBackBufferDepthSurface();
    // If any target failed to resolve, none are switched and the previous targets stay bound. The
    // command still counts as handled.
    if (ok)
    {
        RenderTexture::SetActiveSurfaces(count, colors, depth, textures, Get<int32_t>(112), Get<int32_t>(116), Get<int32_t>(120), 0);
        targetChanged = true;
    }
    return true;
}

// The source fields fill bytes 0 to 35 and the destination fields 36 to 63, both opening with
// index, type and name. The word at 64 selects how many of the remaining fields are used.
bool CommandBufferExecution::CopyTextureCommand()
{
    if (!OptionalIndexValid(Get<uint32_t>(0), cb.m_Textures.size()) || !OptionalIndexValid(Get<uint32_t>(36), cb.m_Textures.size()))
        return false;
    Texture* source = TextureEntry(Get<uint32_t>(0));
    Texture* destination = TextureEntry(Get<uint32_t>(36));
    // A source that cannot be resolved ends the command before the destination is looked at, so at
    // most one of the two warnings appears.
    if (!ResolveTexture(Get<int32_t>(4), Get<int32_t>(8), "Copy source", source) ||
        !ResolveTexture(Get<int32_t>(40), Get<int32_t>(44), "Copy destination", destination))
        return true;
    // Each mode reads more of the record than the one before: the whole texture, one element, one
    // element and mip, then a region. Any other value copies nothing and does not stop the stream.
    switch (Get<int32_t>(64))
    {
        case 1:
            CopyTexture(source, destination);
            break;
        case 2:
            CopyTextureElement(source, Get<int32_t>(12), destination, Get<int32_t>(48));
            break;
        case 3:
            CopyTextureElementMip(source, Get<int32_t>(12), Get<int32_t>(16), destination, Get<int32_t>(48), Get<int32_t>(52));
            break;
        case 4:
            CopyTextureRegion(source, Get<int32_t>(12), Get<int32_t>(16), Get<int32_t>(20), Get<int32_t>(24), Get<int32_t>(28),
                              Get<int32_t>(32), destination, Get<int32_t>(48), Get<int32_t>(52), Get<int32_t>(56), Get<int32_t>(60));
            break;
        default:
            break;
    }
    return true;
}

bool CommandBufferExecution::BlitCommand()
{
    const uint32_t materialIndex = Get<uint32_t>(24);
    if (!OptionalIndexValid(Get<uint32_t>(0), cb.m_Textures.size()) || !OptionalIndexValid(Get<uint32_t>(12), cb.m_RenderTextures.size()) ||
        !OptionalIndexValid(materialIndex, cb.m_Materials.size()))
        return false;
    // Read on each blit and not cached, because the index behind the name is resolved again when
    // the name table restarts.
    const int32_t s_MainTex = s_MainTexName.index;
    Texture* source = TextureEntry(Get<uint32_t>(0));
    const int32_t sourceType = Get<int32_t>(4);
    // Type 1 is deliberately left unresolved here, as the flags below depend on whether a source
    // was known before the active target is filled in. A failed lookup leaves source null and the
    // blit goes on, whereas a failed destination cancels it.
    if (source == nullptr && sourceType != 1)
        ResolveTexture(sourceType, Get<int32_t>(8), "Blit source", source);
    RenderTexture* destination = nullptr;
    if (!ResolveRenderTexture(Get<uint32_t>(12), Get<int32_t>(16), Get<int32_t>(20), "Blit destination", destination))
        return true;
    Material* material = materialIndex == kNoIndex ? nullptr : cb.m_Materials[materialIndex];
    SharedMaterialData* shared = materialIndex == kNoIndex ? nullptr : cb.m_ExecutionMaterials[materialIndex];
    const bool sheetHasMainTex = shared != nullptr && shared->properties.FindPropertyIndex(s_MainTex, kShaderPropTexture) >= 0;
    // 3 only when the source is already known and the material has its own _MainTex; otherwise 1.
    // A blit from the active target therefore gets 1 even if the material has that property.
    const uint32_t flags = source != nullptr && sheetHasMainTex ? 3u : 1u;
    // The active target has to be read before the blit, which can make the destination the active
    // one.
    if (source == nullptr && sourceType == 1)
        source = RenderTexture::GetActive(0);
    int slice = 0;
    // Drawing into the current target keeps its active depth slice. Otherwise the slice is 0, or
    // -1 when source and destination agree on both the dimension and the VR usage tested here.
    if (Get<int32_t>(16) == 1)
        slice = device.GetActiveDepthSlice();
    else if (source != nullptr && destination != nullptr && source->GetDimension() == 5 && destination->GetDimension() == 5 &&
             source->GetVRUsage() == 2 && destination->GetVRUsage() == 2)
        slice = -1;
    // Only the low 16 bits hold the pass, read as signed: 0xFFFF becomes -1 and 0x0002 becomes 2.
    // The record's scale and offset are used by the plain copy alone; the material path passes (1,
    // 1) and (0, 0).
    if (material != nullptr)
        BlitWithMaterial(context, source, destination, slice, *material, static_cast<int16_t>(Get<int32_t>(28) & 0xFFFF), flags, -1,
                         Vector2f(1, 1), Vector2f(0, 0));
    else
        BlitCopy(context, source, destination, slice, Vector2f(Get<float>(32), Get<float>(36)), Vector2f(Get<float>(40), Get<float>(44)),
                 false);
    targetChanged = true;
    return true;
}

bool CommandBufferExecution::GetTemporaryRT()
{
    RenderTextureDesc desc;
    static_assert(sizeof(RenderTextureDesc) == 48, "the record carries the descriptor's 48 bytes");
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&desc);
    // The descriptor is rebuilt in three pieces, 36 + 4 + 8 = 48 bytes. The middle word is handled
    // apart because it may be replaced when the command runs.
    std::memcpy(bytes, record + 4, 36);
    int32_t stereo = Get<int32_t>(40);
    // A nonzero byte at 56 means the stereo value is decided now: 2 when the device is in a
    // single-pass stereo mode, otherwise 0. The recorded value is then ignored.
    if (record[56] != 0)
        stereo = device.GetSinglePassStereoMode() != 0 ? 2 : 0;
    std::memcpy(bytes + 36, &stereo, 4);
    std::memcpy(bytes + 40, record + 44, 8);
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    RenderTexture* texture = pool ? AcquireTemporaryRenderTexture(pool, desc) : nullptr;
    if (texture == nullptr || cb.m_ActiveTempRTs == nullptr)
        return true;
    texture->SetFilterMode(Get<int32_t>(52));
    const int32_t nameID = Get<int32_t>(0);
    // From here on, later commands can refer to the texture by this name, and ReleaseTemporaryRT
    // finds it in the same list.
    cb.m_ActiveTempRTs->push_back(TempRTPair{nameID, texture});
    TextureSamplingInfo info;
    GetTextureSamplingInfo(*texture, info);
    // The texture is also published as a global property under its name, so shaders can sample it
    // without a separate SetGlobalTexture.
    context.properties.SetTexture(TexturePropertyName(nameID), &info);
    return true;
}

// The elements follow directly after the name and count, from byte 8. This method does no size
// check itself and relies on LocateRecord having measured the variable part.
bool CommandBufferExecution::SetGlobalArray(uint32_t command)
{
    const int32_t nameID = Get<int32_t>(0);
    const int32_t count = Get<int32_t>(4);
    // Whatever is not the float or vector command is taken as matrix, so Run must send only the
    // three array commands here.
    const ShaderPropertyKind kind = command == kRenderCommandSetGlobalFloatArray    ? kShaderPropFloat
                                    : command == kRenderCommandSetGlobalVectorArray ? kShaderPropVector
                                                                                      : kShaderPropMatrix;
    context.properties.SetArray(nameID, kind, record + 8, count);
    return true;
}

// The projection is at byte 0, the view at 64 and the two presence flags at 128 and 129, so either
// matrix can be set alone.
void CommandBufferExecution::SetViewProjection()
{
    const bool setProjection = record[128] != 0, setView = record[129] != 0;
    if (setProjection)
        device.SetProjectionMatrix(GetMatrix(0));
    // The explicit update is needed only when the projection changes without a view, so that the
    // combined matrix does not stay on the old projection.
    if (setView)
        device.SetViewMatrix(GetMatrix(64));
    else if (setProjection)
        device.UpdateViewProjectionMatrix();
    // The frustum plane parameters depend on the matrices set above, so this has to come last.
    UpdateCameraFrustumPlaneParams();
}

bool CommandBufferExecution::SetShadowSamplingMode()
{
    if (!OptionalIndexValid(Get<uint32_t>(0), cb.m_RenderTextures.size()))
        return false;
    RenderTexture* rt = nullptr;
    // A missing texture or one of another colour format makes the command a no-op. Nothing is
    // remembered in that case, so nothing is undone for it at the end.
    if (!ResolveRenderTexture(Get<uint32_t>(0), Get<int32_t>(4), Get<int32_t>(8), "Shadowmap", rt) || rt == nullptr ||
        rt->GetColorFormat() != static_cast<int>(kShadowMapFormat))
        return true;
    const int32_t mode = Get<int32_t>(12);
    shadowTexture = rt;
    // Must be read before SetFilterMode below, or the remembered value would already be the
    // replaced one.
    shadowFilter = rt->GetFilterMode();
    rt->SetShadowSamplingMode(mode);
    // Mode 1 also switches the filter to 0; the other modes keep the texture's filter.
    if (mode == 1)
        rt->SetFilterMode(0);
    return true;
}

// The texture of the record's instance id, else its identifier's, else the
// built-in black texture.
bool CommandBufferExecution::SetComputeTextureParam()
{
    ComputeShader* shader = FindComputeShader(Get<int32_t>(0));
    if (shader == nullptr)
        return true;
    Texture* texture = PPtr<Texture>(Get<int32_t>(12)).Dereference();
    // The result can be ignored because a failed lookup leaves texture null, which the next step
    // replaces with the black texture.
    if (texture == nullptr)
        ResolveTexture(Get<int32_t>(16), Get<int32_t>(20), "SetComputeTextureParam", texture);
    if (texture == nullptr)
        texture = GetBuiltinBlackTexture();
    if (texture != nullptr)
        shader->SetTexture(Get<int32_t>(4), Get<int32_t>(8), texture->GetTextureID(), 0);
    return true;
}

// Dispatches one record whose extent has already been checked. What remains for each case is to
// check the values inside it, above all table indices, before using them.
bool CommandBufferExecution::Run(uint32_t command)
{
    switch (command)
    {
        case kRenderCommandDrawRenderer:
        {
            const uint32_t material = Get<uint32_t>(0), target = Get<uint32_t>(8);
            if (!MaterialIndexValid(material) || !TargetIndexValid(target))
                return false;
            const int32_t node = NodeOf(target);
            if (node < 0)
                return true;
            const RenderNode& n = queue.GetNode(node);
            // The world matrix comes from the node built before the stream ran, not from the
            // record.
            SetDeviceWorldMatrixAndType(n.worldMatrix, static_cast<int>(n.transformType));
            const int requested = Get<int16_t>(4);
            const int count = n.staticBatchSubMeshCount;
            // Maps the requested submesh into the renderer's static batch range, clamping to the
            // last one. With a count of 3 starting at 10, request 1 gives 11 and request 5 gives
            // 12. A count of 0 means no clamping, so the request is only offset.
            const int subMesh = (requested < count || count == 0 ? requested : count - 1) + n.staticBatchFirstSubMesh;
            return DrawWithMaterial(command, material, Get<int16_t>(6), -1, node, subMesh);
        }
        case kRenderCommandDrawMesh:
        {
            const uint32_t material = Get<uint32_t>(64), target = Get<uint32_t>(76);
            const int32_t snapshot = Get<int32_t>(72);
            if (!MaterialIndexValid(material) || !TargetIndexValid(target) || !SnapshotValid(snapshot))
                return false;
            const int32_t node = NodeOf(target);
            if (node < 0)
                return true;
            const Matrix4x4f matrix = GetMatrix(0);
            // Here the matrix belongs to the record, so its scale type is worked out now.
            // DrawRenderer can take the type stored in its node.
            SetDeviceWorldMatrixAndType(matrix, ClassifyMatrixScale(matrix, 0.00001f));
            return DrawWithMaterial(command, material, Get<int16_t>(70), snapshot, node, Get<int16_t>(68));
        }
        case kRenderCommandDrawProcedural:
        case kRenderCommandDrawProceduralIndirect:
        {
            // This record has no draw target, hence the node of -1 passed on below. Its pass is a
            // full 32-bit word at 68, while the mesh and renderer records pack submesh and pass
            // into 16 bits each.
            const uint32_t material = Get<uint32_t>(64);
            const int32_t snapshot = Get<int32_t>(84);
            if (!MaterialIndexValid(material) || !SnapshotValid(snapshot))
                return false;
            SetDeviceWorldMatrixAndType(GetMatrix(0), 1);
            return DrawWithMaterial(command, material, Get<int32_t>(68), snapshot, -1, 0);
        }
        case kRenderCommandDrawMeshInstanced:
        case kRenderCommandDrawMeshInstancedIndirect:
        {
            // The indirect record carries a buffer id and offset at 8 and 12, which moves the
            // snapshot from 8 to 16 and the target from 12 to 20. Only the indirect form may leave
            // the snapshot at -1.
            const bool indirect = command == kRenderCommandDrawMeshInstancedIndirect;
            const uint32_t material = Get<uint32_t>(0), target = Get<uint32_t>(indirect ? 20 : 12);
            const int32_t snapshot = Get<int32_t>(indirect ? 16 : 8);
            // Instance data is required: a record without a snapshot lies
            // outside the format.
            if (!MaterialIndexValid(material) || !TargetIndexValid(target) || !SnapshotValid(snapshot) || (!indirect && snapshot == -1))
                return false;
            const int32_t node = NodeOf(target);
            if (node < 0)
                return true;
            return DrawWithMaterial(command, material, Get<int16_t>(6), snapshot, node, Get<int16_t>(4));
        }
        // A compute shader that is gone leaves its commands without effect.
        case kRenderCommandSetComputeParam:
            if (ComputeShader* shader = FindComputeShader(Get<int32_t>(0)))
                shader->SetValue(Get<int32_t>(4), Get<uint32_t>(8), record + 12);
            return true;
        case kRenderCommandSetComputeTextureParam:
            return SetComputeTextureParam();
        case kRenderCommandSetComputeBufferParam:
            if (ComputeShader* shader = FindComputeShader(Get<int32_t>(0)))
                shader->SetBuffer(Get<int32_t>(4), Get<int32_t>(8), ComputeBufferID(Get<int32_t>(12)));
            return true;
        case kRenderCommandDispatchCompute:
            if (ComputeShader* shader = FindComputeShader(Get<int32_t>(0)))
            {
                const int32_t args = Get<int32_t>(20);
                // An argument buffer id of 0 selects the direct form with the three group counts
                // from the record. Any other id takes the counts from that buffer, at the offset
                // stored at 24.
                if (args == 0)
                    shader->Dispatch(Get<int32_t>(4), Get<int32_t>(8), Get<int32_t>(12), Get<int32_t>(16));
                else
                    shader->DispatchIndirect(Get<int32_t>(4), ComputeBufferID(args), static_cast<uint32_t>(Get<int32_t>(24)));
            }
            return true;
        case kRenderCommandCopyCounterValue:
        {
            // The record stores the object pointers themselves, so both compute buffers must still
            // exist when the buffer is executed.
            const ComputeBuffer* source = Get<const ComputeBuffer*>(0);
            const ComputeBuffer* destination = Get<const ComputeBuffer*>(8);
            if (source != nullptr && destination != nullptr)
                ComputeBuffer::CopyCount(*source, *destination, static_cast<uint32_t>(Get<int32_t>(16)));
            return true;
        }
        case kRenderCommandSetRandomWriteTargetBuffer:
        {
            const ComputeBuffer* buffer = Get<const ComputeBuffer*>(8);
            if (buffer == nullptr)
                return true;
            // A zero byte at 4 resets the buffer's counter before it is bound; a nonzero byte
            // keeps the count from earlier work.
            if (Get<uint8_t>(4) == 0)
                ComputeBuffer::SetCounterValue(*buffer, 0);
            if (buffer->IsValid())
                device.SetRandomWriteTargetBuffer(Get<int32_t>(0), buffer->buffer);
            return true;
        }
        case kRenderCommandSetRenderTarget:
        {
            if (!OptionalIndexValid(Get<uint32_t>(0), cb.m_RenderTextures.size()))
                return false;
            RenderTexture* rt = nullptr;
            // If the texture cannot be found the old target stays active, and targetChanged is not
            // set on its account.
            if (ResolveRenderTexture(Get<uint32_t>(0), Get<int32_t>(4), Get<int32_t>(8), "SetRenderTarget", rt))
            {
                RenderTexture::SetActive(rt, Get<int32_t>(12), Get<int32_t>(16), Get<int32_t>(20), 0);
                targetChanged = true;
            }
            return true;
        }
        case kRenderCommandSetRenderTargetMulti:
            return SetRenderTargetMulti();
        case kRenderCommandSetRandomWriteTarget:
        {
            if (!OptionalIndexValid(Get<uint32_t>(4), cb.m_RenderTextures.size()))
                return false;
            RenderTexture* rt = RenderTextureEntry(Get<uint32_t>(4));
            if (rt == nullptr)
                return true;
            // A texture made without random write cannot be bound. The slot is emptied instead, so
            // that a later draw does not write to whatever was bound there before.
            if ((rt->GetCreationFlags() & kRTRandomWrite) == 0)
            {
                ErrorOnce(FormatString("CommandBuffer: RenderTexture '%s' cannot be used with SetRandomWriteTarget because it does not "
                                       "have random write enabled",
                                       rt->GetName()));
                device.SetRandomWriteTargetTexture(Get<int32_t>(0), TextureID());
                return true;
            }
            device.SetRandomWriteTargetTexture(Get<int32_t>(0), rt->GetTextureID());
            return true;
        }
        case kRenderCommandClearRandomWriteTargets:
            device.ClearRandomWriteTargets();
            return true;
        case kRenderCommandSetViewport:
            // The rectangle is stored as floats and each value is cut toward zero, so 10.9 becomes
            // 10.
            device.SetViewport(RectInt(static_cast<int>(Get<float>(0)), static_cast<int>(Get<float>(4)), static_cast<int>(Get<float>(8)),
                                       static_cast<int>(Get<float>(12))));
            return true;
        case kRenderCommandCopyTexture:
            return CopyTextureCommand();
        case kRenderCommandBlit:
            return BlitCommand();
        case kRenderCommandClearRenderTarget:
        {
            float color[4];
            std::memcpy(color, record, sizeof(color));
            ClearViewport(Get<uint32_t>(16), color, Get<float>(20), Get<int32_t>(24), context);
            return true;
        }
        case kRenderCommandGetTemporaryRT:
            return GetTemporaryRT();
        case kRenderCommandReleaseTemporaryRT:
        {
            TempRTPair* pair = cb.FindTempRTPair(Get<int32_t>(0));
            // Releasing a name that is not in the list is not an error; the command simply has no
            // effect.
            if (pair == nullptr)
                return true;
            // The texture goes back to the pool for reuse. The list entry must go too, or a later
            // lookup would return a texture that may have been handed out again.
            if (TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool())
                ReleaseTemporaryRenderTexture(pool, pair->texture);
            *pair = cb.m_ActiveTempRTs->back();
            // The last entry has just been copied over the released one, so dropping the tail
            // removes it without shifting the rest. The order of the list is not kept.
            cb.m_ActiveTempRTs->pop_back();
            return true;
        }
        case kRenderCommandSetGlobalFloat:
            context.properties.SetFloat(Get<int32_t>(0), 0, Get<float>(4));
            return true;
        case kRenderCommandSetGlobalVector:
        {
            const uint32_t name = Get<uint32_t>(0);
            float value[4];
            std::memcpy(value, record + 4, sizeof(value));
            // The top part of the name tells whether this is a device built-in or an ordinary
            // property. Built-ins go to the device's value table by index, the others to the
            // context's property sheet.
            if ((name & kPropertyNameTagMask) == kPropertyNameBuiltinVector)
            {
                // A built-in the device has no slot for is a damaged record.
                if ((name & kPropertyNameIndexMask) >= kBuiltinVectorCount)
                    return false;
                device.GetBuiltinParamValues().SetVector(static_cast<int>(name & kPropertyNameIndexMask),
                                                         Vector4f(value[0], value[1], value[2], value[3]));
            }
            else
                context.properties.SetVector(static_cast<int32_t>(name), value, 0);
            return true;
        }
        case kRenderCommandSetGlobalMatrix:
        {
            const uint32_t name = Get<uint32_t>(0);
            const Matrix4x4f matrix = GetMatrix(4);
            if ((name & kPropertyNameTagMask) == kPropertyNameBuiltinMatrix)
            {
                // As for vectors, an index beyond the device's table marks the record as damaged
                // and ends the pass.
                if ((name & kPropertyNameIndexMask) >= kBuiltinMatrixCount)
                    return false;
                device.GetBuiltinParamValues().SetMatrix(static_cast<int>(name & kPropertyNameIndexMask), matrix);
            }
            else
                context.properties.SetMatrix(static_cast<int32_t>(name), matrix.GetPtr(), 0);
            return true;
        }
        case kRenderCommandSetGlobalTexture:
        {
            const uint32_t index = Get<uint32_t>(4);
            if (!OptionalIndexValid(index, cb.m_Textures.size()))
                return false;
            Texture* texture = TextureEntry(index);
            const int32_t type = Get<int32_t>(8);
            // Type -1 means the table entry is used as it is, even when null. For other types a
            // failed lookup leaves the property's previous value in place.
            if (type != -1 && !ResolveTexture(type, Get<int32_t>(12), "SetGlobalTexture", texture))
                return true;
            TextureSamplingInfo info;
            if (texture != nullptr)
                GetTextureSamplingInfo(*texture, info);
            // A null texture is passed as null sampling info, never as the unfilled `info`.
            context.properties.SetTexture(TexturePropertyName(Get<int32_t>(0)), texture ? &info : nullptr);
            return true;
        }
        case kRenderCommandSetGlobalBuffer:
            context.properties.SetBuffer(Get<int32_t>(0), Get<uint32_t>(4), 0);
            return true;
        case kRenderCommandSetGlobalFloatArray:
        case kRenderCommandSetGlobalVectorArray:
        case kRenderCommandSetGlobalMatrixArray:
            return SetGlobalArray(command);
        case kRenderCommandSetShaderKeyword:
        {
            const int32_t keyword = Get<int32_t>(0);
            // Keywords are numbered 0 to 255; 256 or a negative number ends the pass before it can
            // index the keyword set.
            if (keyword < 0 || keyword >= static_cast<int32_t>(kKeywordCount))
                return false;
            // This edits the context's own set, which RestoreDeviceState does not put back, so the
            // keyword stays as set after the buffer ends. Draws save and restore the set around
            // themselves and keep the change.
            if (record[4] != 0)
                context.keywords.Enable(keyword);
            else
                context.keywords.Disable(keyword);
            return true;
        }
        case kRenderCommandSetViewProjectionMatrices:
            SetViewProjection();
            return true;
        case kRenderCommandSetGlobalDepthBias:
            device.SetGlobalDepthBias(Get<float>(0), Get<float>(4));
            return true;
        case kRenderCommandSetShadowSamplingMode:
            return SetShadowSamplingMode();
        case kRenderCommandIssuePluginEvent:
            // A null callback is skipped here and in the other plugin commands, and the stream
            // goes on.
            if (GfxPluginRenderEvent callback = Get<GfxPluginRenderEvent>(0))
                device.IssuePluginEvent(callback, Get<int32_t>(8));
            return true;
        case kRenderCommandIssuePluginEventAndData:
            if (GfxPluginRenderEventAndData callback = Get<GfxPluginRenderEventAndData>(0))
                device.IssuePluginEventAndData(callback, Get<int32_t>(8), Get<void*>(16), 0);
            return true;
        case kRenderCommandIssuePluginCustomBlit:
        {
            GfxPluginRenderEventAndData callback = Get<GfxPluginRenderEventAndData>(0);
            if (callback == nullptr)
                return true;
            Texture* source = nullptr;
            const int32_t sourceID = Get<int32_t>(20), destinationID = Get<int32_t>(32);
            // A nonzero instance id takes precedence over the identifier. If its object no longer
            // exists the texture is null, and the identifier is not tried.
            if (sourceID != 0)
                source = PPtr<RenderTexture>(sourceID).Dereference();
            else
                ResolveTexture(Get<int32_t>(12), Get<int32_t>(16), "Plugin Custom Blit Source", source);
            Texture* destination = nullptr;
            if (destinationID != 0)
                destination = PPtr<RenderTexture>(destinationID).Dereference();
            else
                ResolveTexture(Get<int32_t>(24), Get<int32_t>(28), "Plugin Custom Blit Destination", destination);
            // The plugin receives a pointer to this block, so the order and types of the fields
            // are a contract with the callback. A missing source is passed as 0, and a destination
            // that is no RenderTexture as null.
            struct
            {
                uint32_t source;
                void* destination;
                uint32_t command, a, b;
            } parameters = {source ? static_cast<uint32_t>(source->GetTextureID().m_ID) : 0u,
                            destination && destination->Is<RenderTexture>() ? static_cast<RenderTexture*>(destination)->GetColorSurface() : nullptr,
                            Get<uint32_t>(8), Get<uint32_t>(36), Get<uint32_t>(40)};
            device.IssuePluginEventWithRecord(callback, &parameters);
            return true;
        }
        case kRenderCommandIssuePluginTextureUpdate:
        {
            GfxPluginRenderEventAndData callback = Get<GfxPluginRenderEventAndData>(0);
            // Eight zeroed words, of which two are filled: record word 12 goes to slot 2 and word
            // 8 to slot 3. The others reach the callback as zero.
            uint32_t parameters[8] = {};
            parameters[2] = Get<uint32_t>(12);
            parameters[3] = Get<uint32_t>(8);
            if (callback != nullptr)
                device.IssuePluginEventWithRecord(callback, parameters);
            return true;
        }
        case kRenderCommandMarkerA:
        case kRenderCommandMarkerB:
            // Markers have no effect on the device. They are accepted so that the stream can be
            // stepped over them.
            return true;
        case kRenderCommandFenceA:
        case kRenderCommandFenceB:
        {
            // Only a fence the buffer holds may reach the device.
            GpuFence* fence = Get<GpuFence*>(0);
            // The pointer is only compared until it matches an entry of the list, never read
            // through. The extra null test keeps an empty entry from matching a null fence.
            bool held = false;
            for (GpuFence* f : cb.m_Fences)
                held = held || (f == fence && f != nullptr);
            if (!held)
                return false;
            if (command == kRenderCommandFenceA)
                device.InsertGPUFence(fence, Get<int32_t>(8));
            else
                device.WaitOnGPUFence(fence, Get<int32_t>(8));
            return true;
        }
        case kRenderCommandGenerateMips:
            if (RenderTexture* rt = PPtr<RenderTexture>(Get<int32_t>(0)).Dereference())
                rt->GenerateMips();
            return true;
        default:
            // An unlisted command number is reported by Execute in the same way as a damaged
            // record.
            return false;
    }
}

namespace
{
// Must run before the first record is executed, as it reads the live device state.
SavedDeviceState SaveDeviceState(GfxDevice& device, const ShaderPassContext& context)
{
    SavedDeviceState saved;
    device.GetGlobalDepthBias(saved.depthBias, saved.slopeBias);
    saved.view = device.GetViewMatrix();
    saved.world = device.GetWorldMatrix();
    saved.projection = device.GetProjectionMatrix();
    // Clamped to the size of the saved arrays, so the loop below cannot write past their eight
    // entries.
    saved.colorCount = std::min(device.GetActiveRenderTargetCount(), static_cast<int>(kMaxColorTargets));
    for (int i = 0; i < saved.colorCount; ++i)
    {
        saved.colors[i] = device.GetActiveRenderColorSurface(i);
        saved.textures[i] = RenderTexture::GetActive(i);
    }
    saved.depth = device.GetActiveRenderDepthSurface();
    saved.cubeFace = device.GetActiveCubeFace();
    saved.contextFlag = context.flag;
    return saved;
}

void RestoreDeviceState(GfxDevice& device, ShaderPassContext& context, const SavedDeviceState& saved, bool targetChanged)
{
    // Rebinding is skipped when no command switched targets, and also when no colour target was
    // active at the start.
    if (targetChanged && saved.colorCount > 0)
        RenderTexture::SetActiveSurfaces(saved.colorCount, saved.colors, saved.depth, saved.textures, 0, saved.cubeFace, 0, 0);
    context.flag = saved.contextFlag;
    device.SetGlobalDepthBias(saved.depthBias, saved.slopeBias);
    // Projection before view, the same order as in SetViewProjection when both are given, so no
    // separate update of the combined matrix is needed.
    device.SetProjectionMatrix(saved.projection);
    device.SetViewMatrix(saved.view);
    device.SetWorldMatrix(saved.world);
    // The planes were computed from the buffer's matrices and must follow the restored ones.
    UpdateCameraFrustumPlaneParams();
}

// The record of the command at `offset`: where it starts and its size,
// variable records included; false when it does not fit the stream.
bool LocateRecord(const uint8_t* data, size_t used, uint32_t command, size_t offset, size_t& start, size_t& size)
{
    const RenderCommandLayout& layout = GetRenderCommandLayout(command);
    // Skips the 4-byte command word. Layouts marked align8 then start on a multiple of 8 counted
    // from the start of the stream: a command at offset 8 has its record at 16, not 12.
    start = offset + 4;
    if (layout.align8)
        start = (start + 7) & ~size_t(7);
    size = layout.recordSize;
    // The first test protects the second: with start beyond used, the unsigned subtraction would
    // wrap to a huge number and let the record through.
    if (start > used || size > used - start)
        return false;
    if (layout.elementSize != 0)
    {
        // The count sits in the fixed part of the record, which has just been shown to lie inside
        // the stream.
        int32_t count;
        std::memcpy(&count, data + start + layout.countOffset, sizeof(count));
        // Divides the space left instead of multiplying the count, so a huge count cannot
        // overflow. With used 100, start 20, fixed size 8 and 16-byte elements, 72 / 16 allows at
        // most 4.
        if (count < 0 || static_cast<uint64_t>(count) > (used - start - size) / layout.elementSize)
            return false;
        size += static_cast<size_t>(count) * layout.elementSize;
    }
    return true;
}
} // namespace

// Runs the stream once, in order. An empty stream or a missing device returns before any state is
// touched. Temporary textures that the stream does not release stay in the list used; this method
// does not free them.
void RenderingCommandBuffer::Execute(ShaderPassContext& context, RenderNodeQueue& queue, bool keepState,
                                     dynamic_array<TempRTPair>* tempRTs, int mode, RenderTexture* targetOverride)
{
    const size_t used = m_Stream.size();
    if (used == 0 || !HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    // With a list from the caller, temporary textures made by one buffer can be found by the next
    // one given the same list. Otherwise they are kept in this buffer's own list.
    m_ActiveTempRTs = tempRTs != nullptr ? tempRTs : &m_OwnTempRTs;

    // Cleared first so that no entry from an earlier run survives when there is no current camera
    // to refill them.
    for (RenderTexture*& slot : m_BuiltinTextures)
        slot = nullptr;
    if (Camera* camera = GetCurrentCamera())
        for (int type = 0; type < kBuiltinTextureSlots; ++type)
            m_BuiltinTextures[type] = camera->GetBuiltinTexture(type);
    // Done after the camera has filled the slots, so the override wins for type 2.
    if (targetOverride != nullptr)
        m_BuiltinTextures[2] = targetOverride;

    LinearPageBuffer pages(queue.GetPageAllocator());
    // Has to come before the node loop, which reads m_Materials, and before any record that uses a
    // table index.
    ResolveTables();

    // One node per draw target, made before the stream runs.
    m_NodeIndices.resize_uninitialized(m_DrawTargets.size());
    // m_NodeIndices keeps one entry per target in the same order, so a record's target index
    // serves for both. A target that cannot be drawn keeps -1 and its commands draw nothing.
    for (size_t i = 0; i < m_DrawTargets.size(); ++i)
    {
        const CommandBufferDrawTarget& target = m_DrawTargets[i];
        Object* object = target.rendererInstanceID != 0 ? Object::IDToPointer(target.rendererInstanceID) : nullptr;
        // A renderer takes precedence over a mesh, and an id that now belongs to another kind of
        // object counts as no renderer.
        Renderer* renderer = object != nullptr && object->Is<Renderer>() ? static_cast<Renderer*>(object) : nullptr;
        Mesh* mesh = PPtr<Mesh>(target.meshInstanceID).Dereference();
        Material* material = target.materialIndex < m_Materials.size() ? m_Materials[target.materialIndex] : nullptr;
        int32_t node = -1;
        if (renderer != nullptr && material != nullptr)
        {
            // The transform is refreshed before the node is filled, since DrawRenderer later takes
            // its world matrix from the node.
            renderer->UpdateTransformInfo();
            node = AddRendererNode(*renderer, queue, pages);
        }
        else if (mesh != nullptr && material != nullptr)
        {
            // Bit 0 marks a target that needs instancing. If the material does not allow it, the
            // error appears once here and the node stays -1, so the draw is skipped without ending
            // the stream.
            if ((target.flags & 1) != 0 && !material->GetEnableInstancingVariants())
                ErrorOnce(FormatString("CommandBuffer: material '%s' cannot be used with DrawMeshInstanced because it doesn't enable "
                                       "instancing.",
                                       material->GetName()),
                          material->GetInstanceID());
            else
                node = AddMeshNode(*mesh, queue, pages);
        }
        m_NodeIndices[i] = node;
    }

    const SavedDeviceState saved = SaveDeviceState(device, context);
    context.flag = true;
    // The device's queue mode is an empty operation on both backends.

    CommandBufferExecution run{*this, context, queue, device, mode};
    // Fetched once for the whole loop, so nothing may append to or resize the stream while it
    // runs.
    const uint8_t* data = m_Stream.data();
    uint32_t previous = kNoCommand;
    size_t offset = 0;
    // A command word needs four bytes; a shorter tail is ignored. The rounding at the end of the
    // loop may move offset past the end, which also stops here.
    while (offset + 4 <= used)
    {
        uint32_t command;
        std::memcpy(&command, data + offset, sizeof(command));
        size_t start = 0, size = 0;
        // The number is checked first because LocateRecord uses it to look up the layout.
        bool ok = command < kRenderCommandCount && LocateRecord(data, used, command, offset, start, size);
        if (ok)
        {
            run.record = data + start;
            run.recordSize = static_cast<uint32_t>(size);
            ok = run.Run(command);
        }
        if (!ok)
        {
            // The size of a bad record is not known, so the next one cannot be found and the pass
            // stops. The restoring below still takes place.
            ErrorOnce(FormatString("Unknown RenderingCommandBuffer command: %d (previous command: %d) in %s", static_cast<int>(command),
                                   static_cast<int>(previous), m_Name.c_str()));
            break;
        }
        // Only a report, made after the command has already run; execution continues.
        if (mode != 3 && !GetRenderCommandLayout(command).asyncCompute)
            ErrorOnce(FormatString("Command buffer %s contains at least one command (command type: %d) that is not suitable to be executed "
                                   "in async compute: (previous command: %d)",
                                   m_Name.c_str(), static_cast<int>(command), static_cast<int>(previous)));
        previous = command;
        // Records begin on 4-byte boundaries. One that starts at 16 with size 41 ends at 57, so
        // the next command is read at 60.
        offset = (start + size + 3) & ~size_t(3);
    }

    // The caller wants the targets, matrices, depth bias and shadow sampling left as the stream
    // set them, so none of the undoing below is done.
    if (keepState)
        return;
    if (run.shadowTexture != nullptr)
    {
        // The sampling mode goes to 0, while the filter returns to the value remembered when the
        // command ran.
        run.shadowTexture->SetShadowSamplingMode(0);
        run.shadowTexture->SetFilterMode(run.shadowFilter);
    }
    RestoreDeviceState(device, context, saved, run.targetChanged);
}

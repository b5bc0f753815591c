/*
 * Runs a camera's full-screen image filters and draws the blits they rely on. Filters sit in two
 * ordered lists, kind 0 in one and other kinds in the second; RenderOpaqueImageFilters and
 * RenderImageFilters choose the source and destination for a list and hand them to DoRender, which
 * passes the image from filter to filter through pooled temporaries. BlitCopy picks a cached
 * hidden material, and BlitWithMaterial draws a unit quad with it. A null render texture stands
 * for the back buffer or the surfaces the current camera was aimed at.
 */
#include "Runtime/Camera/ImageFilters.h"

#include <algorithm>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TemporaryRenderTexturePool.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialTextures.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// The position in this table is the index GetBlitMaterial takes and the slot in s_BlitMaterials,
// so entries must not be reordered. The count of 8 is repeated there and in the range check.
const char* const kBlitShaderNames[8] = {"Hidden/BlitCopy",
                                         "Hidden/VR/BlitTexArraySlice",
                                         "Hidden/BlitCopyDepth",
                                         "Hidden/ConvertTexture",
                                         "Hidden/BlitToDepth",
                                         "Hidden/BlitToDepth_MSAA",
                                         "Hidden/VR/BlitTexArraySliceToDepth",
                                         "Hidden/VR/BlitTexArraySliceToDepth_MSAA"};
// By id: materials destroyed with a finished run's objects are made again.
PPtr<Material> s_BlitMaterials[8];

// Written straight into the vertex chunk, so position, colour and texture coordinate must stay in
// step with the layout BlitFormat builds from kBlitChannels.
struct BlitVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};
const uint32_t kBlitChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);

struct BlitPropertyIDs
{
    int32_t mainTex = PropertyNameToID("_MainTex");
    int32_t depthST[4] = {PropertyNameToID("_CameraDepthTexture_ST"), PropertyNameToID("_CameraDepthNormalsTexture_ST"),
                          PropertyNameToID("_LastCameraDepthTexture_ST"), PropertyNameToID("_LastCameraDepthNormalsTexture_ST")};
};
// Looked up per blit: the name table starts over with a new runtime in the
// same process.
BlitPropertyIDs BlitIds()
{
    return BlitPropertyIDs();
}

// A blit without a destination writes the rendering camera's own target:
// the back buffer, or the surfaces the camera was aimed at explicitly (its
// image does not belong on the screen).
void BindBlitDestination(RenderTexture* destination, int face, int slice, uint32_t flags)
{
    // The camera matters only for a null destination; a given texture is bound whatever the camera
    // draws into.
    Camera* camera = destination == nullptr ? GetCurrentCamera() : nullptr;
    if (camera == nullptr || !camera->DrawsIntoExplicitSurfaces())
    {
        RenderTexture::SetActive(destination, 0, face, slice, flags);
        return;
    }
    RenderSurfaceBase* colors[kMaxCameraTargets] = {};
    RenderTexture* owners[kMaxCameraTargets] = {};
    // Capped so that the two fixed arrays cannot be overrun.
    const int count = std::min(camera->GetTargetColorCount(), static_cast<int>(kMaxCameraTargets));
    for (int i = 0; i < count; ++i)
    {
        colors[i] = camera->GetTargetColorSurface(i);
        owners[i] = camera->GetTargetColorTexture(i);
    }
    // The face and slice arguments play no part on this path.
    RenderTexture::SetActiveSurfaces(count, colors, camera->GetTargetDepthSurface(), owners, 0, -1, 0, flags);
}

MeshVertexFormat* BlitFormat()
{
    VertexChannelsLayout layout = {};
    BuildChannelLayoutFromMask(kBlitChannels, GetDefaultChannelFormats(), layout.channels);
    return GetMeshVertexFormatManager().GetMeshVertexFormat(layout);
}

bool IsHDRColorFormat(int format)
{
    switch (format)
    {
        case 2: case 9: case 11: case 12: case 13: case 14: case 15: case 22: return true;
        default: return false;
    }
}

// Contents of a target that will be overwritten.
void DiscardTarget(RenderTexture* target)
{
    if (target)
    {
        // Created first, so that there are surfaces whose contents can be discarded.
        target->Create();
        target->DiscardContents(true, true);
    }
    else
        RenderTexture::DiscardBackBufferContents(false, true);
}

// Takes a pooled texture shaped like the given one, or screen-sized without depth when there is
// none. The colour format follows the hdr argument in both cases, not the given texture. The
// result is null without a pool; otherwise the caller must hand it back through ReleaseTemporary.
RenderTexture* TakeTemporary(const RenderTexture* like, bool hdr, int kind, bool array)
{
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    if (pool == nullptr)
        return nullptr;
    const int colorFormat = GetCameraColorFormat(hdr, false, true);
    RenderTexture* texture = nullptr;
    if (like)
    {
        // A copy of the description, so the changes below leave the given texture as it is.
        RenderTextureDesc desc = like->GetDesc();
        if (kind == 2)
            desc.m_CreationFlags &= ~kRTDynamicallyScalable;
        if (GetActiveColorSpace() == 1)
            desc.m_CreationFlags |= kRTSRGB;
        desc.m_ColorFormat = colorFormat;
        texture = AcquireTemporaryRenderTexture(pool, desc);
    }
    else
    {
        const ScreenManager& screen = GetScreenManager();
        texture = GetTemporaryRenderTexture(pool, screen.GetWidth(), screen.GetHeight(), kDepthFormatNone, colorFormat,
                                            array ? static_cast<uint32_t>(kTempRTArray) : 0u, 0, 1, 0);
    }
    if (texture)
        texture->SetName("ImageEffects Temp");
    return texture;
}

void ReleaseTemporary(RenderTexture* texture)
{
    ReleaseTemporaryRenderTexture(GetTemporaryRenderTexturePool(), texture);
}

// Inserted after the last entry of smaller kind, or of equal kind and a
// component index not above the new one's.
void InsertOrdered(dynamic_array<ImageFilter>& list, const ImageFilter& filter)
{
    const int index = GetComponentIndexOnGameObject(filter.behaviour);
    size_t at = 0;
    // Searched from the back, so a filter goes behind its equals. With (kind, index) entries
    // (1,2), (1,5), (2,0), a new (1,3) passes the last two, stops at (1,2) and lands at position
    // 1. If no entry stops the search, it goes to the front.
    for (size_t i = list.size(); i-- > 0;)
    {
        const ImageFilter& e = list[i];
        if (e.kind < filter.kind || (e.kind == filter.kind && GetComponentIndexOnGameObject(e.behaviour) <= index))
        {
            at = i + 1;
            break;
        }
    }
    list.insert(list.begin() + at, filter);
}

// Both the behaviour and the callback must match, so one behaviour can have several filters with
// different callbacks.
void RemoveFrom(dynamic_array<ImageFilter>& list, Object* behaviour, ImageFilterCallback callback)
{
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const ImageFilter& f) { return f.behaviour == behaviour && f.render == callback; }),
               list.end());
}

RenderTexture* TextureFromID(int32_t id)
{
    return id != 0 ? PPtr<RenderTexture>(id).Dereference() : nullptr;
}

// A full-screen copy shows each texture of the material whole: its tiling
// gives way to the eye's scale-offset (the whole target, there being one
// eye). The skipped texture has its scale-offset from the call.
void SetEyeScaleOffsets(const ShaderPropertySheet& properties, int32_t skippedTexture, ShaderPropertySheet& sheet)
{
    const float eye[4] = {1, 1, 0, 0};
    const int vectors = properties.GetKindBegin(kShaderPropVector);
    for (int i = properties.GetKindBegin(kShaderPropTexture); i < properties.GetKindEnd(kShaderPropTexture); ++i)
    {
        if (properties.GetName(i) == skippedTexture)
            continue;
        // The index counts from the first vector property: with vectors starting at 10, a partner
        // of 3 is property 13. A negative index means no scale-offset, and the upper bound keeps
        // the lookup from running into another kind. The value goes into the sheet, so the
        // material keeps its own tiling.
        const int partner = properties.GetTextureValueAt(properties.GetValueOffset(i)).scaleOffsetIndex;
        if (partner >= 0 && vectors + partner < properties.GetKindEnd(kShaderPropVector))
            sheet.SetVector(properties.GetName(vectors + partner), eye, 0);
    }
}
}

// Gives the position among the game object's components, or -1 for an object that is no component
// or has no game object. InsertOrdered then puts such a filter ahead of real components of the
// same kind.
int GetComponentIndexOnGameObject(const Object* behaviour)
{
    const Velmo::Component* component = dynamic_pptr_cast<Velmo::Component>(const_cast<Object*>(behaviour));
    GameObject* go = component ? component->GetGameObjectPtr() : nullptr;
    if (go == nullptr)
        return -1;
    for (int i = 0; i < go->GetComponentCount(); ++i)
        if (go->GetComponentPtrAtIndex(i) == component)
            return i;
    return -1;
}

void ImageFilters::AddImageFilter(const ImageFilter& filter)
{
    // Removed from both lists because the kind may have changed since the filter was last added.
    // Adding the same behaviour and callback again thus moves the entry instead of doubling it.
    RemoveFrom(m_Opaque, filter.behaviour, filter.render);
    RemoveFrom(m_Final, filter.behaviour, filter.render);
    InsertOrdered(filter.kind == 0 ? m_Opaque : m_Final, filter);
}

void ImageFilters::RemoveImageFilter(Object* behaviour, ImageFilterCallback callback)
{
    RemoveFrom(m_Opaque, behaviour, callback);
    RemoveFrom(m_Final, behaviour, callback);
}

// All but the last filter write into fresh temporaries, and the last writes the destination. With
// three filters from A to B the image goes A to T1, T1 to T2, T2 to B; each temporary is released
// as soon as it has been read, so two at most are held at once. The source belongs to the caller
// and is not released here.
void ImageFilters::DoRender(ShaderPassContext& context, RenderTexture* source, RenderTexture* destination,
                            const dynamic_array<ImageFilter>& list)
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (caps && caps->npotRenderTextureSupport == 0)
        return;
    const size_t n = list.size();
    // With no filters the image still has to arrive: it is copied unless source and destination
    // are the same.
    if (n == 0)
    {
        if (source != destination)
        {
            GfxDevice& device = GetGfxDevice();
            const RectInt saved = device.GetViewport();
            Camera* camera = GetCurrentCamera();
            // A camera covering only part of a texture must not overwrite the rest. The target is
            // bound and the viewport narrowed first, then BlitCopy is told to keep that viewport,
            // and the saved one is restored afterwards.
            const bool ownViewport = destination && camera && camera->GetNormalizedViewportRect() != Rectf(0, 0, 1, 1);
            DiscardTarget(destination);
            if (ownViewport)
            {
                RenderTexture::SetActive(destination);
                device.SetViewport(camera->GetPixelRect());
            }
            BlitCopy(context, source, destination, 0, Vector2f(1, 1), Vector2f(0, 0), ownViewport);
            if (ownViewport)
                device.SetViewport(saved);
        }
        return;
    }
    // A null source counts as not HDR, so its temporaries are not HDR either.
    bool hdr = source && IsHDRColorFormat(source->GetColorFormat());
    const bool array = source && source->GetDimension() == kTexDim2DArray;
    RenderTexture* s = source;
    // A list led by a kind 2 filter starts from a screen-sized copy of the source. A lone filter
    // working in place is excepted, as its output goes through a temporary further down anyway.
    if (list[0].kind == 2 && !(source == destination && n < 2))
    {
        RenderTexture* temp = TakeTemporary(nullptr, hdr, 2, array);
        DiscardTarget(temp);
        BlitCopy(context, source, temp, 0, Vector2f(1, 1), Vector2f(0, 0), false);
        s = temp;
    }
    for (size_t i = 0; i + 1 < n; ++i)
    {
        const ImageFilter& filter = list[i];
        // Cleared before the output is taken, so this filter already writes a non-HDR target. The
        // flag is not set again, so the rest of the chain stays that way.
        if (filter.transformsToLDR)
            hdr = false;
        RenderTexture* temp = TakeTemporary(s, hdr, filter.kind, array);
        DiscardTarget(temp);
        filter.render(filter.behaviour, s, temp);
        // The input has been read by now. The test spares the caller's source on the first round.
        if (s != source)
            ReleaseTemporary(s);
        s = temp;
    }
    const ImageFilter& last = list[n - 1];
    if (last.transformsToLDR)
        hdr = false;
    // A filter cannot read and write the same texture, so a lone filter working in place writes a
    // temporary that is copied back below. In a longer chain s is a temporary by now and the
    // destination can be written directly. Two null textures count as the same too.
    const bool viaTemporary = s == destination;
    RenderTexture* output = viaTemporary ? TakeTemporary(s, hdr, last.kind, array) : destination;
    DiscardTarget(output);
    last.render(last.behaviour, s, output);
    if (s != source)
        ReleaseTemporary(s);
    if (viaTemporary)
    {
        BlitCopy(context, output, destination, destination && destination->GetDimension() == kTexDim2DArray ? -1 : 0,
                 Vector2f(1, 1), Vector2f(0, 0), false);
        ReleaseTemporary(output);
    }
}

namespace
{
// The texture a camera's filters take for a target id: the id's, or for
// none the texture owning the first surface a camera was aimed at
// explicitly (its image is there, not on the screen).
RenderTexture* FilterTexture(const Camera& camera, int32_t id)
{
    if (RenderTexture* texture = TextureFromID(id))
        return texture;
    // Only an id of 0 falls back to the explicit surfaces; another id that does not resolve gives
    // null.
    return id == 0 && camera.DrawsIntoExplicitSurfaces() ? camera.GetTargetColorTexture(0) : nullptr;
}
}

RenderTexture* RenderOpaqueImageFilters(Camera& camera, ImageFilters& filters)
{
    RenderTexture* current = FilterTexture(camera, camera.GetCurrentTargetID());
    // Stands in when there is no global pass context.
    ShaderPassContext local;
    ShaderPassContext* global = GetGlobalPassContextPtr();
    // Source and destination are the same, so an empty list costs no copy.
    ImageFilters::DoRender(global ? *global : local, current, current, filters.GetOpaqueFilters());
    // The filters work in place: drawing goes on where it was (the stack's
    // intermediate, or the target itself).
    return current;
}

RenderTexture* RenderImageFilters(Camera& camera, ImageFilters& filters)
{
    RenderTexture* current = FilterTexture(camera, camera.GetCurrentTargetID());
    CameraStackState* state = static_cast<CameraStackState*>(GetCameraRegistry().GetCurrentStackState());
    // Within a camera stack the image goes to the stack's final target, otherwise to the camera's
    // own.
    RenderTexture* destination = FilterTexture(camera, state ? state->GetFinalTarget() : camera.GetTargetTextureID());
    ShaderPassContext local;
    ShaderPassContext* global = GetGlobalPassContextPtr();
    ImageFilters::DoRender(global ? *global : local, current, destination, filters.GetFinalFilters());
    return TextureFromID(camera.GetTargetTextureID());
}

// Answers null for an index outside 0 to 7 and, with an error logged, when the shader cannot be
// found, even if a material is cached. Callers must test the result. A cached material that uses
// another shader is replaced in its slot.
Material* GetBlitMaterial(int index)
{
    if (index < 0 || index >= 8)
        return nullptr;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper ? mapper->FindShader(kBlitShaderNames[index]) : nullptr;
    // The cached id may name another object once the object ids start over
    // (a new runtime in the same process): it must still use the shader.
    Material* cached = s_BlitMaterials[index].Dereference();
    if (cached && shader && cached->GetShader() == shader)
        return cached;
    if (shader == nullptr)
    {
        ErrorString("Unable to blit. Shader is not yet initialized!");
        return nullptr;
    }
    Material* material = Material::CreateMaterial(shader, 61);
    s_BlitMaterials[index] = material;
    return material;
}

// A null source with a destination means the image is in no texture that could be sampled, so
// pixels are grabbed instead of drawn. Equal arguments, two nulls included, do nothing.
void BlitCopy(ShaderPassContext& context, Texture* source, RenderTexture* destination, int slice, const Vector2f& scale,
              const Vector2f& offset, bool keepViewport)
{
    if (source || destination == nullptr)
    {
        if (source == destination)
            return;
        Material* material = GetBlitMaterial(source && source->IsDepthTexture() ? 2 : 0);
        if (material == nullptr)
            return;
        BlitWithMaterial(context, source, destination, slice, *material, -1,
                         keepViewport ? (kBlitSetRenderTarget | kBlitKeepViewport) : kBlitSetRenderTarget, -1, scale, offset);
        return;
    }
    Camera* camera = GetCurrentCamera();
    // Grabs the current camera's pixel rectangle, or the destination's full size without a camera.
    // Slice, scale, offset and keepViewport have no effect on this path.
    const RectInt area = camera ? camera->GetPixelRect() : RectInt(0, 0, destination->GetWidth(), destination->GetHeight());
    destination->GrabPixels(area.x, area.y, area.width, area.height);
}

void BlitWithMaterial(ShaderPassContext& context, Texture* source, RenderTexture* destination, int slice, Material& material,
                      int pass, uint32_t flags, int face, const Vector2f& scale, const Vector2f& offset)
{
    if (!HasGfxDevice())
        return;
    // The const reference keeps the returned temporary alive until the function ends.
    const BlitPropertyIDs& ids = BlitIds();
    const ShaderPropertySheet& properties = material.GetProperties();
    Shader* shader = material.GetShader();
    ShaderLabShader* runtime = shader ? shader->GetShaderLabShader() : nullptr;
    if (runtime == nullptr)
        return;
    // Having the property is enough: the source is then bound as the main texture even if the
    // caller did not ask for it.
    if (material.HasProperty(ids.mainTex))
        flags |= kBlitSetMainTexture;
    const int passCount = material.GetPassCount();
    // Tested before device state is touched, so this return has nothing to restore. With 3 passes,
    // -1 and 0 to 2 are accepted.
    if (pass != -1 && (pass < 0 || pass >= passCount))
    {
        ErrorString(FormatString("Invalid pass number (%d) for Graphics.Blit (Material \"%s\" with %d passes)", pass,
                                 material.GetName(), passCount)
                        .c_str());
        return;
    }
    GfxDevice& device = GetGfxDevice();
    SaveDeviceMatrices savedMatrices(device);
    // Put back by hand on the last line, so a return added in between would leave wireframe off.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    Matrix4x4f ortho;
    // Maps 0 to 1 on both axes onto the whole viewport, so the quad's corners can be plain 0 and
    // 1.
    ortho.SetOrtho(0, 1, 0, 1, -1, 100);
    device.SetProjectionMatrix(ortho);
    device.SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    device.SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));

    const int dimension = destination ? destination->GetDimension() : kTexDim2D;
    // Only targets with layers take the slice; a slice of 3 for a plain 2D target is bound as 0.
    const bool sliced = dimension == kTexDim3D || dimension == kTexDim2DArray || dimension == kTexDimCubeArray;
    BindBlitDestination(destination, face, sliced ? slice : 0, (flags & kBlitKeepViewport) ? 0x1u : 0u);

    float u1 = 1.0f, v1 = 1.0f;
    // In this usage mode the image may fill only part of its GPU texture: 1000 texels in a width
    // of 1024 end at u = 0.977, and sampling up to 1 would show the unused strip. The size tests
    // also guard the divisions.
    if (source && source->GetUsageMode() == 6 && source->GetGPUWidth() > 0 && source->GetGPUHeight() > 0)
    {
        u1 = static_cast<float>(source->GetWidth()) / static_cast<float>(source->GetGPUWidth());
        v1 = static_cast<float>(source->GetHeight()) / static_cast<float>(source->GetGPUHeight());
    }
    // Holds the values for this blit alone, so the material is not modified.
    ShaderPropertySheet sheet(kMemTempAlloc);
    TextureSamplingInfo info;
    const bool setMainTexture = (flags & kBlitSetMainTexture) && source;
    // The main texture is left out when it is bound below, because its scale and offset come from
    // the call.
    SetEyeScaleOffsets(properties, setMainTexture ? ids.mainTex : -1, sheet);
    if (setMainTexture)
    {
        GetTextureSamplingInfo(*source, info);
        const float st[2] = {scale.x, scale.y};
        const float of[2] = {offset.x, offset.y};
        sheet.SetTextureWithScaleOffset(TexturePropertyName(ids.mainTex), &info, st, of);
    }
    // Set for each blit, whether or not the material uses them, so a shader sampling the camera's
    // depth textures sees them whole.
    const float identityST[4] = {1, 1, 0, 0};
    for (int32_t id : ids.depthST)
        sheet.SetVector(id, identityST, 0);

    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    // If no chunk can be had nothing is drawn, but the wireframe setting is still restored below.
    if (vbo.GetChunkShortIndices(sizeof(BlitVertex), 4, 6, kPrimitiveTriangles, chunk))
    {
        const ColorRGBA32 white(255, 255, 255, 255);
        BlitVertex* v = static_cast<BlitVertex*>(chunk.vertices);
        v[0] = BlitVertex{0, 0, 0.1f, white, 0, 0};
        v[1] = BlitVertex{1, 0, 0.1f, white, u1, 0};
        v[2] = BlitVertex{0, 1, 0.1f, white, 0, v1};
        v[3] = BlitVertex{1, 1, 0.1f, white, u1, v1};
        // The two triangles share the edge from corner 1 to corner 2 and wind the same way.
        const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
        std::copy(indices, indices + 6, static_cast<uint16_t*>(chunk.indices));
        // Ends the writing; the vertex and index pointers must not be used after this. The chunk
        // itself is drawn once per pass.
        vbo.ReleaseChunk(chunk, 4, 6);
        MeshVertexFormat* format = BlitFormat();
        // With 3 passes, -1 covers 0 to 2, while pass 1 covers only itself.
        const int first = pass == -1 ? 0 : pass;
        const int end = pass == -1 ? passCount : pass + 1;
        for (int p = first; p < end; ++p)
        {
            // A result of -1 skips just this pass. Any other value is the set of channels used to
            // choose the vertex declaration, which is why the declaration is fetched anew for each
            // pass.
            const int32_t channels = material.SetPass(p, context, runtime->m_ActiveSubShader);
            if (channels == -1)
                continue;
            // Given again for each pass, after the pass has been set.
            device.SetShaderPropertiesCopied(sheet);
            VertexDeclaration* declaration = format->GetVertexDeclaration(static_cast<uint32_t>(channels), nullptr, false);
            vbo.DrawChunk(chunk, static_cast<uint32_t>(channels), kBlitChannels, declaration, nullptr, 0);
        }
    }
    device.SetWireframe(wireframe);
}

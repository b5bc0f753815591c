/*
 * Draws mesh renderers flat into lightmap space with their shaders' META passes and returns the
 * albedo or emission as an image in memory. RenderGIAlbedo and RenderGIEmission size a
 * GIMetaImage, RenderMetaPass draws the entries into a temporary target and reads it back into
 * that image, and Output copies it out or dilates and reduces it. DrawRenderers steers the shaders
 * through named global vectors, which must be set before the first material pass and are cleared
 * afterwards. A material without a META pass is replaced by a default one.
 */
#include "Runtime/GI/Enlighten/GIMetaPass.h"

#include <cstring>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/LightingBuiltins.h"
#include "Runtime/GI/Enlighten/MetaPassDilation.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/MeshRenderer/MeshRenderer.h"
#include "Runtime/Graphics/MeshRenderer/MeshRenderingData.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TemporaryRenderTexturePool.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/BuiltinMaterials.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const int kLightModeMeta = 11;

// The last META pass of the material's active subshader, or -1.
int FindMetaPass(const Material* material, int& subShader)
{
    // Set before any early return, so the caller always has a defined index. The pass number
    // returned is only meaningful together with this subshader.
    subShader = 0;
    if (material == nullptr)
        return -1;
    Shader* shader = material->GetShader();
    if (shader == nullptr)
        shader = Shader::GetDefaultIfLoaded();
    ShaderLabShader* runtime = shader ? shader->GetShaderLabShader() : nullptr;
    if (runtime == nullptr || runtime->m_SubShaders.empty())
        return -1;
    subShader = shader->GetActiveSubShaderIndex();
    // An active index outside the list falls back to the first subshader, which exists because an
    // empty list has already returned -1.
    if (subShader < 0 || subShader >= static_cast<int>(runtime->m_SubShaders.size()))
        subShader = 0;
    const SubShader& sub = *runtime->m_SubShaders[static_cast<size_t>(subShader)];
    // Searches from the end, so with META passes at 1 and 3 the result is 3. Empty pass slots are
    // skipped.
    for (int i = static_cast<int>(sub.m_Passes.size()) - 1; i >= 0; --i)
        if (sub.m_Passes[static_cast<size_t>(i)] && sub.m_Passes[static_cast<size_t>(i)]->GetLightMode() == kLightModeMeta)
            return i;
    return -1;
}

// A material with the pass and subshader that belong to it. GetDefaultMeta returns either a usable
// set or a null material with pass -1.
struct DefaultMeta
{
    Material* material = nullptr;
    int pass = -1;
    int subShader = 0;
};

// The render pipeline's default material when it has a meta pass, else the
// built-in Standard material.
DefaultMeta GetDefaultMeta()
{
    DefaultMeta d;
    d.material = GetBuiltinDefaultMaterial(0);
    d.pass = FindMetaPass(d.material, d.subShader);
    if (d.pass < 0)
    {
        d.material = GetStandardFallbackMaterial();
        d.pass = FindMetaPass(d.material, d.subShader);
    }
    if (d.pass < 0)
        d.material = nullptr;
    return d;
}

void SetGlobalVector(ShaderPassContext& context, const char* name, const Vector4f& v)
{
    context.properties.SetVector(PropertyNameToID(name), v.GetPtr(), 0);
}

// A component is reported by the name of its game object, which is what a user can find in the
// scene; other objects give their own name.
const char* ObjectName(int32_t instanceID)
{
    Object* o = DereferenceInstanceID(instanceID);
    if (Velmo::Component* c = dynamic_pptr_cast<Velmo::Component>(o))
        if (GameObject* go = c->GetGameObjectPtr())
            return go->GetName();
    return o ? o->GetName() : "N/A";
}

void DrawRenderers(GfxDevice& device, GIMetaRenderKind kind, const std::vector<GIMetaPassEntry>& entries, uint32_t flags)
{
    // The player renders without a global pass context; the meta pass then
    // keeps its values in one of its own.
    ShaderPassContext* global = GetGlobalPassContextPtr();
    ShaderPassContext local;
    ShaderPassContext& context = global ? *global : local;
    const DefaultMeta fallback = GetDefaultMeta();
    // Either emission flag switches the emission output on, also during an albedo render.
    const bool emissionWanted = (flags & (kGIMetaEmissionBaked | kGIMetaEmissionRealtime)) != 0;
    // Exactly one of x and y is 1, which selects the UV set the meta vertex shader places the mesh
    // by.
    SetGlobalVector(context, "velmo_MetaVertexControl",
                    (flags & kGIMetaUseLightmapUV) ? Vector4f(1, 0, 0, 0) : Vector4f(0, 1, 0, 0));
    // x asks the shader for albedo and y for emission. kGIMetaAlbedoInEmission sets x during an
    // emission render too, so both can be on at once.
    SetGlobalVector(context, "velmo_MetaFragmentControl",
                    Vector4f(kind == kGIMetaRenderAlbedo || (flags & kGIMetaAlbedoInEmission) ? 1.0f : 0.0f,
                             emissionWanted ? 1.0f : 0.0f, 0, 0));
    const GISettings* gi = GetGISettings();
    // Missing settings and a boost of 0 both count as 1, which keeps the division below finite. A
    // boost of 2 sends 0.5 to the shader.
    const float boost = gi && gi->m_AlbedoBoost != 0.0f ? gi->m_AlbedoBoost : 1.0f;
    SetGlobalVector(context, "velmo_OneOverOutputBoost", Vector4f(1.0f / boost, 1.0f / boost, 1.0f / boost, 1.0f / boost));
    SetGlobalVector(context, "velmo_MaxOutputValue", Vector4f(0.97f, 0.97f, 0.97f, 0.97f));
    const float linear = GetActiveColorSpace() == 1 ? 1.0f : 0.0f;
    SetGlobalVector(context, "velmo_UseLinearSpace", Vector4f(linear, linear, linear, linear));

    for (const GIMetaPassEntry& entry : entries)
    {
        Object* object = DereferenceInstanceID(entry.rendererInstanceID);
        // Exactly mesh renderers: skinned and other renderers give nothing.
        if (object == nullptr || object->GetType() != TypeOf<MeshRenderer>())
            continue;
        MeshRenderer& renderer = *static_cast<MeshRenderer*>(object);
        const int slots = renderer.GetMaterialCount();
        MeshRenderingData data;
        // Data that was not prepared is not released. Once it is prepared, the slot loop below
        // only uses continue, so data.Release() is still reached.
        if (slots <= 0 || !renderer.PrepareRenderingData(data))
            continue;
        // The same scale and offset go to both lightmap transforms, as built-ins and by name, so
        // the entry lands in its place in the image whichever UV set was selected.
        SetBuiltinVector(GetLightingBuiltins().lightmapST, entry.scaleOffset);
        SetBuiltinVector(GetLightingBuiltins().dynamicLightmapST, entry.scaleOffset);
        SetGlobalVector(context, "velmo_LightmapST", entry.scaleOffset);
        SetGlobalVector(context, "velmo_DynamicLightmapST", entry.scaleOffset);
        for (int slot = 0; slot < slots; ++slot)
        {
            Material* material = PPtr<Material>(renderer.GetMaterial(slot)).Dereference();
            int subShader = 0;
            int pass = FindMetaPass(material, subShader);
            Material* used = material;
            // Material, pass and subshader are replaced together, because a pass index from one
            // shader means nothing in another.
            if (material == nullptr || pass < 0)
            {
                used = fallback.material;
                pass = fallback.pass;
                subShader = fallback.subShader;
            }
            if (used == nullptr || pass < 0)
            {
                ConsolePrint("GI: material '%s' does not have Meta pass, and could not find default material. Object '%s' will not be "
                               "affecting GI.\n",
                               material ? material->GetName() : "N/A", ObjectName(entry.rendererInstanceID));
                continue;
            }
            if (kind == kGIMetaRenderEmission)
            {
                const uint32_t lf = used->GetLightmapFlags();
                // Bit 2 of the lightmap flags vetoes emission; bit 0 allows it for baked and bit 1
                // for real-time. Flags of 3 pass either test, 7 passes neither, and 1 passes only
                // when kGIMetaEmissionBaked is set. A slot on the default material is judged by
                // that material's flags.
                if (!(((flags & kGIMetaEmissionBaked) && (lf & 5) == 1) || ((flags & kGIMetaEmissionRealtime) && (lf & 6) == 2)))
                    continue;
            }
            // Returns the vertex channels the pass needs, which the draw below is given; -1 means
            // that the pass could not be set up.
            const int32_t channels = used->SetPass(pass, context, subShader);
            if (channels == -1)
            {
                ErrorStringWithInstanceID(FormatString("GI: Setting up material '%s' failed. Does your shader have compilation errors? "
                                                       "Object '%s' will not be affecting GI.",
                                                       used->GetName(), ObjectName(entry.rendererInstanceID))
                                              .c_str(),
                                          entry.rendererInstanceID);
                continue;
            }
            if (const ShaderPropertySheet* block = renderer.GetRenderData().propertySheet)
                device.SetShaderPropertiesCopied(*block);
            DrawMeshRenderingData(device, data, static_cast<uint32_t>(channels), renderer.GetSubsetIndex(slot));
        }
        data.Release();
    }
    // With a global context these values outlive this call, so both controls go back to zero and
    // later draws do not inherit a meta setup.
    SetGlobalVector(context, "velmo_MetaVertexControl", Vector4f(0, 0, 0, 0));
    SetGlobalVector(context, "velmo_MetaFragmentControl", Vector4f(0, 0, 0, 0));
}

bool Output(const GIMetaImage& image, uint8_t* output, int32_t steps, int32_t passes, bool reduce, const TexelChartMap* chartMap)
{
    if (output == nullptr)
        return false;
    // Without reduction the image is copied whole, so output must hold width * height * 4 bytes,
    // or * 8 for half floats.
    if (!reduce)
    {
        std::memcpy(output, image.bytes.data(), image.bytes.size());
        return true;
    }
    // The image's own format picks the dilation routine, so output is written as 16-bit halves or
    // as bytes to match.
    if (image.halfFloat)
        return DilateAndReduceRGBAHalf(reinterpret_cast<const uint16_t*>(image.bytes.data()), image.width, image.height, steps, passes,
                                       reinterpret_cast<uint16_t*>(output), chartMap);
    return DilateAndReduceRGBA8(image.bytes.data(), image.width, image.height, steps, passes, output, chartMap);
}

bool MakeImage(GIMetaImage& image, int32_t width, int32_t height, uint32_t flags)
{
    // The limit also bounds the memory: 8192 by 8192 half-float texels take 512 MiB.
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192)
        return false;
    image.width = width;
    image.height = height;
    // The layout follows the flags, not the kind of render. A 256 by 128 image takes 131072 bytes
    // at 4 bytes a texel and 262144 when an emission flag is set.
    image.halfFloat = (flags & (kGIMetaEmissionBaked | kGIMetaEmissionRealtime)) != 0;
    image.bytes.assign(static_cast<size_t>(width) * height * (image.halfFloat ? 8 : 4), 0);
    return true;
}
}

bool RenderMetaPass(GIMetaRenderKind kind, const std::vector<GIMetaPassEntry>& entries, uint32_t flags, GIMetaImage& image, bool swap)
{
    GfxDevice& device = GetGfxDevice();
    const bool albedo = kind == kGIMetaRenderAlbedo;
    // Albedo goes to an 8-bit target. Emission uses format 2, the half-float one GIEnvironment.cpp
    // calls kHalfFloatTarget, so it can exceed 1.
    RenderTexture* target = GetTemporaryRenderTexture(GetTemporaryRenderTexturePool(), image.width, image.height, 0,
                                                      albedo ? kRTFormatARGB32 : 2, 0, albedo ? 2 : 1, 1, 0);
    if (target == nullptr)
        return false;
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
        device.BeginFrame();
    const bool srgbWrite = device.GetSRGBWrite();
    // The sRGB conversion on write is on for albedo only; emission is stored as the shader outputs
    // it.
    device.SetSRGBWrite(albedo);
    RenderTexture::SetActive(target);
    const float black[4] = {0, 0, 0, 0};
    // Texels that no renderer covers read back as zero in all four channels.
    device.Clear(kGfxClearAll, black, 1.0f, 0);

    const Matrix4x4f world = device.GetWorldMatrix(), view = device.GetViewMatrix(), projection = device.GetProjectionMatrix();
    const bool inverted = device.GetInvertProjectionMatrix();
    device.SetInvertProjectionMatrix(false);
    Matrix4x4f ortho;
    // Maps the unit square onto the whole target, so a vertex placed at UV (0.5, 0.5) lands in the
    // middle of the image.
    ortho.SetOrtho(0, 1, 0, 1, -1, 1);
    device.SetProjectionMatrix(ortho);
    device.SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    device.SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));

    DrawRenderers(device, kind, entries, flags);
    // The wireframe draw covers texels thinner than a triangle's coverage.
    const bool wire = device.GetWireframe();
    device.SetWireframe(true);
    DrawRenderers(device, kind, entries, flags);
    device.SetWireframe(wire);

    // A view over image.bytes, so the read-back writes straight into the caller's image. Its row
    // stride must match the size MakeImage chose.
    ImageReference view32 = MakeImageView(image.width, image.height, image.width * (image.halfFloat ? 8 : 4),
                                          image.halfFloat ? kTexFormatRGBAHalf : kTexFormatARGB32, image.bytes.data());
    // Has to come before the target goes back to the pool, where another user could take it and
    // overwrite it.
    const bool ok = device.ReadbackImage(view32, 0, 0, image.width, image.height, 0, 0);

    device.SetSRGBWrite(srgbWrite);
    device.SetInvertProjectionMatrix(inverted);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    ReleaseTemporaryRenderTexture(GetTemporaryRenderTexturePool(), target);
    if (beganFrame)
        device.EndFrame();
    // The 8-bit read-back is A, R, G, B: bytes 255, 10, 20, 30 become 10, 20, 30, 255. Half-float
    // images are read as RGBA already and are left alone.
    if (swap && !image.halfFloat)
        SwapARGBToRGBA(image.bytes.data(), image.width, image.height);
    // The active target ends as null whatever it was on entry, so a caller that needs another one
    // must set it again.
    RenderTexture::SetActive(nullptr);
    return ok;
}

bool RenderGIAlbedo(int32_t width, int32_t height, const std::vector<GIMetaPassEntry>& entries, uint8_t* output, int32_t reductionSteps,
                    int32_t dilationPasses, uint32_t flags, bool reduce, const TexelChartMap* chartMap)
{
    // The null renderer counts as having no device here, since it draws nothing that could be read
    // back.
    if (!HasGfxDevice() || GetGfxDevice().GetRenderer() == kGfxRendererNull)
    {
        ErrorString("Error: Global Illumination requires a graphics device to render albedo.");
        return false;
    }
    GIMetaImage image;
    if (!MakeImage(image, width, height, flags))
        return false;
    // Output runs only after a successful render, so a failed one leaves the caller's buffer
    // untouched.
    return RenderMetaPass(kGIMetaRenderAlbedo, entries, flags, image, true) &&
           Output(image, output, reductionSteps, dilationPasses, reduce, chartMap);
}

bool RenderGIEmission(int32_t width, int32_t height, const std::vector<GIMetaPassEntry>& entries, uint8_t* output, int32_t reductionSteps,
                      int32_t dilationPasses, uint32_t flags, bool reduce, const TexelChartMap* chartMap)
{
    // Without a device this returns false and logs nothing, unlike the albedo call.
    if (!HasGfxDevice())
        return false;
    GIMetaImage image;
    if (!MakeImage(image, width, height, flags))
        return false;
    // No channel swap is asked for, as half-float emission comes back in RGBA order.
    return RenderMetaPass(kGIMetaRenderEmission, entries, flags, image, false) &&
           Output(image, output, reductionSteps, dilationPasses, reduce, chartMap);
}

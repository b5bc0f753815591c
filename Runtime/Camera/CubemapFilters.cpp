/*
 * Draws cube map faces as quads whose corner directions serve as the cube lookup coordinates.
 * Blending and convolution both fetch cached materials, open a CubeFaceSetup that replaces the
 * device matrices, and send each face through DrawCubeFace. A CubeFaceDrawState travels through
 * one operation: it remembers whether its material's pass is applied, while its property sheet
 * carries values for one draw and is refilled before the next. The convolution alternates between
 * two cubes, reading level i - 1 of one to write level i of the other.
 */
#include "Runtime/Camera/CubemapFilters.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialTextures.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderRuntime.h"

namespace
{
// Corner directions of each face: bottom-left, bottom-right, top-right,
// top-left of the quad.
const float kFaceCorners[6][4][3] = {
    {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},     {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},     {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},     {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}}};

// 1 - 1/65536, the same step that DrawFilteredFace takes off z after each face. A blend draws all
// its faces at this one depth.
const float kFirstFaceZ = 0.99998474f;

// Must match CubeVertexFormat: position at byte 0, cube direction at byte 12 after three 4-byte
// floats.
struct CubeVertex
{
    float x, y, z;
    float u, v, w;
};
const uint32_t kCubeChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0);

MeshVertexFormat* CubeVertexFormat()
{
    VertexChannelsLayout layout = {};
    layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
    layout.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 12, kVertexFormatFloat, 3};
    return GetMeshVertexFormatManager().GetMeshVertexFormat(layout);
}

struct CubeMaterials
{
    PPtr<Material> blend, blur, copy;
};
CubeMaterials s_Materials;

// The materials go with the runtime that made them.
void ForgetCubeMaterials(void*)
{
    ClearCubemapFilterMaterials();
}
RegisterRuntimeInitializeAndCleanup s_CubeMaterialsLifetime(nullptr, &ForgetCubeMaterials, 0);

// The cached material when it still uses the named shader (ids start over
// with a new runtime in the same process), else a new one.
Material* CubeMaterial(PPtr<Material>& cache, const char* shaderName)
{
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper ? mapper->FindShader(shaderName) : nullptr;
    if (shader == nullptr)
        return nullptr;
    Material* cached = cache.Dereference();
    if (cached && cached->GetShader() == shader)
        return cached;
    Material* material = Material::CreateMaterial(shader, 61);
    cache = material;
    return material;
}

void SetSheetTexture(ShaderPropertySheet& sheet, int32_t name, Texture& texture)
{
    TextureSamplingInfo info;
    GetTextureSamplingInfo(texture, info);
    sheet.SetTexture(TexturePropertyName(name), &info);
}

// Projection (0..1 square, near -1, far 100) and view for the face quads;
// matrices come back when it goes.
class CubeFaceSetup
{
public:
    CubeFaceSetup(GfxDevice& device, RenderTexture& target) : m_Saved(device)
    {
        Matrix4x4f projection;
        projection.SetOrtho(0, 1, 0, 1, -1, 100);
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
        device.SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
        device.SetInvertProjectionMatrix((target.GetCreationFlags() & kRTAllowVerticalFlip) != 0);
    }
    // This body runs before m_Saved is destroyed, so the target is unbound first and the matrices
    // are restored after that.
    ~CubeFaceSetup() { RenderTexture::SetActive(nullptr, 0, -1); }

private:
    SaveDeviceMatrices m_Saved;
};

struct PropertyIDs
{
    int32_t texA = PropertyNameToID("_TexA");
    int32_t texB = PropertyNameToID("_TexB");
    int32_t value = PropertyNameToID("_value");
    int32_t mainTex = PropertyNameToID("_MainTex");
    int32_t level = PropertyNameToID("_Level");
    int32_t texel = PropertyNameToID("_Texel");
    int32_t scale = PropertyNameToID("_Scale");
    int32_t radius = PropertyNameToID("_Radius");
};

// Setting channels to -1 makes the next DrawCubeFace apply the pass. With the same material the
// pass already applied stays in use.
void SelectMaterial(CubeFaceDrawState& state, Material* material)
{
    if (state.material == material)
        return;
    state.material = material;
    state.channels = -1;
}

// A face of `face` drawn with material, reading source at level.
void DrawFilteredFace(CubeFaceDrawState& state, Material* material, Texture& source, float level, RenderTexture& target, int mip,
                      int face, float& z, const PropertyIDs& ids)
{
    SelectMaterial(state, material);
    SetSheetTexture(*state.properties, ids.mainTex, source);
    state.properties->SetFloat(ids.level, 0, level);
    DrawCubeFace(*state.device, state, target, mip, face, z);
    z -= 1.0f / 65536.0f;
}
}

// Needs the matrices of a live CubeFaceSetup. A pass that fails to apply leaves channels at -1, so
// the next face tries again. A face outside 0 to 5 would index past kFaceCorners and is dropped.
void DrawCubeFace(GfxDevice& device, CubeFaceDrawState& state, RenderTexture& target, int mip, int face, float z)
{
    if (face < 0 || face > 5 || state.material == nullptr)
        return;
    RenderTexture::SetActive(&target, mip, face);
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (caps && caps->dontCareLoadsByDefault)
    {
        const float red[4] = {1, 0, 0, 0};
        device.Clear(kGfxClearAll, red, 1.0f, 0);
    }
    Shader* shader = state.material->GetShader();
    ShaderLabShader* runtime = shader ? shader->GetShaderLabShader() : nullptr;
    ShaderPassContext* global = GetGlobalPassContextPtr();
    ShaderPassContext local;
    ShaderPassContext& context = global ? *global : local;
    if (state.channels == -1 && runtime)
        state.channels = state.material->SetPass(0, context, runtime->m_ActiveSubShader);
    if (state.channels == -1)
        return;
    if (state.properties)
    {
        // The device takes a copy, which is why the sheet can be emptied right after.
        device.SetShaderPropertiesCopied(*state.properties);
        state.properties->Clear(true);
    }
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    if (!vbo.GetChunkShortIndices(sizeof(CubeVertex), 4, 6, kPrimitiveTriangles, chunk))
        return;
    const float(&c)[4][3] = kFaceCorners[face];
    CubeVertex* v = static_cast<CubeVertex*>(chunk.vertices);
    // The vertices go round as (0,0), (0,1), (1,1), (1,0), while the table lists bottom-left,
    // bottom-right, top-right, top-left, so entries 1 and 3 change places. The two triangles share
    // the diagonal from vertex 0 to vertex 2.
    v[0] = CubeVertex{0, 0, z, c[0][0], c[0][1], c[0][2]};
    v[1] = CubeVertex{0, 1, z, c[3][0], c[3][1], c[3][2]};
    v[2] = CubeVertex{1, 1, z, c[2][0], c[2][1], c[2][2]};
    v[3] = CubeVertex{1, 0, z, c[1][0], c[1][1], c[1][2]};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    std::copy(indices, indices + 6, static_cast<uint16_t*>(chunk.indices));
    vbo.ReleaseChunk(chunk, 4, 6);
    VertexDeclaration* declaration = CubeVertexFormat()->GetVertexDeclaration(static_cast<uint32_t>(state.channels), nullptr, false);
    vbo.DrawChunk(chunk, static_cast<uint32_t>(state.channels), kCubeChannels, declaration, nullptr, 0);
}

bool BlendCubemaps(Texture* a, Texture* b, RenderTexture* target, float t)
{
    Material* material = CubeMaterial(s_Materials.blend, "Hidden/CubeBlend");
    if (material == nullptr)
        return false;
    if (target == nullptr || a == nullptr || b == nullptr || !HasGfxDevice())
        return true;
    const PropertyIDs ids;
    // Cubes and weight hold for the whole blend, so they go on the material. They must be set
    // before the first face, which applies the pass for all the faces after it.
    material->SetTexture(ids.texA, a);
    material->SetTexture(ids.texB, b);
    material->SetFloat(ids.value, std::min(std::max(t, 0.0f), 1.0f));
    GfxDevice& device = GetGfxDevice();
    target->Create();
    ShaderPropertySheet sheet(kMemTempAlloc);
    CubeFaceDrawState state;
    state.properties = &sheet;
    state.device = &device;
    CubeFaceSetup setup(device, *target);
    SelectMaterial(state, material);
    // Without mips, or when the target generates its own, only level 0 is drawn. Otherwise width 4
    // gives sizes 4, 2 and 1 as mips 0, 1 and 2.
    const bool chain = target->GetMipmapCount() > 1 && (target->GetCreationFlags() & kRTAutoGenerateMips) == 0;
    for (int mip = 0, size = target->GetWidth(); size > 0; ++mip, size >>= 1)
    {
        for (int face = 0; face < 6; ++face)
        {
            sheet.SetFloat(ids.level, 0, static_cast<float>(mip));
            DrawCubeFace(device, state, *target, mip, face, kFirstFaceZ);
        }
        if (!chain)
            break;
    }
    return true;
}

// Turns r into a length l = r^1.9 * 2 * width and returns about log2(l) - 1, linear between powers
// of two. For width 128 and r = 0.5, l is about 68.6, so m is 6 and the result is 5 + 4.6 / 64,
// about 5.07.
float GetSpecularCubeLOD(int width, int size, float r)
{
    if (size <= 1)
        return 7.0f;
    const float p = std::pow(r, 1.9f);
    const float l = p * 2.0f * static_cast<float>(width);
    if (l < 1.0f)
        return -1.0f;
    // Finds the largest power of two not above l, but stops at 8: from l = 512 on the fraction is
    // 1 or more and the result rises linearly.
    int m = 8;
    while (m > 0 && static_cast<float>(1 << m) > l)
        --m;
    const float power = static_cast<float>(1 << m);
    return static_cast<float>(m - 1) + (l - power) / power;
}

// Odd levels are blurred from A into B, even ones from B into A. With width 8, A0 makes B1, B1
// makes A2 and A2 makes B3. Afterwards the odd levels are copied back into A, or the chain is
// gathered in B for the specular step. faceMask has one bit per face; with first and last it lets
// a call do just part of the work.
int ConvolveCubemap(RenderTexture* a, RenderTexture* b, bool keepFirst, int faceMask, int first, int last, bool specular)
{
    if (a == nullptr || b == nullptr)
        return -1;
    Material* copy = CubeMaterial(s_Materials.copy, "Hidden/CubeCopy");
    Material* blur = CubeMaterial(s_Materials.blur, "Hidden/CubeBlur");
    if (copy == nullptr || blur == nullptr || !HasGfxDevice())
        return -1;
    a->SetFilterMode(kTexFilterNearest);
    b->SetFilterMode(kTexFilterNearest);
    GfxDevice& device = GetGfxDevice();
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
        device.BeginFrame();
    a->Create();
    b->Create();
    const PropertyIDs ids;
    ShaderPropertySheet sheet(kMemTempAlloc);
    CubeFaceDrawState state;
    state.properties = &sheet;
    state.device = &device;
    int result = 0;
    {
        // The enclosing block ends this setup before EndFrame, so the target is unbound and the
        // matrices are back while the frame is still open.
        CubeFaceSetup setup(device, *b);
        float z = kFirstFaceZ;
        const int width = a->GetWidth();
        bool lastWasUnit = false;
        bool face5AtUnit = false;
        int i = 1;
        float texel = 0.0f;
        for (int size = width / 2; size > 0; size /= 2, ++i)
        {
            texel = 1.0f / static_cast<float>(size);
            // Skipped levels leave lastWasUnit alone, so it ends true only when the range up to
            // last reaches the 1x1 level, which is level 3 for width 8.
            if (i > last)
                continue;
            for (int face = 0; face < 6; ++face)
            {
                if ((faceMask & (1 << face)) == 0)
                    continue;
                if (i < first)
                {
                    // An even first reads B at first - 1, a level this call does not blur. With
                    // first = 4, level 3 is copied from A so that pass 4 can read it; keepFirst
                    // leaves what B already holds. An odd first reads A and needs no copy.
                    if (i == first - 1 && (i & 1) && a != b && !keepFirst)
                        DrawFilteredFace(state, copy, *a, static_cast<float>(first - 1), *b, i, face, z, ids);
                    continue;
                }
                RenderTexture& source = (i & 1) ? *a : *b;
                RenderTexture& destination = (i & 1) ? *b : *a;
                sheet.SetFloat(ids.texel, 0, texel);
                sheet.SetFloat(ids.scale, 0, 1.0f);
                sheet.SetFloat(ids.radius, 0, 3.0f);
                DrawFilteredFace(state, blur, source, static_cast<float>(i - 1), destination, i, face, z, ids);
            }
            lastWasUnit = size == 1;
        }
        if (lastWasUnit && specular)
        {
            // B needs its whole chain before A is overwritten below. Odd levels from first on were
            // just blurred into B; the others come from A, so first = 1 copies levels 0, 2, 4 and
            // so on.
            for (int m = 0; (width >> m) > 0; ++m)
            {
                if (m >= first && (m & 1))
                    continue;
                for (int face = 0; face < 6; ++face)
                    if (faceMask & (1 << face))
                        DrawFilteredFace(state, copy, *a, static_cast<float>(m), *b, m, face, z, ids);
            }
            // The specular levels are fractions such as 5.07, so B has to blend neighbouring mips.
            b->SetFilterMode(kTexFilterTrilinear);
            float r = 1.0f / 6.0f;
            for (int mip = 1; (width >> mip) >= 1; ++mip, r += 1.0f / 6.0f)
            {
                const float lod = GetSpecularCubeLOD(width, width >> mip, r);
                for (int face = 0; face < 6; ++face)
                    if (faceMask & (1 << face))
                        DrawFilteredFace(state, copy, *b, lod, *a, mip, face, z, ids);
            }
            result = (faceMask & (1 << 5)) ? 1 : 0;
        }
        else if (a != b && width >= 2)
        {
            // Brings the odd levels into A, where the even ones already are. Dividing size by 4
            // keeps it in step with mip += 2: width 8 visits mip 1 at size 4 and mip 3 at size 1,
            // where face 5 makes the result 1.
            int mip = 1;
            for (int size = width / 2; size > 0; size /= 4, mip += 2)
            {
                if (mip < first || mip > last)
                    continue;
                for (int face = 0; face < 6; ++face)
                {
                    if ((faceMask & (1 << face)) == 0)
                        continue;
                    DrawFilteredFace(state, copy, *b, static_cast<float>(mip), *a, mip, face, z, ids);
                    if (face == 5 && size == 1)
                        face5AtUnit = true;
                }
            }
            result = face5AtUnit ? 1 : 0;
        }
    }
    if (result != 0)
        a->SetFilterMode(kTexFilterTrilinear);
    if (beganFrame)
        device.EndFrame();
    return result;
}

void ClearCubemapFilterMaterials()
{
    // Resets the references together, so the next CubeMaterial call finds nothing cached and
    // creates a new material.
    s_Materials = CubeMaterials();
}

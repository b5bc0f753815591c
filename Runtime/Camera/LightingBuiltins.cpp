/*
 * Looks up the device's built-in shader values by name once and lets lighting code read and write
 * them by index. GetLightingBuiltins holds the index table; the small setters and getters fetch
 * the current device's value block on each call and check the index before touching it. A missing
 * device or a bad index is therefore no error: writes are dropped and reads answer a fixed
 * fallback. Vectors, matrices and textures are numbered separately, so an index is only meaningful
 * to the functions of its own kind.
 */
#include "Runtime/Camera/LightingBuiltins.h"

#include <cstdio>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
// The index starts at -1, so a lookup that leaves it unwritten answers a value that the setters
// and getters ignore.
int Vec(const char* name)
{
    int index = -1;
    FindBuiltinVectorParam(name, index);
    return index;
}
// A matrix index handed to SetBuiltinVector could still pass the range check there and overwrite
// an unrelated vector.
int Mat(const char* name)
{
    int index = -1;
    FindBuiltinMatrixParam(name, index);
    return index;
}
int Tex(const char* name)
{
    int index = -1;
    FindBuiltinTextureParam(name, index);
    return index;
}

// The struct has no default values, so a field added to it must also be assigned here; otherwise
// it holds an indeterminate index that may pass the range checks.
LightingBuiltinIndices MakeIndices()
{
    // Has to run before the first lookup: the result is kept for the whole run, so a name missed
    // here would stay missed.
    InitializeBuiltinParamNames();
    LightingBuiltinIndices b;
    b.worldSpaceLightPos0 = Vec("_WorldSpaceLightPos0");
    b.lightColor0 = Vec("_LightColor0");
    b.lightPosX0 = Vec("velmo_4LightPosX0");
    b.lightPosY0 = Vec("velmo_4LightPosY0");
    b.lightPosZ0 = Vec("velmo_4LightPosZ0");
    b.lightAtten0 = Vec("velmo_4LightAtten0");
    char name[64];
    // The same buffer is reused for each name, which works because the lookup is finished before
    // the next snprintf; i = 3 gives "velmo_LightColor3", then "velmo_LightPosition3" and so on.
    for (int i = 0; i < 8; ++i)
    {
        snprintf(name, sizeof(name), "velmo_LightColor%d", i);
        b.lightColor[i] = Vec(name);
        snprintf(name, sizeof(name), "velmo_LightPosition%d", i);
        b.lightPosition[i] = Vec(name);
        snprintf(name, sizeof(name), "velmo_SpotDirection%d", i);
        b.spotDirection[i] = Vec(name);
        snprintf(name, sizeof(name), "velmo_LightAtten%d", i);
        b.lightAtten[i] = Vec(name);
    }
    b.vertexLightParams = Vec("velmo_VertexLightParams");
    b.lightModelAmbient = Vec("glstate_lightmodel_ambient");
    b.ambientSky = Vec("velmo_AmbientSky");
    b.ambientEquator = Vec("velmo_AmbientEquator");
    b.ambientGround = Vec("velmo_AmbientGround");
    b.indirectSpecColor = Vec("velmo_IndirectSpecColor");
    b.shadowColor = Vec("velmo_ShadowColor");
    b.fogStart = Vec("velmo_FogStart");
    b.fogEnd = Vec("velmo_FogEnd");
    b.fogDensity = Vec("velmo_FogDensity");
    b.fogColor = Vec("velmo_FogColor");
    b.fogParams = Vec("velmo_FogParams");
    b.lodFade = Vec("velmo_LODFade");
    b.lightmapST = Vec("velmo_LightmapST");
    b.dynamicLightmapST = Vec("velmo_DynamicLightmapST");
    // The order here fixes the meaning of the sh slots: 0 to 2 are the SHA names for r, g and b, 3
    // to 5 the SHB names, and 6 is SHC. Code that fills sh by position depends on it.
    const char* shNames[7] = {"velmo_SHAr", "velmo_SHAg", "velmo_SHAb", "velmo_SHBr",
                              "velmo_SHBg", "velmo_SHBb", "velmo_SHC"};
    for (int i = 0; i < 7; ++i)
        b.sh[i] = Vec(shNames[i]);
    b.probesOcclusion = Vec("velmo_ProbesOcclusion");
    b.occlusionMaskSelector = Vec("velmo_OcclusionMaskSelector");
    b.shadowFadeCenterAndType = Vec("velmo_ShadowFadeCenterAndType");
    b.lightShadowData = Vec("_LightShadowData");
    b.lightmapFade = Vec("velmo_LightmapFade");
    b.probeVolumeMin = Vec("velmo_ProbeVolumeMin");
    b.probeVolumeSizeInv = Vec("velmo_ProbeVolumeSizeInv");
    b.probeVolumeParams = Vec("velmo_ProbeVolumeParams");
    b.specCube0HDR = Vec("velmo_SpecCube0_HDR");
    b.specCube0BoxMax = Vec("velmo_SpecCube0_BoxMax");
    b.specCube0BoxMin = Vec("velmo_SpecCube0_BoxMin");
    b.specCube0ProbePosition = Vec("velmo_SpecCube0_ProbePosition");
    b.specCube1HDR = Vec("velmo_SpecCube1_HDR");
    b.specCube1BoxMax = Vec("velmo_SpecCube1_BoxMax");
    b.specCube1BoxMin = Vec("velmo_SpecCube1_BoxMin");
    b.specCube1ProbePosition = Vec("velmo_SpecCube1_ProbePosition");
    b.worldToLight = Mat("velmo_WorldToLight");
    b.lightmapMatrix = Mat("velmo_LightmapMatrix");
    b.probeVolumeWorldToObject = Mat("velmo_ProbeVolumeWorldToObject");
    b.matrixV = Mat("velmo_MatrixV");
    b.texLightmap = Tex("velmo_Lightmap");
    b.texLightmapInd = Tex("velmo_LightmapInd");
    b.texShadowMask = Tex("velmo_ShadowMask");
    b.texDynamicLightmap = Tex("velmo_DynamicLightmap");
    b.texDynamicDirectionality = Tex("velmo_DynamicDirectionality");
    b.texSpecCube0 = Tex("velmo_SpecCube0");
    b.texSpecCube1 = Tex("velmo_SpecCube1");
    b.texProbeVolumeSH = Tex("velmo_ProbeVolumeSH");
    b.lightSplitsNear = Vec("_LightSplitsNear");
    b.lightSplitsFar = Vec("_LightSplitsFar");
    for (int i = 0; i < 4; ++i)
    {
        std::snprintf(name, sizeof(name), "velmo_ShadowSplitSpheres%d", i);
        b.shadowSplitSpheres[i] = Vec(name);
        std::snprintf(name, sizeof(name), "velmo_WorldToShadow%d", i);
        b.worldToShadow[i] = Mat(name);
    }
    b.shadowSplitSqRadii = Vec("velmo_ShadowSplitSqRadii");
    b.shadowCascadeScales = Vec("velmo_ShadowCascadeScales");
    b.lightShadowBias = Vec("velmo_LightShadowBias");
    b.lightPositionRange = Vec("_LightPositionRange");
    b.lightProjectionParams = Vec("_LightProjectionParams");
    return b;
}
}

// The local static is built on the first call, and the language makes that initialisation
// thread-safe. Later calls return the same table without any lookup.
const LightingBuiltinIndices& GetLightingBuiltins()
{
    static const LightingBuiltinIndices s_Indices = MakeIndices();
    return s_Indices;
}

// The pointer leads into the device's own block, so the helpers below ask for it anew each time
// instead of keeping it.
BuiltinShaderParamValues* GetDeviceBuiltins()
{
    GfxDevice* device = GetGfxDeviceUnchecked();
    return device ? &device->GetBuiltinParamValues() : nullptr;
}

void SetBuiltinVector(int index, const Vector4f& value)
{
    BuiltinShaderParamValues* b = GetDeviceBuiltins();
    if (b && index >= 0 && index < kBuiltinVectorCount)
        b->SetVector(index, value);
}

void SetBuiltinMatrix(int index, const Matrix4x4f& value)
{
    BuiltinShaderParamValues* b = GetDeviceBuiltins();
    if (b && index >= 0 && index < kBuiltinMatrixCount)
        b->SetMatrix(index, value);
}

// The zero vector for a bad index or missing device can't be told apart from a stored zero.
Vector4f GetBuiltinVector(int index)
{
    BuiltinShaderParamValues* b = GetDeviceBuiltins();
    return b && index >= 0 && index < kBuiltinVectorCount ? b->GetVector(index) : Vector4f(0, 0, 0, 0);
}

// Falls back to identity rather than zeros, so a product with the result leaves the other matrix
// as it was.
Matrix4x4f GetBuiltinMatrix(int index)
{
    BuiltinShaderParamValues* b = GetDeviceBuiltins();
    return b && index >= 0 && index < kBuiltinMatrixCount ? b->GetMatrix(index) : Matrix4x4f(Matrix4x4f::kIdentity);
}

void SetBuiltinTexture(int index, int textureID, int dimension)
{
    BuiltinShaderParamValues* b = GetDeviceBuiltins();
    if (b == nullptr || index < 0 || index >= kBuiltinTextureCount)
        return;
    // The entry is written directly as two 32-bit halves: texture 57 with dimension 4 is stored as
    // 57 and 4, and GetBuiltinTextureID then answers 57.
    b->textures[index].halves[0] = static_cast<uint32_t>(textureID);
    b->textures[index].halves[1] = static_cast<uint32_t>(dimension);
    // No setter of the block is involved here, so the change has to be flagged by hand.
    b->dirty = 1;
}

int GetBuiltinTextureID(int index)
{
    BuiltinShaderParamValues* b = GetDeviceBuiltins();
    return b && index >= 0 && index < kBuiltinTextureCount ? static_cast<int>(b->textures[index].halves[0]) : 0;
}

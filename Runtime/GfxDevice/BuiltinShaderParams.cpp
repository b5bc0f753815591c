/*
 * Fills in the starting values of a device's built-in shader block and answers whether a shader
 * property name is built in, and at which index. Constant name arrays fix the indices: a name's
 * position is its index, and alias lists add further spellings for the same slots.
 * InitializeBuiltinParamNames turns them into four tables sorted by strcmp, which the finds search
 * by bisection through the shared s_Registry pointer. Before that call, and again after
 * CleanupBuiltinParamNames, the finds return false and the array sizes read 0. The index-to-name
 * functions read the constant arrays directly and need no registry.
 */
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Containers/DynamicArray.h"

BuiltinShaderParamValues::BuiltinShaderParamValues()
{
    // Clears the whole block, padding bytes included, so a new block starts with dirty at 0. It
    // has to run first, because the loops below write over the zeros.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    for (int i = 0; i < 8; ++i)
        vectors[kShaderVecLightPosition0 + i].x = 1.0f;
    for (int i = 0; i < kBuiltinTextureCount; ++i)
    {
        // SetWord stores the low half first, so the six halves of an entry end up as 0, 0, 1, 0,
        // 0, 0xFFFFFFFF.
        textures[i].SetWord(0, 0);
        textures[i].SetWord(1, 1);
        textures[i].SetWord(2, 0xFFFFFFFF00000000ull);
    }
}

namespace
{
// The same name can have another index in another table: velmo_MatrixV is 2 here and 1 in
// kMatrixNames. An index therefore has meaning only together with the find function that returned
// it.
const char* const kPerDrawNames[kBuiltinPerDrawMatrixCount] = {
    "velmo_ObjectToWorld", "velmo_WorldToObject", "velmo_MatrixV",
    "velmo_MatrixInvV", "glstate_matrix_projection", "velmo_MatrixVP"};

// The order is the layout of BuiltinShaderParamValues::vectors, so it must agree with
// BuiltinVectorParam (velmo_LightPosition0 at 8, _ProjectionParams at 38) and with the numbers in
// kVectorAliases. Inserting a name shifts the indices after it. A list shorter than
// kBuiltinVectorCount would still compile and leave null pointers at the end, which the sort in
// Build would pass to strcmp.
const char* const kVectorNames[kBuiltinVectorCount] = {
    "velmo_LightColor0", "velmo_LightColor1", "velmo_LightColor2", "velmo_LightColor3",
    "velmo_LightColor4", "velmo_LightColor5", "velmo_LightColor6", "velmo_LightColor7",
    "velmo_LightPosition0", "velmo_LightPosition1", "velmo_LightPosition2", "velmo_LightPosition3",
    "velmo_LightPosition4", "velmo_LightPosition5", "velmo_LightPosition6", "velmo_LightPosition7",
    "velmo_SpotDirection0", "velmo_SpotDirection1", "velmo_SpotDirection2", "velmo_SpotDirection3",
    "velmo_SpotDirection4", "velmo_SpotDirection5", "velmo_SpotDirection6", "velmo_SpotDirection7",
    "velmo_LightAtten0", "velmo_LightAtten1", "velmo_LightAtten2", "velmo_LightAtten3",
    "velmo_LightAtten4", "velmo_LightAtten5", "velmo_LightAtten6", "velmo_LightAtten7",
    "velmo_VertexLightParams", "glstate_lightmodel_ambient", "_WorldSpaceLightPos0", "_LightColor0",
    "_WorldSpaceCameraPos", "velmo_WorldTransformParams", "_ProjectionParams", "_ScreenParams",
    "_ZBufferParams", "velmo_OrthoParams", "_LightPositionRange", "_LightProjectionParams",
    "velmo_Ambient", "velmo_LightmapFade", "velmo_OcclusionMaskSelector", "velmo_ProbesOcclusion",
    "_ShadowOffsets0", "_ShadowOffsets1", "_ShadowOffsets2", "_ShadowOffsets3",
    "_LightShadowData", "velmo_LightShadowBias", "_LightSplitsNear", "_LightSplitsFar",
    "velmo_ShadowSplitSpheres0", "velmo_ShadowSplitSpheres1", "velmo_ShadowSplitSpheres2", "velmo_ShadowSplitSpheres3",
    "velmo_ShadowSplitSqRadii", "velmo_ShadowCascadeScales", "velmo_ShadowFadeCenterAndType", "velmo_ShadowColor",
    "velmo_LODFade", "velmo_LightmapST", "velmo_DynamicLightmapST", "velmo_SHAr",
    "velmo_SHAg", "velmo_SHAb", "velmo_SHBr", "velmo_SHBg",
    "velmo_SHBb", "velmo_SHC", "_Time", "_SinTime",
    "_CosTime", "_PiTime", "velmo_DeltaTime", "velmo_4LightPosX0",
    "velmo_4LightPosY0", "velmo_4LightPosZ0", "velmo_4LightAtten0", "velmo_FogStart",
    "velmo_FogEnd", "velmo_FogDensity", "velmo_FogColor", "velmo_FogParams",
    "velmo_CameraWorldClipPlanes0", "velmo_CameraWorldClipPlanes1", "velmo_CameraWorldClipPlanes2", "velmo_CameraWorldClipPlanes3",
    "velmo_CameraWorldClipPlanes4", "velmo_CameraWorldClipPlanes5", "velmo_AmbientSky", "velmo_AmbientEquator",
    "velmo_AmbientGround", "velmo_IndirectSpecColor", "velmo_SpecCube0_HDR", "velmo_SpecCube0_BoxMax",
    "velmo_SpecCube0_BoxMin", "velmo_SpecCube0_ProbePosition", "velmo_SpecCube1_HDR", "velmo_SpecCube1_BoxMax",
    "velmo_SpecCube1_BoxMin", "velmo_SpecCube1_ProbePosition", "velmo_BillboardNormal", "velmo_BillboardTangent",
    "velmo_BillboardCameraParams", "velmo_ProbeVolumeMin", "velmo_ProbeVolumeSizeInv", "velmo_ProbeVolumeParams",
    "velmo_StereoEyeIndex", "velmo_LightIndicesOffsetAndCount", "velmo_4LightIndices0", "velmo_4LightIndices1",
    "velmo_MotionVectorsParams"};

// Positions must match BuiltinMatrixParam, for example velmo_GUIClipTextureMatrix at 14. The
// elements of an array, such as velmo_WorldToShadow0 to 3 at 6 to 9, have to stay next to each
// other, because an array alias stores just a start index and a size.
const char* const kMatrixNames[kBuiltinMatrixCount] = {
    "glstate_matrix_projection", "velmo_MatrixV", "velmo_MatrixInvV", "velmo_MatrixVP",
    "velmo_WorldToCamera", "velmo_CameraToWorld", "velmo_WorldToShadow0", "velmo_WorldToShadow1",
    "velmo_WorldToShadow2", "velmo_WorldToShadow3", "velmo_LightmapMatrix", "velmo_Projector",
    "velmo_ProjectorDistance", "velmo_ProjectorClip", "velmo_GUIClipTextureMatrix", "velmo_WorldToLight",
    "velmo_CameraProjection", "velmo_CameraInvProjection", "velmo_ProbeVolumeWorldToObject", "velmo_MatrixPreviousM",
    "velmo_MatrixPreviousVP", "velmo_MatrixNonJitteredVP"};

// Both spellings of gray have entries of their own (3 and 4, the ramps 5 and 6) instead of being
// aliases, so they lead to separate texture entries.
const char* const kTextureNames[kBuiltinTextureCount] = {
    "white", "black", "red", "gray", "grey", "grayscaleRamp", "greyscaleRamp", "bump",
    "blackCube", "lightmap", "velmo_Lightmap", "velmo_LightmapInd", "velmo_ShadowMask",
    "velmo_DynamicLightmap", "velmo_DynamicDirectionality", "velmo_DynamicNormal", "_DitherMaskLOD",
    "_DitherMaskLOD2D", "velmo_RandomRotation16", "velmo_NHxRoughness", "velmo_SpecCube0",
    "velmo_SpecCube1", "velmo_ProbeVolumeSH"};

struct NameAlias
{
    const char* name;
    // Position in the main name array; for an array alias, that of element 0.
    int index;
    int arraySize; // 0: a plain alias; above 0: an array alias
};

const NameAlias kPerDrawAliases[] = {{"_Object2World", 0, 0}, {"_World2Object", 1, 0}};

// A plain alias repeats the index of a main name: glstate_light1_position and velmo_LightPosition1
// both give 9. An array alias names a run of slots from its index on, so
// velmo_CameraWorldClipPlanes covers 88 to 93.
const NameAlias kVectorAliases[] = {
    {"glstate_light0_diffuse", 0, 0}, {"glstate_light1_diffuse", 1, 0},
    {"glstate_light2_diffuse", 2, 0}, {"glstate_light3_diffuse", 3, 0},
    {"glstate_light0_position", 8, 0}, {"glstate_light1_position", 9, 0},
    {"glstate_light2_position", 10, 0}, {"glstate_light3_position", 11, 0},
    {"glstate_light0_attenuation", 24, 0}, {"glstate_light1_attenuation", 25, 0},
    {"glstate_light2_attenuation", 26, 0}, {"glstate_light3_attenuation", 27, 0},
    {"glstate_light0_spotDirection", 16, 0}, {"glstate_light1_spotDirection", 17, 0},
    {"glstate_light2_spotDirection", 18, 0}, {"glstate_light3_spotDirection", 19, 0},
    {"velmo_LightColor", 0, 8}, {"velmo_LightPosition", 8, 8}, {"velmo_SpotDirection", 16, 8},
    {"velmo_LightAtten", 24, 8}, {"_ShadowOffsets", 48, 4}, {"velmo_ShadowSplitSpheres", 56, 4},
    {"velmo_CameraWorldClipPlanes", 88, 6}};

// Only velmo_WorldToShadow carries a size, but the size is kept for index 6 and not for the name,
// so a caller that arrives there through _World2Shadow also reads 4 elements.
const NameAlias kMatrixAliases[] = {
    {"_World2Shadow", 6, 0}, {"_World2Shadow0", 6, 0}, {"_World2Shadow1", 7, 0},
    {"_World2Shadow2", 8, 0}, {"_World2Shadow3", 9, 0}, {"velmo_World2Shadow", 6, 0},
    {"velmo_World2Shadow0", 6, 0}, {"velmo_World2Shadow1", 7, 0}, {"velmo_World2Shadow2", 8, 0},
    {"velmo_World2Shadow3", 9, 0}, {"_WorldToCamera", 4, 0}, {"_CameraToWorld", 5, 0},
    {"_GUIClipTextureMatrix", 14, 0}, {"_LightMatrix0", 15, 0}, {"_Projector", 11, 0},
    {"_ProjectorDistance", 12, 0}, {"_ProjectorClip", 13, 0},
    {"velmo_WorldToShadow", 6, 4}};

struct NameEntry
{
    // Points into the constant arrays above; the table does not own the string.
    const char* name;
    int32_t index;
};

struct BuiltinNameTable
{
    dynamic_array<NameEntry> entries{kMemDynamicArray};
    // One size per main index. It stays empty when Build runs without sizes, and ArraySize then
    // returns 0 for whatever index it gets.
    dynamic_array<uint16_t> arraySizes{kMemDynamicArray};

    // Adds the main names with their positions, then the aliases, and sorts them together. It
    // appends, so it is meant to run once per table. Names have to be unique within a table:
    // std::sort does not keep the order of equal keys, so a duplicate could resolve to either
    // index.
    void Build(const char* const* names, int count, const NameAlias* aliases, size_t aliasCount, bool withSizes)
    {
        entries.reserve(count + aliasCount);
        for (int i = 0; i < count; ++i)
            entries.push_back(NameEntry{names[i], i});
        // Each index starts as a single value, and an array alias then raises the size at its
        // first index alone. With velmo_LightColor, index 0 becomes 8 while 1 to 7 stay 1.
        if (withSizes)
            arraySizes.resize_initialized(static_cast<size_t>(count), static_cast<uint16_t>(1));
        for (size_t i = 0; i < aliasCount; ++i)
        {
            entries.push_back(NameEntry{aliases[i].name, aliases[i].index});
            if (withSizes && aliases[i].arraySize > 0)
                arraySizes[aliases[i].index] = static_cast<uint16_t>(aliases[i].arraySize);
        }
        // Find bisects with this same strcmp order; changing the comparison in one place only
        // would make it miss names.
        std::sort(entries.begin(), entries.end(),
                  [](const NameEntry& a, const NameEntry& b) { return std::strcmp(a.name, b.name) < 0; });
    }

    bool Find(const char* name, int& index) const
    {
        const NameEntry* first = entries.begin();
        const NameEntry* last = entries.end();
        const NameEntry* it = std::lower_bound(first, last, name,
                                               [](const NameEntry& e, const char* n) { return std::strcmp(e.name, n) < 0; });
        // lower_bound stops at the first name that is not less than the wanted one. That can be a
        // different name or the end, so equality needs its own test.
        if (it == last || std::strcmp(it->name, name) != 0)
            return false;
        index = it->index;
        return true;
    }

    int ArraySize(int index) const
    {
        if (index < 0 || static_cast<size_t>(index) >= arraySizes.size())
            return 0;
        return arraySizes[index];
    }
};

struct BuiltinParamNameRegistry
{
    BuiltinNameTable perDraw;
    BuiltinNameTable vectors;
    BuiltinNameTable matrices;
    BuiltinNameTable textures;
};

BuiltinParamNameRegistry* s_Registry = nullptr;

// Takes the element count from the array type, so passing a pointer fails to compile instead of
// giving a wrong count.
template<size_t N>
size_t CountOf(const NameAlias (&)[N]) { return N; }
}

void InitializeBuiltinParamNames()
{
    if (s_Registry != nullptr)
        return;
    // The pointer is set before the tables are filled, so lookups belong after this function has
    // returned.
    s_Registry = VELMO_NEW(BuiltinParamNameRegistry, kMemShader);
    s_Registry->perDraw.Build(kPerDrawNames, kBuiltinPerDrawMatrixCount, kPerDrawAliases, CountOf(kPerDrawAliases), false);
    s_Registry->vectors.Build(kVectorNames, kBuiltinVectorCount, kVectorAliases, CountOf(kVectorAliases), true);
    s_Registry->matrices.Build(kMatrixNames, kBuiltinMatrixCount, kMatrixAliases, CountOf(kMatrixAliases), true);
    s_Registry->textures.Build(kTextureNames, kBuiltinTextureCount, nullptr, 0, false);
}

void CleanupBuiltinParamNames()
{
    if (s_Registry == nullptr)
        return;
    VELMO_DELETE(s_Registry, kMemShader);
    // The null makes a second cleanup do nothing and lets a later InitializeBuiltinParamNames
    // build the tables again.
    s_Registry = nullptr;
}

// The && chain tests the registry and the name before searching, so a null name counts as not
// built-in.
bool FindBuiltinPerDrawParam(const char* name, int& index) { return s_Registry && name && s_Registry->perDraw.Find(name, index); }
bool FindBuiltinVectorParam(const char* name, int& index) { return s_Registry && name && s_Registry->vectors.Find(name, index); }
bool FindBuiltinMatrixParam(const char* name, int& index) { return s_Registry && name && s_Registry->matrices.Find(name, index); }
bool FindBuiltinTextureParam(const char* name, int& index) { return s_Registry && name && s_Registry->textures.Find(name, index); }

// For example, 88 gives 6 (velmo_CameraWorldClipPlanes), 89 gives 1 and 117 gives 0.
int GetBuiltinVectorArraySize(int index) { return s_Registry ? s_Registry->vectors.ArraySize(index) : 0; }
int GetBuiltinMatrixArraySize(int index) { return s_Registry ? s_Registry->matrices.ArraySize(index) : 0; }

// count must be the length of names, since it is the only bound on the read.
static const char* NameOrNoninit(const char* const* names, int count, int index)
{
    return (index >= 0 && index < count) ? names[index] : "<noninit>";
}

const char* GetBuiltinVectorParamName(int index) { return NameOrNoninit(kVectorNames, kBuiltinVectorCount, index); }
const char* GetBuiltinMatrixParamName(int index) { return NameOrNoninit(kMatrixNames, kBuiltinMatrixCount, index); }
const char* GetBuiltinTextureParamName(int index) { return NameOrNoninit(kTextureNames, kBuiltinTextureCount, index); }

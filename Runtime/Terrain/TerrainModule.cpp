// The start-up and shut-down steps of the terrain, tree and tilemap
// modules: their component messages and shader property names, their block
// pools, the tree wind, and the scratch records of terrain geometry. No
// terrain, tree or tilemap exists in this build, so nothing sends the
// messages or takes blocks; the steps still run as the modules define them.

#include "Runtime/Allocator/FixedBlockPool.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Callbacks/ModuleCallbacks.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Terrain/TreeWindManager.h"

MessageIdentifier kOnTerrainChanged("OnTerrainChanged", MessageIdentifier::kSendToScripts, GetPseudoType(kPseudoTypeInt),
                                    "TerrainChangedFlags");
MessageIdentifier kOnTilemapChanged("OnTilemapChanged", MessageIdentifier::kNoOptions);
MessageIdentifier kOnTilemapTilePreChange("kOnTilemapTilePreChange", MessageIdentifier::kNoOptions);
MessageIdentifier kOnTilemapTileChanged("kOnTilemapTileChanged", MessageIdentifier::kNoOptions);
MessageIdentifier kOnGridDimensionsChanged("OnGridDimensionsChanged", MessageIdentifier::kNoOptions);

namespace
{
const char* const kTerrainPropertyNames[] = {
    "_MainTex", "_Cutoff", "_maxDistanceSqr", "_CameraPosition", "_WaveAndDistance", "_WavingTint", "_CameraRight",
    "_CameraUp", "_ST_WindVector", "_ST_WindGlobal", "_ST_WindBranch", "_ST_WindBranchTwitch", "_ST_WindBranchWhip",
    "_ST_WindBranchAnchor", "_ST_WindBranchAdherences", "_ST_WindTurbulences", "_ST_WindLeaf1Ripple",
    "_ST_WindLeaf1Tumble", "_ST_WindLeaf1Twitch", "_ST_WindLeaf2Ripple", "_ST_WindLeaf2Tumble", "_ST_WindLeaf2Twitch",
    "_ST_WindFrondRipple", "_ST_WindAnimation", "_WindEnabled", "_Wind", "_WindQuality", "_Control", "_SpecColor",
    "_Shininess", "_SpecularTex", "_MetallicTex", "_Splat0", "_Splat1", "_Splat2", "_Splat3", "_Normal0", "_Normal1",
    "_Normal2", "_Normal3", "_Specular0", "_Specular1", "_Specular2", "_Specular3", "_Metallic0", "_Metallic1",
    "_Metallic2", "_Metallic3", "_Smoothness0", "_Smoothness1", "_Smoothness2", "_Smoothness3",
    "_TerrainTreeLightDirections", "_TerrainTreeLightColors", "_TreeBillboardCameraRight", "_TreeBillboardCameraUp",
    "_TreeBillboardCameraFront", "_TreeBillboardCameraPos", "_TreeBillboardDistances", "_MainTex_TexelSize"};
const int kTerrainPropertyCount = int(sizeof(kTerrainPropertyNames) / sizeof(kTerrainPropertyNames[0]));

// Resolved at start-up once the name table exists.
FastPropertyName s_TerrainProperties[kTerrainPropertyCount];

void InitTerrainPropertyNames(void*)
{
    for (int i = 0; i < kTerrainPropertyCount; ++i)
        s_TerrainProperties[i].Init(kTerrainPropertyNames[i]);
}

RegisterRuntimeInitializeAndCleanup s_TerrainPropertyNames(&InitTerrainPropertyNames, nullptr, 1);

// Quad-tree node renderers of terrain patches.
FixedBlockPool* s_QuadTreeNodePool = nullptr;

void CreateQuadTreeNodePool(void*)
{
    if (s_QuadTreeNodePool)
        return;
    s_QuadTreeNodePool = VELMO_NEW(FixedBlockPool, kMemTerrain, kMemTerrain, true, "QuadTreeNodeRenderer", 320, 3600, 16);
    RegisterFixedBlockPool(s_QuadTreeNodePool);
}

void DestroyQuadTreeNodePool(void*)
{
    VELMO_DELETE(s_QuadTreeNodePool, kMemTerrain);
    s_QuadTreeNodePool = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_QuadTreeNodePoolLifetime(&CreateQuadTreeNodePool, &DestroyQuadTreeNodePool, -1);

// Scratch records of terrain geometry: a buffer and its size each, empty
// until a terrain fills them.
struct TerrainScratch
{
    void* buffer;
    size_t size;
};
enum { kTerrainScratchCount = 16 };
TerrainScratch* s_Scratch = nullptr;

void CreateTerrainScratch(void*)
{
    if (s_Scratch)
        return;
    s_Scratch = static_cast<TerrainScratch*>(VELMO_MALLOC(kMemDefault, sizeof(TerrainScratch) * kTerrainScratchCount));
    for (int i = 0; i < kTerrainScratchCount; ++i)
        s_Scratch[i] = TerrainScratch{nullptr, 0};
}

void DestroyTerrainScratch(void*)
{
    if (!s_Scratch)
        return;
    for (int i = 0; i < kTerrainScratchCount; ++i)
        FreeWithLabel(s_Scratch[i].buffer, kMemVertexData);
    FreeWithLabel(s_Scratch, kMemDefault);
    s_Scratch = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_TerrainScratchLifetime(&CreateTerrainScratch, &DestroyTerrainScratch, 0);

void StartTreeWind(void*) { TreeWindModuleStart(); }
void StopTreeWind(void*) { TreeWindModuleStop(); }

RegisterRuntimeInitializeAndCleanup s_TreeWindLifetime(&StartTreeWind, &StopTreeWind, 1);

void NothingToDo() {}
} // namespace

FixedBlockPool* GetQuadTreeNodeRendererPool()
{
    return s_QuadTreeNodePool;
}

void RegisterTerrainModule()
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    callbacks.initialize.Register(&NothingToDo);
    callbacks.reserved.Register(&NothingToDo);
    callbacks.cleanup.Register(&NothingToDo);
}

/*
 * Drives the tree wind states once a frame and owns the module's shared objects: the manager, the
 * block pool and two sheet hashes. The player loop calls TreeWindFrameUpdate, which passes the
 * current time to Update; that samples the wind zones and feeds each state through FeedTreeWind.
 * Start must run before the getters return anything useful, and stop takes everything down again.
 */
#include "Runtime/Terrain/TreeWindManager.h"

#include "Runtime/Allocator/FixedBlockPool.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
TreeWindManager* s_Manager = nullptr;
FixedBlockPool* s_LocalWindPool = nullptr;

uint32_t s_SheetHash[2] = {0, 0};

// The template sheets of the tree shaders' wind properties: their hashes
// identify the layouts that wind-driven materials are built with.
uint32_t BuildWindSheetHash(bool reduced)
{
    static const int kReduced[] = {kWindVector, kWindGlobal, kWindBranchAdherences};
    ShaderPropertySheet sheet(kMemTerrain);
    // One float plus the vectors: 15 + 1 = 16 for the full layout, 3 + 1 = 4 for the reduced one.
    sheet.ReserveProperties(reduced ? 4 : kTreeWindOutputCount + 1);
    sheet.SetFloat(PropertyNameToID("_WindEnabled"), 0, 0.0f);
    const float zero[4] = {0, 0, 0, 0};
    if (reduced)
        for (int output : kReduced)
            sheet.SetVector(PropertyNameToID(kTreeWindOutputNames[output]), zero, 0);
    else
        for (int output = 0; output < kTreeWindOutputCount; ++output)
            sheet.SetVector(PropertyNameToID(kTreeWindOutputNames[output]), zero, 0);
    return sheet.ComputeHash();
}

// The manager samples the directional wind at one fixed point: directional
// zones act the same everywhere.
const WindProbe kDirectionalProbe;
} // namespace

// The two times differ on purpose, so the first GetDirectionalWind computes the wind instead of
// returning an unset one.
TreeWindManager::TreeWindManager()
    : m_Entries(kMemTerrain), m_LocalWind(kMemTerrain), m_CachedTime(-1.0f), m_LastUpdateTime(0.0f)
{
}

TreeWindManager::~TreeWindManager()
{
    // Only the arrays are released; the blocks that m_LocalWind points to are not deleted here.
    m_LocalWind.clear_dealloc();
    m_Entries.clear_dealloc();
}

Vector3f TreeWindManager::GetDirectionalWind()
{
    if (m_CachedTime != m_LastUpdateTime)
    {
        m_CachedWind = ComputeWind(GetWindZoneList(), kDirectionalProbe, kWindZoneDirectional);
        m_CachedTime = m_LastUpdateTime;
    }
    return m_CachedWind;
}

void FeedTreeWind(TreeWindState& state, bool& dirty, const Vector3f& wind, float time)
{
    // A state that is not dirty is not simulated, but its time moves on, so the next real step
    // does not cover the whole pause at once.
    if (!dirty)
    {
        state.SetTime(time);
        return;
    }
    const float strength = Magnitude(wind);
    // Calm wind has no usable direction and would divide by almost zero, so the old target
    // direction stays while the strength fades to 0. Otherwise a wind of (0.3, 0, 0.4) splits into
    // strength 0.5 and direction (0.6, 0, 0.8).
    if (strength <= 1e-06f)
        state.SetDirectionAndStrength(state.targetDirection[0], state.targetDirection[1], state.targetDirection[2], 0.0f);
    else
        state.SetDirectionAndStrength(wind.x / strength, wind.y / strength, wind.z / strength, strength);
    state.Advance(true, time);
    // Each step uses up the flag; it has to be set again before the state is advanced once more.
    dirty = false;
}

void TreeWindManager::Update(float time)
{
    const Vector3f wind = GetDirectionalWind();
    for (TreeWindEntry& entry : m_Entries)
        FeedTreeWind(*entry.state, entry.dirty, wind, time);
    for (LocalWindBlock* block : m_LocalWind)
    {
        // Spherical zones depend on position, so they are sampled for each block and added to the
        // shared directional wind.
        const Vector3f local = wind + ComputeWind(GetWindZoneList(), block->probe, kWindZoneSpherical);
        FeedTreeWind(block->state, block->dirty, local, time);
    }
    // Set last, because it is the stamp GetDirectionalWind compares with: changing it makes the
    // next call compute the wind afresh.
    m_LastUpdateTime = time;
}

TreeWindManager* GetTreeWindManager()
{
    return s_Manager;
}

FixedBlockPool* GetLocalWindPool()
{
    return s_LocalWindPool;
}

void TreeWindFrameUpdate()
{
    TimeManager* time = GetTimeManagerPtr();
    if (s_Manager)
        s_Manager->Update(time ? float(time->GetCurTime()) : 0.0f);
}

uint32_t GetTreeWindSheetHash(bool reduced)
{
    return s_SheetHash[reduced ? 1 : 0];
}

void TreeWindModuleStart()
{
    if (!s_LocalWindPool)
    {
        s_LocalWindPool = VELMO_NEW(FixedBlockPool, kMemTerrain, kMemTerrain, true, "SpeedTreeLocalWind",
                                    kLocalWindBlockSize, kLocalWindBubbleSize, 16);
        RegisterFixedBlockPool(s_LocalWindPool);
    }
    if (!s_Manager)
        s_Manager = VELMO_NEW(TreeWindManager, kMemTerrain);
    GetPlayerLoopCallbacks().slots[58] = &TreeWindFrameUpdate;
    s_SheetHash[0] = BuildWindSheetHash(false);
    s_SheetHash[1] = BuildWindSheetHash(true);
}

void TreeWindModuleStop()
{
    PlayerLoopCallbacks& table = GetPlayerLoopCallbacks();
    // The slot is cleared only if it still holds this module's function, and before the manager is
    // deleted, so that the loop keeps no call into a stopped module.
    if (table.slots[58] == &TreeWindFrameUpdate)
        table.slots[58] = nullptr;
    VELMO_DELETE(s_Manager, kMemTerrain);
    s_Manager = nullptr;
    VELMO_DELETE(s_LocalWindPool, kMemTerrain);
    s_LocalWindPool = nullptr;
    s_SheetHash[0] = s_SheetHash[1] = 0;
}

#pragma once
// The per-frame feed of the tree winds: each frame the directional wind of
// the scene's zones goes to every registered tree wind, and the directional
// plus the local spherical wind to every local-wind block. Trees would
// register entries and mark them dirty when their wind changes; this build
// has no trees, so the lists stay empty and the pass only records the time.

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Terrain/TreeWind.h"
#include "Runtime/Terrain/WindZone.h"

class FixedBlockPool;

struct TreeWindEntry
{
    TreeWindState* state;
    bool dirty;
};

// One block of the "SpeedTreeLocalWind" pool: where the local wind is
// sampled, its own wind state and its dirty flag.
struct LocalWindBlock
{
    WindProbe probe;
    TreeWindState state;
    bool dirty;
};

enum { kLocalWindBlockSize = 1904, kLocalWindBubbleSize = 38080 };
static_assert(sizeof(LocalWindBlock) <= kLocalWindBlockSize, "a local-wind block fits its pool block");

class TreeWindManager
{
public:
    TreeWindManager();
    ~TreeWindManager();
    TreeWindManager(const TreeWindManager&) = delete;
    TreeWindManager& operator=(const TreeWindManager&) = delete;

    void Update(float time);
    // The zones' directional wind, computed once per recorded update time.
    Vector3f GetDirectionalWind();

    dynamic_array<TreeWindEntry>& GetEntries() { return m_Entries; }
    dynamic_array<LocalWindBlock*>& GetLocalWindBlocks() { return m_LocalWind; }
    float GetLastUpdateTime() const { return m_LastUpdateTime; }

private:
    dynamic_array<TreeWindEntry> m_Entries;
    dynamic_array<LocalWindBlock*> m_LocalWind;
    Vector3f m_CachedWind;
    float m_CachedTime;
    float m_LastUpdateTime;
};

// Hands one state its wind and advances it (dirty), or only records the time.
void FeedTreeWind(TreeWindState& state, bool& dirty, const Vector3f& wind, float time);

// The process-wide manager and the local-wind pool: made by the module's
// start (runtime initialisation), null before it and after its stop.
TreeWindManager* GetTreeWindManager();
FixedBlockPool* GetLocalWindPool();
FixedBlockPool* GetQuadTreeNodeRendererPool();
void TreeWindModuleStart();
void TreeWindModuleStop();
// Player-loop slot 58.
void TreeWindFrameUpdate();
// The hashes of the two template wind property sheets built at start
// (the full output and the reduced one); 0 before start.
uint32_t GetTreeWindSheetHash(bool reduced);

// The terrain module's registration: lifecycle entries with nothing to do
// (its work is the static start-up and shut-down steps).
void RegisterTerrainModule();

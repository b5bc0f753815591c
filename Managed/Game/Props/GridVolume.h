#pragma once
// GridVolume: a regular 3-D grid of cells over a box centred on its object:
// which cell a point is in, a cell's centre and box, and one reference slot
// per cell for its occupant. The authoring tools draw the occupied cells and
// one highlighted cell. GridVolumeTrail keeps a ring of recent positions.

#include <cstdint>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Transform;
}

namespace Game
{
class GridVolumeTrail : public XentraObject
{
public:
    XentraString* name = nullptr;
    int32_t writeIndex = 0;
    XentraArrayRef<VelmoEngine::Vector3> positions;

    void AddPosition(VelmoEngine::Vector3 p);
};

class GridVolume : public VelmoEngine::MonoBehaviour
{
public:
    int32_t countX = 3;
    int32_t countY = 3;
    int32_t countZ = 3;
    VelmoEngine::Vector3 size{10.0f, 10.0f, 10.0f};
    VelmoEngine::Transform* cachedTransform = nullptr;
    VelmoEngine::Vector3 origin{};
    VelmoEngine::Vector3 cellSize{};
    VelmoEngine::Bounds bounds{};
    int32_t cellCount = 0;
    XentraArrayRef<XentraObject*> cells;
    int32_t highlightedCell = 0;

    void Ctor();
    void Setup();
    void Rebuild();
    void Refresh();
    // Wraps as the runtime's int arithmetic does.
    int32_t GetCellCount();
    bool Contains(VelmoEngine::Vector3 point) { return bounds.Contains(point); }
    // The cell accessors divide by the counts a rebuild keeps (1 to 100), so
    // stored counts of 0 or below read before the first rebuild divide by
    // no zero.
    int32_t GetCellX(int32_t index);
    int32_t GetCellY(int32_t index);
    int32_t GetCellZ(int32_t index);
    // The cell that contains the point; -1 outside the box.
    int32_t GetCellIndex(VelmoEngine::Vector3 point);
    VelmoEngine::Vector3 GetCellCenter(int32_t index);
    VelmoEngine::Bounds GetCellBounds(int32_t index);
    void DrawGizmos();
};

void RegisterGridVolumeClasses(XentraImage* image);
} // namespace Game

/*
 * Maps points to cells and cells back to points for a box split into a grid. Setup reads the
 * object's position, and Rebuild then derives the cell size, bounds, total and slot array from the
 * counts and the size. Those stored results follow a change of counts or size only at the next
 * rebuild. Indices run along x first, then y, then z, and the point lookup and the coordinate
 * accessors share that order.
 */
#include "Managed/Game/Props/GridVolume.h"

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/VelmoEngine/Graphics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Vector3;

namespace
{
int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The cell coordinate of an offset from the minimum corner, kept inside.
int32_t Axis(float offset, float cell, int32_t count)
{
    // Written as a negation so that a NaN cell size is caught along with zero and negative ones;
    // all of them give cell 0 and never reach the division.
    if (!(cell > 0.0f))
        return 0;
    // An infinite box's cells give NaN or infinite ratios: saturated, then
    // kept inside.
    return Clamp(VelmoEngine::SaturatingToInt32(offset / cell), 0, count - 1);
}

// The count a rebuild keeps for an axis.
int32_t Kept(int32_t count) { return Clamp(count, 1, 100); }
} // namespace

// writeIndex names the slot to fill next, which in a full ring is the oldest entry. With 4 slots
// it runs 0, 1, 2, 3, 0.
void GridVolumeTrail::AddPosition(Vector3 p)
{
    // A trail without slots ignores the call, since the modulo below has no result for length 0.
    if (!positions || positions.Length() == 0)
        return;
    positions.At(writeIndex) = p;
    writeIndex = (writeIndex + 1) % static_cast<int32_t>(positions.Length());
}

void GridVolume::Ctor()
{
    countX = countY = countZ = 3;
    size = Vector3{10.0f, 10.0f, 10.0f};
}

// Registered as Start. The origin must be read before Rebuild, which centres the bounds on it.
void GridVolume::Setup()
{
    cachedTransform = VelmoEngine::Transform::Of(this);
    origin = cachedTransform->get_position();
    Rebuild();
}

void GridVolume::Rebuild()
{
    // The clamped counts are written back to the fields. At least 1 keeps the divisions below
    // valid, and at most 100 keeps the product within 1,000,000, far inside int32.
    countX = Clamp(countX, 1, 100);
    countY = Clamp(countY, 1, 100);
    countZ = Clamp(countZ, 1, 100);
    cellSize = Vector3{size.x / static_cast<float>(countX), size.y / static_cast<float>(countY), size.z / static_cast<float>(countZ)};
    bounds.Ctor(origin, size);
    cellCount = countX * countY * countZ;
    // Slots are replaced only when the total changes, and a new array takes over no occupants.
    // Going from 2x3x4 to 4x3x2 keeps all 24 slots, though most indices then stand for other
    // places.
    if (!cells || static_cast<int32_t>(cells.Length()) != cellCount)
        cells = NewArray<XentraObject*>(cellCount);
}

void GridVolume::Refresh()
{
    Rebuild();
    origin = Required(cachedTransform)->get_position();
}

int32_t GridVolume::GetCellCount()
{
    // Multiplied as unsigned because signed overflow is undefined in C++. The stored counts are
    // used unclamped here.
    const uint32_t product = static_cast<uint32_t>(countX) * static_cast<uint32_t>(countY) * static_cast<uint32_t>(countZ);
    return static_cast<int32_t>(product);
}

// Undoes x + countX * (y + countY * z). In a 3x3x3 grid index 14 gives x = 14 % 3 = 2, y = 4 % 3 =
// 1 and z = 14 / 9 = 1.
int32_t GridVolume::GetCellX(int32_t index) { return index % Kept(countX); }

int32_t GridVolume::GetCellY(int32_t index) { return (index / Kept(countX)) % Kept(countY); }

// z is not wrapped, so an index past the end gives a layer past the last: 27 in a 3x3x3 grid gives
// 3.
int32_t GridVolume::GetCellZ(int32_t index) { return index / (Kept(countX) * Kept(countY)); }

int32_t GridVolume::GetCellIndex(Vector3 point)
{
    if (!bounds.Contains(point))
        return -1;
    // Offset from the box's minimum corner. With size 10, 3 cells an axis and the point at the
    // origin, each offset is 5, each ratio 1.5 and each coordinate 1, so the index is 1 + 3 * (1 +
    // 3) = 13.
    const Vector3 d = point - (origin - size * 0.5f);
    const int32_t x = Axis(d.x, cellSize.x, countX), y = Axis(d.y, cellSize.y, countY), z = Axis(d.z, cellSize.z, countZ);
    return x + countX * (y + countY * z);
}

Vector3 GridVolume::GetCellCenter(int32_t index)
{
    // An index out of range falls to the nearest end cell instead of failing; before the first
    // rebuild it is 0.
    const int32_t i = Clamp(index, 0, cellCount > 0 ? cellCount - 1 : 0);
    const float x = static_cast<float>(GetCellX(i)), y = static_cast<float>(GetCellY(i)), z = static_cast<float>(GetCellZ(i));
    return origin - size * 0.5f + cellSize * 0.5f + Vector3{x * cellSize.x, y * cellSize.y, z * cellSize.z};
}

VelmoEngine::Bounds GridVolume::GetCellBounds(int32_t index)
{
    VelmoEngine::Bounds b{};
    b.Ctor(GetCellCenter(index), cellSize);
    return b;
}

void GridVolume::DrawGizmos()
{
    // Counts edited since the last rebuild no longer match the slots, so nothing is drawn until
    // they agree again.
    if (!cells || static_cast<int32_t>(cells.Length()) != GetCellCount())
        return;
    const Vector3 box{size.x / static_cast<float>(countX), size.y / static_cast<float>(countY), size.z / static_cast<float>(countZ)};
    VelmoEngine::Gizmos::set_color(VelmoEngine::Color{1.0f, 1.0f, 1.0f, 0.1f});
    for (uint32_t i = 0; i < cells.Length(); ++i)
        if (cells.At(static_cast<int32_t>(i)))
            VelmoEngine::Gizmos::DrawWireCube(GetCellCenter(static_cast<int32_t>(i)), box);
    VelmoEngine::Gizmos::set_color(VelmoEngine::Color{1.0f, 0.0f, 0.0f, 1.0f});
    // Drawn at 95 percent size so that it does not coincide with the outline of the same cell when
    // occupied.
    VelmoEngine::Gizmos::DrawWireCube(GetCellCenter(highlightedCell), box * 0.95f);
}

void RegisterGridVolumeClasses(XentraImage* image)
{
    // These fields are worked out again by Setup and Rebuild, so they are kept out of the saved
    // data.
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<GridVolumeTrail, XentraObject>(image, "", "GridVolumeTrail", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("name", &GridVolumeTrail::name)
        .Field("writeIndex", &GridVolumeTrail::writeIndex)
        .Field("positions", &GridVolumeTrail::positions)
        .Method("AddPosition", &GridVolumeTrail::AddPosition);
    XentraClassBuilder<GridVolume, VelmoEngine::MonoBehaviour>(image, "", "GridVolume")
        .Field("countX", &GridVolume::countX)
        .Field("countY", &GridVolume::countY)
        .Field("countZ", &GridVolume::countZ)
        .Field("size", &GridVolume::size)
        .Field("cachedTransform", &GridVolume::cachedTransform, runtime)
        .Field("origin", &GridVolume::origin, runtime)
        .Field("cellSize", &GridVolume::cellSize, runtime)
        .Field("bounds", &GridVolume::bounds, runtime)
        .Field("cellCount", &GridVolume::cellCount, runtime)
        .Field("cells", &GridVolume::cells, runtime)
        .Field("highlightedCell", &GridVolume::highlightedCell)
        .Constructor(&GridVolume::Ctor)
        .Method("Start", &GridVolume::Setup, kXentraMethodPrivate)
        .Method("OnDrawGizmos", &GridVolume::DrawGizmos, kXentraMethodPrivate)
        .Method("Rebuild", &GridVolume::Rebuild)
        .Method("Refresh", &GridVolume::Refresh)
        .Method("GetCellCount", &GridVolume::GetCellCount)
        .Method("Contains", &GridVolume::Contains)
        .Method("GetCellX", &GridVolume::GetCellX)
        .Method("GetCellY", &GridVolume::GetCellY)
        .Method("GetCellZ", &GridVolume::GetCellZ)
        .Method("GetCellIndex", &GridVolume::GetCellIndex)
        .Method("GetCellCenter", &GridVolume::GetCellCenter)
        .Method("GetCellBounds", &GridVolume::GetCellBounds);
}
} // namespace Game

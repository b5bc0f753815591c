#pragma once
// CreatureSkinModule: everything visible about the mixing room's creature's
// surface. Every renderer outside material group 1 gets a private material
// copy, and the skin index, pattern, tint and scroll are written to all
// copies at once; whole material groups can be swapped; shape sets (blend
// shape, root part, part positions) and accessories are switched through
// the parts library; the creature's drop shadow is spawned at set-up.
//
// PartsLibrary: the creature's shape sets and accessories by id, with the
// rest positions of the shape sets' parts. SkinGrid: the colour cells cut
// from the skin texture, as the room palette cuts its own.

#include <cstdint>

#include "Managed/Game/Framework/GenericModules.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Material;
class Texture;
class Texture2D;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class DropShadow;
class MaterialInstanceSet;
class MixCreature;
class PaletteCell;

class ShapeSetPart : public XentraObject
{
public:
    VelmoEngine::Transform* transform = nullptr;
    VelmoEngine::Vector3 localPosition{};
    VelmoEngine::Quaternion localRotation{0.0f, 0.0f, 0.0f, 1.0f};
};

class ShapeSetEntry : public XentraObject
{
public:
    int32_t id = 0;
    int32_t blendShapeIndex = -1;
    VelmoEngine::Transform* rootPart = nullptr;
    XentraArrayRef<ShapeSetPart*> parts;
};

class AccessoryEntry : public XentraObject
{
public:
    int32_t id = 0;
    VelmoEngine::Transform* part = nullptr;
};

class PartsLibrary : public XentraObject
{
public:
    XentraArrayRef<ShapeSetEntry*> shapeSets;
    XentraArrayRef<AccessoryEntry*> accessories;

    void CapturePositions();
    ShapeSetEntry* FindShapeSet(int32_t id);
    AccessoryEntry* FindAccessory(int32_t id);
};

class SkinGrid : public XentraObject
{
public:
    VelmoEngine::Texture2D* texture = nullptr;
    XentraArrayRef<PaletteCell*> cells;
    // The texture's pixels the last build read, kept for the next.
    XentraArrayRef<VelmoEngine::Color> pixels;

    void Build(int32_t coloursPerCell, int32_t cellsPerRow, int32_t rows);
    int32_t CellCount();
    PaletteCell* GetCell(int32_t index);
};

class MaterialGroup : public XentraObject
{
public:
    int32_t key = 0;
    XentraListRef<VelmoEngine::Material*> materials;
};

class CreatureSkinModule : public ChildComponentsModule<MixCreature>
{
public:
    XentraListRef<MaterialGroup*> materialGroups;
    VelmoEngine::Material* shadowMaterial = nullptr;
    DropShadow* shadow = nullptr;
    MaterialInstanceSet* instances = nullptr;
    PartsLibrary* parts = nullptr;
    SkinGrid* skinGrid = nullptr;
    int32_t skinIndexProperty = 0;
    int32_t patternProperty = 0;
    int32_t tintProperty = 0;
    int32_t scrollProperty = 0;
    int32_t scrollSpeedProperty = 0;
    int32_t skinIndex = 0;
    VelmoEngine::Color tint{0.0f, 0.0f, 0.0f, 0.0f};
    VelmoEngine::Texture* pattern = nullptr;
    int32_t shapeSetId = 0;
    int32_t accessoryMask = 0;
    ShapeSetEntry* shapeSet = nullptr;
    XentraListRef<AccessoryEntry*> accessories;

    // Instanced materials keep this group's shared material.
    static constexpr int32_t kSharedGroup = 1;

    void Ctor();
    // Begin, then the set-up, so a look applied from the room's restore
    // finds the copies.
    void OnBeginHook() override;
    void OnUpdateHook() override { UpdateScroll(); }
    void OnUpdate2Hook() override { RestorePartPositions(); }
    void OnTeardownHook() override { ReleaseInstances(); }
    void ReadPropertyIds();
    void Setup();
    void SetSkinIndex(int32_t index);
    void SetPattern(VelmoEngine::Texture* texture);
    void SetTint(float r, float g, float b, float a);
    void ReplaceGroupMaterial(VelmoEngine::Material* material, int32_t group);
    bool IsInMaterialGroup(VelmoEngine::Material* material, int32_t key);
    void SelectShapeSet(int32_t id);
    void SelectAccessories(int32_t mask);
    PaletteCell* GetSkinCell();
    VelmoEngine::Bounds GetBounds();
    void UpdateScroll();
    void ScrollMaterial(VelmoEngine::Material* material);
    void RestorePartPositions();
    void ReleaseInstances();
};

void RegisterCreatureSkinClasses(XentraImage* image);
} // namespace Game

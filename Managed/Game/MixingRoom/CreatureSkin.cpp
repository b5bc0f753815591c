/*
 * Puts the creature's look on screen through one set of material copies and through the parts of
 * its body. On begin, in play mode, the set-up records where the parts rest, cuts the palette
 * cells and gives renderers copies from that set; the setters later loop over the same set, so
 * they need the set-up to have run. Choosing a shape set or accessories looks entries up in the
 * library and applies them through the creature's shape and pose. Each frame, one hook scrolls the
 * copies and another puts the chosen shape set's parts back in place.
 */
#include "Managed/Game/MixingRoom/CreatureSkin.h"

#include <cmath>

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/DropShadows.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/MixingRoom/MaterialInstanceSet.h"
#include "Managed/Game/MixingRoom/MixConstants.h"
#include "Managed/Game/MixingRoom/MixCreature.h"
#include "Managed/Game/MixingRoom/MixRoomContent.h"
#include "Managed/Game/MixingRoom/PaletteTextureGrid.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/Texture.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Bounds;
using VelmoEngine::Color;
using VelmoEngine::Material;
using VelmoEngine::Object;
using VelmoEngine::Renderer;
using VelmoEngine::Shader;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

// Has to run while the parts still stand at rest, since RestorePartPositions later writes these
// positions back. A missing array counts as empty.
void PartsLibrary::CapturePositions()
{
    for (uint32_t i = 0; shapeSets && i < shapeSets.Length(); ++i)
    {
        ShapeSetEntry* set = Required(shapeSets.At(static_cast<int32_t>(i)));
        for (uint32_t k = 0; set->parts && k < set->parts.Length(); ++k)
        {
            ShapeSetPart* part = Required(set->parts.At(static_cast<int32_t>(k)));
            Transform* t = Required(part->transform);
            part->localPosition = t->get_localPosition();
            part->localRotation = t->get_localRotation();
        }
    }
}

// Null entries are skipped, and with duplicate ids the first entry wins. An unknown id gives
// nullptr, which SelectShapeSet treats as no shape set chosen.
ShapeSetEntry* PartsLibrary::FindShapeSet(int32_t id)
{
    for (uint32_t i = 0; shapeSets && i < shapeSets.Length(); ++i)
        if (ShapeSetEntry* set = shapeSets.At(static_cast<int32_t>(i)); set && set->id == id)
            return set;
    return nullptr;
}

// SelectAccessories passes a flag value as the id, not an array position, so an entry can be
// switched on there only if its id equals one of Mix::kAccessoryFlags.
AccessoryEntry* PartsLibrary::FindAccessory(int32_t id)
{
    for (uint32_t i = 0; accessories && i < accessories.Length(); ++i)
        if (AccessoryEntry* entry = accessories.At(static_cast<int32_t>(i)); entry && entry->id == id)
            return entry;
    return nullptr;
}

void SkinGrid::Build(int32_t coloursPerCell, int32_t cellsPerRow, int32_t rows)
{
    cells = CutPaletteCellsFromTexture(Required(texture), coloursPerCell, cellsPerRow, rows, cells, pixels);
}

int32_t SkinGrid::CellCount()
{
    // Before Build there is no array, and that raises instead of counting as zero cells, so
    // SetSkinIndex depends on the set-up.
    if (!cells)
        RaiseNullReference();
    return static_cast<int32_t>(cells.Length());
}

PaletteCell* SkinGrid::GetCell(int32_t index)
{
    // With 8 cells, 7 is the last index accepted. A negative index raises out of range even before
    // any cells are built, because that test comes first.
    if (index < 0 || index >= CellCount())
        RaiseIndexOutOfRange();
    return cells.At(index);
}

void CreatureSkinModule::Ctor()
{
    accessories = NewList<AccessoryEntry*>(2);
    tint = Color{0.0f, 0.0f, 0.0f, 0.0f};
}

void CreatureSkinModule::OnBeginHook()
{
    ChildComponentsModule<MixCreature>::OnBeginHook();
    // Outside play mode nothing is copied or spawned and instances stays null, which is why
    // UpdateScroll and ReleaseInstances test it.
    if (!VelmoEngine::Application::get_isPlaying())
        return;
    instances = MaterialInstanceSet::New();
    ReadPropertyIds();
    Setup();
}

// Turns the property names into integer ids once, so the setters need no name lookup per write.
// The two scroll ids are read in Setup.
void CreatureSkinModule::ReadPropertyIds()
{
    skinIndexProperty = Shader::PropertyToID(xentra_string_new(Mix::kSkinIndexProperty));
    patternProperty = Shader::PropertyToID(xentra_string_new(Mix::kPatternProperty));
    tintProperty = Shader::PropertyToID(xentra_string_new(Mix::kTintProperty));
}

void CreatureSkinModule::Setup()
{
    Required(parts)->CapturePositions();
    Required(skinGrid)->Build(Mix::kSkinColoursPerCell, Mix::kSkinCellsPerRow, 1);
    for (uint32_t i = 0; childComponents && i < childComponents.Length(); ++i)
    {
        Renderer* r = Required(childComponents.At(static_cast<int32_t>(i)));
        Material* shared = r->get_sharedMaterial();
        // A renderer in the shared group keeps its original material and so is left out when the
        // setters write to the copies.
        if (!IsInMaterialGroup(shared, kSharedGroup))
            r->set_material(instances->GetInstance(shared));
    }
    shadow = DropShadowSpawn(Required(owner)->get_gameObject(), 0, Vector3{1.0f, 1.0f, 1.0f}, 0.01f);
    if (shadow)
    {
        MixRoomContent* room = MixRoomView();
        if (room && Object::op_Implicit(room->floor))
            shadow->SetFloorHeight(true, room->floor->get_position().y);
        shadow->SetMaterial(shadowMaterial);
        shadow->SetRenderers(childComponents);
    }
    scrollProperty = Shader::PropertyToID(xentra_string_new(Mix::kScrollProperty));
    scrollSpeedProperty = Shader::PropertyToID(xentra_string_new(Mix::kScrollSpeedProperty));
}

void CreatureSkinModule::SetSkinIndex(int32_t index)
{
    const int32_t last = Required(skinGrid)->CellCount() - 1;
    // Only the upper end is limited, so callers must pass zero or more. With 8 cells, a request
    // for 10 stores 7, which GetSkinCell can look up, while the materials receive 10.
    skinIndex = index < last ? index : last;
    // The shader gets the index as asked: its own texture may hold more
    // cells than the grid cut.
    for (int32_t i = 0; i < Required(instances)->Count(); ++i)
        instances->InstanceAt(i)->SetIntID(skinIndexProperty, index);
}

void CreatureSkinModule::SetPattern(VelmoEngine::Texture* texture)
{
    pattern = texture;
    // Reaches the copies present at this moment; one that ReplaceGroupMaterial adds afterwards is
    // not covered, so the look has to be set again after a swap.
    for (int32_t i = 0; i < Required(instances)->Count(); ++i)
        instances->InstanceAt(i)->SetTextureID(patternProperty, texture);
}

void CreatureSkinModule::SetTint(float r, float g, float b, float a)
{
    tint = Color{r, g, b, a};
    for (int32_t i = 0; i < Required(instances)->Count(); ++i)
        instances->InstanceAt(i)->SetColorID(tintProperty, tint);
}

// Matches on the material the renderer carries now, so it works on copies as well as originals. If
// the group does not list the new material's shader, a second call for the same group passes the
// swapped renderer by.
void CreatureSkinModule::ReplaceGroupMaterial(Material* material, int32_t group)
{
    for (uint32_t i = 0; childComponents && i < childComponents.Length(); ++i)
    {
        Renderer* r = Required(childComponents.At(static_cast<int32_t>(i)));
        if (IsInMaterialGroup(r->get_sharedMaterial(), group))
            r->set_material(Required(instances)->GetInstance(material));
    }
}

// Membership goes by shader, not by material identity, because a private copy is a different
// object from the material listed in the group. A missing material belongs to no group.
bool CreatureSkinModule::IsInMaterialGroup(Material* material, int32_t key)
{
    if (!Object::op_Implicit(material))
        return false;
    VelmoEngine::Shader* shader = material->get_shader();
    for (int32_t i = 0; materialGroups && i < materialGroups.Count(); ++i)
    {
        MaterialGroup* group = Required(materialGroups.At(i));
        // Every group is looked at, so several groups with the same key act as one.
        if (group->key != key)
            continue;
        for (int32_t k = 0; group->materials && k < group->materials.Count(); ++k)
        {
            Material* m = group->materials.At(k);
            if (Object::op_Implicit(m) && Object::op_Equality(m->get_shader(), shader))
                return true;
        }
    }
    return false;
}

// An unknown id is still stored, but shape and pose stay as they were and no parts are held in
// place. The accessory list is emptied either way, so accessories have to be selected after the
// shape set.
void CreatureSkinModule::SelectShapeSet(int32_t id)
{
    shapeSetId = id;
    ListClear(accessories);
    shapeSet = Required(parts)->FindShapeSet(id);
    if (!shapeSet)
        return;
    MixCreature* creature = Required(component);
    Required(creature->shape)->SetBlendShape(shapeSet->blendShapeIndex);
    if (Object::op_Implicit(shapeSet->rootPart))
        Required(creature->pose)->SetPartScale(shapeSet->rootPart, Vector3{1.0f, 1.0f, 1.0f});
    RestorePartPositions();
}

// With flags 1, 2 and 4, a mask of 5 looks up ids 1 and 4. A flag without an entry in the library
// is skipped, and bits outside the flag table select nothing, though accessoryMask keeps them.
void CreatureSkinModule::SelectAccessories(int32_t mask)
{
    accessoryMask = mask;
    ListClear(accessories);
    for (int32_t flag : Mix::kAccessoryFlags)
    {
        if ((mask & flag) == 0)
            continue;
        AccessoryEntry* entry = Required(parts)->FindAccessory(flag);
        if (!entry)
            continue;
        ListAdd(accessories, entry);
        if (Object::op_Implicit(entry->part))
            Required(Required(component)->pose)->SetPartScale(entry->part, Vector3{1.0f, 1.0f, 1.0f});
    }
}

PaletteCell* CreatureSkinModule::GetSkinCell() { return Required(skinGrid)->GetCell(skinIndex); }

Bounds CreatureSkinModule::GetBounds()
{
    if (!childComponents || childComponents.Length() == 0)
        RaiseIndexOutOfRange();
    // Starting from the first renderer's box, not from an empty one, keeps the origin from being
    // drawn into the result. That needs at least one renderer, hence the raise above.
    Bounds bounds = Required(childComponents.At(0))->get_bounds();
    for (uint32_t i = 1; i < childComponents.Length(); ++i)
        bounds.EncapsulateBounds(Required(childComponents.At(static_cast<int32_t>(i)))->get_bounds());
    return bounds;
}

void CreatureSkinModule::UpdateScroll()
{
    for (int32_t i = 0; instances && i < instances->Count(); ++i)
        ScrollMaterial(instances->InstanceAt(i));
}

void CreatureSkinModule::ScrollMaterial(Material* material)
{
    if (!Required(material)->HasPropertyID(scrollProperty))
        return;
    // At speed 1 the offset wraps once every 20 seconds: at 50 seconds the distance is 2.5 and the
    // stored offset 0.5. Using absolute time instead of adding up steps keeps copies of equal
    // speed together. A negative speed gives offsets between -1 and 0.
    const float travelled = VelmoEngine::Time::get_time() / 20.0f * material->GetFloatID(scrollSpeedProperty);
    material->SetFloatID(scrollProperty, std::fmod(travelled, 1.0f));
}

// Runs on a new selection and in every OnUpdate2Hook, so a move made to these parts elsewhere
// lasts only until the next call. Rotation and scale are left as they are.
void CreatureSkinModule::RestorePartPositions()
{
    if (!shapeSet)
        return;
    for (uint32_t i = 0; shapeSet->parts && i < shapeSet->parts.Length(); ++i)
    {
        ShapeSetPart* part = Required(shapeSet->parts.At(static_cast<int32_t>(i)));
        Required(part->transform)->set_localPosition(part->localPosition);
    }
}

// The set object itself stays; only its contents are cleared.
void CreatureSkinModule::ReleaseInstances()
{
    if (instances)
        instances->Clear();
}

// Fields marked runtime are private and not serialized, so saved data does not fill them. The
// strings are the names registered with the runtime; renaming a C++ member does not change them.
void RegisterCreatureSkinClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint32_t serializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<ShapeSetPart, XentraObject>(image, "", "ShapeSetPart", serializable)
        .Field("transform", &ShapeSetPart::transform)
        .Field("localPosition", &ShapeSetPart::localPosition, runtime)
        .Field("localRotation", &ShapeSetPart::localRotation, runtime);
    XentraClassBuilder<ShapeSetEntry, XentraObject>(image, "", "ShapeSetEntry", serializable)
        .Field("id", &ShapeSetEntry::id)
        .Field("blendShapeIndex", &ShapeSetEntry::blendShapeIndex)
        .Field("rootPart", &ShapeSetEntry::rootPart)
        .Field("parts", &ShapeSetEntry::parts);
    XentraClassBuilder<AccessoryEntry, XentraObject>(image, "", "AccessoryEntry", serializable)
        .Field("id", &AccessoryEntry::id)
        .Field("part", &AccessoryEntry::part);
    XentraClassBuilder<PartsLibrary, XentraObject>(image, "", "PartsLibrary", serializable)
        .Field("shapeSets", &PartsLibrary::shapeSets)
        .Field("accessories", &PartsLibrary::accessories)
        .Method("CapturePositions", &PartsLibrary::CapturePositions)
        .Method("FindShapeSet", &PartsLibrary::FindShapeSet)
        .Method("FindAccessory", &PartsLibrary::FindAccessory);
    XentraClassBuilder<SkinGrid, XentraObject>(image, "", "SkinGrid", serializable)
        .Field("texture", &SkinGrid::texture)
        .Field("cells", &SkinGrid::cells, runtime)
        .Field("pixels", &SkinGrid::pixels, runtime)
        .Method("Build", &SkinGrid::Build)
        .Method("GetCell", &SkinGrid::GetCell);
    XentraClassBuilder<MaterialGroup, XentraObject>(image, "", "MaterialGroup", serializable)
        .Field("key", &MaterialGroup::key)
        .Field("materials", &MaterialGroup::materials);
    ChildComponentsModule<MixCreature>::RegisterClass(image, "ChildComponentsModule`1<MixCreature>");
    using T = CreatureSkinModule;
    XentraClassBuilder<T, ChildComponentsModule<MixCreature> >(image, "", "CreatureSkinModule", serializable)
        .Field("materialGroups", &T::materialGroups)
        .Field("shadowMaterial", &T::shadowMaterial)
        .Field("shadow", &T::shadow, runtime)
        .Field("instances", &T::instances, runtime)
        .Field("parts", &T::parts)
        .Field("skinGrid", &T::skinGrid)
        .Field("skinIndexProperty", &T::skinIndexProperty, runtime)
        .Field("patternProperty", &T::patternProperty, runtime)
        .Field("tintProperty", &T::tintProperty, runtime)
        .Field("scrollProperty", &T::scrollProperty, runtime)
        .Field("scrollSpeedProperty", &T::scrollSpeedProperty, runtime)
        .Field("skinIndex", &T::skinIndex, runtime)
        .Field("tint", &T::tint, runtime)
        .Field("pattern", &T::pattern, runtime)
        .Field("shapeSetId", &T::shapeSetId, runtime)
        .Field("accessoryMask", &T::accessoryMask, runtime)
        .Field("shapeSet", &T::shapeSet, runtime)
        .Field("accessories", &T::accessories, runtime)
        .Constructor(&T::Ctor)
        .Method("OnBeginHook", &T::OnBeginHook, slot)
        .Method("OnUpdateHook", &T::OnUpdateHook, slot)
        .Method("OnUpdate2Hook", &T::OnUpdate2Hook, slot)
        .Method("OnTeardownHook", &T::OnTeardownHook, slot)
        .Method("ReadPropertyIds", &T::ReadPropertyIds)
        .Method("SetSkinIndex", &T::SetSkinIndex)
        .Method("SetPattern", &T::SetPattern)
        .Method("SetTint", &T::SetTint)
        .Method("ReplaceGroupMaterial", &T::ReplaceGroupMaterial)
        .Method("IsInMaterialGroup", &T::IsInMaterialGroup)
        .Method("SelectShapeSet", &T::SelectShapeSet)
        .Method("SelectAccessories", &T::SelectAccessories)
        .Method("GetSkinCell", &T::GetSkinCell)
        .Method("UpdateScroll", &T::UpdateScroll)
        .Method("ScrollMaterial", &T::ScrollMaterial)
        .Method("RestorePartPositions", &T::RestorePartPositions)
        .Method("ReleaseInstances", &T::ReleaseInstances);
}
} // namespace Game

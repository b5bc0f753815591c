/*
 * Holds the bodies and the runtime registration of several small, unrelated classes. The largest
 * job is cutting a texture's pixels into rows of colours: Sample reads the texture and hands its
 * pixels to SampleFrom, which checks its arguments, replaces the stored rows and copies the
 * colours in. The attribute constructors share one pattern, in which Reset puts the common
 * defaults in place and the constructor then writes its own arguments over them.
 * RegisterRouteSmallClasses describes the types to the managed runtime by name, with their fields
 * and methods.
 */
#include "Managed/Game/RouteRoom/RouteSmallClasses.h"

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Texture.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Color;
using VelmoEngine::Object;

// The answer comes from the game object at each call. Activate and Deactivate have empty bodies
// here, so calling them does not change it.
bool QuietBehaviour::IsActiveSelf() { return get_gameObject()->get_activeSelf(); }

// TransformPoint applies the reference's scale, rotation and position to the offset. With the
// default offset (5, -2, 0) and an unrotated, unscaled reference at (1, 1, 0) the result is (6,
// -1, 0). The reference has to be set before the call.
VelmoEngine::Vector3 OffsetPoint::GetPoint() { return Required(reference)->TransformPoint(offset); }

// Entries are taken in list order, and a prefab listed twice gives two children. An empty list
// makes none.
void PrefabChildSpawner::Start()
{
    // The false argument keeps each prefab's own local placement under this transform, instead of
    // holding its world placement.
    for (int32_t i = 0; i < prefabs.Count(); ++i)
        Object::Instantiate(prefabs.At(i), get_transform(), false);
}

// The texture must be set. Its full width goes along as the stride, because GetPixels returns one
// flat array in which moving up a pixel row means skipping textureWidth entries.
void PixelRowSampler::Sample(int32_t rowWidth, int32_t rowsPerCell, int32_t cellCount)
{
    Required(texture);
    SampleFrom(texture->GetPixels(), texture->get_width(), rowWidth, rowsPerCell, cellCount);
}

// The result lies cell by cell: the rows of cell 0 from the bottom up, then those of cell 1, and
// so on. Row r of cell k is therefore rows[k * rowsPerCell + r].
void PixelRowSampler::SampleFrom(XentraArrayRef<Color> pixels, int32_t textureWidth, int32_t rowWidth, int32_t rowsPerCell, int32_t cellCount)
{
    if (!pixels)
        RaiseNullReference();
    // rowsPerCell is a divisor in the loop below, so zero is refused along with negative values. A
    // zero width or cell count is allowed and gives empty rows or no rows.
    if (rowWidth < 0 || rowsPerCell <= 0 || cellCount < 0)
        RaiseArgument("PixelRowSampler: the row width and cell count must not be negative and a cell must hold a row");
    const int32_t count = rowsPerCell * cellCount;
    // The new array replaces the old one before it is filled. If a pixel index raises part way,
    // rows holds the rows finished so far and null for the others.
    rows.array = xentra_array_new(XentraClassBinding<PixelRow>::klass, static_cast<uint32_t>(count));
    if (!rows)
        xentra_raise_out_of_memory();
    for (int32_t i = 0; i < count; ++i)
    {
        PixelRow* row = xentra_new<PixelRow>();
        if (!row)
            xentra_raise_out_of_memory();
        // Each row owns a colour array of its own, so changing a stored row touches neither the
        // source pixels nor another row.
        row->colours.array = xentra_array_new(XentraClassBinding<Color>::klass, static_cast<uint32_t>(rowWidth));
        if (!row->colours)
            xentra_raise_out_of_memory();
        // The quotient picks the cell and so the column; the remainder picks the pixel row inside
        // it. With textureWidth 16, rowWidth 4 and rowsPerCell 2, row i = 5 is cell 2, row 1: 2 *
        // 4 + 1 * 16 = 24, so pixels 24 to 27 are copied. The cells stay within one pixel row only
        // while rowWidth * cellCount is at most textureWidth.
        const int32_t base = (i / rowsPerCell) * rowWidth + (i % rowsPerCell) * textureWidth;
        for (int32_t j = 0; j < rowWidth; ++j)
            row->colours.At(j) = pixels.At(base + j);
        // Stored only once all its colours are copied, so a row found in the array is complete.
        rows.At(i) = row;
    }
}

// ---- inspector attributes -------------------------------------------------------

void ConditionalFieldAttribute::Reset()
{
    // The base part is constructed first. The two flags and the object are not written here; they
    // keep their initial values until a constructor sets them.
    FieldAttributeBaseCtor();
    conditionField = xentra_string_new("");
    compareText = xentra_string_new("");
    number = -66;
}

void ConditionalFieldAttribute::ConstructName(XentraString* name)
{
    // Reset has to come before the assignments in each of these constructors, since it would
    // otherwise overwrite the name or number just stored.
    Reset();
    conditionField = name;
    firstFlag = false;
}

void ConditionalFieldAttribute::ConstructObject(VelmoEngine::Object* value, int32_t n)
{
    Reset();
    object = value;
    number = n;
    // The object form has no field name, so the text that Reset made is replaced by null.
    conditionField = nullptr;
    firstFlag = true;
}

void ConditionalFieldAttribute::ConstructNameNumber(XentraString* name, int32_t n)
{
    Reset();
    conditionField = name;
    number = n;
    // The caller gives no flag in this form; passing a number implies a true firstFlag.
    firstFlag = true;
    secondFlag = false;
}

void ConditionalFieldAttribute::ConstructNameFlag(XentraString* name, bool flag)
{
    Reset();
    conditionField = name;
    firstFlag = flag;
    secondFlag = false;
}

void ConditionalFieldAttribute::ConstructNameFlags(XentraString* name, bool flag, bool second)
{
    Reset();
    conditionField = name;
    firstFlag = flag;
    secondFlag = second;
}

void ConditionalFieldAttribute::ConstructFlag(bool flag)
{
    // Only the flags are chosen here. Both texts and the number stay as Reset left them.
    Reset();
    firstFlag = flag;
    secondFlag = false;
}

void RegisterRouteSmallClasses(XentraImage* image)
{
    const uint16_t ctor = kXentraMethodPublic | kXentraMethodSpecialName;
    const uint16_t stored = kXentraFieldPublic | kXentraFieldInitOnly;
    using C = ConditionalFieldAttribute;
    // All six constructors are registered under the one name .ctor and differ only in their
    // parameter lists, so each signature has to stay distinct.
    XentraClassBuilder<C, ::InspectorFieldAttribute>(image, "", "ConditionalFieldAttribute")
        .Field("conditionField", &C::conditionField, stored)
        .Field("compareText", &C::compareText, stored)
        .Field("firstFlag", &C::firstFlag, stored)
        .Field("secondFlag", &C::secondFlag, stored)
        .Field("number", &C::number, stored)
        .Field("object", &C::object, stored)
        .Method(".ctor", &C::ConstructName, ctor)
        .Method(".ctor", &C::ConstructObject, ctor)
        .Method(".ctor", &C::ConstructNameNumber, ctor)
        .Method(".ctor", &C::ConstructNameFlag, ctor)
        .Method(".ctor", &C::ConstructNameFlags, ctor)
        .Method(".ctor", &C::ConstructFlag, ctor);
    XentraClassBuilder<MarkerAttribute1, XentraAttributeObject>(image, "", "MarkerAttribute1");
    XentraClassBuilder<MarkerAttribute2, XentraAttributeObject>(image, "", "MarkerAttribute2")
        .Field("value", &MarkerAttribute2::value, stored)
        .Method(".ctor", &MarkerAttribute2::Construct, ctor);
    XentraClassBuilder<MarkerAttribute3, XentraAttributeObject>(image, "", "MarkerAttribute3")
        .Field("value", &MarkerAttribute3::value, stored)
        .Field("number", &MarkerAttribute3::number, stored)
        .Method(".ctor", &MarkerAttribute3::Construct, ctor);
    XentraClassBuilder<MarkerAttribute4, XentraAttributeObject>(image, "", "MarkerAttribute4")
        .Field("value", &MarkerAttribute4::value, kXentraFieldPrivate)
        .Field("number", &MarkerAttribute4::number, kXentraFieldPrivate)
        .Method(".ctor", &MarkerAttribute4::Construct, ctor)
        .Method("get_Value", &MarkerAttribute4::get_Value)
        .Method("get_Number", &MarkerAttribute4::get_Number);
    // The six operations are registered as virtual, matching the C++ declarations, so that derived
    // classes can override them. IsActiveSelf is not virtual and is registered without these
    // flags.
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<QuietBehaviour, ModularBehaviour>(image, "", "QuietBehaviour")
        .Method("Activate", &QuietBehaviour::Activate, slot)
        .Method("Deactivate", &QuietBehaviour::Deactivate, slot)
        .Method("Refresh", &QuietBehaviour::Refresh, slot)
        .Method("Pulse", &QuietBehaviour::Pulse, slot)
        .Method("SetValue", &QuietBehaviour::SetValue, slot)
        .Method("Clear", &QuietBehaviour::Clear, slot)
        .Method("IsActiveSelf", &QuietBehaviour::IsActiveSelf);
    XentraClassBuilder<OffsetPoint, ModularBehaviour>(image, "", "OffsetPoint")
        .Field("reference", &OffsetPoint::reference)
        .Field("offset", &OffsetPoint::offset)
        .Constructor(&OffsetPoint::Ctor)
        .Method("GetPoint", &OffsetPoint::GetPoint);
    XentraClassBuilder<PrefabChildSpawner, VelmoEngine::MonoBehaviour>(image, "", "PrefabChildSpawner")
        .Field("prefabs", &PrefabChildSpawner::prefabs)
        .Method("Start", &PrefabChildSpawner::Start, kXentraMethodPrivate);
    XentraClassBuilder<PixelRow, XentraObject>(image, "", "PixelRow", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("colours", &PixelRow::colours);
    // rows is marked as not serialized because it is derived data: Sample can build it again from
    // the texture, which is the part that is kept.
    XentraClassBuilder<PixelRowSampler, XentraObject>(image, "", "PixelRowSampler", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("rows", &PixelRowSampler::rows, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("texture", &PixelRowSampler::texture)
        .Method("Sample", &PixelRowSampler::Sample)
        .Method("SampleFrom", &PixelRowSampler::SampleFrom);
}
} // namespace Game

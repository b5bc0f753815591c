/*
 * Hands out copies of materials set up for a given stencil state, sharing one copy among callers
 * that ask for the same. Add searches a static list for an entry with the same base material and
 * settings and raises its count, or creates and configures a new copy. Remove lowers the count and
 * destroys the copy with the last reference, so each copy obtained from Add needs exactly one
 * Remove. ClearAll drops everything whatever the counts.
 */
#include "Managed/VelmoEngine.UI/UI/Graphics/StencilMaterial.h"

#include <cstdio>
#include <string>

#include "Managed/VelmoEngine.UI/UI/Core/ListHelpers.h"
#include "Managed/VelmoEngine.UI/UI/Core/StoredFields.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/MaskUtilities.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Material.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace UI
{
namespace
{
// The stencil properties of the UI shader, in the order they are checked and set.
const char* const kStencilProperties[] = {"_Stencil", "_StencilOp", "_StencilComp", "_StencilReadMask", "_StencilWriteMask", "_ColorMask"};
// Optional, unlike the six above: a shader without it is still accepted, and Configure skips the
// property.
const char* const kAlphaClipProperty = "_AlphaClip";
const char* const kAlphaClipKeyword = "ALPHA_CLIP";

// Static storage, which the collector scans.
XentraList* s_Entries = nullptr;

XentraListRef<StencilMaterial::Entry*> EntryList()
{
    // Created on first use. The returned reference wraps the shared list itself, so what callers
    // add or remove stays.
    if (!s_Entries)
    {
        s_Entries = xentra_list_new(XentraClassOf<XentraListRef<StencilMaterial::Entry*> >::Get(), 0);
        if (!s_Entries)
            xentra_raise_out_of_memory();
    }
    return XentraListRef<StencilMaterial::Entry*>{s_Entries};
}

namespace stencil_material_local
{
XentraString* Text(const char* text) { return xentra_string_new(text); }
} // namespace stencil_material_local

std::string NameOf(Object* o)
{
    XentraString* name = o->get_name();
    // A null name becomes an empty string.
    return name ? std::string(xentra_string_to_utf8(name).c_str()) : std::string();
}

bool Matches(const StencilMaterial::Entry* e, Material* baseMat, int32_t stencilID, Rendering::StencilOp operation,
             Rendering::CompareFunction compareFunction, int32_t readMask, int32_t writeMask, int32_t colorWriteMask)
{
    // useAlphaClip is not compared, because Add derives it from the operation and the write mask,
    // which are.
    return Object::op_Equality(e->baseMaterial, baseMat) && e->stencilId == stencilID && e->operation == operation &&
           e->compareFunction == compareFunction && e->readMask == readMask && e->writeMask == writeMask && e->colorMask == colorWriteMask;
}

// Writes the entry's settings into its copy, so the fields must be filled in before the call.
void Configure(StencilMaterial::Entry* e)
{
    Material* copy = e->customMaterial;
    char name[512];
    // The buffer bounds the text: a very long base name is cut off, which affects only the
    // displayed name.
    std::snprintf(name, sizeof name, "Stencil Id:%d, Op:%d, Comp:%d, WriteMask:%d, ReadMask:%d, ColorMask:%d AlphaClip:%d (%s)", e->stencilId,
                  static_cast<int>(e->operation), static_cast<int>(e->compareFunction), e->writeMask, e->readMask, e->colorMask,
                  e->useAlphaClip ? 1 : 0, NameOf(e->baseMaterial).c_str());
    copy->set_name(stencil_material_local::Text(name));
    // The order must match kStencilProperties, since the loop below pairs the two by index.
    const int32_t values[] = {e->stencilId, static_cast<int32_t>(e->operation), static_cast<int32_t>(e->compareFunction), e->readMask,
                              e->writeMask, e->colorMask};
    for (int i = 0; i < 6; ++i)
        copy->SetInt(stencil_material_local::Text(kStencilProperties[i]), values[i]);
    if (copy->HasProperty(stencil_material_local::Text(kAlphaClipProperty)))
        copy->SetInt(stencil_material_local::Text(kAlphaClipProperty), e->useAlphaClip ? 1 : 0);
    // Set in both directions, because the copy starts with the keywords of its base material.
    if (e->useAlphaClip)
        copy->EnableKeyword(stencil_material_local::Text(kAlphaClipKeyword));
    else
        copy->DisableKeyword(stencil_material_local::Text(kAlphaClipKeyword));
}
} // namespace

XentraListRef<StencilMaterial::Entry*> StencilMaterial::Entries() { return EntryList(); }

Material* StencilMaterial::Add(Material* baseMat, int32_t stencilID, Rendering::StencilOp operation, Rendering::CompareFunction compareFunction,
                               int32_t colorWriteMask, int32_t readMask, int32_t writeMask)
{
    // Without a stencil value and with all colours written, no copy is made and the base material
    // serves. An ID of 0 with colour mask 0 still gets one. A null or destroyed base is returned
    // as it came.
    if ((stencilID <= 0 && colorWriteMask == kColorWriteAll) || !Object::op_Implicit(baseMat))
        return baseMat;
    // One missing property is enough to refuse the copy: a warning is logged and the caller goes
    // on with the base material.
    for (const char* property : kStencilProperties)
        if (!baseMat->HasProperty(stencil_material_local::Text(property)))
        {
            const std::string text = "Material " + NameOf(baseMat) + " doesn't have " + property + " property";
            Debug::LogWarningContext(stencil_material_local::Text(text.c_str()), baseMat);
            return baseMat;
        }
    XentraListRef<Entry*> entries = EntryList();
    for (int32_t i = 0; i < entries.Count(); ++i)
    {
        Entry* existing = entries.At(i);
        if (Matches(existing, baseMat, stencilID, operation, compareFunction, readMask, writeMask, colorWriteMask))
        {
            // Each hit is a further reference that its caller has to give back through Remove.
            ++existing->count;
            return existing->customMaterial;
        }
    }
    Entry* e = xentra_new<Entry>();
    Material* copy = xentra_new<Material>();
    if (!e || !copy)
        xentra_raise_out_of_memory();
    copy->CtorWithMaterial(baseMat);
    // Keeps the copy out of the hierarchy and of saved scenes, and from being unloaded as unused,
    // so it lives until it is destroyed explicitly.
    copy->set_hideFlags(HideFlags::HideAndDontSave);
    e->count = 1;
    e->baseMaterial = baseMat;
    e->customMaterial = copy;
    e->stencilId = stencilID;
    e->operation = operation;
    e->compareFunction = compareFunction;
    e->readMask = readMask;
    e->writeMask = writeMask;
    e->colorMask = colorWriteMask;
    // True only when the stencil is really written: Replace with write mask 7 gives true, Keep or
    // a write mask of 0 gives false.
    e->useAlphaClip = operation != Rendering::StencilOp::Keep && writeMask > 0;
    Configure(e);
    // Listed only once it is configured, so a search never meets a half-filled entry.
    if (!entries.Add(e))
        xentra_raise_out_of_memory();
    return copy;
}

void StencilMaterial::Remove(Material* customMat)
{
    // Null and already destroyed materials are ignored, so callers may pass a field they never
    // filled.
    if (!Object::op_Implicit(customMat))
        return;
    XentraListRef<Entry*> entries = EntryList();
    for (int32_t i = 0; i < entries.Count(); ++i)
    {
        Entry* e = entries.At(i);
        // Compares the pointers themselves. A material that is not in the list is left untouched.
        if (e->customMaterial != customMat)
            continue;
        // After two Adds the first Remove leaves 1 and the copy lives on; the second reaches 0 and
        // destroys it at once, so nothing should still draw with it.
        if (--e->count == 0)
        {
            DestroyUtility::DestroyImmediate(e->customMaterial);
            e->baseMaterial = nullptr;
            // Shifts the entries behind it, which does no harm because the loop is left right
            // after.
            ListRemoveAt(entries, i);
        }
        return;
    }
}

void StencilMaterial::ClearAll()
{
    XentraListRef<Entry*> entries = EntryList();
    for (int32_t i = 0; i < entries.Count(); ++i)
    {
        // Counts are not consulted, so holders are left with destroyed materials; a later Remove
        // of one is ignored by its first test.
        DestroyUtility::DestroyImmediate(entries.At(i)->customMaterial);
        entries.At(i)->baseMaterial = nullptr;
    }
    // Empties the list but keeps it for the next Add.
    ListClearReferences(entries.Get());
}

void RegisterStencilMaterialClass(XentraImage* image)
{
    // The engine's enums of stencil state (the engine assembly has none).
    XentraClassBuilder<Rendering::StencilOp>(image, "VelmoEngine.Rendering", "StencilOp")
        .Value("Keep", Rendering::StencilOp::Keep)
        .Value("Zero", Rendering::StencilOp::Zero)
        .Value("Replace", Rendering::StencilOp::Replace);
    XentraClassBuilder<Rendering::CompareFunction>(image, "VelmoEngine.Rendering", "CompareFunction")
        .Value("Equal", Rendering::CompareFunction::Equal)
        .Value("Always", Rendering::CompareFunction::Always);
    const char* const ns = "VelmoEngine.UI";
    // Abstract, since the class is used through its static methods and has no instances.
    XentraClassBuilder<StencilMaterial, XentraObject> b(image, ns, "StencilMaterial", kXentraTypeAttrPublic | kXentraTypeAttrAbstract);
    XentraClassBuilder<StencilMaterial::Entry, XentraObject>(image, ns, "Entry", 0)
        .NestedIn(b)
        .Field("baseMaterial", &StencilMaterial::Entry::baseMaterial)
        .Field("customMaterial", &StencilMaterial::Entry::customMaterial)
        .Field("count", &StencilMaterial::Entry::count)
        .Field("stencilId", &StencilMaterial::Entry::stencilId)
        .Field("operation", &StencilMaterial::Entry::operation)
        .Field("compareFunction", &StencilMaterial::Entry::compareFunction)
        .Field("readMask", &StencilMaterial::Entry::readMask)
        .Field("writeMask", &StencilMaterial::Entry::writeMask)
        .Field("useAlphaClip", &StencilMaterial::Entry::useAlphaClip)
        .Field("colorMask", &StencilMaterial::Entry::colorMask);
    // Three overloads share the name Add. The attribute applies to the method registered just
    // before it, so it must stay directly behind AddObsolete.
    b.Method("Add", &StencilMaterial::AddObsolete)
        .MethodAttribute(XentraClassOf<XentraObsoleteAttribute>::Get(), NewObsolete("Use Material.Add instead.", true))
        .Method("Add", &StencilMaterial::AddFull)
        .Method("Add", &StencilMaterial::Add)
        .Method("Remove", &StencilMaterial::Remove)
        .Method("ClearAll", &StencilMaterial::ClearAll);
}
} // namespace UI
} // namespace VelmoEngine

/*
 * Hands out one private material per shared material, so that users of the same shared material
 * get the same instance. Entries pair the two, and the lists are searched in either direction:
 * GetInstance from shared to instance, FindOriginal back again. The set owns the instances and
 * destroys them in Clear, so anything still showing one must be switched back before that, while
 * FindOriginal can still answer.
 */
#include "Managed/Game/MixingRoom/MaterialInstanceSet.h"

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/Material.h"

namespace Game
{
using VelmoEngine::Material;
using VelmoEngine::Object;

void MaterialAction::Invoke(Material* material)
{
    // The object pointer itself goes into the argument slot, not its address.
    void* args[] = {material};
    InvokeDelegateOrRaise(this, args);
}

void MaterialInstanceEntry::Ctor(Material* sharedMaterial)
{
    shared = sharedMaterial;
    instance = xentra_new<Material>();
    if (!instance)
        xentra_raise_out_of_memory();
    instance->CtorWithMaterial(sharedMaterial);
}

void MaterialInstanceEntry::Release()
{
    shared = nullptr;
    Object::DestroyImmediate(instance);
}

void MaterialInstanceSet::Ctor() { entries = NewList<MaterialInstanceEntry*>(); }

MaterialInstanceSet* MaterialInstanceSet::New()
{
    MaterialInstanceSet* set = xentra_new<MaterialInstanceSet>();
    if (!set)
        xentra_raise_out_of_memory();
    // xentra_new does not run Ctor, and without this call the set would have no entry list.
    set->Ctor();
    return set;
}

// Expects a shared material. An instance passed in matches no entry's shared side and would get a
// further copy of its own.
Material* MaterialInstanceSet::GetInstance(Material* sharedMaterial)
{
    for (int32_t i = 0; i < entries.Count(); ++i)
        if (Object::op_Equality(entries.At(i)->shared, sharedMaterial))
            return entries.At(i)->instance;
    MaterialInstanceEntry* entry = xentra_new<MaterialInstanceEntry>();
    if (!entry)
        xentra_raise_out_of_memory();
    entry->Ctor(sharedMaterial);
    ListAdd(entries, entry);
    return entry->instance;
}

Material* MaterialInstanceSet::FindOriginal(Material* instance)
{
    for (int32_t i = 0; i < entries.Count(); ++i)
        if (Object::op_Equality(entries.At(i)->instance, instance))
            return entries.At(i)->shared;
    // Null tells the caller that the material did not come from this set.
    return nullptr;
}

void MaterialInstanceSet::ForEachInstance(MaterialAction* action)
{
    // The action is checked inside the loop, so an empty set accepts a null one.
    for (int32_t i = 0; i < entries.Count(); ++i)
        Required(action)->Invoke(entries.At(i)->instance);
}

void MaterialInstanceSet::Clear()
{
    for (int32_t i = 0; i < entries.Count(); ++i)
        entries.At(i)->Release();
    // Released entries still point at destroyed instances, so they must leave the list before the
    // next search.
    ListClear(entries);
}

void RegisterMaterialInstanceSetClasses(XentraImage* image)
{
    XentraClassBuilder<MaterialAction, XentraMulticastDelegate>(image, "", "MaterialAction", kXentraTypeAttrPublic | kXentraTypeAttrSealed)
        .Method("Invoke", &MaterialAction::Invoke, kXentraMethodPublic | kXentraMethodVirtual);
    XentraClassBuilder<MaterialInstanceEntry, XentraObject>(image, "", "MaterialInstanceEntry")
        .Field("shared", &MaterialInstanceEntry::shared)
        .Field("instance", &MaterialInstanceEntry::instance)
        .Method(".ctor", &MaterialInstanceEntry::Ctor, kXentraMethodPublic | kXentraMethodSpecialName)
        .Method("Release", &MaterialInstanceEntry::Release);
    XentraClassBuilder<MaterialInstanceSet, XentraObject>(image, "", "MaterialInstanceSet")
        .Field("entries", &MaterialInstanceSet::entries)
        .Constructor(&MaterialInstanceSet::Ctor)
        .Method("GetInstance", &MaterialInstanceSet::GetInstance)
        .Method("FindOriginal", &MaterialInstanceSet::FindOriginal)
        .Method("ForEachInstance", &MaterialInstanceSet::ForEachInstance)
        .Method("Clear", &MaterialInstanceSet::Clear);
}
} // namespace Game

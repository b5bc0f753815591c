/*
 * Keeps a list of original and copy pairs and searches it linearly by pointer. GetCopy adds a pair
 * when neither side matches, and GetOriginal reads the same list backwards. No method here removes
 * a pair, so the list grows with each new original.
 */
#include "Managed/Game/Helpers/MaterialCopyCache.h"

#include "Managed/VelmoEngine/Material.h"

namespace Game
{
using VelmoEngine::Material;
using VelmoEngine::Object;

void MaterialCopyCache::Ctor() { pairs = NewList<MaterialCopyPair*>(); }

MaterialCopyCache* MaterialCopyCache::New()
{
    MaterialCopyCache* cache = xentra_new<MaterialCopyCache>();
    if (!cache)
        xentra_raise_out_of_memory();
    // Ctor creates the list that both lookups use without a null test, so it must run first.
    cache->Ctor();
    return cache;
}

Material* MaterialCopyCache::GetCopy(Material* original)
{
    if (!Object::op_Implicit(original))
        return nullptr;
    for (int32_t i = 0; i < pairs.Count(); ++i)
    {
        MaterialCopyPair* pair = pairs.At(i);
        // Matching both sides: GetCopy(A) makes B, and GetCopy(B) then returns B.
        if (pair->original == original || pair->copy == original)
            return pair->copy;
    }
    Material* copy = xentra_new<Material>();
    if (!copy)
        xentra_raise_out_of_memory();
    copy->CtorWithMaterial(original);
    MaterialCopyPair* pair = xentra_new<MaterialCopyPair>();
    if (!pair)
        xentra_raise_out_of_memory();
    pair->original = original;
    pair->copy = copy;
    // Added last, so a failed allocation leaves no half-filled pair.
    ListAdd(pairs, pair);
    return copy;
}

Material* MaterialCopyCache::GetOriginal(Material* copy)
{
    if (!copy)
        return nullptr;
    // Only the copy side is compared, so passing an original yields null.
    for (int32_t i = 0; i < pairs.Count(); ++i)
        if (pairs.At(i)->copy == copy)
            return pairs.At(i)->original;
    return nullptr;
}

void RegisterMaterialCopyCacheClasses(XentraImage* image)
{
    XentraClassBuilder<MaterialCopyPair, XentraObject>(image, "", "MaterialCopyPair")
        .Field("original", &MaterialCopyPair::original)
        .Field("copy", &MaterialCopyPair::copy);
    XentraClassBuilder<MaterialCopyCache, XentraObject>(image, "", "MaterialCopyCache")
        .Field("pairs", &MaterialCopyCache::pairs)
        .Constructor(&MaterialCopyCache::Ctor)
        .Method("GetCopy", &MaterialCopyCache::GetCopy)
        .Method("GetOriginal", &MaterialCopyCache::GetOriginal);
}
} // namespace Game

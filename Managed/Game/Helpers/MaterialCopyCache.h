#pragma once
// MaterialCopyCache: private copies of shared materials, one per original,
// so a behaviour can change a material's look without touching every
// renderer that shares it. Pairs are kept in the order made.

#include "Managed/Game/Framework/ListUtility.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace VelmoEngine
{
class Material;
}

namespace Game
{
class MaterialCopyPair : public XentraObject
{
public:
    VelmoEngine::Material* original = nullptr;
    VelmoEngine::Material* copy = nullptr;
};

class MaterialCopyCache : public XentraObject
{
public:
    XentraListRef<MaterialCopyPair*> pairs;

    void Ctor();
    static MaterialCopyCache* New();
    // The copy of the original, made with the material copy constructor on
    // first request. A material that is itself one of the copies is its own
    // copy (asking twice never copies a copy); null answers null.
    VelmoEngine::Material* GetCopy(VelmoEngine::Material* original);
    // The original of one of the copies; null for any other material.
    VelmoEngine::Material* GetOriginal(VelmoEngine::Material* copy);
};

void RegisterMaterialCopyCacheClasses(XentraImage* image);
} // namespace Game

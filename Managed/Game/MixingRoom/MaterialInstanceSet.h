#pragma once
// MaterialInstanceSet: private copies of shared materials, one per shared
// material, so a behaviour can recolour its renderers without tinting every
// other user of the asset. Clear destroys the copies; the set stays usable.

#include "Managed/Game/Framework/ListUtility.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace VelmoEngine
{
class Material;
}

namespace Game
{
class MaterialAction : public XentraMulticastDelegate
{
public:
    void Invoke(VelmoEngine::Material* material);
};

class MaterialInstanceEntry : public XentraObject
{
public:
    VelmoEngine::Material* shared = nullptr;
    VelmoEngine::Material* instance = nullptr;

    // Keeps the shared material and makes its copy.
    void Ctor(VelmoEngine::Material* sharedMaterial);
    // Forgets the shared material and destroys the copy at once.
    void Release();
};

class MaterialInstanceSet : public XentraObject
{
public:
    XentraListRef<MaterialInstanceEntry*> entries;

    void Ctor();
    static MaterialInstanceSet* New();
    VelmoEngine::Material* GetInstance(VelmoEngine::Material* shared);
    VelmoEngine::Material* FindOriginal(VelmoEngine::Material* instance);
    void ForEachInstance(MaterialAction* action);
    int32_t Count() { return entries.Count(); }
    VelmoEngine::Material* InstanceAt(int32_t i) { return entries.At(i)->instance; }
    void Clear();
};

void RegisterMaterialInstanceSetClasses(XentraImage* image);
} // namespace Game

#pragma once
// A settings asset that makes one object of its content type when it is
// constructed and keeps it (subclasses name the type by making it in their
// constructor through MakeContent).

#include "Managed/VelmoEngine/ScriptableObject.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace Game
{
class HolderAsset : public VelmoEngine::ScriptableObject
{
public:
    XentraObject* content = nullptr;

    template<class T>
    void MakeContent()
    {
        T* made = xentra_new<T>();
        if (!made)
            xentra_raise_out_of_memory();
        content = made;
    }
};

void RegisterHolderAssetClasses(XentraImage* image);
} // namespace Game

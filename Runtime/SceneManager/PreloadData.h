#pragma once
// What a scene's shared-assets file must bring in before the scene's own
// objects load: the assets (object references) and the names of the asset
// bundles the scene needs. The unused-asset collection never follows its
// references.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"

class PreloadData : public NamedObject
{
    DECLARE_OBJECT_CLASS(PreloadData, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    PreloadData(MemLabelId label, ObjectCreationMode mode);
    ~PreloadData() override;

    dynamic_array<PPtr<Object> > m_Assets;
    dynamic_array<core::string> m_Dependencies;
};

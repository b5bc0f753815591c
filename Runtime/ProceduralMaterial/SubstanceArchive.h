#pragma once
// The graph package asset of procedural materials. Its stored form belongs
// to the package tools; what the materials need of it is its package data.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/ProceduralMaterial/SubstanceTypes.h"

class SubstanceArchive : public NamedObject
{
    DECLARE_OBJECT_CLASS(SubstanceArchive, NamedObject)
public:
    SubstanceArchive(MemLabelId label, ObjectCreationMode mode);
    ~SubstanceArchive() override;

    // The package bytes handed to the linker.
    void SetAssembly(const void* bytes, size_t size);
    // A new reference for the caller; null once the package was discarded.
    SubstancePackageData* AcquirePackageData();
    // Drops the package data (materials that hold it keep theirs).
    void DiscardPackageData();

private:
    SubstancePackageData* m_PackageData;
};

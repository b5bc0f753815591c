/*
 * Owns one reference to a counted block of package bytes, from construction until it is discarded
 * or the archive is destroyed. Whoever acquires the block gets a reference of their own, so the
 * bytes outlive the archive for as long as they are held.
 */
#include "Runtime/ProceduralMaterial/SubstanceArchive.h"

#include <cstring>

#include "Runtime/ProceduralMaterial/ProceduralMaterial.h"

TypeRecord SubstanceArchive::s_TypeRecord = kUnregisteredProceduralType;

SubstanceArchive::SubstanceArchive(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_PackageData(VELMO_NEW(SubstancePackageData, kMemSubstance, kMemSubstance))
{
}

SubstanceArchive::~SubstanceArchive()
{
    DiscardPackageData();
}

void SubstanceArchive::SetAssembly(const void* bytes, size_t size)
{
    if (!m_PackageData)
        return;
    m_PackageData->assembly.resize_uninitialized(size);
    if (size)
        std::memcpy(m_PackageData->assembly.data(), bytes, size);
}

SubstancePackageData* SubstanceArchive::AcquirePackageData()
{
    if (m_PackageData)
        m_PackageData->Retain();
    return m_PackageData;
}

void SubstanceArchive::DiscardPackageData()
{
    if (m_PackageData)
        m_PackageData->Release();
    // Cleared so that the destructor, which comes through here too, does not release a second
    // time.
    m_PackageData = nullptr;
}

void SubstanceArchive::RegisterClass()
{
    RegisterProceduralClass(MakeTypeRegistrationDesc<SubstanceArchive>("SubstanceArchive", "", kSubstanceArchiveTestTypeID, kTypeIsSealed));
}

#pragma once
// A procedural material as the oldest files store it (class version 2): one
// size for both sides, the loading behaviour in bit 0 of the flags, no mip
// setting. Tests and the stored-form fuzz target read it into the current
// class through its type tree.

#include "Runtime/ProceduralMaterial/ProceduralTexture.h"

struct OldProceduralMaterial
{
    static const char* GetTypeString() { return "ProceduralMaterial"; }
    static bool MightContainPPtr() { return true; }
    int32_t m_MaximumSize = 10;
    dynamic_array<PPtr<ProceduralTexture>> m_Textures{kMemTempAlloc};
    uint32_t m_Flags = kSubstanceLegacyLoading | kSubstanceInputChangedAfterLoad | kSubstanceReadable;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        TRANSFER(m_MaximumSize);
        TRANSFER(m_Textures);
        transfer.Align();
        TRANSFER(m_Flags);
    }
};

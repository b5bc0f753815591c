/*
 * Looks up activity flags in the save data and sets them. SetFlag and IsFlagSet go through
 * FindRecord, which gets the module from GetModule and scans its records. The module found first
 * is kept in the object and reused by later calls.
 */
#include "Managed/Game/Helpers/FlagSaveAccess.h"

#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/SaveManager.h"
#include "Managed/Game/Helpers/SaveModules.h"

namespace Game
{
FlagSaveModule* FlagSaveAccess::GetModule()
{
    if (module)
        return module;
    // The manager is looked up only while no module is kept, so a kept module stays in use until
    // the field is cleared.
    WorldRoot* root = GameRootGet<WorldRoot>();
    if (!root || !root->saveManager)
        RaiseNullReference();
    XentraArrayRef<SaveModule*> modules = root->saveManager->modules;
    for (uint32_t i = 0; i < modules.Length(); ++i)
    {
        SaveModule* m = modules.At(static_cast<int32_t>(i));
        // The first match in list order wins, and empty slots are skipped.
        if (m && xentra_object_isinst(m, XentraClassBinding<FlagSaveModule>::klass))
            return module = static_cast<FlagSaveModule*>(m);
    }
    // A failed search is not remembered, so the next call looks again.
    return nullptr;
}

FlagRecord* FlagSaveAccess::FindRecord(int32_t id)
{
    FlagSaveModule* m = GetModule();
    // A missing module raises, unlike a missing record, which gives null.
    if (!m)
        RaiseNullReference();
    for (uint32_t i = 0; i < m->records.Length(); ++i)
    {
        FlagRecord* r = m->records.At(static_cast<int32_t>(i));
        if (r && r->id == id)
            return r;
    }
    return nullptr;
}

// Returns the changed record, or null when the id has none.
FlagRecord* FlagSaveAccess::SetFlag(int32_t id)
{
    FlagRecord* r = FindRecord(id);
    if (r)
        r->isSet = true;
    return r;
}

bool FlagSaveAccess::IsFlagSet(int32_t id)
{
    FlagRecord* r = FindRecord(id);
    return r && r->isSet;
}

void RegisterFlagSaveAccessClasses(XentraImage* image)
{
    XentraClassBuilder<FlagSaveAccess, ModularBehaviour>(image, "", "FlagSaveAccess")
        .Field("module", &FlagSaveAccess::module, kXentraFieldPrivate)
        .Method("GetModule", &FlagSaveAccess::GetModule)
        .Method("FindRecord", &FlagSaveAccess::FindRecord)
        .Method("SetFlag", &FlagSaveAccess::SetFlag)
        .Method("IsFlagSet", &FlagSaveAccess::IsFlagSet);
}
} // namespace Game

// Linking a batch of procedural materials into one linked graph: package
// pushes, shuffled outputs, built-in values, output selection and the
// matching of inputs to the linked graph. Runs on the worker thread.

#include <cmath>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ProceduralMaterial/SubstanceSystem.h"
#include "Runtime/Utilities/Word.h"

using namespace ProceduralKit;

namespace
{
// The record whose identifiers the linker renames while its package is
// pushed; valid only during a batch.
SubstanceMaterialData* s_CollisionTarget = nullptr;

void MarkBroken(std::vector<SubstanceMaterialData*>& records)
{
    for (SubstanceMaterialData* record : records)
        record->m_Flags |= kSubstanceBroken;
}

void ErrorFor(const SubstanceMaterialData& record, const char* message)
{
    ErrorStringWithInstanceID(message, record.materialId);
}

// The linker of one batch; released, and the packages' batch bookkeeping
// reset, on every way out.
struct LinkBatch
{
    std::vector<SubstanceMaterialData*>& list;
    LinkerContext* context = nullptr;
    LinkerHandle* handle = nullptr;

    explicit LinkBatch(std::vector<SubstanceMaterialData*>& records) : list(records) {}
    // The next batch gets a new linker into which nothing has been pushed, so the marks on the
    // packages must not outlive this one. The handle was made from the context and is released
    // before it.
    ~LinkBatch()
    {
        for (SubstanceMaterialData* record : list)
            if (record->package)
            {
                record->package->pushedThisBatch = false;
                record->package->pushedNames.clear();
            }
        LinkerHandleRelease(handle);
        LinkerContextRelease(context);
        s_CollisionTarget = nullptr;
    }
    // Stops at the first step that fails; the destructor then releases whatever was made. The
    // collision callback is set before the handle exists, and so before the first push can report
    // a rename.
    bool Open()
    {
        return LinkerContextInit(kLinkerInterfaceVersion, kEngineIdentifier, &context) == kOk &&
               LinkerContextSetCallback(context, kCallbackIdentifierCollision, reinterpret_cast<void*>(&SubstanceSystem::OnIdentifierCollision)) == kOk &&
               LinkerHandleInit(context, &handle) == kOk;
    }
};

// `low` and `high` are the values that 0 and 1 of the channel are mapped to. 1 and 0 invert it, so
// 0.25 becomes 0.75; equal values make it constant.
OutputComponent Component(uint32_t source, uint32_t channel, float low = 0.0f, float high = 1.0f)
{
    return OutputComponent{source, channel, low, high};
}

// Red, green, blue and alpha of one shuffled output.
uint32_t ComponentsFor(const SubstanceOutputRecord& output, uint32_t source, OutputComponent (&rgba)[4])
{
    // The result goes into `useLevels`: 1 where some range differs from 0 to 1, otherwise 0.
    switch (output.usageMode)
    {
        // Red and blue have the range 1 to 1 and so are constant whatever channel they name. Green
        // is inverted: a y of 0.25 is stored as 0.75.
        case 3: // packed normal map: x in alpha, y in green
            rgba[0] = Component(source, 1, 1.0f, 1.0f);
            rgba[1] = Component(source, 1, 1.0f, 0.0f);
            rgba[2] = Component(source, 1, 1.0f, 1.0f);
            rgba[3] = Component(source, 0, 0.0f, 1.0f);
            return 1;
        // All four channels keep their places; only green is inverted.
        case 4:
            rgba[0] = Component(source, 0, 0.0f, 1.0f);
            rgba[1] = Component(source, 1, 1.0f, 0.0f);
            rgba[2] = Component(source, 2, 0.0f, 1.0f);
            rgba[3] = Component(source, 3, 0.0f, 1.0f);
            return 1;
        default:
        {
            const uint32_t alphaLinked = SubstanceOutputRecord::LinkedHalf(output.m_AlphaSourceUID);
            // Alpha comes from another output only if one is set and it has a linked identifier;
            // otherwise it is taken from the output's own source.
            const uint32_t alphaSource = output.AlphaSource != 0 && alphaLinked != 0 ? alphaLinked : source;
            const bool inverted = output.m_AlphaSourceIsInverted;
            rgba[0] = Component(source, 0);
            rgba[1] = Component(source, 1);
            rgba[2] = Component(source, 2);
            // A grayscale source has its value in channel 0, others carry alpha in channel 3.
            rgba[3] = Component(alphaSource, output.AlphaSourceIsGrayscale ? 0 : 3, inverted ? 1.0f : 0.0f, inverted ? 0.0f : 1.0f);
            return inverted ? 1 : 0;
        }
    }
}

bool InputMatched(const SubstanceMaterialData& record, SubstanceInput& input, EngineHandle* handle)
{
    // Cleared first, so an input that is not found does not keep its index from an earlier graph.
    input.internalIndex = kSubstanceNoIndex;
    InputDescription description;
    // The number of inputs is not asked for; the scan ends when the engine has no description for
    // index n.
    for (uint32_t n = 0; HandleGetInputDesc(handle, n, &description) == kOk; ++n)
        if (description.identifier == input.currentIdentifier)
        {
            input.internalIndex = n;
            return true;
        }
    // Built-in inputs were given to the linker as constants, so the linked graph need not list
    // them. They pass without an index.
    return (record.m_Flags & kSubstanceBuiltInSizeAndSeed) && IsBuiltInSubstanceInput(input.name);
}
} // namespace

// Called by the linker while a package is being pushed. It gets no record of its own, so the
// static target set by PackSubstances says whose identifiers to change.
void SubstanceSystem::OnIdentifierCollision(LinkerHandle*, uint32_t kind, uint32_t previous, uint32_t renamed)
{
    SubstanceMaterialData* record = s_CollisionTarget;
    if (!record)
        return;
    if (kind == 0)
    {
        for (SubstanceOutputRecord& output : record->outputs)
        {
            // The package half is what gets compared and it never changes here; only the linked
            // half takes the new name. With package identifier 100 renamed to 205, the halves
            // become 100 and 205, and the output is still found by 100. An output used as an alpha
            // source is followed in the same way.
            if (SubstanceOutputRecord::PackageHalf(output.m_SubstanceTextureUID) == previous)
                output.m_SubstanceTextureUID = SubstanceOutputRecord::WithLinkedHalf(output.m_SubstanceTextureUID, renamed);
            if (SubstanceOutputRecord::PackageHalf(output.m_AlphaSourceUID) == previous)
                output.m_AlphaSourceUID = SubstanceOutputRecord::WithLinkedHalf(output.m_AlphaSourceUID, renamed);
        }
        return;
    }
    // Inputs keep the same split in two fields: `internalIdentifier` stays the package's own,
    // `currentIdentifier` follows the rename.
    for (SubstanceInput& input : record->m_Inputs)
        if (input.internalIdentifier == previous)
        {
            input.currentIdentifier = renamed;
            return;
        }
}

// Makes a new linker output for each record output, with its channels rearranged. Must run after
// the push, when the linked halves already hold any renames. An error returns at once, with the
// outputs before it already created.
uint32_t SubstanceSystem::ShuffleOutputs(LinkerHandle* linker, dynamic_array<SubstanceOutputRecord>& outputs, dynamic_array<SubstanceInput>& inputs)
{
    for (SubstanceOutputRecord& output : outputs)
    {
        // Kept before the linked half is overwritten with the new output's identifier below;
        // PackSubstances selects outputs by this one.
        output.sourceIdentifier = output.GetLinkedIdentifier();
        OutputComponent rgba[4];
        ShuffledOutputDesc desc = {};
        desc.useLevels = ComponentsFor(output, output.sourceIdentifier, rgba);
        // Alpha first for the ARGB format.
        static const int kSlots[4] = {0, 1, 2, 3};
        // Entry k is the place of channel k: red goes to 1, green to 2, blue to 3 and alpha to 0.
        static const int kAlphaFirstSlots[4] = {1, 2, 3, 0};
        const int* slots = output.engineFormat == 5 ? kAlphaFirstSlots : kSlots;
        for (int k = 0; k < 4; ++k)
            desc.components[slots[k]] = rgba[k];
        desc.pixelFormat = SubstanceEngineFormatToKitFormat(output.engineFormat);
        desc.mipmaps = output.m_Mipmaps;
        desc.reserved = 2;
        uint32_t identifier = 0;
        const uint32_t result = LinkerHandleCreateOutput(linker, desc, &identifier);
        if (result != kOk)
            return result;
        output.m_SubstanceTextureUID = SubstanceOutputRecord::WithLinkedHalf(output.m_SubstanceTextureUID, identifier);
        if (output.AlphaSource != 0)
        {
            // An input that alters the alpha source alters this output as well. If output 3 takes
            // its alpha from output 7, an input that lists 7 gets 3 added.
            const uint32_t alpha = SubstanceOutputRecord::PackageHalf(output.m_AlphaSourceUID);
            for (SubstanceInput& input : inputs)
                if (input.alteredTexturesUID.count(alpha))
                    input.alteredTexturesUID.insert(output.GetPackageIdentifier());
        }
    }
    return kOk;
}

// Links the package alone in a linker of its own, where no other package can cause a rename, and
// reads each input's identifier from the result. It relies on `internalIndex` still counting in
// the package's own order, so it must run before InputMatched overwrites the index. The record
// must have a package.
void SubstanceSystem::DiscoverIdentifiers(SubstanceMaterialData& record)
{
    LinkerContext* context = nullptr;
    LinkerHandle* handle = nullptr;
    const void* bytes = nullptr;
    size_t size = 0;
    const bool linked = LinkerContextInit(kLinkerInterfaceVersion, kEngineIdentifier, &context) == kOk &&
                        LinkerHandleInit(context, &handle) == kOk &&
                        LinkerHandlePushAssemblyMemory(handle, record.package->assembly.data(), record.package->assembly.size()) == kOk &&
                        LinkerHandleLink(handle, &bytes, &size) == kOk;
    if (!linked)
    {
        ErrorFor(record, "Failed to initialize substance linker");
        record.m_Flags |= kSubstanceBroken;
    }
    else
    {
        EngineHandle* engine = nullptr;
        if (HandleInit(m_KitContext, bytes, size, &engine) == kOk)
        {
            InputDescription description;
            for (SubstanceInput& input : record.m_Inputs)
                if (HandleGetInputDesc(engine, input.internalIndex, &description) == kOk)
                    input.internalIdentifier = description.identifier;
            // Released before the linker below, since this handle was made over the bytes the
            // linker returned.
            HandleRelease(engine);
        }
    }
    LinkerHandleRelease(handle);
    LinkerContextRelease(context);
}

// Pushes and shuffles record by record, then selects, links and opens one graph for those
// accepted, and last matches their inputs to it. A record that fails on its own is marked broken
// and left out; a failure of a shared step breaks all records accepted so far.
void SubstanceSystem::PackSubstances(std::vector<SubstanceMaterialData*>& list)
{
    if (list.empty())
        return;
    LinkBatch batch(list);
    if (!batch.Open())
    {
        ErrorString("Failed to initialize substance linker");
        MarkBroken(list);
        return;
    }
    std::vector<SubstanceMaterialData*> accepted;
    for (SubstanceMaterialData* record : list)
    {
        if (record->IsBroken() || record->m_LoadingBehavior == kSubstanceBakeAndDiscard)
            continue;
        // Must be set before the push, because the renames arrive during it.
        s_CollisionTarget = record;
        // Drops the names of an earlier batch. The push below may rename them again, so this reset
        // has to come first; the same holds for inputs and alpha sources.
        for (SubstanceOutputRecord& output : record->outputs)
            output.m_SubstanceTextureUID = SubstanceOutputRecord::WithLinkedHalf(output.m_SubstanceTextureUID, output.GetPackageIdentifier());
        if (!record->package)
        {
            // Nothing to push: a material bound without its package.
            ErrorFor(*record, "Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)");
            record->m_Flags |= kSubstanceBroken;
            continue;
        }
        // The first input stands for all: an identifier of 0 there means they have not been read
        // from the package yet.
        if (!record->m_Inputs.empty() && record->m_Inputs[0].internalIdentifier == 0)
        {
            DiscoverIdentifiers(*record);
            if (record->IsBroken())
                continue;
        }
        for (SubstanceInput& input : record->m_Inputs)
            input.currentIdentifier = input.internalIdentifier;
        for (SubstanceOutputRecord& output : record->outputs)
            output.m_AlphaSourceUID = SubstanceOutputRecord::WithLinkedHalf(output.m_AlphaSourceUID, SubstanceOutputRecord::PackageHalf(output.m_AlphaSourceUID));

        SubstancePackageData& package = *record->package;
        // One push serves materials of different prototypes in the same package, but a prototype
        // that comes up again needs a second copy of the graph. For prototypes A, B, A the package
        // is pushed for the first A, shared by B and pushed again for the second A, whose
        // identifiers the linker then renames.
        if (!package.pushedThisBatch || package.pushedNames.count(record->m_PrototypeName))
            if (LinkerHandlePushAssemblyMemory(batch.handle, package.assembly.data(), package.assembly.size()) != kOk)
            {
                ErrorFor(*record, "Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)");
                record->m_Flags |= kSubstanceBroken;
                continue;
            }
        package.pushedThisBatch = true;
        package.pushedNames.insert(record->m_PrototypeName);

        const uint32_t shuffled = ShuffleOutputs(batch.handle, record->outputs, record->m_Inputs);
        if (shuffled != kOk)
        {
            ErrorString(FormatString("Failed to pack substance (ShuffleOutputs, %d)", static_cast<int>(shuffled)).c_str());
            record->m_Flags |= kSubstanceBroken;
            continue;
        }
        if (record->m_Flags & kSubstanceBuiltInSizeAndSeed)
            for (const SubstanceInput& input : record->m_Inputs)
            {
                if (!IsBuiltInSubstanceInput(input.name))
                    continue;
                // The linker is given integers, cut toward zero: 2.9 becomes 2 and -2.9 becomes
                // -2. The renamed identifier is used, so the constant reaches this record's copy
                // of the graph.
                int32_t values[4];
                for (int i = 0; i < 4; ++i)
                    values[i] = static_cast<int32_t>(std::trunc(input.value.scalar[i]));
                if (LinkerHandleSetConstInput(batch.handle, input.currentIdentifier, values) != kOk)
                    break;
            }
        accepted.push_back(record);
    }

    // Everything is unselected first, so that outputs of records refused after their push do not
    // end up in the linked graph.
    if (!accepted.empty() && LinkerHandleSelectOutputs(batch.handle, kUnselectAll, 0) != kOk)
    {
        ErrorString("Failed to pack substances (substanceLinkerHandleSelectOutputs)");
        MarkBroken(accepted);
        return;
    }
    // Runs backwards so that an erase moves only records already handled. The break after the
    // erase matters too, since accepted[i] is then no longer this record.
    for (size_t i = accepted.size(); i-- > 0;)
        for (const SubstanceOutputRecord& output : accepted[i]->outputs)
        {
            const uint32_t result = LinkerHandleSelectOutputs(batch.handle, kSelectOne, output.sourceIdentifier);
            if (result == kOk)
                continue;
            ErrorString(FormatString("Failed to pack substance (Substance_Linker_Select_Select, %d)", static_cast<int>(result)).c_str());
            accepted[i]->m_Flags |= kSubstanceBroken;
            accepted.erase(accepted.begin() + i);
            break;
        }
    if (accepted.empty())
        return;

    SubstanceLinkedData* linked = SubstanceLinkedData::Create();
    if (!linked)
    {
        ErrorString("Could not allocate memory for Substance data (PackSubstances)");
        MarkBroken(accepted);
        return;
    }
    // Covers the failing returns below. Each record that matches stores a reference of its own, so
    // the graph lives on after this function only through them.
    SubstanceRef<SubstanceLinkedData> made(linked);
    SubstanceMaterialData& first = *accepted[0];
    // Only a batch of one gives a graph that depends on a single material, so only that can be
    // kept in the package under the prototype's name.
    const bool single = accepted.size() == 1 && (first.m_Flags & kSubstanceKeepLinkedInPackage);
    const SubstancePackageData::Saved* saved = single ? first.package->FindSaved(first.m_PrototypeName) : nullptr;
    const void* bytes = nullptr;
    size_t size = 0;
    // With a saved graph the link is skipped, but the pushes and shuffles above were still needed,
    // as they set the identifiers matched below.
    if (!saved && LinkerHandleLink(batch.handle, &bytes, &size) != kOk)
    {
        ErrorFor(first, "Failed to pack substances (substanceLinkerHandleLink)");
        MarkBroken(accepted);
        return;
    }
    // The linker is released when this function returns, while the graph stays in use. It
    // therefore works on bytes kept by the package or on a copy of its own.
    if (saved)
        linked->UseBytesOfPackage(saved->bytes, saved->size);
    else if (single && first.package->SaveLinked(first.m_PrototypeName, bytes, size))
    {
        const SubstancePackageData::Saved* kept = first.package->FindSaved(first.m_PrototypeName);
        linked->UseBytesOfPackage(kept->bytes, kept->size);
    }
    else
    {
        // Not an error: the graph is copied instead, and only the reuse by a later batch is lost.
        if (single)
            LogString(FormatString("Failed to save SBSBIN data for material %s", first.m_PrototypeName.c_str()).c_str());
        if (!linked->CopyData(bytes, size))
        {
            MarkBroken(accepted);
            return;
        }
    }

    if (HandleInit(m_KitContext, linked->data, linked->size, &linked->kitHandle) != kOk)
    {
        linked->kitHandle = nullptr;
        ErrorFor(first, "Failed to pack substances (substanceHandleInit)");
        MarkBroken(accepted);
        return;
    }
    for (SubstanceMaterialData* record : accepted)
    {
        bool matched = true;
        // The call stands to the left of `&&`, so each input gets its index set or cleared even
        // after one has failed.
        for (SubstanceInput& input : record->m_Inputs)
            matched = InputMatched(*record, input, linked->kitHandle) && matched;
        if (!matched)
        {
            ErrorFor(*record, "Failed to pack substances (SubstanceInputDesc)");
            record->m_Flags |= kSubstanceBroken;
            continue;
        }
        // The count and the flag are set together: the flag marks that this record is included in
        // `userCount`. Broken records get neither, nor the linked graph.
        linked->userCount.fetch_add(1);
        record->m_Flags |= kSubstanceCountedUser;
        record->linked = made;
    }
}

/*
 * Turns dial, lever and flag readings into material properties and target values once a frame,
 * with the beat clock calling in between to restart the progress. Attaching looks up the property
 * ids and makes the material copies, beginning joins the clock, and teardown undoes both. An
 * update advances the progress first, stops there while the gate is shut, and otherwise fills
 * leverLevels and curveOutputs before WriteMaterials reads them. Flags and targets of known
 * classes are reached by direct calls, others by reflection.
 */
#include "Managed/Game/Props/BeatMaterial.h"

#include "Managed/Game/Core/Collectibles.h"
#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/CreatureRoom/MusicAssets.h"
#include "Managed/Game/Elevator/ElevatorCar.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/MusicManager.h"
#include "Managed/Game/Helpers/CurveRange.h"
#include "Managed/Game/Helpers/LevelContent.h"
#include "Managed/Game/Helpers/LevelLink.h"
#include "Managed/Game/Props/TouchInstrument.h"
#include "Managed/Game/Shared/SmallBehaviours.h"
#include "Managed/Game/Shared/GameConstants.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/DelegateUtility.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Material;
using VelmoEngine::Mathf;
using VelmoEngine::Object;

namespace
{
namespace beat_material_local
{
int32_t PropertyId(const char* name) { return VelmoEngine::Shader::PropertyToID(xentra_string_new(name)); }
} // namespace beat_material_local

// Calls a managed method by reflection so that it fails like a direct call: a method that wasn't
// found raises the null reference, and an exception caught by the invoke is raised again here.
XentraObject* InvokeOrRaise(XentraObject* target, const XentraMethod* method, void** args)
{
    if (!method)
        RaiseNullReference();
    XentraException* raised = nullptr;
    XentraObject* result = xentra_runtime_invoke(method, target, args, &raised);
    if (raised)
        xentra_raise_exception(raised);
    return result;
}

constexpr int kMostFlagReaders = 8;
// Filled from the front and without gaps, so the first empty slot marks the end of the registered
// readers.
BeatFlagReader s_FlagReaders[kMostFlagReaders] = {};
} // namespace

void RegisterBeatFlagReader(BeatFlagReader reader)
{
    for (BeatFlagReader& slot : s_FlagReaders)
    {
        // Tested before the empty slot, so a repeated reader is found before a second entry could
        // be made. A null reader matches the first empty slot and changes nothing.
        if (slot == reader)
            return;
        if (!slot)
        {
            slot = reader;
            return;
        }
    }
    // A full table leaves the source to its reflected getter.
}

// A flag object's flag: the view state of a level's view controller, or a
// plain flag holder's.
bool BeatFlagOf(Object* source)
{
    if (!Object::op_Implicit(source))
        RaiseNullReference();
    if (xentra_object_isinst(source, XentraClassBinding<InstrumentKeyValue>::klass))
        return static_cast<InstrumentKeyValue*>(source)->get_Flag();
    if (xentra_object_isinst(source, XentraClassBinding<LevelLinkBehaviour>::klass))
        return static_cast<LevelLinkBehaviour*>(source)->GetStateFlag();
    if (xentra_object_isinst(source, XentraClassBinding<PlaceholderBehaviour>::klass))
        return static_cast<PlaceholderBehaviour*>(source)->get_Flag();
    bool flag = false;
    // The first reader that claims the source decides; flag means nothing until one returns true.
    for (BeatFlagReader reader : s_FlagReaders)
        if (reader && reader(source, &flag))
            return flag;
    // GetStateFlag wins when a class has both getters. With neither, getter stays null and
    // InvokeOrRaise raises.
    const XentraMethod* getter = FindMethodInHierarchy(source->GetClass(), "GetStateFlag", 0);
    if (!getter)
        getter = FindMethodInHierarchy(source->GetClass(), "get_Flag", 0);
    XentraObject* boxed = InvokeOrRaise(source, getter, nullptr);
    if (!boxed)
        RaiseNullReference();
    return *static_cast<bool*>(xentra_object_unbox(boxed));
}

namespace
{
bool FlagOf(Object* source) { return BeatFlagOf(source); }

void SendValue(Object* target, float value)
{
    if (!Object::op_Implicit(target))
        RaiseNullReference();
    if (xentra_object_isinst(target, XentraClassBinding<SharedParameter>::klass))
        return static_cast<SharedParameter*>(target)->SetValue(value);
    // A value type is passed to the invoke by address, so the entry points at the local float.
    void* args[1] = {&value};
    InvokeOrRaise(target, FindMethodInHierarchy(target->GetClass(), "SetValue", 1), args);
}

template<class T>
XentraArrayRef<T> RequiredArray(XentraArrayRef<T> array)
{
    if (!array)
        RaiseNullReference();
    return array;
}

// A null source skips the type test and goes to DialSourceValue like every other class.
float SourceValue(VelmoEngine::Component* source)
{
    if (source && xentra_object_isinst(source, XentraClassBinding<InstrumentKeyValue>::klass))
        return static_cast<InstrumentKeyValue*>(source)->GetDialValue();
    return DialSourceValue(source);
}

float ValueOf(XentraArrayRef<VelmoEngine::Component*> sources, int32_t i) { return SourceValue(RequiredArray(sources).At(i)); }
} // namespace

// Doesn't compare with the former state: each call passes the flag to each element, and the module
// calls it on every frame the gate is open. An empty array only records isOn, a missing one
// raises.
void MachinePart::SetOn(bool on)
{
    isOn = on;
    if (!elements)
        RaiseNullReference();
    for (uint32_t i = 0; i < elements.Length(); ++i)
        Required(elements.At(static_cast<int32_t>(i)))->SetActive(on);
}

void BeatMaterialModule::Ctor()
{
    progressRate = 0.8f;
    // One level for each lever, and three curve families times four inputs for the outputs.
    // StepLevers, EvaluateResponses and WriteMaterials index by these sizes.
    leverLevels = NewArray<float>(3);
    curveOutputs = NewArray<float>(12);
}

void BeatMaterialModule::OnAttachHook()
{
    CacheOwnerComponent();
    // Outside play mode only the owner is cached, so materialInstances stays null there and
    // ReleaseInstances has to accept that.
    if (!VelmoEngine::Application::get_isPlaying())
        return;
    WorldRoot* root = GameRootGet<WorldRoot>();
    if (!root)
        RaiseNullReference();
    gateSource = Required(root->levelContent)->viewController;
    progressId = beat_material_local::PropertyId(Names::kBeatProgressProperty);
    levelId = beat_material_local::PropertyId(Names::kBeatLevelProperty);
    responseAId = beat_material_local::PropertyId(Names::kBeatResponseAProperty);
    responseBId = beat_material_local::PropertyId(Names::kBeatResponseBProperty);
    responseCId = beat_material_local::PropertyId(Names::kBeatResponseCProperty);
    materialInstances = NewArray<Material*>(4);
    for (int32_t i = 0; i < 4; ++i)
    {
        Material* copy = xentra_new<Material>();
        if (!copy)
            xentra_raise_out_of_memory();
        // The properties are written to copies, which leaves the assigned source materials as they
        // are.
        copy->CtorWithMaterial(RequiredArray(sourceMaterials).At(i));
        materialInstances.At(i) = copy;
        // Material 0 has no lever: its level is set to 1 here and WriteMaterials leaves it alone.
        // The other three start at 0, like leverLevels.
        copy->SetFloatID(levelId, i == 0 ? 1.0f : 0.0f);
    }
}

void BeatMaterialModule::JoinClock(Creature::MusicTrack* source)
{
    // Made once and kept, because LeaveClock needs it to find this module's entry in the callback.
    if (!beatHandler)
        beatHandler = EventCallbackDelegate::Create(this, "OnBeat");
    MusicEventTrack* clock = Required(Required(source)->beatClock);
    // Combining yields a new delegate, which must be stored back. Each join needs its own leave:
    // two entries would make OnBeat count every beat twice.
    clock->callback = static_cast<EventCallbackDelegate*>(xentra_delegate_combine(clock->callback, beatHandler));
}

void BeatMaterialModule::LeaveClock(Creature::MusicTrack* source)
{
    // Without a handler this module has never joined a clock, so the source isn't looked at and
    // may be null.
    if (!beatHandler)
        return;
    MusicEventTrack* clock = Required(Required(source)->beatClock);
    clock->callback = static_cast<EventCallbackDelegate*>(VelmoEngineInternal::RemoveLastOccurrence(clock->callback, beatHandler));
}

void BeatMaterialModule::OnBeginHook()
{
    OwnerComponentModule<MachinePart>::OnBeginHook();
    JoinClock(beatSource);
    // Read once here, so that CheckPairs can return at once for a collectible that was found
    // earlier.
    collectibleFound = CollectibleIsFound(kCollectible);
}

// The copies are this module's own: a visit that left them would leave four
// materials behind for every visit.
void BeatMaterialModule::ReleaseInstances()
{
    if (!materialInstances)
        return;
    for (uint32_t i = 0; i < materialInstances.Length(); ++i)
    {
        // A reference to the array's slot: clearing it below empties the array entry, and a second
        // release finds nothing to destroy.
        Material*& copy = materialInstances.At(static_cast<int32_t>(i));
        if (Object::op_Implicit(copy))
            Object::Destroy(copy);
        copy = nullptr;
    }
}

void BeatMaterialModule::OnTeardownHook()
{
    OwnerComponentModule<MachinePart>::OnTeardownHook();
    // The track or its clock may already be gone at teardown. LeaveClock would raise then, and the
    // copies would not be released.
    if (Object::op_Implicit(beatSource) && Object::op_Implicit(beatSource->beatClock))
        LeaveClock(beatSource);
    ReleaseInstances();
}

void BeatMaterialModule::SetBeatSource(Creature::MusicTrack* source)
{
    // Leaves the old clock while beatSource still names it; after the assignment the entry there
    // could no longer be reached. The new source must have a clock, as JoinClock requires one.
    LeaveClock(beatSource);
    beatSource = source;
    JoinClock(beatSource);
}

// Called by the clock through beatHandler. The progress restarts on beats 2, 4, 6 and so on, and
// runs on through the odd ones.
void BeatMaterialModule::OnBeat()
{
    beatCount += 1;
    if (beatCount % 2 == 0)
        progress = 0.0f;
}

// At dt = 0.1 a level of 0.5 rises to 0.55 while pulled and falls to 0.4 once let go. The rise
// slows as it nears 1, while the fall is even and takes one second from 1 to 0. A lever value of
// exactly kPulled counts as let go.
float BeatMaterialModule::StepLeverLevel(float level, float leverValue, float dt)
{
    if (leverValue > kPulled)
        return Mathf::Lerp(level, 1.0f, dt);
    if (level > 0.0f)
        return Mathf::Max(level - dt, 0.0f);
    return level;
}

void BeatMaterialModule::StepLevers(float dt)
{
    for (int32_t k = 0; k < 3; ++k)
        leverLevels.At(k) = StepLeverLevel(leverLevels.At(k), ValueOf(levers, k), dt);
}

void BeatMaterialModule::EvaluateResponses(const float in[4])
{
    // A row for each family and a column for each input; inputs 2 and 3 share a curve. The result
    // for family f and input k lands at f * 4 + k, so the B curve of input 2 fills entry 6.
    VelmoEngine::AnimationCurve* const families[3][4] = {{curveA1, curveA2, curveA34, curveA34},
                                                         {curveB1, curveB2, curveB34, curveB34},
                                                         {curveC1, curveC2, curveC34, curveC34}};
    for (int32_t f = 0; f < 3; ++f)
        for (int32_t k = 0; k < 4; ++k)
            curveOutputs.At(f * 4 + k) = CurveEvaluate(Required(families[f][k]), in[k]);
}

void BeatMaterialModule::CheckPairs(const float in[4])
{
    if (collectibleFound)
        return;
    // Both inputs of a pair must be up in the same frame, but the flags stay set, so the two pairs
    // can be turned up one after the other.
    if (in[0] > kPulled && in[1] > kPulled)
        pairAFlag = true;
    if (in[2] > kPulled && in[3] > kPulled)
        pairBFlag = true;
    if (pairAFlag && pairBFlag)
    {
        CollectibleMarkFound(kCollectible);
        collectibleFound = true;
    }
}

void BeatMaterialModule::WriteMaterials()
{
    // Material 2, for example, takes leverLevels 1 and curveOutputs 2, 6 and 10.
    for (int32_t k = 0; k < 4; ++k)
    {
        Material* m = Required(RequiredArray(materialInstances).At(k));
        m->SetFloatID(progressId, progress);
        if (k > 0)
            m->SetFloatID(levelId, leverLevels.At(k - 1));
        m->SetFloatID(responseAId, curveOutputs.At(k));
        m->SetFloatID(responseBId, curveOutputs.At(4 + k));
        m->SetFloatID(responseCId, curveOutputs.At(8 + k));
    }
}

void BeatMaterialModule::DriveTargets(const float in[4], float dt)
{
    // Closes dt * 8 of the gap in a frame, 16 percent at dt = 0.02, so the first target follows
    // the curve without jumps. Inputs of 0.4 and 0.8 read the curve at 0.6.
    smoothedMix = Mathf::Lerp(smoothedMix, CurveEvaluate(Required(mixCurve), (in[2] + in[3]) * 0.5f), dt * 8.0f);
    SendValue(RequiredArray(valueTargets).At(0), smoothedMix);
    SendValue(valueTargets.At(1), CurveEvaluate(Required(secondTargetCurve), in[1]));
}

void BeatMaterialModule::OnUpdateHook()
{
    const float dt = VelmoEngine::Time::get_deltaTime();
    speedFactor = SourceValue(speedSource);
    const float tempo = Required(Required(beatSource)->beatClock)->tempo;
    // At tempo 120 and a speed factor of 1 the default rate of 0.8 fills the progress in 1.25
    // seconds, at tempo 60 in 2.5. It then waits at 1 for OnBeat to restart it.
    progress = Mathf::Clamp01(progress + speedFactor * progressRate * (dt * tempo / 120.0f));
    // Behind a shut gate the progress still moves, but levers, materials, targets and the part
    // keep their last state.
    if (!FlagOf(gateSource))
        return;
    Required(component)->SetOn(FlagOf(playingSource));
    StepLevers(dt);
    // Read once, so that the responses, the pair check and the targets work from the same values
    // within a frame.
    const float in[4] = {ValueOf(inputs, 0), ValueOf(inputs, 1), ValueOf(inputs, 2), ValueOf(inputs, 3)};
    EvaluateResponses(in);
    CheckPairs(in);
    WriteMaterials();
    DriveTargets(in, dt);
}

void RegisterBeatMaterialClasses(XentraImage* image)
{
    using M = BeatMaterialModule;
    // The hooks are registered as virtual methods, since they override those of the module's base.
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<MachinePart, VelmoEngine::MonoBehaviour>(image, "", "MachinePart")
        .Constructor(&MachinePart::Ctor)
        .Field("elements", &MachinePart::elements)
        .Field("isOn", &MachinePart::isOn, runtime)
        .Method("SetOn", &MachinePart::SetOn);
    // The generic base is registered between the part it is built on and the module that derives
    // from it. OnBeat must keep its registered name below, because JoinClock creates the delegate
    // from that string.
    OwnerComponentModule<MachinePart>::RegisterClass(image, "OwnerComponentModule`1<MachinePart>");
    XentraClassBuilder<M, OwnerComponentModule<MachinePart> >(image, "", "BeatMaterialModule", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Constructor(&M::Ctor)
        .Field("gateSource", &M::gateSource, runtime)
        .Field("beatSource", &M::beatSource)
        .Field("speedSource", &M::speedSource)
        .Field("sourceMaterials", &M::sourceMaterials)
        .Field("inputs", &M::inputs)
        .Field("playingSource", &M::playingSource)
        .Field("levers", &M::levers)
        .Field("progressRate", &M::progressRate)
        .Field("curveA1", &M::curveA1)
        .Field("curveA2", &M::curveA2)
        .Field("curveA34", &M::curveA34)
        .Field("curveB1", &M::curveB1)
        .Field("curveB2", &M::curveB2)
        .Field("curveB34", &M::curveB34)
        .Field("curveC1", &M::curveC1)
        .Field("curveC2", &M::curveC2)
        .Field("curveC34", &M::curveC34)
        .Field("mixCurve", &M::mixCurve)
        .Field("secondTargetCurve", &M::secondTargetCurve)
        .Field("valueTargets", &M::valueTargets)
        .Field("materialInstances", &M::materialInstances, runtime)
        .Field("progressId", &M::progressId, runtime)
        .Field("levelId", &M::levelId, runtime)
        .Field("responseAId", &M::responseAId, runtime)
        .Field("responseBId", &M::responseBId, runtime)
        .Field("responseCId", &M::responseCId, runtime)
        .Field("leverLevels", &M::leverLevels, runtime)
        .Field("curveOutputs", &M::curveOutputs, runtime)
        .Field("smoothedMix", &M::smoothedMix, runtime)
        .Field("beatCount", &M::beatCount, runtime)
        .Field("progress", &M::progress, runtime)
        .Field("speedFactor", &M::speedFactor, runtime)
        .Field("collectibleFound", &M::collectibleFound, runtime)
        .Field("pairAFlag", &M::pairAFlag, runtime)
        .Field("pairBFlag", &M::pairBFlag, runtime)
        .Field("beatHandler", &M::beatHandler, runtime)
        .Method("OnAttachHook", &M::OnAttachHook, slot)
        .Method("OnBeginHook", &M::OnBeginHook, slot)
        .Method("OnTeardownHook", &M::OnTeardownHook, slot)
        .Method("OnUpdateHook", &M::OnUpdateHook, slot)
        .Method("SetBeatSource", &M::SetBeatSource)
        .Method("OnBeat", &M::OnBeat)
        .Method("SpeedFactor", &M::SpeedFactor);
}
} // namespace Game

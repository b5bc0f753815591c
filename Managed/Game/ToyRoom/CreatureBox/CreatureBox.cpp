/*
 * Keeps the list of slimes that sit in the box and passes changes and touches on to the box's
 * listener modules. Init creates the modules, begin looks up the room's mechanism and slime
 * manager and collects the listeners, and the deferred start puts the initial slimes in through
 * Add. Slimes come in through Add and go out through RemoveAt, which Remove and TakeFirst both
 * use, so listeners hear of each change after the list has it. Every update compares the
 * mechanism's stop with its reference stop to set touchEnabled. Registration at the end describes
 * these classes to the managed runtime, parents before children.
 */
#include "Managed/Game/ToyRoom/CreatureBox/CreatureBox.h"

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/Game/Helpers/LevelLink.h"
#include "Managed/Game/ToyRoom/CreatureBox/BoxAnimator.h"
#include "Managed/Game/ToyRoom/CreatureBox/BoxAttention.h"
#include "Managed/Game/ToyRoom/CreatureBox/BoxFollowers.h"
#include "Managed/Game/ToyRoom/CreatureBox/BoxModules.h"
#include "Managed/Game/ToyRoom/CreatureBox/BoxRig.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeManager.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeMonster.h"
#include "Managed/Game/ToyRoom/ToyRoomContent.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Object;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

// ---- the module base ---------------------------------------------------------------------

void CreatureModule::OnAttachHook()
{
    // The base attach goes first, then the owner is cached in component, which Box() hands out. An
    // override in a derived module has to call this one before it uses Box().
    OwnerComponentModule<CreatureBox>::OnAttachHook();
    CacheOwnerComponent();
}

CreatureBox* CreatureModule::Box() { return Required(component); }

// ---- the box -----------------------------------------------------------------------------

void CreatureBox::OnInitHook()
{
    // The base init runs before the slots are filled, and OnBeginHook later reads the finished
    // module list. A new module has to be created here to be found there.
    MarkerBehaviour::OnInitHook();
    // The slots' own order of creation (the look-and-reach module last: it
    // reads the others as it begins).
    GetOrAddModule(touchModule);
    GetOrAddModule(attentionModule);
    GetOrAddModule(grabModule);
    GetOrAddModule(materialModule);
    GetOrAddModule(gazeModule);
    GetOrAddModule(stretchHandlesModule);
    GetOrAddModule(followersModule);
    GetOrAddModule(animatorModule);
    // In the header this slot is declared fifth; the call order here, not the declaration order,
    // decides when the module is created.
    GetOrAddModule(lookReachModule);
}

// Has to run before any Add, Remove or Notify call: it makes both lists and finds the slime
// manager that Add and ApplyPresetToAll use. Both lists start empty, so running it again would
// forget the slimes already inside.
void CreatureBox::OnBeginHook()
{
    MarkerBehaviour::OnBeginHook();
    ToyRoomContent* room = Required(ToyRoomView());
    levelLink = room->Mechanism();
    slimeManager = room->slimeManager;
    contents = NewList<SlimeMonster*>();
    listeners = NewList<CreatureModule*>();
    for (int32_t i = 0; i < modules.Count(); ++i)
    {
        // The managed type decides who listens. CreatureModule does not derive from
        // ICreatureBoxListener in C++, so a dynamic C++ cast would find nothing. The static cast
        // holds only while every class that implements the interface is a CreatureModule.
        BehaviourModule* m = modules.At(i);
        if (m && xentra_object_isinst(m, XentraClassBinding<ICreatureBoxListener>::klass))
            ListAdd(listeners, static_cast<CreatureModule*>(m));
    }
}

// The initial slimes wait for this hook because Add walks the listeners and may need the slime
// manager, both set in OnBeginHook. A missing array raises a null reference; an empty one adds
// nothing, and Add skips empty entries.
void CreatureBox::OnDeferredStartHook()
{
    MarkerBehaviour::OnDeferredStartHook();
    if (!initialCreatures)
        RaiseNullReference();
    for (uint32_t i = 0; i < initialCreatures.Length(); ++i)
        Add(initialCreatures.Data()[i]);
}

void CreatureBox::OnUpdateHook()
{
    MarkerBehaviour::OnUpdateHook();
    UpdateTouchGate();
}

// Polled each update, so touchEnabled follows the mechanism with no event needed. With reference
// stop 0, index 0 gives false and index 2 gives true. Before the first update the flag is false,
// its initial value.
void CreatureBox::UpdateTouchGate()
{
    LevelLinkBehaviour* link = Required(levelLink);
    const int32_t current = link->GetCurrentIndex();
    touchEnabled = current != link->GetReferenceIndex();
}

// The slime joins the list before anything else happens, so a listener that asks Contains or Count
// from OnCreatureAdded already finds it there. Stowing comes before activation and placement.
void CreatureBox::Add(SlimeMonster* slime)
{
    if (!Object::op_Implicit(slime))
        return;
    ListAdd(contents, slime);
    slime->Stow();
    slime->get_gameObject()->SetActive(true);
    // One draw after the other: the operands of * are evaluated in no fixed
    // order, and each compiler would draw them in its own.
    const Vector3 direction = RandomDirection();
    // Only x and y of the offset are used, and the slime takes the box's own depth. For a box at
    // (3, 1, 5), direction (0.6, 0.8, 0) and distance 1.5, the offset is (0.9, 1.2) and the slime
    // lands at (3.9, 2.2, 5).
    const Vector3 offset = direction * VelmoEngine::Random::Range(1.0f, 2.0f);
    const Vector3 box = Transform::Of(this)->get_position();
    slime->PlaceAt(true, Vector3{box.x + offset.x, box.y + offset.y, box.z});
    // An addPresetId of 0 means slimes keep their kind on entering, and the slime manager is then
    // not needed here.
    for (int32_t i = 0; i < listeners.Count(); ++i)
    {
        // Asked once per listener, just before each is told (as the room's
        // morphs expect; a pending morph is simply asked again).
        if (addPresetId != 0)
            Required(slimeManager)->MorphSlime(slime, addPresetId, -1.0f);
        listeners.At(i)->OnCreatureAdded(slime);
    }
}

// Finds the slime by engine equality and leaves the work to RemoveAt. It stops at the first match,
// since the indices behind it have shifted by then. A slime that is not in the box is ignored and
// no listener is told.
void CreatureBox::Remove(SlimeMonster* slime)
{
    if (!Object::op_Implicit(slime))
        return;
    for (int32_t i = 0; i < contents.Count(); ++i)
        if (Object::op_Equality(contents.At(i), slime))
        {
            RemoveAt(i);
            return;
        }
}

// The slime is read before its entry goes, because afterwards the index names its successor.
// Listeners are told once it has left the list, so Count no longer includes it. The index must be
// valid. Nothing here undoes the stowing and placement done by Add; that is left to whoever takes
// the slime out.
void CreatureBox::RemoveAt(int32_t index)
{
    SlimeMonster* slime = contents.At(index);
    ListRemoveAt(contents, index);
    for (int32_t i = 0; i < listeners.Count(); ++i)
        listeners.At(i)->OnCreatureRemoved(slime);
}

bool CreatureBox::HasAny() { return Required(contents.Get())->size > 0; }

// First in, first out: Add appends and this takes index 0, so after adding A, B and C the calls
// return A, B, C and then null. Listeners have heard of the removal before the caller gets the
// slime.
SlimeMonster* CreatureBox::TakeFirst()
{
    if (!HasAny())
        return nullptr;
    SlimeMonster* first = contents.At(0);
    RemoveAt(0);
    return first;
}

// Each slime draws its own third argument between 0.5 and 1, so the calls differ from slime to
// slime. Unlike addPresetId in Add, a kindNumber of 0 is not treated as "none" here but is passed
// on like any other.
void CreatureBox::ApplyPresetToAll(int32_t kindNumber)
{
    SlimeManager* manager = Required(slimeManager);
    for (int32_t i = 0; i < contents.Count(); ++i)
        manager->MorphSlime(contents.At(i), kindNumber, VelmoEngine::Random::Range(0.5f, 1.0f));
}

// The three Notify methods do not look at touchEnabled. A touch that began while the gate was open
// can therefore still deliver its moves and its end after the gate has closed. They need the
// listener list from OnBeginHook.
void CreatureBox::NotifyTouchBegan(TouchRecord* touch)
{
    Required(listeners.Get());
    for (int32_t i = 0; i < listeners.Count(); ++i)
        listeners.At(i)->OnTouchBegan(touch);
}

void CreatureBox::NotifyTouchMoved(TouchRecord* touch)
{
    Required(listeners.Get());
    for (int32_t i = 0; i < listeners.Count(); ++i)
        listeners.At(i)->OnTouchMoved(touch);
}

void CreatureBox::NotifyTouchEnded(TouchRecord* touch)
{
    Required(listeners.Get());
    for (int32_t i = 0; i < listeners.Count(); ++i)
        listeners.At(i)->OnTouchEnded(touch);
}

// Uses the same engine equality as Remove, so the two agree on which slime is inside.
// LevelSnapshot relies on this to leave boxed slimes out of a capture.
bool CreatureBox::Contains(SlimeMonster* slime)
{
    Required(contents.Get());
    for (int32_t i = 0; i < contents.Count(); ++i)
        if (Object::op_Equality(contents.At(i), slime))
            return true;
    return false;
}

int32_t CreatureBox::Count() { return Required(contents.Get())->size; }

// ---- registration ----------------------------------------------------------------------------

void RegisterCreatureBoxClasses(XentraImage* image)
{
    // Fields marked with state are private and not serialized: they are filled at run time by the
    // hooks above. The module slots, initialCreatures and addPresetId are registered without it.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t abstractSlot = slot | kXentraMethodAbstract;
    const uint32_t serializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<ICreatureBoxListener, XentraObject> listener(image, "", "ICreatureBoxListener",
                                                                    kXentraTypeAttrPublic | kXentraTypeAttrInterface | kXentraTypeAttrAbstract);
    // The C++ interface has no methods of its own, so these empty lambdas only supply the
    // signatures. Names and parameters have to stay in step with CreatureModule's virtual slots
    // registered below, through which the calls run.
    listener.InstanceMethod("OnCreatureAdded", +[](ICreatureBoxListener*, SlimeMonster*) {}, abstractSlot)
        .InstanceMethod("OnCreatureRemoved", +[](ICreatureBoxListener*, SlimeMonster*) {}, abstractSlot)
        .InstanceMethod("OnTouchBegan", +[](ICreatureBoxListener*, TouchRecord*) {}, abstractSlot)
        .InstanceMethod("OnTouchMoved", +[](ICreatureBoxListener*, TouchRecord*) {}, abstractSlot)
        .InstanceMethod("OnTouchEnded", +[](ICreatureBoxListener*, TouchRecord*) {}, abstractSlot);
    // The modules name the box and the box its modules: the box stands
    // first, its fields follow the modules.
    XentraClassBuilder<CreatureBox, MarkerBehaviour>(image, "", "CreatureBox");
    // The closed generic base is registered before CreatureModule, which names it as parent, and
    // CreatureModule in turn before the module classes that derive from it.
    OwnerComponentModule<CreatureBox>::RegisterClass(image, "OwnerComponentModule`1<CreatureBox>");
    using M = CreatureModule;
    XentraClassBuilder<M, OwnerComponentModule<CreatureBox>>(image, "", "CreatureModule", serializable)
        .Method("OnAttachHook", &M::OnAttachHook, slot)
        .Method("OnTapped", &M::OnTapped, slot)
        .Method("OnCreatureAdded", &M::OnCreatureAdded, slot)
        .Method("OnCreatureRemoved", &M::OnCreatureRemoved, slot)
        .Method("OnTouchBegan", &M::OnTouchBegan, slot)
        .Method("OnTouchMoved", &M::OnTouchMoved, slot)
        .Method("OnTouchEnded", &M::OnTouchEnded, slot)
        .Method("Box", &M::Box);
    RegisterBoxModuleClasses(image);
    RegisterBoxAttentionClasses(image);
    RegisterBoxFollowerClasses(image);
    RegisterBoxRigClasses(image);
    ToyRoom::RegisterBoxAnimatorClasses(image);
    using B = CreatureBox;
    // Reopens the class created above through its binding instead of creating it again. By now the
    // module classes that the slot fields refer to are registered.
    XentraClassBuilder<B, MarkerBehaviour>(XentraClassBinding<B>::klass)
        .Field("levelLink", &B::levelLink, state)
        .Field("slimeManager", &B::slimeManager, state)
        .Field("contents", &B::contents, state)
        .Field("listeners", &B::listeners, state)
        .Field("touchModule", &B::touchModule)
        .Field("attentionModule", &B::attentionModule)
        .Field("materialModule", &B::materialModule)
        .Field("grabModule", &B::grabModule)
        .Field("lookReachModule", &B::lookReachModule)
        .Field("gazeModule", &B::gazeModule)
        .Field("stretchHandlesModule", &B::stretchHandlesModule)
        .Field("followersModule", &B::followersModule)
        .Field("animatorModule", &B::animatorModule)
        .Field("initialCreatures", &B::initialCreatures)
        .Field("touchEnabled", &B::touchEnabled, state)
        .Field("addPresetId", &B::addPresetId)
        .Method("OnInitHook", &B::OnInitHook, slot)
        .Method("OnBeginHook", &B::OnBeginHook, slot)
        .Method("OnDeferredStartHook", &B::OnDeferredStartHook, slot)
        .Method("OnUpdateHook", &B::OnUpdateHook, slot)
        .Method("Add", &B::Add)
        .Method("Remove", &B::Remove)
        .Method("RemoveAt", &B::RemoveAt)
        .Method("HasAny", &B::HasAny)
        .Method("TakeFirst", &B::TakeFirst)
        .Method("ApplyPresetToAll", &B::ApplyPresetToAll)
        .Method("NotifyTouchBegan", &B::NotifyTouchBegan)
        .Method("NotifyTouchMoved", &B::NotifyTouchMoved)
        .Method("NotifyTouchEnded", &B::NotifyTouchEnded)
        .Method("Contains", &B::Contains)
        .Method("Count", &B::Count);
}
} // namespace Game

/*
 * Holds a game object's list of type index and component pairs in step with each component's link
 * back, and runs activation, messages, loading repairs and serialization over that list. Edits of
 * the list are followed by ComponentsChanged, which empties the lookup cache and advances a global
 * counter; changes of links or active flags step the behaviour call generation. Activation walks
 * down the hierarchy through hooks, deactivates components on the way but only queues those to be
 * woken, and wakes them after the walk. After a load, Transfer has filled the list,
 * CheckConsistency repairs it, and AwakeAfterLoad confirms the links and enters the object in the
 * active lists.
 */
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/BehaviourCallGeneration.h"

#include <atomic>
#include <cstring>

#include "Runtime/BaseClasses/LocalList.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/Word.h"

TypeRecord EditorExtension::s_TypeRecord;
TypeRecord GameObject::s_TypeRecord;
namespace Velmo
{
TypeRecord Component::s_TypeRecord;
}

namespace
{
// Null before InitializeClass and after CleanupClass; UpdateActiveGONode then leaves every game
// object unlisted.
ActiveGameObjectLists* s_ActiveGameObjectLists = nullptr;
// Both records are looked up together. Only a null s_TransformType makes TransformType() search
// again, so the two must be set and cleared as a pair.
const TypeRecord* s_TransformType = nullptr;
const TypeRecord* s_RectTransformType = nullptr;

// The counted name given last on the main thread, with its label. The next
// game object given the same text under the same label shares it: objects
// made in a run mostly carry one name (a spawner's "Bullet", scripts' "New
// Game Object", clones' "(Clone)" names), and then hold one block between
// them instead of a copy each. Made and freed with the class.
struct RecentName
{
    SharedNameString name;
    // Compared along with the text: an equal name under another label gets a block of its own, so
    // a block is not held by an object of a different label.
    MemLabelId label;
};
// Touched by SetName on the main thread only, which is why it needs no lock. While it is null,
// names are simply copied.
RecentName* s_RecentName = nullptr;

// An unknown index gives an empty text rather than null, because the result goes straight into a
// %s of the error messages.
const char* ClassNameOfTypeIndex(uint32_t typeIndex)
{
    const TypeRecord* type = GetTypeFromRuntimeTypeIndex(typeIndex);
    return type ? type->className : "";
}

// The transform classes live with the hierarchy; they are found by name once
// the classes have type indices (normally by GameObject's init callback).
const TypeRecord* TransformType()
{
    // Without type indices the lookup is not tried at all. A failed lookup leaves the pointer
    // null, so the next call tries again.
    if (!s_TransformType && GetRuntimeTypes().count != 0)
    {
        s_TransformType = FindTypeByName("Transform");
        s_RectTransformType = FindTypeByName("RectTransform");
    }
    return s_TransformType;
}

// Classes derived from Transform count too. Answers false as long as the Transform class cannot be
// found.
bool IsTransformTypeIndex(uint32_t typeIndex)
{
    const TypeRecord* transform = TransformType();
    return transform && transform->IsBaseOfTypeIndex(typeIndex);
}

// An empty list is a head that points at itself, so insertion and removal have no null neighbours
// to handle. The null owner tells the head apart from the nodes of game objects.
void InitSentinel(ActiveGameObjectNode& head)
{
    head.next = &head;
    head.previous = &head;
    head.owner = nullptr;
}
}

// ---------------------------------------------------------------------------
// Active lists

void ActiveGameObjectNode::Unlink()
{
    // A null next means the node is in no list, so a second Unlink does nothing. Callers rely on
    // this and unlink without asking first.
    if (!next)
        return;
    next->previous = previous;
    previous->next = next;
    next = nullptr;
    previous = nullptr;
}

// Puts the node at the front and takes it out of its former list first, so it is in one list at
// most. With head and A linked, inserting B gives head, B, A.
void ActiveGameObjectNode::InsertAfter(ActiveGameObjectNode& head)
{
    Unlink();
    next = head.next;
    previous = &head;
    // Has to come before head.next is overwritten, since it reaches the former first node through
    // it.
    head.next->previous = this;
    head.next = this;
}

ActiveGameObjectLists* GetActiveGameObjectLists()
{
    return s_ActiveGameObjectLists;
}

void GameObject::InitializeClass()
{
    // A second run must keep the existing lists, because the nodes of living game objects are
    // linked into them.
    if (!s_ActiveGameObjectLists)
    {
        s_ActiveGameObjectLists = VELMO_NEW(ActiveGameObjectLists, kMemBaseObject);
        InitSentinel(s_ActiveGameObjectLists->tagged);
        InitSentinel(s_ActiveGameObjectLists->untagged);
    }
    if (!s_RecentName)
        s_RecentName = VELMO_NEW(RecentName, kMemBaseObject);
    s_TransformType = FindTypeByName("Transform");
    s_RectTransformType = FindTypeByName("RectTransform");
}

void GameObject::CleanupClass()
{
    if (s_ActiveGameObjectLists)
    {
        // Members keep no pointer into freed memory.
        ActiveGameObjectNode* heads[2] = { &s_ActiveGameObjectLists->tagged, &s_ActiveGameObjectLists->untagged };
        // Each Unlink moves head->next on, so the loop ends once the head points at itself again.
        // A later Unlink from a game object's destructor finds a null next and leaves the freed
        // heads alone.
        for (ActiveGameObjectNode* head : heads)
            while (head->next != head)
                head->next->Unlink();
        VELMO_DELETE(s_ActiveGameObjectLists, kMemBaseObject);
        s_ActiveGameObjectLists = nullptr;
    }
    VELMO_DELETE(s_RecentName, kMemBaseObject);
    s_RecentName = nullptr;
    s_TransformType = nullptr;
    s_RectTransformType = nullptr;
}

void RegisterGameObjectClasses()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<EditorExtension>("EditorExtension", "", 18, kTypeIsAbstract));
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<Velmo::Component>("Component", "Velmo", 2, 0));
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<GameObject>("GameObject", "", 1, 0);
    // Replaces the default factory, so game objects produced through their type get the built-in
    // room for pairs. One constructed directly starts with an ordinary empty array.
    desc.init.factory = &GameObject::ProduceWithComponentRoom;
    desc.initCallback = &GameObject::InitializeClass;
    desc.cleanupCallback = &GameObject::CleanupClass;
    GetTypeRegistry().RegisterType(desc);
}

void EditorExtension::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<EditorExtension>("EditorExtension", "", 18, kTypeIsAbstract));
}

// Registers all three classes of the group, not just this one.
void GameObject::RegisterClass()
{
    RegisterGameObjectClasses();
}

// The type index is kept beside the pointer so that lookups by type can walk the list without
// touching the components. A null component gets the invalid index.
ComponentPair MakeComponentPair(Velmo::Component* component)
{
    if (!component)
        return ComponentPair{ kInvalidTypeIndex, nullptr };
    return ComponentPair{ component->GetRuntimeTypeIndex(), component };
}

// ---------------------------------------------------------------------------
// Component

namespace Velmo
{
void Component::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<Component>("Component", "Velmo", 2, 0));
}

Component::Component(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode), m_GameObject(nullptr), m_WatchesGameObject(false)
{
}

void Component::SetGameObjectInternal(GameObject* gameObject)
{
    // The watch goes first, while m_GameObject still names the game object that holds the
    // callback. After the assignment the callback would be looked for on the wrong object and stay
    // behind.
    UnwatchGameObject();
    m_GameObject = gameObject;
    StepBehaviourCallGeneration();
}

// Covers a component that names a game object which does not list it. Listed components are
// detached by GameObject::CleanupBeforeDestroy; an unlisted one is missed by that walk and would
// keep its link past the destruction, so it asks for the destroy event instead.
void Component::WatchGameObject()
{
    if (m_WatchesGameObject || !m_GameObject || m_GameObject->GetComponentIndex(this) >= 0)
        return;
    // Event nodes are only added on the main thread; a link read elsewhere
    // is confirmed or cleared when its game object integrates it.
    if (!CurrentThreadIsMainThread())
        return;
    m_GameObject->AddEventCallback(&Component::GameObjectWillBeDestroyed, this);
    // Asks the game object whether the callback really is there, so the flag is true only when
    // there is something to remove.
    m_WatchesGameObject = m_GameObject->HasEventCallback(&Component::GameObjectWillBeDestroyed, this);
}

void Component::UnwatchGameObject()
{
    if (!m_WatchesGameObject)
        return;
    m_WatchesGameObject = false;
    // The link may no longer lead to an object; then there is no callback list to remove from and
    // clearing the flag is enough.
    if (m_GameObject)
        m_GameObject->RemoveEventCallback(&Component::GameObjectWillBeDestroyed, this);
}

void Component::GameObjectWillBeDestroyed(void* userData, Object* object, int event)
{
    if (event != kWillDestroyEvent)
        return;
    Component* component = static_cast<Component*>(userData);
    // The component may meanwhile be linked to another game object, and that link must survive the
    // destruction of this one.
    if (component->m_GameObject.Get() != object)
        return;
    // The game object releases its event nodes itself.
    component->m_WatchesGameObject = false;
    component->m_GameObject = nullptr;
    StepBehaviourCallGeneration();
}

Component::~Component()
{
    // An object deleted without the destruction steps still drops its watch.
    UnwatchGameObject();
}

// A component has no name of its own: it answers with its game object's name, or with its class
// name when it has none.
const char* Component::GetName() const
{
    if (m_GameObject)
        return m_GameObject->GetName();
    return GetType()->className;
}

// Renames the game object, which changes the name seen through all its other components as well.
// Without a game object the call has no effect.
void Component::SetName(const char* name)
{
    if (m_GameObject)
        m_GameObject->SetName(name);
}

// Only warns, naming the class; the requested state is dropped.
void Component::SetEnabled(bool)
{
    core::string message = FormatString("Component of class '%s' does not support SetEnabled calls. Do not call SetEnabled on this class.", GetType()->className);
    WarningString(message.c_str());
}

// 0 stands for no game object, the same value CollectReferences reports for an empty link.
int32_t Component::GetGameObjectInstanceID() const
{
    return m_GameObject ? m_GameObject->GetInstanceID() : 0;
}

bool Component::IsActive() const
{
    return m_GameObject && m_GameObject->IsActive();
}

// Repairs a one-sided link: the component names a game object whose list lacks it. A component
// without a link, or one that is listed, needs nothing.
void Component::CheckConsistency()
{
    if (!m_GameObject || m_GameObject->GetComponentIndex(this) >= 0)
        return;
    core::string message = FormatString("CheckConsistency: GameObject does not reference component %s. Fixing.", GetType()->className);
    ErrorStringWithInstanceID(message.c_str(), m_GameObject->GetInstanceID());
    // A game object holds one transform: the one it lists (its own check has
    // already put it first, adding one when none was listed). A second,
    // unlisted transform is detached instead, and lives on as a transform
    // without a game object.
    if (IsTransformTypeIndex(GetRuntimeTypeIndex()) && m_GameObject->QueryTransform())
    {
        core::string refused = FormatString("CheckConsistency: GameObject already has a Transform; detached the unlisted %s from it.", GetType()->className);
        ErrorStringWithInstanceID(refused.c_str(), m_GameObject->GetInstanceID());
        // Clears the link and leaves the game object's list alone, since this component was not in
        // it.
        SetGameObjectInternal(nullptr);
        return;
    }
    // Integrated as AddComponentInternal does, but not woken: the checks run
    // on freshly loaded objects that the loader wakes right after them, and
    // a wake-up now would build on links not yet repaired (a transform's
    // hierarchy from its unchecked father and children).
    GameObject* owner = m_GameObject;
    // The pair must be in the list before IntegrateComponent runs, because that rebuilds the
    // message mask from the list and would otherwise miss this component's messages.
    owner->m_Component.push_back(MakeComponentPair(this));
    owner->ComponentsChanged();
    owner->IntegrateComponent(this);
}

// A component destroyed while attached leaves its game object's list, so
// that no pair points at freed memory.
void Component::CleanupBeforeDestroy()
{
    // Needs m_GameObject to be still set, so it comes before the link is cleared.
    UnwatchGameObject();
    if (!m_GameObject)
        return;
    GameObject* owner = m_GameObject;
    const int index = owner->GetComponentIndex(this);
    // An index of -1 is normal for a component that was linked but not listed; then only the link
    // has to go.
    if (index >= 0)
    {
        owner->ErasePairAt(static_cast<size_t>(index));
        // Without this the game object would go on announcing messages that only the departed
        // component supported.
        owner->UpdateSupportedMessages();
    }
    m_GameObject = nullptr;
    StepBehaviourCallGeneration();
}

void Component::CollectReferences(GenerateIDFunctor& collector) const
{
    collector.MapInstanceID(GetGameObjectInstanceID(), kNoTransferFlags);
}

// Goes to all components of the game object that have a callback for the message, not just to this
// one. Without a game object the message is dropped.
void Component::SendMessageAny(const MessageIdentifier& message, MessageData& data)
{
    if (m_GameObject)
        m_GameObject->SendMessageAny(message, data);
}
}

// ---------------------------------------------------------------------------
// GameObject

GameObject::GameObject(MemLabelId label, ObjectCreationMode mode)
    : EditorExtension(label, mode),
      m_Component(label),
      m_LookupCache(nullptr),
      m_Layer(0),
      m_Tag(0),
      m_IsActive(false),
      m_IsActiveCached(-1),
      m_ActivationState(0),
      m_SupportedMessages(0),
      m_ActiveGONode{ nullptr, nullptr, this }
{
}

// Allocates the game object and room for kComponentRoom pairs as one block. Answers null when the
// allocation fails.
Object* GameObject::ProduceWithComponentRoom(MemLabelId label, ObjectCreationMode mode)
{
    // The room follows the record in the same block, so the first
    // components cost no block of their own.
    static_assert(sizeof(GameObject) % alignof(ComponentPair) == 0, "the room follows the record");
    const size_t size = sizeof(GameObject) + kComponentRoom * sizeof(ComponentPair);
    // The alignment is at least 16, and larger only if GameObject itself asks for more.
    void* p = AllocateWithLabel(size, alignof(GameObject) > 16 ? alignof(GameObject) : 16, label, kAllocateOptionNone, "", __LINE__);
    if (!p)
        return nullptr;
    GameObject* go = new (p) GameObject(label, mode);
    ComponentPair* room = reinterpret_cast<ComponentPair*>(static_cast<char*>(p) + sizeof(GameObject));
    // The array only borrows the room: it lies inside the game object's block and must not be
    // freed or reallocated by itself.
    go->m_Component.use_borrowed_buffer(room, kComponentRoom);
    return go;
}

// The later pairs move down one place. Loops that erase at their current index therefore must not
// advance it, or they would skip a pair.
void GameObject::ErasePairAt(size_t index)
{
    m_Component.erase(m_Component.begin() + index);
    ComponentsChanged();
}

GameObject::~GameObject()
{
    // Repeats the unlinking of CleanupBeforeDestroy for an object deleted without that step, so
    // its neighbours do not point at freed memory.
    m_ActiveGONode.Unlink();
    VELMO_DELETE(m_LookupCache, kMemBaseObject);
}

// Made at the first request, so game objects that are not searched pay nothing for it.
// ComponentsChanged empties the cache but keeps its memory.
ComponentLookupCache& GameObject::GetComponentLookupCache() const
{
    if (!m_LookupCache)
        m_LookupCache = VELMO_NEW(ComponentLookupCache, kMemBaseObject);
    return *m_LookupCache;
}

namespace
{
// Loading threads build game objects too, hence atomic.
std::atomic<uint64_t> s_ComponentsChangedCount{0};
} // namespace

// Tells that some game object's list changed, not which one. The relaxed order means that seeing a
// new count gives no guarantee about seeing the list's new contents from another thread.
uint64_t GameObject::GetComponentsChangedCount() { return s_ComponentsChangedCount.load(std::memory_order_relaxed); }

// Must follow each edit of m_Component, including pairs overwritten in place; otherwise the lookup
// cache could still answer with a component that is gone.
void GameObject::ComponentsChanged()
{
    s_ComponentsChangedCount.fetch_add(1, std::memory_order_relaxed);
    if (m_LookupCache)
        m_LookupCache->Clear();
}

// Components that outlive their game object are detached from it. The
// emptied array's memory goes with the game object's destructor, which the
// batch-delete thread runs for destroyed hierarchies.
void GameObject::CleanupBeforeDestroy()
{
    m_ActiveGONode.Unlink();
    // A listed component whose link leads to another game object is left as it is. Detaching
    // changes only the component's side, so the walk stays valid until the list is cleared after
    // it.
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].component && m_Component[i].component->GetGameObjectPtr() == this)
            m_Component[i].component->SetGameObjectInternal(nullptr);
    m_Component.clear();
    ComponentsChanged();
}

// Covers the layer and the tag only; name, active flag and components stay as they are.
void GameObject::Reset()
{
    m_Layer = 0;
    m_Tag = 0;
}

// Null counts as an empty name. If "Bullet" is set on two game objects in a row under one label,
// the first call makes the block and remembers it, and the second finds the same text and shares
// it.
void GameObject::SetName(const char* name)
{
    if (!name)
        name = "";
    const MemLabelId label = GetMemoryLabel();
    // Other threads get null here and make their own copy, because the remembered name is not
    // guarded.
    RecentName* recent = CurrentThreadIsMainThread() ? s_RecentName : nullptr;
    if (recent && recent->label.identifier == label.identifier && strcmp(recent->name.c_str(), name) == 0 &&
        !recent->name.IsCommonString())
    {
        m_Name.Assign(recent->name);
        return;
    }
    m_Name.Assign(name, label);
    // A common name does not replace the remembered one. After "Bullet", a common name and
    // "Bullet" again, the third call still shares the first block.
    if (recent && !m_Name.IsCommonString())
    {
        recent->name.Assign(m_Name);
        recent->label = label;
    }
}

size_t GameObject::GetRuntimeMemorySize() const
{
    // Counts the array's capacity, not its size. A common name adds nothing, while "Bullet" adds 6
    // + 9 = 15 bytes; a name shared by several game objects is counted in full for each.
    return m_Component.capacity() * sizeof(ComponentPair) + (m_Name.IsCommonString() ? 0 : strlen(m_Name.c_str()) + 9);
}

// Overwrites the flags of the listed components too. Ones added later receive theirs in
// IntegrateComponent.
void GameObject::SetHideFlags(int flags)
{
    Object::SetHideFlags(flags);
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].component)
            m_Component[i].component->SetHideFlags(flags);
}

// Compares pointers, so a null argument finds the first entry whose component is null. Answers -1
// when there is no match.
int GameObject::GetComponentIndex(const Velmo::Component* component) const
{
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].component == component)
            return static_cast<int>(i);
    return -1;
}

// Matches derived classes as well; the first match in list order wins. A null type, as for a class
// that is not registered, finds nothing.
Velmo::Component* GameObject::QueryComponentByType(const TypeRecord* type) const
{
    if (!type)
        return nullptr;
    for (const ComponentPair& pair : m_Component)
        if (type->IsBaseOfTypeIndex(pair.typeIndex))
            return pair.component;
    return nullptr;
}

// Accepts the very class only: a derived component that QueryComponentByType would return is
// passed over here.
Velmo::Component* GameObject::QueryComponentExactType(const TypeRecord* type) const
{
    if (!type)
        return nullptr;
    for (const ComponentPair& pair : m_Component)
        if (pair.typeIndex == type->runtimeTypeIndex)
            return pair.component;
    return nullptr;
}

// The walk usually ends at the first pair: a consistent list holds its
// transform there.
Velmo::Component* GameObject::QueryTransform() const
{
    return QueryComponentByType(TransformType());
}

// Works out the activity in the hierarchy and stores it in m_IsActiveCached, where -1 means
// unknown, 0 inactive and 1 active. Persistent objects are not active, whatever their own flag
// says.
bool GameObject::ComputeIsActive() const
{
    bool result = m_IsActive && !IsPersistent();
    m_IsActiveCached = result ? 1 : 0;
    Velmo::Component* transform = QueryTransform();
    ITransformHierarchyHooks* hierarchy = GetTransformHierarchyHooks();
    if (!transform || !hierarchy)
        return result;
    GameObject* parent = hierarchy->GetParentGameObject(*transform);
    if (!parent)
        return result;
    if (!result)
        return false;
    // Reached only when the own flag allows activity, so the parent decides. With the own flag
    // true and an inactive parent, the cache goes from 1 to 0 and the answer is false.
    result = parent->IsActive();
    m_IsActiveCached = result ? 1 : 0;
    return result;
}

// -1 means no scene can be told: the object has no transform, or no hierarchy hooks are installed.
int64_t GameObject::GetSceneHandle() const
{
    Velmo::Component* transform = QueryTransform();
    ITransformHierarchyHooks* hierarchy = GetTransformHierarchyHooks();
    return transform && hierarchy ? hierarchy->GetSceneHandle(*transform) : -1;
}

// Links the component, gives it the hide flags and rebuilds the message mask, without waking it.
// The pair must already be in the list.
void GameObject::IntegrateComponent(Velmo::Component* component)
{
    component->SetGameObjectInternal(this);
    component->SetHideFlags(GetHideFlagsForComponents());
    UpdateSupportedMessages();
}

void GameObject::AddComponentInternal(Velmo::Component* component)
{
    IntegrateComponent(component);
    // Comes last, so the component wakes with its link, flags and the mask in place. Only a
    // component on an active game object gets the activating mode.
    component->AwakeAfterLoad(IsActive() ? kActivateAwakeFromLoad : kDefaultAwakeFromLoad);
}

void GameObject::AddComponent(Velmo::Component* component)
{
    if (!component)
        return;
    m_Component.push_back(MakeComponentPair(component));
    ComponentsChanged();
    AddComponentInternal(component);
}

// As AddComponent, but the pair takes the first place, where a consistent list holds its
// transform.
void GameObject::AddComponentAtFront(Velmo::Component* component)
{
    if (!component)
        return;
    m_Component.insert(m_Component.begin(), MakeComponentPair(component));
    ComponentsChanged();
    AddComponentInternal(component);
}

// Sets only the pair and the link. Hide flags, message mask and wake-up are left out; the mask is
// rebuilt in AwakeAfterLoad.
void GameObject::AttachComponentWhileLoading(Velmo::Component* component)
{
    if (!component)
        return;
    m_Component.push_back(MakeComponentPair(component));
    ComponentsChanged();
    component->SetGameObjectInternal(this);
}

// Takes the component off the game object without destroying it. The pair and the link are gone
// before the message is sent, so handlers find the list without it and the component itself is not
// among the receivers.
void GameObject::RemoveComponentAtIndex(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_Component.size())
    {
        ErrorStringWithInstanceID("RemoveComponentAtIndex: the index is out of range.", GetInstanceID());
        return;
    }
    Velmo::Component* component = m_Component[index].component;
    ErasePairAt(static_cast<size_t>(index));
    if (component)
    {
        component->SetGameObjectInternal(nullptr);
        // A handler may destroy this game object: nothing is left to update.
        const int32_t id = GetInstanceID();
        // The watch must exist before the message is sent, and the id is read before it too:
        // afterwards this object may be freed and could not be asked.
        const ObjectDestructionWatch watch;
        MessageData data(Velmo::Component::GetTypeStatic(), reinterpret_cast<intptr_t>(component));
        SendMessageAny(kDidRemoveComponent, data);
        if (!watch.IsAlive(id, this))
            return;
    }
    UpdateSupportedMessages();
}

// Gives the old transform's place to the new one and destroys the old. Does nothing if either is
// missing or both are the same.
void GameObject::ReplaceTransform(Velmo::Component* newTransform)
{
    Velmo::Component* old = QueryTransform();
    if (!newTransform || !old || old == newTransform)
        return;
    // The hierarchy is handed over first, while the old transform is still attached to this game
    // object.
    if (ITransformHierarchyHooks* hierarchy = GetTransformHierarchyHooks())
        hierarchy->ReplaceTransform(*old, *newTransform);
    // A new transform that is listed already loses that pair first, or it would end up in the list
    // twice. The old one's index is looked up after the erase, as it may have moved: [new, old, X]
    // becomes [old, X], then [new, X].
    const int newIndex = GetComponentIndex(newTransform);
    if (newIndex >= 0)
        ErasePairAt(static_cast<size_t>(newIndex));
    const int at = GetComponentIndex(old);
    if (at >= 0)
        m_Component[at] = MakeComponentPair(newTransform);
    else
        m_Component.insert(m_Component.begin(), MakeComponentPair(newTransform));
    ComponentsChanged();
    // Unlinked before it is destroyed, so its cleanup finds no game object and does not search
    // this list.
    old->SetGameObjectInternal(nullptr);
    AddComponentInternal(newTransform);
    DestroyObject(old);
}

void GameObject::SetLayer(int layer)
{
    // The cast lets one comparison catch both ends: -1 turns into 4294967295, which is above 31.
    if (static_cast<uint32_t>(layer) > 31)
    {
        ErrorStringWithInstanceID("A game object can only be in one layer. The layer needs to be in the range [0...31]", GetInstanceID());
        return;
    }
    m_Layer = static_cast<uint32_t>(layer);
    MessageData data;
    // Sent even when the layer is the same as before.
    SendMessageAny(kLayersChanged, data);
}

void GameObject::SetActive(bool active)
{
    if (active)
        Activate();
    else
        Deactivate(0);
}

void GameObject::Activate()
{
    // Asks for the activity in the hierarchy, not for the own flag. Below an inactive parent the
    // call goes on: the own flag becomes true, the walk finds the object still inactive, and its
    // components are woken only once the parent is activated.
    if (IsActive())
        return;
    if (m_ActivationState & kBeingDestroyed)
    {
        ErrorStringWithInstanceID("GameObjects can not be made active when they are being destroyed.", GetInstanceID());
        return;
    }
    // A component's Deactivate may activate a game object its walk is still
    // deactivating: the walk refuses it, and the own flag keeps the walk's
    // value instead of claiming an activity the object does not have.
    if (RefuseWhileActivating())
        return;
    // Set before the walk, which derives the new activity from this flag.
    m_IsActive = true;
    StepBehaviourCallGeneration();
    ActivateAwakeRecursively(0);
}

void GameObject::Deactivate(int deactivateOperation)
{
    // The own flag is what the managed update tests read, whether or not
    // the object was active in its hierarchy.
    if (IsActive())
    {
        m_IsActive = false;
        StepBehaviourCallGeneration();
        ActivateAwakeRecursively(deactivateOperation);
    }
    else
    {
        // The components are already inactive, so no walk is needed. The cached 0 stays right,
        // since a false own flag gives 0 too.
        m_IsActive = false;
        StepBehaviourCallGeneration();
    }
}

void GameObject::RefreshActivation()
{
    // With an unknown cache the walk would take the object as changed and queue its components
    // although no activity had been worked out yet. That case is left to the next reading of the
    // activity.
    if (m_IsActiveCached != -1)
        ActivateAwakeRecursively(0);
}

// Works in two phases: the walk first settles the state of the whole subtree and collects the
// components, and only then are they woken. An awake call therefore does not meet a half-activated
// hierarchy.
void GameObject::ActivateAwakeRecursively(int deactivateOperation)
{
    // A lone game object's components fit the queue's room on the stack.
    LocalList<Object*, 8> queueList;
    dynamic_array<Object*>& queue = queueList;
    ActivateRecursively(deactivateOperation, queue);
    // A deactivation, or an activation of game objects without components,
    // wakes nothing.
    if (queue.empty())
        return;
    IPersistentManagerHooks* pm = GetPersistentManagerHooks();
    if (pm)
    {
        pm->AwakeObjectQueue(queue.data(), static_cast<int>(queue.size()), kActivateAwakeFromLoad);
        return;
    }
    // Without a loader the queue is woken here. An awake call may destroy
    // objects queued after it, so each registered one is found again by its
    // id before its call.
    LocalList<int32_t, 8> idList;
    dynamic_array<int32_t>& ids = idList;
    // All ids are taken before the first awake call, while every pointer of the queue is still
    // good.
    for (size_t i = 0; i < queue.size(); ++i)
        ids.push_back(queue[i]->GetInstanceID());
    // An object without an id cannot be looked up and is used through its pointer. A registered
    // one that was destroyed in the meantime gives null and is passed over.
    for (size_t i = 0; i < queue.size(); ++i)
        if (Object* object = ids[i] != 0 ? DereferenceInstanceID(ids[i]) : queue[i])
            object->AwakeAfterLoad(kActivateAwakeFromLoad);
}

bool GameObject::RefuseWhileActivating() const
{
    // kBeingDestroyed is not among the tested marks, so a game object being destroyed can still be
    // walked and deactivated.
    if (!(m_ActivationState & (kActivating | kActivatingComponents | kDeactivating | kDeactivatingComponents)))
        return false;
    ErrorStringWithInstanceID("GameObject is already being activated or deactivated.", GetInstanceID());
    return true;
}

// Recomputes the activity of this object and its subtree. Components that become inactive are
// deactivated at once, those that become active are appended to awakeQueue for the caller to wake.
void GameObject::ActivateRecursively(int deactivateOperation, dynamic_array<Object*>& awakeQueue)
{
    if (RefuseWhileActivating())
        return;
    bool changed;
    bool active;
    if (m_IsActiveCached == -1)
    {
        // The activity was unknown, so there is no old value to compare with and the object counts
        // as changed.
        active = IsActive();
        changed = true;
    }
    else
    {
        const bool old = m_IsActiveCached != 0;
        // Dropped so that IsActive works from the current flags. With a cached 1 and an own flag
        // just cleared, the new value is 0 and the object counts as changed.
        m_IsActiveCached = -1;
        StepBehaviourCallGeneration();
        active = IsActive();
        changed = old != active;
    }
    // A game object being destroyed stays marked so through an activation
    // walk (an OnDestroy that deactivates an ancestor walks down to it): the
    // mark is what refuses its second destruction.
    const int destroying = m_ActivationState & kBeingDestroyed;
    m_ActivationState = destroying | (active ? kActivating : kDeactivating);

    Velmo::Component* transform = QueryTransform();
    ITransformHierarchyHooks* hierarchy = GetTransformHierarchyHooks();
    if (transform && hierarchy)
    {
        // Comes after this object's new activity is known, because the children derive theirs from
        // it. They are walked before the own components, so the queue holds a child's components
        // ahead of its parent's. Children are visited even when this object did not change.
        const int count = hierarchy->GetChildCount(*transform);
        for (int i = 0; i < count; ++i)
            if (GameObject* child = hierarchy->GetChildGameObject(*transform, i))
                child->ActivateRecursively(deactivateOperation, awakeQueue);
    }

    if (changed)
    {
        // Tells the component phase from the walk over the children; RefuseWhileActivating turns
        // away a nested walk in either.
        m_ActivationState = destroying | (active ? kActivatingComponents : kDeactivatingComponents);
        // Walks by index and reads the size each time, since a component's Deactivate may change
        // the list.
        for (size_t i = 0; i < m_Component.size(); ++i)
        {
            Velmo::Component* component = m_Component[i].component;
            if (!component)
                continue;
            if (active)
            {
                // Confirms the link and drops a watch the component may still have on this game
                // object.
                component->SetGameObjectInternal(this);
                awakeQueue.push_back(component);
            }
            else
            {
                component->Deactivate(deactivateOperation);
            }
        }
        if (active)
            UpdateActiveGONode();
        else
            m_ActiveGONode.Unlink();
    }
    // Back to idle, with only the destruction mark kept.
    m_ActivationState = destroying;
}

// Files the game object by its current tag: tag 0 goes to the untagged list, any other to the
// tagged one, and an inactive object to neither. Changing m_Tag alone does not move the node.
void GameObject::UpdateActiveGONode()
{
    m_ActiveGONode.Unlink();
    if (!s_ActiveGameObjectLists || !IsActive())
        return;
    m_ActiveGONode.InsertAfter(m_Tag != 0 ? s_ActiveGameObjectLists->tagged : s_ActiveGameObjectLists->untagged);
}

// Completes the game object itself after loading; it links the components but does not wake them.
void GameObject::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    if (mode == kDidLoadFromDisk)
    {
        // The loaded active flag, or a loaded parent, may contradict a value worked out earlier.
        m_IsActiveCached = -1;
        StepBehaviourCallGeneration();
    }
    // The listed components' links are confirmed: they no longer need to
    // watch this game object.
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (Velmo::Component* component = m_Component[i].component)
            if (component->GetGameObjectPtr() == this)
                component->SetGameObjectInternal(this);
    UpdateSupportedMessages();
    UpdateActiveGONode();
}

void GameObject::WillDestroyGameObject()
{
    // From here on Activate refuses the object and UpdateSupportedMessages keeps the mask at 0.
    // Set before the components are told, so it already holds during their calls.
    m_ActivationState = kBeingDestroyed;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].component)
            m_Component[i].component->WillBeDestroyed();
}

// Copies the plain fields only; the clone's components are not set here. The name shares the
// source's block instead of being copied.
void GameObject::CopyFieldsForClone(const GameObject& source, GameObject& clone)
{
    clone.m_Layer = source.m_Layer;
    clone.m_Tag = source.m_Tag;
    clone.m_IsActive = source.m_IsActive;
    // The source's cached activity is not taken over, because the clone may have another parent.
    clone.m_IsActiveCached = -1;
    StepBehaviourCallGeneration();
    clone.m_Name.Assign(source.m_Name);
}

// Joins the message bits of all components, for example 1 and 4 to 5, and tells the components
// only when the result differs from before.
void GameObject::UpdateSupportedMessages()
{
    const int old = m_SupportedMessages;
    m_SupportedMessages = 0;
    // During destruction the mask stays 0 and the components are not notified of it.
    if (m_ActivationState & kBeingDestroyed)
        return;
    int mask = 0;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].component)
            mask |= m_Component[i].component->GetSupportedMessages();
    m_SupportedMessages = mask;
    if (mask == old)
        return;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].component)
            m_Component[i].component->SupportedMessagesChanged(mask);
}

// An empty entry is reported as id 0.
void GameObject::CollectReferences(GenerateIDFunctor& collector) const
{
    for (const ComponentPair& pair : m_Component)
        collector.MapInstanceID(pair.component ? pair.component->GetInstanceID() : 0, kNoTransferFlags);
}

void GameObject::SendMessageAny(const MessageIdentifier& message, MessageData& data)
{
    // Only warns: the message is still delivered.
    if (GetDisallowedCallMask() & kDisallowSendMessage)
        WarningStringWithInstanceID("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate", GetInstanceID());
    MessageHandler* handler = GetMessageHandlerPtr();
    // A negative index marks a message that no handler table entry can answer to.
    if (!handler || message.messageIndex < 0)
        return;
    // A callback may destroy this game object (a script's DestroyImmediate):
    // the walk ends there.
    const int32_t id = GetInstanceID();
    const ObjectDestructionWatch watch;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        // Copied, because a callback may add or remove components and thereby move or overwrite
        // the entry. The size is read anew in each round for the same reason.
        const ComponentPair pair = m_Component[i];
        if (pair.component && handler->HasMessageCallback(pair.typeIndex, message.messageIndex))
        {
            handler->HandleMessage(pair.component, pair.typeIndex, message.messageIndex, data);
            if (!watch.IsAlive(id, this))
                return;
        }
    }
}

// Asks about each component itself, where SendMessageAny only tests its class for a callback.
// Stops at the first one that would take the message.
bool GameObject::WillHandleMessage(const MessageIdentifier& message)
{
    MessageHandler* handler = GetMessageHandlerPtr();
    if (!handler || message.messageIndex < 0)
        return false;
    for (const ComponentPair& pair : m_Component)
        if (pair.component && handler->WillHandleMessage(pair.component, pair.typeIndex, message.messageIndex))
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Consistency after loading

void GameObject::CheckConsistency()
{
    // The order of the steps matters: duplicates go first, then null entries, so that steps 3 and
    // 4 work on real components and the transform check can trust the type indices.
    const int id = GetInstanceID();
    // 1. Duplicate entries.
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        for (size_t j = i + 1; j < m_Component.size();)
        {
            // Null entries share id 0 and so count as duplicates of each other; at most one is
            // left for step 2. The first entry of a group stays: [A, B, A] becomes [A, B].
            const int32_t a = m_Component[i].component ? m_Component[i].component->GetInstanceID() : 0;
            const int32_t b = m_Component[j].component ? m_Component[j].component->GetInstanceID() : 0;
            if (a == b)
            {
                core::string message = FormatString("Object %s (named '%s') has multiple entries of the same %s component. Removing it!",
                    "GameObject", GetName(), ClassNameOfTypeIndex(m_Component[i].typeIndex));
                ErrorStringWithInstanceID(message.c_str(), id);
                ErasePairAt(j);
            }
            else
            {
                ++j;
            }
        }
    }
    // 2. Components that can neither be found nor loaded; an entry whose
    //    component could not be produced is null (id 0) and goes here too.
    for (size_t i = 0; i < m_Component.size();)
    {
        Velmo::Component* c = m_Component[i].component;
        if (!c || !IsInstanceIDLoadedOrLoadable(c->GetInstanceID()))
        {
            ErrorStringWithInstanceID("Component could not be loaded when loading game object. Cleaning up!", id);
            ErasePairAt(i);
        }
        else
        {
            ++i;
        }
    }
    // 3. Type indices from the components themselves.
    for (ComponentPair& pair : m_Component)
        pair = MakeComponentPair(pair.component);
    // The loop above wrote the pairs in place, past the helpers that clear the lookup cache.
    ComponentsChanged();
    // 4. Back links.
    for (size_t i = 0; i < m_Component.size();)
    {
        Velmo::Component* c = m_Component[i].component;
        if (c && c->GetGameObjectPtr() == this)
        {
            ++i;
            continue;
        }
        // An empty link is repaired instead of the entry being removed. The index stays, and the
        // second look then finds the link correct and moves on.
        if (c && !c->GetGameObjectPtr())
        {
            c->SetGameObjectInternal(this);
            core::string message = FormatString("Component (%s) has a broken GameObject reference. Fixing!", c->GetType()->className);
            ErrorStringWithInstanceID(message.c_str(), id);
            continue; // checked again
        }
        // What is left is a component linked to another game object. It keeps that link and only
        // loses its entry here.
        core::string message = FormatString("Failed to load component (%s)! Removing it!",
            c ? c->GetType()->className : ClassNameOfTypeIndex(m_Component[i].typeIndex));
        ErrorStringWithInstanceID(message.c_str(), id);
        if (c)
            c->SetHideFlags(61);
        ErasePairAt(i);
    }
    // 5. Exactly one transform, at the front.
    if (!EnsureUniqueTransform())
    {
        // In this case nothing was merged: EnsureUniqueTransform stops at the second transform and
        // leaves the list as it is.
        if (IsPersistent())
            ErrorStringWithInstanceID("Prefab has multiple Transform components! Removing them automatically would not be safe.", id);
        else
            ErrorStringWithInstanceID("GameObject has multiple Transform components! Merged into single one.", id);
    }
}

void GameObject::MoveTransformPairToFront(Velmo::Component* transform)
{
    const int index = GetComponentIndex(transform);
    // Covers both the transform already in front (0) and one that is not listed (-1).
    if (index <= 0)
        return;
    // Copied before the erase, which overwrites or drops the entry.
    const ComponentPair pair = m_Component[index];
    ErasePairAt(static_cast<size_t>(index));
    m_Component.insert(m_Component.begin(), pair);
    ComponentsChanged();
}

// Answers false if more than one transform was listed, whether they were merged or, in a
// persistent object, left alone. A missing transform that had to be added does not count as a
// failure.
bool GameObject::EnsureUniqueTransform()
{
    ITransformHierarchyHooks* hierarchy = GetTransformHierarchyHooks();
    Velmo::Component* kept = nullptr;
    int found = 0;
    bool mergedDifferentClasses = false;
    for (size_t i = 0; i < m_Component.size();)
    {
        const ComponentPair pair = m_Component[i];
        if (!pair.component || !IsTransformTypeIndex(pair.typeIndex))
        {
            ++i;
            continue;
        }
        ++found;
        if (!kept)
        {
            kept = pair.component;
            ++i;
            continue;
        }
        if (IsPersistent())
            return false; // nothing is merged in asset files
        Velmo::Component* other = pair.component;
        // A transform of the kept one's class, or any further one after two classes were merged,
        // is folded into the kept one. For a Transform T1, a RectTransform R and a Transform T2, R
        // replaces T1 and T2 is then folded into R.
        if (other->GetRuntimeTypeIndex() == kept->GetRuntimeTypeIndex() || mergedDifferentClasses)
        {
            // The children move over before the transform is destroyed, so they are not left under
            // it.
            if (hierarchy)
                hierarchy->MoveChildren(*other, *kept, false);
            ErasePairAt(i);
            // The pair and the link are both gone before the destruction, so the cleanup of the
            // component does not come back to edit this list during the walk.
            other->SetGameObjectInternal(nullptr);
            DestroyObject(other);
            continue;
        }
        mergedDifferentClasses = true;
        // Without a registered RectTransform class the kept one counts as a plain transform.
        const bool keptIsRect = s_RectTransformType && kept->GetRuntimeTypeIndex() == s_RectTransformType->runtimeTypeIndex;
        if (keptIsRect)
        {
            if (hierarchy)
                hierarchy->MoveChildren(*other, *kept, true);
            ErasePairAt(i);
            other->SetGameObjectInternal(nullptr);
            DestroyObject(other);
            continue;
        }
        // The other one (of another class) replaces the kept plain transform.
        if (hierarchy)
            hierarchy->MoveChildren(*kept, *other, true);
        Velmo::Component* old = kept;
        kept = other;
        const int oldIndex = GetComponentIndex(old);
        ErasePairAt(static_cast<size_t>(oldIndex));
        old->SetGameObjectInternal(nullptr);
        DestroyObject(old);
        // The erase moved the entries behind it, so the walk goes on from the kept one's new
        // place: for [T, X, R] with R replacing T at index 2, the list becomes [X, R], R is at 1
        // and i is 2.
        i = static_cast<size_t>(GetComponentIndex(kept)) + 1;
    }

    if (!kept)
    {
        ErrorStringWithInstanceID("Transform component could not be found on game object. Adding one!", GetInstanceID());
        // The function that adds a component may not be installed. The game object then stays
        // without a transform, and the answer is still true.
        AddComponentByClassFunction add = GetAddComponentByClassFunction();
        if (add && TransformType())
            kept = add(*this, TransformType());
        if (!kept)
            return true;
    }
    MoveTransformPairToFront(kept);
    return found <= 1;
}

// ---------------------------------------------------------------------------
// Transfer

namespace
{
// The component entry of data stored with class version 4 or older.
struct OldComponentPair
{
    // Read only to keep to the stored layout. The type index is taken from the component itself in
    // MakeComponentPair.
    SInt32 first = 0;
    DirectPPtr<Velmo::Component> second;

    DECLARE_SERIALIZE(pair)
    static constexpr size_t GetMinimumSerializedSize() { return sizeof(SInt32) + MinimumSerializedSize<DirectPPtr<Velmo::Component> >(); }
};

template<class TransferFunction>
void OldComponentPair::Transfer(TransferFunction& transfer)
{
    TRANSFER(first);
    TRANSFER(second);
}

// Shared by the component list and by the link back, so both sides of the connection are stored
// with the same flags.
const TransferMetaFlags kComponentLinkFlags = kHideInEditorMask | kStrongPPtrMask;
}

// Only the reference is stored, since type indices are given out at run time. The index is derived
// again when references are read.
template<class TransferFunction>
void ComponentPair::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(component, "component");
    if (transfer.IsReadingPPtr())
        typeIndex = component ? component->GetRuntimeTypeIndex() : kInvalidTypeIndex;
}

template<class TransferFunction>
void GameObject::TransferComponents(TransferFunction& transfer)
{
    if (transfer.IsVersionSmallerOrEqual(4))
    {
        dynamic_array<OldComponentPair> old(kMemTempAlloc);
        transfer.Transfer(old, "m_Component", kComponentLinkFlags);
        // If the data has no such field, the present list stays untouched.
        if (transfer.DidReadLastProperty())
        {
            m_Component.clear();
            // References that lead to nothing are kept as null pairs here; CheckConsistency
            // reports and removes them.
            for (size_t i = 0; i < old.size(); ++i)
                m_Component.push_back(MakeComponentPair(old[i].second));
            ComponentsChanged();
        }
        return;
    }
    transfer.Transfer(m_Component, "m_Component", kComponentLinkFlags);
    transfer.Align();
    // A read or a remap of the references may give other components.
    ComponentsChanged();
}

// The name is stored as a "string" and read under the string label; reading
// shares a common name or makes a counted copy under the game object's label.
template<class TransferFunction>
void GameObject::TransferName(TransferFunction& transfer)
{
    // A name holds no references, so a remapping pass has nothing to do in it.
    if (transfer.IsRemapPPtrTransfer())
        return;
    core::string name(m_Name.c_str(), kMemString);
    transfer.Transfer(name, "m_Name");
    if (transfer.IsReading())
        m_Name.Assign(name.c_str(), GetMemoryLabel());
}

// The order of the fields is the stored layout and must stay the same for reading and writing. A
// change of the layout needs a higher version and a branch for older data, as TransferComponents
// has for version 4.
template<class TransferFunction>
void GameObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    // Component::Transfer tests the same flag for its link, so a transfer without hierarchy
    // references leaves out both sides.
    if ((transfer.GetFlags() & kDontTransferHierarchyReferences) == 0)
        TransferComponents(transfer);
    TRANSFER(m_Layer);
    TransferName(transfer);
    TRANSFER(m_Tag);
    TRANSFER(m_IsActive);
    // Stored objects of asset files from before the active flag meant
    // anything are active.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(3) && IsPersistent())
        m_IsActive = true;
    // The read may have changed m_IsActive without passing through Activate or Deactivate, which
    // otherwise step the generation.
    if (transfer.IsReading())
        StepBehaviourCallGeneration();
}

IMPLEMENT_OBJECT_SERIALIZE(GameObject);

namespace Velmo
{
template<class TransferFunction>
void Component::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if ((transfer.GetFlags() & kDontTransferHierarchyReferences) == 0)
    {
        const bool replacesLink = transfer.IsReadingPPtr();
        // Must happen before the read: it overwrites m_GameObject, and the callback has to be
        // removed from the game object named until now.
        if (replacesLink)
            UnwatchGameObject();
        transfer.Transfer(m_GameObject, "m_GameObject", kComponentLinkFlags);
        if (replacesLink)
        {
            StepBehaviourCallGeneration();
            // The game object may not list this component yet, or may not do so at all. The watch
            // covers that time and ends when AwakeAfterLoad or IntegrateComponent confirms the
            // link.
            WatchGameObject();
        }
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Component);
}

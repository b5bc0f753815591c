#pragma once
// Game objects and components. A game object owns an ordered list of
// components, its transform first, and keeps each component's runtime type
// index beside its pointer so that queries by class never touch the
// components. Its own active flag and its parents' flags decide whether it is
// active in the hierarchy; activation walks the transform hierarchy.

#include <cstdint>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ComponentLookupCache.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Callbacks/CommonStrings.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"

class GameObject;
class GenerateIDFunctor;
class MessageIdentifier;
struct MessageData;

// The operation a component's Deactivate is given: a plain deactivation, or
// the one before destroying that component alone or its whole game object.
enum DeactivateOperation
{
    kNormalDeactivate = 0,
    kDeactivateForComponentDestroy = 1,
    kDeactivateForGameObjectDestroy = 2
};

// The engine-wide base of every class with no data of its own beyond Object.
class EditorExtension : public Object
{
    DECLARE_OBJECT_CLASS(EditorExtension, Object)
public:
    EditorExtension(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
};

namespace Velmo
{
class Component : public EditorExtension
{
    DECLARE_OBJECT_CLASS(Component, EditorExtension)
    DECLARE_OBJECT_SERIALIZE()
public:
    Component(MemLabelId label, ObjectCreationMode mode);
    ~Component() override;

    const char* GetName() const override;
    void SetName(const char* name) override;
    void CheckConsistency() override;
    void CleanupBeforeDestroy() override;

    // The message bits this component wants its game object to track.
    virtual int GetSupportedMessages() { return 0; }
    virtual void SupportedMessagesChanged(int mask) {}
    // Called on every component when its game object starts being destroyed.
    virtual void WillBeDestroyed() {}
    // A script behaviour between the start and the end of its own
    // destruction; its destroy callbacks must not destroy it again.
    virtual bool IsInOwnDestruction() const { return false; }
    virtual void Deactivate(int deactivateOperation) {}
    virtual bool HasEnabledFlag() const { return false; }
    virtual bool GetEnabled() const { return true; }
    virtual void SetEnabled(bool enabled);

    GameObject* GetGameObjectPtr() const { return m_GameObject; }
    GameObject& GetGameObject() const { return *m_GameObject; }
    int32_t GetGameObjectInstanceID() const;
    bool IsActive() const;

    // Delivers the message to the components of this component's game object.
    void SendMessageAny(const MessageIdentifier& message, MessageData& data);

    // Hands the owning game object's id (0 when detached) to the collector,
    // the link the reference walks follow from a component.
    void CollectReferences(GenerateIDFunctor& collector) const;

    // Only the game object sets its components' back link.
    void SetGameObjectInternal(GameObject* gameObject);

private:
    // A link read from a stream may name a game object that does not list
    // this component, so that game object would not clear it when it dies:
    // such a link is watched through the game object's destruction event
    // until the game object confirms it.
    void WatchGameObject();
    void UnwatchGameObject();
    static void GameObjectWillBeDestroyed(void* userData, Object* object, int event);

    DirectPPtr<GameObject> m_GameObject;
    bool m_WatchesGameObject;
};
}

// A component and its class's runtime type index (kInvalidTypeIndex with a
// null component).
struct ComponentPair
{
    uint32_t typeIndex;
    DirectPPtr<Velmo::Component> component;

    const TypeRecord* GetType() const { return GetTypeFromRuntimeTypeIndex(typeIndex); }
    Velmo::Component* GetComponentPtr() const { return component; }

    // Stored as "component" (PPtr<Component>); reading sets the type index
    // from the component's class.
    DECLARE_SERIALIZE(ComponentPair)
    static constexpr size_t GetMinimumSerializedSize() { return MinimumSerializedSize<DirectPPtr<Velmo::Component> >(); }
};

ComponentPair MakeComponentPair(Velmo::Component* component);

// Membership of an active game object in one of the two active lists.
struct ActiveGameObjectNode
{
    ActiveGameObjectNode* next;
    ActiveGameObjectNode* previous;
    GameObject* owner;

    bool IsLinked() const { return next != nullptr; }
    void Unlink();
    void InsertAfter(ActiveGameObjectNode& head);
};

// The active game objects: those with a tag other than 0, and the others.
// Both are circular with sentinel heads; new members join at the head, so a
// walk from the head's previous side visits them in the order they joined.
struct ActiveGameObjectLists
{
    ActiveGameObjectNode tagged;
    ActiveGameObjectNode untagged;
};
ActiveGameObjectLists* GetActiveGameObjectLists();

class GameObject : public EditorExtension
{
    DECLARE_OBJECT_CLASS(GameObject, EditorExtension)
    DECLARE_OBJECT_SERIALIZE()
public:
    typedef dynamic_array<ComponentPair> Container;

    enum ActivationState
    {
        kActivating = 1,
        kActivatingComponents = 2,
        kDeactivating = 4,
        kDeactivatingComponents = 8,
        kBeingDestroyed = 16
    };

    GameObject(MemLabelId label, ObjectCreationMode mode);
    ~GameObject() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void CleanupBeforeDestroy() override;
    const char* GetName() const override { return m_Name.c_str(); }
    // A text given again right after it was given shares the block of the
    // first game object's name.
    void SetName(const char* name) override;
    const SharedNameString& GetNameString() const { return m_Name; }
    void SetHideFlags(int flags) override;
    // The hide flags its components take: all but the loader's mark, which
    // is each object's own.
    int GetHideFlagsForComponents() const
    {
        const int flags = GetHideFlags();
        return HoldsLoaderMark() ? flags & ~(kDontAllowDestructionBit >> kHideFlagsShift) : flags;
    }
    size_t GetRuntimeMemorySize() const override;

    // Queries.
    int GetComponentCount() const { return static_cast<int>(m_Component.size()); }
    Velmo::Component& GetComponentAtIndex(int index) const { return *m_Component[index].component; }
    Velmo::Component* GetComponentPtrAtIndex(int index) const { return m_Component[index].component; }
    uint32_t GetComponentTypeIndexAtIndex(int index) const { return m_Component[index].typeIndex; }
    int GetComponentIndex(const Velmo::Component* component) const;
    const Container& GetComponentContainer() const { return m_Component; }
    Velmo::Component* QueryComponentByType(const TypeRecord* type) const;
    Velmo::Component* QueryComponentExactType(const TypeRecord* type) const;
    template<class T>
    T* QueryComponent() const { return static_cast<T*>(QueryComponentByType(T::GetTypeStatic())); }
    Velmo::Component* QueryTransform() const;
    // The answers of the scripting layer's component queries, kept until the
    // components or their classes change (made on first use).
    ComponentLookupCache& GetComponentLookupCache() const;
    // Drops those answers: called for every change to the list of
    // components, and by a component whose class changes (a behaviour
    // bound to another script).
    void ComponentsChanged();
    // Counts every ComponentsChanged of any game object: a caller that keeps
    // answers for many objects compares it instead of asking each again.
    static uint64_t GetComponentsChangedCount();
    // The cached answer inline: it is asked on every script update.
    bool IsActive() const { return m_IsActiveCached != -1 ? m_IsActiveCached != 0 : ComputeIsActive(); }
    bool IsSelfActive() const { return m_IsActive; }
    int64_t GetSceneHandle() const;

    // Changes.
    void AddComponentInternal(Velmo::Component* component);
    void AddComponent(Velmo::Component* component);
    void AddComponentAtFront(Velmo::Component* component);
    void AttachComponentWhileLoading(Velmo::Component* component);
    void RemoveComponentAtIndex(int index);
    void ReplaceTransform(Velmo::Component* newTransform);
    bool EnsureUniqueTransform();

    uint32_t GetLayer() const { return m_Layer; }
    void SetLayer(int layer);
    // A layer read from data is kept as stored; one outside 0-31 is in no
    // layer mask.
    uint32_t GetLayerMask() const { return m_Layer < 32 ? 1u << m_Layer : 0u; }
    uint16_t GetTag() const { return m_Tag; }
    // Stores the tag; call UpdateActiveGONode to move the object between lists.
    void SetTagInternal(uint16_t tag) { m_Tag = tag; }

    void SetActive(bool active);
    void Activate();
    void Deactivate(int deactivateOperation);
    void RefreshActivation();
    void ActivateAwakeRecursively(int deactivateOperation);
    void UpdateActiveGONode();
    bool IsInActiveList() const { return m_ActiveGONode.IsLinked(); }
    int GetActivationState() const { return m_ActivationState; }

    void WillDestroyGameObject();
    bool IsDestroying() const { return (m_ActivationState & kBeingDestroyed) != 0; }
    static void CopyFieldsForClone(const GameObject& source, GameObject& clone);

    int GetSupportedMessages() const { return m_SupportedMessages; }
    void UpdateSupportedMessages();

    // Messages (delivery through the message handler).
    void SendMessageAny(const MessageIdentifier& message, MessageData& data);
    bool WillHandleMessage(const MessageIdentifier& message);

    // Hands every component's id to the collector, in component order.
    void CollectReferences(GenerateIDFunctor& collector) const;

    // The caches of the type records the game object asks for (transform
    // classes), looked up by name once the classes have type indices.
    static void InitializeClass();
    static void CleanupClass();

    // The class's factory: room for kComponentRoom component pairs follows
    // the record in the same block, and the component array starts in it
    // (a borrowed buffer); it grows out of the room into a block of its own
    // and returns to the room when emptied. One pair holds the
    // transform every game object has; more room would be dead weight on
    // every game object that has no second component.
    enum { kComponentRoom = 1 };
    static Object* ProduceWithComponentRoom(MemLabelId label, ObjectCreationMode mode);

private:
    friend class Velmo::Component;
    void ErasePairAt(size_t index);
    // AddComponentInternal without the wake-up: the link, the hide flags and
    // the supported messages.
    void IntegrateComponent(Velmo::Component* component);
    // Walks up the parents and caches the answer.
    bool ComputeIsActive() const;
    template<class TransferFunction> void TransferComponents(TransferFunction& transfer);
    template<class TransferFunction> void TransferName(TransferFunction& transfer);
    void ActivateRecursively(int deactivateOperation, dynamic_array<Object*>& awakeQueue);
    // True, with the error logged, while an activation or deactivation walk
    // is going through this game object.
    bool RefuseWhileActivating() const;
    void MoveTransformPairToFront(Velmo::Component* transform);

    Container m_Component;
    mutable ComponentLookupCache* m_LookupCache;
    uint32_t m_Layer;
    uint16_t m_Tag;
    bool m_IsActive;
    mutable int8_t m_IsActiveCached;
    int32_t m_ActivationState;
    int32_t m_SupportedMessages;
    SharedNameString m_Name;
    ActiveGameObjectNode m_ActiveGONode;
};

// Registration of the classes of this file (EditorExtension, Component,
// GameObject), called by the engine's class-registration step.
void RegisterGameObjectClasses();

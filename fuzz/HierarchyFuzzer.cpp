// Sequences of hierarchy operations read from the bytes, on game objects
// that each carry a component whose message handlers, wake-up and
// deactivation run further operations from the same bytes, as scripts do:
// creation, re-parenting with and without the world pose, sibling moves,
// rect layout changes, plain moves and the rect reads that fold them in,
// activation, instantiation and immediate destruction,
// nested inside each other. After every top-level operation each live
// transform's links are checked against its father's child list and its
// block; a broken link ends the run.

#include <cstdint>
#include <cstdlib>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "fuzz/FuzzOperations.h"
#include "fuzz/FuzzSupport.h"
#include "tests/Support/TestObjects.h"

// The stand-in for a script: every message it hears, its wake-up and its
// deactivation may run one more operation.
class FuzzActor : public Velmo::Component
{
    DECLARE_OBJECT_CLASS(FuzzActor, Velmo::Component)
public:
    FuzzActor(MemLabelId label, ObjectCreationMode mode) : Velmo::Component(label, mode) {}
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Deactivate(int operation) override;
};

TypeRecord FuzzActor::s_TypeRecord;

void FuzzActor::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<FuzzActor>("FuzzActor", "", 1201, 0));
}

namespace
{
enum { kSlots = fuzzsupport::OperationInput::kSlots, kMaxDepth = 3, kMaxCopiedNodes = 32 };

// The input being played and the game objects it made, by instance id.
typedef fuzzsupport::OperationInput Driver;

Driver s_Driver;

GameObject* SlotObject(int slot) { return s_Driver.SlotObject(slot); }
Transform* SlotTransform(int slot) { return s_Driver.SlotTransform(slot); }

void Keep(Object* object)
{
    GameObject* go = dynamic_pptr_cast<GameObject>(object);
    if (!go)
        return;
    for (int32_t& slot : s_Driver.slots)
        if (!slot || !SlotObject(static_cast<int>(&slot - s_Driver.slots)))
        {
            slot = go->GetInstanceID();
            return;
        }
}

int SubtreeSize(Transform* t)
{
    const TransformHierarchy* h = t ? t->GetHierarchy() : nullptr;
    return h ? h->deepChildCount[t->GetTransformAccess().index] : 1;
}

void RunOperation();

// Called from the actor's hooks: one nested operation, when the bytes ask.
void React()
{
    if (s_Driver.depth >= kMaxDepth || !s_Driver.More() || (s_Driver.Next() & 3) != 0)
        return;
    ++s_Driver.depth;
    RunOperation();
    --s_Driver.depth;
}

void OnActorMessage(void*, int, MessageData&) { React(); }

// Rect layout, plain moves that a rect folds in later, and the reads that
// fold them.
void RectOperation(int variant, int a, int b)
{
    Transform* t = SlotTransform(a);
    UI::RectTransform* rt = dynamic_pptr_cast<UI::RectTransform>(t);
    const Vector2f value(static_cast<float>(b % 16) * 0.125f, static_cast<float>(b / 16) * 0.125f);
    switch (variant)
    {
        case 0:
            if (rt && (b & 1))
                rt->SetSizeDelta(value * 100.0f);
            else if (rt)
                rt->SetAnchorMax(value);
            break;
        case 1:
            if (t)
                t->SetLocalPosition(Vector3f(value.x * 40.0f, value.y * 40.0f, 0.0f));
            break;
        case 2:
            if (rt && (b & 1))
                rt->GetRect();
            else if (rt)
            {
                Vector3f position;
                Vector2f size;
                rt->GetWorldRectPose(position, size);
            }
            break;
        default:
            if (rt)
                rt->SetAnchoredPosition(value * 50.0f);
            break;
    }
}

void RunOperation()
{
    ++s_Driver.operations;
    const uint8_t op = s_Driver.Next();
    const int a = s_Driver.Next();
    const int b = s_Driver.Next();
    switch (op % 9)
    {
        case 0:
            Keep(CreateGameObjectWithComponents("fuzz", { (b & 1) ? "RectTransform" : "Transform", "FuzzActor" }));
            break;
        case 1:
            if (Transform* t = SlotTransform(a))
                t->SetParent((b & 0x80) ? nullptr : SlotTransform(b), (b & 0x40) ? kLocalPositionStays : kWorldPositionStays);
            break;
        case 2:
            if (Transform* t = SlotTransform(a))
                t->SetSiblingIndex(static_cast<int>(b % 8) - 2, (b & 0x80) != 0);
            break;
        case 3:
            DestroyObjectImmediate(SlotObject(a));
            break;
        case 4:
            if (GameObject* go = SlotObject(a))
            {
                if (b & 1)
                    go->Activate();
                else
                    go->Deactivate(0);
            }
            break;
        case 5:
            // Copies of small trees only: repeated copies of copies would
            // otherwise grow the scene without bound.
            if (GameObject* go = SlotObject(a); go && SubtreeSize(SlotTransform(a)) <= kMaxCopiedNodes)
            {
                Transform* parent = SlotTransform(b);
                Keep((b & 0x80) || !parent ? CloneObject(*go) : CloneObjectWithParent(*go, *parent, (b & 0x40) != 0));
            }
            break;
        case 6:
            RectOperation(op / 9 % 4, a, b);
            break;
        case 7:
            if (GameObject* go = SlotObject(a))
                DestroyObjectImmediate(go->QueryComponentByType(TypeOf<FuzzActor>()));
            break;
        default:
            if (GameObject* go = SlotObject(a))
                AddComponents(*go, TypeOf<FuzzActor>(), nullptr);
            break;
    }
}

// Each live transform: listed once by its father, in its father's block,
// found at its node, with a subtree size that its children add up to.
void CheckTransform(Transform& t)
{
    if (Transform* father = t.GetParent())
    {
        int listed = 0;
        for (size_t i = 0; i < father->GetChildrenCount(); ++i)
            listed += father->GetChild(static_cast<int>(i)) == &t ? 1 : 0;
        if (listed != 1 || father->GetHierarchy() != t.GetHierarchy())
            __builtin_trap();
    }
    TransformHierarchy* h = t.GetHierarchy();
    if (!h)
        return;
    const int index = t.GetTransformAccess().index;
    if (index < 0 || static_cast<uint32_t>(index) >= h->capacity || h->transforms[index] != &t)
        __builtin_trap();
    int32_t below = 1;
    for (size_t i = 0; i < t.GetChildrenCount(); ++i)
    {
        Transform* child = t.GetChild(static_cast<int>(i));
        if (!child || child->GetParent() != &t || child->GetHierarchy() != h)
            __builtin_trap();
        below += h->deepChildCount[child->GetTransformAccess().index];
    }
    if (h->deepChildCount[index] != below)
        __builtin_trap();
}

void CheckAll()
{
    dynamic_array<Object*> transforms(kMemTempAlloc);
    FindObjectsOfType(TypeOf<Transform>(), transforms);
    for (Object* object : transforms)
        CheckTransform(*static_cast<Transform*>(object));
}
} // namespace

void FuzzActor::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    React();
}

void FuzzActor::Deactivate(int operation)
{
    Super::Deactivate(operation);
    React();
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartRuntime(false);
    RegisterGameObjectClasses();
    RegisterTransformClasses();
    FuzzActor::RegisterClass();
    RegisterPseudoTypes();
    GetTypeRegistry().AssignTypeIndices();
    GetMessageHandler().SetBaseType(TypeOf<Object>());
    GetTypeRegistry().CallInitCallbacks();
    const MessageIdentifier* messages[] = { &kBeforeTransformParentChanged, &kTransformParentChanged, &kTransformChildrenChanged,
                                            &kRectTransformDimensionsChange, &kRectTransformRemoved };
    for (const MessageIdentifier* m : messages)
        GetMessageHandler().SetMessageCallback(TypeOf<FuzzActor>(), *m, &OnActorMessage, nullptr);
    GetMessageHandler().Initialize();
    RegisterGameObjectUtilityHooks();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    s_Driver = Driver();
    s_Driver.data = data;
    s_Driver.size = size;
    while (s_Driver.More())
    {
        RunOperation();
        CheckAll();
    }
    // Nothing the hooks would do is wanted while everything goes.
    s_Driver.size = 0;
    DestroyAllObjects();
    return 0;
}

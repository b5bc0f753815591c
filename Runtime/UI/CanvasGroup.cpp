/*
 * Multiplies nested group alphas into the opacity a canvas inherits, and announces changes that
 * can alter it. The setters, load, manager and transform-tree paths all end in NotifySubtree,
 * which broadcasts kCanvasGroupChanged from the group's transform. No combined alpha is stored
 * here: the two free functions at the end walk the transform parents afresh on each call.
 */
#include "Runtime/UI/CanvasGroup.h"

#include <algorithm>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"

namespace UI
{
TypeRecord CanvasGroup::s_TypeRecord;

namespace
{
float Clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

void OnTransformTreeChanged(void* receiver, int, MessageData&)
{
    // A disabled group is skipped by GetGroupAlpha, so a change in the tree around it needs no
    // message on its account.
    CanvasGroup& group = *static_cast<CanvasGroup*>(receiver);
    if (group.GetEnabled())
        group.NotifySubtree();
}
} // namespace

CanvasGroup::CanvasGroup(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Alpha(1.0f), m_Interactable(true), m_BlocksRaycasts(true), m_IgnoreParentGroups(false)
{
}

template<class TransferFunction>
void CanvasGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Alpha, "m_Alpha");
    transfer.Transfer(m_Interactable, "m_Interactable");
    transfer.Transfer(m_BlocksRaycasts, "m_BlocksRaycasts");
    transfer.Transfer(m_IgnoreParentGroups, "m_IgnoreParentGroups");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(CanvasGroup);

void CanvasGroup::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<CanvasGroup>("CanvasGroup", "UI", 225, 0);
    desc.init.module = "UI";
    desc.initCallback = &CanvasGroup::InitializeClass;
    GetTypeRegistry().RegisterType(desc);
}

void CanvasGroup::InitializeClass()
{
    MessageHandler& messages = GetMessageHandler();
    messages.SetMessageCallback(TypeOf<CanvasGroup>(), kTransformParentChanged, &OnTransformTreeChanged, nullptr);
    messages.SetMessageCallback(TypeOf<CanvasGroup>(), kTransformChildrenChanged, &OnTransformTreeChanged, nullptr);
}

void CanvasGroup::SetAlpha(float alpha)
{
    if (alpha == m_Alpha)
        return;
    m_Alpha = Clamp01(alpha);
    if (GetEnabled())
        NotifySubtree();
}

void CanvasGroup::SetIgnoreParentGroups(bool value)
{
    if (value == m_IgnoreParentGroups)
        return;
    m_IgnoreParentGroups = value;
    if (GetEnabled())
        NotifySubtree();
}

// Enabled state is deliberately left to the callers: the setters test it first, while
// RemoveFromManager notifies without asking. An inactive or missing GameObject sends nothing.
void CanvasGroup::NotifySubtree()
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return;
    if (Transform* transform = static_cast<Transform*>(go->QueryTransform()))
    {
        MessageData data;
        transform->BroadcastMessageAny(kCanvasGroupChanged, data);
    }
}

void CanvasGroup::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeAfterLoad(mode);
    if ((static_cast<int>(mode) & 5) != 5)
        NotifySubtree();
}

void CanvasGroup::CheckConsistency()
{
    Behaviour::CheckConsistency();
    // Transfer writes m_Alpha directly, past the clamp in SetAlpha, so the range 0 to 1 is
    // restored here.
    m_Alpha = Clamp01(m_Alpha);
}

void CanvasGroup::AddToManager()
{
    NotifySubtree();
}

void CanvasGroup::RemoveFromManager()
{
    NotifySubtree();
}

// Walks from start up to, but not including, stop; factor stands for everything from stop upwards.
// Alphas 0.5 and 0.4 with factor 0.5 give 0.1; if the 0.4 group ignores its parents, the walk ends
// there with 0.2 and factor is dropped. A disabled group's ignore flag has no effect either.
float GetGroupAlpha(Transform* start, Transform* stop, float factor)
{
    float running = 1.0f;
    for (Transform* t = start; t && t != stop; t = t->GetParent())
    {
        GameObject* go = t->GetGameObjectPtr();
        CanvasGroup* group = go ? go->QueryComponent<CanvasGroup>() : nullptr;
        if (group == nullptr || !group->GetEnabled())
            continue;
        running *= group->GetAlpha();
        if (group->GetIgnoreParentGroups())
            return running;
    }
    return running * factor;
}

float GetInheritedCanvasAlpha(Canvas& canvas)
{
    Canvas* parent = canvas.GetParentCanvas();
    const float factor = parent ? GetInheritedCanvasAlpha(*parent) : 1.0f;
    // Stopping at the parent canvas's transform keeps its groups from counting twice, as the
    // recursion already included them in factor.
    return GetGroupAlpha(canvas.GetTransformPtr(), parent ? parent->GetTransformPtr() : nullptr, factor);
}
} // namespace UI

/*
 * Keeps a row of pooled bubbles animated from the moment an ingredient is shown until its bubble
 * has left. ShowIncoming plays an icon on the incoming renderer; CommitIncoming then resets the
 * next pool item, appends it to items and snaps it to where the incoming bubble stood. From there
 * UpdateQueue ticks each item every frame and moves it toward the slot given by its list index, so
 * removing an older item makes the rest slide along. BuildPool has to run first, since everything
 * else relies on the pool, the list and the incoming transform it sets up.
 */
#include "Managed/Game/MixingRoom/BubbleQueue.h"

#include <cmath>
#include <string>

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/MixingRoom/MixRecipe.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/Sprite.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::GameObject;
using VelmoEngine::Object;
using VelmoEngine::Renderer;
using VelmoEngine::Sprite;
using VelmoEngine::SpriteRenderer;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

// Stays null until other code assigns it, and UpdateQueue treats null as a lever that is not held,
// so the hint then plays once and stops.
bool (*BubbleQueue::leverHeld)(VelmoEngine::MonoBehaviour*) = nullptr;

namespace
{
const Vector3 kZero{0.0f, 0.0f, 0.0f};

Transform* TransformOf(GameObject* go) { return Transform::Of(Required(go)->get_transform()); }

template<class T>
T* FirstInChildren(GameObject* go)
{
    return VelmoEngine::Generic::GetComponentInChildren<T>(static_cast<VelmoEngine::Component*>(TransformOf(go)));
}

void Scale(Transform* t, Vector3 base, float c) { Required(t)->set_localScale(base * c); }

// Advance returns exactly 1 at the end of a progress, so this turns true in the same tick that
// completes it.
bool Done(float p) { return VelmoEngine::Mathf::Approximately(p, 1.0f); }
} // namespace

// Adds this frame's share of the duration: with 0.5 s and a frame of 0.02 s, progress grows by
// 0.04. There is no lower limit, so a progress that starts below 0 acts as a delay.
float BubbleQueue::Advance(float progress, float duration)
{
    const float p = progress + VelmoEngine::Time::get_deltaTime() / duration;
    // Written so that a NaN also ends at 1: a duration of 0 finishes the animation at once, even
    // in a frame whose delta time is 0.
    return p < 1.0f ? p : 1.0f;
}

void BubbleQueue::SetAlpha(SpriteRenderer* renderer, float v)
{
    VelmoEngine::Color32 c = VelmoEngine::Color32::op_ImplicitFromColor(Required(renderer)->get_color());
    // A value of 0.5 gives 127.5 and is cut to 127. The negated comparison below also sends a NaN
    // to 0, so it never reaches the integer cast.
    const float scaled = v * 255.0f;
    // An alpha curve that overshoots stays at its end: the low byte of the
    // scaled value would wrap, and a bubble fading past 1 would flash clear.
    c.a = !(scaled > 0.0f) ? 0 : (scaled >= 255.0f ? 255 : static_cast<uint8_t>(scaled));
    renderer->set_color(VelmoEngine::Color32::op_ImplicitToColor(c));
}

// ---- the pooled item ----------------------------------------------------------------

void BubbleQueueItem::Ctor(BubbleQueue* queue, GameObject* bubbleObject, GameObject* connector, GameObject* overlay)
{
    owner = queue;
    bubble = bubbleObject;
    bubbleTransform = TransformOf(bubbleObject);
    bubbleRenderer = Required(FirstInChildren<Renderer>(bubbleObject));
    bubbleRenderer->set_material(bubbleRenderer->get_material());
    iconRenderer = FirstInChildren<SpriteRenderer>(bubbleObject);
    connectorTransform = TransformOf(connector);
    connectorRenderer = Required(FirstInChildren<Renderer>(connector));
    overlayTransform = TransformOf(overlay);
    overlayRenderer = Required(FirstInChildren<Renderer>(overlay));
    // Both base scales must be read before the first Reset, which sets the transforms to zero
    // scale; every later animation multiplies these values by a curve.
    baseScale = bubbleTransform->get_localScale();
    connectorBaseScale = connectorTransform->get_localScale();
    // As a child of the bubble, the overlay takes on its position and scale, so no other method
    // has to move it. The small z offset keeps the two off the same plane.
    overlayTransform->SetParent(bubbleTransform, false);
    overlayTransform->set_localPosition(Vector3{0.0f, 0.0f, -0.01f});
    bubbleRenderer->set_enabled(false);
    connectorRenderer->set_enabled(false);
    overlayRenderer->set_enabled(false);
}

// Readies a used item for a new ingredient. Clearing drained matters most: Tick would otherwise
// send the item back to kLeaving if its old leave had stopped short of 1. leaveProgress itself is
// left alone because Leave sets it.
void BubbleQueueItem::Reset(int32_t newFlag, Sprite* icon)
{
    flag = newFlag;
    if (Object::op_Implicit(iconRenderer))
        iconRenderer->set_sprite(icon);
    growProgress = 0.0f;
    // Zero scale hides the bubble until the first Tick applies the grow curve.
    bubbleTransform->set_localScale(kZero);
    growOffset = 0.0f;
    flyOffset = 0.0f;
    state = kGrowing;
    bubbleRenderer->set_enabled(true);
    drained = false;
    connectorRenderer->set_enabled(false);
    overlayRenderer->set_enabled(false);
    connectorTransform->set_localScale(kZero);
}

// Must follow Reset, which turns the connector off and zeroes its scale. Tick then scales it up
// together with the bubble, and it stays until MarkConnectorPop, HideConnector or the end of the
// item's leave.
void BubbleQueueItem::ShowConnector()
{
    connectorRenderer->set_enabled(true);
    connectorPopProgress = 0.0f;
    connectorPopPending = false;
}

// Removes the connector at once, without the pop animation: Tick plays the pop only while the
// renderer is enabled, so the pending flag has no effect until the connector is shown again.
void BubbleQueueItem::HideConnector()
{
    connectorRenderer->set_enabled(false);
    connectorPopProgress = 1.0f;
    connectorPopPending = true;
}

// The first leave wins: a bubble that is already shrinking out keeps its mode, its progress and
// its drained flag when a drain arrives. A negative startProgress holds the bubble in place until
// the progress has climbed to 0.
void BubbleQueueItem::Leave(int32_t mode, bool isDrained, float startProgress)
{
    if (state == kLeaving)
        return;
    leaveProgress = startProgress;
    state = kLeaving;
    leaveMode = mode;
    drained = isDrained;
    if (mode != kFly)
        overlayRenderer->set_enabled(true);
}

void BubbleQueueItem::HideNow()
{
    // A drained bubble plays its leave to the end, so overflow in the row cannot cut a drain
    // short.
    if (drained)
        return;
    // The item stays in the list for now; UpdateQueue takes it out, either in its first pass or
    // when Tick returns false.
    state = kGone;
    bubbleTransform->set_localScale(kZero);
    connectorTransform->set_localScale(kZero);
    bubbleRenderer->set_enabled(false);
    connectorRenderer->set_enabled(false);
    overlayRenderer->set_enabled(false);
}

void BubbleQueueItem::SnapTo(Vector3 position, Vector3 connectorOffset)
{
    bubbleTransform->set_localPosition(position);
    target = position;
    // The connector is placed only while enabled, which is why CommitIncoming calls ShowConnector
    // before it snaps the item.
    if (connectorRenderer->get_enabled())
    {
        connectorTarget = position + connectorOffset;
        connectorTransform->set_localPosition(connectorTarget);
    }
}

void BubbleQueueItem::MoveToward(Vector3 position, Vector3 connectorOffset)
{
    target = position + Vector3{growOffset, 0.0f, 0.0f} + Vector3{flyOffset, 0.0f, 0.0f};
    // Covers a share of the remaining distance each frame, about 13% at 60 frames per second (8 /
    // 60), so the bubble moves fast at first and then settles. The offsets are part of the target,
    // so the grow and fly curves are smoothed as well.
    const Vector3 now = Vector3::Lerp(bubbleTransform->get_localPosition(), target, VelmoEngine::Time::get_deltaTime() * 8.0f);
    bubbleTransform->set_localPosition(now);
    if (connectorRenderer->get_enabled())
    {
        // Follows the bubble's smoothed position rather than its target, so the two stay together.
        // A flyOffset of 0.8 pushes the connector 0.1 further ahead, and a growOffset of 0.4 pulls
        // it back by 0.2.
        connectorTarget = now + connectorOffset + Vector3{flyOffset * 0.125f, 0.0f, 0.0f} - Vector3{growOffset * 0.5f, 0.0f, 0.0f};
        connectorTransform->set_localPosition(connectorTarget);
    }
}

// Advances the item's animations by one frame and returns false once it should be dropped from the
// list. The caller must place the item afterwards, because growOffset and flyOffset are only
// computed here and take effect in MoveToward.
bool BubbleQueueItem::Tick(bool)
{
    BubbleQueue* q = owner;
    if (drained && leaveProgress < 1.0f)
        state = kLeaving;
    // The pop starts from the 0 that ShowConnector stored. Disabling the renderer at the end also
    // stops this branch, although the pending flag stays set.
    if (connectorPopPending && connectorRenderer->get_enabled())
    {
        connectorPopProgress = BubbleQueue::Advance(connectorPopProgress, q->connectorPopDuration);
        Scale(connectorTransform, connectorBaseScale, CurveEvaluate(q->connectorScaleCurve, connectorPopProgress));
        if (Done(connectorPopProgress))
            connectorRenderer->set_enabled(false);
    }
    // Growth goes on even while the bubble is leaving. It has to come before the switch, so that
    // in a shrinking leave the shrink curve writes the scale last and wins.
    if (growProgress < 1.0f)
    {
        growProgress = BubbleQueue::Advance(growProgress, q->growDuration);
        Scale(bubbleTransform, baseScale, CurveEvaluate(q->growScaleCurve, growProgress));
        growOffset = CurveEvaluate(q->growOffsetCurve, growProgress);
        if (connectorRenderer->get_enabled())
            Scale(connectorTransform, connectorBaseScale, CurveEvaluate(q->connectorGrowScaleCurve, growProgress));
    }
    switch (state)
    {
    case kGone:
        bubbleRenderer->set_enabled(false);
        connectorRenderer->set_enabled(false);
        return false;
    case kLeaving:
        leaveProgress = BubbleQueue::Advance(leaveProgress, q->leaveDuration);
        // Still waiting for its turn in a staggered drain, so nothing of the leave shows yet.
        if (leaveProgress < 0.0f)
            break;
        if (leaveMode == kFly)
            flyOffset = CurveEvaluate(q->flyOffsetCurve, leaveProgress);
        else
        {
            Scale(bubbleTransform, baseScale, CurveEvaluate(q->shrinkScaleCurve, leaveProgress));
            if (connectorRenderer->get_enabled())
                Scale(connectorTransform, connectorBaseScale, CurveEvaluate(q->connectorScaleCurve, leaveProgress));
        }
        // The tick that finishes a leave still returns true; the item is removed by the first pass
        // of the next UpdateQueue.
        if (Done(leaveProgress))
        {
            state = kGone;
            bubbleRenderer->set_enabled(false);
            connectorRenderer->set_enabled(false);
        }
        break;
    case kGrowing:
        if (Done(growProgress))
            state = kShown;
        break;
    default:
        break;
    }
    return true;
}

// ---- the queue ----------------------------------------------------------------------

void BubbleQueue::BuildPool()
{
    items = NewList<BubbleQueueItem*>();
    pool = NewArray<BubbleQueueItem*>(poolSize);
    Transform* self = Transform::Of(this);
    for (int32_t i = 0; i < poolSize; ++i)
    {
        GameObject* made[3] = {};
        GameObject* prefabs[3] = {bubblePrefab, connectorPrefab, overlayPrefab};
        for (int k = 0; k < 3; ++k)
        {
            made[k] = static_cast<GameObject*>(Object::Instantiate(Required(prefabs[k]), self, false));
            // The index is added to the prefab's name, so the fourth clone of a prefab called
            // Bubble is named Bubble3.
            const std::string name = xentra_string_to_utf8(prefabs[k]->get_name()).c_str() + std::to_string(i);
            Required(made[k])->set_name(xentra_string_new(name.c_str()));
        }
        BubbleQueueItem* item = xentra_new<BubbleQueueItem>();
        if (!item)
            xentra_raise_out_of_memory();
        item->Ctor(this, made[0], made[1], made[2]);
        pool.At(i) = item;
    }
    Required(hintRenderer)->set_enabled(false);
    Required(incomingRenderer)->set_enabled(false);
    Required(machineRenderer)->set_sprite(idleSprite);
    Required(glowRenderer)->set_enabled(false);
    incomingTransform = Transform::Of(incomingRenderer);
    // Remembered before anything moves the incoming bubble: UpdateQueue adds the offset curve to
    // this position and ShowIncoming returns to it.
    incomingBasePosition = incomingTransform->get_localPosition();
}

// The first entry sharing a bit with the flag decides: flag 4 matches a mask of 6. If that entry
// has no icon, the search still ends and nothing is shown. A flag of 0 matches no entry.
void BubbleQueue::ShowIngredient(int32_t flag)
{
    for (uint32_t i = 0; i < iconEntries.Length(); ++i)
    {
        BubbleIconEntry* entry = Required(iconEntries.At(static_cast<int32_t>(i)));
        if ((entry->flagMask & flag) == 0)
            continue;
        if (Object::op_Implicit(entry->icon))
            ShowIncoming(entry->icon, flag);
        return;
    }
}

// Each ingredient that has an icon commits the one before it, so all but the last join the row at
// once and only the last plays the incoming animation.
void BubbleQueue::ShowRecipe(MixRecipe* recipe)
{
    for (int32_t i = 0; i < Required(recipe)->Ingredients.Count(); ++i)
        ShowIngredient(recipe->Ingredients.At(i));
}

void BubbleQueue::ShowIncoming(Sprite* icon, int32_t flag)
{
    // The pending icon and flag live only in the incoming renderer and incomingFlag, so they must
    // be committed before being overwritten. This also makes the count below include that bubble.
    if (incomingActive)
        CommitIncoming();
    const int32_t count = items.Count();
    if (count >= maxVisible)
    {
        // Makes room for the newcomer. With maxVisible 5 and 5 items, the oldest one goes; with 6
        // items, one of them still shrinking, the two oldest go, and the one already leaving is
        // hidden at once.
        const int32_t n = count - maxVisible + 1;
        for (int32_t i = 0; i < n; ++i)
        {
            BubbleQueueItem* item = items.At(i);
            if (item->IsLeaving())
                item->HideNow();
            else
            {
                item->Leave(BubbleQueueItem::kShrink, false, 0.0f);
                item->HideConnector();
            }
        }
        if (n < count)
            items.At(n)->MarkConnectorPop();
    }
    incomingTime = 0.0f;
    incomingActive = true;
    incomingFlag = flag;
    incomingRenderer->set_enabled(true);
    incomingRenderer->set_sprite(icon);
    incomingTransform->set_localPosition(incomingBasePosition);
    Required(machineRenderer)->set_sprite(busySprite);
    Required(glowRenderer)->set_enabled(true);
}

// Turns the incoming bubble into a row item. It is reached when the incoming time runs out, or
// early from ShowIncoming and Drain.
void BubbleQueue::CommitIncoming()
{
    int32_t drainedCount = 0;
    for (int32_t i = 0; i < items.Count(); ++i)
        drainedCount += items.At(i)->IsDrained() ? 1 : 0;
    // Items are taken in cyclic order without checking that they have left the list, so poolSize
    // must exceed the number that can be in the row at once, leaving ones included.
    BubbleQueueItem* item = pool.At(nextPoolIndex);
    item->Reset(incomingFlag, Required(incomingRenderer)->get_sprite());
    ListAdd(items, item);
    const int32_t count = items.Count();
    // A connector needs at least one older bubble that is not being drained. With three older
    // bubbles, all drained, the test is 3 < 3 and the new one starts a fresh row without a
    // connector.
    if (count > 1 && drainedCount < count - 1)
        item->ShowConnector();
    PlaceItem(item, count - 1, true);
    nextPoolIndex = (nextPoolIndex + 1) % poolSize;
    incomingActive = false;
    incomingRenderer->set_enabled(false);
    Required(machineRenderer)->set_sprite(idleSprite);
    Required(glowRenderer)->set_enabled(false);
}

// Slot 0, the oldest bubble, sits at the positive x end. With spacing 0.54 and maxVisible 5, slots
// 0, 2 and 4 lie at +1.08, 0 and -1.08 from the anchor. maxVisible must not be 0, as it is the
// divisor.
void BubbleQueue::PlaceItem(BubbleQueueItem* item, int32_t slot, bool snap)
{
    // Allows one slot beyond either end, so a surplus bubble waits just outside the row instead of
    // further and further away.
    slot = slot < -1 ? -1 : (slot > maxVisible ? maxVisible : slot);
    const float row = spacing * static_cast<float>(maxVisible);
    const float x = row * (static_cast<float>(slot) / static_cast<float>(maxVisible)) - (row * 0.5f - spacing * 0.5f);
    const Vector3 position = Required(rowAnchor)->get_localPosition() - Vector3{x, 0.0f, 0.0f};
    // Half a spacing toward the previous, older item, which puts the connector midway between the
    // two.
    const Vector3 offset{spacing * 0.5f, 0.0f, 0.0f};
    if (snap)
        item->SnapTo(incomingTransform->get_localPosition(), offset);
    else
        item->MoveToward(position, offset);
}

void BubbleQueue::Drain(int32_t mode)
{
    // Commits the bubble still on its way in, so that it leaves with the others.
    if (incomingActive)
        CommitIncoming();
    const int32_t count = items.Count();
    if (mode == BubbleQueueItem::kFly)
    {
        // Each bubble starts 0.08 of its leave after its left neighbour.
        for (int32_t i = 0; i < count; ++i)
            items.At(i)->Leave(BubbleQueueItem::kFly, true, static_cast<float>(i) * -0.08f);
        return;
    }
    // All start at progress 0 and therefore shrink together, whatever the order of the calls.
    for (int32_t i = 0; i < count; ++i)
        items.At(count - 1 - i)->Leave(BubbleQueueItem::kShrink, true, 0.0f);
}

void BubbleQueue::StartHint()
{
    // With no bubble in the row or on its way, there is nothing to drain and so nothing to hint
    // at.
    if (items.Count() == 0 && !incomingActive)
        return;
    hintTime = 0.0f;
    hintActive = true;
    Required(hintRenderer)->set_enabled(true);
}

void BubbleQueue::StopHint()
{
    hintActive = false;
    Required(hintRenderer)->set_enabled(false);
}

// Runs every frame as the engine's Update, in a fixed order: drop finished items, clear piled-up
// overflow, tick and place the rest, then advance the incoming bubble and the hint.
void BubbleQueue::UpdateQueue()
{
    const float dt = VelmoEngine::Time::get_deltaTime();
    int32_t stacked = 0;
    for (int32_t i = 0; i < items.Count();)
    {
        BubbleQueueItem* item = items.At(i);
        if (item->IsGone())
        {
            // The index is not advanced after a removal, because the next item has moved into this
            // position.
            ListRemoveAt(items, i);
            continue;
        }
        if (item->IsLeaving() && !item->IsDrained())
            ++stacked;
        ++i;
    }
    // When two or more overflow bubbles are shrinking at once, they are hidden instead of piling
    // up at the end of the row. This takes them from the front of the list, where ShowIncoming
    // starts its removals.
    if (stacked >= 2)
        for (int32_t i = 0; i < stacked; ++i)
        {
            items.At(i)->HideNow();
            // The next bubble's connector led to the one just hidden, so it goes too.
            if (i + 1 < items.Count())
                items.At(i + 1)->HideConnector();
        }
    for (int32_t i = 0; i < items.Count();)
    {
        BubbleQueueItem* item = items.At(i);
        if (item->Tick(false))
        {
            // Placed after Tick, so that this frame's offsets are used; the list index serves as
            // the slot.
            PlaceItem(item, i, false);
            ++i;
        }
        else
            ListRemoveAt(items, i);
    }
    if (incomingActive)
    {
        incomingTime += dt;
        // The new item joins after the pass above, so its first Tick comes in the next update. The
        // curve writes below then only touch renderers that the commit has turned off.
        if (incomingTime > incomingDuration)
            CommitIncoming();
        const float t = incomingTime / incomingDuration;
        SetAlpha(incomingRenderer, CurveEvaluate(incomingAlphaCurve, t));
        incomingTransform->set_localPosition(incomingBasePosition + Vector3{CurveEvaluate(incomingOffsetCurve, t), 0.0f, 0.0f});
        SetAlpha(glowRenderer, CurveEvaluate(glowAlphaCurve, t));
    }
    if (hintActive)
    {
        hintTime += dt;
        if (hintTime > hintDuration)
        {
            const bool held = leverHeld && leverHeld(Required(lever));
            // While the lever is held, the hint restarts partway instead of at 0: with a
            // hintDuration of 2 s it resumes a third into the alpha curve, skipping the opening
            // part.
            if (held && items.Count() > 0)
                hintTime = 0.666f;
            else
                StopHint();
        }
        SetAlpha(hintRenderer, CurveEvaluate(hintAlphaCurve, hintTime / hintDuration));
    }
}

void RegisterBubbleQueueClasses(XentraImage* image)
{
    // Marks the state built up during play as private and not serialized, unlike the settings
    // registered without it.
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<BubbleIconEntry, XentraObject>(image, "", "BubbleIconEntry", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("flagMask", &BubbleIconEntry::flagMask)
        .Field("icon", &BubbleIconEntry::icon);
    XentraClassBuilder<BubbleQueueItem, XentraObject>(image, "", "BubbleQueueItem")
        .Field("flag", &BubbleQueueItem::flag)
        .Field("bubble", &BubbleQueueItem::bubble)
        .Field("bubbleTransform", &BubbleQueueItem::bubbleTransform)
        .Field("bubbleRenderer", &BubbleQueueItem::bubbleRenderer)
        .Field("iconRenderer", &BubbleQueueItem::iconRenderer)
        .Field("owner", &BubbleQueueItem::owner)
        .Field("connectorTransform", &BubbleQueueItem::connectorTransform)
        .Field("connectorRenderer", &BubbleQueueItem::connectorRenderer)
        .Field("connectorTarget", &BubbleQueueItem::connectorTarget)
        .Field("connectorBaseScale", &BubbleQueueItem::connectorBaseScale)
        .Field("connectorPopProgress", &BubbleQueueItem::connectorPopProgress)
        .Field("overlayTransform", &BubbleQueueItem::overlayTransform)
        .Field("overlayRenderer", &BubbleQueueItem::overlayRenderer)
        .Field("growProgress", &BubbleQueueItem::growProgress)
        .Field("leaveProgress", &BubbleQueueItem::leaveProgress)
        .Field("baseScale", &BubbleQueueItem::baseScale)
        .Field("target", &BubbleQueueItem::target)
        .Field("state", &BubbleQueueItem::state)
        .Field("leaveMode", &BubbleQueueItem::leaveMode)
        .Field("drained", &BubbleQueueItem::drained)
        .Field("connectorPopPending", &BubbleQueueItem::connectorPopPending)
        .Field("growOffset", &BubbleQueueItem::growOffset)
        .Field("flyOffset", &BubbleQueueItem::flyOffset)
        .Method("Reset", &BubbleQueueItem::Reset)
        .Method("ShowConnector", &BubbleQueueItem::ShowConnector)
        .Method("HideConnector", &BubbleQueueItem::HideConnector)
        .Method("MarkConnectorPop", &BubbleQueueItem::MarkConnectorPop)
        .Method("Leave", &BubbleQueueItem::Leave)
        .Method("HideNow", &BubbleQueueItem::HideNow)
        .Method("SnapTo", &BubbleQueueItem::SnapTo)
        .Method("MoveToward", &BubbleQueueItem::MoveToward)
        .Method("Tick", &BubbleQueueItem::Tick)
        .Method("IsLeaving", &BubbleQueueItem::IsLeaving)
        .Method("IsGone", &BubbleQueueItem::IsGone)
        .Method("IsDrained", &BubbleQueueItem::IsDrained);
    // Awake and Update are the names the engine calls, so BuildPool and UpdateQueue are bound to
    // them instead of to their own names.
    XentraClassBuilder<BubbleQueue, VelmoEngine::MonoBehaviour>(image, "", "BubbleQueue")
        .Field("bubblePrefab", &BubbleQueue::bubblePrefab)
        .Field("connectorPrefab", &BubbleQueue::connectorPrefab)
        .Field("overlayPrefab", &BubbleQueue::overlayPrefab)
        .Field("rowAnchor", &BubbleQueue::rowAnchor)
        .Field("hintRenderer", &BubbleQueue::hintRenderer)
        .Field("incomingRenderer", &BubbleQueue::incomingRenderer)
        .Field("lever", &BubbleQueue::lever)
        .Field("machineRenderer", &BubbleQueue::machineRenderer)
        .Field("glowRenderer", &BubbleQueue::glowRenderer)
        .Field("busySprite", &BubbleQueue::busySprite)
        .Field("idleSprite", &BubbleQueue::idleSprite)
        .Field("maxVisible", &BubbleQueue::maxVisible)
        .Field("spacing", &BubbleQueue::spacing)
        .Field("poolSize", &BubbleQueue::poolSize)
        .Field("iconEntries", &BubbleQueue::iconEntries)
        .Field("growOffsetCurve", &BubbleQueue::growOffsetCurve)
        .Field("growScaleCurve", &BubbleQueue::growScaleCurve)
        .Field("flyOffsetCurve", &BubbleQueue::flyOffsetCurve)
        .Field("shrinkScaleCurve", &BubbleQueue::shrinkScaleCurve)
        .Field("connectorGrowScaleCurve", &BubbleQueue::connectorGrowScaleCurve)
        .Field("connectorScaleCurve", &BubbleQueue::connectorScaleCurve)
        .Field("growDuration", &BubbleQueue::growDuration)
        .Field("leaveDuration", &BubbleQueue::leaveDuration)
        .Field("connectorPopDuration", &BubbleQueue::connectorPopDuration)
        .Field("hintDuration", &BubbleQueue::hintDuration)
        .Field("hintAlphaCurve", &BubbleQueue::hintAlphaCurve)
        .Field("incomingDuration", &BubbleQueue::incomingDuration)
        .Field("incomingAlphaCurve", &BubbleQueue::incomingAlphaCurve)
        .Field("incomingOffsetCurve", &BubbleQueue::incomingOffsetCurve)
        .Field("hintActive", &BubbleQueue::hintActive, runtime)
        .Field("hintTime", &BubbleQueue::hintTime, runtime)
        .Field("incomingActive", &BubbleQueue::incomingActive, runtime)
        .Field("incomingTime", &BubbleQueue::incomingTime, runtime)
        .Field("incomingFlag", &BubbleQueue::incomingFlag, runtime)
        .Field("incomingTransform", &BubbleQueue::incomingTransform, runtime)
        .Field("incomingBasePosition", &BubbleQueue::incomingBasePosition, runtime)
        .Field("pool", &BubbleQueue::pool, runtime)
        .Field("items", &BubbleQueue::items, runtime)
        .Field("nextPoolIndex", &BubbleQueue::nextPoolIndex, runtime)
        .Field("glowAlphaCurve", &BubbleQueue::glowAlphaCurve)
        .Method("Awake", &BubbleQueue::BuildPool, kXentraMethodPrivate)
        .Method("Update", &BubbleQueue::UpdateQueue, kXentraMethodPrivate)
        .Method("ShowIngredient", &BubbleQueue::ShowIngredient)
        .Method("ShowRecipe", &BubbleQueue::ShowRecipe)
        .Method("ShowIncoming", &BubbleQueue::ShowIncoming)
        .Method("CommitIncoming", &BubbleQueue::CommitIncoming)
        .Method("PlaceItem", &BubbleQueue::PlaceItem)
        .Method("Drain", &BubbleQueue::Drain)
        .Method("StartHint", &BubbleQueue::StartHint)
        .Method("StopHint", &BubbleQueue::StopHint);
}
} // namespace Game

/*
 * Claims each touch in the list that has just begun and is still free, and keeps the last such
 * record in caughtTouch until that same record is seen in its ended phase or ReleaseTouch is
 * called.
 */
#include "Managed/Game/Touch/TouchCatcher.h"

#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
void TouchCatcher::Register() { TouchInputAddHandler(TouchHandlerDelegate::Create(this, "HandleTouches"), TouchPriority::Entry(3)); }

void TouchCatcher::HandleTouches(XentraList* list)
{
    XentraListRef<TouchRecord*> touches{list};
    for (int32_t i = 0; i < touches.Count(); ++i)
    {
        TouchRecord* t = touches.At(i);
        if (t->phase == TouchRecord::kBegan && !t->claimed)
        {
            t->claimed = true;
            caughtTouch = t;
        }
        // Records are compared by address, so this relies on a finger keeping its record from one
        // call to the next.
        if (t == caughtTouch && t->phase == TouchRecord::kEnded)
            caughtTouch = nullptr;
    }
}

void RegisterTouchCatcherClasses(XentraImage* image)
{
    XentraClassBuilder<TouchCatcher, ModularBehaviour>(image, "", "TouchCatcher")
        .Field("caughtTouch", &TouchCatcher::caughtTouch, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Method("OnBeginHook", &TouchCatcher::OnBeginHook, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("HandleTouches", &TouchCatcher::HandleTouches)
        .Method("ReleaseTouch", &TouchCatcher::ReleaseTouch);
}
} // namespace Game

#pragma once
// RoomGuide: the mixing room's hint for a child who has never thrown a
// balloon. The pump shows it when a filled balloon joins the line while the
// room save's hint flag is set; from then on a pointer mimes the pull down
// the string at the head of the line, over and over, until a throw clears
// the flag and the guide is done.
//
// State: 0 not shown, 1 shown and waiting for the child, 2 done. Ready: the
// room is in view (its fade has cleared), is not being left and its view is
// at rest; the pointer shows only then, the intro waits for it and the
// balloon pool squeaks its waves only while the guide waits and is ready.

#include <cstdint>

#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

class XentraImage;

namespace VelmoEngine
{
class AnimationCurve;
class SpriteRenderer;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class RoomGuide : public VelmoEngine::MonoBehaviour
{
public:
    static constexpr int32_t kHidden = 0;
    static constexpr int32_t kWaiting = 1;
    static constexpr int32_t kDone = 2;

    VelmoEngine::Transform* pointer = nullptr;
    VelmoEngine::SpriteRenderer* pointerRenderer = nullptr;
    // The mime, in world space: from its start by the offset, along the
    // curve (0 to 1 over a period), its alpha along the other.
    VelmoEngine::Vector3 gestureStart{};
    VelmoEngine::Vector3 gestureOffset{0.0f, -0.6f, 0.0f};
    VelmoEngine::AnimationCurve* gestureCurve = nullptr;
    VelmoEngine::AnimationCurve* alphaCurve = nullptr;
    float gesturePeriod = 1.6f;
    // The room counts as in view once its fade amount is below this.
    float visibleFade = 0.05f;
    int32_t state = kHidden;
    float gestureTime = 0.0f;
    int32_t timesShown = 0;

    void Ctor();
    void Awake();
    // Starts (or restarts) the mime and waits for the child.
    void Show();
    virtual bool IsReady();
    virtual int32_t GetState() { return state; }
    void Update();

private:
    void ShowPointer(bool on, float alpha);
};

void RegisterRoomGuideClasses(XentraImage* image);
} // namespace Game

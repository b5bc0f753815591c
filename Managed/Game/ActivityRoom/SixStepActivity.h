#pragma once
// The six-step activity and its room steps. Its steps attach in the order
// step1, step5, step2, step3, step4, step6, which is the order they run.
// A character step shows its RoomCharacter, runs it until it reports
// finished, completes it, and hides it when the activity ends; it forwards
// touches to it (began and moved only while running, ended always). The
// idle object shows while the activity is not running; at the end the
// room's activity tray resets and hides its items. The timed show step
// runs the room's show for its duration; the tray show step first shows
// the tray display and places the tray's free items into the creatures,
// and switches the creatures off when the activity ends. Dismissed after
// its show, the activity is completed (its save flag set).

#include "Managed/Game/ActivityRoom/ActivityBehaviour.h"

namespace Game
{
class RoomCharacter;
class ShowController;
class SixStepActivity;

class RoomStep : public ActivityStepModule
{
public:
    SixStepActivity* roomActivity = nullptr;

    void OnAttachHook() override;
};

class PlainRoomStep : public RoomStep
{
};

class CharacterStep : public RoomStep
{
public:
    RoomCharacter* character = nullptr;

    void OnAttachHook() override;
    void OnEnterState1() override;
    void OnUpdateState1() override;
    void OnEnterState2() override;
    void OnActivityEnded() override;
    void OnTouchBegan(TouchRecord* touch) override;
    void OnTouchMoved(TouchRecord* touch) override;
    void OnTouchEnded(TouchRecord* touch) override;
};

class TimedShowStep : public ActivityStepModule
{
public:
    int32_t variantId = 0;
    int32_t showArgument = 0;
    float duration = 8.0f;
    float timer = 0.0f;
    ShowController* showController = nullptr;

    void Ctor() { duration = 8.0f; }
    void OnAttachHook() override;
    void OnEnterState1() override;
    void OnUpdateState1() override;
    void OnEnterState2() override;
};

class TrayShowStep : public TimedShowStep
{
public:
    void OnEnterState1() override;
    void OnActivityEnded() override;
};

class SixStepActivity : public ActivityBehaviour
{
public:
    CharacterStep* step1 = nullptr;
    CharacterStep* step2 = nullptr;
    CharacterStep* step3 = nullptr;
    CharacterStep* step4 = nullptr;
    CharacterStep* step5 = nullptr;
    TrayShowStep* step6 = nullptr;
    VelmoEngine::Component* idleObject = nullptr;

    void OnInitHook() override;
    void EndActivity() override;
    void OnActivityUpdate() override;
    void OnActivityShown() override {}
    void OnActivityDismissed(float, float) override;
};

void RegisterSixStepActivityClasses(XentraImage* image);
} // namespace Game

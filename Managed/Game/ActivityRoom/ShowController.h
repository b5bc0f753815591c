#pragma once
// The room's show, run at the end of an activity's show step.
//
// ShowController is a timed state machine: 1 starts, 2 presents (the hosts
// toss, the creatures present their items) until StopShow, 3 and 4 end the
// presentation once the hosts' animators are free, 5 celebrates until their
// unlock displays are done, 6 stops the variant, then reveals the figure,
// highlights the activity, shows the reveal display and moves the music on,
// 7 shows the figure's copy, lets the carousel dismiss the activity and,
// once the figure is done presenting, calls the machine back home. Each
// state waits its timing's delay before it acts.
//
// ShowVariant is one colour-and-items look of the show: the stage fades to
// its colour, its zoom items play while it is shown, and on stopping the
// flash fader flashes the colour and the stage fades out again.
//
// ColourFader fades one renderer's tint colour; a fully transparent colour
// keeps the renderer disabled.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Renderer;
} // namespace VelmoEngine

namespace Game
{
class CreatureTrio;
class HostPair;
class LayeredMusicBehaviour;
class ShowController;
class ShowcaseFigure;
class VariantCarousel;
class ZoomBurstItem;

// The tint colour the show's faders, items and figure share.
extern const char* const kShowTintProperty;

class ShowStateTiming : public XentraObject
{
public:
    float delay = 0.0f;
};

class ColourFader : public ModularBehaviour
{
public:
    VelmoEngine::AnimationCurve* curve = nullptr;
    VelmoEngine::Renderer* targetRenderer = nullptr;
    float t = 0.0f;
    float fadeDuration = 1.0f;
    VelmoEngine::Color current = {};
    VelmoEngine::Color from = {};
    VelmoEngine::Color to = {};
    int32_t colourPropertyId = 0;
    bool rendererShown = false;

    void Ctor() { fadeDuration = 1.0f; }
    void OnInitHook() override;
    void OnUpdateHook() override;

    void FadeTo(VelmoEngine::Color c, float duration);
    void FadeOutCurrent(float duration);
    void Set(VelmoEngine::Color start, VelmoEngine::Color end, float duration);
    void Clear();
    void Enable();
    bool IsDone() { return t >= 1.0f; }

private:
    void WriteColour();
    void ShowRenderer(bool shown);
};

class ShowVariant : public ModularBehaviour
{
public:
    int32_t variantId = 0;
    VelmoEngine::Color colour = {};
    float fadeDuration = 4.0f;
    XentraListRef<ZoomBurstItem*> items;
    float variantTimer = 0.0f;
    bool running = false;
    bool fadeOutStarted = false;
    int32_t variantState = 0;
    ShowController* controller = nullptr;

    void Ctor() { fadeDuration = 4.0f; }
    void OnBeginHook() override;
    void OnUpdateHook() override;

    virtual void OnSetup(int32_t) {}
    virtual void UpdateRunning() {}
    virtual void OnStopped() {}
    virtual void OnStarted();
    virtual bool IsStarted();
    virtual void OnShown();
    virtual void OnStopping();
    virtual bool IsStopped();
    virtual bool IsIdle() { return variantState == 0; }
};

class ShowController : public ModularBehaviour
{
public:
    XentraListRef<ShowVariant*> variants;
    ColourFader* stageFader = nullptr;
    ColourFader* flashFader = nullptr;
    ColourFader* itemFader = nullptr;
    ShowVariant* currentVariant = nullptr;
    CreatureTrio* creatureTrio = nullptr;
    LayeredMusicBehaviour* music = nullptr;
    float revealTime = 0.5f;
    float releaseTime = 1.4f;
    HostPair* hosts = nullptr;
    VariantCarousel* carousel = nullptr;
    ShowcaseFigure* figure = nullptr;
    int32_t state = 0;
    float stateTimer = 0.0f;
    XentraArrayRef<ShowStateTiming*> stateTimings;
    float finaleTimer = -1.0f;
    int32_t showArgument = 0;

    void Ctor();
    void OnBeginHook() override;
    void OnUpdateHook() override;

    void StartShow(int32_t variantId, int32_t argument);
    void StopShow();
    void SelectVariant(int32_t id);
    void SetState(int32_t s);
    int32_t GetState() { return state; }

private:
    void Act(bool entering);
    void ActFinale(bool entering);
};

void RegisterShowControllerClasses(XentraImage* image);
} // namespace Game

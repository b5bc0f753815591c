#pragma once
// The picture shown in front of everything while the level loader changes
// levels. One object, made from a resources prefab on first use, survives
// scene loads and always keeps the next screen ready: a screen prefab drawn
// at random from its records (weighted by the kind table) is loaded
// asynchronously and placed under the anchor. Begin starts a transition;
// after the show delay the screen fades in, stays while the loader holds it
// and for at least 2 seconds once shown, fades out, and then prepares the
// next screen. A release before the fade-in started finishes at once,
// never shown.

#include <cstdint>

#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace VelmoEngine
{
class AnimationCurve;
class Renderer;
class ResourceRequest;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class TransitionScreenRecord : public XentraObject
{
public:
    int32_t kind = 0;
    XentraString* path = nullptr;
};

class TransitionScreen : public VelmoEngine::MonoBehaviour
{
public:
    static TransitionScreen* instance;

    VelmoEngine::Transform* anchor = nullptr;
    VelmoEngine::AnimationCurve* fadeCurve = nullptr;
    float fadeDuration = 0.2f;
    float showDelay = 0.5f;
    XentraListRef<TransitionScreenRecord*> records;
    VelmoEngine::Renderer* instanceRenderer = nullptr;
    VelmoEngine::ResourceRequest* pendingLoad = nullptr;
    int32_t styleValueId = 0;
    int32_t styleColourId = 0;
    int32_t fadeId = 0;
    TransitionScreenRecord* currentRecord = nullptr;
    bool whiteFade = false;
    bool held = false;
    bool active = false;
    bool fullyShown = false;
    bool showStarted = false;
    float showTime = 0.0f;
    float fade = -1.0f;
    float beginTime = 0.0f;
    XentraArrayRef<int32_t> kindTable;

    void Ctor();
    static TransitionScreen* GetInstance();
    void Awake();
    void Start() { PrepareNext(); }
    void Update();
    void PrepareNext();
    TransitionScreenRecord* PickRecord();
    TransitionScreenRecord* PickRecordOfKind(int32_t kind);
    void Begin(bool white);
    void Release() { held = false; }
    bool get_IsHeld() { return held; }
    bool get_IsActive() { return active; }
    void ApplyFadeStyle();
    void Finish();

private:
    void SetFadeValue(float value);
    void TakeLoadedScreen();
};

void RegisterTransitionScreenClasses(XentraImage* image);
} // namespace Game

#pragma once
// Overlay.ScreenFader: a full-screen quad of one colour drawn in immediate
// mode after its camera has rendered ("OnPostRender"), faded in and out
// along a curve: white flashes, fades to a colour and back. It sits on an
// overlay camera's object; the last one to wake is the instance. (The level
// loader's fade quad is the other ScreenFader, in the root namespace.)
//
// The fade coroutine's two opening waits are end-of-frame waits.

#include <cstdint>

#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Camera;
class Material;
} // namespace VelmoEngine

namespace Game
{
namespace Overlay
{
class ScreenFader;

class FadeRoutine : public XentraIEnumerator
{
public:
    VelmoEngine::Color from = {};
    VelmoEngine::Color to = {};
    float duration = 0.0f;
    bool hideWhenDone = false;
    ScreenFader* fader = nullptr;
    float elapsed = 0.0f;
    XentraObject* current = nullptr;
    int32_t step = 0;

    bool MoveNext() override;
    XentraObject* get_Current() override { return current; }
    void Reset() override;
};

class ScreenFader : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::AnimationCurve* fadeCurve = nullptr;
    VelmoEngine::Color defaultColor = {};
    VelmoEngine::Material* overlayMaterial = nullptr;
    float fadeInDuration = 0.82f;
    float fadeOutDuration = 0.82f;
    bool visible = true;
    VelmoEngine::Camera* overlayCamera = nullptr;
    bool fading = false;

    static ScreenFader* instance;

    void Awake();
    void OnPostRender();
    void DrawOverlay();
    void SetWhite(bool hide);
    void SetColor(bool hide, VelmoEngine::Color colour);
    void Hide() { visible = false; }
    VelmoEngine::Color GetColor();
    float GetAlpha() { return GetColor().a; }
    float GetFadeOutDuration() { return fadeOutDuration; }
    bool IsFading() { return fading; }
    float FadeFromWhite(bool hide);
    float FadeToWhite(bool hide);
    float FadeFromColor(bool hide, VelmoEngine::Color colour);
    float FadeToColor(bool hide, VelmoEngine::Color colour);
    float FadeFromDefault(bool hide);
    float FadeToDefault(bool hide);
    float FadeToDefaultOver(bool hide, float duration);

    void SetMaterialColor(VelmoEngine::Color colour);

private:
    // Stops every coroutine of the fader and starts the fade.
    void StartFade(VelmoEngine::Color from, VelmoEngine::Color to, float duration, bool hide);
};
} // namespace Overlay

void RegisterOverlayFaderClasses(XentraImage* image);
} // namespace Game

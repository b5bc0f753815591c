/*
 * Drives a fade by writing a colour and an amount to the material of the renderer on the same
 * object. Setup finds the renderer, material and property ids once, and the other methods depend
 * on them. SetFadeAmount also switches the renderer on or off to match the amount.
 */
#include "Managed/Game/Helpers/ScreenFader.h"

#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Renderer.h"

namespace Game
{
namespace
{
// Mathf.Approximately compares relative to its operands, so beside 0 it
// takes only denormal amounts; a fade of a millionth is about 0 all the same
// (it moves no pixel), and a hundredth is not.
bool IsAboutZero(float amount) { return VelmoEngine::Mathf::Abs(amount) < 1e-5f; }
} // namespace

const char* const ScreenFader::kAmountPropertyName = "_FadeAmount";
const char* const ScreenFader::kColourPropertyName = "_FadeColor";

void ScreenFader::OnInitHook()
{
    ModularBehaviour::OnInitHook();
    Setup();
}

void ScreenFader::Setup()
{
    // Outside play mode nothing is looked up and the material stays null, so the amount methods
    // raise and SetFadeColour does nothing.
    if (!VelmoEngine::Application::get_isPlaying())
        return;
    fadeRenderer = VelmoEngine::Generic::GetComponent<VelmoEngine::Renderer>(static_cast<VelmoEngine::Component*>(this));
    if (!VelmoEngine::Object::op_Implicit(fadeRenderer))
        RaiseNullReference();
    fadeMaterial = fadeRenderer->get_material();
    colourProperty = VelmoEngine::Shader::PropertyToID(xentra_string_new(kColourPropertyName));
    amountProperty = VelmoEngine::Shader::PropertyToID(xentra_string_new(kAmountPropertyName));
    // Only the colour is written here; the material keeps its own amount until SetFadeAmount is
    // called. With showAtStart off, the renderer's enabled state is left as it was.
    if (showAtStart)
    {
        fadeRenderer->set_enabled(true);
        fadeMaterial->SetColorID(colourProperty, fadeColour);
    }
}

void ScreenFader::SetFadeAmount(float x)
{
    if (!VelmoEngine::Object::op_Implicit(fadeMaterial))
        RaiseNullReference();
    amount = x;
    fadeMaterial->SetFloatID(amountProperty, x);
    // The amount is written even when the renderer goes off, so GetFadeAmount still returns it.
    // The test uses the absolute value: 0.5 and -0.5 both keep the renderer on, and 0 turns it
    // off.
    fadeRenderer->set_enabled(!IsAboutZero(amount));
}

void ScreenFader::SetFadeColour(VelmoEngine::Color c)
{
    if (VelmoEngine::Object::op_Implicit(fadeMaterial))
        fadeMaterial->SetColorID(colourProperty, c);
}

float ScreenFader::GetFadeAmount()
{
    if (!VelmoEngine::Object::op_Implicit(fadeMaterial))
        RaiseNullReference();
    // Read from the material, not from the amount field, which starts at 1 and may differ until
    // the first SetFadeAmount.
    return fadeMaterial->GetFloatID(amountProperty);
}

void RegisterScreenFaderClasses(XentraImage* image)
{
    // Marks the state that Setup and SetFadeAmount fill at run time as private and not serialized;
    // showAtStart and fadeColour are registered without it, as they are inputs to Setup.
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<ScreenFader, ModularBehaviour>(image, "", "ScreenFader")
        .Field("fadeRenderer", &ScreenFader::fadeRenderer, hidden)
        .Field("fadeMaterial", &ScreenFader::fadeMaterial, hidden)
        .Field("colourProperty", &ScreenFader::colourProperty, hidden)
        .Field("amountProperty", &ScreenFader::amountProperty, hidden)
        .Field("amount", &ScreenFader::amount, hidden)
        .Field("showAtStart", &ScreenFader::showAtStart)
        .Field("fadeColour", &ScreenFader::fadeColour)
        .Method("OnInitHook", &ScreenFader::OnInitHook, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("SetFadeAmount", &ScreenFader::SetFadeAmount)
        .Method("SetFadeColour", &ScreenFader::SetFadeColour)
        .Method("GetFadeAmount", &ScreenFader::GetFadeAmount);
}
} // namespace Game

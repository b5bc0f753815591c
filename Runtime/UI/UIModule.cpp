/*
 * Registers the three UI component classes, and separately hooks one empty step into the
 * initialize, cleanup and reserved module callbacks, so that those callbacks do no work for this
 * module.
 */
#include "Runtime/Callbacks/ModuleCallbacks.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIScriptBindings.h"

namespace UI
{
namespace
{
void UIModuleStep()
{
}
} // namespace

void RegisterUIClasses()
{
    CanvasRenderer::RegisterClass();
    Canvas::RegisterClass();
    CanvasGroup::RegisterClass();
}

void RegisterUIModule()
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    callbacks.initialize.Register(&UIModuleStep);
    callbacks.cleanup.Register(&UIModuleStep);
    callbacks.reserved.Register(&UIModuleStep);
}
} // namespace UI

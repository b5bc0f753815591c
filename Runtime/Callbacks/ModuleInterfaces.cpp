/*
 * Holds one plain pointer per optional module interface, with a getter and a setter for each.
 * Nothing here deletes an object or counts references, so replacing or clearing a slot leaves the
 * old object's lifetime to other code.
 */
#include "Runtime/Callbacks/ModuleInterfaces.h"

namespace
{
// These null values are constant initialisers, in place before any constructor runs, so a pointer
// stored during static initialisation is not overwritten afterwards.
TextRendering::ITextRendering* s_TextRendering = nullptr;
UI::CanvasManager* s_CanvasManager = nullptr;
IOcclusionCulling* s_OcclusionCulling = nullptr;
IPhysicsExtension* s_PhysicsExtension = nullptr;
IPauseListener* s_PauseListener = nullptr;
IStereoModule* s_StereoModule = nullptr;
} // namespace

TextRendering::ITextRendering* GetTextRenderingInterface() { return s_TextRendering; }
// Passing null empties the slot, and the getter then answers null again.
void SetTextRenderingInterface(TextRendering::ITextRendering* module) { s_TextRendering = module; }

UI::CanvasManager* GetCanvasManagerInterface() { return s_CanvasManager; }
void SetCanvasManagerInterface(UI::CanvasManager* module) { s_CanvasManager = module; }

IOcclusionCulling* GetOcclusionCullingInterface() { return s_OcclusionCulling; }
void SetOcclusionCullingInterface(IOcclusionCulling* module) { s_OcclusionCulling = module; }

IPhysicsExtension* GetPhysicsExtensionInterface() { return s_PhysicsExtension; }
void SetPhysicsExtensionInterface(IPhysicsExtension* module) { s_PhysicsExtension = module; }

IPauseListener* GetPauseListenerInterface() { return s_PauseListener; }
void SetPauseListenerInterface(IPauseListener* module) { s_PauseListener = module; }

IStereoModule* GetStereoModuleInterface() { return s_StereoModule; }
void SetStereoModuleInterface(IStereoModule* module) { s_StereoModule = module; }

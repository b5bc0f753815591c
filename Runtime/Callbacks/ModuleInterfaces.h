#pragma once
// Process-wide interface slots of optional engine modules. A module stores
// its interface object when it starts (and clears it when it ends); core
// code fetches the pointer and skips the call when it is null. Set once
// during start-up on the main thread, so no locking.

namespace TextRendering { class ITextRendering; }
namespace UI { class CanvasManager; }
class IOcclusionCulling;
class IPhysicsExtension;
class IPauseListener;
class IStereoModule;

TextRendering::ITextRendering* GetTextRenderingInterface();
void SetTextRenderingInterface(TextRendering::ITextRendering* module);

UI::CanvasManager* GetCanvasManagerInterface();
void SetCanvasManagerInterface(UI::CanvasManager* module);

IOcclusionCulling* GetOcclusionCullingInterface();
void SetOcclusionCullingInterface(IOcclusionCulling* module);

IPhysicsExtension* GetPhysicsExtensionInterface();
void SetPhysicsExtensionInterface(IPhysicsExtension* module);

IPauseListener* GetPauseListenerInterface();
void SetPauseListenerInterface(IPauseListener* module);

IStereoModule* GetStereoModuleInterface();
void SetStereoModuleInterface(IStereoModule* module);

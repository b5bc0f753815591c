#pragma once
// The UI library hosted outside the test fixture, for the fuzz target and
// the benchmarks: the engine's scripting API, the UI assembly and a small
// host assembly ("UIHost.dll") over the object model, with the canvas,
// shader, mesh, texture, sprite and font classes, a counting test device,
// the time and input managers, and the script manager awake. Everything is
// started once per process; a caller makes its scene, runs frames and
// destroys its objects.

#include <functional>

class GameObject;
class MonoBehaviour;
class XentraClass;
class XentraException;

class XentraImage;

namespace uihost
{
// Classes of the caller's own, registered into "UIHost.dll" when it opens
// (call before Start).
void AddHostClasses(void (*registerFn)(XentraImage* image));
// Starts the host (once); the screen is width x height pixels.
void Start(int width, int height);
// A UI class of "VelmoEngine.UI.dll" (null when it has none by that name).
XentraClass* UIClass(const char* nameSpace, const char* name);
// An active game object with a rect transform, under the parent when given.
GameObject* NewUIObject(const char* name, GameObject* parent = nullptr);
// A behaviour of the managed class added to the object (Awake and OnEnable
// as the engine delivers them).
MonoBehaviour* AddScript(GameObject& object, XentraClass* klass);
// The managed object of a behaviour.
template<class T>
T* Instance(MonoBehaviour* behaviour);
// Runs the body as managed code; the exception it raised, or null.
XentraException* RunManaged(const std::function<void()>& body);
// One frame of the canvases: the will-render event (the registry's layout
// and graphic rebuilds), then the screen-space canvases placed, gathered and
// their geometry written.
void CanvasFrame();
// Destroys every root game object (with its hierarchy) and the meshes,
// materials and textures the library made.
void DestroyScene();
} // namespace uihost

#include "Runtime/Mono/MonoBehaviour.h"

template<class T>
T* uihost::Instance(MonoBehaviour* behaviour)
{
    return behaviour ? static_cast<T*>(behaviour->GetInstance()) : nullptr;
}

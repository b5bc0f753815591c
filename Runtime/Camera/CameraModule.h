#pragma once
// What every camera and render loop refers to by identity, set up once: the
// list of all camera objects and the script messages cameras and renderers
// send.

#include "Runtime/Containers/DynamicArray.h"

class Camera;
class MessageIdentifier;

// A process-wide array registered with the runtime's initialise and cleanup
// lists: the header is made at initialisation (or at once) and freed at
// cleanup. Names keep at most 31 characters.
struct RegisteredGlobalArray
{
    dynamic_array<void*>* array = nullptr;
    MemLabelId label;
    int alignment = 16;
    char category[32] = {};
    char name[32] = {};
};
void RegisterGlobalArray(RegisteredGlobalArray& record, const char* category, const char* name, int allocateAtInitialization,
                         int order);

// Every constructed camera, in construction order disturbed by removals
// (the last entry moves into a removed one's place).
RegisteredGlobalArray& GetAllCamerasRecord();
int GetAllCamerasCount();
Camera* GetAllCamerasAt(int index);
void AddToAllCameras(Camera* camera);
void RemoveFromAllCameras(Camera* camera);

const MessageIdentifier& GetPreCullMessage();
const MessageIdentifier& GetPostRenderMessage();
const MessageIdentifier& GetPreRenderMessage();
const MessageIdentifier& GetWillRenderObjectMessage();

// The scripts' camera callback lists (Camera.onPreCull, onPreRender and
// onPostRender), run with the camera's managed wrapper once the scripting
// layer is loaded; an exception a handler raises is logged and goes no
// further.
enum CameraScriptCallback
{
    kCameraScriptPreCull,
    kCameraScriptPreRender,
    kCameraScriptPostRender
};
void FireCameraScriptCallback(CameraScriptCallback callback, Camera& camera);

// The enabled, registered script behaviours on the camera's game object
// hand their image-filter method to it again: a camera added after them
// found none registered.
void AddScriptImageFiltersToCamera(Camera& camera);

// Registers the camera, renderer, graphics settings and quality settings
// classes.
void RegisterCameraModuleClasses();

#pragma once
// Keeps the active lightmap settings' arrays and the renderers' lightmap
// indices consistent as scenes load (alone or additively), unload and become
// active.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"

struct LoadedSceneObject
{
    int32_t instanceID;
    const struct TypeRecord* type;
};

void OnSceneLoadedLightmaps(int32_t sceneHandle, const dynamic_array<LoadedSceneObject>& objects, int mode);
void OnSceneUnloadedLightmaps(int sceneHandle);
void OnActiveSceneChangedLightmaps(int previousScene, int newScene);

void RegisterLightmapSceneCallbacks();
void UnregisterLightmapSceneCallbacks();

// What the scene load tells the GI runtime, installed by it: a scene loaded
// (handle, load mode) and a scene's systems removed (handle).
struct LightmapGIHooks
{
    void (*loadSceneGI)(int32_t sceneHandle, int mode);
    void (*sceneUnloaded)(int32_t sceneHandle);
};
void SetLightmapGIHooks(const LightmapGIHooks* hooks);

#pragma once
// Bound functions of Object, GameObject, Component, Behaviour, MonoBehaviour,
// ScriptableObject and Coroutine, with the creation of a scripted game
// object and the type checks of AddComponent.

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Mono/ScriptingTypes.h"

class GameObject;

// A new active game object with the name ("New Game Object" for null) and a
// Transform.
GameObject* CreateScriptedGameObject(const char* name);

// The component of the managed type added to the game object (its required
// components first), as its wrapper; null (logged against the game object)
// for a missing type, for MonoBehaviour itself, for a class that is neither a
// script nor an engine type and for an addition the component rules refuse.
ScriptingObjectPtr AddComponentWithType(GameObject& gameObject, ScriptingObjectPtr type);
// Lets the engine's add of a component by name add script behaviours by the
// names of their script classes.
void InstallAddScriptComponentByName();

// Appends, in the engine's order of active game objects, each whose tag is
// the given one.
void CollectGameObjectsWithTag(uint16_t tag, dynamic_array<GameObject*>& out);

#pragma once
// Game-object level rules of the object model: the checks that guard
// immediate destruction of components, game objects and assets, the
// destruction of a whole hierarchy (its memory is freed on the
// "BatchDeleteObjects" thread in batches of at most 256 objects), component
// removal rules, and the small services built on them.

#include <cstdint>
#include <initializer_list>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"

class Object;
class GameObject;
class MessageIdentifier;
class Transform;
struct MessageData;
struct TypeRecord;
namespace Velmo { class Component; }

enum { kBatchDeleteMaxObjects = 256 };

// Object flag bits used by the destruction checks (hide flags live at bit 13
// of the flag word, so these are hide flags 0x40 and 0x08).
enum
{
    kDontAllowDestructionFlagBit = 1u << 19,
    kGeneratedPrefabFlagBit = 1u << 16
};

// False (logged with the object as context) for an object that may not be
// destroyed at this time.
bool IsDestroyAllowedNow(Object* object);
// Destroys at once after every check; null is ignored. True when the object
// was destroyed (or handed to the batch deleter), false when refused.
bool DestroyObjectImmediate(Object* object, bool forceDestroy = false);
// Destroys a game object and all its descendants. A hierarchy holding a game
// object that is being activated or deactivated is refused as a whole
// (logged), so no child is left behind with a destroyed parent.
bool DestroyGameObjectHierarchy(GameObject& gameObject);

// Adds a component of the type after every rule check (conflicts, single
// instances, generated prefabs, abstract classes), its required components
// first. Null with the reasons in the error text when refused; a refused
// request adds nothing.
Velmo::Component* AddComponents(GameObject& gameObject, const TypeRecord* type, core::string* error);
// The rule checks of adding a type, with nothing added: appends to toAdd
// what is to be added, its required types first and the type last; accepted
// holds the types this request has accepted so far (one request may collect
// several types into the same lists). False with the reason in the error
// text when refused.
bool CollectComponentsToAdd(GameObject& gameObject, const TypeRecord* type, dynamic_array<const TypeRecord*>& toAdd,
                            dynamic_array<const TypeRecord*>& accepted, core::string* error);
// Collects a type another one requires: an abstract one is refused, with
// its concrete choices in the error text.
bool CollectRequiredComponent(GameObject& gameObject, const TypeRecord* required, dynamic_array<const TypeRecord*>& toAdd,
                              dynamic_array<const TypeRecord*>& accepted, core::string* error);
// "VelmoEngine." before the name is ignored. A name that is no engine
// component type adds the script behaviour of the script class of that name,
// when the scripting layer knows one.
Velmo::Component* AddComponentByName(GameObject& gameObject, const char* className, core::string* error);
// The scripting layer's add of a script behaviour by its class name: found
// is false (and nothing is added) when no script class has the name.
typedef Velmo::Component* (*AddScriptComponentByNameFunction)(GameObject& gameObject, const char* className,
                                                               core::string* error, bool& found);
void SetAddScriptComponentByNameFunction(AddScriptComponentByNameFunction function);
// Adds one component without the rule checks.
Velmo::Component* AddComponentInternal(GameObject& gameObject, const TypeRecord* type, core::string* error);
Velmo::Component* CreateComponent(const TypeRecord* type, core::string* error);
// A game object with a transform-less start, named, woken, activated, with
// the named components added in order (each failure logged).
GameObject* CreateGameObjectWithComponents(const char* name, std::initializer_list<const char*> classNames);
// The same with hide flags, given before the components are added (so they
// take them too), activated only when asked.
GameObject* CreateGameObjectWithComponents(const char* name, bool activate, int hideFlags,
                                           std::initializer_list<const char*> classNames);
// Installs the add and destroy operations where the object model and the
// delayed calls look for them.
void RegisterGameObjectUtilityHooks();

// Destroys every object in the engine's shutdown order: scene hierarchies
// from their roots (kept ones last), then everything that is not a game
// manager, then the managers from table slot 27 down to 1, then the rest
// (the player settings included).
void CleanupAllObjects();
// What the clean-up runs between the hierarchies and the rest: the scripting
// layer's disable notifications of the script objects that remain. Installed
// by the engine's start-up; without it the step is skipped.
typedef void (*CleanupScriptObjectsFunction)();
void SetCleanupScriptObjectsFunction(CleanupScriptObjectsFunction function);
// What the clean-up runs once the object registry is locked, before the
// objects go: the caches that hold objects of their own (the text meshes,
// the temporary render textures) give them up first, keep mark or not.
// Installed by the engine's start-up; without it the step is skipped.
typedef void (*ReleaseCachedObjectsFunction)();
void SetReleaseCachedObjectsFunction(ReleaseCachedObjectsFunction function);

// False with the reason in the error text when the component may not be removed.
bool CanRemoveComponent(Velmo::Component& component, core::string* error);

void StartBatchDeleteThread();
void StopBatchDeleteThread();
bool IsBatchDeleteThreadRunning();
// Batches objects by id (taken from the id map, never loaded).
void BatchDeleteObjectsByID(const int32_t* instanceIDs, int count);
// With unload, assets are unloaded rather than destroyed: they keep their
// place in their file and load again when referenced (unused-asset
// collection).
void BatchDeleteObjectsByID(const int32_t* instanceIDs, int count, bool unload);

// Sends to every game object that still exists and is active.
void SendMessageToAllActiveGameObjects(const MessageIdentifier& message, MessageData& data);

Velmo::Component* FindComponentInParents(GameObject& gameObject, const TypeRecord* type);
void GetComponentsInChildren(GameObject& gameObject, bool includeInactive, const TypeRecord* type, dynamic_array<Velmo::Component*>& out);
Transform* GetTransformOf(Object* object);
// Reset, ResetFromSiblings, wake with mode 0.
void ResetAndAwake(Object& object);

// The text of a game object's place in its hierarchy ("Root/Child"); empty
// for objects that are neither game objects nor components.
core::string GetHierarchyPath(Object* object);
core::string GetHierarchyPathMessage(Object* object);

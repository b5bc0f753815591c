/*
 * Finds, makes and destroys engine objects for tests through the engine's search by type.
 */
#include "tests/Support/TestObjects.h"

#include <cstring>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"

namespace
{
void DestroyAllOfType(const TypeRecord* type)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfType(type, objects);
    for (Object* o : objects)
        DestroyObject(o);
}
}

void DestroyAllObjects()
{
    DestroyAllOfType(TypeOf<GameObject>());
    // This second search runs after the game objects are gone, so it lists only what is still
    // alive.
    DestroyAllOfType(TypeOf<Object>());
}

GameObject* FindGameObject(const char* name)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfType(TypeOf<GameObject>(), objects);
    for (Object* o : objects)
        if (strcmp(o->GetName(), name) == 0)
            return static_cast<GameObject*>(o);
    return nullptr;
}

Object* ProduceGameManager(const TypeRecord* type, int slot)
{
    Object* manager = Object::Produce(type, type, 0, kMemBaseObject, kCreateObjectDefault);
    // The cast is unchecked: the type must derive from GameManager.
    SetGameManager(slot, static_cast<GameManager*>(manager));
    return manager;
}

#include "tests/Support/TestObjects.h"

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
    DestroyAllOfType(TypeOf<Object>());
}

Object* ProduceGameManager(const TypeRecord* type, int slot)
{
    Object* manager = Object::Produce(type, type, 0, kMemBaseObject, kCreateObjectDefault);
    SetGameManager(slot, static_cast<GameManager*>(manager));
    return manager;
}

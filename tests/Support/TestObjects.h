#pragma once
// Objects the engine's test fixtures make and clear away.

#include "Runtime/BaseClasses/BaseObject.h"

class GameObject;

// Destroys every live object at the end of a test: the game objects first,
// so that they let go of their components, then whatever is left.
void DestroyAllObjects();

// The first live game object of the name, or null.
GameObject* FindGameObject(const char* name);

// A game manager of the class, made as the engine makes one and put in its
// slot of the manager table.
Object* ProduceGameManager(const TypeRecord* type, int slot);
template<class T>
T* MakeGameManager(int slot)
{
    return static_cast<T*>(ProduceGameManager(TypeOf<T>(), slot));
}

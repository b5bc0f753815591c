/*
 * Resolves a name path in two passes over possible starting objects: first the active lists, then,
 * when those give nothing, all the non-persistent game objects. Both passes hand each candidate to
 * one matcher, which compares the first name itself and leaves the rest of the path to the
 * transform. The first match ends the search.
 */
#include "Runtime/GameCode/GameObjectFind.h"

#include <cstring>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// The game object of the transform at the end of the path, starting from a
// game object whose name begins the path. The name must be followed by the
// path's end or by "/" (a name may itself contain "/").
GameObject* MatchFrom(GameObject& start, const char* path, size_t pathLength, bool rootsOnly, bool activeChildrenOnly)
{
    const char* name = start.GetName();
    const size_t nameLength = name ? strlen(name) : 0;
    if (nameLength == 0 || nameLength > pathLength || memcmp(name, path, nameLength) != 0)
        return nullptr;
    const char* tail = path + nameLength;
    // A matching prefix is not enough: for the path "ab/c" an object named "a" passes the
    // comparison, but the next character is 'b', so it is refused.
    if (*tail != 0 && *tail != '/')
        return nullptr;
    Transform* transform = static_cast<Transform*>(start.QueryComponentByType(TypeOf<Transform>()));
    if (!transform || (rootsOnly && transform->GetParent()))
        return nullptr;
    if (*tail == 0)
        return &start;
    // The tail is at a "/" here, so one character further is still inside the text.
    Transform* found = transform->FindRelativeTransformWithPath(tail + 1, activeChildrenOnly);
    return found ? found->GetGameObjectPtr() : nullptr;
}

GameObject* FindAmongActive(const char* path, size_t pathLength, bool rootsOnly)
{
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    if (!lists)
        return nullptr;
    // The tagged list is walked to its end first, so a tagged match wins over an untagged one. The
    // list is a ring: coming back to its head ends the walk.
    for (ActiveGameObjectNode* head : {&lists->tagged, &lists->untagged})
        for (ActiveGameObjectNode* node = head->previous; node && node != head; node = node->previous)
            if (node->owner)
                if (GameObject* found = MatchFrom(*node->owner, path, pathLength, rootsOnly, true))
                    return found;
    return nullptr;
}

GameObject* FindAmongAll(const char* path, size_t pathLength, bool rootsOnly)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfType(TypeOf<GameObject>(), objects, true);
    for (Object* object : objects)
    {
        if (object->IsPersistent())
            continue;
        if (GameObject* found = MatchFrom(*static_cast<GameObject*>(object), path, pathLength, rootsOnly, false))
            return found;
    }
    return nullptr;
}
} // namespace

GameObject* FindGameObjectByPath(const char* path)
{
    if (!path)
        return nullptr;
    const bool rootsOnly = path[0] == '/';
    // Only one slash is dropped.
    const char* rest = rootsOnly ? path + 1 : path;
    const size_t length = strlen(rest);
    if (length == 0)
        return nullptr;
    if (GameObject* found = FindAmongActive(rest, length, rootsOnly))
        return found;
    // Active objects are tried again here: "a/b" with a active and b inactive fails above and
    // matches now.
    return FindAmongAll(rest, length, rootsOnly);
}

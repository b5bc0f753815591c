#pragma once
// What the transform layer needs from the scene layer: the scene that takes
// a transform woken as a root, the active scene, and the two operations that
// list and unlist root transforms. The scene layer installs its
// implementation at start-up; without one no transform is listed anywhere.

#include <cstdint>

class Transform;
class RuntimeScene;

// A transform's link in its scene's list of root transforms.
struct TransformRootLink
{
    TransformRootLink* previous = nullptr;
    TransformRootLink* next = nullptr;
    Transform* owner = nullptr;

    bool IsListed() const { return previous != nullptr; }
};

// A circular list of root links with a sentinel head, in insertion order.
class TransformRootList
{
public:
    TransformRootList() { m_Head.previous = m_Head.next = &m_Head; }
    TransformRootList(const TransformRootList&) = delete;
    TransformRootList& operator=(const TransformRootList&) = delete;
    ~TransformRootList() { Clear(); }

    void PushBack(TransformRootLink& link)
    {
        link.previous = m_Head.previous;
        link.next = &m_Head;
        m_Head.previous->next = &link;
        m_Head.previous = &link;
    }
    static void Unlink(TransformRootLink& link)
    {
        if (!link.previous)
            return;
        link.previous->next = link.next;
        link.next->previous = link.previous;
        link.previous = link.next = nullptr;
    }
    void Clear()
    {
        while (m_Head.next != &m_Head)
            Unlink(*m_Head.next);
    }
    bool IsEmpty() const { return m_Head.next == &m_Head; }
    const TransformRootLink* Begin() const { return m_Head.next; }
    const TransformRootLink* End() const { return &m_Head; }

private:
    TransformRootLink m_Head;
};

class ITransformSceneHooks
{
public:
    virtual ~ITransformSceneHooks() {}
    // The last entry of the list of scenes being loaded when that list is not
    // empty and the entry is not null, else the active scene.
    virtual RuntimeScene* GetSceneForWokenRoot() = 0;
    // The active scene, else the most recently loaded one, else null.
    virtual RuntimeScene* GetActiveScene() = 0;
    // Lists an unlisted transform at the end of the scene's root list and
    // sets its scene (Transform::SetSceneInternal).
    virtual void AddRootToScene(RuntimeScene& scene, Transform& transform) = 0;
    // Unlists a listed transform; always clears its scene.
    virtual void RemoveRootFromScene(Transform& transform) = 0;
    virtual int64_t GetSceneHandle(const RuntimeScene* scene) = 0;
};

void SetTransformSceneHooks(ITransformSceneHooks* hooks);
ITransformSceneHooks* GetTransformSceneHooks();

#pragma once
// Starts the object model with the transform classes and a recording
// component ("Recorder") that journals the transform messages it receives;
// scenes are a small test implementation of the scene hooks.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "tests/Support/LogCapture.h"

class Recorder : public Velmo::Component
{
    DECLARE_OBJECT_CLASS(Recorder, Velmo::Component)
public:
    Recorder(MemLabelId label, ObjectCreationMode mode) : Velmo::Component(label, mode) {}
    void Deactivate(int operation) override
    {
        if (onDeactivate)
            onDeactivate(*this);
    }
    static std::function<void(Recorder&)> onDeactivate;
    // Runs after a received message is journaled (message name, receiver).
    static std::function<void(const std::string&, Recorder&)> onMessage;
};

// "<message>:<game object name>" or "kind<k>:<names>" entries, in order.
std::vector<std::string>& Journal();

class RuntimeScene
{
public:
    TransformRootList roots;
};

class TestSceneHooks : public ITransformSceneHooks
{
public:
    RuntimeScene* GetSceneForWokenRoot() override { return scene; }
    RuntimeScene* GetActiveScene() override { return scene; }
    void AddRootToScene(RuntimeScene& s, Transform& t) override
    {
        if (t.GetRootLink().IsListed())
            return;
        s.roots.PushBack(t.GetRootLink());
        t.SetSceneInternal(&s);
    }
    void RemoveRootFromScene(Transform& t) override
    {
        TransformRootList::Unlink(t.GetRootLink());
        t.SetSceneInternal(nullptr);
    }
    int64_t GetSceneHandle(const RuntimeScene*) override { return 1; }

    RuntimeScene* scene = nullptr;
};

// The log captured while a test runs.
inline std::vector<CapturedLog>& Logs() { return LogCapture::Entries(); }
inline int CountLogs(const char* text) { return LogCapture::Count(text); }

class TransformTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A game object with a woken transform (or rect transform), optionally
    // under a parent (local values kept).
    Transform* Make(const char* name, Transform* parent = nullptr, bool rect = false, bool active = false);
    UI::RectTransform* MakeRect(const char* name, Transform* parent = nullptr) { return static_cast<UI::RectTransform*>(Make(name, parent, true)); }
    // A game object with a transform that is not woken (as loaded).
    Transform* MakeLoaded(const char* name);
    static void LinkLoaded(Transform& parent, Transform& child);

    // Registers a hierarchy-change system interested in every node of the
    // transform's block; its calls go to the journal.
    int RegisterJournalingHierarchySystem(uint32_t kinds, Transform& anyInTree);

    RuntimeScene m_Scene;
    TestSceneHooks m_SceneHooks;
};

void ExpectNear(const Vector3f& expected, const Vector3f& actual, float epsilon = 1e-5f);

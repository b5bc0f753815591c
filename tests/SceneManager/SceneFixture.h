#pragma once
// The object model with transforms, a persistent manager over a temporary
// folder, build settings listing two level files written by the engine's own
// writer, and a behaviour that records its messages. The log is captured
// while a test runs.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Containers/String.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/TempFolder.h"
#include "tests/Support/TestObjects.h"

class BuildSettings;

// A component that records "<object>:<message>[:argument]".
class SceneProbe : public Velmo::Component
{
    DECLARE_OBJECT_CLASS(SceneProbe, Velmo::Component)
public:
    SceneProbe(MemLabelId label, ObjectCreationMode mode) : Velmo::Component(label, mode) {}
};

// Destroys its target when its game object is deactivated.
class DestroyOnDeactivate : public Velmo::Component
{
    DECLARE_OBJECT_CLASS(DestroyOnDeactivate, Velmo::Component)
public:
    DestroyOnDeactivate(MemLabelId label, ObjectCreationMode mode) : Velmo::Component(label, mode) {}
    void Deactivate(int operation) override;
    int32_t target = 0;
    bool destroyed = false;
};

// Calls onWillBeDestroyed when its game object starts being destroyed, as a
// script's OnDestroy would.
class DestroyListener : public Velmo::Component
{
    DECLARE_OBJECT_CLASS(DestroyListener, Velmo::Component)
public:
    DestroyListener(MemLabelId label, ObjectCreationMode mode) : Velmo::Component(label, mode) {}
    void WillBeDestroyed() override
    {
        if (onWillBeDestroyed)
            onWillBeDestroyed();
    }
    std::function<void()> onWillBeDestroyed;
};

// Components named like engine classes, so that the class rule tables apply.
#define DECLARE_RULE_TEST_COMPONENT(ClassName, BaseName) \
    class ClassName : public BaseName \
    { \
        DECLARE_OBJECT_CLASS(ClassName, BaseName) \
    public: \
        ClassName(MemLabelId label, ObjectCreationMode mode) : BaseName(label, mode) {} \
    };
DECLARE_RULE_TEST_COMPONENT(RuleRenderer, Velmo::Component)
DECLARE_RULE_TEST_COMPONENT(RuleMeshRenderer, RuleRenderer)
DECLARE_RULE_TEST_COMPONENT(RuleSpriteRenderer, RuleRenderer)
DECLARE_RULE_TEST_COMPONENT(RuleBoxCollider, Velmo::Component)
// Required by the joint; its wake-up calls onAwake when that is set.
class RuleRigidbody : public Velmo::Component
{
    DECLARE_OBJECT_CLASS(RuleRigidbody, Velmo::Component)
public:
    RuleRigidbody(MemLabelId label, ObjectCreationMode mode) : Velmo::Component(label, mode) {}
    void AwakeAfterLoad(AwakeFromLoadMode mode) override
    {
        Super::AwakeAfterLoad(mode);
        if (onAwake)
            onAwake(*this);
    }
    static std::function<void(RuleRigidbody&)> onAwake;
};
DECLARE_RULE_TEST_COMPONENT(RuleJoint, Velmo::Component)

// Assets named like the engine's meshes and textures, so that a load wakes
// them one by one ahead of the scene; each wake-up takes a millisecond and
// is recorded with the frame the test sets.
struct AssetWake
{
    std::string name;
    int frame;
    int mode;
};
std::vector<AssetWake>& AssetWakes();
extern int g_AssetWakeFrame;
class LoadedMeshProbe : public NamedObject
{
    DECLARE_OBJECT_CLASS(LoadedMeshProbe, NamedObject)
public:
    LoadedMeshProbe(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
};
class LoadedTextureProbe : public NamedObject
{
    DECLARE_OBJECT_CLASS(LoadedTextureProbe, NamedObject)
public:
    LoadedTextureProbe(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
};

std::vector<std::string>& SceneJournal();

class SceneTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A root game object with a transform and a probe, active.
    GameObject* NewRoot(const char* name);
    GameObject* NewChild(GameObject& parent, const char* name);
    bool Logged(const std::string& fragment) const;

    BuildSettings* m_Build = nullptr;
    TempFolder m_Folder{ "scenes" };
    // level2 holds a root "C", meshes "M0" to "M5" and then a texture "T";
    // no scene of the build settings names it.
    // The folder's path, for the engine's paths.
    core::string m_Dir;
};

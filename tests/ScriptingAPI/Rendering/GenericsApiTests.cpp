// The typed look-up, creation and conversion members over game objects with
// renderers, lines and cameras.

#include <gtest/gtest.h>

#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Transform/Transform.h"
#include "tests/ScriptingAPI/Rendering/RenderingApiTestSupport.h"

namespace
{
namespace VE = VelmoEngine;
namespace G = VelmoEngine::Generic;

// Exercises the typed templates of VelmoEngine::Generic on managed wrappers of native objects. A
// test builds native game objects, fetches their wrappers and makes the calls either inside
// RunAsInternalCall, which yields null when nothing was raised, or inside Raise, which reports the
// class of the exception. Native and managed types share names: ::Renderer is the native component
// and VE::Renderer its managed counterpart.
class GenericsApiTest : public RenderingApiTest
{
protected:
    // The cast checks nothing; it holds because the wrapper of a native game object is a managed
    // GameObject.
    VE::GameObject* ManagedObject(GameObject* native) { return reinterpret_cast<VE::GameObject*>(GetOrCreateManagedWrapper(native)); }
};

TEST_F(GenericsApiTest, TypedLookUpsFindTheirComponentOrNull)
{
    GameObject* native = MakeObject("Lines", {"LineRenderer"});
    VE::GameObject* go = ManagedObject(native);
    VE::LineRenderer *line = nullptr, *lineFromComponent = nullptr;
    VE::Renderer* asRenderer = nullptr;
    VE::Camera* camera = nullptr;
    XentraArrayRef<VE::Renderer*> renderers{};
    XentraArrayRef<VE::Camera*> cameras{};
    VE::TrailRenderer* added = nullptr;
    // The results are declared outside and filled by reference, and they are worth reading only
    // once this assertion has shown that no call raised.
    ASSERT_EQ(RunAsInternalCall([&] {
                  line = G::GetComponent<VE::LineRenderer>(go);
                  // Asking for the base class finds the derived LineRenderer.
                  asRenderer = G::GetComponent<VE::Renderer>(go);
                  camera = G::GetComponent<VE::Camera>(go);
                  // Starts from the component found two calls earlier instead of from the game
                  // object, so the order of these lines matters.
                  lineFromComponent = G::GetComponentInChildren<VE::LineRenderer>(line);
                  renderers = G::GetComponents<VE::Renderer>(go);
                  cameras = G::GetComponents<VE::Camera>(line);
                  // Runs last, so the look-ups above see an object with the line renderer alone.
                  added = G::AddComponent<VE::TrailRenderer>(go);
              }),
              nullptr);
    ASSERT_NE(line, nullptr);
    // The static types differ, so both are compared as plain objects: the two look-ups must give
    // the same wrapper, not two for one component.
    EXPECT_EQ(static_cast<XentraObject*>(asRenderer), static_cast<XentraObject*>(line));
    EXPECT_EQ(camera, nullptr) << "a type the object lacks gives null";
    EXPECT_EQ(lineFromComponent, line);
    ASSERT_EQ(renderers.Length(), 1u);
    EXPECT_EQ(static_cast<XentraObject*>(renderers.Data()[0]), static_cast<XentraObject*>(line));
    // The array form reports no match as an empty array, where the single form gives null.
    ASSERT_TRUE(cameras.Get() != nullptr);
    EXPECT_EQ(cameras.Length(), 0u);
    ASSERT_NE(added, nullptr);
    EXPECT_NE(native->QueryComponent<::Renderer>(), nullptr);

    // The cast picks the overload that takes a game object; a bare nullptr would not say whether
    // an object or a component is meant.
    EXPECT_EQ(Raise([] { G::GetComponent<VE::Renderer>(static_cast<VE::GameObject*>(nullptr)); }).klass,
              "System.NullReferenceException");
}

TEST_F(GenericsApiTest, ConversionsCastOrGiveNull)
{
    EXPECT_FALSE(G::ConvertObjects<VE::Renderer>(nullptr));
    XentraArray* none = xentra_array_new(XentraClassBinding<VE::Object>::klass, 0);
    // Null stays null, but an empty array gives an empty array whose element class is the
    // requested one, Renderer, and not the Object of the source.
    XentraArrayRef<VE::Renderer*> empty = G::ConvertObjects<VE::Renderer>(none);
    ASSERT_TRUE(empty.Get() != nullptr);
    EXPECT_EQ(empty.Length(), 0u);
    EXPECT_EQ(empty.Get()->GetClass()->GetElementClass(), XentraClassBinding<VE::Renderer>::klass);

    GameObject* native = MakeObject("Line", {"LineRenderer"});
    XentraObject* lineWrapper = GetOrCreateManagedWrapper(native->QueryComponent<::Renderer>());
    // The three outcomes side by side: As turns a wrong type into null, CastTo lets null through,
    // and CastTo raises on a wrong type.
    EXPECT_EQ(G::As<VE::Camera>(lineWrapper), nullptr);
    EXPECT_EQ(G::CastTo<VE::Camera>(nullptr), nullptr);
    EXPECT_EQ(Raise([&] { G::CastTo<VE::Camera>(lineWrapper); }).klass, "System.InvalidCastException");
    XentraArray* mixed = xentra_array_new(XentraClassBinding<VE::Object>::klass, 1);
    // An Object array may hold any wrapper, so the line renderer goes in without a conversion and
    // the mismatch with Camera only shows when the elements are converted.
    static_cast<XentraObject**>(mixed->GetElements())[0] = lineWrapper;
    EXPECT_EQ(Raise([&] { G::ConvertObjects<VE::Camera>(mixed); }).klass, "System.InvalidCastException");
    // An array cast (the typed component look-ups' result) is the array
    // itself seen with a base class, and refuses another element class.
    EXPECT_FALSE(G::CastToArrayOf<VE::Renderer>(nullptr));
    XentraArray* renderers = xentra_array_new(XentraClassBinding<VE::Renderer>::klass, 1);
    EXPECT_EQ(G::CastToArrayOf<VE::Object>(renderers).Get(), renderers);
    // The only element is a line renderer, yet the cast to Renderer fails: the array's own element
    // class, Object, decides here and not its contents.
    EXPECT_EQ(Raise([&] { G::CastToArrayOf<VE::Renderer>(mixed); }).klass, "System.InvalidCastException");

    EXPECT_EQ(G::SafeLength(nullptr), 0);
    // Room for four but one element added, so the length of 1 below is the number of elements and
    // not the capacity.
    XentraList* list = xentra_list_new(xentra_list_class_get(xentra_core_classes().int32), 4);
    const int32_t value = 3;
    // An int32 is a value type, so the list takes the address of the value to add.
    ASSERT_TRUE(xentra_list_add(list, &value));
    EXPECT_EQ(G::SafeLength(list), 1);

    // A null original is reported as a bad argument, unlike the null receiver of a look-up, which
    // raises NullReferenceException.
    const Raised nothing = Raise([] { G::Instantiate<VE::Renderer>(nullptr); });
    EXPECT_EQ(nothing.klass, "System.ArgumentException");
}
} // namespace

namespace
{
using GenericsListTest = GenericsApiTest;

// The list forms reached from a component: its game object's look-up with
// the same arguments, into the caller's list.
TEST_F(GenericsListTest, ComponentListFormsSearchChildrenAndParents)
{
    GameObject* root = MakeObject("Root", {"LineRenderer"});
    GameObject* child = MakeObject("Child", {"LineRenderer"});
    // Gives a tree of two with one line renderer on each level, so a count of 2 means that a
    // search reached the other object.
    child->QueryComponent<Transform>()->SetParent(root->QueryComponent<Transform>());
    VE::Component* rootLine = reinterpret_cast<VE::Component*>(GetOrCreateManagedWrapper(root->QueryComponent<::Renderer>()));
    VE::Component* childLine = reinterpret_cast<VE::Component*>(GetOrCreateManagedWrapper(child->QueryComponent<::Renderer>()));
    XentraClass* listClass = xentra_list_class_get(XentraClassBinding<VE::Renderer>::klass);
    XentraList* list = xentra_list_new(listClass, 4);
    auto countWith = [&](auto call) {
        // The same list serves each call; setting its size back to 0 makes the count belong to
        // this call alone.
        list->size = 0;
        EXPECT_EQ(RunAsInternalCall(call), nullptr);
        return list->size;
    };
    EXPECT_EQ(countWith([&] { G::GetComponentsInChildren<VE::Renderer>(rootLine, list); }), 2);
    // From the child the search takes in the child itself and then the root. The next call starts
    // at the root and finds 1, so the search never goes down.
    EXPECT_EQ(countWith([&] { G::GetComponentsInParent<VE::Renderer>(childLine, false, list); }), 2);
    EXPECT_EQ(countWith([&] { G::GetComponentsInParent<VE::Renderer>(rootLine, false, list); }), 1);
    child->SetActive(false);
    EXPECT_EQ(countWith([&] { G::GetComponentsInChildren<VE::Renderer>(rootLine, list); }), 1) << "inactive left out";
    // The same search with the flag for inactive objects set brings the deactivated child back
    // into the count.
    EXPECT_EQ(countWith([&] { G::GetComponentsInChildren<VE::Renderer>(rootLine, true, list); }), 2);
    // Here the cast selects the component overload, which has to refuse null just as the game
    // object's does.
    EXPECT_EQ(Raise([&] { G::GetComponentsInChildren<VE::Renderer>(static_cast<VE::Component*>(nullptr), list); }).klass,
              "System.NullReferenceException");
}
} // namespace

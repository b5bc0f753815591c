// VelmoEngine.ShaderVariantCollection: a script warms a collection up once.

#include <gtest/gtest.h>

#include "Managed/VelmoEngine/Material.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "tests/ScriptingAPI/Rendering/RenderingApiTestSupport.h"

namespace
{
namespace VE = VelmoEngine;

// Checks that a script can warm a shader variant collection up through its managed wrapper, and
// that the wrapper raises once the native object is destroyed. The fixture adds the collection's
// class to those the base registers and makes empty collections. The test fills one natively,
// drives it from the managed side and reads the outcome back on the native object.
class VariantCollectionApiTest : public RenderingApiTest
{
protected:
    void RegisterClasses() override
    {
        RenderingApiTest::RegisterClasses();
        ShaderVariantCollection::RegisterClass();
    }
    ShaderVariantCollection* NewCollection()
    {
        auto* collection = static_cast<ShaderVariantCollection*>(Object::Produce(
            TypeOf<ShaderVariantCollection>(), TypeOf<ShaderVariantCollection>(), 0, kMemBaseObject, kCreateObjectDefault));
        collection->Reset();
        return collection;
    }
};
} // namespace

TEST_F(VariantCollectionApiTest, AScriptWarmsTheCollectionUpAndDestroyedOnesRaise)
{
    ShaderVariantCollection* collection = NewCollection();
    ShaderVariantInfo variant;
    variant.passType = 0;
    collection->GetShadersForLoading()[PPtr<Shader>(BuiltinShader("Unlit/Color"))].variants.items.push_back(variant);
    auto* managed = reinterpret_cast<VE::ShaderVariantCollection*>(GetOrCreateManagedWrapper(collection));
    ASSERT_NE(managed, nullptr);
    ASSERT_EQ(RunAsInternalCall([&] {
                  managed->WarmUp();
                  // Warming up a collection that is already warm must raise nothing either.
                  managed->WarmUp();
              }),
              nullptr);
    EXPECT_TRUE(collection->IsWarmedUp());

    ShaderVariantCollection* gone = NewCollection();
    auto* stale = reinterpret_cast<VE::ShaderVariantCollection*>(GetOrCreateManagedWrapper(gone));
    // The wrapper is fetched before its native object goes, so the call below runs on a managed
    // object with nothing behind it.
    DestroyObject(gone);
    EXPECT_EQ(Raise([&] { stale->WarmUp(); }).klass, "System.NullReferenceException");
}

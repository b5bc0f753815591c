// The recycler's flight record, in process: it holds the toy by reference
// and so refuses a native layout both ways, as the runtime calls it;
// cleaning up a native copy does nothing.
#include <gtest/gtest.h>

#include <string>

#include "Managed/Game/ToyRoom/Recycler/ToyRecycler.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "tests/Game/GameRuntime.h"

namespace
{
TEST(ToyRecycleRecord, RefusesNativeLayoutsBothWaysAndCleansUpNothing)
{
    StartGameRuntime();
    XentraClass* record = XentraClassBinding<Game::ToyRecycle>::klass;
    const char* const refusal = "System.Runtime.InteropServices.MarshalDirectiveException: Cannot marshal field 'toy' of type 'ToyRecycle': "
                                "Reference type field marshaling is not supported.";
    for (const auto& [name, count] : {std::pair{"MarshalToNative", 2}, {"MarshalFromNative", 1}, {"CleanUpNative", 1}})
    {
        const XentraMethod* method = record->FindMethod(name, count);
        ASSERT_NE(nullptr, method) << name;
        EXPECT_TRUE(method->IsStatic()) << name;
        char native[64] = {};
        void* nativeSlot = native;
        Game::ToyRecycle managed{};
        void* args[2] = {count == 2 ? static_cast<void*>(&managed) : static_cast<void*>(&nativeSlot), &nativeSlot};
        const std::string raised = RaisedText([&] {
            XentraException* e = nullptr;
            xentra_runtime_invoke(method, nullptr, args, &e);
            if (e)
                xentra_raise_exception(e);
        });
        EXPECT_EQ(std::string(name) == "CleanUpNative" ? "" : refusal, raised) << name;
    }
}
} // namespace

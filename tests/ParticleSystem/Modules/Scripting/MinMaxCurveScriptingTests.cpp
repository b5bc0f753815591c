// The exchange of value sources with scripts: script curves in and out of a
// module's MinMaxCurve, and module values without a system.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Managed/ScriptHostStartup/ScriptHostStartup.h"
#include "Managed/VelmoEngine/VelmoEngineAssembly.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraInvoke.h"
#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Mono/Bindings/BindingConventions.h"
#include "Runtime/Mono/Registration/InternalCallRegistration.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/ParticleSystem/Modules/MinMaxCurveScripting.h"
#include "tests/Support/LogCapture.h"

namespace
{
// Sends script curves into a native MinMaxCurve with SetMinMaxCurveFromScript, reads them back
// with GetMinMaxCurveForScript and compares both sides. The fixture starts a script host for each
// test, because the curves handed back are managed objects whose keys are read through their
// native pointers. The last test uses no module: it enters a managed frame by hand and checks the
// message raised for a reference without a system.
class CurveScriptingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // SetUp runs before each test, but a static initialiser runs once per process, so the
        // assembly is declared only once.
        static bool declared = [] {
            xentra_domain_get();
            DeclareVelmoEngineAssembly();
            return true;
        }();
        (void)declared;
        xentra_set_unhandled_exception_abort(false);
        LogCapture::Begin();
        LogCapture::KeepOffConsole();
        StartScriptHostEngine(nullptr);
        RegisterAllInternalCalls();
        const char* const assemblies[] = {"VelmoEngine.dll", "VelmoEngine.CoreModule.dll"};
        m_Scripts = CreateScriptHostMonoManager(assemblies, 2);
    }
    void TearDown() override
    {
        // The manager goes while the host engine still runs, and log capture ends after the
        // shutdown so that its messages are caught too.
        DestroyObject(m_Scripts);
        StopScriptHostEngine();
        ShutdownJobSystemThreads();
        CleanupJobSystem();
        LogCapture::End();
        xentra_set_unhandled_exception_abort(true);
    }
    static const AnimationCurve* Native(ScriptingObjectPtr curve) { return static_cast<const AnimationCurve*>(ManagedWrapperGetNativePtr(curve)); }
    MonoManager* m_Scripts = nullptr;
};

MonoMinMaxCurve Script(int mode)
{
    // All but the mode starts at zero or null: a curve mode has no curves and a multiplier of 0
    // until the test sets them.
    MonoMinMaxCurve s = {};
    s.mode = mode;
    return s;
}
} // namespace

TEST_F(CurveScriptingTest, ConstantsTravelByMode)
{
    MinMaxCurve native;
    // A marker: one constant must leave the lower scalar alone, so 9 has to survive the 2 in
    // minConstant.
    native.minScalar = 9.0f;
    MonoMinMaxCurve in = Script(0);
    in.maxConstant = 5.0f;
    in.minConstant = 2.0f;
    EXPECT_FALSE(SetMinMaxCurveFromScript(in, native));
    EXPECT_EQ(5.0f, native.scalar);
    EXPECT_EQ(9.0f, native.minScalar);
    MonoMinMaxCurve out = Script(-1);
    // Stale on purpose: the read must overwrite it with 0, giving neither this 7 nor the native 9.
    out.minConstant = 7.0f;
    GetMinMaxCurveForScript(out, native);
    EXPECT_EQ(0, out.mode);
    EXPECT_EQ(0.0f, out.minConstant);
    EXPECT_EQ(5.0f, out.maxConstant);

    in = Script(3);
    in.minConstant = 1.0f;
    in.maxConstant = 4.0f;
    SetMinMaxCurveFromScript(in, native);
    MonoMinMaxCurve back = Script(0);
    // Another marker, showing that reading constants leaves the multiplier untouched.
    back.curveMultiplier = 42.0f;
    GetMinMaxCurveForScript(back, native);
    EXPECT_EQ(3, back.mode);
    EXPECT_EQ(1.0f, back.minConstant);
    EXPECT_EQ(4.0f, back.maxConstant);
    EXPECT_EQ(42.0f, back.curveMultiplier);
    EXPECT_EQ(nullptr, back.curveMax);

    // A mode scripts cannot name is kept as two constants.
    in.mode = 17;
    SetMinMaxCurveFromScript(in, native);
    EXPECT_EQ(kCurveRandomBetweenValues, native.minMaxState);
    GetMinMaxCurveForScript(back, native);
    EXPECT_EQ(3, back.mode);
}

TEST_F(CurveScriptingTest, CurvesAreCopiesAndMissingOnesAreFlat)
{
    MinMaxCurve native;
    MonoMinMaxCurve in = Script(1);
    in.curveMultiplier = 3.0f;
    // The missing curve becomes a single key of value 1 at time 0, so the multiplier gives 3 * 1 =
    // 3 at each time.
    EXPECT_TRUE(SetMinMaxCurveFromScript(in, native));
    for (float t : {0.0f, 0.5f, 1.0f})
        EXPECT_FLOAT_EQ(3.0f, native.Evaluate(t, 0.0f));
    MonoMinMaxCurve a = Script(0), b = Script(0);
    GetMinMaxCurveForScript(a, native);
    GetMinMaxCurveForScript(b, native);
    ASSERT_NE(nullptr, a.curveMax);
    EXPECT_NE(a.curveMax, b.curveMax);
    EXPECT_EQ(1, a.mode);
    EXPECT_EQ(3.0f, a.curveMultiplier);
    ASSERT_EQ(1, Native(a.curveMax)->GetKeyCount());
    EXPECT_EQ(0.0f, Native(a.curveMax)->GetKey(0).time);
    EXPECT_EQ(1.0f, Native(a.curveMax)->GetKey(0).value);
    // Changing one copy changes neither the module nor the other.
    const_cast<AnimationCurve*>(Native(a.curveMax))->GetKey(0).value = 8.0f;
    EXPECT_EQ(1.0f, Native(b.curveMax)->GetKey(0).value);
    EXPECT_FLOAT_EQ(3.0f, native.Evaluate(0.5f, 0.0f));

    // Two curves with only the lower one given: the upper one is flat, and
    // the given curve is copied with its keys.
    MonoMinMaxCurve two = Script(2);
    two.curveMultiplier = 2.0f;
    // This curve's key was set to 8 above, which tells it apart from a flat one.
    two.curveMin = a.curveMax;
    SetMinMaxCurveFromScript(two, native);
    // A second argument of 0 picks the lower curve, 8 * 2 = 16; 1 picks the flat upper one, 1 * 2
    // = 2.
    EXPECT_FLOAT_EQ(16.0f, native.Evaluate(0.5f, 0.0f));
    EXPECT_FLOAT_EQ(2.0f, native.Evaluate(0.5f, 1.0f));
    MonoMinMaxCurve out = Script(0);
    GetMinMaxCurveForScript(out, native);
    EXPECT_EQ(2, out.mode);
    // The key comes back as 8, not 16, since the multiplier travels separately.
    EXPECT_EQ(8.0f, Native(out.curveMin)->GetKey(0).value);
}

TEST_F(CurveScriptingTest, ModuleValuesWithoutASystemRaise)
{
    // As a bound setter raises: inside a managed frame.
    const XentraMethod* evaluate = GetCoreModuleScriptingClasses()->animationCurve->FindMethod("Evaluate", 1);
    ASSERT_NE(nullptr, evaluate);
    XentraManagedFrame frame{evaluate, t_XentraTopFrame};
    XentraFramePush push(frame);
    // A module value made by a script holds no system; one of a destroyed
    // system holds a wrapper whose native object is gone.
    struct
    {
        // Stands in for a wrapper object: the native pointer follows two header words, so this
        // layout must match the one the getter reads.
        void* header[2] = {nullptr, nullptr};
        void* native = nullptr;
    } destroyed;
    const ScriptingObjectPtr references[] = {nullptr, reinterpret_cast<ScriptingObjectPtr>(&destroyed)};
    for (ScriptingObjectPtr reference : references)
    {
        // Starts empty, so a call that raises nothing fails the comparison below.
        std::string message;
        try
        {
            GetParticleSystemOfModuleValue(reference);
        }
        catch (XentraManagedException& e)
        {
            XentraException* raised = e.Take();
            message = xentra_string_to_utf8(raised->message).c_str();
        }
        // The streamed flag tells which case failed: 0 for the null reference, 1 for the destroyed
        // system.
        EXPECT_EQ("Do not create your own module instances, get them from a ParticleSystem instance", message) << (reference != nullptr);
    }
}

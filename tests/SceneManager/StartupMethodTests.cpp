#include "tests/SceneManager/SceneFixture.h"

#include "Runtime/SceneManager/RuntimeInitializeOnLoadManager.h"

namespace
{
std::vector<std::string> s_Calls;
bool RecordCall(const char* assembly, const char* nameSpace, const char* className, const char* method)
{
    s_Calls.push_back(std::string(assembly) + "/" + nameSpace + "/" + className + "." + method);
    return true;
}
}

TEST_F(SceneTest, StartupMethodsRunInStoredOrderAndSkipIndicesOutsideTheirTables)
{
    s_Calls.clear();
    SetInvokeStaticScriptMethodFunction(&RecordCall);
    RuntimeInitializeOnLoadManager* m = static_cast<RuntimeInitializeOnLoadManager*>(Object::Produce(
        TypeOf<RuntimeInitializeOnLoadManager>(), TypeOf<RuntimeInitializeOnLoadManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    m->m_AssemblyNames.push_back(core::string("Game.dll"));
    m->m_NamespaceNames.push_back(core::string("Brix"));
    ClassInfo good;
    good.m_ClassName = "Boot";
    ClassInfo badAssembly;
    badAssembly.m_ClassName = "Lost";
    badAssembly.m_AssemblyNameIndex = 3;
    m->m_ClassInfos.push_back(good);
    m->m_ClassInfos.push_back(badAssembly);
    const char* names[] = { "First", "Second", "Orphan", "Lost" };
    const int32_t classes[] = { 0, 0, 9, 1 };
    for (int i = 0; i < 4; ++i)
    {
        ClassMethodInfo method;
        method.m_ClassIndex = classes[i];
        method.m_MethodName = names[i];
        m->m_ClassMethodInfos.push_back(method);
    }
    for (int32_t index : { 1, 7, 2, 3, -1, 0 })
        m->m_BeforeMethodExecutionOrders.push_back(index);
    m->m_BeforeVelmoMethodExecutionOrders.push_back(0);
    m->m_AfterMethodExecutionOrders.push_back(1);

    RuntimeInitializeOnLoadManager::ExecuteInitializeOnLoad(m, true);
    const std::vector<std::string> expected = { "Game.dll/Brix/Boot.First", "Game.dll/Brix/Boot.Second", "Game.dll/Brix/Boot.First" };
    EXPECT_EQ(expected, s_Calls);
    EXPECT_EQ(4, LogCapture::Count("skipped")); // 7, the orphan's class, the lost assembly, -1

    s_Calls.clear();
    RuntimeInitializeOnLoadManager::ExecuteInitializeOnLoad(m, false);
    EXPECT_EQ(std::vector<std::string>{ "Game.dll/Brix/Boot.Second" }, s_Calls);
    RuntimeInitializeOnLoadManager::ExecuteInitializeOnLoad(nullptr, true);
    SetInvokeStaticScriptMethodFunction(nullptr);
}

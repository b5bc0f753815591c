#include "Managed/Game/GameAssembly.h"

#include "Managed/Game/Framework/FrameworkClasses.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace
{
// Bases before the classes that derive from them, field types before the
// classes whose fields hold them.
void RegisterGameScripts(XentraImage* image)
{
    Game::RegisterFrameworkClasses(image);
}
} // namespace

void DeclareGameScriptsAssembly() { xentra_declare_assembly("VelmoGame.dll", &RegisterGameScripts); }

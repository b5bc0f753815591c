/*
 * Loads a shared library from a set folder, or else from the folder of the library that holds a
 * given symbol, and returns the address of its entry point.
 */
#include "Platform/FeatureModule/FeatureModule.h"

#include <dlfcn.h>

#include <mutex>

namespace
{
// Guards s_Folder, which may be set while another thread opens a module.
std::mutex s_Mutex;
std::string s_Folder;

// The folder of the loaded object that holds the address.
bool FolderOf(const void* address, std::string& folder)
{
    Dl_info info = {};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr)
        return false;
    folder = info.dli_fname;
    const size_t slash = folder.rfind('/');
    // "/opt/app/libx.so" gives "/opt/app"; a bare file name gives the current directory.
    folder = slash == std::string::npos ? "." : folder.substr(0, slash);
    return true;
}
} // namespace

void* OpenFeatureModule(const std::string& fileName, const char* entryName, const void* besideSymbol, std::string& error)
{
    std::string folder;
    {
        // Copied so that the lock isn't held during dlopen, which runs the module's initialisers.
        std::lock_guard<std::mutex> lock(s_Mutex);
        folder = s_Folder;
    }
    if (folder.empty() && !FolderOf(besideSymbol, folder))
    {
        error = "the folder of the library that asks for " + fileName + " is not known";
        return nullptr;
    }
    // A path with a slash: dlopen searches nothing else.
    const std::string path = folder + "/" + fileName;
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
    {
        const char* why = dlerror();
        error = why != nullptr ? why : path + " did not load";
        return nullptr;
    }
    dlerror();
    void* entry = dlsym(module, entryName);
    if (entry == nullptr)
    {
        error = path + " has no " + entryName;
        return nullptr;
    }
    return entry;
}

void SetFeatureModuleFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    s_Folder = folder;
}

/*
 * Makes a uniquely named folder, deletes its tree on destruction, and reads whole text files.
 */
#include "tests/Support/TempFolder.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <vector>

namespace
{
// A nonzero result from remove ends the nftw walk, leaving the remaining entries in place.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return ::remove(path);
}
}

TempFolder::TempFolder(const char* name)
{
    std::string pattern = std::string("/tmp/velmo-") + name + "-XXXXXX";
    // mkdtemp overwrites the X characters in place, so it needs a writable, null-terminated
    // buffer.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()))
        m_Path = buffer.data();
}

TempFolder::~TempFolder()
{
    // Depth first and without following links: only what lies inside goes.
    if (!m_Path.empty())
        nftw(m_Path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string ReadTextFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

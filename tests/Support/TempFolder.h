#pragma once
// A folder of its own for a test's files: made under /tmp when it is
// constructed and removed with everything inside when it goes.

#include <string>

class TempFolder
{
public:
    // The folder is /tmp/velmo-<name>-XXXXXX; its path is empty when it could
    // not be made.
    explicit TempFolder(const char* name = "test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return m_Path; }
    // The path of an entry inside the folder.
    std::string operator/(const std::string& name) const { return m_Path + "/" + name; }

private:
    std::string m_Path;
};

// The whole text of a file; empty when it cannot be read.
std::string ReadTextFile(const std::string& path);

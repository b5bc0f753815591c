#pragma once
// The errors a shader load collects (invalid vertex channel bindings): an
// ordered set of records, so the same error reported twice is kept once.

#include <cstdint>
#include <set>

#include "Runtime/Containers/String.h"

struct ShaderErrorRecord
{
    core::string message;
    core::string file;
    core::string platform;
    int32_t line = -1;
    int32_t code = 0;
    bool warning = false;
    bool runtime = false;

    // By the warning flag, then the platform text, the code, the line and
    // the message.
    bool operator<(const ShaderErrorRecord& other) const;
};

class ShaderErrors
{
public:
    typedef std::set<ShaderErrorRecord> Records;

    // Inserts {message, "", "", -1, code, warning, false}; an equal record
    // already present keeps the set as it is.
    void AddError(const char* message, int32_t code, bool warning);

    const Records& GetErrors() const { return m_Errors; }
    bool IsEmpty() const { return m_Errors.empty(); }
    size_t GetCount() const { return m_Errors.size(); }
    void Clear() { m_Errors.clear(); }

private:
    Records m_Errors;
};

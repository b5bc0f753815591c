#include "Runtime/Shaders/ShaderErrors.h"

#include <cstring>

bool ShaderErrorRecord::operator<(const ShaderErrorRecord& other) const
{
    if (warning != other.warning)
        return warning < other.warning;
    if (const int c = std::strcmp(platform.c_str(), other.platform.c_str()))
        return c < 0;
    if (code != other.code)
        return code < other.code;
    if (line != other.line)
        return line < other.line;
    return std::strcmp(message.c_str(), other.message.c_str()) < 0;
}

void ShaderErrors::AddError(const char* message, int32_t code, bool warning)
{
    ShaderErrorRecord record;
    record.message = message != nullptr ? message : "";
    record.code = code;
    record.warning = warning;
    m_Errors.insert(record);
}

/*
 * Replaces the process's terminate handler with one that logs the escaping exception and then
 * chains to the handler it displaced. The log callback and the displaced handler are kept in
 * globals, because a terminate handler takes no arguments.
 */
#include "Classes/UncaughtException.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <exception>
#include <string>
#include <typeinfo>

namespace
{
std::terminate_handler gPreviousTerminate = nullptr;
void (*gLog)(const char*) = nullptr;

std::string TypeName(const std::type_info* type)
{
    // Terminate can also run with no exception in flight, and then there is no type.
    if (type == nullptr)
        return "unknown";
    int status = 0;
    char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : type->name();
    // The demangler's buffer comes from malloc; the name is already a copy, and freeing null does
    // nothing.
    std::free(demangled);
    return name;
}

std::string CallStack()
{
    void* frames[64];
    const int count = backtrace(frames, 64);
    char** symbols = backtrace_symbols(frames, count);
    std::string stack;
    for (int i = 0; symbols != nullptr && i < count; ++i)
        stack.append(symbols[i]).append("\n");
    std::free(symbols);
    return stack;
}

void LogUncaughtException()
{
    std::string reason;
    if (std::exception_ptr current = std::current_exception())
    {
        // Rethrowing gives access to the exception object; one not derived from std::exception
        // leaves the reason empty.
        try
        {
            std::rethrow_exception(current);
        }
        catch (const std::exception& e)
        {
            reason = e.what();
        }
        catch (...)
        {
        }
    }
    const std::string text = "Uncaught exception: " + TypeName(abi::__cxa_current_exception_type()) + ": " + reason +
                             "\n" + CallStack();
    if (gLog != nullptr)
        gLog(text.c_str());
    if (gPreviousTerminate != nullptr)
        gPreviousTerminate();
    // Reached when there is no previous handler or it returns, since a terminate handler must not
    // return.
    std::abort();
}
} // namespace

void InstallUncaughtExceptionHook(void (*log)(const char* text))
{
    gLog = log;
    gPreviousTerminate = std::set_terminate(&LogUncaughtException);
}

#pragma once
// The core library's System.Text.RegularExpressions.Regex as far as it is
// called: a pattern compiled once (ECMAScript syntax of std::regex, which
// the patterns used here share with the class library's), and the match
// test over a text. Options: 1 IgnoreCase; the others are accepted and
// change nothing here.

#include <cstdint>

#include "Platform/Xentra/XentraObject.h"

struct XentraCoreClasses;

class XentraRegex : public XentraObject
{
public:
    XentraString* m_Pattern = nullptr;
    int32_t m_Options = 0;
    void* m_Compiled = nullptr; // the std::regex, freed by the finalizer

    // A null pattern raises System.ArgumentNullException, a malformed one
    // System.ArgumentException with the parser's message.
    static XentraRegex* New(XentraString* pattern, int32_t options);
    // A null input raises System.ArgumentNullException.
    bool IsMatch(XentraString* input);
    void Finalize() override;
};

void XentraRegisterRegex(XentraImage* image, const XentraCoreClasses& core);

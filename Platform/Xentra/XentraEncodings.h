#pragma once
// The core library's encodings beyond the shared UTF-8 one: the ASCII
// encoding (code page 20127: bytes above 127, and units above 127, become
// "?"), and System.Text.Encoding.GetEncoding by name over glibc's iconv,
// whose unknown names raise the class library's argument error.

#include <cstdint>

#include "Platform/Xentra/XentraCorlibText.h"

struct XentraCoreClasses;

// System.Text.Encoding.ASCII, made on first use.
XentraEncoding* xentra_encoding_get_ascii();
// System.Text.Encoding.GetEncoding(name): "utf-8" gives the shared UTF-8
// encoding, "us-ascii" the ASCII one, any other name iconv knows an encoding
// converting through it. A null name raises System.ArgumentNullException, an
// unknown one System.ArgumentException "'NAME' is not a supported encoding
// name." naming the parameter "name".
XentraEncoding* xentra_encoding_get_by_name(XentraString* name);

void XentraRegisterEncodings(XentraImage* image, const XentraCoreClasses& core);

/*
 * Turns a result code into its fixed English message by indexing a constant table, so callers get
 * a pointer they must not free.
 */
#include "Runtime/WebRequest/WebRequestErrors.h"

namespace
{
// Indexed by code - 2.
const char* const kMessages[] = {
    "Unknown Error",
    "Backend Initialization Error",
    "Unsupported Protocol",
    "Malformed URL",
    "Cannot resolve proxy",
    "Cannot resolve destination host",
    "Cannot connect to destination host",
    "Access denied",
    "Generic/unknown HTTP error",
    "Unable to write data",
    "Unable to read data",
    "Out of memory",
    "Request timeout",
    "Error during HTTP POST transmission",
    "Unable to complete SSL connection",
    "Request aborted",
    "Redirect limit exceeded",
    "Received no data in response",
    "Destination host does not support SSL",
    "Failed to transmit data",
    "Failed to receive data",
    "Destination host has an erroneous SSL certificate",
    "Unable to load SSL Cipher for verification",
    "SSL CA certificate error",
    "Unrecognized content-encoding",
    "Login failed",
    "SSL shutdown failed",
    "Redirect limit is invalid",
    "Encountered invalid redirect (missing Location header?)",
    "Cannot modify request at this time",
    "Header name contains invalid characters",
    "Header value contains invalid characters",
    "Cannot override system-specified headers",
    "Request already transmitted",
    "Invalid HTTP Method",
    "Not implemented",
    "No Internet Connection",
};
// 38 - 2 + 1 = 37 entries. This catches a missing or surplus message but not two swapped ones, so
// the table order has to follow the enum by hand.
static_assert(sizeof(kMessages) / sizeof(kMessages[0]) == 37, "codes 2 to 38");
} // namespace

const char* GetWebErrorString(int code)
{
    // Both bounds are tested before the subtraction, so the success codes 0 and 1 and anything
    // above 38 give null. Code 17, for example, reads entry 15, "Request aborted".
    return code >= kWebErrorUnknown && code <= kWebErrorNoInternetConnection ? kMessages[code - kWebErrorUnknown] : nullptr;
}

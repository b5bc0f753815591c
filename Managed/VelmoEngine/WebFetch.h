#pragma once
// WebFetch, the download object the game's web code yields from
// coroutines: it starts its request when made, keeps a coroutine waiting
// until the transfer is over, and then gives the error text, the response
// text and the response headers with a status entry. Only a local file
// may be read before it is done.

#include <cstdint>
#include <string>

#include "Managed/VelmoEngine/YieldInstructions.h"

class XentraDictionary;
class XentraImage;

namespace VelmoEngine
{
class WebForm;
namespace Networking
{
class VelmoWebRequest;
}

class WebFetch : public ConditionalYieldInstruction
{
public:
    Networking::VelmoWebRequest* m_Request = nullptr;
    XentraDictionary* m_ResponseHeaders = nullptr;

    void CtorUrl(XentraString* url);
    void CtorForm(XentraString* url, WebForm* form);
    // POST with data, GET without; headers name to value, in their order.
    void CtorPost(XentraString* url, XentraArray* postData, XentraDictionary* headers);

    bool get_isWaiting() override { return !get_isDone(); }
    XentraString* get_url();
    bool get_isDone();
    XentraString* get_error();
    XentraString* get_text();
    XentraDictionary* get_responseHeaders();
    void Dispose();

    static XentraString* StatusReasonText(int64_t code);

private:
    bool WaitIfLocalFile();
    std::string StatusLine(int64_t code);
};

void RegisterWebFetchClasses(XentraImage* image);
} // namespace VelmoEngine

// The entry point of the browser engine built as a loadable module (see
// web/WebEngine.h); the sanitizer builds link it into the program instead.
#include "web/WebEngine.h"

namespace {

const web::TWebEngineApi Api = [] {
    web::TWebEngineApi api;
    api.Available = &web::WebKitAvailable;
    api.Create = &web::CreateWebKitBrowser;
    api.ProcessEvents = &web::WebKitProcessEvents;
    api.RunUntil = &web::WebKitRunUntil;
    api.PrepareWait = &web::WebKitPrepareWait;
    return api;
}();

} // namespace

namespace web {

const TWebEngineApi *WebKitEngineApi()
{
    return &Api;
}

} // namespace web

extern "C" __attribute__((visibility("default"))) const web::TWebEngineApi *GhWebEngineApi()
{
    return &Api;
}

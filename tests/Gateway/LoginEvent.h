// What the gateway's log-in event handed over, recorded for the tests.
#pragma once

#include <cstdint>
#include <string>

#include "GatewayRig.h"

struct TLoginEvent
{
    int Calls = 0;
    int32_t Result = 0;
    std::string Message;
    int64_t NextLevel = 0;
    zu::TCngUserInfoName Names;
    uint32_t Session = 0;
};

// Records every log-in event of the rig's gateway in E.
inline void Listen(kit::TGatewayRig &Rig, TLoginEvent &E)
{
    Rig.Events->OnLoginAuth = [&E](int32_t Result, zu::TStr Message, int64_t NextLevel,
                                   const zu::TCngUserInfoName &Names, uint32_t Session) {
        ++E.Calls;
        E.Result = Result;
        E.Message = Message;
        E.NextLevel = NextLevel;
        E.Names = Names;
        E.Session = Session;
    };
}

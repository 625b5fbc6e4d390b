// The GameList service of the gateway (TCP, one connection per request; UDP user numbers).
#include "ZnNetBusiness.h"

namespace zu {

bool THvNetBusiness::DispatchGameListPush(uint32_t, const void *, int)
{
    return false;
}

} // namespace zu

// The Video service of the gateway (its kept TCP connection).
#include "ZnNetBusiness.h"

namespace zu {

bool THvNetBusiness::DispatchVideoPush(uint32_t, const void *, int)
{
    return false;
}

} // namespace zu

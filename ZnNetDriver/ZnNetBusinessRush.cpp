// The Rush service of the gateway (its kept TCP connection).
#include "ZnNetBusiness.h"

namespace zu {

bool THvNetBusiness::DispatchRushPush(uint32_t, const void *, int)
{
    return false;
}

} // namespace zu

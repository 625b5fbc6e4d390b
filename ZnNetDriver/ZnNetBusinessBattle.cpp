// The Battle service of the gateway (its kept TCP connection).
#include "ZnNetBusiness.h"

namespace zu {

bool THvNetBusiness::DispatchBattlePush(uint32_t, const void *, int)
{
    return false;
}

} // namespace zu

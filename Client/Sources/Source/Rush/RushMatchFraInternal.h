// Shared by the rush hall page's units only (RushMatchFra*.cpp):
//   RushMatchFra.cpp        construction, the main window's operations, the
//                           log-in chain and the hall's display
//   RushMatchFraLevels.cpp  the levels, the queue, the users and the game
#pragma once

#include <cstdint>

#include "RushMatchFra.h"
#include "ZnNetBusiness.h"
#include "ZnNetManager.h"
#include "win/WinTime.h"

namespace rushpage {

inline zu::THvNetBusiness *Business()
{
    return zu::NetManager ? zu::NetManager->Business.get() : nullptr;
}

inline win::DWORD Now()
{
    return win::GetTickCount();
}

// The product the personal panel counts as tickets.
constexpr uint32_t TicketProductId = 1000;

} // namespace rushpage

// The table being played as the rush loader reads it: the seat records the
// page made for it, at most CardTableMaxChairs of them.
class TRushMatchFrame::TSeatView : public ICardGameTable
{
public:
    int GetTableIndex() const override { return 0; }
    int GetChairCount() const override { return Users ? int(Users->size()) : 0; }
    const zu::TCardUserInfo *GetChairUser(int Chair) const override
    {
        if (!Users || Chair < 0 || size_t(Chair) >= Users->size())
            return nullptr;
        const zu::TCardUserInfo &u = (*Users)[size_t(Chair)];
        return u.BaseUserInfo.UserId ? &u : nullptr;
    }
    const std::vector<zu::TCardUserInfo> *Users = nullptr;
};

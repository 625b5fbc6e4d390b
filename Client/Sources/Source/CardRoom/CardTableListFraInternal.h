// Shared by the card room page's units only (CardTableListFra*.cpp): the
// page is one class whose methods are filed by concern,
//   CardTableListFra.cpp        construction, the main window's operations,
//                               the page's layout and its messages
//   CardTableListFraLogin.cpp   the log-in steps and the rooms
//   CardTableListFraTables.cpp  the users, the tables and the seats
//   CardTableListFraGame.cpp    the game, kick and invite
//   CardTableListFraUsers.cpp   the user list, its sorting and user menu
//   CardTableListFraChat.cpp    chat, private chats, the small horn, the
//                               system pane's tips and messages
// on the part it shares with the big room page (CardAreaFra: the log-in
// steps, the room tree, the messages), and these are the helpers more than
// one unit uses.
#pragma once

#include <cstdint>
#include <string>

#include "CardTableListFra.h"
#include "ZnNetBusiness.h"
#include "ZnNetManager.h"
#include "win/WinTime.h"

namespace cardpage {

inline zu::THvNetBusiness *Business()
{
    return zu::NetManager ? zu::NetManager->Business.get() : nullptr;
}

inline win::DWORD Now()
{
    return win::GetTickCount();
}

// The wall clock's time of day, "hh:mm:ss", as chat and system lines show it.
std::string ClockText();

// The table-rule dialogs in use (SetCardTableRuleDialogs).
TCardTableRuleDialogs &RuleDialogs();

// Reason text of a refusal: the code's text, "," and the server's message,
// or the message alone.
std::string RefusalReason(int32_t Code, const std::string &Message);

} // namespace cardpage

// The own table as the card game loader reads it: the chairs' users, never
// a record the page has freed (the chairs hold weak references).
class TCardTableListFrame::TTableView : public ICardGameTable
{
public:
    int GetTableIndex() const override { return Table ? Table->TableIndex : 0; }
    int GetChairCount() const override { return Table ? Table->GetChairCount() : 0; }
    const zu::TCardUserInfo *GetChairUser(int Chair) const override
    {
        if (!Table || Chair < 0 || Chair >= Table->GetChairCount())
            return nullptr;
        TZRBChair *c = Table->GetChair(Chair);
        if (c->IsEmpty())
            return nullptr;
        return c->Data.lock().get();
    }
    TZRBCustomCardTableControl *Table = nullptr;
};

#include "BattleInjectMgr.h"

TBattleInjectMgr::TBattleInjectMgr()
{
    AddItem(1001, "TamsinB.dll", "", BattleModeInject);
    AddItem(1002, "TamsinB.dll", "", BattleModeInject);
    AddItem(1101, "TamsinB.dll", "", BattleModeInject);
    AddItem(1102, "TamsinB.dll", "", BattleModeInject);
    AddItem(1201, "TamsinB.dll", "", BattleModeInject);
    AddItem(1103, "Tamsin.dll", "", BattleModeDirect);
    AddItem(1104, "Tamsin.dll", "", BattleModeDirect);
    AddItem(1301, "TamsinC.dll", "TamsinD.exe", BattleModeHelper);
    AddItem(1302, "TamsinC.dll", "TamsinD.exe", BattleModeHelper);
    AddItem(1401, "TamsinC.dll", "", BattleModeInject);
    AddItem(1402, "TamsinC.dll", "", BattleModeInject);
    AddItem(1403, "TamsinC.dll", "", BattleModeInject);
    AddItem(1501, "Tamsin.dll", "", BattleModeInject);
    AddItem(1502, "Tamsin.dll", "", BattleModeInject);
    AddItem(1601, "TamsinE.dll", "", BattleModeInject);
    AddItem(1701, "Tamsin.dll", "", BattleModeInject);
    AddItem(9001, "Tamsin.dll", "", BattleModeInject);
    AddItem(9002, "", "TamsinF.exe", BattleModeHelperOnly);
    AddItem(9003, "", "TamsinG.exe", BattleModeHelperOnly);
    AddItem(9004, "", "TamsinH.exe", BattleModeHelperOnly);
}

void TBattleInjectMgr::AddItem(uint32_t GameId, const std::string &HookDll, const std::string &HelperExe, uint8_t Mode)
{
    FItems.push_back(std::make_unique<TBattleInjectItem>(GameId, HookDll, HelperExe, Mode));
}

const TBattleInjectItem *TBattleInjectMgr::FindItem(uint32_t GameId) const
{
    for (const auto &item : FItems)
        if (item->GameId == GameId)
            return item.get();
    return nullptr;
}

namespace {
const TBattleInjectMgr TheInjectMgr;
}

const TBattleInjectMgr *const InjectMgr = &TheInjectMgr;

bool IsFastProbeGame(uint32_t GameId)
{
    if (GameId >= 9001 && GameId <= 9099)
        return true;
    const TBattleInjectItem *row = InjectMgr->FindItem(GameId);
    return row && row->Mode == BattleModeDirect;
}

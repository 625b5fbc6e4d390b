// What the card and rush game loaders' tests share: the own user's id and a
// table whose chairs a test fills.
#pragma once

#include <cstdint>
#include <vector>

#include "CardGameLoader.h"
#include "ZuGlobalST.h"

namespace loaderkit {

constexpr uint32_t SelfId = 500;

// The table at Index; a chair whose user id is 0 is free.
class TTable : public ICardGameTable
{
public:
    explicit TTable(int Index) : FIndex(Index) {}
    int GetTableIndex() const override { return FIndex; }
    int GetChairCount() const override { return int(Chairs.size()); }
    const zu::TCardUserInfo *GetChairUser(int Chair) const override
    {
        return Chairs[size_t(Chair)].BaseUserInfo.UserId ? &Chairs[size_t(Chair)] : nullptr;
    }
    std::vector<zu::TCardUserInfo> Chairs;

private:
    int FIndex;
};

} // namespace loaderkit

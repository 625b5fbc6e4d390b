/*
 * Turns the link, web type and web game lines of the data file into lists, and answers list
 * requests from them. Each line is split at its commas, checked, and appended to the list its key
 * selects, so entries keep the order of the data file. Lookups then scan a whole list for the
 * entries of one owner and copy them into the packet types. The request handlers work on a private
 * constant copy of the lists, so later changes to the caller's lists do not reach them.
 */
#include "PlatformServerDemoLists.h"

#include <charconv>

#include "ZuGameListPacket.h"

namespace kit {

namespace {

// Count fields split by commas, the last one taking the rest; empty when
// there are fewer.
std::vector<std::string> Fields(const std::string &Value, size_t Count)
{
    // With a Count of 3, "1,News,a,b" gives "1", "News" and "a,b", while "1,News" gives an empty
    // vector. Count has to be at least 1.
    std::vector<std::string> out;
    size_t from = 0;
    while (out.size() + 1 < Count) {
        size_t comma = Value.find(',', from);
        if (comma == std::string::npos)
            return {};
        out.push_back(Value.substr(from, comma - from));
        from = comma + 1;
    }
    out.push_back(Value.substr(from));
    return out;
}

// The whole text has to be digits that fit 32 bits: "12x", " 12" and an empty text fail. Blanks
// are not trimmed here.
bool Number(const std::string &Text, uint32_t &Out)
{
    auto [end, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), Out);
    return ec == std::errc() && end == Text.data() + Text.size() && !Text.empty();
}

// The owner is either a key kept as text or a number, depending on ByKey, and only the matching
// member of L is filled. The link text must not be empty, but the address may be.
bool Link(const std::string &Value, bool ByKey, TDemoLink &L)
{
    auto f = Fields(Value, 3);
    // f.empty() has to come first, as it guards the indexing of f[0] and f[1] when the line has
    // too few commas.
    if (f.empty() || f[1].empty() || (ByKey ? f[0].empty() : !Number(f[0], L.OwnerId)))
        return false;
    if (ByKey)
        L.OwnerKey = f[0];
    L.Text = f[1];
    L.Url = f[2];
    return true;
}

} // namespace

// True means that the key belongs to the lists, not that the line was good: a malformed line is
// reported through Bad, adds nothing and still returns True, so the caller can tell it from a key
// to be tried elsewhere.
bool ParseDemoListLine(const std::string &Key, const std::string &Value, TDemoLists &Lists,
                       const std::function<void(const std::string &)> &Bad)
{
    // Each row ties a key to the list member it fills, through a pointer to member, and tells
    // whether its owner is text. A new kind of link with the same three fields needs just a row
    // here and a list in TDemoLists.
    struct TLinkKey
    {
        const char *Name;
        std::vector<TDemoLink> TDemoLists::*List;
        bool ByKey;
    };
    static const TLinkKey linkKeys[] = {
        {"cardlink", &TDemoLists::CardCatalogLinks, false},  {"cardgamelink", &TDemoLists::CardGameLinks, true},
        {"battlelink", &TDemoLists::BattleGameLinks, false}, {"weblink", &TDemoLists::WebCatalogLinks, false},
        {"servicelink", &TDemoLists::ServiceLinks, false},
    };
    for (const TLinkKey &k : linkKeys)
        if (Key == k.Name) {
            TDemoLink l;
            if (Link(Value, k.ByKey, l))
                (Lists.*k.List).push_back(l);
            else
                Bad(Key + " needs owner,text,address");
            return true;
        }
    if (Key == "webtype") {
        // Four fields are asked for, so only the address may contain commas; a comma in the name
        // would move the rest of the name into the address.
        auto f = Fields(Value, 4);
        TDemoWebType t;
        if (f.empty() || !Number(f[0], t.CatalogId) || !Number(f[1], t.TypeId) || f[2].empty()) {
            Bad("webtype needs catalogue id,type id,name,address");
            return true;
        }
        t.Name = f[2];
        t.Url = f[3];
        Lists.WebTypes.push_back(t);
        return true;
    }
    if (Key == "webgame") {
        auto f = Fields(Value, 3);
        TDemoWebGame g;
        if (f.empty() || !Number(f[0], g.TypeId) || f[1].empty()) {
            Bad("webgame needs type id,name,address");
            return true;
        }
        g.Name = f[1];
        g.Url = f[2];
        Lists.WebGames.push_back(g);
        return true;
    }
    return false;
}

std::vector<zu::TCardCatalogLink> DemoCardCatalogLinks(const TDemoLists &Lists, uint32_t CatalogId)
{
    std::vector<zu::TCardCatalogLink> out;
    for (const TDemoLink &l : Lists.CardCatalogLinks)
        if (l.OwnerId == CatalogId)
            out.push_back({CatalogId, l.Text, l.Url});
    return out;
}

// Card game links are matched by the text key, exactly and with case, unlike the numeric owners of
// the other links.
std::vector<zu::TCardGameLink> DemoCardGameLinks(const TDemoLists &Lists, const std::string &GameKey)
{
    std::vector<zu::TCardGameLink> out;
    for (const TDemoLink &l : Lists.CardGameLinks)
        if (l.OwnerKey == GameKey)
            out.push_back({GameKey, l.Text, l.Url});
    return out;
}

std::vector<zu::TBattleGameLink> DemoBattleGameLinks(const TDemoLists &Lists, uint32_t GameId)
{
    std::vector<zu::TBattleGameLink> out;
    for (const TDemoLink &l : Lists.BattleGameLinks)
        if (l.OwnerId == GameId)
            out.push_back({GameId, l.Text, l.Url});
    return out;
}

void InstallDemoListAnswers(TPlatformServer &Server, const TDemoLists &Lists)
{
    // The handlers run after this function has returned, so they hold the copy through a shared
    // pointer. Being constant, it can be read by several handlers without a lock.
    auto shared = std::make_shared<const TDemoLists>(Lists);
    Server.On(zu::TGameListGetWbTypeListPacket::Command, [shared](const TReceived &R) {
        std::vector<TOutPacket> out;
        zu::TGameListGetWbTypeListPacket req;
        if (!R.Decode(req))
            return out;
        // A catalogue that the data does not know still gets an answer, with both lists empty;
        // only a request that does not decode gets none.
        out.push_back(MakeOut<zu::TGameListGetWbTypeListAckPacket>([&](zu::TGameListGetWbTypeListAckPacket &A) {
            for (const TDemoWebType &t : shared->WebTypes)
                if (t.CatalogId == req.CatalogId) {
                    zu::TWebGameType r;
                    r.TypeId = t.TypeId;
                    r.Name = t.Name;
                    r.ImageIndex = 4;
                    r.Url = t.Url;
                    A.Types.push_back(r);
                }
            for (const TDemoLink &l : shared->WebCatalogLinks)
                if (l.OwnerId == req.CatalogId) {
                    zu::TWebGameCatalogLink r;
                    r.Value1 = req.CatalogId;
                    r.Name = l.Text;
                    r.Url = l.Url;
                    A.Links.push_back(r);
                }
        }));
        return out;
    });
    Server.On(zu::TGameListGetWbGameListPacket::Command, [shared](const TReceived &R) {
        std::vector<TOutPacket> out;
        zu::TGameListGetWbGameListPacket req;
        if (!R.Decode(req))
            return out;
        out.push_back(MakeOut<zu::TGameListGetWbGameListAckPacket>([&](zu::TGameListGetWbGameListAckPacket &A) {
            uint32_t id = 0;
            for (const TDemoWebGame &g : shared->WebGames)
                if (g.TypeId == req.TypeId) {
                    zu::TWebGameBaseInfo r;
                    // The id is made from the type and a running number that starts at 1: type 3
                    // gives 301, 302 and so on. Only matching games advance the number, so adding
                    // games of another type does not shift it.
                    r.Id = req.TypeId * 100 + ++id;
                    r.ImageIndex = 5;
                    r.Name = g.Name;
                    r.Url = g.Url;
                    A.Games.push_back(r);
                }
        }));
        return out;
    });
    Server.On(zu::TGameListGetSlLinkListPacket::Command, [shared](const TReceived &R) {
        std::vector<TOutPacket> out;
        zu::TGameListGetSlLinkListPacket req;
        if (!R.Decode(req))
            return out;
        out.push_back(MakeOut<zu::TGameListGetSlLinkListAckPacket>([&](zu::TGameListGetSlLinkListAckPacket &A) {
            uint32_t id = 0;
            for (const TDemoLink &l : shared->ServiceLinks)
                if (l.OwnerId == req.CatalogId) {
                    zu::TServiceLinkBaseInfo r;
                    // Numbered like the web games, but by catalogue: the second link of catalogue
                    // 2 gets 202.
                    r.Id = req.CatalogId * 100 + ++id;
                    r.ImageIndex = 2;
                    r.Name = l.Text;
                    r.Url = l.Url;
                    A.Links.push_back(r);
                }
        }));
        return out;
    });
}

} // namespace kit

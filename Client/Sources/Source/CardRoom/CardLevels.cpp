#include "CardLevels.h"

#include "ClientUtils.h"
#include "ZuPubUtils.h"
#include "vcl/IniFiles.h"
#include "vcl/SysUtils.h"
#include "win/WinFiles.h"

void TCardLevelTable::Clear()
{
    FLevels.clear();
    FLevelRelateScore = true;
}

void TCardLevelTable::LoadLevelFile(const std::string &FileName)
{
    Clear();
    if (!win::FileExists(FileName))
        return;
    vcl::TIniFile ini(FileName);
    int count = ini.ReadInteger("Level", "LevelCount", 0);
    if (count < 0 || count > MaxLevels)
        count = 0;
    FLevelRelateScore = ini.ReadBool("Level", "LevelRelateScore", true);
    for (int i = 1; i <= count; ++i) {
        TCardLevel level;
        const std::string score = ini.ReadString("Level", "Level" + std::to_string(i) + "Score", "0");
        level.Threshold = vcl::StrToInt64Def(score, 0);
        level.Name = ini.ReadString("Level", "Level" + std::to_string(i) + "Name", "");
        // the lowest level takes every score, whatever the file says
        if (i == 1)
            level.Threshold = -2147483647;
        FLevels.push_back(level);
    }
}

void TCardLevelTable::LoadLevelTable(const std::string &ClsId)
{
    Clear();
    // The file name comes from the server's game record: only a well-formed
    // class id names a file, so nothing else can lead the path elsewhere.
    if (!zu::IsClsId(ClsId))
        return;
    const std::string server = GetInprocServerPath(ClsId);
    if (server.empty())
        return;
    const std::string dir = vcl::ExtractFilePath(server);
    if (dir.empty() || !win::DirectoryExists(dir))
        return;
    LoadLevelFile(dir + ClsId + ".ini");
}

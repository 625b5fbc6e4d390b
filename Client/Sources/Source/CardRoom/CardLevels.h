// The level table of a card game: the levels a user's score (or beans)
// reaches, read from the ini file that comes with the game's plug-in
// ("<ClsId>.ini" in the folder of the plug-in's library, section "Level").
// The card room page holds the table of its game; it is loaded with the
// page's area.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One level of the level table.
struct TCardLevel
{
    int64_t Threshold = 0;
    std::string Name;
};

class TCardLevelTable
{
public:
    // LevelCount values outside 0 .. MaxLevels count as 0.
    static constexpr int MaxLevels = 1000;

    // Empty table first, then the file's levels when the class id is well
    // formed, registered and the file exists.
    void LoadLevelTable(const std::string &ClsId);
    // The same from one ini file.
    void LoadLevelFile(const std::string &FileName);
    // No levels; levels follow the score.
    void Clear();

    const std::vector<TCardLevel> &Levels() const { return FLevels; }
    // True: levels follow the score; False: the game beans.
    bool LevelRelateScore() const { return FLevelRelateScore; }

private:
    std::vector<TCardLevel> FLevels;
    bool FLevelRelateScore = true;
};

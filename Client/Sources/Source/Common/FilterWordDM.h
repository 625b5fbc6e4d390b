// The word filter: rules from the GameList server, kept in FilterDB.db of
// the installation folder (GBK text, one rule a line, as the server sent it),
// applied to chat, broadcast and plug-in texts.
//
// A rule line is fields separated by "|": the kind, then words. Kind "11"
// blocks: a text holding every word of the rule becomes empty. Kind "10"
// replaces every occurrence of each word by one "*". Letter case is ignored;
// matching works on whole characters, never on the bytes of one. Empty
// words (a trailing "|") are skipped.
#pragma once

#include <string>
#include <vector>

#include "vcl/WideText.h"

class TFilterWordModule
{
public:
    static std::string GetFileName();
    // Reads the file, keeps its MD5 as Digest and takes its lines as the
    // rules. False (rules cleared, Digest kept) when it cannot be read.
    bool LoadFromFile();
    void SetRules(const vcl::WideString &Text);
    // Writes the server's rule text as it is, replacing the old file only
    // once the new one is complete. Errors are swallowed.
    void SaveToFile(const std::string &Text);
    void FilterText(const vcl::WideString &Text, vcl::WideString &Result) const;

    const std::vector<vcl::WideString> &Rules() const { return FRules; }
    // Upper-case hexadecimal MD5 of the file as last loaded.
    const std::string &Digest() const { return FDigest; }

private:
    std::vector<vcl::WideString> FRules;
    std::string FDigest;
};

extern TFilterWordModule *FilterWordModule;

/*
 * Loads a list of text rules and runs them over a message, emptying it or starring out words.
 * SetRules keeps the lines raw, and FilterText parses a line's words when it applies it. Matching
 * uses case-folded copies, while the output is cut from the original text. SaveToFile changes the
 * disk alone; the rules in use change on the next LoadFromFile or SetRules.
 */
#include "FilterWordDM.h"

#include "ClientFiles.h"
#include "ZuEncrypt.h"
#include "ZuPubUtils.h"

TFilterWordModule *FilterWordModule = nullptr;

namespace {

char16_t FoldCase(char16_t C)
{
    if (C >= u'A' && C <= u'Z')
        return static_cast<char16_t>(C - u'A' + u'a');
    if (C >= u'\xFF21' && C <= u'\xFF3A') // full-width Latin capitals
        return static_cast<char16_t>(C - u'\xFF21' + u'\xFF41');
    return C;
}

vcl::WideString Folded(vcl::WideString Text)
{
    // Folding is one character for one, so an offset found in the folded copy also fits the
    // original text; ApplyReplace depends on this.
    for (char16_t &c : Text)
        c = FoldCase(c);
    return Text;
}

// The words after the kind, empty ones left out.
std::vector<vcl::WideString> RuleWords(const vcl::WideString &Line)
{
    std::vector<vcl::WideString> words;
    size_t start = Line.find(u'|');
    while (start != vcl::WideString::npos) {
        size_t end = Line.find(u'|', start + 1);
        vcl::WideString word = Line.substr(start + 1, end == vcl::WideString::npos ? end : end - start - 1);
        if (!word.empty())
            words.push_back(std::move(word));
        start = end;
    }
    return words;
}

void ApplyBlock(vcl::WideString &Result, const vcl::WideString &Line)
{
    if (Result.empty())
        return;
    std::vector<vcl::WideString> words = RuleWords(Line);
    // With no words, none could be missing, and the rule would clear every text.
    if (words.empty())
        return;
    vcl::WideString text = Folded(Result);
    for (const vcl::WideString &w : words)
        if (text.find(Folded(w)) == vcl::WideString::npos)
            return;
    Result.clear();
}

void ApplyReplace(vcl::WideString &Result, const vcl::WideString &Line)
{
    if (Result.empty())
        return;
    for (const vcl::WideString &w : RuleWords(Line)) {
        vcl::WideString word = Folded(w);
        vcl::WideString text = Folded(Result);
        vcl::WideString out;
        size_t pos = 0;
        // "10|ab" turns "xABy" into "x*y": the hit is at 1, "x" is copied and pos moves to 3.
        // RuleWords drops empty words; one here would match forever without moving pos.
        for (size_t hit = text.find(word); hit != vcl::WideString::npos; hit = text.find(word, pos)) {
            out.append(Result, pos, hit - pos);
            out.push_back(u'*');
            pos = hit + word.size();
        }
        out.append(Result, pos, vcl::WideString::npos);
        Result = std::move(out);
    }
}

bool StartsWithKind(const vcl::WideString &Line, const char16_t *Kind)
{
    return Line.compare(0, 2, Kind) == 0;
}

} // namespace

std::string TFilterWordModule::GetFileName()
{
    return zu::GetAppPath("") + "FilterDB.db";
}

bool TFilterWordModule::LoadFromFile()
{
    std::string data;
    if (!ReadWholeFile(GetFileName(), data)) {
        FRules.clear();
        return false;
    }
    FDigest = zu::MD5Hex(data);
    SetRules(vcl::GbkToWide(data));
    return true;
}

void TFilterWordModule::SetRules(const vcl::WideString &Text)
{
    FRules.clear();
    size_t start = 0;
    while (start < Text.size()) {
        size_t end = Text.find_first_of(u"\r\n", start);
        if (end == vcl::WideString::npos) {
            FRules.push_back(Text.substr(start));
            break;
        }
        FRules.push_back(Text.substr(start, end - start));
        // CR LF is one break: in "a\r\nb" end is 1 and the next line starts at 3.
        start = end + (Text[end] == u'\r' && end + 1 < Text.size() && Text[end + 1] == u'\n' ? 2 : 1);
    }
}

void TFilterWordModule::SaveToFile(const std::string &Text)
{
    ReplaceFile(GetFileName(), Text);
}

void TFilterWordModule::FilterText(const vcl::WideString &Text, vcl::WideString &Result) const
{
    Result = Text;
    // Rules run in file order, each on what the earlier ones left, so a later rule sees the stars,
    // not the replaced words.
    for (const vcl::WideString &line : FRules) {
        if (StartsWithKind(line, u"11"))
            ApplyBlock(Result, line);
        else if (StartsWithKind(line, u"10"))
            ApplyReplace(Result, line);
    }
}

/*
 * Reads and writes ini files by parsing the whole file into a list of lines on each call; nothing
 * is cached in between. Load splits the text and Classify marks each line, keeping the raw text
 * beside the parsed name and value. Lookups use the parsed parts while Save writes only the raw
 * text, so comments, blank lines and untouched entries keep their bytes, apart from line ends,
 * which become CR LF. One mutex covers each load and, for a change, the whole load, edit and save,
 * so threads of this process do not lose each other's changes.
 */
#include "win/WinProfile.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "win/WinGbkText.h"
#include "win/WinFiles.h"

namespace win {

namespace {

// One process-wide lock: a read never sees half of a rewrite by another
// thread of ours.
std::mutex g_profileLock;

// Other covers blank lines, comments and text before the first section: never matched by a lookup,
// but kept for the rewrite.
enum class TLineKind { Other, Section, Key };

struct TLine
{
    // The line without its line end. Save writes nothing else, so a new value has to go in here
    // and be classified again.
    std::string Raw;
    TLineKind Kind = TLineKind::Other;
    std::string Name;  // section or key name, trimmed
    std::string Value; // key value, trimmed and unquoted
};

struct TProfile
{
    std::vector<TLine> Lines;
};

bool IsBlank(unsigned char c)
{
    // Tabs, NUL and other control bytes count as blank. The unsigned parameter keeps GBK bytes
    // above 127 from comparing as negative.
    return c <= 32;
}

std::string_view TrimView(std::string_view S)
{
    // Byte steps cannot split a GBK pair, because second bytes start at 0x40, above the blanks.
    // The result points into S.
    size_t b = 0, e = S.size();
    while (b < e && IsBlank(static_cast<unsigned char>(S[b])))
        ++b;
    while (e > b && IsBlank(static_cast<unsigned char>(S[e - 1])))
        --e;
    return S.substr(b, e - b);
}

// Position of the first byte Ch that is a character of its own (not the
// second byte of a GBK pair), or npos.
size_t FindChar(std::string_view S, char Ch)
{
    // A GBK second byte can have the value of "]" (0x5D), so the scan moves by whole characters.
    for (size_t i = 0; i < S.size(); i += GbkCharLength(S, i))
        if (S[i] == Ch)
            return i;
    return std::string_view::npos;
}

std::string Unquote(std::string_view V)
{
    // One pair at most is removed. A single quote mark alone stays, since its front and back are
    // the same byte.
    if (V.size() >= 2 && (V.front() == '"' || V.front() == '\'') && V.back() == V.front())
        return std::string(V.substr(1, V.size() - 2));
    return std::string(V);
}

void Classify(TLine &Line, bool InSection)
{
    std::string_view t = TrimView(Line.Raw);
    Line.Kind = TLineKind::Other;
    // The test is on the trimmed text, so an indented ";" also starts a comment.
    if (t.empty() || t[0] == ';')
        return;
    if (t[0] == '[') {
        std::string_view inner = t.substr(1);
        size_t close = FindChar(inner, ']');
        // Without a "]" the rest of the line is the name: "[abc" gives abc. Text after the "]" is
        // ignored.
        if (close != std::string_view::npos)
            inner = inner.substr(0, close);
        Line.Kind = TLineKind::Section;
        Line.Name = std::string(TrimView(inner));
        return;
    }
    if (!InSection)
        return;
    Line.Kind = TLineKind::Key;
    // A plain search is enough, as "=" (0x3D) lies below all GBK second bytes. The first one
    // splits: a = "b=c" gives name a and value b=c.
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) {
        Line.Name = std::string(t);
        Line.Value.clear();
    } else {
        Line.Name = std::string(TrimView(t.substr(0, eq)));
        Line.Value = Unquote(TrimView(t.substr(eq + 1)));
    }
}

TProfile Load(const std::string &NativePath)
{
    TProfile p;
    std::ifstream in(NativePath, std::ios::binary);
    // A file that cannot be opened yields no lines, so reads fall back to the default and a write
    // begins with an empty profile.
    if (!in)
        return p;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t i = 0;
    bool inSection = false;
    while (i < text.size()) {
        size_t e = i;
        while (e < text.size() && text[e] != '\r' && text[e] != '\n')
            ++e;
        TLine line;
        line.Raw = text.substr(i, e - i);
        Classify(line, inSection);
        if (line.Kind == TLineKind::Section)
            inSection = true;
        p.Lines.push_back(std::move(line));
        // CR LF counts as one line end; taken singly, the two bytes would add a blank line after
        // every line, and each rewrite would add more.
        if (e < text.size() && text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n')
            e += 2;
        else if (e < text.size())
            e += 1;
        i = e;
    }
    return p;
}

bool Save(const std::string &NativePath, const TProfile &P)
{
    std::string text;
    for (const TLine &line : P.Lines) {
        text += line.Raw;
        text += "\r\n";
    }
    // Write beside the file and rename over it, so a failed write never
    // leaves a half file behind.
    std::string temp = NativePath + ".~tmp";
    {
        // The inner block destroys the stream, and so closes the file, before the rename.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Buffered bytes may fail only when they are flushed, so the stream is tested after this.
        out.flush();
        if (!out) {
            out.close();
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), NativePath.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

// Index of the first section line named Name, or -1.
int FindSection(const TProfile &P, std::string_view Name)
{
    for (size_t i = 0; i < P.Lines.size(); ++i)
        if (P.Lines[i].Kind == TLineKind::Section && AnsiSameText(P.Lines[i].Name, Name))
            return static_cast<int>(i);
    return -1;
}

// One past the last line of the section whose header is at Header.
size_t SectionEnd(const TProfile &P, size_t Header)
{
    // Blank lines and comments before the next header still belong to this section and are deleted
    // with it.
    size_t i = Header + 1;
    while (i < P.Lines.size() && P.Lines[i].Kind != TLineKind::Section)
        ++i;
    return i;
}

int FindKey(const TProfile &P, size_t Header, std::string_view Key)
{
    size_t end = SectionEnd(P, Header);
    for (size_t i = Header + 1; i < end; ++i)
        if (P.Lines[i].Kind == TLineKind::Key && AnsiSameText(P.Lines[i].Name, Key))
            return static_cast<int>(i);
    return -1;
}

DWORD CopyList(const std::vector<std::string> &Names, char *Buffer, DWORD Size)
{
    if (Size == 0 || Buffer == nullptr)
        return 0;
    // Size - 2 below would wrap around for a size of 1, as DWORD is unsigned.
    if (Size == 1) {
        Buffer[0] = '\0';
        return 0;
    }
    std::string list;
    for (const std::string &n : Names) {
        list += n;
        list.push_back('\0');
    }
    // The names ab and c make 5 bytes with their NULs. Size 6 holds them plus the final NUL and
    // returns 5; size 5 copies 3 bytes, adds two NULs and returns 3.
    if (list.size() + 1 <= Size) {
        std::memcpy(Buffer, list.data(), list.size());
        Buffer[list.size()] = '\0';
        return static_cast<DWORD>(list.size());
    }
    std::memcpy(Buffer, list.data(), Size - 2);
    Buffer[Size - 2] = '\0';
    Buffer[Size - 1] = '\0';
    return Size - 2;
}

DWORD CopyValue(std::string_view Value, char *Buffer, DWORD Size)
{
    if (Size == 0 || Buffer == nullptr)
        return 0;
    // The result is a C string: it ends at a NUL of the file's text.
    Value = Value.substr(0, Value.find('\0'));
    // With Size 4, "hello" is cut to "hel" and the result is 3.
    size_t n = Value.size() < Size - 1 ? Value.size() : Size - 1;
    std::memcpy(Buffer, Value.data(), n);
    Buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

bool HasLineBreak(std::string_view S)
{
    return S.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace

DWORD GetPrivateProfileString(const char *AppName, const char *KeyName, const char *Default, char *ReturnedString,
                              DWORD Size, const char *FileName)
{
    // Stays empty for a null file name, so the call answers with the default or an empty list. The
    // lock is needed only while loading, since the parsed lines are local.
    TProfile p;
    if (FileName != nullptr) {
        std::lock_guard lk(g_profileLock);
        p = Load(ResolvePath(FileName));
    }
    if (AppName == nullptr) {
        std::vector<std::string> names;
        for (const TLine &line : p.Lines)
            if (line.Kind == TLineKind::Section)
                names.push_back(line.Name);
        return CopyList(names, ReturnedString, Size);
    }
    int header = FindSection(p, AppName);
    if (KeyName == nullptr) {
        std::vector<std::string> names;
        if (header >= 0) {
            size_t end = SectionEnd(p, header);
            for (size_t i = header + 1; i < end; ++i)
                if (p.Lines[i].Kind == TLineKind::Key)
                    names.push_back(p.Lines[i].Name);
        }
        return CopyList(names, ReturnedString, Size);
    }
    // A key line without "=" counts as found: its value is empty and the default is not used.
    int key = header >= 0 ? FindKey(p, header, KeyName) : -1;
    if (key >= 0)
        return CopyValue(p.Lines[key].Value, ReturnedString, Size);
    std::string_view def = Default ? std::string_view(Default) : std::string_view();
    while (!def.empty() && (def.back() == ' ' || def.back() == '\t'))
        def.remove_suffix(1);
    return CopyValue(def, ReturnedString, Size);
}

BOOL WritePrivateProfileString(const char *AppName, const char *KeyName, const char *String, const char *FileName)
{
    if (AppName == nullptr || FileName == nullptr)
        return FALSE;
    std::string_view app(AppName);
    if (HasLineBreak(app) || FindChar(app, ']') != std::string_view::npos)
        return FALSE;
    if (KeyName != nullptr) {
        std::string_view key(KeyName);
        std::string_view trimmed = TrimView(key);
        // Such a key would read back as something else: "a=b" as key a, "[x" as a section, ";x" as
        // a comment.
        if (HasLineBreak(key) || key.find('=') != std::string_view::npos ||
            (!trimmed.empty() && (trimmed[0] == '[' || trimmed[0] == ';')))
            return FALSE;
    }
    if (String != nullptr && HasLineBreak(String))
        return FALSE;

    std::lock_guard lk(g_profileLock);
    std::string path = ResolvePath(FileName);
    TProfile p = Load(path);
    int header = FindSection(p, app);

    if (KeyName == nullptr) {
        // Remove every section of that name with all its lines.
        bool changed = false;
        while (header >= 0) {
            size_t end = SectionEnd(p, header);
            p.Lines.erase(p.Lines.begin() + header, p.Lines.begin() + static_cast<std::ptrdiff_t>(end));
            // The erase moved the later lines, so the old index is void and the search starts
            // again.
            header = FindSection(p, app);
            changed = true;
        }
        // When nothing matched, the file is left untouched and the call still succeeds.
        return !changed || Save(path, p) ? TRUE : FALSE;
    }

    if (String == nullptr) {
        if (header < 0)
            return TRUE;
        bool changed = false;
        int key;
        // Every repeat of the key goes, or the next one would become the visible value. Only the
        // first section of that name is searched, the one that reads use.
        while ((key = FindKey(p, header, KeyName)) >= 0) {
            p.Lines.erase(p.Lines.begin() + key);
            changed = true;
        }
        return !changed || Save(path, p) ? TRUE : FALSE;
    }

    TLine line;
    line.Raw = std::string(KeyName) + "=" + String;
    // Fills in the kind, name and value from Raw, so the new line has the same form as a loaded
    // one.
    Classify(line, true);
    if (header < 0) {
        TLine section;
        section.Raw = "[" + std::string(app) + "]";
        Classify(section, false);
        p.Lines.push_back(std::move(section));
        p.Lines.push_back(std::move(line));
    } else {
        int key = FindKey(p, header, KeyName);
        if (key >= 0) {
            // This is the first match, the line a read would return, so the new value takes effect
            // even if the key is repeated further down.
            p.Lines[key] = std::move(line);
        } else {
            // After the section's last non-blank line.
            size_t at = SectionEnd(p, header);
            // Keeps the blank lines before the next section behind the new key. With the header at
            // 0, a key at 1, a blank at 2 and the next header at 3, the position moves from 3 to
            // 2. It never passes the header itself.
            while (at > static_cast<size_t>(header) + 1 && TrimView(p.Lines[at - 1].Raw).empty())
                --at;
            p.Lines.insert(p.Lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
        }
    }
    return Save(path, p) ? TRUE : FALSE;
}

} // namespace win

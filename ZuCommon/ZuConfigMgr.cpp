/*
 * Holds configuration as named sections of name and value pairs and moves it in and out of INI
 * text. A load empties the manager, opens a source, lists its sections and keys and stores each
 * value; the source reads through a VCL INI file or through an in-memory parser working on a
 * string. Later reads and writes touch only the manager's own table, and text is produced again
 * only when it is built on request. Both the in-memory INI file and the manager keep plain
 * pointers to lists they own, so removing an entry must also delete its list.
 */
#include "ZuConfigMgr.h"

#include <vector>

namespace zu {

namespace {

constexpr int SectionBuckets = 256;

// The space counts too, so trimming removes blanks and tabs as well as the lower codes.
bool IsControl(unsigned char c)
{
    return c <= 32;
}

std::string TrimText(std::string_view S)
{
    // For an all-blank text b climbs to e, the second loop does not run and the result is empty.
    size_t b = 0, e = S.size();
    while (b < e && IsControl(static_cast<unsigned char>(S[b])))
        ++b;
    while (e > b && IsControl(static_cast<unsigned char>(S[e - 1])))
        --e;
    return std::string(S.substr(b, e - b));
}

// CR and LF split lines when the text is read back; NUL ends the text.
bool BreaksLines(std::string_view S)
{
    // The explicit length 3 keeps the NUL in the search set; a view made from the bare literal
    // would end before it.
    return S.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

} // namespace

// ---------------------------------------------------------------- TIniConfigIO

vcl::TCustomIniFile &TIniConfigIO::Ini()
{
    // The file object exists only between Open and Close, so every read, write or erase has to
    // fall between the two.
    VCL_ASSERT(FIniFile != nullptr);
    return *FIniFile;
}

void TIniConfigIO::Open()
{
    FIniFile = std::make_unique<vcl::TIniFile>(FFileName);
}

void TIniConfigIO::Close()
{
    FIniFile.reset();
}

void TIniConfigIO::ReadSections(vcl::TStrings *Strings)
{
    Ini().ReadSections(Strings);
}

void TIniConfigIO::ReadSection(const std::string &Section, vcl::TStrings *Strings)
{
    Ini().ReadSection(Section, Strings);
}

std::string TIniConfigIO::ReadString(const std::string &Section, const std::string &Ident, const std::string &Default)
{
    return Ini().ReadString(Section, Ident, Default);
}

void TIniConfigIO::WriteString(const std::string &Section, const std::string &Ident, const std::string &Value)
{
    Ini().WriteString(Section, Ident, Value);
}

void TIniConfigIO::EraseSection(const std::string &Section)
{
    Ini().EraseSection(Section);
}

// ---------------------------------------------------------------- TMemIniConfigIO

TMemIniConfigIO::TMemIniConfigIO(std::string Text) : FText(std::move(Text)) {}

TMemIniConfigIO::~TMemIniConfigIO() = default;

vcl::TCustomIniFile &TMemIniConfigIO::Ini()
{
    VCL_ASSERT(FIniFile != nullptr);
    return *FIniFile;
}

void TMemIniConfigIO::Open()
{
    // Each Open parses FText afresh. Writes change only the parsed object, so they are gone after
    // Close and the next Open starts from the original text.
    FIniFile = std::make_unique<TZuMemIniFile>(FText);
}

void TMemIniConfigIO::Close()
{
    FIniFile.reset();
}

void TMemIniConfigIO::ReadSections(vcl::TStrings *Strings)
{
    Ini().ReadSections(Strings);
}

void TMemIniConfigIO::ReadSection(const std::string &Section, vcl::TStrings *Strings)
{
    Ini().ReadSection(Section, Strings);
}

std::string TMemIniConfigIO::ReadString(const std::string &Section, const std::string &Ident,
                                        const std::string &Default)
{
    return Ini().ReadString(Section, Ident, Default);
}

void TMemIniConfigIO::WriteString(const std::string &Section, const std::string &Ident, const std::string &Value)
{
    Ini().WriteString(Section, Ident, Value);
}

void TMemIniConfigIO::EraseSection(const std::string &Section)
{
    Ini().EraseSection(Section);
}

// ---------------------------------------------------------------- TZuMemIniFile

TZuMemIniFile::TZuMemIniFile(std::string_view Text) : vcl::TCustomIniFile(std::string())
{
    // The destructor does not run for an object whose constructor throws, so the section lists
    // added before the failure are deleted here before the exception goes on.
    try {
        ParseText(Text);
    } catch (...) {
        for (int i = 0; i < FSections.Count(); ++i)
            delete FSections.Objects(i);
        throw;
    }
}

TZuMemIniFile::~TZuMemIniFile()
{
    for (int i = 0; i < FSections.Count(); ++i)
        delete FSections.Objects(i);
    FSections.Clear();
}

TZnHashedStringList *TZuMemIniFile::AddSection(const std::string &Section)
{
    // The unique_ptr keeps the new list from leaking if AddObject throws. Once the entry is in,
    // ownership passes to FSections and the caller gets a pointer it must not delete.
    auto lines = std::make_unique<TZnHashedStringList>();
    FSections.AddObject(Section, lines.get());
    return lines.release();
}

void TZuMemIniFile::ParseText(std::string_view Text)
{
    // Nothing after a NUL byte is read.
    size_t nul = Text.find('\0');
    if (nul != std::string_view::npos)
        Text = Text.substr(0, nul);

    // Key lines go to the section whose header was read last; null means no header has been seen
    // yet.
    TZnHashedStringList *section = nullptr;
    size_t i = 0;
    while (i < Text.size()) {
        size_t e = Text.find_first_of("\r\n", i);
        if (e == std::string_view::npos)
            e = Text.size();
        std::string line = TrimText(Text.substr(i, e - i));
        // CR LF is stepped over as one line end, while a lone CR or a lone LF also ends a line. At
        // the end of the text i passes Text.size() and the loop stops.
        if (e < Text.size() && Text[e] == '\r' && e + 1 < Text.size() && Text[e + 1] == '\n')
            i = e + 2;
        else
            i = e + 1;

        // The empty test has to come first, because the tests below read the first and last
        // characters.
        if (line.empty() || line[0] == ';')
            continue;
        // The name inside the brackets is trimmed again, so "[ Main ]" opens section "Main". A
        // header is recognised before any "=" is looked for, so "[a=b]" is a section as well.
        if (line[0] == '[' && line.back() == ']') {
            std::string_view inner(line);
            inner = line.size() >= 2 ? inner.substr(1, line.size() - 2) : std::string_view();
            section = AddSection(TrimText(inner));
            continue;
        }
        // Lines ahead of the first header belong to no section and are dropped.
        if (!section)
            continue;
        // Only the first "=" splits, and both sides are trimmed: "url = a=b" is stored as
        // "url=a=b", with name "url" and value "a=b". A line without "=" is kept whole.
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            section->Add(line);
        else
            section->Add(TrimText(std::string_view(line).substr(0, eq)) + "=" +
                         TrimText(std::string_view(line).substr(eq + 1)));
    }
}

TZnHashedStringList *TZuMemIniFile::FindSection(const std::string &Section)
{
    int index = FSections.IndexOf(Section);
    return index < 0 ? nullptr : static_cast<TZnHashedStringList *>(FSections.Objects(index));
}

void TZuMemIniFile::ReadSections(vcl::TStrings *Strings)
{
    Strings->BeginUpdate();
    Strings->Clear();
    for (int i = 0; i < FSections.Count(); ++i)
        Strings->Add(FSections[i]);
    Strings->EndUpdate();
}

void TZuMemIniFile::ReadSection(const std::string &Section, vcl::TStrings *Strings)
{
    Strings->BeginUpdate();
    Strings->Clear();
    if (TZnHashedStringList *lines = FindSection(Section)) {
        for (int i = 0; i < lines->Count(); ++i) {
            std::string line = (*lines)[i];
            // A line without "=" yields an empty name rather than being skipped, so Strings gets
            // one entry for each stored line.
            size_t eq = line.find('=');
            Strings->Add(eq == std::string::npos ? std::string() : line.substr(0, eq));
        }
    }
    Strings->EndUpdate();
}

void TZuMemIniFile::ReadSectionValues(const std::string &Section, vcl::TStrings *Strings)
{
    Strings->BeginUpdate();
    Strings->Clear();
    if (TZnHashedStringList *lines = FindSection(Section))
        for (int i = 0; i < lines->Count(); ++i)
            Strings->Add((*lines)[i]);
    Strings->EndUpdate();
}

std::string TZuMemIniFile::ReadString(const std::string &Section, const std::string &Ident, const std::string &Default)
{
    TZnHashedStringList *lines = FindSection(Section);
    if (!lines)
        return Default;
    int index = lines->IndexOfName(Ident);
    if (index < 0)
        return Default;
    std::string line = (*lines)[index];
    // Cuts after the first "=", so a value may hold more of them: "url=a=b" returns "a=b". A key
    // with nothing after its "=" returns an empty string, not Default.
    return line.substr(line.find('=') + 1);
}

void TZuMemIniFile::WriteString(const std::string &Section, const std::string &Ident, const std::string &Value)
{
    TZnHashedStringList *lines = FindSection(Section);
    if (!lines)
        lines = AddSection(Section);
    std::string line = Ident + "=" + Value;
    // An existing key is replaced at its own index, which keeps its place among the lines; a new
    // one goes to the end.
    int index = lines->IndexOfName(Ident);
    if (index >= 0)
        lines->Put(index, line);
    else
        lines->Add(line);
}

void TZuMemIniFile::EraseSection(const std::string &Section)
{
    int index = FSections.IndexOf(Section);
    if (index < 0)
        return;
    // The list is deleted while index still points at its entry; after Delete the pointer could no
    // longer be reached through it.
    delete FSections.Objects(index);
    FSections.Delete(index);
}

void TZuMemIniFile::DeleteKey(const std::string &Section, const std::string &Ident)
{
    TZnHashedStringList *lines = FindSection(Section);
    if (!lines)
        return;
    int index = lines->IndexOfName(Ident);
    if (index >= 0)
        lines->Delete(index);
}

// ---------------------------------------------------------------- TCustomConfigMgr

TCustomConfigMgr::TCustomConfigMgr() : FSections(SectionBuckets, false) {}

TCustomConfigMgr::~TCustomConfigMgr()
{
    Clear();
}

void TCustomConfigMgr::Clear()
{
    // The table stores the list pointers as plain integers and cannot free them, so they are
    // collected and deleted here. The table must be emptied straight after, since its values then
    // point at deleted lists.
    std::vector<TStrHashPair> pairs;
    FSections.GetPairs(pairs);
    for (const TStrHashPair &pair : pairs)
        delete reinterpret_cast<TPropertyList *>(pair.Value);
    FSections.Clear();
}

TPropertyList *TCustomConfigMgr::FindSection(const std::string &Section)
{
    // Only looks up, so reading an unknown section does not create it.
    intptr_t value = 0;
    return FSections.TryGetValue(Section, value) ? reinterpret_cast<TPropertyList *>(value) : nullptr;
}

TPropertyList *TCustomConfigMgr::GetSection(const std::string &Section)
{
    if (TPropertyList *found = FindSection(Section))
        return found;
    // The list stays owned by the unique_ptr until the table has accepted it, so a throwing Add
    // leaks nothing. From then on Clear is what deletes it.
    auto list = std::make_unique<TPropertyList>();
    FSections.Add(Section, reinterpret_cast<intptr_t>(list.get()));
    return list.release();
}

std::string TCustomConfigMgr::ReadString(const std::string &Section, const std::string &Name,
                                         const std::string &Default)
{
    std::string value;
    TPropertyList *list = FindSection(Section);
    if (list && list->TryGetValue(Name, value))
        return value;
    return Default;
}

int32_t TCustomConfigMgr::ReadInteger(const std::string &Section, const std::string &Name, int32_t Default)
{
    std::string value;
    TPropertyList *list = FindSection(Section);
    // Text that does not parse as an integer gives Default, just like a missing section or name,
    // so a caller cannot tell the cases apart.
    int32_t result = 0;
    if (list && list->TryGetValue(Name, value) && vcl::TryStrToInt(value, result))
        return result;
    return Default;
}

bool TCustomConfigMgr::ReadBool(const std::string &Section, const std::string &Name, bool Default)
{
    std::string value;
    TPropertyList *list = FindSection(Section);
    bool result = false;
    if (list && list->TryGetValue(Name, value) && vcl::TryStrToBool(value, result))
        return result;
    return Default;
}

void TCustomConfigMgr::WriteString(const std::string &Section, const std::string &Name, const std::string &Value)
{
    // The saved text must read back as the same sections and keys: a line
    // break (or NUL) would start new lines there, and a name starting with
    // "[" could turn its line into a section header.
    if (BreaksLines(Section))
        throw EConfigError(vcl::Format("Invalid section name in configuration (%s)", Section));
    // Name "[a" with value "b]" would be saved as "[a=b]" and read back as a header. The name is
    // trimmed for the test because the parser trims the line, so leading blanks would not prevent
    // this.
    if (BreaksLines(Name) || TrimText(Name).starts_with('['))
        throw EConfigError(vcl::Format("Invalid name in configuration (%s)", Name));
    if (BreaksLines(Value))
        throw EConfigError(
            vcl::Format("Invalid value in configuration ([%s] %s): line breaks are not allowed", Section, Name));
    StoreString(Section, Name, Value);
}

void TCustomConfigMgr::StoreString(const std::string &Section, const std::string &Name, const std::string &Value)
{
    // A name with "=" is refused by the property list; check first so that
    // no empty section is left behind.
    if (Name.find('=') != std::string::npos)
        throw vcl::Exception(vcl::Format("Invalid name in property list (%s)", Name));
    // The section is created on its first stored value. Setting a name again goes to the same
    // list.
    GetSection(Section)->SetValue(Name, Value);
}

void TCustomConfigMgr::WriteInteger(const std::string &Section, const std::string &Name, int32_t Value)
{
    WriteString(Section, Name, vcl::IntToStr(Value));
}

void TCustomConfigMgr::WriteBool(const std::string &Section, const std::string &Name, bool Value)
{
    WriteString(Section, Name, Value ? "True" : "False");
}

void TCustomConfigMgr::LoadFromFile(const std::string &FileName)
{
    TIniConfigIO source(FileName);
    LoadFromIO(source);
}

void TCustomConfigMgr::LoadFromText(std::string_view Text)
{
    TMemIniConfigIO source{std::string(Text)};
    LoadFromIO(source);
}

void TCustomConfigMgr::LoadFromIO(TConfigIO &Source)
{
    // The old contents go before the source is opened, so a failed Open leaves the manager empty,
    // and an error later on leaves what was stored up to then.
    Clear();
    Source.Open();
    // Declared after Open, so Close runs only for a source that did open, and then on every way
    // out, exceptions included.
    struct TCloser
    {
        TConfigIO &Source;
        ~TCloser() { Source.Close(); }
    } closer{Source};

    vcl::TStringList sections;
    vcl::TStringList keys;
    Source.ReadSections(&sections);
    // Sections are created only through their keys, so a section without keys in the source does
    // not appear in the manager.
    for (int s = 0; s < sections.Count(); ++s) {
        std::string section = sections[s];
        Source.ReadSection(section, &keys);
        for (int k = 0; k < keys.Count(); ++k) {
            std::string key = keys[k];
            // What a source's parser gives cannot hold line breaks, and a
            // name starting with "[" read from text does not end its line
            // with "]", so it saves back as the same key: no check here.
            StoreString(section, key, Source.ReadString(section, key, ""));
        }
    }
}

std::string TCustomConfigMgr::BuildText()
{
    std::string text;
    // Sections come out in the order GetPairs delivers them; nothing here sorts them or restores
    // the order of the loaded text.
    std::vector<TStrHashPair> sections;
    FSections.GetPairs(sections);
    for (const TStrHashPair &section : sections) {
        auto *list = reinterpret_cast<TPropertyList *>(section.Value);
        text += "[" + section.Key + "]\r\n";
        TPropertyPair pair;
        for (int i = 0; i < list->GetCount(); ++i) {
            list->GetItem(i, pair);
            text += pair.Name + "=" + pair.Value + "\r\n";
        }
        // One section S with A set to 1 gives "[S]", "A=1" and an empty line, each ended by CR LF.
        // The empty line only separates sections, and ParseText skips it.
        text += "\r\n";
    }
    return text;
}

void TCustomConfigMgr::SaveToText(std::string &Text)
{
    Text = BuildText();
}

} // namespace zu

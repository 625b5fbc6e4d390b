// The in-memory configuration store every configuration manager derives
// from: sections of name=value pairs with typed reads and writes, loaded from
// ini text or a plain ini file and rendered back to ini text. The store never
// writes a file itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ZuContainers.h"
#include "vcl/Classes.h"
#include "vcl/IniFiles.h"
#include "vcl/SysUtils.h"

namespace zu {

// A write that would change the structure of the saved text: a line break
// or NUL in a section name, name or value, or a name starting with "[".
// The store is left unchanged.
class EConfigError : public vcl::Exception
{
public:
    using vcl::Exception::Exception;
};

// The class library's hashed string list, under this layer's name.
using TZnHashedStringList = vcl::THashedStringList;

// ---------------------------------------------------------------- sources

class TConfigIO : public vcl::TObject
{
public:
    virtual void Open() {}
    virtual void Close() {}
    virtual void ReadSections(vcl::TStrings *Strings) = 0;
    virtual void ReadSection(const std::string &Section, vcl::TStrings *Strings) = 0;
    virtual std::string ReadString(const std::string &Section, const std::string &Ident,
                                   const std::string &Default) = 0;
    virtual void WriteString(const std::string &Section, const std::string &Ident, const std::string &Value) = 0;
    virtual void EraseSection(const std::string &Section) = 0;
};

// A plain ini file on disk, through the class library's ini file.
class TIniConfigIO : public TConfigIO
{
public:
    explicit TIniConfigIO(std::string FileName) : FFileName(std::move(FileName)) {}
    void Open() override;
    void Close() override;
    void ReadSections(vcl::TStrings *Strings) override;
    void ReadSection(const std::string &Section, vcl::TStrings *Strings) override;
    std::string ReadString(const std::string &Section, const std::string &Ident, const std::string &Default) override;
    void WriteString(const std::string &Section, const std::string &Ident, const std::string &Value) override;
    void EraseSection(const std::string &Section) override;

private:
    vcl::TCustomIniFile &Ini();
    std::string FFileName;
    std::unique_ptr<vcl::TIniFile> FIniFile;
};

class TZuMemIniFile;

// Ini text held in memory, through TZuMemIniFile.
class TMemIniConfigIO : public TConfigIO
{
public:
    explicit TMemIniConfigIO(std::string Text);
    ~TMemIniConfigIO() override;
    void Open() override;
    void Close() override;
    void ReadSections(vcl::TStrings *Strings) override;
    void ReadSection(const std::string &Section, vcl::TStrings *Strings) override;
    std::string ReadString(const std::string &Section, const std::string &Ident, const std::string &Default) override;
    void WriteString(const std::string &Section, const std::string &Ident, const std::string &Value) override;
    void EraseSection(const std::string &Section) override;

private:
    vcl::TCustomIniFile &Ini();
    std::string FText;
    std::unique_ptr<TZuMemIniFile> FIniFile;
};

// ---------------------------------------------------------------- TZuMemIniFile

// An ini reader over text in memory. Sections keep the order of the text,
// repeated names included; look-ups (case-insensitive) find the LAST
// occurrence of a section name, and of a key within a section.
class TZuMemIniFile : public vcl::TCustomIniFile
{
public:
    explicit TZuMemIniFile(std::string_view Text);
    ~TZuMemIniFile() override;

    std::string ReadString(const std::string &Section, const std::string &Ident, const std::string &Default) override;
    void WriteString(const std::string &Section, const std::string &Ident, const std::string &Value) override;
    void ReadSection(const std::string &Section, vcl::TStrings *Strings) override;
    void ReadSections(vcl::TStrings *Strings) override;
    void ReadSectionValues(const std::string &Section, vcl::TStrings *Strings) override;
    void EraseSection(const std::string &Section) override;
    void DeleteKey(const std::string &Section, const std::string &Ident) override;
    void UpdateFile() override {}

private:
    void ParseText(std::string_view Text);
    TZnHashedStringList *FindSection(const std::string &Section);
    TZnHashedStringList *AddSection(const std::string &Section);
    TZnHashedStringList FSections; // objects: the sections' lines, owned
};

// ---------------------------------------------------------------- TCustomConfigMgr

class TCustomConfigMgr : public vcl::TObject
{
public:
    TCustomConfigMgr();
    ~TCustomConfigMgr() override;

    void Clear();
    // The section's pairs, or null.
    TPropertyList *FindSection(const std::string &Section);
    // FindSection, creating an empty section when there is none.
    TPropertyList *GetSection(const std::string &Section);

    std::string ReadString(const std::string &Section, const std::string &Name, const std::string &Default);
    // Optional blanks, optional sign, decimal digits or hexadecimal after
    // "$", "x" or "0x"; Default when missing or anything else.
    int32_t ReadInteger(const std::string &Section, const std::string &Name, int32_t Default);
    // A number (0 False, else True) or True / False in any case; else Default.
    bool ReadBool(const std::string &Section, const std::string &Name, bool Default);

    // Replaces the value of an existing name (ASCII case-insensitive) or
    // appends the pair. A name holding "=" raises vcl::Exception "Invalid
    // name in property list (%s)"; a section name holding CR, LF or NUL, a
    // name holding them or starting with "[", or a value holding them raises
    // EConfigError. Nothing changes when it raises.
    void WriteString(const std::string &Section, const std::string &Name, const std::string &Value);
    void WriteInteger(const std::string &Section, const std::string &Name, int32_t Value);
    void WriteBool(const std::string &Section, const std::string &Name, bool Value); // "True" / "False"

    // A missing or unreadable file gives an empty store.
    void LoadFromFile(const std::string &FileName);
    void LoadFromText(std::string_view Text);
    // Clears the store and copies every section and key of Source.
    void LoadFromIO(TConfigIO &Source);
    // The store as ini text: sections in hash-bucket order, each "[name]",
    // its name=value lines and one empty line, every line ended by CR LF.
    void SaveToText(std::string &Text);
    std::string BuildText();

    int SectionCount() const { return FSections.Count(); }

private:
    void StoreString(const std::string &Section, const std::string &Name, const std::string &Value);
    TStrHashTable FSections; // values: owned TPropertyList pointers
};

} // namespace zu

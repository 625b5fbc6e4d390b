// The class library's ini file classes: the abstract ini file with its typed
// reads and writes, and the ini file on disk over the private-profile
// functions (win/WinProfile.h).
#pragma once

#include <string>

#include "vcl/Classes.h"
#include "vcl/SysUtils.h"

namespace vcl {

VCL_DECLARE_EXCEPTION(EIniFileException, Exception);

class TCustomIniFile : public TObject
{
public:
    explicit TCustomIniFile(std::string FileName) : FFileName(std::move(FileName)) {}
    const std::string &FileName() const { return FFileName; }

    virtual std::string ReadString(const std::string &Section, const std::string &Ident,
                                   const std::string &Default) = 0;
    virtual void WriteString(const std::string &Section, const std::string &Ident, const std::string &Value) = 0;
    // The key names of a section.
    virtual void ReadSection(const std::string &Section, TStrings *Strings) = 0;
    virtual void ReadSections(TStrings *Strings) = 0;
    // The section's lines as name=value.
    virtual void ReadSectionValues(const std::string &Section, TStrings *Strings) = 0;
    virtual void EraseSection(const std::string &Section) = 0;
    virtual void DeleteKey(const std::string &Section, const std::string &Ident) = 0;
    virtual void UpdateFile() = 0;

    // StrToIntDef of the stored text ("$", "x" and "0x" hexadecimal).
    virtual int32_t ReadInteger(const std::string &Section, const std::string &Ident, int32_t Default);
    virtual void WriteInteger(const std::string &Section, const std::string &Ident, int32_t Value);
    // A stored integer: 0 is False, anything else True; Default otherwise.
    virtual bool ReadBool(const std::string &Section, const std::string &Ident, bool Default);
    // Writes "1" or "0".
    virtual void WriteBool(const std::string &Section, const std::string &Ident, bool Value);
    // True when the section holds at least one key.
    virtual bool SectionExists(const std::string &Section);
    virtual bool ValueExists(const std::string &Section, const std::string &Ident);

private:
    std::string FFileName;
};

// An ini file on disk, read and written through the private-profile
// functions: the first occurrence of a section or key wins, names match
// without regard to case, values are trimmed and unquoted, and every write
// rewrites the file. Section and key lists are read through a 16384-byte
// buffer and each value through a 2048-byte buffer, so longer ones are cut.
class TIniFile : public TCustomIniFile
{
public:
    static constexpr unsigned ListBufferSize = 16384;
    static constexpr unsigned ValueBufferSize = 2048;

    using TCustomIniFile::TCustomIniFile;
    std::string ReadString(const std::string &Section, const std::string &Ident, const std::string &Default) override;
    // Raises EIniFileException "Unable to write to %s" when the write fails
    // (including names or values holding line breaks or NUL, see
    // WinProfile.h).
    void WriteString(const std::string &Section, const std::string &Ident, const std::string &Value) override;
    void ReadSection(const std::string &Section, TStrings *Strings) override;
    void ReadSections(TStrings *Strings) override;
    void ReadSectionValues(const std::string &Section, TStrings *Strings) override;
    void EraseSection(const std::string &Section) override;
    void DeleteKey(const std::string &Section, const std::string &Ident) override;
    void UpdateFile() override {}
};

} // namespace vcl

/*
 * Gives the plug-in tests a throwaway installation and the tools to look inside the game loaded
 * from it. The fixture points the process-wide installation folder at a temporary directory,
 * installs the demo game there, and puts the old folder back afterwards. Other libraries pass
 * through a copy, a registry entry and, if wanted, a line in the plug-in list. The remaining
 * functions build card users, query the game's inspection interface, and assemble or print byte
 * strings for comparison.
 */
#include "PlugInKit.h"

#include <algorithm>
#include <filesystem>

#include "DemoGameInstall.h"
#include "PluginList.h"
#include "win/WinFiles.h"
#include "win/WinRegistry.h"

namespace plugkit {

namespace fs = std::filesystem;

TLogCapture::TLogCapture() : FWasEnabled(zu::GetDebugEnabled())
{
    zu::SetDebugEnabled(true);
    zu::SetDebugUseCodeSite(true);
    // The deleter does nothing because the test owns this object, so the destructor has to take
    // the sink out before the memory goes.
    zu::SetDebugSink(std::shared_ptr<zu::IDebugSink>(this, [](zu::IDebugSink *) {}));
}

TLogCapture::~TLogCapture()
{
    zu::SetDebugSink(nullptr);
    zu::SetDebugEnabled(FWasEnabled);
}

bool TLogCapture::Has(const std::string &Part) const
{
    return std::any_of(Lines.begin(), Lines.end(), [&](const std::string &L) { return L.find(Part) != std::string::npos; });
}

void TPlugInInstallTest::SetUp()
{
    FOldDir = win::GetInstallDir();
    win::SetInstallDir(Dir.Path());
    demo::InstallDemoGame(Dir.Path(), GH_DEMO_GAME_LIBRARY);
}

void TPlugInInstallTest::TearDown()
{
    win::SetInstallDir(FOldDir);
}

void TPlugInInstallTest::Register(const std::string &Clsid, const std::string &Path)
{
    ASSERT_TRUE(win::GetRegistry()->WriteValue(win::HKEY_CLASSES_ROOT, "\\CLSID\\" + Clsid + "\\InprocServer32", "",
                                               win::TRegValue::Str(Path)));
}

void TPlugInInstallTest::List(const std::string &Clsid, const std::string &RelPath, const std::string &Digest)
{
    // Loading first keeps the entries already saved, since Save writes the whole list.
    TPluginList list;
    list.Load();
    list.Set({Clsid, RelPath, Digest});
    ASSERT_TRUE(list.Save());
}

void TPlugInInstallTest::InstallLibrary(const std::string &Library, const std::string &Clsid,
                                        const std::string &RelPath, bool Listed, const std::string &Digest)
{
    const fs::path target = fs::path(Dir.Path()) / RelPath;
    fs::create_directories(target.parent_path());
    fs::copy_file(Library, target, fs::copy_options::overwrite_existing);
    fs::permissions(target, fs::perms(0755));
    Register(Clsid, target.string());
    // An empty Digest means the copied file's own hash; a caller's Digest is recorded as given,
    // even if it doesn't match the file.
    if (Listed)
        List(Clsid, RelPath, Digest.empty() ? com::FileSha256(target.string()) : Digest);
}

zu::TCardUserInfo MakeUser(uint32_t Id, const std::string &Name, int32_t Chair, uint8_t State, const std::string &Nick)
{
    zu::TCardUserInfo u;
    u.BaseUserInfo.UserId = Id;
    u.BaseUserInfo.UserName = Name;
    u.BaseUserInfo.NickName = Nick;
    // Derived from the id so that users differ: id 99 gets face 1 and score 1099.
    u.BaseUserInfo.FaceId = Id % 7;
    u.BaseUserInfo.Value9 = 0xABCD;
    u.Chair = Chair;
    u.State = State;
    u.Score = 1000 + Id;
    return u;
}

com::TComPtr<com::IDemoGameInspect> Inspect(const TPlugin &Plugin)
{
    static const com::IID iid = IID_IDemoGameInspect_INIT;
    com::IUCOpenInterface *p = Plugin.GetInterface();
    com::TComPtr<com::IDemoGameInspect> r;
    // Without an interface the result stays empty, which callers check before use.
    if (p)
        p->lpVtbl->QueryInterface(p, &iid, r.Put());
    return r;
}

std::string Value(const com::TComPtr<com::IDemoGameInspect> &I, const std::string &Name)
{
    std::vector<char> buf(70000);
    I->lpVtbl->GetValue(I.Get(), Name.c_str(), buf.data(), int32_t(buf.size()));
    return buf.data();
}

std::vector<std::vector<uint8_t>> Received(const com::TComPtr<com::IDemoGameInspect> &I)
{
    int32_t count = 0;
    I->lpVtbl->GetReceivedCount(I.Get(), &count);
    std::vector<std::vector<uint8_t>> r;
    for (int32_t i = 0; i < count; ++i) {
        int32_t len = 0;
        // The first call has no buffer and only fetches the length; the second copies the bytes.
        I->lpVtbl->GetReceived(I.Get(), i, nullptr, 0, &len);
        std::vector<uint8_t> b(static_cast<size_t>(len));
        I->lpVtbl->GetReceived(I.Get(), i, b.data(), len, &len);
        r.push_back(b);
    }
    return r;
}

void AddU32(std::vector<uint8_t> &B, uint32_t V)
{
    for (int i = 0; i < 4; ++i)
        B.push_back(uint8_t(V >> (8 * i)));
}
void AddU16(std::vector<uint8_t> &B, uint16_t V)
{
    B.push_back(uint8_t(V));
    B.push_back(uint8_t(V >> 8));
}
void AddI64(std::vector<uint8_t> &B, int64_t V)
{
    // Shifting as unsigned keeps negative values well defined: -2 becomes FE followed by seven FF.
    for (int i = 0; i < 8; ++i)
        B.push_back(uint8_t(uint64_t(V) >> (8 * i)));
}
void AddText(std::vector<uint8_t> &B, const std::string &S)
{
    B.insert(B.end(), S.begin(), S.end());
}

std::string Hex(const std::vector<uint8_t> &B, size_t Max)
{
    static const char d[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < B.size() && i < Max; ++i) {
        s += d[B[i] >> 4];
        s += d[B[i] & 15];
        s += ' ';
    }
    // Past Max only the total size shows, so comparing two texts covers the first Max bytes and
    // the length.
    if (B.size() > Max)
        s += "... (" + std::to_string(B.size()) + " bytes)";
    return s;
}

} // namespace plugkit

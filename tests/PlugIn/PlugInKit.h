// Shared pieces of the plug-in host's tests: an installation folder with the
// demo card game installed as the installer does it, libraries installed
// under other names, the demo game's inspection interface, a recording
// event sink, card users, and a debug log the tests can read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DemoGame.h"
#include "PluginWrapper.h"
#include "TestUtil.h"
#include "ZuDebug.h"

namespace plugkit {

inline const std::string DemoClsid = DEMO_GAME_CLSID_TEXT;
inline const std::string HostileClsid = "{0D15EA5E-0000-4000-8000-00000000BAD1}";

// Debug-log lines, captured while the object lives.
class TLogCapture : public zu::IDebugSink
{
public:
    TLogCapture();
    ~TLogCapture() override;
    void Write(const std::string &Text) override { Lines.push_back(Text); }
    bool Has(const std::string &Part) const;
    std::vector<std::string> Lines;

private:
    bool FWasEnabled;
};

// A temporary installation holding the demo game (Games/Demo/libdemo.so).
class TPlugInInstallTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Copies Library to RelPath under the installation (native "/" path),
    // registers it for Clsid and, when Listed, records it with its digest
    // (or Digest when given) in the installed-plug-in list.
    void InstallLibrary(const std::string &Library, const std::string &Clsid, const std::string &RelPath,
                        bool Listed = true, const std::string &Digest = "");
    // Registers Clsid for a library path as written in the registry.
    void Register(const std::string &Clsid, const std::string &Path);
    void List(const std::string &Clsid, const std::string &RelPath, const std::string &Digest);

    kit::TempDir Dir;

private:
    std::string FOldDir;
};

// A card user as the servers describe one.
zu::TCardUserInfo MakeUser(uint32_t Id, const std::string &Name, int32_t Chair, uint8_t State = 1,
                           const std::string &Nick = "");

// The demo game's inspection interface of a loaded plug-in.
com::TComPtr<com::IDemoGameInspect> Inspect(const TPlugin &Plugin);
std::string Value(const com::TComPtr<com::IDemoGameInspect> &I, const std::string &Name);
std::vector<std::vector<uint8_t>> Received(const com::TComPtr<com::IDemoGameInspect> &I);

// Little-endian pieces for expected byte strings.
void AddU32(std::vector<uint8_t> &B, uint32_t V);
void AddU16(std::vector<uint8_t> &B, uint16_t V);
void AddI64(std::vector<uint8_t> &B, int64_t V);
void AddText(std::vector<uint8_t> &B, const std::string &S);
std::string Hex(const std::vector<uint8_t> &B, size_t Max = 64);

// Records what the plug-in calls back; the shared handlers serve the three
// that answer.
class TRecordingEvent : public IPluginEvent
{
public:
    void FilterText(TPlugin *, int64_t, const char *Text, int32_t TextLen, char *OutBuf, int32_t *OutLen) override
    {
        Calls.push_back("FilterText");
        plugin_host::FilterText(Text, TextLen, OutBuf, OutLen);
    }
    void RequestClose(TPlugin *, int64_t Key) override { Calls.push_back("RequestClose " + std::to_string(Key)); }
    void GetHallPath(TPlugin *, int64_t, char *Buf) override
    {
        Calls.push_back("GetHallPath");
        plugin_host::GetHallPath(Buf);
    }
    void GetFaceImageList(TPlugin *, int64_t, uint32_t *Out) override
    {
        Calls.push_back("GetFaceImageList");
        plugin_host::GetFaceImageList(Out);
    }
    void SendData(TPlugin *, int64_t Key, int64_t Id, int32_t Len, const uint8_t *Buf) override
    {
        Calls.push_back("SendData " + std::to_string(Key) + " " + std::to_string(Id));
        Data.emplace_back(Buf, Buf + Len);
    }
    std::vector<std::string> Calls;
    std::vector<std::vector<uint8_t>> Data;
};

} // namespace plugkit

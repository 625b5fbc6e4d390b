// Fuzz target: the configuration store's ini-text reader. Any text loads
// without a fault, and what the store saves loads back to the same sections,
// names and values (the saved text's structure is the store's).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ZuConfigMgr.h"

namespace {

void Check(bool Condition)
{
    if (!Condition)
        std::abort();
}

void SameSection(zu::TPropertyList *A, zu::TPropertyList *B)
{
    Check(A != nullptr && B != nullptr);
    Check(A->GetCount() == B->GetCount());
    zu::TPropertyPair pa, pb;
    for (int i = 0; i < A->GetCount(); ++i) {
        A->GetItem(i, pa);
        B->GetItem(i, pb);
        Check(pa.Name == pb.Name && pa.Value == pb.Value);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    std::string_view text(reinterpret_cast<const char *>(Data), Size);

    // The reader itself, through every read it offers.
    zu::TZuMemIniFile ini(text);
    vcl::TStringList sections, keys, values;
    ini.ReadSections(&sections);
    for (int s = 0; s < sections.Count(); ++s) {
        ini.ReadSection(sections[s], &keys);
        ini.ReadSectionValues(sections[s], &values);
        for (int k = 0; k < keys.Count(); ++k)
            ini.ReadString(sections[s], keys[k], "");
    }

    // The store, saved and loaded again.
    zu::TCustomConfigMgr store;
    store.LoadFromText(text);
    const std::string saved = store.BuildText();
    Check(saved.find('\0') == std::string::npos);
    zu::TCustomConfigMgr again;
    again.LoadFromText(saved);
    Check(again.SectionCount() == store.SectionCount());
    zu::TZuMemIniFile savedIni(saved);
    savedIni.ReadSections(&sections);
    Check(sections.Count() == store.SectionCount());
    for (int s = 0; s < sections.Count(); ++s)
        SameSection(store.FindSection(sections[s]), again.FindSection(sections[s]));
    return 0;
}

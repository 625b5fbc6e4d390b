/*
 * Answers colour queries by index, from the current skin or from stored values, and reports
 * changes through Changed, which TControlSkinOptions turns into a repaint. FColors runs parallel
 * to FKeys, so one index check serves both.
 */
#include "OXSkinOptions.h"

#include "OXSkinMgr.h"

namespace ox {

// The key table is viewed, not copied, so it must outlive the options.
TSkinColorOptions::TSkinColorOptions(std::span<const TSkinColorKey> Keys) : FKeys(Keys)
{
    for (const TSkinColorKey &s : FKeys)
        FColors.push_back(s.Default);
}

void TSkinColorOptions::SetAutoSetSkin(bool Value)
{
    if (FAutoSetSkin == Value)
        return;
    FAutoSetSkin = Value;
    Changed();
}

vcl::TColor TSkinColorOptions::GetColor(int Index) const
{
    if (Index < 0 || size_t(Index) >= FKeys.size())
        return vcl::clNone;
    if (FAutoSetSkin)
        return GetSkinMgr()->Parser()->GetColor({"System", "Control", FKeys[size_t(Index)].Key},
                                                FKeys[size_t(Index)].Default);
    return FColors[size_t(Index)];
}

void TSkinColorOptions::SetColor(int Index, vcl::TColor Value)
{
    if (Index < 0 || size_t(Index) >= FKeys.size() || FColors[size_t(Index)] == Value)
        return;
    FColors[size_t(Index)] = Value;
    Changed();
}

bool TSkinColorOptions::IsColorStored(int Index) const
{
    if (Index < 0 || size_t(Index) >= FKeys.size())
        return false;
    return !FAutoSetSkin && FColors[size_t(Index)] != FKeys[size_t(Index)].Default;
}

void TSkinColorOptions::AssignTo(vcl::TPersistent *Dest)
{
    auto *d = dynamic_cast<TSkinColorOptions *>(Dest);
    // Sharing one key table means an index names the same colour on both sides; any other target
    // goes to the base class.
    if (!d || d->FKeys.data() != FKeys.data()) {
        vcl::TPersistent::AssignTo(Dest);
        return;
    }
    // Copying the fields directly makes Changed run once, not once per colour.
    d->FColors = FColors;
    d->FAutoSetSkin = FAutoSetSkin;
    d->Changed();
}

void TControlSkinOptions::Changed()
{
    if (FControl)
        FControl->Invalidate();
}

} // namespace ox

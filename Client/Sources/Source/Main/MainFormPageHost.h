// What every page's host on the main window's side does alike (the card
// room's, the big room's, the battle pages'): each operation goes to MainForm
// while it exists and does nothing without it. The main window frees a
// closed page after the message being handled (a posted release). A page's
// own host adds what only its pages ask for.
#pragma once

#include <string>

#include "MainFrm.h"

template <class IHost>
class TMainFormPageHost : public IHost
{
public:
    void ClosePage(int Kind) override
    {
        if (MainForm)
            MainForm->ClosePage(static_cast<uint8_t>(Kind));
    }
    void ShowPage(int Kind, const std::string &Caption) override
    {
        if (MainForm)
            MainForm->ShowPage(static_cast<uint8_t>(Kind), Caption, true);
    }
    void SetProgressHint(const std::string &Name) override
    {
        if (MainForm)
            if (auto *progress = dynamic_cast<IProgressPage *>(MainForm->PageOf(pkProgress)))
                progress->SetHintImage(Name);
    }
    vcl::TControl *MessageOwner() override { return MainForm; }
};

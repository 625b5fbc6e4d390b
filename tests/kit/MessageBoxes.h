// Answers the client's message boxes in tests that link the client library:
// the topmost open box that has no answer yet gets Answer, and its text is
// kept. For an OnIdle handler or a pump step.
#pragma once

#include <string>
#include <vector>

#include "InputFrm.h"
#include "MsgBox.h"
#include "TestUtil.h"
#include "vcl/Forms.h"
#include "win/WinUser.h"

namespace kit {

// True when a box was answered.
inline bool AnswerOpenMessageBox(std::vector<std::string> &Texts, int Answer)
{
    for (int i = vcl::Screen->FormCount() - 1; i >= 0; --i)
        if (auto *box = dynamic_cast<TMessageForm *>(vcl::Screen->Forms(i));
            box && box->Visible() && box->ModalResult == 0) {
            Texts.push_back(box->Message->Caption());
            box->ModalResult = Answer;
            return true;
        }
    return false;
}

// Whether a message box or an input prompt holding Text stands unanswered
// now.
inline bool QuestionStands(const std::string &Text)
{
    for (int i = vcl::Screen->FormCount() - 1; i >= 0; --i) {
        vcl::TCustomForm *f = vcl::Screen->Forms(i);
        if (!f->Visible() || f->ModalResult != 0)
            continue;
        if (auto *box = dynamic_cast<TMessageForm *>(f); box && box->Message->Caption().find(Text) != std::string::npos)
            return true;
        if (auto *input = dynamic_cast<TInputForm *>(f);
            input && input->PromptLabel->Caption().find(Text) != std::string::npos)
            return true;
    }
    return false;
}

// What is wrong with the drop message a closed page leaves: empty when every
// notice standing says Text and the active one holds the keyboard. Where two
// pages close together each may say it (Several); otherwise it stands alone.
inline std::string DropMessageFault(const std::string &Text, bool Several = false)
{
    TMessageInfoForm *active = nullptr;
    int count = 0;
    for (int i = 0; i < vcl::Screen->FormCount(); ++i) {
        auto *box = dynamic_cast<TMessageInfoForm *>(vcl::Screen->Forms(i));
        if (!box || !box->Visible())
            continue;
        if (box->Message->Caption() != Text)
            return "another notice stands: " + Utf8(box->Message->Caption());
        ++count;
        if (box->Handle() == win::GetActiveWindow())
            active = box;
    }
    if (count == 0)
        return "no drop message stands";
    if (count > 1 && !Several)
        return "the drop message stands more than once";
    if (!active)
        return "no drop message is active";
    const win::HWND focus = win::GetFocus();
    if (focus != active->Handle() && !win::IsChild(active->Handle(), focus))
        return "the drop message has not the keyboard";
    return {};
}

} // namespace kit

// Answers the client's message boxes in tests that link the client library:
// the topmost open box that has no answer yet gets Answer, and its text is
// kept. For an OnIdle handler or a pump step.
#pragma once

#include <string>
#include <vector>

#include "InputFrm.h"
#include "MsgBox.h"
#include "vcl/Forms.h"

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

} // namespace kit

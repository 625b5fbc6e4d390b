// The base of the client's skinned top-level windows: a form carrying the
// skinned window frame OXWindow (skin key "System.Window") over its whole
// client area, with a layout hook that runs right after OnCreate.
//
// Forms are built in code: a descendant's constructor places its controls
// on OXWindow at their designed places (the frame's client area designed at
// (10, 40)) and gives its designed client size through SetDesignSize; the
// frame then sizes the form to the skin's real border when the form loads.
#pragma once

#include <string>

#include "OXWindow.h"
#include "vcl/Forms.h"

class TBaseForm : public vcl::TForm
{
public:
    explicit TBaseForm(vcl::TComponent *AOwner);
    VCL_CLASS(TBaseForm)

    // The layout step of the form: runs right after OnCreate (and whenever a
    // descendant calls it again).
    virtual void InitForm() {}

    ox::TOXWindow *OXWindow;

protected:
    // The designed client size of the form and its frame, before the skin's
    // border is known.
    void SetDesignSize(int ClientWidth, int ClientHeight);
    // Gives the frame another skin key; its cached look follows at once.
    void SetFrameKey(const std::string &NamePath);

    // The skinned frame keeps a system menu.
    void CreateParams(vcl::TCreateParams &Params) override;
    // OnCreate, then InitForm.
    void DoCreate() override;
};

// The font the client's forms and frames are designed in: "宋体", GB2312,
// 12 pixels high (9 points).
void SetDesignFont(vcl::TFont *Font);

// The skinned window a control belongs to: the control itself or its first
// parent that is one; else, when the control's owner is a base form, that
// form's frame; else (and for no control) null.
ox::TOXWindow *FindOXWindow(vcl::TControl *Control);

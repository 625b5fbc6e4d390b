/*
 * Gives the client's skinned forms their frame, font and size. The constructor sets defaults,
 * which a descendant's constructor replaces through SetFrameKey and SetDesignSize. Creation later
 * goes through DoCreate to InitForm, where the layout may rely on OnCreate having run.
 */
#include "BaseFrm.h"

#include "win/WinGdi.h"

void SetDesignFont(vcl::TFont *Font)
{
    Font->SetName("宋体");
    Font->SetCharset(win::GB2312_CHARSET);
    // A negative height measures the characters without the cell's internal leading: 9 points at
    // 96 dots per inch are 9 * 96 / 72 = 12 pixels.
    Font->SetHeight(-12);
}

TBaseForm::TBaseForm(vcl::TComponent *AOwner) : vcl::TForm(AOwner), OXWindow(new ox::TOXWindow(this))
{
    SetCaption("BaseForm");
    SetDesignFont(Font());
    Position = vcl::poDesigned;
    Scaled = false;
    OXWindow->SetName("OXWindow");
    OXWindow->SetParent(this);
    SetFrameKey("System.Window");
    SetDesignSize(339, 213);
}

void TBaseForm::SetFrameKey(const std::string &NamePath)
{
    OXWindow->SetNamePathStr(NamePath);
    OXWindow->SkinCacher()->Refresh(true);
}

void TBaseForm::SetDesignSize(int ClientWidth, int ClientHeight)
{
    SetClientSize(ClientWidth, ClientHeight);
    OXWindow->SetBounds(0, 0, ClientWidth, ClientHeight);
    OXWindow->DesignWidth = ClientWidth;
    OXWindow->DesignHeight = ClientHeight;
}

void TBaseForm::CreateParams(vcl::TCreateParams &Params)
{
    vcl::TForm::CreateParams(Params);
    Params.Style |= win::WS_SYSMENU;
}

void TBaseForm::DoCreate()
{
    vcl::TForm::DoCreate();
    InitForm();
}

ox::TOXWindow *FindOXWindow(vcl::TControl *Control)
{
    if (!Control)
        return nullptr;
    for (vcl::TControl *c = Control; c; c = c->Parent())
        if (auto *w = dynamic_cast<ox::TOXWindow *>(c))
            return w;
    // Only the starting control's owner is asked, not the owners of its parents.
    if (auto *form = dynamic_cast<TBaseForm *>(Control->Owner()))
        return form->OXWindow;
    return nullptr;
}

// The popup menus the pages build from a table of items (the user menus of
// the card room, the big room and the battle room): each item made with
// its name and caption, a click that calls the page's handler, and kept
// where the page keeps it.
#pragma once

#include <initializer_list>

#include "vcl/Menus.h"

// One item of a page's menu. Item: where the page keeps it (null: nowhere);
// Name: its component name (empty: none); Caption: "-" for a line; Click:
// the page's handler (null: an item that only describes).
template <class TPage> struct TPageMenuItem
{
    vcl::TMenuItem **Item;
    const char *Name;
    const char *Caption;
    void (TPage::*Click)(vcl::TObject *);
};

// Adds Items to Menu in order.
template <class TPage>
void AddPageMenuItems(TPage *Page, vcl::TPopupMenu *Menu, std::initializer_list<TPageMenuItem<TPage>> Items)
{
    for (const TPageMenuItem<TPage> &m : Items) {
        auto *item = new vcl::TMenuItem(Menu);
        if (*m.Name)
            item->SetName(m.Name);
        item->SetCaption(m.Caption);
        if (m.Click) {
            auto click = m.Click;
            item->OnClick = [Page, click](vcl::TObject *Sender) { (Page->*click)(Sender); };
        }
        Menu->Items()->Add(item);
        if (m.Item)
            *m.Item = item;
    }
}

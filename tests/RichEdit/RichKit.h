// Fixture of the rich-text tests: a form with a rich view on it (margins 0
// unless a test sets them), the test font, and helpers that print the
// document's items and make small pictures.
#pragma once

#include <memory>
#include <string>

#include "StdKit.h"
#include "vcl/RichView.h"

namespace richtest {

// The items as text: "style:text" ("#tag" after a tagged one), "<name>" for
// a picture, "/" before every paragraph but the first; items blank-separated.
std::string Dump(vcl::TCustomRichViewEdit *View);

// A W x H bitmap of one colour.
std::unique_ptr<vcl::TBitmap> Swatch(int W, int H, vcl::TColor Color);

class RichFixture : public stdtest::StdFixture
{
protected:
    void SetUp() override;
    // A view on Form at (0,0) whose client area is ClientW x ClientH.
    vcl::TRichViewEdit *NewView(int ClientW = 120, int ClientH = 80);
    // Makes the client area ClientW wide.
    void SetClientWidth(vcl::TCustomRichViewEdit *V, int ClientW);

    vcl::TForm *Form = nullptr;
    vcl::TRichViewEdit *View = nullptr;
};

} // namespace richtest

// The default skin's contact sheet: every control of the skin, in each of
// its states, on one form. Each family of controls adds its own section from
// a source file of its own (ContactSheet<Family>.cpp) with one registration:
//
//     GH_CONTACT_SHEET_SECTION(Menu, {"Menu", 300, 420, 180, BuildMenuSection});
//
// The sheet stacks the sections in Order (then Name), each as a band with its
// name over a body of Width x Height in the skin's window colour. Build
// creates the section's controls on the body (owned by the body); AfterShow,
// when set, runs once the form is on the screen, for states that need it
// (focus, hover, pressed). Only one control of the sheet holds the focus:
// the last section that gives it one wins.
//
// The test compares each band with its golden image (contact_sheet_<name>,
// deterministic test font) and writes the whole sheet, with the test font
// and with the real fonts, as PNG files (see ContactSheetOutDir).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "vcl/Controls.h"

namespace sheet {

struct TSection
{
    std::string Name;
    int Order = 0;
    int Width = 0;
    int Height = 0;
    std::function<void(vcl::TWinControl *Body)> Build;
    std::function<void(vcl::TWinControl *Body)> AfterShow;
};

bool RegisterSection(TSection Section);
// Sorted by Order, then Name.
std::vector<TSection> Sections();

// Where the sheet's PNG files go: <build folder>/contact-sheet.
std::string ContactSheetOutDir();

} // namespace sheet

#define GH_CONTACT_SHEET_SECTION(Id, ...) \
    [[maybe_unused]] static const bool ContactSheetSection_##Id = sheet::RegisterSection(__VA_ARGS__)

// Golden-image comparison: a surface against a PNG stored under
// tests/data/golden, pixel by pixel and exactly (the colour channels; alpha
// is not stored). On a mismatch the actual image and a diff image (red where
// pixels differ, the expected image dimmed elsewhere) are written as PNG to
// the build folder's golden-out directory. With GH_UPDATE_GOLDEN=1 in the
// environment the stored image is (re)written from the surface instead.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "win/WinGdi.h"

namespace kit {

::testing::AssertionResult GoldenMatch(const win::TSurface &Surface, const std::string &Name);

// PNG files through libpng. Read: any PNG as 8-bit B G R A pixels, without
// gamma correction (16-bit samples keep their high byte). Write: 8-bit RGB,
// or RGBA when Alpha.
bool ReadPng(const std::string &FileName, win::TSurface &Surface);
bool WritePng(const std::string &FileName, const win::TSurface &Surface, bool Alpha = false);

// Folder for failure artefacts (created on demand).
std::string GoldenOutDir();

} // namespace kit

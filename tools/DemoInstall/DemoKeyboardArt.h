// The on-screen keyboard's key pictures of the demo installation, drawn with
// our canvas and written as PNG: what the login dialog loads from the skin
// folder's KeyBoard folder (a normal and a hover picture each for the
// character keys, Shift, Space, Back and Enter).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace demo {

// Each picture as its file name and its PNG bytes.
std::vector<std::pair<std::string, std::string>> BuildKeyboardPictures();

} // namespace demo

// Whether a shared library comes into the process with its first use and
// not with the program: checked in a fresh process of the test program (a
// death test), which has used nothing yet.
#pragma once

#include <functional>
#include <string>

namespace kit {

// Whether a library whose file name starts with Library ("libcurl") is
// mapped into this process.
bool LibraryMapped(const std::string &Library);

// Ends the process: with 0 when Library is not mapped before FirstUse runs
// and is mapped after it; 2 when it was there before, 3 when FirstUse
// failed (it returns what went wrong, empty when nothing; written to the
// standard error), 4 when it is still not there after. For
//   EXPECT_EXIT(kit::ExitLoadedByFirstUse(...), testing::ExitedWithCode(0), "")
// with the death test style "threadsafe".
[[noreturn]] void ExitLoadedByFirstUse(const std::string &Library, const std::function<std::string()> &FirstUse);

} // namespace kit

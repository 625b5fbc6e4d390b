// System libraries the program loads when it first needs them instead of at
// start: each library the program links brings its own dependencies, and
// the dynamic loader maps and relocates all of them before main runs, which
// the login dialog would wait for. A library used only after the log-in
// (HTTP, the exchange service's XML) is named here by its file name and its
// routines are looked up once, on the first call that needs them.
#pragma once

#include <initializer_list>
#include <string>

namespace win {

// One routine to look up: its name and where its address goes.
struct TLibrarySymbol
{
    const char *Name = nullptr;
    void *Slot = nullptr; // points at a function pointer of the routine's type
};

// A slot for Name: the function pointer Slot receives the routine's address.
template <class F> TLibrarySymbol LibrarySymbol(const char *Name, F *&Slot)
{
    static_assert(sizeof(F *) == sizeof(void *), "a routine's address fits a data pointer here");
    return {Name, &Slot};
}

// Loads the library SoName (a file name with its interface version, such as
// "libz.so.1", looked up as the dynamic loader looks up the libraries a
// program links; a name holding a slash is refused) and stores the address
// of each of Symbols in its slot. All or nothing: false, with the slots left
// as they were and Error saying which library or routine is missing, when
// the library cannot be loaded or lacks one of the routines. A loaded
// library stays loaded until the process ends. Every call loads and looks up
// again: a caller loads once (std::call_once) and keeps the answer.
bool LoadSystemLibrary(const std::string &SoName, std::initializer_list<TLibrarySymbol> Symbols, std::string &Error);

} // namespace win

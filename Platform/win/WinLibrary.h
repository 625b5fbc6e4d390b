// System libraries the program loads when it first needs them instead of at
// start: each library the program links brings its own dependencies, and
// the dynamic loader maps and relocates all of them before main runs, which
// the login dialog would wait for. A library used only after the log-in
// (HTTP, the exchange service's XML) is named here by its file name and its
// routines are looked up once, on the first call that needs them.
#pragma once

#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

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
bool LoadSystemLibrary(const std::string &SoName, const std::vector<TLibrarySymbol> &Symbols, std::string &Error);

// The routines of one library, each declared once, with its own type and
// its name in the library, as a member of a table:
//   struct TZlib : win::TRoutineTable
//   {
//       win::TRoutine<decltype(&zlibVersion)> Version{*this, "zlibVersion"};
//   };
// The table lists its routines for the loader; a table is not copied (its
// list points into it).
class TRoutineTable
{
public:
    TRoutineTable() = default;
    TRoutineTable(const TRoutineTable &) = delete;
    TRoutineTable &operator=(const TRoutineTable &) = delete;
    const std::vector<TLibrarySymbol> &Symbols() const { return FSymbols; }

private:
    template <class F> friend class TRoutine;
    std::vector<TLibrarySymbol> FSymbols;
};

// A routine of a table: called as the function itself once loaded (null
// before).
template <class F> class TRoutine
{
public:
    TRoutine(TRoutineTable &Table, const char *Name) { Table.FSymbols.push_back(LibrarySymbol(Name, FAddress)); }
    TRoutine(const TRoutine &) = delete;
    TRoutine &operator=(const TRoutine &) = delete;
    operator F() const { return FAddress; }

private:
    F FAddress = nullptr;
};

// A library loaded with the first call that needs it: once for the process
// (thread-safe), every routine of its table TTable or none. Start, when
// given, runs once they are all there (the library's own set-up) and says
// what went wrong, empty when nothing; a library that does not start is
// not used.
template <class TTable> class TLazyLibrary
{
public:
    using TStart = std::string (*)(const TTable &Routines);
    explicit TLazyLibrary(const char *SoName, TStart Start = nullptr) : FSoName(SoName), FStart(Start) {}
    TLazyLibrary(const TLazyLibrary &) = delete;
    TLazyLibrary &operator=(const TLazyLibrary &) = delete;

    // The routines, the library loaded on the first call; null when it
    // cannot be loaded or started, and Error() then says why.
    const TTable *Routines()
    {
        Load();
        return FLoaded ? &FTable : nullptr;
    }
    // Why the library cannot be used (naming it, or its missing routine);
    // empty when it can.
    const std::string &Error()
    {
        Load();
        return FError;
    }

private:
    void Load()
    {
        std::call_once(FOnce, [this] {
            FLoaded = LoadSystemLibrary(FSoName, FTable.Symbols(), FError);
            if (FLoaded && FStart) {
                FError = FStart(FTable);
                FLoaded = FError.empty();
            }
        });
    }

    const char *FSoName;
    TStart FStart;
    TTable FTable;
    std::once_flag FOnce;
    bool FLoaded = false;
    std::string FError;
};

} // namespace win

// Window procedures (ids standing for functions and bound methods) and
// window classes.
#include "win/WinUserInternal.h"

namespace win {

namespace user {

// ---------------------------------------------------------------- procedures

std::mutex ProcLock;
// The key is the number that callers hold as a WNDPROC, so a WNDPROC made here is a table key and
// not an address to jump to.
std::unordered_map<uintptr_t, std::shared_ptr<TWndProcFunction>> Procs;
// Holds plain functions only. MakeProcInstance uses it to give a repeated function the same id,
// and FreeObjectInstance to recognise ids it must keep.
std::map<WNDPROC_FN, uintptr_t> FunctionProcs;
uintptr_t NextProcId = 0x1000;

// The shared reference keeps the function object alive for the caller even if FreeObjectInstance
// removes the entry meanwhile.
std::shared_ptr<TWndProcFunction> FindProc(WNDPROC Proc)
{
    std::lock_guard<std::mutex> g(ProcLock);
    auto it = Procs.find(reinterpret_cast<uintptr_t>(Proc));
    return it == Procs.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------- classes

std::mutex ClassLock;
std::vector<std::shared_ptr<TClass>> Classes;

// Folds ASCII letters only, so "Button" equals "BUTTON" ('u' is 117, less 32 gives 85, 'U'). The
// length check comes first so that the loop can index both strings.
bool SameName(const std::string &A, const char *B)
{
    size_t n = std::strlen(B);
    if (A.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char a = A[i], b = B[i];
        if (a >= 'a' && a <= 'z')
            a = static_cast<char>(a - 32);
        if (b >= 'a' && b <= 'z')
            b = static_cast<char>(b - 32);
        if (a != b)
            return false;
    }
    return true;
}

// Takes ClassLock, which is not recursive, so a caller must not hold it already; RegisterClassA
// therefore walks the list itself.
std::shared_ptr<TClass> FindClass(const char *Name)
{
    if (!Name)
        return nullptr;
    std::lock_guard<std::mutex> g(ClassLock);
    for (auto &c : Classes)
        if (SameName(c->Name, Name))
            return c;
    return nullptr;
}

} // namespace user

using namespace user;

// ================================================================ procedures

WNDPROC MakeProcInstance(WNDPROC_FN Function)
{
    std::lock_guard<std::mutex> g(ProcLock);
    auto it = FunctionProcs.find(Function);
    if (it != FunctionProcs.end())
        return reinterpret_cast<WNDPROC>(it->second);
    // Ids count upwards (0x1000, 0x1001, ...) and are not handed out again, so a freed WNDPROC
    // misses in Procs instead of reaching a newer procedure.
    uintptr_t id = NextProcId++;
    Procs[id] = std::make_shared<TWndProcFunction>(Function);
    FunctionProcs[Function] = id;
    return reinterpret_cast<WNDPROC>(id);
}

// Takes a new id on each call without looking for an equal method, so each result needs its own
// FreeObjectInstance.
WNDPROC MakeObjectInstance(TWndProcFunction Method)
{
    std::lock_guard<std::mutex> g(ProcLock);
    uintptr_t id = NextProcId++;
    Procs[id] = std::make_shared<TWndProcFunction>(std::move(Method));
    return reinterpret_cast<WNDPROC>(id);
}

void FreeObjectInstance(WNDPROC Proc)
{
    // Locals die in reverse order, so the lock is released before this reference. A destructor run
    // by the last reference can then call back into these functions without deadlocking on
    // ProcLock.
    std::shared_ptr<TWndProcFunction> keep; // released outside the lock
    std::lock_guard<std::mutex> g(ProcLock);
    uintptr_t id = reinterpret_cast<uintptr_t>(Proc);
    // One id is shared by everyone who asked for the same function, so freeing it for one would
    // break the others.
    for (auto &kv : FunctionProcs)
        if (kv.second == id)
            return; // plain functions stay registered
    auto it = Procs.find(id);
    if (it != Procs.end()) {
        keep = it->second;
        Procs.erase(it);
    }
}

LRESULT CallWindowProcA(WNDPROC Proc, HWND Wnd, UINT Msg, WPARAM Wp, LPARAM Lp)
{
    return CallProcId(Proc, Wnd, Msg, Wp, Lp);
}

WNDPROC DefWindowProcInstance()
{
    return MakeProcInstance(&DefWindowProcA);
}

// ================================================================ classes

ATOM RegisterClassA(const WNDCLASSA *Class)
{
    if (!Class || Class->lpszClassName.empty())
        return 0;
    // Held from the duplicate check through push_back, so two threads cannot both register the
    // same name.
    std::lock_guard<std::mutex> g(ClassLock);
    for (auto &c : Classes)
        if (SameName(c->Name, Class->lpszClassName.c_str()))
            return 0;
    auto c = std::make_shared<TClass>();
    c->Name = Class->lpszClassName;
    c->Style = Class->style;
    c->Proc = Class->lpfnWndProc;
    c->Cursor = Class->hCursor;
    c->Background = Class->hbrBackground;
    c->BackgroundColor = Class->BackgroundColor;
    Classes.push_back(c);
    return static_cast<ATOM>(0xC000 + Classes.size());
}

BOOL UnregisterClassA(const char *ClassName, HINSTANCE)
{
    std::lock_guard<std::mutex> g(ClassLock);
    for (auto it = Classes.begin(); it != Classes.end(); ++it)
        if (SameName((*it)->Name, ClassName)) {
            Classes.erase(it);
            return TRUE;
        }
    return FALSE;
}

BOOL GetClassInfoA(HINSTANCE, const char *ClassName, WNDCLASSA *Class)
{
    auto c = FindClass(ClassName);
    if (!c)
        return FALSE;
    // With a null Class the call is just a test for existence. The name comes back in its
    // registered spelling, not the caller's.
    if (Class) {
        Class->style = c->Style;
        Class->lpfnWndProc = c->Proc;
        Class->hCursor = c->Cursor;
        Class->hbrBackground = c->Background;
        Class->BackgroundColor = c->BackgroundColor;
        Class->lpszClassName = c->Name;
    }
    return TRUE;
}

std::string GetClassName(HWND Wnd)
{
    TWindow *w = W(Wnd);
    return w && w->Class ? w->Class->Name : std::string();
}

int GetClassNameA(HWND Wnd, char *Buffer, int MaxCount)
{
    std::string n = GetClassName(Wnd);
    if (!Buffer || MaxCount <= 0)
        return 0;
    // Leaves a byte for the terminator: "Button" with MaxCount 5 copies "Butt" and returns 4.
    int k = std::min(MaxCount - 1, static_cast<int>(n.size()));
    std::memcpy(Buffer, n.data(), static_cast<size_t>(k));
    Buffer[k] = 0;
    return k;
}

LONG_PTR GetClassLongPtrA(HWND Wnd, int Index)
{
    TWindow *w = W(Wnd);
    if (!w || !w->Class)
        return 0;
    if (Index == GCL_STYLE)
        return static_cast<LONG_PTR>(w->Class->Style);
    if (Index == GCL_WNDPROC)
        return reinterpret_cast<LONG_PTR>(w->Class->Proc);
    return 0;
}

} // namespace win

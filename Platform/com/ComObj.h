// The program's side of the object model: class ids as text, the
// registry's record of which library serves a class, loading such a
// library and creating its objects, reference-counted interface pointers,
// and failure results raised as the class library's exceptions.
//
// Plug-ins are native shared libraries of this system. A class is created
// only in-process, only from a library that the caller's load policy
// admits: inside one folder, a regular file that neither its group nor
// others may write, owned by this user (or root), whose SHA-256 equals the
// digest the caller recorded, and whose version data's "Comments" value is
// the class id's text (either letter case). Everything is checked on one
// open file, and exactly those bytes are loaded, so the file cannot be
// swapped between the check and the load.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "com/ComBase.h"
#include "vcl/SysUtils.h"

namespace com {

// ---------------------------------------------------------------- ids

inline constexpr IID IID_IUnknown = GH_IID_IUNKNOWN_INIT;

bool operator==(const GUID &A, const GUID &B);
// Parses exactly "{8-4-4-4-12}" hexadecimal (either letter case); False
// (and Result zeroed) for anything else.
bool TryStringToGUID(std::string_view Text, GUID &Result);
// The same; raises vcl::EConvertError "'%s' is not a valid GUID value"
// (the text is not repeated when it is long or not printable).
GUID StringToGUID(std::string_view Text);
// Upper-case braced text.
std::string GUIDToString(const GUID &Id);

// ---------------------------------------------------------------- errors

// A failure result of the object model, raised: the class library's COM
// error exception.
class EOleSysError : public vcl::Exception
{
public:
    EOleSysError(std::string Message, HRESULT ErrorCode) : vcl::Exception(std::move(Message)), FErrorCode(ErrorCode) {}
    HRESULT ErrorCode() const noexcept { return FErrorCode; }

private:
    HRESULT FErrorCode;
};

// Raises EOleSysError for a failure result; success passes.
void OleCheck(HRESULT Result);
// The text of a result ("Class not registered", ...; hexadecimal otherwise).
std::string ResultText(HRESULT Result);

// Runs Body and turns any exception into a failure result (E_UNEXPECTED,
// or the code of an EOleSysError): the shape of a method that must never
// let an exception cross into a plug-in.
template <class F> HRESULT SafeCall(F &&Body) noexcept
{
    try {
        return Body();
    } catch (const EOleSysError &E) {
        return GH_FAILED(E.ErrorCode()) ? E.ErrorCode() : GH_E_UNEXPECTED;
    } catch (...) {
        return GH_E_UNEXPECTED;
    }
}

// ---------------------------------------------------------------- interface pointers

// Holds one reference to an interface structure (any struct whose first
// member points at a table starting with the IUnknown methods).
template <class I> class TComPtr
{
public:
    TComPtr() = default;
    // Takes over a reference the caller already owns.
    static TComPtr Attach(I *P)
    {
        TComPtr r;
        r.FPtr = P;
        return r;
    }
    TComPtr(const TComPtr &O) : FPtr(O.FPtr) { AddRefPtr(); }
    TComPtr(TComPtr &&O) noexcept : FPtr(std::exchange(O.FPtr, nullptr)) {}
    TComPtr &operator=(TComPtr O) noexcept
    {
        std::swap(FPtr, O.FPtr);
        return *this;
    }
    ~TComPtr() { Reset(); }

    // Drops the reference (nothing when empty). An exception from the
    // object's Release is not possible: it is a C function.
    void Reset()
    {
        if (I *p = std::exchange(FPtr, nullptr))
            reinterpret_cast<IUnknown *>(p)->lpVtbl->Release(reinterpret_cast<IUnknown *>(p));
    }
    I *Get() const { return FPtr; }
    I *operator->() const { return FPtr; }
    explicit operator bool() const { return FPtr != nullptr; }
    // For out parameters: releases what is held and gives the slot.
    void **Put()
    {
        Reset();
        return reinterpret_cast<void **>(&FPtr);
    }
    // Asks the object for another interface; an empty pointer when it does
    // not answer it.
    template <class J> TComPtr<J> Query(const IID &Iid) const
    {
        TComPtr<J> r;
        if (FPtr) {
            auto *u = reinterpret_cast<IUnknown *>(FPtr);
            if (GH_FAILED(u->lpVtbl->QueryInterface(u, &Iid, r.Put())))
                r.Reset();
        }
        return r;
    }

private:
    void AddRefPtr()
    {
        if (FPtr)
            reinterpret_cast<IUnknown *>(FPtr)->lpVtbl->AddRef(reinterpret_cast<IUnknown *>(FPtr));
    }
    I *FPtr = nullptr;
};

// ---------------------------------------------------------------- registry and files

// The registry's library of a class: the default value of
// "\CLSID\<id>\InprocServer32" under the classes root (id as upper-case
// text, the store's keys ignore case); empty when missing.
std::string GetInprocServer(const CLSID &Clsid);
// Writes "\CLSID\<id>" and its InprocServer32 default value.
bool RegisterInprocServer(const CLSID &Clsid, std::string_view LibraryPath);

// Lower-case hexadecimal SHA-256 of a file's bytes; empty when it cannot be read.
std::string FileSha256(std::string_view NativePath);
// The version data of a plug-in library, read from the file as data (no
// code runs): the Name=Value texts of its GH_COM_VERSION_SECTION section.
// False when the file is not a 64-bit little-endian ELF file or has no such
// section (or a malformed one).
bool ReadVersionInfo(std::string_view NativePath, std::map<std::string, std::string> &Values);
// The same on the file's bytes.
bool ParseVersionInfo(std::string_view File, std::map<std::string, std::string> &Values);

// What a library must satisfy before it is loaded.
struct TLoadPolicy
{
    std::string Folder;       // native path: the library must lie inside it (after resolving links)
    std::string Sha256;       // the digest recorded for it (lower- or upper-case hexadecimal)
};

// Creates an object of Clsid from the library the registry names for it,
// in-process, after checking it against Policy; answers interface Iid.
// Raises EOleSysError: REGDB_E_CLASSNOTREG when the registry has no
// library, E_ACCESSDENIED when the library fails the policy (the message
// says which rule), CLASS_E_CLASSNOTAVAILABLE when it cannot be loaded or
// has no entry point, or the library's own failure. Each message names the
// class id. Loaded libraries stay loaded for the life of the process.
TComPtr<IUnknown> CreateComObject(const CLSID &Clsid, const TLoadPolicy &Policy);
// The same with the library given directly (native path).
TComPtr<IUnknown> CreateComObjectFrom(const CLSID &Clsid, std::string_view NativeLibrary, const TLoadPolicy &Policy);

} // namespace com

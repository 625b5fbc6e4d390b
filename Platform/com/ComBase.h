/* The binary object model that plug-ins and the program share: class and
 * interface ids, result codes, the three methods every interface starts
 * with, and the one entry point a plug-in library exports.
 *
 * This header is plain C as well as C++: a plug-in includes it and links
 * nothing of the program. An interface is a structure whose first member
 * points at a table of function pointers; the table's order is the
 * interface's slot order, slots 0-2 being QueryInterface, AddRef and
 * Release. Calls use the platform's C calling convention. In C++ every name
 * lives in namespace com. */
#ifndef GH_COM_COMBASE_H
#define GH_COM_COMBASE_H

#include <stdint.h>

#ifdef __cplusplus
namespace com {
extern "C" {
#endif

typedef int32_t HRESULT;

/* {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}: Data1, Data2 and Data3 as
 * numbers, then Data4 as eight bytes in text order. */
typedef struct GUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} GUID;
typedef GUID CLSID;
typedef GUID IID;

#define GH_S_OK ((int32_t)0)
#define GH_S_FALSE ((int32_t)1)
#define GH_E_NOTIMPL ((int32_t)0x80004001u)
#define GH_E_NOINTERFACE ((int32_t)0x80004002u)
#define GH_E_POINTER ((int32_t)0x80004003u)
#define GH_E_FAIL ((int32_t)0x80004005u)
#define GH_E_UNEXPECTED ((int32_t)0x8000FFFFu)
#define GH_E_ACCESSDENIED ((int32_t)0x80070005u)
#define GH_E_INVALIDARG ((int32_t)0x80070057u)
#define GH_CLASS_E_CLASSNOTAVAILABLE ((int32_t)0x80040111u)
#define GH_REGDB_E_CLASSNOTREG ((int32_t)0x80040154u)
#define GH_SUCCEEDED(hr) (((int32_t)(hr)) >= 0)
#define GH_FAILED(hr) (((int32_t)(hr)) < 0)

/* {00000000-0000-0000-C000-000000000046} */
#define GH_IID_IUNKNOWN_INIT {0x00000000u, 0x0000u, 0x0000u, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}}

typedef struct IUnknown IUnknown;
typedef struct IUnknownVtbl
{
    HRESULT (*QueryInterface)(IUnknown *This, const IID *Iid, void **Object);
    uint32_t (*AddRef)(IUnknown *This);
    uint32_t (*Release)(IUnknown *This);
} IUnknownVtbl;
struct IUnknown
{
    const IUnknownVtbl *lpVtbl;
};

/* The one symbol a plug-in library exports: creates an object of class
 * Clsid and answers it as interface Iid in *Object (with one reference),
 * or sets *Object to null and answers a failure. */
#define GH_COM_ENTRY_POINT "DllCreateInstance"
typedef HRESULT (*TDllCreateInstance)(const CLSID *Clsid, const IID *Iid, void **Object);

/* A plug-in library carries its version data in an ELF section of this
 * name: zero-terminated "Name=Value" texts (at least "Comments" and
 * "FileVersion"), read from the file as data before the library is loaded. */
#define GH_COM_VERSION_SECTION ".gh_version"

#ifdef __cplusplus
} /* extern "C" */
} /* namespace com */
#endif

#endif

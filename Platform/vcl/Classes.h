// The class library's basic classes: the root object, the pointer list,
// streams and string lists.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "vcl/SysUtils.h"

// Declares a class's ClassName override from the class's own identifier,
// so the run-time name cannot drift from the class: the name is load-bearing
// (window class names, the picture's graphic factory), and a line copied
// into another class fails to compile instead of answering the wrong name.
#define VCL_CLASS(Name)                                                                                                \
    std::string ClassName() const override                                                                             \
    {                                                                                                                  \
        static_assert(std::is_same_v<Name, std::remove_cvref_t<decltype(*this)>>,                                      \
                      "VCL_CLASS(" #Name ") sits in another class");                                                   \
        return #Name;                                                                                                  \
    }

namespace vcl {

// Root of the class hierarchy: polymorphic, not copyable.
//
// Freeing an object with delete runs BeforeDestruction first, while the
// object is still whole (its most derived class's overrides answer and its
// fields live), then the destructors. An object that is not freed by
// delete (a member, a stack object) skips BeforeDestruction.
class TObject
{
public:
    TObject() = default;
    TObject(const TObject &) = delete;
    TObject &operator=(const TObject &) = delete;
    virtual ~TObject() = default;
    virtual void BeforeDestruction() {}
    // The class's run-time name; each descendant declares its own with
    // VCL_CLASS.
    virtual std::string ClassName() const { return "TObject"; }

    void operator delete(TObject *Object, std::destroying_delete_t)
    {
        void *memory = dynamic_cast<void *>(Object);
        Object->BeforeDestruction();
        Object->~TObject();
        ::operator delete(memory);
    }
};

using TNotifyEvent = std::function<void(TObject *Sender)>;

// ---------------------------------------------------------------- TList
// A list of untyped pointers. Index errors raise EListError
// "List index out of bounds (%d)".
class TList : public TObject
{
public:
    int Add(void *Item);
    void Insert(int Index, void *Item);
    void Delete(int Index);
    int Remove(void *Item); // index it had, or -1
    void *Extract(void *Item);
    int IndexOf(void *Item) const;
    void Clear();
    void Exchange(int Index1, int Index2);
    void Move(int CurIndex, int NewIndex);
    void Pack(); // drops null entries
    void Sort(const std::function<int(void *, void *)> &Compare);
    void *First() const;
    void *Last() const;

    int Count() const { return static_cast<int>(FItems.size()); }
    void SetCount(int NewCount);
    int Capacity() const { return static_cast<int>(FItems.capacity()); }
    void SetCapacity(int NewCapacity);
    void *Get(int Index) const;
    void Put(int Index, void *Item);
    void *operator[](int Index) const { return Get(Index); }
    void **List() { return FItems.data(); }

private:
    [[noreturn]] static void Error(const char *Fmt, int Value);
    std::vector<void *> FItems;
};

// ---------------------------------------------------------------- streams

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream : public TObject
{
public:
    virtual int64_t Read(void *Buffer, int64_t Count) = 0;
    virtual int64_t Write(const void *Buffer, int64_t Count) = 0;
    virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;
    virtual int64_t GetSize();
    virtual void SetSize(int64_t NewSize);

    int64_t GetPosition() { return Seek(0, soCurrent); }
    void SetPosition(int64_t Pos) { Seek(Pos, soBeginning); }
    int64_t Position() { return GetPosition(); }
    int64_t Size() { return GetSize(); }

    // Raise EReadError "Stream read error" / EWriteError "Stream write error"
    // when not every byte moves.
    void ReadBuffer(void *Buffer, int64_t Count);
    void WriteBuffer(const void *Buffer, int64_t Count);
    // Count 0 copies the whole source from its start.
    int64_t CopyFrom(TStream *Source, int64_t Count);
};

class TCustomMemoryStream : public TStream
{
public:
    int64_t Read(void *Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    void SaveToStream(TStream *Stream);
    void SaveToFile(const std::string &FileName);
    void *Memory() const { return FMemory; }
    int64_t GetSize() override { return FSize; }

protected:
    void SetPointer(void *Ptr, int64_t Size);
    void *FMemory = nullptr;
    int64_t FSize = 0;
    int64_t FPosition = 0;
};

// Growable memory stream. Realloc is the hook descendants override to choose
// the capacity (the default rounds up to 8 KiB).
class TMemoryStream : public TCustomMemoryStream
{
public:
    ~TMemoryStream() override;
    void Clear();
    void LoadFromStream(TStream *Stream);
    void LoadFromFile(const std::string &FileName);
    void SetSize(int64_t NewSize) override;
    int64_t Write(const void *Buffer, int64_t Count) override;
    int64_t Capacity() const { return FCapacity; }

protected:
    // Returns the block for NewCapacity (which it may round up); raises
    // EStreamError "Out of memory while expanding memory stream".
    virtual void *Realloc(int64_t &NewCapacity);
    void SetCapacity(int64_t NewCapacity);
    int64_t FCapacity = 0;
};

// File modes (share flags are accepted and ignored).
constexpr uint16_t fmCreate = 0xFF00;
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareCompat = 0x0000;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyRead = 0x0030;
constexpr uint16_t fmShareDenyNone = 0x0040;

// A file opened through the platform's path rules (win/WinFiles.h).
// Raises EFCreateError "Cannot create file \"%s\". %s" or
// EFOpenError "Cannot open file \"%s\". %s".
class TFileStream : public TStream
{
public:
    TFileStream(const std::string &FileName, uint16_t Mode);
    ~TFileStream() override;
    int64_t Read(void *Buffer, int64_t Count) override;
    int64_t Write(const void *Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    void SetSize(int64_t NewSize) override;
    const std::string &FileName() const { return FFileName; }
    int Handle() const { return FHandle; }

private:
    std::string FFileName;
    int FHandle = -1;
};

// A stream over a string's bytes.
class TStringStream : public TStream
{
public:
    explicit TStringStream(std::string Data = {}) : FData(std::move(Data)) {}
    int64_t Read(void *Buffer, int64_t Count) override;
    int64_t Write(const void *Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    void SetSize(int64_t NewSize) override;
    std::string ReadString(int64_t Count);
    void WriteString(std::string_view S);
    const std::string &DataString() const { return FData; }

private:
    std::string FData;
    int64_t FPosition = 0;
};

// Whole-file helpers used by loaders.
std::string ReadFileBytes(const std::string &FileName);                  // raises EFOpenError
void WriteFileBytes(const std::string &FileName, std::string_view Data); // raises EFCreateError

// ---------------------------------------------------------------- strings

enum TDuplicates { dupIgnore, dupAccept, dupError };

// Abstract list of strings with attached objects. Text is GBK; lines end
// with CR LF when rendered.
class TStrings : public TObject
{
public:
    virtual int GetCount() const = 0;
    virtual std::string Get(int Index) const = 0;
    virtual void Put(int Index, const std::string &S);
    virtual TObject *GetObject(int Index) const;
    virtual void PutObject(int Index, TObject *AObject);
    virtual void Insert(int Index, const std::string &S) = 0;
    virtual void InsertObject(int Index, const std::string &S, TObject *AObject);
    virtual void Delete(int Index) = 0;
    virtual void Clear() = 0;
    virtual int Add(const std::string &S);
    virtual int AddObject(const std::string &S, TObject *AObject);
    virtual int IndexOf(const std::string &S) const;
    virtual int IndexOfName(const std::string &Name) const;
    virtual void Assign(const TStrings &Source);
    virtual void SetText(std::string_view Text);
    virtual std::string GetText() const;
    virtual void BeginUpdate();
    virtual void EndUpdate();
    virtual void Exchange(int Index1, int Index2);

    int Count() const { return GetCount(); }
    std::string operator[](int Index) const { return Get(Index); }
    std::string Strings(int Index) const { return Get(Index); }
    TObject *Objects(int Index) const { return GetObject(Index); }
    void AddStrings(const TStrings &Source);
    int IndexOfObject(TObject *AObject) const;
    void Move(int CurIndex, int NewIndex);
    bool Equals(const TStrings &Other) const;

    // name=value access (NameValueSeparator "=").
    std::string Names(int Index) const;
    std::string ValueFromIndex(int Index) const;
    std::string Values(const std::string &Name) const;
    void SetValue(const std::string &Name, const std::string &Value);

    // Delimited forms: items quoted with QuoteChar when they hold blanks,
    // the delimiter or quotes; parsing treats blanks as delimiters unless
    // StrictDelimiter.
    std::string GetDelimitedText() const;
    void SetDelimitedText(std::string_view Text);
    std::string GetCommaText() const;
    void SetCommaText(std::string_view Text);
    char Delimiter = ',';
    char QuoteChar = '"';
    char NameValueSeparator = '=';
    bool StrictDelimiter = false;

    void LoadFromFile(const std::string &FileName);
    void SaveToFile(const std::string &FileName) const;
    void LoadFromStream(TStream *Stream);
    void SaveToStream(TStream *Stream) const;

protected:
    virtual void SetUpdateState(bool Updating);
    virtual int CompareStrings(const std::string &A, const std::string &B) const; // AnsiCompareText
    int UpdateCount() const { return FUpdateCount; }
    [[noreturn]] static void Error(const char *Fmt, int Value);

private:
    int FUpdateCount = 0;
};

class TStringList;
using TStringListSortCompare = std::function<int(TStringList *List, int Index1, int Index2)>;

class TStringList : public TStrings
{
public:
    ~TStringList() override;
    int GetCount() const override { return static_cast<int>(FList.size()); }
    std::string Get(int Index) const override;
    void Put(int Index, const std::string &S) override;
    TObject *GetObject(int Index) const override;
    void PutObject(int Index, TObject *AObject) override;
    void Insert(int Index, const std::string &S) override;
    void InsertObject(int Index, const std::string &S, TObject *AObject) override;
    void Delete(int Index) override;
    void Clear() override;
    int Add(const std::string &S) override;
    int AddObject(const std::string &S, TObject *AObject) override;
    int IndexOf(const std::string &S) const override;
    void Exchange(int Index1, int Index2) override;

    // Sorted lists: binary search; Index is where S is or would be.
    virtual bool Find(const std::string &S, int &Index) const;
    virtual void Sort();
    virtual void CustomSort(const TStringListSortCompare &Compare);

    bool Sorted() const { return FSorted; }
    void SetSorted(bool Value);
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool Value);
    TDuplicates Duplicates = dupIgnore;
    // When set, the list frees its objects on Delete, Clear and destruction.
    bool OwnsObjects = false;

    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

protected:
    void SetUpdateState(bool Updating) override;
    int CompareStrings(const std::string &A, const std::string &B) const override;
    virtual void Changed();
    virtual void Changing();

    struct TStringItem
    {
        std::string FString;
        TObject *FObject = nullptr;
    };
    std::vector<TStringItem> FList;

private:
    void InsertItem(int Index, const std::string &S, TObject *AObject);
    void CheckIndex(int Index) const;
    bool FSorted = false;
    bool FCaseSensitive = false;
};

// A string list with hashed look-ups. When a string (or a name) occurs more
// than once, IndexOf / IndexOfName find its LAST occurrence, as the class
// library's hashed list does.
class THashedStringList : public TStringList
{
public:
    int IndexOf(const std::string &S) const override;
    int IndexOfName(const std::string &Name) const override;

protected:
    void Changed() override;

private:
    std::string Fold(const std::string &S) const;
    mutable std::unordered_map<std::string, int> FValueHash;
    mutable std::unordered_map<std::string, int> FNameHash;
    mutable bool FValueHashValid = false;
    mutable bool FNameHashValid = false;
    // The case rule the hashes were built under (it may change later).
    mutable bool FValueHashCase = false;
    mutable bool FNameHashCase = false;
};

} // namespace vcl

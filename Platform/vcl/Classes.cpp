/*
 * Provides lists of pointers, byte streams over memory, files and strings, and string lists with
 * sorting, name and value lines and delimited text. TStream builds its sizes, copies and
 * whole-buffer calls on the Read, Write and Seek of the concrete stream. TStrings likewise runs
 * its parsing, searching and text output on a few calls that TStringList supplies. Changes in
 * TStringList pass between Changing and Changed, whose events stay silent inside BeginUpdate and
 * EndUpdate; THashedStringList hooks into Changed to drop its lookup tables.
 */
#include "vcl/Classes.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vcl/GbkText.h"
#include "win/WinFiles.h"

namespace vcl {

// ---------------------------------------------------------------- TList

void TList::Error(const char *Fmt, int Value)
{
    throw EListError(Format(Fmt, Value));
}

int TList::Add(void *Item)
{
    FItems.push_back(Item);
    return Count() - 1;
}

void TList::Insert(int Index, void *Item)
{
    if (Index < 0 || Index > Count())
        Error("List index out of bounds (%d)", Index);
    FItems.insert(FItems.begin() + Index, Item);
}

void TList::Delete(int Index)
{
    if (Index < 0 || Index >= Count())
        Error("List index out of bounds (%d)", Index);
    FItems.erase(FItems.begin() + Index);
}

// Drops the first entry equal to Item and returns where it was, or -1. Only the pointer goes; what
// it points to is left alone.
int TList::Remove(void *Item)
{
    int i = IndexOf(Item);
    if (i >= 0)
        Delete(i);
    return i;
}

void *TList::Extract(void *Item)
{
    int i = IndexOf(Item);
    if (i < 0)
        return nullptr;
    Delete(i);
    return Item;
}

int TList::IndexOf(void *Item) const
{
    auto it = std::find(FItems.begin(), FItems.end(), Item);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

void TList::Clear()
{
    FItems.clear();
    FItems.shrink_to_fit();
}

void TList::Exchange(int Index1, int Index2)
{
    if (Index1 < 0 || Index1 >= Count())
        Error("List index out of bounds (%d)", Index1);
    if (Index2 < 0 || Index2 >= Count())
        Error("List index out of bounds (%d)", Index2);
    std::swap(FItems[Index1], FItems[Index2]);
}

// NewIndex is the item's place in the finished list: moving 0 to 2 in A B C D gives B C A D. Both
// indexes are checked, CurIndex by Get, before the erase, so a bad call leaves the list as it was.
void TList::Move(int CurIndex, int NewIndex)
{
    if (CurIndex == NewIndex)
        return;
    if (NewIndex < 0 || NewIndex >= Count())
        Error("List index out of bounds (%d)", NewIndex);
    void *item = Get(CurIndex);
    FItems.erase(FItems.begin() + CurIndex);
    FItems.insert(FItems.begin() + NewIndex, item);
}

// Removes the null entries and keeps the order of the rest, whose indexes may change.
void TList::Pack()
{
    FItems.erase(std::remove(FItems.begin(), FItems.end(), nullptr), FItems.end());
}

// Only a negative result of Compare puts a before b; entries that compare as 0 keep their order.
void TList::Sort(const std::function<int(void *, void *)> &Compare)
{
    std::stable_sort(FItems.begin(), FItems.end(), [&](void *a, void *b) { return Compare(a, b) < 0; });
}

void *TList::First() const
{
    return Get(0);
}

void *TList::Last() const
{
    return Get(Count() - 1);
}

void TList::SetCount(int NewCount)
{
    if (NewCount < 0 || NewCount > 0x7FFFFFF)
        Error("List count out of bounds (%d)", NewCount);
    FItems.resize(static_cast<size_t>(NewCount), nullptr);
}

// A vector's reserve doesn't shrink, so a value below the present capacity changes nothing.
void TList::SetCapacity(int NewCapacity)
{
    if (NewCapacity < Count() || NewCapacity > 0x7FFFFFF)
        Error("List capacity out of bounds (%d)", NewCapacity);
    FItems.reserve(static_cast<size_t>(NewCapacity));
}

void *TList::Get(int Index) const
{
    if (Index < 0 || Index >= Count())
        Error("List index out of bounds (%d)", Index);
    return FItems[static_cast<size_t>(Index)];
}

void TList::Put(int Index, void *Item)
{
    if (Index < 0 || Index >= Count())
        Error("List index out of bounds (%d)", Index);
    FItems[static_cast<size_t>(Index)] = Item;
}

// ---------------------------------------------------------------- TStream

int64_t TStream::GetSize()
{
    // The size is the position at the end; the old position is then put back.
    int64_t pos = Seek(0, soCurrent);
    int64_t size = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return size;
}

void TStream::SetSize(int64_t) {}

// Read may deliver less than asked; this is the all-or-nothing form. A Count of 0 doesn't reach
// Read at all.
void TStream::ReadBuffer(void *Buffer, int64_t Count)
{
    if (Count != 0 && Read(Buffer, Count) != Count)
        throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void *Buffer, int64_t Count)
{
    if (Count != 0 && Write(Buffer, Count) != Count)
        throw EWriteError("Stream write error");
}

// A Count of 0 means the whole source from its start; any other Count copies from the source's
// current position. A source that ends early raises EReadError, with the earlier blocks already
// written.
int64_t TStream::CopyFrom(TStream *Source, int64_t Count)
{
    if (Count == 0) {
        Source->SetPosition(0);
        Count = Source->GetSize();
    }
    int64_t result = Count;
    // The extra byte keeps the buffer from being empty for an empty source, and takes part in the
    // copy: 100000 bytes go as blocks of 61441 and 38559.
    std::vector<char> buffer(static_cast<size_t>(std::min<int64_t>(Count, 61440)) + 1);
    while (Count > 0) {
        int64_t n = std::min<int64_t>(Count, static_cast<int64_t>(buffer.size()));
        Source->ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        Count -= n;
    }
    return result;
}

// ---------------------------------------------------------------- memory streams

void TCustomMemoryStream::SetPointer(void *Ptr, int64_t Size)
{
    FMemory = Ptr;
    FSize = Size;
}

// Returns what is left when fewer than Count bytes remain, and 0 past the end or at a negative
// position, both of which Seek allows.
int64_t TCustomMemoryStream::Read(void *Buffer, int64_t Count)
{
    if (FPosition >= 0 && Count >= 0) {
        int64_t n = FSize - FPosition;
        if (n > 0) {
            if (n > Count)
                n = Count;
            std::memcpy(Buffer, static_cast<char *>(FMemory) + FPosition, static_cast<size_t>(n));
            FPosition += n;
            return n;
        }
    }
    return 0;
}

int64_t TCustomMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    switch (Origin) {
    case soBeginning:
        FPosition = Offset;
        break;
    case soCurrent:
        FPosition += Offset;
        break;
    case soEnd:
        FPosition = FSize + Offset;
        break;
    }
    return FPosition;
}

void TCustomMemoryStream::SaveToStream(TStream *Stream)
{
    if (FSize != 0)
        Stream->WriteBuffer(FMemory, FSize);
}

void TCustomMemoryStream::SaveToFile(const std::string &FileName)
{
    TFileStream file(FileName, fmCreate);
    SaveToStream(&file);
}

TMemoryStream::~TMemoryStream()
{
    Clear();
}

// SetCapacity frees the block but passes FSize on unchanged, so size and position are reset after
// it.
void TMemoryStream::Clear()
{
    SetCapacity(0);
    FSize = 0;
    FPosition = 0;
}

// Takes all of Stream, whatever its position was, and replaces the present content. SetSize must
// come first, as it makes the room that ReadBuffer fills.
void TMemoryStream::LoadFromStream(TStream *Stream)
{
    Stream->SetPosition(0);
    int64_t count = Stream->GetSize();
    SetSize(count);
    if (count != 0)
        Stream->ReadBuffer(FMemory, count);
}

void TMemoryStream::LoadFromFile(const std::string &FileName)
{
    TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&file);
}

// Realloc takes its argument by reference and may round it up, and it compares with the old
// FCapacity, so the field is stored after the call.
void TMemoryStream::SetCapacity(int64_t NewCapacity)
{
    SetPointer(Realloc(NewCapacity), FSize);
    FCapacity = NewCapacity;
}

void TMemoryStream::SetSize(int64_t NewSize)
{
    int64_t oldPosition = FPosition;
    SetCapacity(NewSize);
    FSize = NewSize;
    if (oldPosition > NewSize)
        Seek(0, soEnd);
}

// Rounds a request up to a multiple of 0x2000 so that small writes don't each reallocate: 1
// becomes 8192 and 8193 becomes 16384. A request equal to FSize is taken exactly. An unchanged
// capacity returns the present block; 0 frees it and gives null.
void *TMemoryStream::Realloc(int64_t &NewCapacity)
{
    constexpr int64_t MemoryDelta = 0x2000;
    if (NewCapacity > 0 && NewCapacity != FSize)
        NewCapacity = (NewCapacity + (MemoryDelta - 1)) & ~(MemoryDelta - 1);
    void *result = FMemory;
    if (NewCapacity != FCapacity) {
        if (NewCapacity == 0) {
            std::free(FMemory);
            result = nullptr;
        } else {
            // The result goes to a local first: when realloc fails, the old block is still valid
            // and FMemory still points to it.
            result = std::realloc(FMemory, static_cast<size_t>(NewCapacity));
            if (!result)
                throw EStreamError("Out of memory while expanding memory stream");
        }
    }
    return result;
}

int64_t TMemoryStream::Write(const void *Buffer, int64_t Count)
{
    if (FPosition >= 0 && Count >= 0) {
        int64_t pos = FPosition + Count;
        if (pos > 0) {
            if (pos > FSize) {
                // FSize is raised only after SetCapacity: if it already equalled pos, Realloc
                // would take the request exactly instead of rounding it up.
                if (pos > FCapacity)
                    SetCapacity(pos);
                FSize = pos;
            }
            std::memcpy(static_cast<char *>(FMemory) + FPosition, Buffer, static_cast<size_t>(Count));
            FPosition = pos;
            return Count;
        }
    }
    return 0;
}

// ---------------------------------------------------------------- TFileStream

TFileStream::TFileStream(const std::string &FileName, uint16_t Mode) : FFileName(FileName)
{
    // The file is opened by its resolved path, while error messages show the name as given.
    std::string path = win::ResolvePath(FileName);
    // Creating empties a file that is already there.
    if (Mode == fmCreate || (Mode & 0xFF00) == fmCreate) {
        FHandle = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (FHandle < 0)
            throw EFCreateError(Format("Cannot create file \"%s\". %s", FileName, std::strerror(errno)));
        return;
    }
    // The low two bits of Mode choose the access; anything but write or read-write opens for
    // reading.
    int flags = O_CLOEXEC;
    switch (Mode & 3) {
    case fmOpenWrite:
        flags |= O_WRONLY;
        break;
    case fmOpenReadWrite:
        flags |= O_RDWR;
        break;
    default:
        flags |= O_RDONLY;
        break;
    }
    FHandle = ::open(path.c_str(), flags);
    if (FHandle >= 0) {
        struct stat st;
        // A directory can be opened for reading, so it is turned away here. The handle is closed
        // by hand because a constructor that throws doesn't run the destructor, and errno is set
        // after the close so that the message gives the right reason.
        if (::fstat(FHandle, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(FHandle);
            FHandle = -1;
            errno = EISDIR;
        }
    }
    if (FHandle < 0)
        throw EFOpenError(Format("Cannot open file \"%s\". %s", FileName, std::strerror(errno)));
}

TFileStream::~TFileStream()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

// A read can deliver less than asked or be interrupted by a signal, so it is repeated until Count
// bytes, the end or an error. An error isn't raised here: the caller sees a short count, which
// ReadBuffer turns into EReadError.
int64_t TFileStream::Read(void *Buffer, int64_t Count)
{
    int64_t total = 0;
    while (Count > 0) {
        ssize_t n = ::read(FHandle, static_cast<char *>(Buffer) + total, static_cast<size_t>(Count));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += n;
        Count -= n;
    }
    return total;
}

// A partial write goes on with the rest; a failure such as a full disk shows up as a short count.
int64_t TFileStream::Write(const void *Buffer, int64_t Count)
{
    int64_t total = 0;
    while (Count > 0) {
        ssize_t n = ::write(FHandle, static_cast<const char *>(Buffer) + total, static_cast<size_t>(Count));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += n;
        Count -= n;
    }
    return total;
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    int whence = Origin == soBeginning ? SEEK_SET : (Origin == soCurrent ? SEEK_CUR : SEEK_END);
    off_t r = ::lseek(FHandle, static_cast<off_t>(Offset), whence);
    return r < 0 ? -1 : static_cast<int64_t>(r);
}

// Truncating doesn't move the file position, so Seek puts it at the new end.
void TFileStream::SetSize(int64_t NewSize)
{
    Seek(NewSize, soBeginning);
    if (::ftruncate(FHandle, static_cast<off_t>(NewSize)) != 0)
        throw EStreamError(Format("Stream write error"));
}

// ---------------------------------------------------------------- TStringStream

int64_t TStringStream::Read(void *Buffer, int64_t Count)
{
    // n is 0 or less at the end of the data and for a negative Count; both read nothing.
    int64_t n = static_cast<int64_t>(FData.size()) - FPosition;
    if (n > Count)
        n = Count;
    if (n <= 0)
        return 0;
    std::memcpy(Buffer, FData.data() + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return n;
}

// Overwrites from the current position and lengthens the data as needed: 4 bytes at position 3 of
// a 5-byte string make it 7 long.
int64_t TStringStream::Write(const void *Buffer, int64_t Count)
{
    if (Count <= 0)
        return 0;
    if (FPosition + Count > static_cast<int64_t>(FData.size()))
        FData.resize(static_cast<size_t>(FPosition + Count));
    std::memcpy(FData.data() + FPosition, Buffer, static_cast<size_t>(Count));
    FPosition += Count;
    return Count;
}

// Unlike in the memory streams, the position is held between 0 and the length, so Read and Write
// can use it as an offset directly.
int64_t TStringStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    switch (Origin) {
    case soBeginning:
        FPosition = Offset;
        break;
    case soCurrent:
        FPosition += Offset;
        break;
    case soEnd:
        FPosition = static_cast<int64_t>(FData.size()) + Offset;
        break;
    }
    if (FPosition > static_cast<int64_t>(FData.size()))
        FPosition = static_cast<int64_t>(FData.size());
    if (FPosition < 0)
        FPosition = 0;
    return FPosition;
}

void TStringStream::SetSize(int64_t NewSize)
{
    FData.resize(static_cast<size_t>(NewSize));
    if (FPosition > NewSize)
        FPosition = NewSize;
}

std::string TStringStream::ReadString(int64_t Count)
{
    int64_t n = std::min<int64_t>(Count, static_cast<int64_t>(FData.size()) - FPosition);
    if (n <= 0)
        return {};
    std::string r = FData.substr(static_cast<size_t>(FPosition), static_cast<size_t>(n));
    FPosition += n;
    return r;
}

void TStringStream::WriteString(std::string_view S)
{
    Write(S.data(), static_cast<int64_t>(S.size()));
}

std::string ReadFileBytes(const std::string &FileName)
{
    TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    int64_t size = file.GetSize();
    std::string data;
    data.resize(static_cast<size_t>(size));
    if (size > 0)
        file.ReadBuffer(data.data(), size);
    return data;
}

// The old content is gone once the file is opened, so a write that fails part-way doesn't bring it
// back.
void WriteFileBytes(const std::string &FileName, std::string_view Data)
{
    TFileStream file(FileName, fmCreate);
    file.WriteBuffer(Data.data(), static_cast<int64_t>(Data.size()));
}

// ---------------------------------------------------------------- TStrings

void TStrings::Error(const char *Fmt, int Value)
{
    throw EStringListError(Format(Fmt, Value));
}

// General form for lists that don't replace a line in place: the object is fetched before Delete
// drops it with the line, and goes back with the new text.
void TStrings::Put(int Index, const std::string &S)
{
    TObject *obj = GetObject(Index);
    Delete(Index);
    InsertObject(Index, S, obj);
}

// A list that keeps no objects can leave this and PutObject as they are: reading gives null and
// storing does nothing.
TObject *TStrings::GetObject(int) const
{
    return nullptr;
}

void TStrings::PutObject(int, TObject *) {}

void TStrings::InsertObject(int Index, const std::string &S, TObject *AObject)
{
    Insert(Index, S);
    PutObject(Index, AObject);
}

int TStrings::Add(const std::string &S)
{
    int result = GetCount();
    Insert(result, S);
    return result;
}

int TStrings::AddObject(const std::string &S, TObject *AObject)
{
    int result = Add(S);
    PutObject(result, AObject);
    return result;
}

int TStrings::IndexOf(const std::string &S) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (CompareStrings(Get(i), S) == 0)
            return i;
    return -1;
}

// Compares the text before the first separator: with = as separator, a=b=c has the name a. Lines
// without a separator are passed over.
int TStrings::IndexOfName(const std::string &Name) const
{
    for (int i = 0; i < GetCount(); ++i) {
        std::string s = Get(i);
        size_t p = s.find(NameValueSeparator);
        if (p != std::string::npos && CompareStrings(s.substr(0, p), Name) == 0)
            return i;
    }
    return -1;
}

int TStrings::IndexOfObject(TObject *AObject) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (GetObject(i) == AObject)
            return i;
    return -1;
}

// Self-assignment must return early, since Clear would empty the source too. EndUpdate runs on
// both ways out; otherwise the update count would stay up and later changes would raise no events.
void TStrings::Assign(const TStrings &Source)
{
    if (&Source == this)
        return;
    BeginUpdate();
    try {
        Clear();
        Delimiter = Source.Delimiter;
        QuoteChar = Source.QuoteChar;
        NameValueSeparator = Source.NameValueSeparator;
        StrictDelimiter = Source.StrictDelimiter;
        AddStrings(Source);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// Each line goes through AddObject, so a sorted TStringList puts it in its place and applies its
// rule for duplicates.
void TStrings::AddStrings(const TStrings &Source)
{
    BeginUpdate();
    try {
        for (int i = 0; i < Source.GetCount(); ++i)
            AddObject(Source.Get(i), Source.GetObject(i));
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// CR LF, a lone CR and a lone LF each end a line, and text from the first NUL on is ignored. A
// break at the very end adds no empty line, which matches GetText, where the last line gets a CR
// LF too.
void TStrings::SetText(std::string_view Text)
{
    BeginUpdate();
    try {
        Clear();
        size_t nul = Text.find('\0');
        if (nul != std::string_view::npos)
            Text = Text.substr(0, nul);
        size_t i = 0;
        while (i < Text.size()) {
            size_t start = i;
            while (i < Text.size() && Text[i] != '\r' && Text[i] != '\n')
                ++i;
            Add(std::string(Text.substr(start, i - start)));
            if (i < Text.size() && Text[i] == '\r')
                ++i;
            if (i < Text.size() && Text[i] == '\n')
                ++i;
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

std::string TStrings::GetText() const
{
    std::string r;
    for (int i = 0; i < GetCount(); ++i) {
        r += Get(i);
        r += "\r\n";
    }
    return r;
}

// SetUpdateState is called while the count is still 0, so that TStringList::Changing fires
// OnChanging, and only for the outermost call.
void TStrings::BeginUpdate()
{
    if (FUpdateCount == 0)
        SetUpdateState(true);
    ++FUpdateCount;
}

// The count drops first, so the outermost call finds 0 and OnChange fires once for the whole
// batch. Each BeginUpdate needs exactly one EndUpdate.
void TStrings::EndUpdate()
{
    --FUpdateCount;
    if (FUpdateCount == 0)
        SetUpdateState(false);
}

void TStrings::SetUpdateState(bool) {}

void TStrings::Exchange(int Index1, int Index2)
{
    BeginUpdate();
    try {
        std::string s = Get(Index1);
        TObject *o = GetObject(Index1);
        Put(Index1, Get(Index2));
        PutObject(Index1, GetObject(Index2));
        Put(Index2, s);
        PutObject(Index2, o);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStrings::Move(int CurIndex, int NewIndex)
{
    if (CurIndex == NewIndex)
        return;
    BeginUpdate();
    try {
        std::string s = Get(CurIndex);
        TObject *o = GetObject(CurIndex);
        Delete(CurIndex);
        // NewIndex counts in the shortened list: moving 0 to 2 in A B C deletes A and then inserts
        // it behind C.
        InsertObject(NewIndex, s, o);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// Compares the lines byte for byte without CompareStrings, so case matters; objects aren't
// compared.
bool TStrings::Equals(const TStrings &Other) const
{
    if (GetCount() != Other.GetCount())
        return false;
    for (int i = 0; i < GetCount(); ++i)
        if (Get(i) != Other.Get(i))
            return false;
    return true;
}

// Ignores case; TStringList replaces it to follow its own case setting. The searches above go
// through it.
int TStrings::CompareStrings(const std::string &A, const std::string &B) const
{
    return AnsiCompareText(A, B);
}

std::string TStrings::Names(int Index) const
{
    std::string s = Get(Index);
    size_t p = s.find(NameValueSeparator);
    return p == std::string::npos ? std::string() : s.substr(0, p);
}

// A negative index gives an empty string, so Values can pass on the -1 that IndexOfName returns
// for an unknown name. Only the first separator splits: a=b=c gives b=c.
std::string TStrings::ValueFromIndex(int Index) const
{
    if (Index < 0)
        return {};
    std::string s = Get(Index);
    size_t p = s.find(NameValueSeparator);
    return p == std::string::npos ? std::string() : s.substr(p + 1);
}

std::string TStrings::Values(const std::string &Name) const
{
    return ValueFromIndex(IndexOfName(Name));
}

// An empty Value removes the line instead of storing a name without a value. On a sorted
// TStringList, giving a present name a new value raises, because Put refuses sorted lists.
void TStrings::SetValue(const std::string &Name, const std::string &Value)
{
    int i = IndexOfName(Name);
    if (!Value.empty()) {
        std::string line = Name + NameValueSeparator + Value;
        if (i < 0)
            Add(line);
        else
            Put(i, line);
    } else if (i >= 0) {
        Delete(i);
    }
}

// Joins the lines with Delimiter and quotes those that SetDelimitedText would split or misread,
// doubling quotes inside: with comma and double quote, a,b becomes "a,b" and x"y becomes "x""y".
// Without StrictDelimiter, blanks and control characters force quotes too.
std::string TStrings::GetDelimitedText() const
{
    std::string r;
    for (int i = 0; i < GetCount(); ++i) {
        std::string s = Get(i);
        bool quote = false;
        if (!StrictDelimiter) {
            // The bytes are unsigned here, since a signed char from 0x80 up would be negative and
            // count as a blank.
            for (unsigned char c : s)
                if (c <= ' ' || c == static_cast<unsigned char>(Delimiter) ||
                    c == static_cast<unsigned char>(QuoteChar))
                    quote = true;
        } else {
            for (unsigned char c : s)
                if (c == static_cast<unsigned char>(Delimiter) || c == static_cast<unsigned char>(QuoteChar))
                    quote = true;
        }
        if (quote) {
            std::string q(1, QuoteChar);
            for (char c : s) {
                q += c;
                if (c == QuoteChar)
                    q += c;
            }
            q += QuoteChar;
            s = q;
        }
        if (i > 0)
            r += Delimiter;
        r += s;
    }
    // A single empty item renders as an empty pair of quotes.
    if (GetCount() == 1 && Get(0).empty())
        return std::string(2, QuoteChar);
    return r;
}

// Reads back what GetDelimitedText writes. Without StrictDelimiter blanks separate as well, so a
// b,c gives three items; with it they belong to the item. Empty text gives an empty list, and a,,b
// has an empty middle item.
void TStrings::SetDelimitedText(std::string_view Text)
{
    BeginUpdate();
    try {
        Clear();
        size_t i = 0;
        auto isBlank = [&](char c) { return !StrictDelimiter && static_cast<unsigned char>(c) <= ' '; };
        while (i < Text.size() && isBlank(Text[i]))
            ++i;
        while (i < Text.size()) {
            std::string item;
            if (Text[i] == QuoteChar) {
                ++i;
                while (i < Text.size()) {
                    if (Text[i] == QuoteChar) {
                        // A doubled quote stands for one quote and the item goes on; a single one
                        // ends it. Without a closing quote the item runs to the end of the text.
                        if (i + 1 < Text.size() && Text[i + 1] == QuoteChar) {
                            item += QuoteChar;
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    item += Text[i++];
                }
            } else {
                while (i < Text.size() && Text[i] != Delimiter && !isBlank(Text[i]))
                    item += Text[i++];
            }
            Add(item);
            while (i < Text.size() && isBlank(Text[i]))
                ++i;
            // A delimiter with nothing but skipped blanks behind it still announces one more item,
            // so a, gives a and an empty item.
            if (i < Text.size() && Text[i] == Delimiter) {
                ++i;
                size_t j = i;
                while (j < Text.size() && isBlank(Text[j]))
                    ++j;
                if (j >= Text.size())
                    Add("");
                i = j;
            }
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

std::string TStrings::GetCommaText() const
{
    // This method is const and GetDelimitedText reads the separators from the list, so they are
    // changed on a copy.
    TStringList copy;
    copy.Assign(*this);
    copy.Delimiter = ',';
    copy.QuoteChar = '"';
    copy.StrictDelimiter = false;
    return copy.GetDelimitedText();
}

// Changes the list's own separators for the parse and puts them back on both ways out, so a
// failure doesn't leave the comma settings behind.
void TStrings::SetCommaText(std::string_view Text)
{
    char d = Delimiter, q = QuoteChar;
    bool strict = StrictDelimiter;
    Delimiter = ',';
    QuoteChar = '"';
    StrictDelimiter = false;
    try {
        SetDelimitedText(Text);
    } catch (...) {
        Delimiter = d;
        QuoteChar = q;
        StrictDelimiter = strict;
        throw;
    }
    Delimiter = d;
    QuoteChar = q;
    StrictDelimiter = strict;
}

void TStrings::LoadFromFile(const std::string &FileName)
{
    SetText(ReadFileBytes(FileName));
}

void TStrings::SaveToFile(const std::string &FileName) const
{
    WriteFileBytes(FileName, GetText());
}

// Reads from the current position on, not from the start as TMemoryStream does. A short read cuts
// data to what arrived, so SetText sees no filler.
void TStrings::LoadFromStream(TStream *Stream)
{
    int64_t size = Stream->GetSize() - Stream->GetPosition();
    std::string data;
    if (size > 0) {
        data.resize(static_cast<size_t>(size));
        data.resize(static_cast<size_t>(Stream->Read(data.data(), size)));
    }
    SetText(data);
}

void TStrings::SaveToStream(TStream *Stream) const
{
    std::string text = GetText();
    Stream->WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

// ---------------------------------------------------------------- TStringList

TStringList::~TStringList()
{
    // The handlers are dropped first so that nothing done while the owned objects are destroyed
    // can call them through this list.
    OnChange = nullptr;
    OnChanging = nullptr;
    if (OwnsObjects)
        for (auto &item : FList)
            delete item.FObject;
}

void TStringList::CheckIndex(int Index) const
{
    if (Index < 0 || Index >= GetCount())
        Error("List index out of bounds (%d)", Index);
}

std::string TStringList::Get(int Index) const
{
    CheckIndex(Index);
    return FList[static_cast<size_t>(Index)].FString;
}

// Text can't be replaced in a sorted list, where it could break the order that Find relies on.
// PutObject needs no such check, as objects don't affect the order.
void TStringList::Put(int Index, const std::string &S)
{
    if (FSorted)
        throw EStringListError("Operation not allowed on sorted list");
    CheckIndex(Index);
    Changing();
    FList[static_cast<size_t>(Index)].FString = S;
    Changed();
}

TObject *TStringList::GetObject(int Index) const
{
    CheckIndex(Index);
    return FList[static_cast<size_t>(Index)].FObject;
}

void TStringList::PutObject(int Index, TObject *AObject)
{
    CheckIndex(Index);
    Changing();
    FList[static_cast<size_t>(Index)].FObject = AObject;
    Changed();
}

void TStringList::Insert(int Index, const std::string &S)
{
    InsertObject(Index, S, nullptr);
}

void TStringList::InsertObject(int Index, const std::string &S, TObject *AObject)
{
    if (FSorted)
        throw EStringListError("Operation not allowed on sorted list");
    if (Index < 0 || Index > GetCount())
        Error("List index out of bounds (%d)", Index);
    InsertItem(Index, S, AObject);
}

// Checks nothing: the caller must pass an index from 0 to the count, and the right place when the
// list is sorted. AddObject comes here directly because InsertObject refuses sorted lists.
void TStringList::InsertItem(int Index, const std::string &S, TObject *AObject)
{
    Changing();
    FList.insert(FList.begin() + Index, TStringItem{S, AObject});
    Changed();
}

void TStringList::Delete(int Index)
{
    CheckIndex(Index);
    Changing();
    // The entry leaves the list before its owned object is freed, so a destructor that looks at
    // the list doesn't find the dying object there.
    TObject *obj = FList[static_cast<size_t>(Index)].FObject;
    FList.erase(FList.begin() + Index);
    if (OwnsObjects)
        delete obj;
    Changed();
}

void TStringList::Clear()
{
    // An empty list returns without any event.
    if (FList.empty())
        return;
    Changing();
    std::vector<TStringItem> old;
    old.swap(FList);
    if (OwnsObjects)
        for (auto &item : old)
            delete item.FObject;
    Changed();
}

int TStringList::Add(const std::string &S)
{
    return AddObject(S, nullptr);
}

// An unsorted list appends without looking at Duplicates; a sorted one inserts where Find says.
// With dupIgnore the index of the present entry comes back and AObject isn't stored, so it stays
// with the caller.
int TStringList::AddObject(const std::string &S, TObject *AObject)
{
    int index;
    if (!FSorted) {
        index = GetCount();
    } else if (Find(S, index)) {
        switch (Duplicates) {
        case dupIgnore:
            return index;
        case dupError:
            throw EStringListError("String list does not allow duplicates");
        case dupAccept:
            break;
        }
    }
    InsertItem(index, S, AObject);
    return index;
}

int TStringList::IndexOf(const std::string &S) const
{
    if (!FSorted)
        return TStrings::IndexOf(S);
    int index;
    return Find(S, index) ? index : -1;
}

void TStringList::Exchange(int Index1, int Index2)
{
    CheckIndex(Index1);
    CheckIndex(Index2);
    Changing();
    std::swap(FList[static_cast<size_t>(Index1)], FList[static_cast<size_t>(Index2)]);
    Changed();
}

// Binary search, valid only while the entries are in the order of CompareStrings. Index is set in
// both cases: to a match, or to the place where S belongs. In a b c, searching bb gives false and
// 2.
bool TStringList::Find(const std::string &S, int &Index) const
{
    bool result = false;
    int lo = 0, hi = GetCount() - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = CompareStrings(FList[static_cast<size_t>(mid)].FString, S);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                result = true;
                // When duplicates aren't accepted, lo = mid lies above hi and ends the loop at
                // this match. With dupAccept the search goes on to the left and ends on the first
                // equal entry: b in a b b c gives 1.
                if (Duplicates != dupAccept)
                    lo = mid;
            }
        }
    }
    Index = lo;
    return result;
}

void TStringList::Sort()
{
    CustomSort([](TStringList *List, int A, int B) {
        return List->CompareStrings(List->FList[static_cast<size_t>(A)].FString,
                                    List->FList[static_cast<size_t>(B)].FString);
    });
}

// Compare gets two indexes, not strings. For b c a the permutation becomes 2 0 1, and FList stays
// untouched until the swap. Entries that compare as 0 keep their order.
void TStringList::CustomSort(const TStringListSortCompare &Compare)
{
    if (GetCount() <= 1)
        return;
    Changing();
    // Sort an index permutation so the comparer sees the list as it stands.
    std::vector<int> order(FList.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return Compare(this, a, b) < 0; });
    std::vector<TStringItem> sorted;
    sorted.reserve(FList.size());
    for (int i : order)
        sorted.push_back(FList[static_cast<size_t>(i)]);
    FList.swap(sorted);
    Changed();
}

void TStringList::SetSorted(bool Value)
{
    if (FSorted != Value) {
        // Sorted before the flag is set, so Find isn't used on an unordered list. Switching the
        // flag off keeps the present order.
        if (Value)
            Sort();
        FSorted = Value;
    }
}

void TStringList::SetCaseSensitive(bool Value)
{
    if (FCaseSensitive != Value) {
        FCaseSensitive = Value;
        // The setting changes what CompareStrings answers, and a list left in the old order would
        // mislead the binary search in Find.
        if (FSorted)
            Sort();
    }
}

void TStringList::SetUpdateState(bool Updating)
{
    if (Updating)
        Changing();
    else
        Changed();
}

int TStringList::CompareStrings(const std::string &A, const std::string &B) const
{
    return FCaseSensitive ? AnsiCompareStr(A, B) : AnsiCompareText(A, B);
}

// Silent while an update is open; the outermost EndUpdate makes up for it with one call.
void TStringList::Changed()
{
    if (UpdateCount() == 0 && OnChange)
        OnChange(this);
}

void TStringList::Changing()
{
    if (UpdateCount() == 0 && OnChanging)
        OnChanging(this);
}

// ---------------------------------------------------------------- THashedStringList

std::string THashedStringList::Fold(const std::string &S) const
{
    // Lines and searched texts are folded alike, so a search that ignores case becomes an exact
    // match of upper-case keys.
    return CaseSensitive() ? S : AnsiUpperCase(S);
}

// Both tables are marked stale before the inherited call, which may run OnChange: a handler that
// searches the list then gets current indexes. This happens during an open update too, when no
// event fires.
void THashedStringList::Changed()
{
    FValueHashValid = false;
    FNameHashValid = false;
    TStringList::Changed();
}

// The table is built by the first search after a change, so filling the list costs no hashing.
// Later lines overwrite equal earlier ones: for a, b, a the answer for a is 2, where the plain
// scan gives 0. A new case setting also forces a rebuild, as the keys were folded under the old
// one.
int THashedStringList::IndexOf(const std::string &S) const
{
    if (!FValueHashValid || FValueHashCase != CaseSensitive()) {
        FValueHash.clear();
        for (int i = 0; i < GetCount(); ++i)
            FValueHash[Fold(FList[static_cast<size_t>(i)].FString)] = i;
        FValueHashValid = true;
        FValueHashCase = CaseSensitive();
    }
    auto it = FValueHash.find(Fold(S));
    return it == FValueHash.end() ? -1 : it->second;
}

// Works like IndexOf, but keyed by the text before the first separator; lines without one aren't
// entered and can't be found.
int THashedStringList::IndexOfName(const std::string &Name) const
{
    if (!FNameHashValid || FNameHashCase != CaseSensitive()) {
        FNameHash.clear();
        for (int i = 0; i < GetCount(); ++i) {
            const std::string &s = FList[static_cast<size_t>(i)].FString;
            size_t p = s.find(NameValueSeparator);
            if (p != std::string::npos)
                FNameHash[Fold(s.substr(0, p))] = i;
        }
        FNameHashValid = true;
        FNameHashCase = CaseSensitive();
    }
    auto it = FNameHash.find(Fold(Name));
    return it == FNameHash.end() ? -1 : it->second;
}

} // namespace vcl

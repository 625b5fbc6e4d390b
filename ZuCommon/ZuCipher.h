// Hash classes (MD4, MD5, SHA-0) and block ciphers (Blowfish, Twofish) with
// their chaining modes.
//
// Every byte these produce is part of stored data (sealed files, password
// digests, web codes), so key derivation, initial vector and the default
// chaining mode must never change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "vcl/Classes.h"
#include "vcl/SysUtils.h"

namespace zu {

// ====================================================================== hashes

class THash;

// A class reference: makes a new object of one hash class.
// Pass HashClass<THash_MD5> where a routine asks for a THashClass.
using THashClass = std::unique_ptr<THash> (*)();
template <class T> std::unique_ptr<THash> HashClass()
{
    return std::make_unique<T>();
}

// Digest text formats of THash::DigestString.
constexpr int fmtDefault = 0;
constexpr int fmtHEX = 16;
constexpr int fmtMIME64 = 64;

class THash : public vcl::TObject
{
public:
    ~THash() override;

    // Known-answer data of the class: the digest of the text "abc"
    // (DigestKeySize bytes); null for the base class.
    virtual const uint8_t *TestVector() const { return nullptr; }
    virtual void Init() {}
    virtual void Calc(const void *Data, size_t Size) { (void)Data, (void)Size; }
    virtual void Done() {}
    virtual const uint8_t *DigestKey() const { return FDigest; }
    virtual int DigestKeySize() const { return 0; }

    // 16: upper-case hexadecimal; 64 and 0: Base64; anything else: the raw
    // digest bytes.
    std::string DigestString(int Format) const;

    // One-call digests: the digest text in the default format (Base64); when
    // Digest is not null the raw digest (DigestKeySize bytes) is copied there.
    static std::string CalcString(THashClass Class, void *Digest, std::string_view Text);
    static std::string CalcBuffer(THashClass Class, void *Digest, const void *Buffer, size_t Size);
    // Reads pieces of at most 4096 bytes until Size bytes are consumed or a
    // read gives nothing; a negative Size means the whole stream from 0.
    static std::string CalcStream(THashClass Class, void *Digest, vcl::TStream *Stream, int64_t Size);
    // Raises vcl::EFOpenError when the file cannot be opened.
    static std::string CalcFile(THashClass Class, void *Digest, const std::string &FileName);

protected:
    // Digest bytes; sized for the largest digest of the family.
    uint8_t FDigest[40] = {};
};

// The block machinery shared by the family, with MD4's compression.
class THash_MD4 : public THash
{
public:
    const uint8_t *TestVector() const override;
    void Init() override;
    void Calc(const void *Data, size_t Size) override;
    void Done() override;
    int DigestKeySize() const override { return 16; }

protected:
    virtual void Transform(const uint8_t *Block);
    // Finishes with the byte count written in the given byte order.
    void Pad(bool BigEndianLength);

    // Bytes fed so far. 64 bits wide so the length field stays right for
    // input of 512 MiB and more.
    uint64_t FCount = 0;
    uint8_t FBuffer[64] = {};
    uint32_t FState[10] = {};
};

class THash_MD5 : public THash_MD4
{
public:
    const uint8_t *TestVector() const override;

protected:
    void Transform(const uint8_t *Block) override;
};

// SHA-0: the 1993 Secure Hash Standard (message expansion without rotation).
class THash_SHA : public THash_MD4
{
public:
    const uint8_t *TestVector() const override;
    void Init() override;
    void Done() override;
    int DigestKeySize() const override { return 20; }

protected:
    void Transform(const uint8_t *Block) override;
};

// Free routines (DigestText: the default format, Base64).
void HashTextDigest(THashClass Class, std::string_view Text, void *Digest, std::string &DigestText);
void HashBufferDigest(THashClass Class, const void *Buffer, size_t Size, void *Digest, std::string &DigestText);
void HashFile(THashClass Class, const std::string &FileName, void *Digest, std::string &DigestText);
void MD5Buffer(std::string_view Text, void *Digest, std::string &DigestText);
void SHABuffer(std::string_view Text, void *Digest, std::string &DigestText);

// Two upper-case hexadecimal digits per byte, high nibble first. A negative
// Size takes the length of the zero-terminated text at Buffer.
void BufferToHex(const void *Buffer, int Size, std::string &Text);
// (Size + 1) div 2 bytes, each from a pair of characters, high nibble first,
// letters of either case. The text is not validated: a character that is not
// a hexadecimal digit, or the missing partner of an odd last character,
// counts as 0. A negative Size takes the length up to the first NUL.
void HexToBuffer(std::string_view Text, int Size, std::string &Bytes);
// Standard Base64 with "=" padding and no line breaks.
void EncodeBase64(const void *Buffer, size_t Size, std::string &Text);

// Convenience forms used inside the library.
std::string BufferToHex(std::string_view Bytes);
std::string EncodeBase64(std::string_view Bytes);

// ====================================================================== ciphers

enum class TCipherMode : uint8_t {
    XorChain = 0, // the classes' own chaining; all stored data uses it
    CBC = 1,
    CFB8 = 2,
    OFB8 = 3,
    ECB = 4,
};

// Raised with ErrorCode 3 when a cipher is used before it has a key.
class ECipherException : public vcl::Exception
{
public:
    ECipherException(std::string Message, uint32_t Code) : vcl::Exception(std::move(Message)), ErrorCode(Code) {}
    uint32_t ErrorCode = 0;
};

constexpr int errNotInitialized = 3;
constexpr int flagInitialized = 9;

// Known-answer data of a cipher class: one raw block under a raw key.
struct TCipherTestVector
{
    const uint8_t *Key;
    int KeySize;
    const uint8_t *Plain;
    const uint8_t *Cipher;
};

class TEncrypt;
using TEncryptClass = std::unique_ptr<TEncrypt> (*)();
template <class T> std::unique_ptr<TEncrypt> CipherClass()
{
    return std::make_unique<T>();
}

class TEncrypt : public vcl::TObject
{
public:
    ~TEncrypt() override;

    VCL_CLASS(TEncrypt)
    virtual void SetFlag(int Index, bool Value);
    virtual const TCipherTestVector *TestVector() const { return nullptr; }
    virtual void EncodeBlock(void *Data) { (void)Data; }
    virtual void DecodeBlock(void *Data) { (void)Data; }
    // Sets the key from Size raw bytes (cut to KeySize) and the initial
    // vector (BufSize bytes; null: the encryption of an all-0xFF block).
    virtual void Init(const void *Key, int Size, const void *IVector) { (void)Key, (void)Size, (void)IVector; }
    // Restarts the chain at the initial vector.
    virtual void Reset();
    // Forgets the key: vector and chain 0xFF, scratch block and schedule 0.
    virtual void Protect();

    // Key bytes = the digest of Key under HashClass (SHA-0), cut to KeySize.
    void InitKey(std::string_view Key, const void *IVector);
    // Size bytes from Source to Dest (they may be the same) in the current
    // mode, continuing the chain. No padding: the output is as long as the
    // input. Raise ECipherException without a key.
    void EncodeBuffer(const void *Source, void *Dest, size_t Size);
    void DecodeBuffer(const void *Source, void *Dest, size_t Size);

    TCipherMode Mode = TCipherMode::XorChain;
    THashClass HashClass;

    int BufSize() const { return FBufSize; }
    int KeySize() const { return FKeySize; }
    int UserSize() const { return FUserSize; }
    bool Initialized() const { return (FFlags >> flagInitialized) & 1u; }
    const uint8_t *Vector() const { return FVector.get(); }
    const uint8_t *Feedback() const { return FFeedback.get(); }

protected:
    TEncrypt(int BufSize, int KeySize, int UserSize);
    // Shared start and end of a concrete Init.
    void InitBegin(int &Size);
    void InitEnd(const void *IVector);
    void CheckInitialized() const;
    uint32_t *User() { return FUser.get(); }

private:
    void EncodeXorChain(const uint8_t *S, uint8_t *D, size_t Size);
    void DecodeXorChain(const uint8_t *S, uint8_t *D, size_t Size);
    void EncodeCBC(const uint8_t *S, uint8_t *D, size_t Size);
    void DecodeCBC(const uint8_t *S, uint8_t *D, size_t Size);
    void CodeCFB8(const uint8_t *S, uint8_t *D, size_t Size, bool Encode);
    void CodeOFB8(const uint8_t *S, uint8_t *D, size_t Size);
    void CodeECB(const uint8_t *S, uint8_t *D, size_t Size, bool Encode);
    // r < BufSize trailing bytes XOR the first r bytes of E_K(F).
    void XorKeystream(const uint8_t *S, uint8_t *D, size_t r);

    int FBufSize, FKeySize, FUserSize;
    uint32_t FFlags = 0;
    std::unique_ptr<uint8_t[]> FBuffer, FVector, FFeedback;
    std::unique_ptr<uint32_t[]> FUser; // UserSize bytes as words
    std::unique_ptr<THash> FHash;
};

// Blowfish (1993): 64-bit block, big-endian words.
class TEnc_Blowfish : public TEncrypt
{
public:
    TEnc_Blowfish();
    static void GetContext(int &BufSize, int &KeySize, int &UserSize);
    VCL_CLASS(TEnc_Blowfish)
    const TCipherTestVector *TestVector() const override;
    void EncodeBlock(void *Data) override;
    void DecodeBlock(void *Data) override;
    void Init(const void *Key, int Size, const void *IVector) override;

private:
    // Four 256-word S-boxes, then the 18-word P-array.
    uint32_t *SBox() { return User(); }
    uint32_t *PArray() { return SBox() + 1024; }
    void EncipherWords(uint32_t &L, uint32_t &R);
};

// Twofish (1998): 128-bit block, little-endian words.
class TEnc_Twofish : public TEncrypt
{
public:
    TEnc_Twofish();
    static void GetContext(int &BufSize, int &KeySize, int &UserSize);
    VCL_CLASS(TEnc_Twofish)
    const TCipherTestVector *TestVector() const override;
    void EncodeBlock(void *Data) override;
    void DecodeBlock(void *Data) override;
    void Init(const void *Key, int Size, const void *IVector) override;

private:
    // 40 round subkeys, then the four key-dependent S-boxes folded with
    // the MDS matrix (256 words each).
    uint32_t *SubKeys() { return User(); }
    uint32_t *SBox() { return SubKeys() + 40; }
};

// One buffer through a fresh cipher object keyed with InitKey(Key, null).
void EncodeWithCipher(TEncryptClass Class, const void *Source, void *Dest, size_t Size, std::string_view Key);
void DecodeWithCipher(TEncryptClass Class, const void *Source, void *Dest, size_t Size, std::string_view Key);

} // namespace zu

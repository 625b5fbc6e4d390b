/*
 * Hashes data with SHA-256, makes and checks Ed25519 signatures, and converts bytes to and from
 * hexadecimal text. Digests and signatures leave as lower-case hex, while keys stay raw bytes held
 * in std::string. The public key found by LoadUpdatePublicKey is what VerifyUpdateSignature takes,
 * and the private half from GenerateUpdateKeyPair is what SignUpdateData takes. The crypto calls
 * go through the table from win::Libcrypto(), and a null table makes the calling function fail
 * with false or an empty string.
 */
#include "maker/UpdateSign.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <openssl/evp.h>
#include <vector>

#include "ZuBuildKeys.h"
#include "win/WinFiles.h"
#include "win/WinHex.h"
#include "win/WinLibcrypto.h"

namespace maker {

namespace {

// Both are made only once the library is loaded.
struct TPkeyFree
{
    void operator()(EVP_PKEY *P) const { win::Libcrypto()->PkeyFree(P); }
};
struct TMdCtxFree
{
    void operator()(EVP_MD_CTX *P) const { win::Libcrypto()->MdCtxFree(P); }
};
using TPkey = std::unique_ptr<EVP_PKEY, TPkeyFree>;
using TMdCtx = std::unique_ptr<EVP_MD_CTX, TMdCtxFree>;

// Raw Ed25519 private and public keys are both 32 bytes, so one constant checks either.
constexpr size_t KeySize = 32;
constexpr size_t SignatureSize = 64;

std::string_view TrimBlanks(std::string_view S)
{
    auto blank = [](char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; };
    while (!S.empty() && blank(S.front()))
        S.remove_prefix(1);
    while (!S.empty() && blank(S.back()))
        S.remove_suffix(1);
    return S;
}

std::string DigestHex(const unsigned char *Digest, unsigned Size)
{
    return BytesToHex(std::string_view(reinterpret_cast<const char *>(Digest), Size));
}

} // namespace

std::string BytesToHex(std::string_view Bytes)
{
    static const char Digits[] = "0123456789abcdef";
    std::string Out;
    Out.reserve(Bytes.size() * 2);
    // Unsigned, since a negative char would index outside Digits. Byte 0xA7 gives Digits[10] and
    // Digits[7], "a7".
    for (unsigned char C : Bytes) {
        Out += Digits[C >> 4];
        Out += Digits[C & 15];
    }
    return Out;
}

// Empty or all-blank text succeeds with no bytes, so callers that need a key or signature check
// the size afterwards.
bool HexToBytes(std::string_view Text, std::string &Bytes)
{
    Text = TrimBlanks(Text);
    Bytes.clear();
    if (Text.size() % 2)
        return false;
    for (size_t i = 0; i < Text.size(); i += 2) {
        int Hi = win::HexDigitValue(Text[i]), Lo = win::HexDigitValue(Text[i + 1]);
        if (Hi < 0 || Lo < 0) {
            Bytes.clear();
            return false;
        }
        Bytes += static_cast<char>(Hi * 16 + Lo);
    }
    return true;
}

std::string Sha256Hex(std::string_view Bytes)
{
    const win::TLibcrypto *crypto = win::Libcrypto();
    unsigned char Digest[EVP_MAX_MD_SIZE];
    unsigned Size = 0;
    // An empty result means failure, as even empty input has a 64-digit digest.
    if (!crypto || !crypto->Digest(Bytes.data(), Bytes.size(), Digest, &Size, crypto->Sha256(), nullptr))
        return {};
    return DigestHex(Digest, Size);
}

std::string Sha256FileHex(const std::string &NativePath)
{
    const win::TLibcrypto *crypto = win::Libcrypto();
    if (!crypto)
        return {};
    std::FILE *F = std::fopen(NativePath.c_str(), "rb");
    if (!F)
        return {};
    TMdCtx Ctx(crypto->MdCtxNew());
    bool Ok = Ctx && crypto->DigestInitEx(Ctx.get(), crypto->Sha256(), nullptr);
    std::vector<char> Buffer(1 << 16);
    while (Ok) {
        size_t N = std::fread(Buffer.data(), 1, Buffer.size(), F);
        if (N > 0)
            Ok = crypto->DigestUpdate(Ctx.get(), Buffer.data(), N);
        // A short read is the end of the file or an error, and ferror tells which. A file of
        // exactly 131072 bytes takes two full reads and a third of 0 bytes.
        if (N < Buffer.size()) {
            Ok = Ok && !std::ferror(F);
            break;
        }
    }
    std::fclose(F);
    unsigned char Digest[EVP_MAX_MD_SIZE];
    unsigned Size = 0;
    if (!Ok || !crypto->DigestFinalEx(Ctx.get(), Digest, &Size))
        return {};
    return DigestHex(Digest, Size);
}

bool SameSha256(std::string_view A, std::string_view B)
{
    std::string Ra, Rb;
    // The length test keeps two empty strings, such as failed digests, from matching; comparing
    // decoded bytes lets "AB" equal "ab".
    return A.size() == 64 && B.size() == 64 && HexToBytes(A, Ra) && HexToBytes(B, Rb) && Ra == Rb;
}

bool LoadUpdatePublicKey(const std::string &InstallDir, std::string &RawKey)
{
    RawKey.clear();
    std::string Text = zu::BuildKeys::UpdatePublicKey;
    // A build key that is set but malformed fails below; the key file is not tried then.
    if (Text.empty()) {
        std::string Dir = InstallDir;
        if (!Dir.empty() && Dir.back() != '\\' && Dir.back() != '/')
            Dir += '\\';
        std::ifstream In(win::ResolvePath(Dir + UpdateKeyFileName), std::ios::binary);
        if (!In)
            return false;
        char Buffer[256];
        In.read(Buffer, sizeof Buffer);
        Text.assign(Buffer, static_cast<size_t>(In.gcount()));
        // A full buffer may hold only the start of the file, so 256 bytes or more are refused
        // while 255 still go on to parsing.
        if (In.gcount() == static_cast<std::streamsize>(sizeof Buffer))
            return false; // far longer than a key
    }
    if (!HexToBytes(Text, RawKey) || RawKey.size() != KeySize) {
        RawKey.clear();
        return false;
    }
    return true;
}

bool VerifyUpdateSignature(std::string_view Data, std::string_view SignatureHex, std::string_view RawPublicKey)
{
    std::string Signature;
    // The key length must hold before the call below, which is told to read KeySize bytes whatever
    // the view's length.
    if (RawPublicKey.size() != KeySize || !HexToBytes(SignatureHex, Signature) || Signature.size() != SignatureSize)
        return false;
    const win::TLibcrypto *crypto = win::Libcrypto();
    if (!crypto)
        return false; // no check, no trust
    TPkey Key(crypto->PkeyNewRawPublicKey(EVP_PKEY_ED25519, nullptr,
                                          reinterpret_cast<const unsigned char *>(RawPublicKey.data()), KeySize));
    TMdCtx Ctx(crypto->MdCtxNew());
    // No digest is named because Ed25519 does its own hashing; the data goes in whole through the
    // one-shot DigestVerify.
    if (!Key || !Ctx || crypto->DigestVerifyInit(Ctx.get(), nullptr, nullptr, nullptr, Key.get()) != 1)
        return false;
    // Only 1 means a match; 0 and negative error codes both come back as false.
    return crypto->DigestVerify(Ctx.get(), reinterpret_cast<const unsigned char *>(Signature.data()), Signature.size(),
                                reinterpret_cast<const unsigned char *>(Data.data()), Data.size()) == 1;
}

bool GenerateUpdateKeyPair(std::string &RawPrivateKey, std::string &RawPublicKey)
{
    RawPrivateKey.clear();
    RawPublicKey.clear();
    const win::TLibcrypto *crypto = win::Libcrypto();
    if (!crypto)
        return false;
    EVP_PKEY *Made = crypto->PkeyQKeygen(nullptr, nullptr, "ED25519");
    TPkey Key(Made);
    if (!Key)
        return false;
    // In: the room in each buffer; out: the bytes written, which is why they are compared with
    // KeySize afterwards.
    size_t PrivSize = KeySize, PubSize = KeySize;
    RawPrivateKey.resize(KeySize);
    RawPublicKey.resize(KeySize);
    if (crypto->PkeyGetRawPrivateKey(Key.get(), reinterpret_cast<unsigned char *>(RawPrivateKey.data()), &PrivSize) !=
            1 ||
        crypto->PkeyGetRawPublicKey(Key.get(), reinterpret_cast<unsigned char *>(RawPublicKey.data()), &PubSize) != 1 ||
        PrivSize != KeySize || PubSize != KeySize) {
        RawPrivateKey.clear();
        RawPublicKey.clear();
        return false;
    }
    return true;
}

std::string SignUpdateData(std::string_view Data, std::string_view RawPrivateKey)
{
    const win::TLibcrypto *crypto = win::Libcrypto();
    if (RawPrivateKey.size() != KeySize || !crypto)
        return {};
    TPkey Key(crypto->PkeyNewRawPrivateKey(EVP_PKEY_ED25519, nullptr,
                                           reinterpret_cast<const unsigned char *>(RawPrivateKey.data()), KeySize));
    TMdCtx Ctx(crypto->MdCtxNew());
    if (!Key || !Ctx || crypto->DigestSignInit(Ctx.get(), nullptr, nullptr, nullptr, Key.get()) != 1)
        return {};
    unsigned char Signature[SignatureSize];
    size_t Size = sizeof Signature;
    // Size goes in as the room, 64, and comes back as the length; 64 bytes become the 128 digits
    // VerifyUpdateSignature expects.
    if (crypto->DigestSign(Ctx.get(), Signature, &Size, reinterpret_cast<const unsigned char *>(Data.data()),
                           Data.size()) != 1 ||
        Size != SignatureSize)
        return {};
    return DigestHex(Signature, static_cast<unsigned>(Size));
}

} // namespace maker

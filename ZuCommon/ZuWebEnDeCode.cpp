/*
 * Turns a text into a self-checking hexadecimal code and back. Encoding encrypts the text under a
 * key picked from a fresh salt, appends that salt and a digest, then encrypts the whole again
 * under a fixed build key. Decoding undoes this in reverse and compares the digest before it uses
 * the salt. The salt travels inside the code, so both directions need only the same build keys and
 * pick list. The replaceable salt source is shared state, guarded by a mutex.
 */
#include "ZuWebEnDeCode.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/random.h>
#include <unistd.h>

#include "ZuBuildKeys.h"
#include "ZuCipher.h"

namespace zu {

namespace {

constexpr size_t kDigestTextSize = 28; // Base64 of a 20-byte SHA-0 digest

std::mutex SourceLock;
TWebSaltSource SaltSource;

// The system's strong random bytes; raises only when the kernel has none.
void SystemRandom(uint8_t *Buffer, size_t Size)
{
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
    // advances and retries; another error leaves just the remaining bytes to the device below.
    while (Size > 0) {
        const ssize_t n = getrandom(Buffer, Size, 0);
        if (n > 0) {
            Buffer += n;
            Size -= static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            break;
        }
    }
    if (Size == 0)
        return;
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    while (fd >= 0 && Size > 0) {
        const ssize_t n = ::read(fd, Buffer, Size);
        if (n > 0) {
            Buffer += n;
            Size -= static_cast<size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    if (fd >= 0)
        ::close(fd);
    if (Size > 0)
        throw vcl::Exception("No random source for the web parameter salt");
}

// Base64 SHA-0 digest text of Data.
std::string DigestText(std::string_view Data)
{
    std::string Text;
    SHABuffer(Data, nullptr, Text);
    return Text;
}

bool HexDigit(char c, uint8_t &v)
{
    if (c >= '0' && c <= '9')
        v = static_cast<uint8_t>(c - '0');
    else if (c >= 'A' && c <= 'F')
        v = static_cast<uint8_t>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f')
        v = static_cast<uint8_t>(c - 'a' + 10);
    else
        return false;
    return true;
}

} // namespace

TWebSaltSource SetWebSaltSource(TWebSaltSource Source)
{
    std::lock_guard<std::mutex> Guard(SourceLock);
    std::swap(SaltSource, Source);
    return Source;
}

std::string MakeWebSalt()
{
    std::string Salt(WebSaltSize, '\0');
    TWebSaltSource Source;
    {
        // The source is copied under the lock but called after its release, so a source that
        // itself calls SetWebSaltSource does not deadlock.
        std::lock_guard<std::mutex> Guard(SourceLock);
        Source = SaltSource;
    }
    uint8_t *p = reinterpret_cast<uint8_t *>(Salt.data());
    if (Source)
        Source(p, Salt.size());
    else
        SystemRandom(p, Salt.size());
    return Salt;
}

void PickWebKey(std::string_view Salt, std::string &Key)
{
    if (Salt.size() != WebSaltSize)
        return;
    Key.resize(WebKeySize);
    // The index is not checked, so each pick list entry must lie in 1 to 40; entry 1 reads
    // Salt[0].
    for (size_t i = 0; i < WebKeySize; ++i)
        Key[i] = Salt[static_cast<size_t>(BuildKeys::WebPickList[i] - 1)];
}

std::string WebParamEncode(std::string_view Text)
{
    const size_t n = Text.size();
    const std::string Salt = MakeWebSalt();
    std::string InnerKey;
    PickWebKey(Salt, InnerKey);
    std::string M(n, '\0');
    EncodeWithCipher(CipherClass<TEnc_Blowfish>, Text.data(), M.data(), n, InnerKey);
    // The salt must go in before the digest is taken, as the digest covers it too. A 3-byte text
    // grows to 43, then 71 bytes, and gives 142 digits.
    M += Salt;
    M += DigestText(M);
    EncodeWithCipher(CipherClass<TEnc_Twofish>, M.data(), M.data(), M.size(), BuildKeys::WebEncodeKey);
    return BufferToHex(M);
}

std::string WebParamDecode(std::string_view Code)
{
    try {
        if (Code.size() % 2 != 0)
            return {};
        const size_t L = Code.size() / 2;
        std::string M(L, '\0');
        for (size_t i = 0; i < L; ++i) {
            uint8_t hi, lo;
            if (!HexDigit(Code[2 * i], hi) || !HexDigit(Code[2 * i + 1], lo))
                return {};
            M[i] = static_cast<char>((hi << 4) | lo);
        }
        if (L <= kDigestTextSize)
            return {};
        DecodeWithCipher(CipherClass<TEnc_Twofish>, M.data(), M.data(), L, BuildKeys::WebDecodeKey);
        const std::string_view R(M.data(), L - kDigestTextSize);
        if (DigestText(R) != std::string_view(M).substr(L - kDigestTextSize))
            return {};
        // An empty text encodes to 68 bytes and leaves R at 40 here, so its result looks the same
        // as that of a refused code.
        if (R.size() <= WebSaltSize)
            return {};
        const size_t n = R.size() - WebSaltSize;
        std::string InnerKey;
        PickWebKey(R.substr(n), InnerKey);
        std::string Text(n, '\0');
        DecodeWithCipher(CipherClass<TEnc_Blowfish>, R.data(), Text.data(), n, InnerKey);
        return Text;
    } catch (...) {
        return {};
    }
}

vcl::WideString WebParamEncodeWide(std::u16string_view Text)
{
    return vcl::GbkToWide(WebParamEncode(vcl::WideToGbk(Text)));
}

vcl::WideString WebParamDecodeWide(std::u16string_view Code)
{
    return vcl::GbkToWide(WebParamDecode(vcl::WideToGbk(Code)));
}

} // namespace zu

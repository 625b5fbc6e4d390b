// MD5 and Blowfish: ours beside OpenSSL's, in the same run.
// Goals: MD5 of 8 KB blocks at most 1.15x OpenSSL's time; Blowfish ECB over
// 8 KB at most 1.5x.
#include <openssl/blowfish.h>
#include <openssl/md5.h>

#include <vector>

#include "BenchRatio.h"
#include "ZuCipher.h"

namespace {

// Gives the same bytes on every run, so both sides work on equal input: 7, 138, then 269 cut to
// 13. As 131 is odd, each 256 bytes hold every value once.
std::vector<uint8_t> Data(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(i * 131 + 7);
    return v;
}

const uint8_t kKey[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                          0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5, 0x96, 0x87};

void MD5_ours(benchmark::State &State)
{
    const auto In = Data(static_cast<size_t>(State.range(0)));
    for (auto _ : State) {
        // A fresh object per pass puts setup and final padding inside the timing, as OpenSSL's
        // one-shot MD5 call also does.
        zu::THash_MD5 Hash;
        Hash.Init();
        Hash.Calc(In.data(), In.size());
        Hash.Done();
        benchmark::DoNotOptimize(Hash.DigestKey()[0]);
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * State.range(0));
}

void MD5_ref(benchmark::State &State)
{
    const auto In = Data(static_cast<size_t>(State.range(0)));
    uint8_t Digest[MD5_DIGEST_LENGTH];
    for (auto _ : State) {
        MD5(In.data(), In.size(), Digest);
        benchmark::DoNotOptimize(Digest[0]);
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * State.range(0));
}

void BlowfishECB_ours(benchmark::State &State)
{
    auto Buf = Data(static_cast<size_t>(State.range(0)));
    zu::TEnc_Blowfish Cipher;
    Cipher.Mode = zu::TCipherMode::ECB;
    // The key schedule is built once outside the loop, here and in the other Blowfish runs, so
    // only encryption is timed.
    Cipher.Init(kKey, sizeof(kKey), nullptr);
    for (auto _ : State) {
        // Encrypts in place, so each pass takes the previous pass's output as its input; the
        // amount of work stays the same.
        Cipher.EncodeBuffer(Buf.data(), Buf.data(), Buf.size());
        benchmark::DoNotOptimize(Buf[0]);
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * State.range(0));
}

void BlowfishECB_ref(benchmark::State &State)
{
    auto Buf = Data(static_cast<size_t>(State.range(0)));
    BF_KEY Key;
    BF_set_key(&Key, sizeof(kKey), kKey);
    for (auto _ : State) {
        // OpenSSL's ECB call handles one 8-byte block, so 8192 bytes take 1024 calls. The bound
        // admits whole blocks only and would leave a shorter tail untouched.
        for (size_t i = 0; i + 8 <= Buf.size(); i += 8)
            BF_ecb_encrypt(Buf.data() + i, Buf.data() + i, &Key, BF_ENCRYPT);
        benchmark::DoNotOptimize(Buf[0]);
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * State.range(0));
}

// The chained mode all stored data uses, beside OpenSSL's CBC (same work
// per block: one XOR in, one block encryption).
void BlowfishChain_ours(benchmark::State &State)
{
    auto Buf = Data(static_cast<size_t>(State.range(0)));
    zu::TEnc_Blowfish Cipher;
    // Mode is left at the class's default here, unlike in the ECB run.
    Cipher.Init(kKey, sizeof(kKey), nullptr);
    for (auto _ : State) {
        Cipher.EncodeBuffer(Buf.data(), Buf.data(), Buf.size());
        benchmark::DoNotOptimize(Buf[0]);
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * State.range(0));
}

void BlowfishChain_ref(benchmark::State &State)
{
    auto Buf = Data(static_cast<size_t>(State.range(0)));
    BF_KEY Key;
    BF_set_key(&Key, sizeof(kKey), kKey);
    uint8_t Iv[8] = {};
    for (auto _ : State) {
        // OpenSSL writes the last cipher block back to Iv, so the chain runs on from one pass to
        // the next. It also writes whole blocks, so the buffer size must stay a multiple of 8.
        BF_cbc_encrypt(Buf.data(), Buf.data(), static_cast<long>(Buf.size()), &Key, Iv, BF_ENCRYPT);
        benchmark::DoNotOptimize(Buf[0]);
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * State.range(0));
}

} // namespace

// With MD5's padding the three sizes come to 1, 17 and 129 blocks of 64 bytes, so the smallest
// mostly shows the fixed cost per hash and the largest the block speed.
BENCHMARK(MD5_ours)->Name("MD5/ours")->Arg(16)->Arg(1024)->Arg(8192);
BENCHMARK(MD5_ref)->Name("MD5/ref")->Arg(16)->Arg(1024)->Arg(8192);
BENCHMARK(BlowfishECB_ours)->Name("BlowfishECB/ours")->Arg(8192);
BENCHMARK(BlowfishECB_ref)->Name("BlowfishECB/ref")->Arg(8192);
BENCHMARK(BlowfishChain_ours)->Name("BlowfishChain/ours")->Arg(8192);
BENCHMARK(BlowfishChain_ref)->Name("BlowfishChain/ref")->Arg(8192);

GH_BENCH_MAIN();

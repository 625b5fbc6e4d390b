// A 1 MB body from the loopback HTTP server through our client beside plain
// libcurl in the same run:
//   Fetch1MB/ours: web::HttpGetText (header checks, length rules, pieces);
//   Fetch1MB/ref: one curl_easy_perform into a string.
// Both open a new connection per fetch. Goal: our median at most 1.2 times
// plain libcurl's.
#include <curl/curl.h>

#include <memory>
#include <string>

#include "BenchRatio.h"
#include "HttpServer.h"
#include "web/WebHttp.h"

namespace {

constexpr size_t BodySize = 1 << 20;

kit::THttpServer &Server()
{
    static std::unique_ptr<kit::THttpServer> S = [] {
        auto s = std::make_unique<kit::THttpServer>();
        kit::THttpAnswer a;
        a.Body.assign(BodySize, 'x');
        a.ContentType = "application/octet-stream";
        s->Answer("/mb", a);
        return s;
    }();
    return *S;
}

void Fetch1MB_ours(benchmark::State &State)
{
    const std::string url = Server().Url("/mb");
    std::string data;
    for (auto _ : State) {
        if (web::HttpGetText(url, data) != web::THttpResult::Ok || data.size() != BodySize)
            State.SkipWithError("fetch failed");
        benchmark::DoNotOptimize(data.data());
    }
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * BodySize));
}

size_t Append(char *Data, size_t, size_t Count, void *Out)
{
    static_cast<std::string *>(Out)->append(Data, Count);
    return Count;
}

void Fetch1MB_ref(benchmark::State &State)
{
    const std::string url = Server().Url("/mb");
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::string data;
    for (auto _ : State) {
        data.clear();
        CURL *c = curl_easy_init();
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Append);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &data);
        if (curl_easy_perform(c) != CURLE_OK || data.size() != BodySize)
            State.SkipWithError("fetch failed");
        curl_easy_cleanup(c);
        benchmark::DoNotOptimize(data.data());
    }
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * BodySize));
}

} // namespace

BENCHMARK(Fetch1MB_ours)->Name("Fetch1MB/ours")->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(Fetch1MB_ref)->Name("Fetch1MB/ref")->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();

GH_BENCH_MAIN()

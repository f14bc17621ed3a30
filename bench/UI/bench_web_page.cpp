// A web view's layout and first draw of pages built to make the rich-text engine work hard, under
// the bounds the view applies to every page: tables nested 25 deep, 10,000 nested <div>s, and a
// flat page at the element cap. In process: each iteration loads the page from a local file, lays
// it out and draws the first screen into an image. The goal is about 100 ms a page.
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLRequest.h"
#include "Platform/UI/WebView.h"
#include "Platform/UI/Window.h"
#include "UIBenchMain.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace UI;

namespace {

std::string repeat(const std::string& s, std::size_t n)
{
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

std::string pageText(int which)
{
    switch (which) {
    case 0: return repeat("<table border=1><tr><td>", 25) + "innermost cell" + repeat("</td></tr></table>", 25);
    case 1: return repeat("<div>", 10000) + "innermost block" + repeat("</div>", 10000);
    default: {
        // <html> and <body> and the rest in paragraphs: the element cap exactly.
        std::string page = "<html><body>";
        for (std::size_t i = 2; i < WebView::limits().maxElements; ++i) page += "<p>Line " + std::to_string(i) + "</p>";
        return page + "</body></html>";
    }
    }
}

std::filesystem::path folder()
{
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("thrumbelt-bench-web-" + std::to_string(::getpid()));
    return path;
}

void BM_WebPageLayoutAndFirstDraw(benchmark::State& state)
{
    const int which = static_cast<int>(state.range(0));
    std::filesystem::create_directories(folder());
    const std::filesystem::path file = folder() / ("page" + std::to_string(which) + ".html");
    const std::string text = pageText(which);
    std::ofstream(file, std::ios::binary) << text;
    const auto request = Foundation::URLRequest(Foundation::URL::fileURL(file.string()));

    auto window = std::make_shared<Window>(Rect(0, 0, 390, 844));
    auto web = std::make_shared<WebView>(Rect(0, 0, 390, 844));
    window->addSubview(web);
    QImage target(390, 844, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        web->load(request);
        Foundation::MainLoop::instance().runUntilIdle();
        window->layoutIfNeeded();
        QPainter p(&target);
        window->paintInto(p, window->bounds());
        benchmark::DoNotOptimize(target.constBits());
    }
    if (web->state() != WebView::State::Loaded) state.SkipWithError("the page did not load");
    state.counters["page_bytes"] = static_cast<double>(text.size());
    state.SetLabel(which == 0 ? "25-level nested tables" : which == 1 ? "10,000 nested divs" : "flat page at the element cap");
}

double minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double maximum(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

BENCHMARK(BM_WebPageLayoutAndFirstDraw)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->Repetitions(7)
    ->ComputeStatistics("min", minimum)
    ->ComputeStatistics("max", maximum)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    const int result = runUIBenchmarks(argc, argv);
    std::error_code ec;
    std::filesystem::remove_all(folder(), ec);
    return result;
}

// Cost of baking one frame of an animated icon, against what the toolkit then spends on that
// frame (parse the baked text and render it at icon size), and constructor cost by CSS size.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "svg/tsvganim.h"

#ifdef TAVRIN_HAVE_QT
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <memory>
#endif

namespace {

// A typical ~1 KB loading spinner: eight fading bars turned by one rotation.
std::string smil_spinner() {
    std::string svg =
        R"~(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round">)~"
        "\n  <g>\n";
    const char* bars[] = {"M12 2v4", "M16.2 7.8l2.9-2.9", "M18 12h4", "M16.2 16.2l2.9 2.9",
                          "M12 18v4", "M4.9 19.1l2.9-2.9", "M2 12h4", "M4.9 4.9l2.9 2.9"};
    int i = 0;
    for (const char* d : bars) {
        // std::to_string prints six decimals, so the cut to three characters leaves one: bar 0
        // gets "1.0", bar 3 gets "0.7" and the last, bar 7, gets "0.3".
        svg += R"~(    <path d=")~" + std::string(d) + R"~(" opacity=")~" + std::to_string(1.0 - i * 0.1).substr(0, 3) +
               R"~(" stroke-linejoin="round"/>)~" "\n";
        ++i;
    }
    svg += R"~(    <animateTransform attributeName="transform" type="rotate" values="0 12 12;360 12 12" dur="1s" repeatCount="indefinite"/>)~"
           "\n  </g>\n"
           R"~(  <circle cx="12" cy="12" r="3" fill="currentColor"><animate attributeName="r" values="2;3;2" keyTimes="0;0.5;1" calcMode="spline" keySplines="0.4 0 0.2 1;0.4 0 0.2 1" dur="1s" repeatCount="indefinite"/></circle>)~"
           "\n</svg>\n";
    return svg;
}

// The same spinner with a CSS rotation added to its group. The animateTransform and the circle's
// animate stay in the text, so this document exercises both kinds of animation at once.
std::string css_spinner() {
    std::string svg = smil_spinner();
    const std::size_t at = svg.find("<g>");
    svg.insert(at, "<style>@keyframes spin{from{transform:rotate(0deg)}to{transform:rotate(360deg)}}"
                   ".spin{animation:spin 1s linear infinite}</style>\n  ");
    // The inserted stylesheet contains no "<g>", so this second search still lands on the group
    // tag.
    svg.replace(svg.find("<g>"), 3, "<g class=\"spin\">");
    return svg;
}

// A stylesheet of about `bytes` bytes, keyframes and rules like an exported animation, each
// rule animating one element.
std::string css_document(std::size_t bytes) {
    std::string css, body;
    // Only the stylesheet counts toward the limit, and it overshoots by less than one round; the
    // rects come on top, so the whole document is larger than the number asked for.
    for (int i = 0; css.size() < bytes; ++i) {
        const std::string n = std::to_string(i);
        css += "@keyframes k" + n + " { 0% { transform: translate(0px, 0px) rotate(0deg); opacity: 0 } 50% { opacity: 1 } "
               "100% { transform: translate(" + n + "px, 4px) rotate(90deg); opacity: 0 } }\n"
               ".c" + n + " { animation: k" + n + " 2s ease-in-out infinite; fill: #336699; stroke: none; }\n";
        body += "<rect class=\"c" + n + "\" width=\"2\" height=\"2\"/>";
    }
    return "<svg><style>" + css + "</style>" + body + "</svg>";
}

// About `bytes` bytes: half a parent's long transform list, half additive rotations under it.
std::string additive_document(std::size_t bytes) {
    // Both halves grow with the size: at 16 KB the parent holds 328 copies of the 25-byte
    // transform pair and 84 children. Reading the parent's list again for each child would make
    // the cost grow with the square of the input.
    std::string transform, children;
    while (transform.size() < bytes / 2) transform += "translate(1 2) rotate(3) ";
    const std::string child =
        R"~(<animateTransform attributeName="transform" type="rotate" values="0;360" dur="1s" additive="sum"/>)~";
    while (children.size() < bytes / 2) children += child;
    return "<svg><g transform=\"" + transform + "\">" + children + "</g></svg>";
}

// About `bytes` bytes: one motion rule whose long offset-path and many keyframe stops half
// the bytes hold, picking the many small elements of the other half.
std::string shared_rule_document(std::size_t bytes) {
    std::string path = "M0 0", stops;
    while (path.size() < bytes / 4) path += " L" + std::to_string(path.size() % 97) + " 5";
    // The percentages wrap after 99. A hundred stops take 2380 bytes and the quarter at 16 KB is
    // 4096, so the same percentages occur again within one keyframes rule.
    for (int i = 0; stops.size() < bytes / 4; ++i)
        stops += std::to_string(i % 100) + "%{offset-distance:" + std::to_string(i % 100) + "%}";
    // At 16 KB this gives 482 rects of 17 bytes. A copy of the 4 KB path for each of them would
    // take about 2 MB, which the peak counter would show.
    std::string body;
    while (body.size() < bytes / 2) body += R"~(<rect class="m"/>)~";
    return "<svg><style>@keyframes move{" + stops + "} .m{offset-path:path('" + path +
           "');animation:move 1s infinite}</style>" + body + "</svg>";
}

// Bytes allocated and not yet freed, and their high-water mark, for the memory counters.
std::atomic<std::int64_t> live_bytes{0}, peak_bytes{0};

// The animator is a temporary, so each timed iteration covers its destruction as well as its
// construction. The text is built once, outside the loop.
void BM_ConstructAdditive(benchmark::State& state) {
    const std::string svg = additive_document(static_cast<std::size_t>(state.range(0)) * 1024);
    for (auto _ : state) benchmark::DoNotOptimize(Tavrin::SvgAnimator(svg));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * svg.size()));
}
BENCHMARK(BM_ConstructAdditive)->Arg(16)->Arg(1024)->Unit(benchmark::kMillisecond);

// The peak of the scan alone is the reference: range(1) = 1 renames the style element, so
// the same text is scanned and no CSS is read.
void BM_ConstructSharedRule(benchmark::State& state) {
    std::string svg = shared_rule_document(static_cast<std::size_t>(state.range(0)) * 1024);
    // Both tags are seven bytes long, so the two variants have the same input size and their
    // per-byte figures compare directly.
    if (state.range(1)) svg.replace(svg.find("<style>"), 7, "<stylx>");
    double peak = 0;
    for (auto _ : state) {
        const std::int64_t before = live_bytes.load();
        // The mark only ever rises in operator new, so it has to be lowered to the current level
        // here; otherwise the peak of building the document or of an earlier iteration would be
        // reported.
        peak_bytes = before;
        {
            const Tavrin::SvgAnimator animator(svg);
            benchmark::DoNotOptimize(animator.animated());
        }
        // Read after the animator is gone, which is fine because freeing lowers live_bytes but not
        // the mark. The largest iteration is kept.
        peak = std::max(peak, static_cast<double>(peak_bytes.load() - before));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * svg.size()));
    state.counters["peak_per_input_byte"] = peak / static_cast<double>(svg.size());
}
BENCHMARK(BM_ConstructSharedRule)->ArgsProduct({{16, 256}, {0, 1}})->Unit(benchmark::kMillisecond);

// Construction stays outside the loop, so only baking is timed. The time moves on by 16 each
// iteration, so no bake repeats the argument of the one before.
void BM_BakeSharedRule(benchmark::State& state) {
    const Tavrin::SvgAnimator animator(shared_rule_document(static_cast<std::size_t>(state.range(0)) * 1024));
    double t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(animator.bake(t));
        t += 16;
    }
}
BENCHMARK(BM_BakeSharedRule)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

void BM_BakeSmilSpinner(benchmark::State& state) {
    const Tavrin::SvgAnimator animator(smil_spinner());
    double t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(animator.bake(t));
        t += 16;
    }
}
BENCHMARK(BM_BakeSmilSpinner);

void BM_BakeCssSpinner(benchmark::State& state) {
    const Tavrin::SvgAnimator animator(css_spinner());
    double t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(animator.bake(t));
        t += 16;
    }
}
BENCHMARK(BM_BakeCssSpinner);

void BM_ConstructSmilSpinner(benchmark::State& state) {
    const std::string svg = smil_spinner();
    for (auto _ : state) benchmark::DoNotOptimize(Tavrin::SvgAnimator(svg));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * svg.size()));
}
BENCHMARK(BM_ConstructSmilSpinner);

void BM_ConstructCss(benchmark::State& state) {
    const std::string svg = css_document(static_cast<std::size_t>(state.range(0)) * 1024);
    for (auto _ : state) benchmark::DoNotOptimize(Tavrin::SvgAnimator(svg));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * svg.size()));
    // The requested stylesheet size, whereas the bytes processed above count the whole document
    // with its rects.
    state.counters["css_kb"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ConstructCss)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

#ifdef TAVRIN_HAVE_QT
// What the icon widget does with each baked frame.
void toolkit_frame(const std::string& baked) {
    // fromRawData does not copy, so the baked string must stay alive and unchanged while the
    // renderer uses it; the callers hold it for the whole run.
    QSvgRenderer renderer(QByteArray::fromRawData(baked.data(), static_cast<int>(baked.size())));
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, and the painter blends onto what is there.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
}

void BM_ToolkitFrameSmilSpinner(benchmark::State& state) {
    // Baked once before the loop, so the timing holds only the toolkit's share. The result is kept
    // in its own string, since the animator dies at the end of this statement.
    const std::string baked = Tavrin::SvgAnimator(smil_spinner()).bake(250);
    for (auto _ : state) toolkit_frame(baked);
}
BENCHMARK(BM_ToolkitFrameSmilSpinner);

void BM_ToolkitFrameCssSpinner(benchmark::State& state) {
    const std::string baked = Tavrin::SvgAnimator(css_spinner()).bake(250);
    for (auto _ : state) toolkit_frame(baked);
}
BENCHMARK(BM_ToolkitFrameCssSpinner);
#endif

} // namespace

// Counts what the process holds, for the memory counters above.
void* operator new(std::size_t size) {
    // malloc(0) may return null, which the next line would take for a failed allocation.
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    // The usable size is counted, not the requested one, because operator delete can ask for the
    // same number again without a stored header. Array allocations arrive here too, through the
    // default operator new[].
    const std::int64_t now = live_bytes += static_cast<std::int64_t>(malloc_usable_size(p));
    // A failed exchange reloads peak with the current mark, so the loop ends once this thread has
    // raised it or another has set it at least as high.
    for (std::int64_t peak = peak_bytes.load(); now > peak && !peak_bytes.compare_exchange_weak(peak, now);) {
    }
    return p;
}

void operator delete(void* p) noexcept {
    if (!p) return;
    // The size must be read before the block is freed.
    live_bytes -= static_cast<std::int64_t>(malloc_usable_size(p));
    std::free(p);
}

// The size passed in is ignored: it may be smaller than the usable size that was added, and
// subtracting it would let live_bytes drift upwards.
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

int main(int argc, char** argv) {
#ifdef TAVRIN_HAVE_QT
    // Set before the application is constructed, since that is when the platform plugin is chosen.
    // A value from the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Constructed before the benchmark library reads the arguments, so that Qt takes its own
    // options out first and they are not reported as unrecognised.
    auto app = std::make_unique<QGuiApplication>(argc, argv);
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

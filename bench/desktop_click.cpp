// A click that toggles one check box on a tree of about 2k nodes built from the
// stock widget definitions (four lists of rows), measured from the event to the end
// of apply_patches in the desktop renderer, against a full first render of the same
// tree in the model; on the usual path and on the plain path (whole build and diff,
// nothing memoised). Prints medians of alternating rounds as ratios.
//
// bench_desktop_click [rounds, default 41]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>

#include "bench/bench_support.h"
#include "desktop/reconciler_p.h"
#include "model/tapp.h"
#include "model/tapp_p.h"

namespace {

using bench::seconds;
using bench::median;

namespace fs = std::filesystem;
using Tavrin::ListEntry;
using Tavrin::TApp;

constexpr int lists = 4;
constexpr int rows_per_list = 70;  // seven nodes a row: about 2k nodes

const char* const definitions = R"(App << Tavrin/Box:
    Layout.Direction: "Column"
    Body << Tavrin/Box:
        Layout.Direction: "Row"
)";

std::string list_definition(int l)
{
    return std::string("        List ") + static_cast<char>('A' + l) + R"( << Tavrin/Box:
            Bind: "List:l)" + std::to_string(l) + R"("
            Row << Tavrin/Box:
                Layout.
                    Direction: "Row"
                    Spacing: 8
                Title << Tavrin/Text:
                    Bind: "Field:title"
                Done << Tavrin/Check Box:
                    Text: "done"
                Open << Tavrin/Button:
                    Text: "Open"
)";
}

fs::path write_definitions()
{
    const fs::path dir = fs::temp_directory_path() / ("tavrin_bench_click_" + std::to_string(::getpid()));
    fs::create_directories(dir / "styles");
    std::ofstream out(dir / "styles" / "app.wdr");
    out << definitions;
    for (int l = 0; l < lists; ++l)
        out << list_definition(l);
    return dir;
}

std::unique_ptr<TApp> make_app(const fs::path& app_styles, bool plain)
{
    auto app = std::make_unique<TApp>();
    const std::string root = TAVRIN_SOURCE_DIR;
    if (!app->init(root + "/themes", root + "/styles", "", {app_styles.string()}))
        return nullptr;
    app->root_layer = "App";
    app->app_states.insert("Desktop");
    for (int l = 0; l < lists; ++l) {
        std::vector<ListEntry> entries;
        for (int r = 0; r < rows_per_list; ++r)
            entries.push_back({"row " + std::to_string(r), {{"title", "Row " + std::to_string(r)}}});
        app->set_list("l" + std::to_string(l), std::move(entries));
    }
    Tavrin::detail::set_plain_rendering(*app, plain);
    return app;
}

std::size_t count_nodes(const Tavrin::RenderNode& node)
{
    std::size_t count = 1;
    for (const auto& child : node.children)
        count += count_nodes(child);
    return count;
}

// One app with its view: the click toggles the check box of one row.
struct Clicked {
    std::unique_ptr<TApp> app;
    std::unique_ptr<Tavrin::detail::DesktopView> view;

    Clicked(const fs::path& styles, bool plain) : app(make_app(styles, plain))
    {
        if (!app)
            return;
        view = std::make_unique<Tavrin::detail::DesktopView>(*app);
        view->render_now();
        QCoreApplication::processEvents();
    }

    ~Clicked()
    {
        if (view)
            delete view->root;
    }

    // The event loop runs between two clicks, as it does for a user, but not in the timing.
    double click()
    {
        const double time = seconds([&] { view->on_event("App/Body/List C/row 35/Done", "click"); });
        QCoreApplication::processEvents();
        return time;
    }
};

// A full first render of the tree in the model: no previous tree and nothing memoised.
double first_render(TApp& app)
{
    app.previous_tree.reset();
    Tavrin::detail::forget_render_facts(app);
    return seconds([&] { app.render_patches(); });
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    const int rounds = std::max(3, argc > 1 ? std::atoi(argv[1]) : 41) | 1;
    const fs::path dir = write_definitions();

    auto reference = make_app(dir / "styles", false);
    auto plain_reference = make_app(dir / "styles", true);
    Clicked fast(dir / "styles", false);
    Clicked plain(dir / "styles", true);
    if (!reference || !fast.view || !plain.view) {
        std::fprintf(stderr, "the definitions did not load\n");
        return 1;
    }
    if (argc > 2) {
        // For a profiler: clicks only, or creating the widgets of the whole tree.
        const bool widgets = std::string(argv[2]) == "widgets";
        for (int r = 0; r < rounds; ++r) {
            if (!widgets) {
                fast.click();
                continue;
            }
            Tavrin::detail::DesktopView view(*reference);
            reference->previous_tree.reset();
            view.render_now();
            delete view.root;
            QCoreApplication::processEvents();
        }
        fs::remove_all(dir);
        return 0;
    }
    std::vector<double> first, plain_first, fast_click, plain_click, first_with_widgets, model_click, patch_count;
    for (int r = 0; r < rounds; ++r) {
        first.push_back(first_render(*reference));
        fast_click.push_back(fast.click());
        plain_first.push_back(first_render(*plain_reference));
        plain_click.push_back(plain.click());
        // The model's part of the click alone, on the reference app (it has no view).
        model_click.push_back(seconds([&] {
            reference->dispatch("App/Body/List C/row 35/Done", "click");
            patch_count.push_back(static_cast<double>(reference->render_patches().size()));
        }));
        if (r < 5) {
            auto app = make_app(dir / "styles", false);
            first_with_widgets.push_back(seconds([&] {
                Tavrin::detail::DesktopView view(*app);
                view.render_now();
                delete view.root;
            }));
        }
    }
    fs::remove_all(dir);
    const std::size_t nodes = count_nodes(*fast.app->previous_tree);
    if (nodes < 1000) {
        std::fprintf(stderr, "the tree has only %zu nodes\n", nodes);
        return 1;
    }
    const double f = median(first);
    std::printf("click on %zu nodes, to the end of apply_patches\n", nodes);
    std::printf("    first render (model)      %8.3f ms   (plain %8.3f ms)\n", f * 1e3, median(plain_first) * 1e3);
    std::printf("    first render with widgets %8.3f ms\n", median(first_with_widgets) * 1e3);
    std::printf("    click                     %8.3f ms   (plain %8.3f ms)\n", median(fast_click) * 1e3,
                median(plain_click) * 1e3);
    std::printf("    of which the model        %8.3f ms   (%g patches)\n", median(model_click) * 1e3, median(patch_count));
    std::printf("    click / first render      %8.3f x    (plain %8.3f x)\n", median(fast_click) / f,
                median(plain_click) / median(plain_first));
    return 0;
}

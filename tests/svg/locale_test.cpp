/*
 * Bakes one SVG while the process runs under a German locale, so a number read or printed with the
 * locale's decimal comma would change the expected text. CommaLocale switches the locale for the
 * scope of the test and restores it on every exit, including the skip.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <locale>
#include <string>

#include "svg/tsvganim.h"

namespace {

// Switches the C and C++ locales the way the toolkit does, and back.
class CommaLocale {
public:
    CommaLocale() {
        // setlocale with a null name only queries. The result is copied because a later setlocale
        // call may overwrite that buffer.
        if (const char* current = std::setlocale(LC_ALL, nullptr)) saved_ = current;
        active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        if (active_) {
            try {
                saved_global_ = std::locale::global(std::locale("de_DE.UTF-8"));
            } catch (...) {
            }
        }
    }
    ~CommaLocale() {
        // Setting a named C++ global locale also sets the C locale, so the saved C name is
        // restored last.
        std::locale::global(saved_global_);
        std::setlocale(LC_ALL, saved_.c_str());
    }
    bool active() const { return active_; }

private:
    std::string saved_ = "C";
    std::locale saved_global_ = std::locale::classic();
    bool active_ = false;
};

} // namespace

TEST(SvgLocale, ReadsAndWritesPointDecimalsUnderACommaLocale) {
    const std::string svg =
        R"~(<svg><rect opacity="1"><animate attributeName="opacity" values="0.25;0.75" dur="1.5s"/>)~"
        R"~(<animateTransform type="rotate" values="0 12.5 12.5;90 12.5 12.5" dur="1.5s"/></rect></svg>)~";
    CommaLocale locale;
    if (!locale.active()) GTEST_SKIP() << "de_DE.UTF-8 is not available";
    char probe[16];
    // Proves that printf really writes a comma here; otherwise the checks below would pass without
    // testing anything.
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    ASSERT_EQ(std::string(probe), "0,5");

    Tavrin::SvgAnimator animator(svg);
    EXPECT_EQ(animator.duration_ms(), 1500);
    // Half of 1500 ms gives 45 degrees about (12.5, 12.5), so the last number is 12.5 - 2 * 12.5 *
    // 0.707107 = -5.17767.
    EXPECT_EQ(animator.bake(750),
              R"~(<svg><rect transform="matrix(0.707107,0.707107,-0.707107,0.707107,12.5,-5.17767)" opacity="0.5"></rect></svg>)~");
}

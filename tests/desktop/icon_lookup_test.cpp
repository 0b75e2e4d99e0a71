/*
 * Writes small files into two asset directories and checks which of them the icon and media
 * lookups pick. The directories are searched in order and the first usable file wins; a miss gives
 * an empty string, not an error. Icon text is looked up by bare name with .svg added, whereas file
 * paths and media sources use the name as given. The directory lists are shared settings that a
 * test can replace halfway through.
 */
#include "desktop/icon_widget_p.h"
#include "desktop/reconciler.h"
#include "media_test_support.h"

namespace {

using media_test::AssetDirs;
using media_test::write_file;
using Tavrin::detail::read_icon_file;
using Tavrin::detail::read_media_path;

using IconLookup = AssetDirs;

TEST_F(IconLookup, FirstDirectoryHoldingTheIconWins)
{
    write_file(in_first("star.svg"), "<svg id=\"first\"/>");
    write_file(in_second("star.svg"), "<svg id=\"second\"/>");
    write_file(in_second("moon.svg"), "<svg id=\"moon\"/>");
    EXPECT_EQ(Tavrin::icon_svg_text("star"), "<svg id=\"first\"/>");
    EXPECT_EQ(Tavrin::icon_svg_text("moon"), "<svg id=\"moon\"/>");
    EXPECT_EQ(Tavrin::icon_svg_text("sun"), "");
}

// Existing is not enough: the search must go on to the second directory when the first match can't
// be opened.
TEST_F(IconLookup, FileThatDoesNotOpenIsSkipped)
{
    // A directory named like the icon exists but cannot be read as a file.
    ASSERT_TRUE(QDir().mkpath(in_first("star.svg")));
    write_file(in_second("star.svg"), "<svg id=\"second\"/>");
    EXPECT_EQ(read_icon_file("star"), "<svg id=\"second\"/>");
}

TEST_F(IconLookup, TextIsDecodedFromUtf8)
{
    // The literal is split before the "e" because a hex escape takes every hex digit that follows,
    // and \x9fe would be one oversized character.
    write_file(in_first("label.svg"), "<svg><title>Gr\xc3\xbc\xc3\x9f" "e</title></svg>");
    EXPECT_EQ(read_icon_file("label"), QString::fromUtf8("<svg><title>Grüße</title></svg>"));
    EXPECT_EQ(Tavrin::icon_svg_text("label"), "<svg><title>Gr\xc3\xbc\xc3\x9f" "e</title></svg>");
}

// The new list replaces the old one, so a file in the dropped first directory is no longer found.
// An empty list finds nothing.
TEST_F(IconLookup, SettingTheDirectoriesReplacesTheList)
{
    write_file(in_first("star.svg"), "<svg/>");
    Tavrin::set_icon_dirs({second.path().toStdString()});
    EXPECT_EQ(Tavrin::icon_svg_text("star"), "");
    Tavrin::set_icon_dirs({});
    EXPECT_EQ(Tavrin::icon_svg_text("star"), "");
}

// No .svg is added here, so "logo.png.svg" in the first directory doesn't match and the search
// moves on to the second.
TEST_F(IconLookup, FilePathUsesTheNameAsGiven)
{
    write_file(in_first("logo.png.svg"), "<svg/>");
    write_file(in_second("logo.png"), "png");
    EXPECT_EQ(Tavrin::icon_file_path("logo.png"), in_second("logo.png").toStdString());
    EXPECT_EQ(Tavrin::icon_file_path("logo"), "");
}

TEST_F(IconLookup, FilePathTakesTheFirstExistingFile)
{
    write_file(in_first("app.png"), "1");
    write_file(in_second("app.png"), "2");
    EXPECT_EQ(Tavrin::icon_file_path("app.png"), in_first("app.png").toStdString());
}

using MediaLookup = AssetDirs;

TEST_F(MediaLookup, RelativeSourceSearchesTheDirectoriesInOrder)
{
    write_file(in_second("clips/intro.mp4"), "x");
    EXPECT_EQ(read_media_path("clips/intro.mp4"), in_second("clips/intro.mp4"));
    // The same source now resolves to the first directory, so an earlier answer must not be
    // remembered.
    write_file(in_first("clips/intro.mp4"), "x");
    EXPECT_EQ(read_media_path("clips/intro.mp4"), in_first("clips/intro.mp4"));
    EXPECT_EQ(read_media_path("clips/outro.mp4"), "");
}

// An absolute path comes back unchanged if the file exists. The directory list can't rescue a
// missing one.
TEST_F(MediaLookup, AbsoluteSourceMustExist)
{
    write_file(in_second("photo.png"), "x");
    const QString absolute = in_second("photo.png");
    EXPECT_EQ(read_media_path(absolute), absolute);
    EXPECT_EQ(read_media_path(in_second("missing.png")), "");
}

TEST_F(MediaLookup, EmptySourceAndNoDirectories)
{
    EXPECT_EQ(read_media_path(""), "");
    write_file(in_first("photo.png"), "x");
    Tavrin::set_media_dirs({});
    EXPECT_EQ(read_media_path("photo.png"), "");
}

}  // namespace

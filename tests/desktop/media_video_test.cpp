/*
 * Checks a video widget's source lookup, playback control and painting, mostly by reading its
 * fields after calls such as setSource, setStyle and play. Setting a style or source alone makes
 * no player; one is made by play, by setSource on a widget already marked active, or by a press
 * when controls are on. Tests that need a real player use a fixture that skips where the back end
 * cannot make one, and one test runs just in that opposite case. The clip holds plain text, so
 * frames are filled in by hand and the end of playback is reported by calling on_media_status
 * directly.
 */
#include <QAudioOutput>
#include <QMouseEvent>

#include "desktop/media_backend.h"
#include "desktop/media_widgets_p.h"
#include "media_test_support.h"

namespace {

using media_test::AssetDirs;
using media_test::is_clear;
using media_test::is_red;
using media_test::paint;
using media_test::wait_until;
using media_test::write_file;
using Tavrin::ResolvedStyle;
using Tavrin::detail::VideoWidget;

class VideoTest : public AssetDirs {
protected:
    void SetUp() override
    {
        AssetDirs::SetUp();
        // The clip exists in the second directory alone, so finding it proves that the lookup goes
        // on past the first one.
        write_file(in_second("clip.mp4"), "not really a video");
    }
};

// Tests that make a player need a media back end that can make one.
class VideoPlayTest : public VideoTest {
protected:
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running, so the tests below may rely on a
        // player being possible.
        if (!Tavrin::media_backend_status().available)
            GTEST_SKIP() << "video unavailable: " << Tavrin::media_backend_status().reason;
        VideoTest::SetUp();
    }
};

TEST_F(VideoTest, SourceResolvesToAnAddress)
{
    VideoWidget video;
    video.setSource("clip.mp4");
    EXPECT_EQ(video.url, QUrl::fromLocalFile(in_second("clip.mp4")));
    video.setSource("missing.mp4");
    EXPECT_TRUE(video.url.isEmpty());
    video.setSource("https://example.invalid/v.mp4");
    EXPECT_EQ(video.url, QUrl("https://example.invalid/v.mp4"));
    video.setSource("HTTPS://example.invalid/v.mp4");
    EXPECT_TRUE(video.url.isEmpty()) << "the scheme test is case-sensitive";
}

TEST_F(VideoTest, SameSourceKeepsTheFrame)
{
    VideoWidget video;
    video.setSource("clip.mp4");
    // A frame and flag set by hand stand in for a video that has already played, which shows what
    // setSource keeps or clears without needing a player.
    video.frame = QImage(4, 4, QImage::Format_ARGB32);
    video.source_set = true;
    video.setSource("clip.mp4");
    EXPECT_FALSE(video.frame.isNull());
    EXPECT_TRUE(video.source_set);
    video.setSource("other.mp4");
    EXPECT_TRUE(video.frame.isNull());
    EXPECT_FALSE(video.source_set);
}

TEST_F(VideoTest, StyleSetsTheFlagsButStartsNothing)
{
    VideoWidget video;
    ResolvedStyle style;
    style.autoplay = true;
    style.loop = true;
    style.controls = true;
    video.setStyle(style);
    video.setSource("clip.mp4");
    EXPECT_TRUE(video.autoplay && video.loop && video.controls);
    EXPECT_EQ(video.player, nullptr);
}

TEST_F(VideoTest, PlayWithoutAddressCreatesNoPlayer)
{
    VideoWidget video;
    video.setSource("missing.mp4");
    video.play();
    EXPECT_EQ(video.player, nullptr);
}

TEST_F(VideoPlayTest, PlayCreatesThePlayerOnceAndHandsItTheAddress)
{
    VideoWidget video;
    ResolvedStyle style;
    style.muted = true;
    video.setStyle(style);
    video.setSource("clip.mp4");
    video.play();
    ASSERT_NE(video.player, nullptr);
    ASSERT_NE(video.audio, nullptr);
    // The widget is the player's Qt parent, so the player is deleted along with it.
    EXPECT_EQ(video.player->parent(), &video);
    EXPECT_TRUE(video.source_set);
    EXPECT_EQ(video.player->source(), video.url);
    EXPECT_TRUE(video.audio->isMuted());
    QMediaPlayer* const player = video.player;
    video.play();
    EXPECT_EQ(video.player, player);

    style.muted = false;
    video.setStyle(style);
    EXPECT_FALSE(video.audio->isMuted());
}

TEST_F(VideoPlayTest, ActiveVideoPlaysTheNewSource)
{
    VideoWidget video;
    // With active set first, setSource starts playback by itself; there is no call to play here.
    video.active = true;
    video.setSource("clip.mp4");
    ASSERT_NE(video.player, nullptr);
    EXPECT_EQ(video.player->source(), QUrl::fromLocalFile(in_second("clip.mp4")));
}

TEST_F(VideoPlayTest, OnlyAnActiveLoopingVideoRestartsAtItsEnd)
{
    VideoWidget video;
    ResolvedStyle style;
    style.loop = true;
    video.setStyle(style);
    video.setSource("clip.mp4");
    video.play();
    ASSERT_NE(video.player, nullptr);
    int source_changes = 0;
    QObject::connect(video.player, &QMediaPlayer::sourceChanged, [&] { ++source_changes; });

    video.on_media_status(QMediaPlayer::EndOfMedia);
    // A restart is queued rather than run at once, so events must be processed before a count of 0
    // can prove that none was requested.
    QCoreApplication::processEvents();
    EXPECT_EQ(source_changes, 0) << "not the chosen video";

    video.active = true;
    video.on_media_status(QMediaPlayer::LoadedMedia);
    video.on_media_status(QMediaPlayer::EndOfMedia);
    EXPECT_EQ(source_changes, 0) << "the restart is queued";
    // sourceChanged fires just when the address differs from the current one. A restart that ends
    // on the same address therefore counts two changes: away from it and back again.
    ASSERT_TRUE(wait_until([&] { return source_changes == 2; }));
    EXPECT_EQ(video.player->source(), video.url);
    EXPECT_TRUE(video.source_set);

    style.loop = false;
    video.setStyle(style);
    // The widget is still active here, so the missing loop flag alone must prevent the restart;
    // the count stays at 2 from the earlier one.
    video.on_media_status(QMediaPlayer::EndOfMedia);
    QCoreApplication::processEvents();
    EXPECT_EQ(source_changes, 2);
}

// Where the back end cannot make a player (the suite runs so once, with no GStreamer
// plugins), playing, looping and pressing make none and the widget stays empty.
TEST_F(VideoTest, WithoutAMediaBackendNoPlayerIsMade)
{
    if (Tavrin::media_backend_status().available)
        GTEST_SKIP() << "the media back end works here";
    EXPECT_FALSE(Tavrin::media_backend_status().reason.empty());
    VideoWidget video;
    ResolvedStyle style;
    style.loop = true;
    style.controls = true;
    video.setStyle(style);
    // Marking the widget active before setting the source makes setSource try to play too, ahead
    // of the explicit play and the looping restart below.
    video.active = true;
    video.setSource("clip.mp4");
    video.play();
    video.on_media_status(QMediaPlayer::EndOfMedia);
    QCoreApplication::processEvents();
    EXPECT_EQ(video.player, nullptr);
    EXPECT_EQ(video.sink, nullptr);
    EXPECT_EQ(video.audio, nullptr);
    EXPECT_TRUE(video.frame.isNull());
}

// Counts the presses that reach it.
class PressCounter : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        ++presses;
        // Accepting the event ends its way up the parent chain, so one press is counted once.
        event->accept();
    }
};

void press(QWidget& widget)
{
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(2, 2), widget.mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // Delivery through QApplication matters: it passes a press the widget ignores on to its
    // parent, which a direct call of the handler would not do.
    QApplication::sendEvent(&widget, &event);
}

TEST_F(VideoTest, PressWithoutControlsReachesTheParent)
{
    PressCounter parent;
    // The parent lives on the stack and deletes this child when the test ends, so the test must
    // not delete it.
    auto* video = new VideoWidget(&parent);
    video->resize(10, 10);
    video->setSource("clip.mp4");
    press(*video);
    EXPECT_EQ(parent.presses, 1);
    EXPECT_EQ(video->player, nullptr);
}

TEST_F(VideoPlayTest, PressWithControlsTogglesPlayback)
{
    PressCounter parent;
    auto* video = new VideoWidget(&parent);
    video->resize(10, 10);
    ResolvedStyle style;
    style.controls = true;
    video->setStyle(style);
    video->setSource("clip.mp4");
    press(*video);
    EXPECT_EQ(parent.presses, 0);
    ASSERT_NE(video->player, nullptr);
    EXPECT_TRUE(video->source_set);
    EXPECT_FALSE(video->active) << "a press does not change the view's choice";
}

TEST_F(VideoTest, FrameFitsInsideOnlyForContain)
{
    VideoWidget video;
    video.resize(40, 20);
    video.frame = QImage(10, 10, QImage::Format_ARGB32);
    video.frame.fill(Qt::red);
    ResolvedStyle style;
    style.fit = "Contain";
    video.setStyle(style);
    // The smaller of the scales 40 / 10 and 20 / 10 applies, so the frame becomes 20 x 20 and is
    // centred at x = (40 - 20) / 2 = 10.
    EXPECT_EQ(video.frame_dst(QSize(10, 10)), QRect(10, 0, 20, 20));
    QImage shot = paint(video);
    // x 5 lies in the empty band left of the frame, which spans x 10 to 30.
    EXPECT_TRUE(is_clear(shot, 5, 10));
    EXPECT_TRUE(is_red(shot, 20, 10));
    for (const char* cover : {"Aspect", ""}) {
        style.fit = cover;
        video.setStyle(style);
        // Here the larger scale, 4, applies: the frame becomes 40 x 40 and starts at y = (20 - 40)
        // / 2 = -10, so its top and bottom are cut off and no band stays empty.
        EXPECT_EQ(video.frame_dst(QSize(10, 10)), QRect(0, -10, 40, 40)) << cover;
        shot = paint(video);
        EXPECT_TRUE(is_red(shot, 1, 1)) << cover;
    }
}

}  // namespace

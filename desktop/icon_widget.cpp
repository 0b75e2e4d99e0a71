/*
 * Finds icon and media files in process-wide directory lists, recolours SVG text, and draws icons
 * that may be animated. An icon's text is read once by load_icon and kept unchanged; render_frame
 * bakes the current animation state into it if needed, recolours the result and loads it into the
 * renderer, from which paintEvent draws. The directory lists must be set before an icon is loaded,
 * since a later change does not reload it. Construction loads without rendering, so a still icon
 * shows nothing until render_frame has run, and a new colour also needs that call.
 */
#include "desktop/icon_widget_p.h"

#include <set>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>

#include "desktop/box_widgets_p.h"
#include "desktop/reconciler.h"

namespace Tavrin {

namespace {

// The order of each list is the search order: the first directory with a match wins.
QStringList g_icon_dirs;
QStringList g_media_dirs;

QStringList to_qt_list(const std::vector<std::string>& dirs)
{
    QStringList list;
    list.reserve(static_cast<qsizetype>(dirs.size()));
    for (const std::string& dir : dirs)
        list.append(QString::fromStdString(dir));
    return list;
}

}  // namespace

void set_icon_dirs(const std::vector<std::string>& dirs)
{
    g_icon_dirs = to_qt_list(dirs);
}

void set_media_dirs(const std::vector<std::string>& dirs)
{
    g_media_dirs = to_qt_list(dirs);
}

std::string icon_svg_text(const std::string& name)
{
    return detail::read_icon_file(QString::fromStdString(name)).toStdString();
}

// Takes the file name with its extension, unlike icon_svg_text, which has ".svg" appended to the
// name. Returns an empty string if no directory has it.
std::string icon_file_path(const std::string& name)
{
    const QString file = QString::fromStdString(name);
    const QStringList dirs = g_icon_dirs;
    for (const QString& dir : dirs) {
        const QString path = dir + QLatin1Char('/') + file;
        if (QFileInfo::exists(path))
            return path.toStdString();
    }
    return {};
}

namespace detail {

QString read_icon_file(const QString& name)
{
    const QStringList dirs = g_icon_dirs;
    for (const QString& dir : dirs) {
        QFile file(dir + QLatin1Char('/') + name + QStringLiteral(".svg"));
        // A file that cannot be opened is passed over for the next directory, but an empty one
        // that opens ends the search with empty text.
        if (file.open(QIODevice::ReadOnly))
            return QString::fromUtf8(file.readAll());
    }
    return {};
}

QString read_media_path(const QString& source)
{
    if (source.isEmpty())
        return {};
    // A relative source is sought in the media directories alone; an absolute one is only checked
    // for existence. Both return an empty string when nothing is found.
    if (QDir::isRelativePath(source)) {
        const QStringList dirs = g_media_dirs;
        for (const QString& dir : dirs) {
            const QString path = dir + QLatin1Char('/') + source;
            if (QFileInfo::exists(path))
                return path;
        }
        return {};
    }
    return QFileInfo::exists(source) ? source : QString();
}

namespace {

// The recolouring patterns, compiled once per process.
struct RecolorPatterns {
    // Matches comments such as <!-- exclude="ring dot" -->, which name ids that keep their
    // colours.
    QRegularExpression exclude{QStringLiteral(R"re(<!--\s*exclude\s*=\s*"([^"]+)"\s*-->)re")};
    QRegularExpression element{QStringLiteral(R"re(<(path|circle|rect|ellipse)\b[^>]*>)re")};
    QRegularExpression id{QStringLiteral(R"re(id\s*=\s*"([^"]*)")re")};
    QRegularExpression fill{QStringLiteral(R"re(fill\s*=\s*"([^"]*)")re")};
    // Accepts both the attribute form fill="url(#g)" and the style form fill:url(#g), capturing
    // "g".
    QRegularExpression gradient_ref{QStringLiteral(R"re(fill\s*[:=]\s*"?\s*url\(\s*#([^)\s]+))re")};
    // The lazy body ends at the first closing tag, so neighbouring gradients are not merged, and
    // the dot must match line breaks because stops usually stand on their own lines.
    QRegularExpression gradient{
        QStringLiteral(R"re(<(?:linear|radial)Gradient\b[^>]*\bid\s*=\s*"([^"]*)"[^>]*>.*?</(?:linear|radial)Gradient>)re"),
        QRegularExpression::DotMatchesEverythingOption};
    // The groups around the colour in the two stop patterns hold the text that is written back
    // unchanged.
    QRegularExpression css_stop{QStringLiteral(R"re((stop-color\s*:\s*)([^;"']+))re")};
    QRegularExpression attr_stop{QStringLiteral(R"re((stop-color\s*=\s*")([^"]*)("))re")};
};

const RecolorPatterns& patterns()
{
    static const RecolorPatterns compiled;
    return compiled;
}

// Ids from several exclude comments are merged into one set. "ring dot" gives two entries, split
// at spaces.
std::set<QString> excluded_ids(const QString& svg)
{
    std::set<QString> ids;
    auto it = patterns().exclude.globalMatch(svg);
    while (it.hasNext()) {
        const QStringList parts = it.next().captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        ids.insert(parts.begin(), parts.end());
    }
    return ids;
}

// One element start tag recoloured; a gradient fill is only noted in `gradients`.
QString recolor_tag(const QString& tag, const QString& color, const std::set<QString>& excluded,
                    std::set<QString>& gradients)
{
    const RecolorPatterns& re = patterns();
    const QRegularExpressionMatch id = re.id.match(tag);
    // Only shapes with a non-empty id take the new colour, so a shape without one keeps its own.
    if (!id.hasMatch() || id.captured(1).isEmpty() || excluded.count(id.captured(1)))
        return tag;
    // This test must precede the plain fill, whose pattern also matches fill="url(#g)" and would
    // replace the gradient with a flat colour.
    const QRegularExpressionMatch ref = re.gradient_ref.match(tag);
    if (ref.hasMatch()) {
        gradients.insert(ref.captured(1));
        return tag;
    }
    const QRegularExpressionMatch fill = re.fill.match(tag);
    // A fill of "none" stays, otherwise shapes drawn only as outlines would become solid.
    if (!fill.hasMatch() || fill.captured(1) == QLatin1String("none") || color.isEmpty())
        return tag;
    QString out = tag;
    out.replace(fill.capturedStart(), fill.capturedLength(), QStringLiteral("fill=\"") + color + QLatin1Char('"'));
    return out;
}

// Gives each stop the same colour, in two passes: first the style form, then the attribute form on
// the first pass's output. Separate stop-opacity values are left alone, so a fade to transparent
// survives.
QString recolor_stops(const QString& gradient, const QString& color)
{
    const RecolorPatterns& re = patterns();
    QString out;
    qsizetype pos = 0;
    auto css = re.css_stop.globalMatch(gradient);
    while (css.hasNext()) {
        const QRegularExpressionMatch m = css.next();
        out += QStringView(gradient).mid(pos, m.capturedStart() - pos);
        out += m.captured(1) + color;
        pos = m.capturedEnd();
    }
    out += QStringView(gradient).mid(pos);

    QString result;
    pos = 0;
    auto attr = re.attr_stop.globalMatch(out);
    while (attr.hasNext()) {
        const QRegularExpressionMatch m = attr.next();
        result += QStringView(out).mid(pos, m.capturedStart() - pos);
        result += m.captured(1) + color + m.captured(3);
        pos = m.capturedEnd();
    }
    result += QStringView(out).mid(pos);
    return result;
}

QString recolor_gradient_stops(const QString& svg, const QString& color, const std::set<QString>& gradients)
{
    QString out;
    qsizetype pos = 0;
    auto it = patterns().gradient.globalMatch(svg);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Skipping leaves pos where it is, so this gradient is copied unchanged with the next
        // piece of text.
        if (!gradients.count(m.captured(1)))
            continue;
        out += QStringView(svg).mid(pos, m.capturedStart() - pos);
        out += recolor_stops(m.captured(0), color);
        pos = m.capturedEnd();
    }
    out += QStringView(svg).mid(pos);
    return out;
}

}  // namespace

QByteArray recolor_svg(const QString& svg, const std::string& color_text)
{
    if (color_text.empty())
        return svg.toUtf8();
    const QString color = QString::fromStdString(color_text);
    const std::set<QString> excluded = excluded_ids(svg);
    std::set<QString> gradients;
    QString out;
    qsizetype pos = 0;
    auto it = patterns().element.globalMatch(svg);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(svg).mid(pos, m.capturedStart() - pos);
        out += recolor_tag(m.captured(0), color, excluded, gradients);
        pos = m.capturedEnd();
    }
    out += QStringView(svg).mid(pos);
    // Gradients are often defined before the shapes that use them, so their stops wait until all
    // shapes have been scanned. The second scan works on the new text, where offsets have shifted.
    if (!gradients.empty())
        out = recolor_gradient_stops(out, color, gradients);
    return out.toUtf8();
}

// Centres the scaled size in the area. For 100 by 50 in 40 by 40, contain gives 40 by 20 at (0,
// 10), while covering gives 80 by 40 at (-20, 0), overflowing both sides.
QRect fit_rect(QSize natural, QSize area, bool contain)
{
    const QSize scaled = natural.scaled(area, contain ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
    const int x = (area.width() - 1) / 2 - (scaled.width() - 1) / 2;
    const int y = (area.height() - 1) / 2 - (scaled.height() - 1) / 2;
    return QRect(QPoint(x, y), scaled);
}

void fix_width(QWidget* widget, double length, bool rounded)
{
    if (length > 0) {
        widget->setFixedWidth(toolkit_int(rounded ? length + 0.5 : length));
    } else {
        // A fixed width sets both limits, so both must be reset to make the widget flexible again.
        widget->setMinimumWidth(0);
        widget->setMaximumWidth(max_widget_size);
    }
}

void fix_height(QWidget* widget, double length, bool rounded)
{
    if (length > 0) {
        widget->setFixedHeight(toolkit_int(rounded ? length + 0.5 : length));
    } else {
        widget->setMinimumHeight(0);
        widget->setMaximumHeight(max_widget_size);
    }
}

// Fills in only one missing length. A natural size of 48 by 24 has aspect 2, so width 100 gives
// height 50 and height 30 gives width 60. If both or neither are given, or the natural size is
// empty, nothing changes.
void complete_by_aspect(QSize natural, double& width, double& height)
{
    if (natural.width() <= 0 || natural.height() <= 0)
        return;
    const double aspect = static_cast<double>(natural.width()) / natural.height();
    if (width > 0 && height <= 0)
        height = width / aspect;
    else if (height > 0 && width <= 0)
        width = aspect * height;
}

IconWidget::IconWidget(const std::string& icon_name, QWidget* parent) : QWidget(parent), name(icon_name)
{
    // Mouse events pass through to the widget beneath, so an icon on a button does not swallow its
    // clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    load_icon();
}

IconWidget::~IconWidget() = default;

void IconWidget::load_icon()
{
    svg = read_icon_file(QString::fromStdString(name));
    if (svg.isEmpty())
        return;
    animator = std::make_unique<SvgAnimator>(svg.toStdString());
    if (!animator->animated())
        return;
    // Restarting the clock makes the new icon's animation begin at time zero.
    clock.start();
    frame_timer = new QTimer(this);
    connect(frame_timer, &QTimer::timeout, this, [this] { render_frame(); });
    // A frame every 16 ms is about 60 per second.
    frame_timer->start(16);
}

void IconWidget::stop_animation()
{
    if (frame_timer) {
        frame_timer->stop();
        // Deferred deletion stays valid even if this runs inside the timer's own timeout signal.
        frame_timer->deleteLater();
        frame_timer = nullptr;
    }
    // load_icon returns early for a missing file without replacing the animator, so an old one
    // left here would go on baking the previous icon.
    animator.reset();
}

void IconWidget::setSource(const std::string& icon_name)
{
    // Setting the same name again leaves a running animation undisturbed.
    if (icon_name == name)
        return;
    name = icon_name;
    stop_animation();
    load_icon();
    render_frame();
}

void IconWidget::render_frame()
{
    QString text = svg;
    if (animator && animator->animated())
        text = QString::fromStdString(animator->bake(static_cast<double>(clock.elapsed())));
    // Each frame is recoloured from the untouched source text, so colour changes do not build up.
    // Empty text leaves the renderer invalid and paintEvent then draws nothing.
    renderer.load(recolor_svg(text, color));
    update();
}

QRect IconWidget::target_rect() const
{
    const QSize natural = renderer.defaultSize();
    // Without a fit mode or a usable natural size the icon is stretched over the whole widget. A
    // non-empty mode other than the two below covers the widget instead.
    if (fit.empty() || natural.width() <= 0 || natural.height() <= 0)
        return rect();
    return fit_rect(natural, size(), fit == "Aspect" || fit == "Contain");
}

void IconWidget::paintEvent(QPaintEvent*)
{
    if (!renderer.isValid())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (opacity != 1)
        painter.setOpacity(opacity);
    const QRect target = target_rect();
    // A covering icon overflows the widget. The clip is set before the rotation, so it stays
    // aligned with the widget's edges.
    if (!rect().contains(target))
        painter.setClipRect(rect());
    if (rotation != 0) {
        const QPointF centre(width() / 2.0, height() / 2.0);
        // Moving the origin to the centre and back makes the icon turn in place, not around its
        // top-left corner.
        painter.translate(centre);
        painter.rotate(rotation);
        painter.translate(-centre);
    }
    renderer.render(&painter, QRectF(target));
}

void apply_icon_size(IconWidget* icon, double width, double height)
{
    // Completion comes first, so one given length fixes both sides. It needs a loaded renderer;
    // otherwise the natural size is invalid and a missing length stays flexible.
    complete_by_aspect(icon->renderer.isValid() ? icon->renderer.defaultSize() : QSize(), width, height);
    fix_width(icon, width, true);
    fix_height(icon, height, true);
}

}  // namespace detail
}  // namespace Tavrin

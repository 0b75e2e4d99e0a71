/*
 * Wraps stock Qt input controls in styled boxes: a text field with a floating placeholder label,
 * and a combo box with a painted chevron. Configuring either one stores font size and margins
 * first, then fills the control, then calls relayout, which derives the child geometry from those
 * stored values. In the one-line editor a single progress value between 0 and 1 drives the label's
 * position and size, whether it jumps or animates. User edits and choices go out through the
 * callbacks, while text or selections set by the program are kept from being reported.
 */
#include "desktop/input_widgets_p.h"

#include <algorithm>
#include <cmath>

#include <QAbstractItemView>
#include <QComboBox>
#include <QEasingCurve>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextEdit>
#include <QVariantAnimation>

#include "desktop/icon_widget_p.h"

namespace Tavrin::detail {

QMargins content_margins(const ResolvedStyle& style)
{
    // Border and padding are converted separately: padding 7.6 with border 1.5 gives 7 + 1 = 8,
    // where converting the sum would give 9.
    const int border = toolkit_int(style.border_thickness);
    return {toolkit_int(style.padding_l) + border, toolkit_int(style.padding_t) + border,
            toolkit_int(style.padding_r) + border, toolkit_int(style.padding_b) + border};
}

namespace {

// The toolkit rejects pixel sizes below 1.
int pixel_size(double px) { return std::max(1, toolkit_int(std::round(px))); }

// " color: #xxx;" when the style has a text colour, else nothing.
QString color_rule(const ResolvedStyle& style)
{
    // Without a rule the style sheet sets no text colour, and the control keeps the one from its
    // palette.
    if (style.text_color.empty())
        return {};
    return QStringLiteral(" color: ") + QString::fromStdString(style.text_color) + QStringLiteral(";");
}

// The parsed text colour, or the widget's window-text colour when the style has none.
QColor text_or_palette(const ResolvedStyle& style, const QWidget* widget)
{
    if (style.text_color.empty())
        return widget->palette().color(QPalette::WindowText);
    return parse_color(style.text_color);
}

}  // namespace

// ---------------------------------------------------------------- Editor

EditorWidget::EditorWidget(QWidget* parent) : VBoxWidget(parent)
{
    // The field is created before the label, so the label is stacked above it. The event filter is
    // how this widget learns of the field's focus changes.
    line = new QLineEdit(this);
    line->setFrame(false);
    line->installEventFilter(this);

    label = new QLabel(this);
    // The label lies over the field, so clicks must fall through it to reach the text.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont italic = label->font();
    italic.setItalic(true);
    label->setFont(italic);

    float_anim = new QVariantAnimation(this);
    float_anim->setDuration(150);
    float_anim->setEasingCurve(QEasingCurve::InOutCubic);
    // Every animation step passes through apply_fraction, which also records the progress, so an
    // interrupted move can continue from where it stood.
    connect(float_anim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { apply_fraction(value.toDouble()); });

    connect(line, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (on_input)
            on_input(text.toStdString());
        update_float(false);
    });
}

// Compares the model with what it said last time, not with what the field shows. With applied text
// "a" and a field the user changed to "ab", a model still at "a" leaves "ab" alone, while a model
// now at "b" replaces it.
bool EditorWidget::model_text_due(bool force) const
{
    return force ? !model_text.isEmpty() : model_text != applied_text;
}

void EditorWidget::configure(const ResolvedStyle& style, const std::string& placeholder, const std::string& text,
                             bool force)
{
    font_px = style.font_size > 0 ? style.font_size : 14;
    // The floated label is 0.72 of the text size but at least 9: text of 14 gives 10.08, text of
    // 12 gives 8.64 and so 9.
    label_px = std::max(0.72 * font_px, 9.0);
    margins = content_margins(style);
    // applied_text still holds the previous model text here. The branch below compares the two
    // before it brings applied_text up to date.
    model_text = QString::fromStdString(text);
    font_family = style.font_family;

    // Once multi-line, an editor stays multi-line for its life.
    if (style.multiline || multiline)
        configure_multi(style, placeholder, force);
    else
        configure_line(style, placeholder, force);
}

void EditorWidget::configure_line(const ResolvedStyle& style, const std::string& placeholder, bool force)
{
    line->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none;") + color_rule(style) +
                        QStringLiteral(" }"));

    // The label's previous sheet has coloured its palette; the fallback is the colour without it.
    label->setStyleSheet(QString());
    const QColor color = text_or_palette(style, label);
    // Only red, green and blue are taken from the colour; any alpha it had is replaced by one
    // half.
    label->setStyleSheet(QStringLiteral("background: transparent; color: ") +
                         QStringLiteral("rgba(%1, %2, %3, 0.5)").arg(color.red()).arg(color.green()).arg(color.blue()) +
                         QStringLiteral(";"));

    line->setEchoMode(style.secret ? QLineEdit::Password : QLineEdit::Normal);
    line->setReadOnly(style.read_only);
    line->setFont(font_at(font_px));

    label->setText(QString::fromStdString(placeholder));
    // The field's own placeholder stays empty because the label takes its place; otherwise both
    // would show.
    line->setPlaceholderText(QString());

    if (model_text_due(force))
        line->setText(model_text);
    // Recorded even when the field was left alone, so the next call compares against this model
    // text.
    applied_text = model_text;

    // The order matters: the icon decides text_inset, relayout turns that into the label's two end
    // positions, and update_float then places the label at one of them.
    configure_icon(style);
    relayout();
    update_float(true);
}

void EditorWidget::configure_icon(const ResolvedStyle& style)
{
    // An icon no longer wanted is hidden and kept for reuse. The zero inset moves the text back
    // and makes relayout pass over the icon.
    if (style.icon_source.empty()) {
        if (icon) {
            icon->hide();
            text_inset = 0;
        }
        return;
    }
    if (icon) {
        icon->setSource(style.icon_source);
    } else {
        icon = new IconWidget(style.icon_source, this);
        icon->opacity = 0.5;
    }
    // The colour must be set before render_frame, which recolours the SVG with it. This also
    // covers a style change that keeps the same icon name, where setSource does nothing.
    icon->color = style.text_color;
    icon->render_frame();
    icon->raise();
    icon->show();
    // Adding 0.5 before truncating rounds to the nearest pixel. Text of 14 gives 16.6, so an icon
    // of 16, and a gap of 6.1, so 6: the text is inset by 22.
    icon_size = toolkit_int(font_px * 1.15 + 0.5);
    text_inset = icon_size + toolkit_int(font_px * 0.4 + 0.5);
}

void EditorWidget::configure_multi(const ResolvedStyle& style, const std::string& placeholder, bool force)
{
    // Set before the one-line field is hidden, because hiding it can send a focus-out event that
    // eventFilter must already ignore.
    multiline = true;
    ensure_multi();
    line->hide();
    label->hide();
    multi->show();

    multi->setReadOnly(style.read_only);
    if (style.wrap) {
        multi->setLineWrapMode(QTextEdit::WidgetWidth);
        multi->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    } else {
        multi->setLineWrapMode(QTextEdit::NoWrap);
        multi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    multi->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; border: none;") + color_rule(style) +
                         QStringLiteral(" }"));

    QFont font = multi->font();
    font.setPixelSize(pixel_size(font_px));
    apply_font_family(font, font_family);
    multi->setFont(font);

    multi->setPlaceholderText(QString::fromStdString(placeholder));
    QColor hint = text_or_palette(style, multi);
    hint.setAlphaF(0.5);
    QPalette pal = multi->palette();
    // The placeholder colour is stored per colour group, so it is set for all three; otherwise the
    // hint could change colour when the window loses focus or the field is disabled.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, QPalette::PlaceholderText, hint);
    multi->setPalette(pal);

    // Placed before the text goes in, so that scrolling to the end sees the final viewport.
    relayout();
    if (model_text_due(force)) {
        // Unlike textEdited on the one-line field, textChanged also fires for setPlainText. The
        // flag keeps this change from going out as user input.
        suppress = true;
        multi->setPlainText(model_text);
        suppress = false;
        // A read-only log keeps its newest lines in view.
        if (style.read_only) {
            // Reached only when new text went in, so a configure with unchanged text does not
            // disturb the reader's scroll position.
            QScrollBar* bar = multi->verticalScrollBar();
            bar->setValue(bar->maximum());
        }
    }
    applied_text = model_text;
}

// Creates the multi-line control once and keeps it; later calls return at once. Its wrapping and
// horizontal scroll bar settings are starting values that configure_multi sets again from the
// style.
void EditorWidget::ensure_multi()
{
    if (multi)
        return;
    multi = new QTextEdit(this);
    multi->setFrameShape(QFrame::NoFrame);
    // Pasted text loses its formatting, in line with on_input, which reports plain text only.
    multi->setAcceptRichText(false);
    multi->setLineWrapMode(QTextEdit::WidgetWidth);
    multi->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    multi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    multi->viewport()->setAutoFillBackground(false);
    connect(multi, &QTextEdit::textChanged, this, [this] {
        if (!suppress && on_input)
            on_input(multi->toPlainText().toStdString());
    });
}

// applied_text stays as it was too, so a later unforced configure with an unchanged model text
// leaves the seeded text in place.
void EditorWidget::seedLiveValue(const std::string& text)
{
    const QString value = QString::fromStdString(text);
    if (multiline) {
        ensure_multi();
        suppress = true;
        multi->setPlainText(value);
        suppress = false;
        return;
    }
    line->setText(value);  // a program change: textEdited stays silent
    update_float(true);
}

// Decides whether the label belongs above the text: it does while the field has focus or holds
// text. The member floated records the end state being headed for, not how far the label has come.
void EditorWidget::update_float(bool immediate)
{
    if (multiline)
        return;
    const bool want = line->hasFocus() || !line->text().isEmpty();
    const double target = want ? 1.0 : 0.0;
    // This path applies the end state even when it has not changed, because the positions or fonts
    // behind it may have.
    if (immediate) {
        floated = want;
        float_anim->stop();
        apply_fraction(target);
        return;
    }
    // With the same goal a running animation is left to finish undisturbed.
    if (want == floated)
        return;
    floated = want;
    float_anim->stop();
    // Starting from the current progress avoids a jump on reversal: a label caught at 0.6 on its
    // way up moves from 0.6 back to 0.
    float_anim->setStartValue(fraction);
    float_anim->setEndValue(target);
    float_anim->start();
}

// Interpolates the label between its resting and floated place and size. Halfway between y 20 and
// y 5 it lands on 12.5, cut to 12, and halfway between 14 and 10.08 pixels its font is 12.04,
// rounded to 12.
void EditorWidget::apply_fraction(double f)
{
    fraction = f;
    label->move(toolkit_int(rest_pos.x() + f * (float_pos.x() - rest_pos.x())),
                toolkit_int(rest_pos.y() + f * (float_pos.y() - rest_pos.y())));
    QFont font = label->font();
    font.setPixelSize(pixel_size(font_px + f * (label_px - font_px)));
    apply_font_family(font, font_family);
    font.setItalic(true);
    label->setFont(font);
}

QFont EditorWidget::font_at(double px) const
{
    QFont font = label->font();
    font.setPixelSize(pixel_size(px));
    // The label's own font is italic, but the typed text and the height measurements need the
    // upright form.
    font.setItalic(false);
    apply_font_family(font, font_family);
    return font;
}

// Height of the band kept free above the text for the floated label; relayout and sizeHint both
// rely on it.
int EditorWidget::float_height() const
{
    return QFontMetrics(font_at(label_px)).height();
}

int EditorWidget::editor_line_height() const
{
    return QFontMetrics(font_at(font_px)).height();
}

// Recomputes all child geometry from the widget's size, margins and text inset, so it must run
// after any of these change. Sizes are held at 0 or more for a widget smaller than its margins.
void EditorWidget::relayout()
{
    const int w = width(), h = height();
    const QRect content(margins.left(), margins.top(), std::max(0, w - margins.left() - margins.right()),
                        std::max(0, h - margins.top() - margins.bottom()));
    if (multiline && multi) {
        multi->setGeometry(content);
        return;
    }
    line->setGeometry(content);
    const int inset = text_inset + 4;
    // The top margin pushes the text below the floated label, and the left one equals the label's
    // own inset, so both start at nearly the same x.
    line->setTextMargins(inset, float_height(), 0, 0);

    const int he = editor_line_height();
    // At rest the label is centred in the whole widget, not in the content area: height 48 and
    // line height 17 give y 15. Floated, it sits 3 pixels above the content when the top margin is
    // at least 4, so margin 10 gives y 7, and at the very top otherwise.
    rest_pos = QPoint(margins.left() + inset, (h - he) / 2);
    float_pos = QPoint(margins.left() + inset, margins.top() >= 4 ? margins.top() - 3 : 0);
    label->resize(std::max(0, content.width() - inset), he);

    if (icon && text_inset > 0)
        icon->setGeometry(margins.left() + 4, (h - icon_size) / 2, icon_size, icon_size);
    // The end positions have moved, so the label is placed again at its present progress, even in
    // the middle of an animation.
    apply_fraction(fraction);
}

// With a line height of 17, a label height of 12 and margins of 10 above and below, one line asks
// for 17 + 20 + 12 + 4 = 53 pixels. Multi-line asks for three lines: 20 + 51 + 8 = 79.
QSize EditorWidget::sizeHint() const
{
    const int he = editor_line_height();
    const int vertical = margins.top() + margins.bottom();
    if (multiline)
        return {0, vertical + 3 * he + 8};
    return {line->sizeHint().width(), he + vertical + float_height() + 4};
}

QSize EditorWidget::minimumSizeHint() const
{
    // A layout may squeeze the width to nothing, but not the height below the hint.
    return {0, sizeHint().height()};
}

bool EditorWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != line)
        return VBoxWidget::eventFilter(watched, event);
    // In multi-line mode the hidden one-line field is out of use: hiding it may take its focus
    // away, which must not restore or report anything.
    if (multiline)
        return false;
    if (event->type() == QEvent::FocusIn) {
        update_float(false);
    } else if (event->type() == QEvent::FocusOut) {
        // A field the user left empty shows the model's text again.
        if (line->text().isEmpty() && !model_text.isEmpty()) {
            // setText does not emit textEdited, so the restored text is reported by hand. This
            // comes before update_float, which then sees a filled field and keeps the label up.
            line->setText(model_text);
            if (on_input)
                on_input(model_text.toStdString());
        }
        update_float(false);
    }
    // False lets the field handle the event itself; the filter only watches.
    return false;
}

// Clicks on the margins, outside the inner control, still put the cursor in it.
void EditorWidget::mousePressEvent(QMouseEvent* event)
{
    if (multiline && multi)
        multi->setFocus(Qt::MouseFocusReason);
    else
        line->setFocus(Qt::MouseFocusReason);
    event->accept();
}

void EditorWidget::resizeEvent(QResizeEvent* event)
{
    VBoxWidget::resizeEvent(event);
    relayout();
}

// ---------------------------------------------------------------- Combo box

ComboWidget::ComboWidget(QWidget* parent) : VBoxWidget(parent)
{
    combo = new QComboBox(this);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
    combo->setCursor(Qt::PointingHandCursor);
    // activated comes from user choices only, also when the same option is chosen again.
    connect(combo, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && on_select)
            on_select(combo->itemData(index, Qt::UserRole).toString().toStdString());
    });
}

void ComboWidget::configure(const ResolvedStyle& style, const std::vector<ComboOption>& new_options,
                            const std::string& selected)
{
    margins = content_margins(style);

    QString list_bg;
    // The open list is given a background only from a plain, visible fill. A gradient or fully
    // transparent one adds no rule for the list.
    if (!style.fill.empty() && !style.fill_is_gradient && parse_color(style.fill).alpha() != 0)
        list_bg = QString::fromStdString(style.fill);

    const QString color = color_rule(style);
    QString sheet = QStringLiteral("QComboBox { background: transparent; border: none;") + color +
                    QStringLiteral(" } QComboBox::drop-down { border: none; width: 0px; }");
    if (!list_bg.isEmpty()) {
        const std::string& border =
            !style.border_fill.empty() && !style.border_is_gradient ? style.border_fill : style.text_color;
        sheet += QStringLiteral(" QComboBox QAbstractItemView { background: ") + list_bg +
                 QStringLiteral("; border: 1px solid ") + QString::fromStdString(border) + QStringLiteral(";") +
                 color + QStringLiteral(" }");
    }
    combo->setStyleSheet(sheet);

    // Kept for paintEvent, because the chevron is drawn outside the combo box and its style sheet
    // does not reach it.
    text_color = QString::fromStdString(style.text_color);
    font_px = style.font_size > 0 ? style.font_size : 14;
    QFont font = combo->font();
    font.setPixelSize(pixel_size(font_px));
    apply_font_family(font, style.font_family);
    combo->setFont(font);

    // Loading comes before selecting because a rebuilt list loses its current choice. The layout
    // follows the font size, on which the chevron strip's width depends.
    load_options(new_options);
    select(selected);
    relayout();
}

void ComboWidget::load_options(const std::vector<ComboOption>& new_options)
{
    const auto same = [](const ComboOption& a, const ComboOption& b) { return a.id == b.id && a.label == b.label; };
    // An identical list, in the same order and of the same length, is left alone, so routine
    // updates do not rebuild the combo box.
    if (std::equal(new_options.begin(), new_options.end(), options.begin(), options.end(), same))
        return;
    options = new_options;
    combo->clear();
    for (const ComboOption& option : options)
        combo->addItem(QString::fromStdString(option.label), QString::fromStdString(option.id));
}

// Picks the first option with this id. An unknown id leaves the current choice, which right after
// a reload is the first option.
void ComboWidget::select(const std::string& id)
{
    const QString wanted = QString::fromStdString(id);
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemData(i, Qt::UserRole).toString() == wanted) {
            // A programmatic change: activated is not emitted, so nothing is reported.
            if (i != combo->currentIndex())
                combo->setCurrentIndex(i);
            return;
        }
    }
}

int ComboWidget::chevron_width() const
{
    // Rounded to the nearest pixel: a font of 14 gives 17.3, so 17.
    return toolkit_int(1.2 * font_px + 0.5);
}

double ComboWidget::chevron_pen_width() const
{
    // The lower limit takes over below a font size of 13.5: 12 would give 1.33 and gets 1.5.
    return std::max(font_px / 9, 1.5);
}

void ComboWidget::relayout()
{
    const int s = chevron_width();
    combo->setGeometry(margins.left(), margins.top(), std::max(0, width() - margins.left() - margins.right() - s),
                       std::max(0, height() - margins.top() - margins.bottom()));
    // The open list is at least as wide as the whole widget, chevron strip and margins included.
    combo->view()->setMinimumWidth(width());
}

void ComboWidget::paintEvent(QPaintEvent* event)
{
    VBoxWidget::paintEvent(event);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (opacity < 1)
        painter.setOpacity(std::max(opacity, 0.0));

    QColor color = text_color.isEmpty() ? palette().color(QPalette::WindowText) : parse_color(text_color.toStdString());
    color.setAlphaF(0.5);
    painter.setPen(QPen(color, chevron_pen_width(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);

    // Centre of the strip that relayout left free: width 200, right margin 10 and strip 17 give x
    // 181.5. With a font of 14 the stroke spans 6.16 pixels across and 3.08 down, its middle point
    // lowest.
    const double cx = width() - margins.right() - chevron_width() / 2.0;
    const double cy = height() / 2.0;
    const double dx = 0.22 * font_px, dy = 0.11 * font_px;
    const QPointF chevron[] = {{cx - dx, cy - dy}, {cx, cy + dy}, {cx + dx, cy - dy}};
    painter.drawPolyline(chevron, 3);
}

void ComboWidget::mousePressEvent(QMouseEvent* event)
{
    // The chevron strip and the margins open the list too.
    if (!combo->geometry().contains(event->position().toPoint()))
        combo->showPopup();
    event->accept();
}

void ComboWidget::resizeEvent(QResizeEvent* event)
{
    VBoxWidget::resizeEvent(event);
    relayout();
}

QSize ComboWidget::sizeHint() const
{
    const QSize inner = combo->sizeHint();
    return {inner.width() + margins.left() + margins.right(), inner.height() + margins.top() + margins.bottom()};
}

QSize ComboWidget::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

}  // namespace Tavrin::detail

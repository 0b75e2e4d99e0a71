#pragma once

// Private to the desktop renderer: the text editor with its floating label and
// the combo box with its painted chevron. Both paint their node like a box.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QFont>
#include <QMargins>
#include <QPoint>
#include <QString>

#include "desktop/box_widgets_p.h"
#include "model/trender.h"
#include "model/tstyle.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QTextEdit;
class QVariantAnimation;

namespace Tavrin::detail {

class IconWidget;

// A one-line or multi-line text field with a placeholder label that floats above the text.
class EditorWidget : public VBoxWidget {
public:
    explicit EditorWidget(QWidget* parent = nullptr);

    std::function<void(const std::string&)> on_input;  // the whole text after each user edit
    QLineEdit* line = nullptr;
    QTextEdit* multi = nullptr;  // created on first multi-line use
    bool multiline = false;
    QLabel* label = nullptr;  // the floating placeholder
    QVariantAnimation* float_anim = nullptr;
    QString model_text;    // the model's text at the latest configure
    QString applied_text;  // the model's text at the configure before
    bool suppress = false;  // a program change of the multi-line text is under way
    std::string font_family;
    double font_px = 14;
    double label_px = 10;
    QMargins margins;  // padding plus border, per side
    QPoint rest_pos;
    QPoint float_pos;
    double fraction = 0;  // label progress: 0 resting, 1 floated
    bool floated = false;
    IconWidget* icon = nullptr;  // leading icon
    std::int32_t icon_size = 0;
    std::int32_t text_inset = 0;  // icon plus gap; 0 without icon

    // force: right after creation; otherwise the model's text replaces the field's only when the model changed it.
    void configure(const ResolvedStyle& style, const std::string& placeholder, const std::string& text, bool force);
    // Shows a text without reporting it and without touching model_text.
    void seedLiveValue(const std::string& text);

    void ensure_multi();
    // immediate: jump to the end state instead of animating.
    void update_float(bool immediate);
    void apply_fraction(double f);
    int float_height() const;
    void relayout();

    bool eventFilter(QObject* watched, QEvent* event) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void configure_line(const ResolvedStyle& style, const std::string& placeholder, bool force);
    void configure_multi(const ResolvedStyle& style, const std::string& placeholder, bool force);
    void configure_icon(const ResolvedStyle& style);
    bool model_text_due(bool force) const;
    // The label's font at a pixel size, upright, with the style's family.
    QFont font_at(double px) const;
    int editor_line_height() const;
};

// A toolkit combo box without its own drop-down button, next to a painted chevron strip.
class ComboWidget : public VBoxWidget {
public:
    explicit ComboWidget(QWidget* parent = nullptr);

    std::function<void(const std::string&)> on_select;  // id of the option the user picked
    QComboBox* combo = nullptr;
    std::vector<ComboOption> options;  // as last loaded into the combo box
    QString text_color;
    double font_px = 14;
    QMargins margins;

    void configure(const ResolvedStyle& style, const std::vector<ComboOption>& new_options, const std::string& selected);
    void relayout();
    // Width of the chevron strip.
    int chevron_width() const;
    double chevron_pen_width() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void load_options(const std::vector<ComboOption>& new_options);
    void select(const std::string& id);
};

// Left, top, right and bottom padding plus the border thickness, each truncated.
QMargins content_margins(const ResolvedStyle& style);

}  // namespace Tavrin::detail

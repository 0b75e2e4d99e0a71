// Widget creation per node kind, the wrappers around a node's widget and the
// mapping of layout style values onto box layouts and scroll areas.
#include <algorithm>

#include <QScrollArea>
#include <QScrollBar>

#include "desktop/box_widgets_p.h"
#include "desktop/icon_widget_p.h"
#include "desktop/input_widgets_p.h"
#include "desktop/media_widgets_p.h"
#include "desktop/reconciler_p.h"
#include "desktop/text_widgets_p.h"
#include "model/tlimits.h"

namespace Tavrin::detail {

namespace {

// A prefix test, so "Row-Reverse" is a row as well; a value that does not begin with "Row" counts
// as a column.
bool is_row(const ResolvedStyle& style) { return style.direction.starts_with("Row"); }

// Zero and negative margins count as none, so such a node gets no wrapper in wrap_outer.
bool has_margin(const ResolvedStyle& s) { return s.margin_l > 0 || s.margin_t > 0 || s.margin_r > 0 || s.margin_b > 0; }

}  // namespace

// ---- Layout mapping ----

std::string path_before_last_slash(const std::string& path)
{
    // "a/b/c" gives "a/b". A path without a slash gives an empty string, which the callers here
    // read as "directly under the root".
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

QBoxLayout::Direction layout_direction(const std::string& direction)
{
    // Unknown or empty directions fall through to a plain top-to-bottom column.
    const bool reverse = direction.size() >= 8 && direction.ends_with("-Reverse");
    if (direction.starts_with("Row"))
        return reverse ? QBoxLayout::RightToLeft : QBoxLayout::LeftToRight;
    return reverse ? QBoxLayout::BottomToTop : QBoxLayout::TopToBottom;
}

void apply_child_layout(QBoxLayout* layout, const ResolvedStyle& s)
{
    // The border is part of the layout margins, so children stay clear of it: border 2 with
    // padding 10 gives a margin of 12. The bottom value must agree with bottom_inset from
    // create_box, because set_anchor_reserve rebuilds that margin from it.
    const int b = toolkit_int(s.border_thickness);
    layout->setDirection(layout_direction(s.direction));
    layout->setContentsMargins(b + toolkit_int(s.padding_l), b + toolkit_int(s.padding_t), b + toolkit_int(s.padding_r),
                               b + toolkit_int(s.padding_b));
    layout->setSpacing(toolkit_int(s.spacing));
}

Qt::Alignment cross_flag(bool row, const std::string& value)
{
    // An empty alignment makes the box layout fill the whole cross extent with the widget.
    // Unrecognised values end up centred, like the last line.
    if (value == "Stretch")
        return {};
    if (value == "End")
        return row ? Qt::AlignBottom : Qt::AlignRight;
    if (value == "Start")
        return row ? Qt::AlignTop : Qt::AlignLeft;
    return row ? Qt::AlignVCenter : Qt::AlignHCenter;
}

// Returns the leading and trailing stretch around the children. The order of the tests matters: a
// growing child takes all the free space, so both are 0 and justify has no effect; a scrolling box
// packs its children at the start whatever justify says. Otherwise "End" gives {1, 0}, which puts
// the free space in front, and any value other than "Start" or "End" centres with {1, 1}.
std::pair<int, int> stretch_factors(bool has_grow_child, bool scrolls, const std::string& justify)
{
    if (has_grow_child)
        return {0, 0};
    if (scrolls)
        return {0, 1};
    if (justify == "End")
        return {1, 0};
    if (justify == "Start")
        return {0, 1};
    return {1, 1};
}

// A size of zero or less means "not set". The limits are then reset explicitly, because a fixed
// size sets both minimum and maximum and would otherwise persist on a widget that had one before.
void apply_size(QWidget* widget, double width, double height)
{
    if (width > 0) {
        widget->setFixedWidth(toolkit_int(width));
    } else {
        widget->setMinimumWidth(0);
        widget->setMaximumWidth(max_widget_size);
    }
    if (height > 0) {
        widget->setFixedHeight(toolkit_int(height));
    } else {
        widget->setMinimumHeight(0);
        widget->setMaximumHeight(max_widget_size);
    }
}

// ---- Building ----

QWidget* DesktopView::build_subtree(const RenderNode& node, const std::string& parent_path)
{
    // Counts nested calls, so that only the outermost one, back at 0, styles the labels collected
    // by make_label.
    ++building;
    QWidget* outer = create_widget(node, parent_path);
    // The model never renders deeper; deeper hand-made patches are cut off here, not by the stack.
    const DNode* built = find(node.path);
    // A node at max_render_depth is still created, but its children are skipped.
    const bool may_have_children = !built || built->level < max_render_depth;
    for (std::size_t i = 0; may_have_children && i < node.children.size(); ++i) {
        const RenderNode& child = node.children[i];
        // A child's subtree is finished before it is placed. The parent's trailing stretch does
        // not exist yet, so each child lands at the end of the items so far.
        attach(build_subtree(child, node.path), node.path, static_cast<int>(i), child);
    }
    // Looked up afresh, since building the children has written to the node map. The trailing
    // stretch has to come last, after the children, because attach_at and recompute_grow rely on
    // it being the final item.
    if (DNode* d = find(node.path); d && d->child_layout)
        d->child_layout->addStretch(d->trailing_stretch);
    if (--building == 0)
        give_labels_css();
    return outer;
}

void DesktopView::give_labels_css()
{
    std::vector<QPointer<WrapLabel>> labels;
    // Swapping empties the member before any label is refreshed. The QPointer entries turn null if
    // their label was deleted in the meantime.
    labels.swap(labels_without_css);
    for (const QPointer<WrapLabel>& label : labels) {
        // One whose opacity changed meanwhile got its style sheet then.
        if (label && label->styleSheet().isEmpty())
            label->refresh_css();
    }
}

QWidget* DesktopView::build_subtree(const RenderNode& node)
{
    return build_subtree(node, path_before_last_slash(node.path));
}

QWidget* DesktopView::create_widget(const RenderNode& node)
{
    return create_widget(node, path_before_last_slash(node.path));
}

WrapLabel* DesktopView::make_label(const RenderNode& node, int default_px)
{
    const ResolvedStyle& s = node.style;
    auto* label = new WrapLabel(QString::fromStdString(node.text));
    label->color = s.text_color;
    label->opacity = 1;
    // During a build the style sheet waits until the outermost build_subtree ends. Outside a build
    // nothing would flush the list, so the label is styled at once.
    if (building > 0)
        labels_without_css.emplace_back(label);
    else
        label->refresh_css();
    QFont font = label->font();
    // The toolkit rejects pixel sizes below 1 and weights outside 1..1000.
    font.setPixelSize(s.font_size > 0 ? std::max(1, toolkit_int(s.font_size)) : default_px);
    // A weight of zero or less means unset and becomes 400, just as an unset size takes the
    // caller's default: 28 for text nodes, 18 for captions.
    font.setWeight(static_cast<QFont::Weight>(s.font_weight > 0 ? std::clamp(toolkit_int(s.font_weight), 1, 1000) : 400));
    apply_font_family(font, s.font_family);
    label->setFont(font);
    return label;
}

// Puts a scroll area inside the widget and returns the inner content widget. The caller must
// install the child layout on that one, since the widget itself already has the layout holding the
// area.
QWidget* DesktopView::build_scroll_host(QWidget* widget, const ResolvedStyle& style)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* area = new QScrollArea(widget);
    // Lets the content fill the viewport when it is smaller, so that stretches and growing
    // children have space to share.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    area->viewport()->setAutoFillBackground(false);

    const std::string& scroll = style.scroll;
    const bool vertical = scroll == "Both" || scroll == "Vertical";
    const bool horizontal = scroll == "Both" || scroll == "Horizontal";
    area->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);

    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    area->setWidget(content);
    layout->addWidget(area);

    if (vertical) {
        QScrollBar* bar = area->verticalScrollBar();
        // Seeded before the signal is connected, so an entry exists when the first change arrives.
        scroll_values[bar] = bar->value();
        // With lifetime as the context object, the connection ends when lifetime is destroyed,
        // which bounds how long the captured view pointer is used.
        QObject::connect(bar, &QScrollBar::valueChanged, &lifetime, [this, bar](int value) { on_scroll_value(bar, value); });
        // A later bar may be allocated at the same address.
        QObject::connect(bar, &QObject::destroyed, &lifetime, [this, bar] { scroll_values.erase(bar); });
    }
    return content;
}

// Wraps the widget from the inside out: margin first, then the width cap. The cap therefore
// includes the margins, and it is the outermost widget, where attach_at and float_bar look for it
// with a dynamic_cast.
QWidget* DesktopView::wrap_outer(DNode& d, QWidget* widget, const ResolvedStyle& s, bool side_sheet_exempt)
{
    QWidget* outer = widget;
    d.margin_layout = nullptr;
    if (has_margin(s)) {
        auto* wrapper = new QWidget;
        auto* layout = new QVBoxLayout(wrapper);
        layout->setContentsMargins(toolkit_int(s.margin_l), toolkit_int(s.margin_t), toolkit_int(s.margin_r), toolkit_int(s.margin_b));
        layout->setSpacing(0);
        layout->addWidget(widget);
        d.margin_layout = layout;
        outer = wrapper;
    }
    // A side sheet takes its maximum width as its sheet width instead.
    if (s.max_width > 0 && !(side_sheet_exempt && s.overlay == "SideSheet"))
        outer = new MaxWidthContainer(outer, toolkit_int(s.max_width));
    return outer;
}

// Creates the widget of one node without its children, records it under its path and returns the
// outermost wrapper. The parent's record must already exist, as the level and the effective
// opacity are derived from it.
QWidget* DesktopView::create_widget(const RenderNode& node, const std::string& parent_path)
{
    const ResolvedStyle& s = node.style;
    const std::string path = node.path;
    const QString name = QString::fromStdString(node.name);
    DNode d;
    d.kind = node.kind;
    d.grow = s.grow;
    d.parent_path = parent_path;
    if (const DNode* parent = parent_path.empty() ? nullptr : find(parent_path))
        d.level = parent->level + 1;

    switch (node.kind) {
    case NodeKind::Text: {
        WrapLabel* label = make_label(node, 28);
        label->setWordWrap(s.wrap);
        apply_size(label, s.width, s.height);
        d.widget = label;
        d.label = label;
        break;
    }
    case NodeKind::Icon: {
        auto* icon = new IconWidget(s.icon_source, nullptr);
        if (s.fit != icon->fit) {
            icon->fit = s.fit;
            icon->update();
        }
        icon->color = s.text_color;
        icon->render_frame();
        if (s.rotation != icon->rotation) {
            icon->rotation = s.rotation;
            icon->update();
        }
        apply_icon_size(icon, s.width, s.height);
        d.widget = icon;
        d.icon = icon;
        break;
    }
    case NodeKind::Editor: {
        auto* editor = new EditorWidget;
        editor->setObjectName(name);
        editor->style = s;
        editor->update();
        editor->configure(s, s.placeholder, node.text, true);
        // An editor rebuilt by a replace keeps what the user typed.
        if (app.editor_values.count(path)) {
            const std::string live = app.editor_text(path);
            // configure already received the node's own text, so only differing live text has to
            // be restored.
            if (live != node.text)
                editor->seedLiveValue(live);
        }
        // Assigned after the seeding, so restoring the text does not dispatch an input event
        // through this callback. It holds a copy of the path, because the node may be gone by the
        // time the user types.
        editor->on_input = [this, path](const std::string& text) {
            app.dispatch(path, "input:" + text);
            schedule_render();
        };
        apply_size(editor, s.width, s.height);
        d.widget = editor;
        d.box = editor;
        d.editor = editor;
        break;
    }
    case NodeKind::Image: {
        auto* image = new ImageWidget;
        // Mouse events pass through to the widget beneath, so an image inside a button does not
        // swallow the click.
        image->setAttribute(Qt::WA_TransparentForMouseEvents);
        image->setStyle(s);
        image->setSource(s.media_source);
        apply_media_size(image, s);
        d.widget = image;
        d.media = image;
        break;
    }
    case NodeKind::Video: {
        auto* video = new VideoWidget;
        video->setStyle(s);
        video->setSource(s.media_source);
        apply_media_size(video, s);
        videos.push_back(video);
        // The list holds raw pointers, so a video must leave it on destruction. By then the
        // pointer is only compared, not dereferenced.
        QObject::connect(video, &QObject::destroyed, &lifetime,
                         [this, video] { videos.erase(std::remove(videos.begin(), videos.end(), video), videos.end()); });
        d.widget = video;
        d.media = video;
        break;
    }
    case NodeKind::Markdown: {
        auto* markdown = new MarkdownWidget;
        markdown->setStyle(s);
        const QString text = QString::fromStdString(node.text);
        if (text != markdown->text) {
            markdown->text = text;
            markdown->render();
        }
        // Every activated link goes to the open-URL slot and nowhere else.
        QObject::connect(markdown, &QTextBrowser::anchorClicked, &lifetime, [this](const QUrl& url) {
            // Without a handler the click has no effect here.
            if (app.open_url_handler)
                app.open_url_handler(url.toString(QUrl::FullyEncoded).toStdString());
        });
        d.widget = markdown;
        d.markdown = markdown;
        break;
    }
    case NodeKind::Qr: {
        auto* qr = new QrWidget;
        qr->setAttribute(Qt::WA_TransparentForMouseEvents);
        qr->style = s;
        qr->update();
        qr->setData(s.qr_data);
        apply_size(qr, s.width, s.height);
        d.widget = qr;
        d.qr = qr;
        break;
    }
    case NodeKind::ComboBox: {
        auto* combo = new ComboWidget;
        combo->setObjectName(name);
        combo->style = s;
        combo->update();
        combo->configure(s, node.combo_options, node.combo_selected);
        combo->on_select = [this, path](const std::string& id) { on_event(path, "select:" + id); };
        apply_size(combo, s.width, s.height);
        d.widget = combo;
        d.box = combo;
        d.combo = combo;
        break;
    }
    // All remaining kinds, buttons and check boxes among them, are boxes and the only nodes with a
    // child layout.
    default: create_box(node, d); break;
    }

    QWidget* outer = wrap_outer(d, d.widget, s, true);
    d.outer = outer;
    // Only the inner widget is collapsed; a margin wrapper around it keeps its margins.
    if (s.collapsed) {
        d.collapsed = true;
        // The minimum too, or a fixed height would hold the node open.
        d.widget->setMinimumHeight(0);
        d.widget->setMaximumHeight(0);
    }
    d.opacity = s.opacity;
    // Opacity multiplies down the tree: a node of 0.5 under a parent of 0.5 has an effective 0.25.
    d.eff_opacity = (parent_path.empty() ? 1.0 : eff_opacity_of(parent_path)) * d.opacity;
    // New labels start at opacity 1, so a fully opaque node has nothing to pass on.
    if (d.eff_opacity < 1)
        push_opacity(d);

    // When a path is rebuilt, the old wrapper's reverse entry must go before the record is
    // overwritten, as its pointer is known only from there.
    if (DNode* old = find(path))
        outer_paths.erase(old->outer);
    nodes[path] = std::move(d);
    outer_paths[outer] = path;
    return outer;
}

void DesktopView::create_box(const RenderNode& node, DNode& d)
{
    const ResolvedStyle& s = node.style;
    const std::string path = node.path;
    auto* box = new VBoxWidget;
    box->setObjectName(QString::fromStdString(node.name));
    box->style = s;
    box->update();
    apply_size(box, s.width, s.height);
    if (s.intent == "window:resize") {
        box->grip = true;
        // Without tracking, Qt reports mouse moves only while a button is pressed.
        box->setMouseTracking(true);
    } else if (s.intent == "window:drag") {
        box->drag = true;
        box->setCursor(Qt::ArrowCursor);
    } else {
        box->setCursor(Qt::ArrowCursor);
    }

    const bool scrolls = !s.scroll.empty();
    QWidget* host = scrolls ? build_scroll_host(box, s) : box;
    auto* layout = new QBoxLayout(layout_direction(s.direction), host);
    apply_child_layout(layout, s);

    d.widget = box;
    d.box = box;
    d.child_layout = layout;
    d.row = is_row(s);
    d.cross_align = s.cross_align;
    d.justify = s.justify;
    d.has_scroll = scrolls;
    d.border = toolkit_int(s.border_thickness);
    // The bottom margin without any reserve. With border 1 and padding 8 it is 9, and a fully
    // shown pinned bar 50 high raises the margin to 59.
    d.bottom_inset = d.border + toolkit_int(s.padding_b);

    // Decided from the node's children, since no child widget exists yet. A width-capped child in
    // a row does not count, because attach_at gives it stretch 0; recompute_grow applies the same
    // exception.
    d.has_grow_child = std::any_of(node.children.begin(), node.children.end(), [&d](const RenderNode& child) {
        return child.style.grow != 0 && !(child.style.max_width > 0 && d.row);
    });
    const auto [leading, trailing] = stretch_factors(d.has_grow_child, d.has_scroll, d.justify);
    // Added even when the factor is 0, so that item 0 is the leading stretch and recompute_grow
    // can change it later. The trailing factor is only stored here; build_subtree adds that item
    // after the children.
    layout->addStretch(leading);
    d.leading_count = 1;
    d.trailing_stretch = trailing;

    if (node.kind != NodeKind::Button && node.kind != NodeKind::CheckBox)
        return;
    // Window intents are handled by the view itself and do not go through on_event.
    if (s.intent.starts_with("window:")) {
        const std::string intent = s.intent;
        box->on_click = [this, intent] { window_intent(intent); };
    } else {
        box->on_click = [this, path] { on_event(path, "click"); };
    }
    box->setCursor(Qt::PointingHandCursor);
    if (!node.text.empty()) {
        WrapLabel* caption = make_label(node, 18);
        // The caption covers part of the button; letting the mouse through keeps those clicks on
        // the box.
        caption->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(caption, 0, cross_flag(d.row, d.cross_align));
        d.label = caption;
        // The caption sits at index 1 behind the leading stretch, so children start at index 2.
        d.leading_count = 2;
    }
}

double DesktopView::eff_opacity_of(const std::string& path) const
{
    auto found = nodes.find(path);
    // An unknown path counts as fully opaque.
    return found == nodes.end() ? 1.0 : found->second.eff_opacity;
}

// ---- Attaching ----

bool DesktopView::attach(QWidget* widget, const std::string& parent_path, int index, const RenderNode& node)
{
    DNode* parent = parent_path.empty() ? nullptr : find(parent_path);
    // Converts a child index into a layout position. Floated panels are children of the node but
    // no longer in its layout, so they are deducted: leading_count 1, index 3 and one floated
    // panel give position 3.
    const int position =
        parent ? parent->leading_count + index - (index > 0 ? parent->floated_count : 0) : index;
    return attach_at(widget, parent_path, position, node);
}

// Returns false when the widget was only parked and hidden. unfloat_bar depends on this to decide
// whether to show the panel again.
bool DesktopView::attach_at(QWidget* widget, const std::string& parent_path, int position, const RenderNode& node)
{
    if (parent_path.empty()) {
        // Under the root the position is ignored and the widget is appended.
        root_layout->addWidget(widget, 0);
        return true;
    }
    DNode* parent = find(parent_path);
    if (!parent || !parent->child_layout) {
        // Nowhere to go; kept hidden under the parent (or the root) so that it
        // neither becomes a window of its own nor outlives its parent.
        widget->setParent(parent && parent->widget ? parent->widget : root);
        widget->hide();
        return false;
    }
    const bool capped = node.style.max_width > 0;
    Qt::Alignment alignment;
    if (capped) {
        if (auto* cap = dynamic_cast<MaxWidthContainer*>(widget); cap && parent->row)
            cap->setCapSlot(true);
    } else {
        alignment = cross_flag(parent->row, parent->cross_align);
    }
    // Must stay in step with the two growth checks: if a capped child in a row had a stretch here,
    // they would still treat the row as having no growing child.
    const int stretch = capped && parent->row ? 0 : toolkit_int(node.style.grow);

    // Children go between the leading items and the trailing stretch (once that exists).
    QBoxLayout* layout = parent->child_layout;
    int last = layout->count();
    // Steps back over the trailing stretch. The count check keeps the leading stretch of an
    // otherwise empty box from being taken for it.
    if (last > parent->leading_count && layout->itemAt(last - 1)->spacerItem())
        --last;
    // With leading stretch, two children and trailing stretch, last is 3 and positions are held
    // within 1 to 3. The inner min keeps the lower bound from exceeding the upper one, which
    // std::clamp does not allow.
    position = std::clamp(position, std::min(parent->leading_count, last), last);
    layout->insertWidget(position, widget, stretch, alignment);
    return true;
}

// Derives the growth state again from the widgets now in the layout, then sets both outer
// stretches to match.
void DesktopView::recompute_grow(DNode& d)
{
    QBoxLayout* layout = d.child_layout;
    if (!layout)
        return;
    bool grows = false;
    for (int i = 0; i < layout->count() && !grows; ++i) {
        QWidget* held = layout->itemAt(i)->widget();
        grows = held && layout->stretch(i) > 0 && !(d.row && dynamic_cast<MaxWidthContainer*>(held));
    }
    d.has_grow_child = grows;
    const auto [leading, trailing] = stretch_factors(grows, d.has_scroll, d.justify);
    d.trailing_stretch = trailing;
    if (layout->count() > 0) {
        // Relies on the first and last items being the two stretches, so build_subtree must have
        // added the trailing one; before that, the last item could be a child, whose stretch would
        // be overwritten.
        layout->setStretch(0, leading);
        layout->setStretch(layout->count() - 1, trailing);
    }
}

}  // namespace Tavrin::detail

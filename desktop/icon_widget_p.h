#pragma once

// placeholder: the owner of the icon widget replaces this file whole. It only
// declares what the view calls, with do-nothing bodies, so the renderer links.

#include <string>

#include <QByteArray>
#include <QString>
#include <QWidget>

namespace Tavrin::detail {

class IconWidget : public QWidget {
public:
    explicit IconWidget(const std::string& icon_name, QWidget* parent = nullptr) : QWidget(parent), name(icon_name)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    std::string name;
    std::string color;
    std::string fit;
    double rotation = 0;
    double opacity = 1;

    void setSource(const std::string& icon_name) { name = icon_name; }
    void render_frame() { update(); }
};

inline void apply_icon_size(IconWidget* icon, double width, double height)
{
    if (width > 0)
        icon->setFixedWidth(static_cast<int>(width + 0.5));
    if (height > 0)
        icon->setFixedHeight(static_cast<int>(height + 0.5));
}

}  // namespace Tavrin::detail

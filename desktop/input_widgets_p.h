#pragma once

// placeholder: the owner of the editor and combo widgets replaces this file
// whole. It only declares what the view calls, with do-nothing bodies.

#include <functional>
#include <string>
#include <vector>

#include "desktop/box_widgets_p.h"
#include "model/trender.h"
#include "model/tstyle.h"

namespace Tavrin::detail {

class EditorWidget : public VBoxWidget {
public:
    explicit EditorWidget(QWidget* parent = nullptr) : VBoxWidget(parent) {}

    std::function<void(const std::string&)> on_input;
    std::string shown_text;  // placeholder only

    void configure(const ResolvedStyle&, const std::string&, const std::string& text, bool force)
    {
        if (force && !text.empty())
            shown_text = text;
    }
    void seedLiveValue(const std::string& text) { shown_text = text; }
};

class ComboWidget : public VBoxWidget {
public:
    explicit ComboWidget(QWidget* parent = nullptr) : VBoxWidget(parent) {}

    std::function<void(const std::string&)> on_select;

    void configure(const ResolvedStyle&, const std::vector<ComboOption>&, const std::string&) {}
};

}  // namespace Tavrin::detail

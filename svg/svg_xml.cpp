/*
 * Scans SVG text in one forward pass into a flat list of elements linked by parent and child
 * indices. step looks at the character under p_ and hands over to the routine for text, comment,
 * CDATA, end tag or start tag; that routine moves p_ past what it took, and false ends the scan.
 * open_ holds the indices of elements still open, which decides where text and new children go.
 * Positions are offsets into tree.src, which must stay unchanged during the scan.
 */
#include "svg/svg_xml.h"

#include "svg/svg_values.h"

namespace Tavrin::svganim {

// The pointer is into attrs and is good only until that vector changes.
const Attr* XmlNode::find_attr(std::string_view attr_name) const {
    for (const Attr& a : attrs)
        if (a.name == attr_name) return &a;
    return nullptr;
}

std::string_view XmlNode::attr(std::string_view attr_name) const {
    const Attr* a = find_attr(attr_name);
    return a ? std::string_view(a->value) : std::string_view();
}

namespace {

constexpr std::size_t npos = std::string_view::npos;

class XmlScanner {
public:
    explicit XmlScanner(XmlTree& tree) : tree_(tree), s_(tree.src) {}

    void run() {
        while (p_ < s_.size() && step()) {}
    }

private:
    // One markup construct or text run; false ends the scan.
    bool step() {
        if (s_[p_] != '<') return text_run();
        if (starts_with("<!--")) return skip_past(s_.find("-->", p_), 3);
        if (starts_with("<![CDATA[")) return cdata();
        // A < as the last character gives a zero byte here and reaches start_tag, which finds no
        // closing bracket and ends the scan.
        const char next = p_ + 1 < s_.size() ? s_[p_ + 1] : '\0';
        if (next == '!' || next == '?') return skip_past(s_.find('>', p_), 1);
        if (next == '/') return end_tag();
        return start_tag();
    }

    bool starts_with(std::string_view prefix) const { return s_.compare(p_, prefix.size(), prefix) == 0; }

    bool skip_past(std::size_t found, std::size_t length) {
        if (found == npos) return false;
        p_ = found + length;
        return true;
    }

    void append_text(std::size_t begin, std::size_t end) {
        // Text outside any open element is dropped.
        if (!open_.empty()) tree_.nodes[open_.back()].text.append(s_.substr(begin, end - begin));
    }

    bool text_run() {
        const std::size_t lt = s_.find('<', p_);
        if (lt == npos) return false;
        append_text(p_, lt);
        p_ = lt;
        return true;
    }

    bool cdata() {
        const std::size_t close = s_.find("]]>", p_);
        // 9 is the length of the opening <![CDATA[ mark. An unclosed section keeps its text up to
        // the end of the source, then skip_past ends the scan.
        append_text(p_ + 9, close == npos ? s_.size() : close);
        return skip_past(close, 3);
    }

    bool end_tag() {
        const std::size_t gt = s_.find('>', p_);
        p_ = gt == npos ? s_.size() : gt + 1;
        // Names are not compared: an end tag closes the innermost open element, and one with
        // nothing open is merely passed.
        if (!open_.empty()) {
            tree_.nodes[open_.back()].end = p_;
            open_.pop_back();
        }
        return true;
    }

    bool start_tag() {
        const std::size_t q = s_.find('>', p_ + 1);
        if (q == npos) return false;
        XmlNode node;
        node.start = p_;
        node.parent = open_.empty() ? -1 : open_.back();
        std::size_t i = p_ + 1;
        while (i < q && !is_xml_space(s_[i]) && s_[i] != '/') ++i;
        node.name.assign(s_.substr(p_ + 1, i - p_ - 1));
        node.name_end = i;
        read_attributes(node, i, q);

        // Taken before the push, so it is the slot the node will get. Links are indices because
        // growing the vector would invalidate pointers.
        const auto index = static_cast<std::int32_t>(tree_.nodes.size());
        if (node.parent >= 0) tree_.nodes[node.parent].children.push_back(index);
        const bool self_closing = s_[q - 1] == '/';
        // Only a self-closing tag is complete now; other elements get end from end_tag and keep 0
        // if none comes.
        if (self_closing) node.end = q + 1;
        tree_.nodes.push_back(std::move(node));
        if (!self_closing) open_.push_back(index);
        p_ = q + 1;
        return true;
    }

    void read_attributes(XmlNode& node, std::size_t i, std::size_t q) {
        while (i < q) {
            while (i < q && (is_xml_space(s_[i]) || s_[i] == '/')) ++i;
            if (i >= q) return;
            const std::size_t name_begin = i;
            while (i < q && s_[i] != '=' && !is_xml_space(s_[i])) ++i;
            Attr attr;
            attr.name.assign(s_.substr(name_begin, i - name_begin));
            while (i < q && is_xml_space(s_[i])) ++i;
            bool tag_ends = false;
            if (i < q && s_[i] == '=') {
                ++i;
                while (i < q && is_xml_space(s_[i])) ++i;
                if (i < q && (s_[i] == '"' || s_[i] == '\'')) tag_ends = read_quoted(attr, i, q);
            }
            // An = with no name before it still moves i on, but what it carries is dropped.
            if (!attr.name.empty()) node.attrs.push_back(std::move(attr));
            if (tag_ends) return;
        }
    }

    // Reads a quoted value starting at the quote at i; true when it runs to the tag's end.
    bool read_quoted(Attr& attr, std::size_t& i, std::size_t q) {
        const char quote = s_[i];
        const std::size_t begin = i + 1;
        const std::size_t close = s_.substr(begin, q - begin).find(quote);
        const std::size_t end = close == npos ? q : begin + close;
        attr.value.assign(s_.substr(begin, end - begin));
        attr.value_begin = begin;
        attr.value_end = end;
        i = close == npos ? q : end + 1;
        return close == npos;
    }

    XmlTree& tree_;
    std::string_view s_;
    std::size_t p_ = 0;
    std::vector<std::int32_t> open_;
};

} // namespace

void scan_xml(XmlTree& tree) {
    tree.nodes.clear();
    XmlScanner(tree).run();
}

} // namespace Tavrin::svganim

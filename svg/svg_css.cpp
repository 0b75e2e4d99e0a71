// CSS keyframe animations inside style elements, turned into tracks.

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

#include "svg/svg_css.h"
#include "svg/svg_impl.h"

namespace Tavrin {

namespace {

using svganim::CssBlock;
using svganim::CssDecl;
using svganim::Point;
using svganim::Timing;
using svganim::Track;
using svganim::TrackKind;
using svganim::XmlNode;
using svganim::XmlTree;

// Also the mark for an opening brace without a partner in the brace_partners result.
constexpr std::size_t npos = std::string_view::npos;

// Element lookup by name, id and class, built once so each rule costs only its matches.
class SelectorIndex {
public:
    // Nodes are visited in document order, so each list of matches is in that order too.
    explicit SelectorIndex(const XmlTree& doc) {
        for (std::size_t i = 0; i < doc.nodes.size(); ++i) {
            const XmlNode& node = doc.nodes[i];
            const auto index = static_cast<std::int32_t>(i);
            names_[node.name].push_back(index);
            ids_[std::string(node.attr("id"))].push_back(index);
            std::vector<std::string_view> classes = svganim::split(node.attr("class"), ' ');
            // A class written twice, as in "a a", must list the element once, or a rule for it
            // would add its tracks twice.
            std::sort(classes.begin(), classes.end());
            classes.erase(std::unique(classes.begin(), classes.end()), classes.end());
            for (std::string_view c : classes) classes_[std::string(c)].push_back(index);
        }
    }

    // Understands a single simple selector: ".x", "#x" or an element name. Anything with a
    // combinator, a comma or a pseudo-class matches nothing, so "g rect" and "a,b" both give an
    // empty list.
    std::vector<std::int32_t> select(std::string_view selector) const {
        // Trimmed before the test for spaces, or a selector with blanks around it would pass for a
        // descendant selector.
        selector = svganim::trim(selector);
        if (selector.empty() || selector.find_first_of(" >,:") != npos) return {};
        if (selector[0] == '.') return lookup(classes_, selector.substr(1));
        if (selector[0] == '#') return lookup(ids_, selector.substr(1));
        return lookup(names_, selector);
    }

private:
    using Table = std::unordered_map<std::string, std::vector<std::int32_t>>;
    static std::vector<std::int32_t> lookup(const Table& table, std::string_view key) {
        const auto it = table.find(std::string(key));
        return it == table.end() ? std::vector<std::int32_t>{} : it->second;
    }
    Table names_, ids_, classes_;
};

// One selector of a keyframe block. The declarations belong to the KeyframesTable, so a Stop must
// not outlive it.
struct Stop {
    double offset = 0;
    const CssDecl* decl = nullptr;
};

// Maps a keyframe selector to a fraction of the duration: "from" is 0, "to" is 1 and "25%" is
// 0.25.
double keyframe_offset(std::string_view selector) {
    if (selector == "from") return 0;
    if (selector == "to") return 1;
    std::string number(selector);
    number.erase(std::remove(number.begin(), number.end(), '%'), number.end());
    return svganim::leading_number(number) / 100;
}

// "50%" -> 0.5; used for offset-distance.
double percent_fraction(std::string_view value) {
    std::string number(value);
    number.erase(std::remove(number.begin(), number.end(), '%'), number.end());
    return svganim::leading_number(number) / 100;
}

// NaN sorts after every number, so the ordering stays strict and weak.
bool number_less(double a, double b) {
    // Two NaNs also end here, so neither is less than the other and they count as equal.
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

using SharedFns = std::shared_ptr<const std::vector<svganim::TransformFn>>;

// The keys of one keyframed property, collected from stops in written order.
struct Keys {
    struct Key {
        double offset;
        std::vector<double> value;
        // Set for transform keys; the other properties leave it empty.
        SharedFns fns;
    };
    std::vector<Key> keys;
    std::vector<Timing> timings;  // written order

    // Non-finite offsets are dropped: they would break the sort and mean nothing as a time.
    void add(double offset, std::vector<double> value, const CssDecl& decl, SharedFns fns = {}) {
        if (!std::isfinite(offset)) return;
        // Keys and timings grow together, so they have the same length, but the sorts below move
        // the keys alone.
        keys.push_back({offset, std::move(value), std::move(fns)});
        timings.push_back(svganim::parse_timing(decl.timing));
    }

    // At a shared offset the smaller value comes first: opacity 1 and then 0, both at 50%, end up
    // as 0 and then 1. It reads value[0], so each key must hold at least one number.
    void sort_by_offset_then_value() {
        std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
            if (a.offset != b.offset) return a.offset < b.offset;
            return number_less(a.value[0], b.value[0]);
        });
    }

    // Keys at the same offset keep their written order, so of two transforms at 50% the later one
    // stays second.
    void sort_by_offset() {
        std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.offset < b.offset; });
    }

    // A track holding these keys; segment i eases with the timing of the i-th stop written.
    std::optional<Track> track(TrackKind kind) const {
        // One key alone has no segment to run along.
        if (keys.size() < 2) return std::nullopt;
        auto shared = std::make_shared<svganim::TrackKeys>();
        shared->times.reserve(keys.size());
        shared->values.reserve(keys.size());
        for (const Key& k : keys) {
            shared->times.push_back(k.offset);
            shared->values.push_back(k.value);
        }
        // Three keys bound two segments, so the timing of the last stop written is left out. The
        // size check above keeps this count from going below 1.
        shared->timings.assign(timings.begin(), timings.begin() + static_cast<std::ptrdiff_t>(keys.size() - 1));
        // The function lists go in beside the composed matrices, one entry per key and in the same
        // order as times and values.
        if (kind == TrackKind::Matrix) {
            shared->fns.reserve(keys.size());
            for (const Key& k : keys) shared->fns.push_back(k.fns);
            svganim::mark_function_segments(*shared);
        }
        svganim::mark_ascending(*shared);
        Track t;
        t.kind = kind;
        // Copies of the track share these keys, so giving a track to many elements does not copy
        // the numbers.
        t.keys = std::move(shared);
        return t;
    }
};

// The order a to f is the one SVG's matrix() takes.
std::vector<double> matrix_numbers(const svganim::Mat& m) { return {m.a, m.b, m.c, m.d, m.e, m.f}; }

// One keyframes rule's tracks, without target and timing, built when a rule first names it.
struct KeyframesTracks {
    // Each is empty when fewer than two usable stops declare its property.
    std::optional<Track> motion, transform, opacity;
};

// A keyframe's transform, parsed once for all the selectors of its block.
struct ParsedTransform {
    SharedFns fns;
    std::vector<double> matrix;
};

// Sorts the declarations of the stops into one key list per property. A property takes part at the
// stops that declare it: with opacity at 0% and 100% but transform at 50% alone, the result has an
// opacity track and no transform track.
KeyframesTracks keyframes_tracks(const std::vector<Stop>& stops) {
    Keys motion, transform, opacity;
    const CssDecl* parsed_decl = nullptr;
    ParsedTransform parsed;
    for (const Stop& stop : stops) {
        const CssDecl& decl = *stop.decl;
        if (const std::string* d = decl.find("offset-distance")) motion.add(stop.offset, {percent_fraction(*d)}, decl);
        if (const std::string* tr = decl.find("transform")) {
            // The stops of one block are adjacent and share its declarations.
            if (parsed_decl != &decl) {
                auto fns = std::make_shared<const std::vector<svganim::TransformFn>>(svganim::parse_transform_fns(*tr));
                parsed = {fns, matrix_numbers(svganim::compose_transform(*fns))};
                parsed_decl = &decl;
            }
            transform.add(stop.offset, parsed.matrix, decl, parsed.fns);
        }
        if (const std::string* o = decl.find("opacity")) opacity.add(stop.offset, {svganim::leading_number(*o)}, decl);
    }
    // The sorts come before track(), which copies the keys in the order it finds them.
    motion.sort_by_offset_then_value();
    transform.sort_by_offset();
    opacity.sort_by_offset_then_value();
    return {motion.track(TrackKind::MotionPath), transform.track(TrackKind::Matrix), opacity.track(TrackKind::Opacity)};
}

// The keyframes rules of a stylesheet: the last rule of each name that has any keyframe,
// read from the blocks inside its braces when a rule first names it.
class KeyframesTable {
public:
    // Stores the brace positions of each usable rule and leaves the declarations unparsed, so
    // keyframes that no rule names cost little. The positions in rules and partners must refer to
    // this same css text.
    KeyframesTable(std::string_view css, const std::vector<svganim::KeyframesAt>& rules,
                   const std::vector<std::size_t>& partners)
        : blocks_(svganim::find_blocks(css)), decls_(blocks_.size()) {
        std::vector<std::size_t> stop_opens;
        // The opening positions are searched by bisection below, so this relies on find_blocks
        // returning blocks in text order.
        for (const CssBlock& b : blocks_)
            if (!svganim::split(b.selector, ',').empty()) stop_opens.push_back(b.open);
        for (const svganim::KeyframesAt& rule : rules) {
            // partners is indexed by the position of an opening brace and gives that of its
            // closing one; a rule that is never closed is ignored.
            const std::size_t close = partners[rule.open];
            if (close == npos) continue;
            // For a rule with braces at 10 and 60, a first stop opening at 15 is inside and the
            // rule counts. If the next one opens at 75, the rule is empty and must not replace an
            // earlier rule of the same name.
            const auto first_stop = std::upper_bound(stop_opens.begin(), stop_opens.end(), rule.open);
            if (first_stop == stop_opens.end() || *first_stop >= close) continue;
            // Assignment, not emplace, lets a later rule of the same name win.
            bodies_[std::string(rule.name)] = {rule.open, close};
        }
    }

    bool has(std::string_view name) const { return bodies_.find(name) != bodies_.end(); }

    // Null for an unknown name. The pointer stays valid while further names are built, because map
    // entries do not move.
    const KeyframesTracks* tracks(std::string_view name) {
        const auto body = bodies_.find(name);
        if (body == bodies_.end()) return nullptr;
        auto cached = built_.find(name);
        // Built on the first request and reused by later rules that name the same keyframes.
        if (cached == built_.end()) cached = built_.emplace(std::string(name), keyframes_tracks(stops(body->second))).first;
        return &cached->second;
    }

private:
    // The blocks between a rule's braces are exactly the blocks found in the whole text there.
    std::vector<Stop> stops(std::pair<std::size_t, std::size_t> body) {
        std::vector<Stop> out;
        // Starts at the first block that opens after the rule's own brace; the loop ends at the
        // closing one.
        auto it = std::upper_bound(blocks_.begin(), blocks_.end(), body.first,
                                   [](std::size_t pos, const CssBlock& b) { return pos < b.open; });
        for (; it != blocks_.end() && it->open < body.second; ++it) {
            const std::size_t index = static_cast<std::size_t>(it - blocks_.begin());
            // A block headed "0%, 50%" gives two stops that point to the same declarations, which
            // lets keyframes_tracks see that they belong together.
            for (std::string_view selector : svganim::split(it->selector, ',')) {
                if (!decls_[index]) decls_[index] = svganim::parse_decls(it->body);
                out.push_back({keyframe_offset(selector), &*decls_[index]});
            }
        }
        return out;
    }

    // Must stay declared before decls_, whose size is taken from it during construction.
    std::vector<CssBlock> blocks_;
    // Filled on demand, one entry per block. It is never resized after construction, so the
    // pointers held by stops stay good.
    std::vector<std::optional<CssDecl>> decls_;
    // Name to the positions of the rule's opening and closing brace. The transparent comparison
    // allows lookups by string_view.
    std::map<std::string, std::pair<std::size_t, std::size_t>, std::less<>> bodies_;
    std::map<std::string, KeyframesTracks, std::less<>> built_;
};

// What a style rule says about its animation; the defaults, one second and a single run, hold
// where the rule is silent.
struct RuleAnimation {
    std::string name;
    double dur_ms = 1000;
    bool infinite = false;
};

// Reads the longhand properties first and then the shorthand. With "spin" in the table, "spin 2s
// linear 1s infinite" gives that name, the duration 2s and endless repetition; "linear" fits no
// case and is passed over. A duration from animation-duration is kept over one in the shorthand,
// while a known name in the shorthand replaces animation-name.
RuleAnimation rule_animation(const CssDecl& decl, const KeyframesTable& table) {
    RuleAnimation anim;
    if (const std::string* name = decl.find("animation-name")) anim.name = *name;
    bool duration_set = false;
    if (const std::string* dur = decl.find("animation-duration")) {
        anim.dur_ms = svganim::parse_duration_ms(*dur);
        duration_set = true;
    }
    if (const std::string* count = decl.find("animation-iteration-count")) anim.infinite = *count == "infinite";
    const std::string* shorthand = decl.find("animation");
    // The prefixed form counts when the plain one is absent.
    if (!shorthand) shorthand = decl.find("-webkit-animation");
    if (!shorthand) return anim;
    for (std::string_view token : svganim::split(*shorthand, ' ')) {
        // Tested before the table, so keyframes called "infinite" cannot be picked through the
        // shorthand.
        if (token == "infinite") {
            anim.infinite = true;
        } else if (table.has(token)) {
            anim.name = std::string(token);
        } else if (!duration_set && svganim::is_time_token(token)) {
            // The first time is the duration; a second one, the delay, is ignored.
            anim.dur_ms = svganim::parse_duration_ms(token);
            duration_set = true;
        }
    }
    return anim;
}

// Turns the plain transform of a rule into a track, so it goes through the same evaluation as the
// animated ones. None when the rule has no transform.
std::optional<Track> static_transform(const CssDecl& decl) {
    const std::string* transform = decl.find("transform");
    if (!transform) return std::nullopt;
    double ox = 0, oy = 0;
    if (const std::string* origin = decl.find("transform-origin")) {
        const std::vector<double> o = svganim::parse_doubles(*origin);
        // With fewer than two numbers the origin stays at 0,0.
        if (o.size() >= 2) {
            ox = o[0];
            oy = o[1];
        }
    }
    // Read from right to left: move the origin to 0,0, transform, move back. With a half turn
    // about 10,10 the point 20,10 goes to 10,0, then -10,0, and ends at 0,10.
    const svganim::Mat m =
        svganim::translation(ox, oy) * svganim::parse_transform_list(*transform) * svganim::translation(-ox, -oy);
    auto keys = std::make_shared<svganim::TrackKeys>();
    keys->times = {0, 1};
    // Both keys hold the same matrix, so the duration and repetition set below do not alter the
    // result.
    keys->values = {matrix_numbers(m), matrix_numbers(m)};
    svganim::mark_ascending(*keys);
    Track t;
    t.kind = TrackKind::Matrix;
    t.keys = std::move(keys);
    t.dur_ms = 1000;
    t.infinite = true;
    t.animated = false;
    return t;
}

// The polyline of offset-path: path('...'), with cumulative lengths; none without points.
std::shared_ptr<const svganim::MotionPath> motion_path(const CssDecl& decl) {
    const std::string* value = decl.find("offset-path");
    if (!value) return nullptr;
    // The last ")" is taken, so the data runs to the end of the outermost pair.
    const std::size_t open = value->find('('), close = value->rfind(')');
    if (open == npos || close == npos || close <= open) return nullptr;
    std::string_view data = svganim::trim(std::string_view(*value).substr(open + 1, close - open - 1));
    // Takes off the first and last character as the pair of quotes. The size test keeps size() - 2
    // from wrapping below zero.
    if (data.size() > 1 && (data[0] == '\'' || data[0] == '"')) data = data.substr(1, data.size() - 2);
    auto motion = std::make_shared<svganim::MotionPath>();
    std::vector<Point>& path = motion->points;
    svganim::flatten_path(data, path);
    if (path.empty()) return nullptr;
    std::vector<double>& lengths = motion->lengths;
    lengths.reserve(path.size());
    // One length per point, each the distance from the start: the points 0,0 then 3,4 then 3,10
    // give 0, 5 and 11.
    lengths.push_back(0);
    for (std::size_t i = 1; i < path.size(); ++i) {
        const double dx = path[i].x - path[i - 1].x, dy = path[i].y - path[i - 1].y;
        lengths.push_back(lengths.back() + std::sqrt(dx * dx + dy * dy));
    }
    return motion;
}

} // namespace

// Builds a fresh index for each call; parse_css keeps one for all its rules.
std::vector<std::int32_t> SvgAnimator::Impl::match_selector(std::string_view selector) const {
    return SelectorIndex(doc).select(selector);
}

// Joins the style elements into one stylesheet, sets its keyframes apart and then adds tracks for
// each remaining rule that matches an element. The order in which tracks are added matters, since
// bake lets the last value for a slot win.
void SvgAnimator::Impl::parse_css() {
    std::string css;
    for (std::size_t i = 0; i < doc.nodes.size(); ++i) {
        if (doc.nodes[i].name != "style") continue;
        // Joined in document order, so a rule in one style element can name keyframes from
        // another.
        css += doc.nodes[i].text;
        css += '\n';
        // Recorded even if the stylesheet turns out to be empty.
        removed_nodes.push_back(static_cast<std::int32_t>(i));
    }
    const std::string_view text = svganim::trim(css);
    if (text.empty()) return;

    // These positions refer to text, a view into css, so css must not change from here on.
    const std::vector<svganim::KeyframesAt> rules = svganim::find_keyframes(text);
    const std::vector<std::size_t> partners = svganim::brace_partners(text);
    KeyframesTable keyframes(text, rules, partners);
    // Without this the stops inside keyframes, such as "0%", would be read as style rules of their
    // own.
    const std::string plain = svganim::strip_keyframes(text, rules, partners);
    const SelectorIndex index(doc);

    for (const CssBlock& block : svganim::find_blocks(plain)) {
        // Rules that match no element are dropped before their declarations are parsed.
        const std::vector<std::int32_t> targets = index.select(block.selector);
        if (targets.empty()) continue;
        const CssDecl decl = svganim::parse_decls(block.body);
        const RuleAnimation anim = rule_animation(decl, keyframes);
        // Null as well when animation-name gives a name that has no keyframes; the fixed transform
        // below still applies.
        const KeyframesTracks* named = anim.name.empty() ? nullptr : keyframes.tracks(anim.name);

        // Pushes one copy per matched element, differing in the node alone.
        auto add = [&](Track track) {
            for (std::int32_t target : targets) {
                track.node = target;
                tracks.push_back(track);
            }
        };
        auto add_keyframed = [&](const std::optional<Track>& keyed) {
            if (!keyed) return;
            // Works on a copy, because the cached track may serve other rules with a different
            // duration.
            Track track = *keyed;
            track.dur_ms = anim.dur_ms;
            track.infinite = anim.infinite;
            add(std::move(track));
        };

        // Added first, so a keyframed transform or motion of the same rule overrides it in the
        // shared transform slot.
        if (std::optional<Track> fixed = static_transform(decl)) add(std::move(*fixed));
        if (named && named->motion) {
            // The offset-distance keys come from the keyframes but the path comes from the rule
            // itself; without a path they are left out.
            if (std::shared_ptr<const svganim::MotionPath> path = motion_path(decl)) {
                Track track = *named->motion;
                track.path = std::move(path);
                add_keyframed(track);
            }
        }
        if (named) {
            // Added after the motion track, so where both give a value the keyframed transform is
            // the one written.
            add_keyframed(named->transform);
            add_keyframed(named->opacity);
        }
    }
}

} // namespace Tavrin

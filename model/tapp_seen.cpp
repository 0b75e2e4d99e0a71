/*
 * Turns tables and lists of strings into single buffers of length-prefixed bytes and walks live
 * containers against them, stopping at the first difference. Writers and readers must visit the
 * same parts in the same order: a count, then each entry's strings. MadeTables uses this to
 * rebuild just the app tables that changed; SeenList adds the offset of each entry so that several
 * can be compared in turn. Row indexes hold positions and names, which lets snapshot_lists carry
 * them over to a list whose bytes are the same.
 */
#include "model/tapp_seen_p.h"

#include <algorithm>
#include <cstring>

#include "model/tapp_build_p.h"

namespace Tavrin::seen {

namespace {

void put_size(std::string& out, std::size_t size)
{
    // The size goes out in the machine's own width and byte order, so a buffer is meaningful only
    // within the running process. Copying bytes also works at any offset, since sizes land
    // unaligned after texts.
    char bytes[sizeof size];
    std::memcpy(bytes, &size, sizeof size);
    out.append(bytes, sizeof size);
}

// The length in front keeps boundaries apart: "ab", "c" and "a", "bc" give different bytes, and
// texts may hold zero bytes.
void put(std::string& out, std::string_view text)
{
    put_size(out, text.size());
    out.append(text);
}

// Reads a buffer flatten made; every read fails past its end.
class Reader {
public:
    // Holds a view, as do the texts it hands out, so the buffer must outlive both.
    explicit Reader(std::string_view flat) : rest_(flat) {}

    bool size(std::size_t& size)
    {
        if (rest_.size() < sizeof size)
            return false;
        std::memcpy(&size, rest_.data(), sizeof size);
        rest_.remove_prefix(sizeof size);
        return true;
    }

    bool text(std::string_view& text)
    {
        std::size_t length = 0;
        // The length is already consumed when the text proves too short, so a Reader is not usable
        // for a retry after a failure; callers stop at the first false.
        if (!size(length) || rest_.size() < length)
            return false;
        text = rest_.substr(0, length);
        rest_.remove_prefix(length);
        return true;
    }

    bool size_is(std::size_t expected)
    {
        std::size_t size = 0;
        return this->size(size) && size == expected;
    }

    bool text_is(const std::string& expected)
    {
        std::string_view read;
        return text(read) && read == expected;
    }

    bool done() const { return rest_.empty(); }
    std::string_view rest() const { return rest_; }

private:
    std::string_view rest_;
};

// The strings of one table entry, for flattening.
void put_entry(std::string& out, const std::pair<const std::string, std::string>& entry)
{
    put(out, entry.first);
    put(out, entry.second);
}

// The order key, list, id, action is shared with the matching read_entry and with the indexes t[0]
// to t[3] in MadeTables::restore; change all three together.
void put_entry(std::string& out, const std::pair<const std::string, ListAction>& entry)
{
    put(out, entry.first);
    put(out, entry.second.list);
    put(out, entry.second.id);
    put(out, entry.second.action);
}

void put_entry(std::string& out, const std::string& entry)
{
    put(out, entry);
}

bool read_entry(Reader& in, const std::pair<const std::string, std::string>& entry)
{
    return in.text_is(entry.first) && in.text_is(entry.second);
}

bool read_entry(Reader& in, const std::pair<const std::string, ListAction>& entry)
{
    return in.text_is(entry.first) && in.text_is(entry.second.list) && in.text_is(entry.second.id) &&
           in.text_is(entry.second.action);
}

bool read_entry(Reader& in, const std::string& entry)
{
    return in.text_is(entry);
}

bool read_entry(Reader& in, const ListEntry& entry)
{
    // Checking the field count first means the loop below consumes exactly the fields written for
    // this entry.
    if (!in.text_is(entry.id) || !in.size_is(entry.fields.size()))
        return false;
    for (const auto& field : entry.fields)
        if (!read_entry(in, field))
            return false;
    return true;
}

// Into the buffer of the last time: it has the room already, so no page is new.
template <typename Table>
void flatten_table(const Table& table, std::string& out)
{
    out.clear();
    put_size(out, table.size());
    for (const auto& entry : table)
        put_entry(out, entry);
}

// Compares in iteration order, so the table must iterate as it did when flattened. An empty buffer
// lacks even the count and matches no table, not even an empty one.
template <typename Table>
bool same_table(const Table& table, std::string_view flat)
{
    Reader in(flat);
    if (!in.size_is(table.size()))
        return false;
    for (const auto& entry : table)
        if (!read_entry(in, entry))
            return false;
    return in.done();
}

// Reads the entries of a flattened table, each as `fields` strings, into the table.
template <std::size_t fields, typename Add>
void unflatten_table(std::string_view flat, const Add& add)
{
    Reader in(flat);
    std::size_t count = 0;
    if (!in.size(count))
        return;
    // Reused for every entry and pointing into the buffer, so add must copy what it keeps. An
    // entry cut short is never passed on.
    std::string_view texts[fields];
    for (std::size_t i = 0; i < count; ++i) {
        for (std::string_view& text : texts)
            if (!in.text(text))
                return;
        add(texts);
    }
}

} // namespace

void MadeTables::remember(const TApp& app)
{
    flatten_table(app.theme_buttons, theme_buttons);
    flatten_table(app.list_actions, list_actions);
    flatten_table(app.checkbox_paths, checkbox_paths);
}

// Needs an earlier remember: from buffers never filled, each table would come out empty. Tables
// that still match are left untouched.
void MadeTables::restore(TApp& app) const
{
    if (!same_table(app.theme_buttons, theme_buttons)) {
        app.theme_buttons.clear();
        unflatten_table<2>(theme_buttons, [&](const std::string_view* t) {
            // Entries come back in the order the table had, so the end is the right hint for each
            // insertion.
            app.theme_buttons.emplace_hint(app.theme_buttons.end(), t[0], t[1]);
        });
    }
    if (!same_table(app.list_actions, list_actions)) {
        app.list_actions.clear();
        unflatten_table<4>(list_actions, [&](const std::string_view* t) {
            app.list_actions.emplace_hint(app.list_actions.end(), t[0],
                                          ListAction{std::string(t[1]), std::string(t[2]), std::string(t[3])});
        });
    }
    if (!same_table(app.checkbox_paths, checkbox_paths)) {
        app.checkbox_paths.clear();
        unflatten_table<1>(checkbox_paths, [&](const std::string_view* t) {
            app.checkbox_paths.emplace_hint(app.checkbox_paths.end(), t[0]);
        });
    }
}

SeenList::SeenList(const std::vector<ListEntry>& entries)
{
    put_size(flat, entries.size());
    starts.reserve(entries.size());
    for (const ListEntry& entry : entries) {
        // Taken before the id is written, and after the leading count. With 8-byte sizes the first
        // entry starts at 8; if its id is "a" and it has no fields it takes 9 + 8 bytes, and the
        // next starts at 25.
        starts.push_back(flat.size());
        put(flat, entry.id);
        put_size(flat, entry.fields.size());
        for (const auto& [name, value] : entry.fields) {
            put(flat, name);
            put(flat, value);
        }
    }
}

// Entries are compared a few at a time, field by field in turn: the field maps of a long
// list are apart in memory, and reading several at once overlaps the waits for them.
bool SeenList::same(const std::vector<ListEntry>& entries) const
{
    if (entries.size() != starts.size())
        return false;
    // The initializer of the readers below spells out this many elements, so the two change
    // together.
    constexpr std::size_t together = 4;
    using Field = std::map<std::string, std::string>::const_iterator;
    for (std::size_t first = 0; first < entries.size(); first += together) {
        // The last group may be smaller: ten entries go as 4, 4 and 2.
        const std::size_t count = std::min(together, entries.size() - first);
        Reader in[together] = {Reader({}), Reader({}), Reader({}), Reader({})};
        Field field[together];
        bool more = false;
        for (std::size_t j = 0; j < count; ++j) {
            const std::size_t at = first + j;
            // An entry ends where the next begins; the last one runs to the end of the buffer.
            const std::size_t end = at + 1 < starts.size() ? starts[at + 1] : flat.size();
            in[j] = Reader(std::string_view(flat).substr(starts[at], end - starts[at]));
            const ListEntry& entry = entries[at];
            if (!in[j].text_is(entry.id) || !in[j].size_is(entry.fields.size()))
                return false;
            field[j] = entry.fields.begin();
            more = more || field[j] != entry.fields.end();
        }
        // Each round compares one field of every entry that still has some. Entries with 3 and 1
        // fields take three rounds, the second entry sitting out the last two.
        while (more) {
            more = false;
            for (std::size_t j = 0; j < count; ++j) {
                if (field[j] == entries[first + j].fields.end())
                    continue;
                if (!read_entry(in[j], *field[j]))
                    return false;
                // The increment stands left of the "or" so that it runs every time; the other way
                // round, an earlier true would skip it and the same field would be read against
                // the next bytes.
                more = ++field[j] != entries[first + j].fields.end() || more;
            }
        }
        for (std::size_t j = 0; j < count; ++j)
            if (!in[j].done())
                return false;
    }
    return true;
}

// Expects the bytes of one entry without the list's count, as flat_rows cuts them; leftover bytes
// count as a difference.
bool same_entry(const ListEntry& entry, std::string_view flat_entry)
{
    Reader in(flat_entry);
    return read_entry(in, entry) && in.done();
}

// The names in the result are owned, but the entries are views into flat, which must outlive them.
// A truncated entry ends the split and the whole ones before it are kept.
std::vector<FlatRow> flat_rows(std::string_view flat, bool separators)
{
    // Splits the buffer into entries, each with its id.
    std::vector<std::string_view> ids;
    std::vector<std::string_view> entries;
    Reader in(flat);
    std::size_t count = 0;
    if (in.size(count)) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::string_view from = in.rest();
            std::string_view id;
            std::size_t fields = 0;
            if (!in.text(id) || !in.size(fields))
                break;
            std::string_view text;
            bool whole = true;
            // Each field is two texts, name and value, read here only to get past them.
            for (std::size_t f = 0; f < 2 * fields && whole; ++f)
                whole = in.text(text);
            if (!whole)
                break;
            ids.push_back(id);
            // What was consumed since the entry began: 100 bytes left before and 83 after give an
            // entry of 17.
            entries.push_back(from.substr(0, from.size() - in.rest().size()));
        }
    }
    std::vector<FlatRow> rows;
    // The index of a row refers to ids, so entries must stay parallel to it.
    for (build::RowName& row : build::unique_row_names(ids, separators))
        rows.push_back(FlatRow{std::move(row.name), entries[row.index]});
    return rows;
}

RowIndex::RowIndex(const std::vector<ListEntry>& entries, bool separators) : separators(separators)
{
    const std::vector<build::ListRow> kept = build::unique_rows(entries, separators);
    rows = kept.size();
    places.reserve(separators ? 2 * rows : rows);
    for (std::size_t i = 0; i < rows; ++i) {
        // The kept row points into the given vector, so the distance from its start is the entry's
        // position. Storing positions keeps the index free of pointers to the list.
        const auto entry = static_cast<std::size_t>(kept[i].entry - entries.data());
        // The last row has no separator after it: three rows give five places, with orders 0 to 4.
        if (separators && i + 1 < rows)
            places.emplace(kept[i].name + build::separator_suffix, Place{i, entry, true});
        places.emplace(kept[i].name, Place{i, entry, false});
    }
}

// Looks the view up without building a string. The pointer is into the index and lasts no longer
// than it; null means no such name.
const RowIndex::Place* RowIndex::find(std::string_view name) const
{
    auto it = places.find(name);
    return it == places.end() ? nullptr : &it->second;
}

void snapshot_lists(const std::map<std::string, std::vector<ListEntry>>& lists, SeenLists& seen)
{
    // Built aside because the old lists are still needed for comparison; lists no longer present
    // drop out when it replaces them.
    SeenLists now;
    for (const auto& [name, entries] : lists) {
        SeenList& list = now.emplace_hint(now.end(), name, SeenList(entries))->second;
        // Equal bytes mean the same entries in the same order, so the old index still fits. A new
        // or changed list is left with a null index.
        if (auto was = seen.find(name); was != seen.end() && was->second.flat == list.flat)
            list.rows = std::move(was->second.rows);
    }
    seen = std::move(now);
}

} // namespace Tavrin::seen

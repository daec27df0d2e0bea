/*
 * Converts property lists between bytes, in XML or binary form, and a tree of typed values that
 * owns its data. Reading keeps a fixed order: checks over the raw bytes, then libplist, then a
 * recursive copy of its nodes into values, after which the nodes are freed. The checks come first
 * because libplist recurses and aborts on some input. Writing goes from values to nodes to bytes,
 * and a file is written only once the bytes exist. Dictionaries keep insertion order and add a
 * hash index once they grow.
 */
#include "DaziruPlatform/PropertyList.h"

#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/OutsideFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <plist/plist.h>
#include <sstream>
#include <unordered_map>

namespace daziru::platform {

// ---- the value tree ----

PropertyDictionary::PropertyDictionary(std::initializer_list<Entry> entries) {
    // Going through set() keeps keys unique: a key listed twice keeps its first place and takes
    // the later value.
    for (auto& entry : entries) set(entry.first, entry.second);
}

// Maps a key to its position in entries_, not to its address, so the index stays right when
// entries_ reallocates as it grows.
struct PropertyDictionary::Index {
    struct Hash {
        using is_transparent = void;
        // The standard gives a string and a view of the same characters equal hashes, so a lookup
        // by string_view finds the stored string without building a temporary one.
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
    };
    std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> positions;

    void reserve(std::size_t count) { positions.reserve(count); }
    void emplace(const std::string& key, std::size_t at) { positions.emplace(key, at); }
    auto find(std::string_view key) const { return positions.find(key); }
    auto end() const { return positions.end(); }
};

// These are defaulted here rather than in the header because destroying or moving the owned index
// needs the complete Index type.
PropertyDictionary::PropertyDictionary() = default;
PropertyDictionary::~PropertyDictionary() = default;
PropertyDictionary::PropertyDictionary(PropertyDictionary&& other) noexcept = default;
PropertyDictionary& PropertyDictionary::operator=(PropertyDictionary&& other) noexcept = default;

// Only the entries are copied; the copy starts without an index and builds its own at the first
// lookup that needs one.
PropertyDictionary::PropertyDictionary(const PropertyDictionary& other) : entries_(other.entries_) {}

PropertyDictionary& PropertyDictionary::operator=(const PropertyDictionary& other) {
    if (this != &other) {
        entries_ = other.entries_;
        // The old index describes the replaced entries and would give wrong positions.
        index_.reset();
    }
    return *this;
}

// Returns where the key stands in entries_, or entries_.size() when it is absent; the callers test
// for that value.
std::size_t PropertyDictionary::position(std::string_view key) const {
    // Small dictionaries are searched directly; larger ones keep an index by key.
    if (entries_.size() < indexedSize) {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].first == key) return i;
        }
        return entries_.size();
    }
    // Built at the first lookup that finds the dictionary large enough, even a const one. From
    // then on set() extends it, while erase() and copy assignment drop it.
    if (!index_) {
        index_ = std::make_unique<Index>();
        index_->reserve(entries_.size());
        for (std::size_t i = 0; i < entries_.size(); ++i) index_->emplace(entries_[i].first, i);
    }
    auto found = index_->find(key);
    return found == index_->end() ? entries_.size() : found->second;
}

// The pointer leads into entries_, so a later set() of a new key or an erase() may leave it
// dangling.
const PropertyList* PropertyDictionary::find(std::string_view key) const {
    std::size_t at = position(key);
    return at < entries_.size() ? &entries_[at].second : nullptr;
}

PropertyList* PropertyDictionary::find(std::string_view key) {
    std::size_t at = position(key);
    return at < entries_.size() ? &entries_[at].second : nullptr;
}

// An existing key keeps its place and only its value changes, so the positions in the index stay
// valid; a new key goes to the end.
void PropertyDictionary::set(std::string key, PropertyList value) {
    if (PropertyList* existing = find(key)) {
        *existing = std::move(value);
        return;
    }
    entries_.emplace_back(std::move(key), std::move(value));
    // Without an index there is nothing to update: the next lookup in a large dictionary builds it
    // from all entries, this one included.
    if (index_) index_->emplace(entries_.back().first, entries_.size() - 1);
}

bool PropertyDictionary::erase(std::string_view key) {
    std::size_t at = position(key);
    if (at == entries_.size()) return false;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
    index_.reset(); // positions after the erased key moved
    return true;
}

// Compares the entries in sequence, so two dictionaries with the same keys and values in a
// different order are not equal.
bool PropertyDictionary::operator==(const PropertyDictionary& other) const { return entries_ == other.entries_; }

// No conversion takes place: an integer 1 is not read as true, it gives nothing.
std::optional<bool> PropertyList::boolean() const {
    if (auto* value = std::get_if<bool>(&value_)) return *value;
    return std::nullopt;
}

// A real gives nothing here, even a whole one such as 2.0; only real() accepts both number types.
std::optional<std::int64_t> PropertyList::integer() const {
    if (auto* value = std::get_if<std::int64_t>(&value_)) return *value;
    return std::nullopt;
}

std::optional<double> PropertyList::real() const {
    if (auto* value = std::get_if<double>(&value_)) return *value;
    // Integers are accepted as reals too; beyond 2^53 in magnitude the result may be rounded.
    if (auto* value = std::get_if<std::int64_t>(&value_)) return static_cast<double>(*value);
    return std::nullopt;
}

// This and the pointer accessors below return null for a value of another type. The pointer leads
// into this value and lasts only as long as the value keeps its type.
const std::string* PropertyList::string() const { return std::get_if<std::string>(&value_); }

std::optional<PropertyList::Date> PropertyList::date() const {
    if (auto* value = std::get_if<Date>(&value_)) return *value;
    return std::nullopt;
}

const PropertyList::Data* PropertyList::data() const { return std::get_if<Data>(&value_); }
const PropertyList::Array* PropertyList::array() const { return std::get_if<Array>(&value_); }
const PropertyList::Dictionary* PropertyList::dictionary() const { return std::get_if<Dictionary>(&value_); }
PropertyList::Array* PropertyList::array() { return std::get_if<Array>(&value_); }
PropertyList::Dictionary* PropertyList::dictionary() { return std::get_if<Dictionary>(&value_); }

// A value that is no dictionary acts like one without the key, so callers need not test the type
// first.
const PropertyList* PropertyList::find(std::string_view key) const {
    auto* entries = dictionary();
    return entries ? entries->find(key) : nullptr;
}

// A missing key and a value that is no string give the same empty result.
std::optional<std::string> PropertyList::stringAt(std::string_view key) const {
    auto* value = find(key);
    if (!value || !value->string()) return std::nullopt;
    return *value->string();
}

namespace {

// libplist reads and frees nested values recursively: anything deeper is refused before it
// gets there. Real property lists nest a few levels.
constexpr std::size_t deepestNesting = 256;
// A binary list may refer to one container from many places; expanded into a tree that could
// grow without bound, so the expansion is limited.
constexpr std::uint64_t mostValues = 4'000'000;
// Dates are whole seconds from 2001-01-01 in a 32-bit field.
constexpr std::int64_t referenceDate = 978307200;

PropertyListError malformed(std::string message) { return {PropertyListErrorKind::malformed, std::move(message)}; }

// ---- checks before libplist sees the bytes ----

// Nesting depth, and the closing tag that libplist itself does not insist on: a list cut short
// must not read as a complete one.
std::optional<PropertyListError> checkXmlShape(std::string_view text) {
    // NUL characters are no XML, and libplist aborts the process on one in a key.
    if (text.find('\0') != std::string_view::npos) return malformed("property list holds a NUL character");
    // A NUL can also be spelled as a character reference. "&#0;" and "&#x00;" have only zeros up
    // to the semicolon and are refused; "&#10;" stops being zero at its first digit and passes.
    for (auto at = text.find("&#"); at != std::string_view::npos; at = text.find("&#", at + 2)) {
        bool hex = at + 2 < text.size() && (text[at + 2] == 'x' || text[at + 2] == 'X');
        std::size_t digits = at + 2 + (hex ? 1 : 0);
        bool zero = digits < text.size() && text[digits] != ';';
        for (; digits < text.size() && text[digits] != ';' && zero; ++digits) zero = text[digits] == '0';
        if (zero && digits < text.size()) return malformed("property list holds a NUL character");
    }
    std::size_t depth = 0;
    bool closed = false;
    std::size_t at = 0;
    // When the end mark is missing, the position goes to the end of the text, which also ends the
    // scan.
    auto skipPast = [&](std::string_view end) {
        auto found = text.find(end, at);
        at = found == std::string_view::npos ? text.size() : found + end.size();
    };
    while ((at = text.find('<', at)) != std::string_view::npos) {
        std::string_view rest = text.substr(at);
        // Comments, CDATA sections and processing instructions may hold text that looks like tags,
        // so each is jumped over whole and neither changes the depth nor counts as the closing
        // tag.
        if (rest.starts_with("<!--")) {
            skipPast("-->");
            continue;
        }
        if (rest.starts_with("<![CDATA[")) {
            skipPast("]]>");
            continue;
        }
        if (rest.starts_with("<?")) {
            skipPast("?>");
            continue;
        }
        bool closing = rest.size() > 1 && rest[1] == '/';
        std::size_t nameStart = at + 1 + (closing ? 1 : 0);
        std::size_t nameEnd = nameStart;
        while (nameEnd < text.size() && std::isalpha(static_cast<unsigned char>(text[nameEnd]))) ++nameEnd;
        std::string_view name = text.substr(nameStart, nameEnd - nameStart);
        // The end of the tag, quoted attribute values aside; a declaration may hold a bracketed
        // internal subset.
        char quote = 0;
        // In <!DOCTYPE plist [<!ENTITY a "b">]> the first '>' stands inside the brackets and ends
        // only the inner declaration; the tag ends at the second one, where the count is back at
        // 0.
        int brackets = 0;
        std::size_t end = nameEnd;
        for (; end < text.size(); ++end) {
            char c = text[end];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                ++brackets;
            } else if (c == ']') {
                // Held at 0 so that a stray ']' cannot make the count negative and hide the '>'
                // that ends the tag.
                brackets = std::max(0, brackets - 1);
            } else if (c == '>' && brackets == 0) {
                break;
            }
        }
        // The text ends inside a tag, so no further tag can follow; whether the list was closed
        // before decides the result.
        if (end >= text.size()) break;
        // An empty container such as <dict/> has no closing tag to lower the depth again, so it
        // must not raise it.
        bool selfClosing = text[end - 1] == '/';
        if (name == "plist" && closing) closed = true;
        if (name == "array" || name == "dict") {
            if (closing) {
                // The depth is unsigned: without the test a stray closing tag would wrap it to a
                // huge number, and the next opening tag would misjudge the nesting.
                if (depth > 0) --depth;
            } else if (!selfClosing && ++depth > deepestNesting) {
                return PropertyListError{PropertyListErrorKind::tooComplex, "property list nested too deeply"};
            }
        }
        at = end + 1;
    }
    if (!closed) return malformed("property list is cut short");
    return std::nullopt;
}

// Reads an unsigned number with its highest byte first: 01 02 gives 1 * 256 + 2 = 258. The result
// holds eight bytes, the largest size the callers let through.
std::uint64_t bigEndian(const unsigned char* bytes, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value = (value << 8) | bytes[i];
    return value;
}

// Walks the object graph of a binary list once: every reference in range, no cycles, nesting
// and expansion within bounds.
std::optional<PropertyListError> checkBinaryGraph(std::string_view bytes) {
    constexpr std::size_t headerSize = 8, trailerSize = 32;
    // With room for the header, the trailer and one byte more, the trailer can be read at its
    // fixed place before the end.
    if (bytes.size() < headerSize + trailerSize + 1) return malformed("binary property list too short");
    auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* trailer = data + bytes.size() - trailerSize;
    std::size_t offsetSize = trailer[6];
    std::size_t refSize = trailer[7];
    std::uint64_t count = bigEndian(trailer + 8, 8);
    std::uint64_t top = bigEndian(trailer + 16, 8);
    std::uint64_t tableOffset = bigEndian(trailer + 24, 8);
    std::uint64_t tableLimit = bytes.size() - trailerSize;
    // Dividing the space by the entry size, instead of multiplying the count, cannot overflow. It
    // also ties the count to the size of the input, so the vectors sized by it below stay in
    // proportion. After this test the offset of any object below count can be read.
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || count == 0 || top >= count ||
        tableOffset < headerSize || tableOffset > tableLimit || count > (tableLimit - tableOffset) / offsetSize) {
        return malformed("binary property list has a broken trailer");
    }

    // An object's type nibble, its length (count of references, bytes or UTF-16 units) and
    // where its contents begin; nothing when it lies outside the object area.
    struct Header {
        unsigned kind = 0;
        std::uint64_t size = 0;
        std::uint64_t at = 0;
    };
    // The object number must be below count, because its table entry is read unchecked; top and
    // each child are compared with count before they get here.
    auto headerOf = [&](std::uint64_t object) -> std::optional<Header> {
        std::uint64_t offset = bigEndian(data + tableOffset + object * offsetSize, offsetSize);
        if (offset < headerSize || offset >= tableOffset) return std::nullopt;
        Header header{static_cast<unsigned>(data[offset] >> 4), static_cast<unsigned>(data[offset] & 0xF), offset + 1};
        // A low nibble of 0xF means that the length follows as an integer object. For the bytes 5F
        // 10 14 at offset 8, the 10 announces a width of 1 << 0 = 1 byte, the length is 0x14 = 20
        // and the contents begin at offset 11.
        if (header.size == 0xF && header.kind >= 0x4 && header.kind != 0x8) {
            std::uint64_t at = header.at;
            if (at >= tableOffset || (data[at] >> 4) != 0x1) return std::nullopt;
            std::size_t width = std::size_t{1} << (data[at] & 0xF);
            if (width > 8 || at + 1 + width > tableOffset) return std::nullopt;
            header.size = bigEndian(data + at + 1, width);
            header.at = at + 1 + width;
        }
        return header;
    };

    struct Container {
        std::uint64_t refs = 0;  // where its references begin
        std::uint64_t count = 0; // how many references
        std::uint64_t keys = 0;  // how many of them, first, are dictionary keys
    };
    // The references of an object, or nothing for a value that holds none; false when broken.
    auto containerOf = [&](std::uint64_t object, std::optional<Container>& result) -> bool {
        result.reset();
        auto header = headerOf(object);
        if (!header) return false;
        // Kinds 0xA, 0xC and 0xD hold references; the others end the walk as single values.
        if (header->kind != 0xA && header->kind != 0xC && header->kind != 0xD) return true;
        bool dictionary = header->kind == 0xD;
        std::uint64_t refs = dictionary ? header->size * 2 : header->size;
        // The size is tested first because doubling a huge one may have wrapped refs to a small
        // number. The subtraction cannot go below zero, as the contents begin no later than the
        // offset table.
        if (header->size > tableOffset || refs > (tableOffset - header->at) / refSize) return false;
        result = Container{header->at, refs, dictionary ? header->size : 0};
        return true;
    };
    // Keys must be strings without NUL characters: libplist aborts the process on those.
    auto usableKey = [&](std::uint64_t object) -> bool {
        auto header = headerOf(object);
        if (!header || (header->kind != 0x5 && header->kind != 0x6)) return false;
        // Kind 0x6 counts its length in two-byte units, so the length in bytes is twice the size.
        std::uint64_t unit = header->kind == 0x6 ? 2 : 1;
        if (header->size > (tableOffset - header->at) / unit) return false;
        for (std::uint64_t i = 0; i < header->size; ++i) {
            const unsigned char* character = data + header->at + i * unit;
            // In two-byte text a single zero byte is normal, as in 00 41 for "A"; only a unit of
            // two zero bytes is a NUL.
            if (character[0] == 0 && (unit == 1 || character[1] == 0)) return false;
        }
        return true;
    };

    // An open object lies on the current path, so meeting it again is a cycle. A finished one has
    // its expanded size recorded.
    enum : unsigned char { unseen, open, finished };
    std::vector<unsigned char> state(count, unseen);
    std::vector<std::uint64_t> expanded(count, 0);
    // One open container on the path: next is the reference to follow now, and total counts the
    // values it expands to so far, starting at 1 for the container itself.
    struct Step {
        std::uint64_t object;
        Container container;
        std::uint64_t next = 0;
        std::uint64_t total = 1;
    };
    std::vector<Step> path;
    // A value without references is finished at once with a size of 1. A container is put on the
    // path and finished by the loop below after its last reference.
    auto enter = [&](std::uint64_t object) -> std::optional<PropertyListError> {
        std::optional<Container> container;
        if (!containerOf(object, container)) return malformed("binary property list has a broken object");
        if (!container) {
            state[object] = finished;
            expanded[object] = 1;
            return std::nullopt;
        }
        // The path holds the containers open around this object, so 256 may be nested and the next
        // one is refused.
        if (path.size() >= deepestNesting) {
            return PropertyListError{PropertyListErrorKind::tooComplex, "property list nested too deeply"};
        }
        state[object] = open;
        path.push_back({object, *container});
        return std::nullopt;
    };
    if (auto error = enter(top)) return error;
    // The path takes the place of recursion, so deep input does not use up the thread's stack.
    while (!path.empty()) {
        Step& step = path.back();
        if (step.next == step.container.count) {
            state[step.object] = finished;
            expanded[step.object] = step.total;
            std::uint64_t total = step.total;
            path.pop_back();
            // The total is copied out before the pop destroys the step. Capping sums at one above
            // the limit keeps them from overflowing while still showing that the limit was passed.
            if (!path.empty()) path.back().total = std::min(path.back().total + total, mostValues + 1);
            continue;
        }
        std::uint64_t child = bigEndian(data + step.container.refs + step.next * refSize, refSize);
        bool key = step.next < step.container.keys;
        // Advanced before enter(), which may grow the path and leave the step reference dangling;
        // after that call only path.back() is used.
        ++step.next;
        if (child >= count) return malformed("binary property list refers to a missing object");
        if (key && !usableKey(child))
            return malformed("binary property list has a dictionary key that is no usable string");
        if (state[child] == open) return malformed("binary property list refers to itself");
        // A shared object is walked once but counted at each reference. With lists that each refer
        // twice to the next, the totals run 1, 3, 7 and so on, and level 21 would hold 4,194,303
        // values, above the limit.
        if (state[child] == finished) {
            step.total = std::min(step.total + expanded[child], mostValues + 1);
        } else if (auto error = enter(child)) {
            return error;
        } else if (state[child] == finished) {
            // The child was a plain value and nothing was pushed, so the back of the path is still
            // its parent.
            path.back().total = std::min(path.back().total + 1, mostValues + 1);
        }
        if (!path.empty() && path.back().total > mostValues) {
            return PropertyListError{PropertyListErrorKind::tooComplex, "property list expands too far"};
        }
    }
    // A total that passes the limit when a container closes skips the test inside the loop; it is
    // carried up to the top object and found here.
    if (expanded[top] > mostValues) {
        return PropertyListError{PropertyListErrorKind::tooComplex, "property list expands too far"};
    }
    return std::nullopt;
}

// ---- libplist nodes to values and back ----

struct NodeDeleter {
    void operator()(void* node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

// For memory libplist allocates and leaves to the caller, here the dictionary iterator and its
// keys.
struct FreeDeleter {
    void operator()(void* memory) const { std::free(memory); }
};

// libplist keeps integers as unsigned 64-bit values and marks negative ones internally; only
// its XML form tells the two apart.
bool writtenNegative(plist_t node) {
    // Writes a copy of the node as XML and looks for a minus sign after the tag. If nothing is
    // written, the number counts as positive.
    char* xml = nullptr;
    std::uint32_t length = 0;
    Node copy(plist_copy(node));
    plist_to_xml(copy.get(), &xml, &length);
    if (!xml) return false;
    bool negative = std::string_view(xml, length).find("<integer>-") != std::string_view::npos;
    plist_to_xml_free(xml);
    return negative;
}

// Copies a node and all below it into values; the node stays with its owner. The first error
// anywhere below ends the whole conversion.
Expected<PropertyList, PropertyListError> fromNode(plist_t node, std::size_t depth) {
    // The outermost value has depth 0, so with 256 nested containers the innermost value stands at
    // depth 256 and still passes.
    if (depth > deepestNesting)
        return unexpected(PropertyListError{PropertyListErrorKind::tooComplex, "property list nested too deeply"});
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return PropertyList(value != 0);
    }
    case PLIST_UINT: {
        std::uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // The XML is written only for numbers above the signed range. There all 64 bits set may
        // mean -1, which the cast restores, or 18446744073709551615, which fits no signed integer
        // and becomes a rounded real.
        if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) || writtenNegative(node)) {
            return PropertyList(static_cast<std::int64_t>(value));
        }
        return PropertyList(static_cast<double>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return PropertyList(value);
    }
    case PLIST_STRING: {
        std::uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        return PropertyList(std::string(text ? text : "", text ? length : 0));
    }
    case PLIST_DATE: {
        std::int32_t seconds = 0, microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        // Moves the count from 2001 to 1970: 0 seconds becomes 978307200. The sum is made in 64
        // bits because it may not fit the 32-bit field.
        auto since1970 =
            std::chrono::seconds(std::int64_t{seconds} + referenceDate) + std::chrono::microseconds(microseconds);
        return PropertyList(PropertyList::Date(std::chrono::duration_cast<PropertyList::Date::duration>(since1970)));
    }
    case PLIST_DATA: {
        std::uint64_t length = 0;
        auto* bytes = reinterpret_cast<const std::uint8_t*>(plist_get_data_ptr(node, &length));
        // A null pointer gives an empty range, whatever length was reported.
        return PropertyList(PropertyList::Data(bytes, bytes ? bytes + length : bytes));
    }
    case PLIST_UID: {
        std::uint64_t value = 0;
        plist_get_uid_val(node, &value);
        // The value tree has no type for a UID, so it becomes a dictionary with this one key.
        // toNode() does not turn it back: it is written as an ordinary dictionary.
        return PropertyList(PropertyDictionary{{"CF$UID", PropertyList(static_cast<std::int64_t>(value))}});
    }
    case PLIST_ARRAY: {
        PropertyList::Array items;
        std::uint32_t size = plist_array_get_size(node);
        items.reserve(size);
        for (std::uint32_t i = 0; i < size; ++i) {
            plist_t item = plist_array_get_item(node, i);
            if (!item) return unexpected(malformed("property list has a broken array"));
            auto value = fromNode(item, depth + 1);
            if (!value) return value;
            items.push_back(std::move(*value));
        }
        return PropertyList(std::move(items));
    }
    case PLIST_DICT: {
        PropertyDictionary entries;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        std::unique_ptr<void, FreeDeleter> ownIterator(iterator);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iterator, &key, &item);
            std::unique_ptr<char, FreeDeleter> ownKey(key);
            // A null item marks the end of the dictionary, so it is tested before the key; an item
            // without a key is an error.
            if (!item) break;
            if (!key) return unexpected(malformed("property list has a dictionary key that is no string"));
            auto value = fromNode(item, depth + 1);
            if (!value) return value;
            // The key is copied before ownKey frees it. If a key occurs twice, the later value
            // wins.
            entries.set(key, std::move(*value));
        }
        return PropertyList(std::move(entries));
    }
    default:
        return unexpected(malformed("property list holds a value of unknown type"));
    }
}

// Builds a libplist tree that the returned Node owns. On an error the partly built containers are
// freed as the calls return.
Expected<Node, PropertyListError> toNode(const PropertyList& value, std::size_t depth) {
    if (depth > deepestNesting) {
        return unexpected(
            PropertyListError{PropertyListErrorKind::notRepresentable, "property list nested too deeply"});
    }
    switch (value.type()) {
    case PropertyType::boolean:
        return Node(plist_new_bool(*value.boolean() ? 1 : 0));
    case PropertyType::integer:
        // Negative values travel as their two's complement; libplist writes them signed.
        return Node(plist_new_uint(static_cast<std::uint64_t>(*value.integer())));
    case PropertyType::real:
        return Node(plist_new_real(*value.real()));
    case PropertyType::string:
        return Node(plist_new_string(value.string()->c_str()));
    case PropertyType::date: {
        auto since1970 = std::chrono::duration_cast<std::chrono::microseconds>(value.date()->time_since_epoch());
        std::int64_t micro = since1970.count() - referenceDate * 1'000'000;
        std::int64_t seconds = micro / 1'000'000;
        std::int64_t rest = micro % 1'000'000;
        // Division rounds toward zero, but the fraction must not be negative. For 1.5 seconds
        // before the reference date, -1 and -500000 become -2 seconds and 500000 microseconds.
        if (rest < 0) {
            rest += 1'000'000;
            --seconds;
        }
        // Tested after the adjustment above, which may have moved the seconds down by one, and
        // before the narrowing casts.
        if (seconds < std::numeric_limits<std::int32_t>::min() || seconds > std::numeric_limits<std::int32_t>::max()) {
            return unexpected(
                PropertyListError{PropertyListErrorKind::notRepresentable, "date out of the property list range"});
        }
        return Node(plist_new_date(static_cast<std::int32_t>(seconds), static_cast<std::int32_t>(rest)));
    }
    case PropertyType::data: {
        auto* bytes = value.data();
        return Node(plist_new_data(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    }
    case PropertyType::array: {
        Node node(plist_new_array());
        for (auto& item : *value.array()) {
            auto child = toNode(item, depth + 1);
            if (!child) return child;
            // The parent takes over the child and frees it with itself; without release() it would
            // be freed twice.
            plist_array_append_item(node.get(), child->release());
        }
        return node;
    }
    case PropertyType::dictionary: {
        Node node(plist_new_dict());
        for (auto& [key, item] : *value.dictionary()) {
            auto child = toNode(item, depth + 1);
            if (!child) return child;
            plist_dict_set_item(node.get(), key.c_str(), child->release());
        }
        return node;
    }
    }
    return unexpected(PropertyListError{PropertyListErrorKind::notRepresentable, "unknown value"});
}

} // namespace

Expected<PropertyList, PropertyListError> parsePropertyList(std::string_view bytes) {
    if (bytes.empty()) return unexpected(malformed("property list is empty"));
    // The length is passed to libplist as a 32-bit number, so a longer input would be cut by the
    // cast below.
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
        return unexpected(PropertyListError{PropertyListErrorKind::tooComplex, "property list too large"});
    }
    // Anything without this prefix is treated as XML, so other formats fail in the XML check or in
    // the XML reader.
    bool binary = bytes.starts_with("bplist00");
    auto problem = binary ? checkBinaryGraph(bytes) : checkXmlShape(bytes);
    if (problem) return unexpected(*problem);

    plist_t root = nullptr;
    auto length = static_cast<std::uint32_t>(bytes.size());
    if (binary) {
        plist_from_bin(bytes.data(), length, &root);
    } else {
        plist_from_xml(bytes.data(), length, &root);
    }
    // Frees the tree on each way out, after fromNode() has copied what it needs; a null root is
    // left alone.
    Node owner(root);
    if (!root)
        return unexpected(
            malformed(binary ? "not a readable binary property list" : "not a readable XML property list"));
    return fromNode(root, 0);
}

Expected<PropertyList, PropertyListError> readPropertyList(const std::string& path) {
    auto bytes = readOutsideFile(path);
    if (!bytes) {
        std::string why = bytes.error() == EINVAL ? "not a regular file" : errnoText(bytes.error());
        return unexpected(PropertyListError{PropertyListErrorKind::io, "cannot read " + path + ": " + why});
    }
    auto parsed = parsePropertyList(*bytes);
    // Keeps the kind of the parse error, so callers can tell bad contents from a failed read, and
    // adds the path to the message.
    if (!parsed) return unexpected(PropertyListError{parsed.error().kind, path + ": " + parsed.error().message});
    return parsed;
}

// The bytes are copied into the string before libplist's buffer is released with the function that
// matches the format.
Expected<std::string, PropertyListError> serializePropertyList(const PropertyList& value, PropertyListFormat format) {
    auto node = toNode(value, 0);
    if (!node) return unexpected(node.error());
    char* bytes = nullptr;
    std::uint32_t length = 0;
    if (format == PropertyListFormat::binary) {
        plist_to_bin(node->get(), &bytes, &length);
    } else {
        plist_to_xml(node->get(), &bytes, &length);
    }
    // No buffer means that libplist could not write the tree, and there is nothing to free.
    if (!bytes)
        return unexpected(PropertyListError{PropertyListErrorKind::notRepresentable, "cannot write the property list"});
    std::string text(bytes, length);
    if (format == PropertyListFormat::binary) {
        plist_to_bin_free(bytes);
    } else {
        plist_to_xml_free(bytes);
    }
    return text;
}

std::optional<PropertyListError> writePropertyList(const std::string& path, const PropertyList& value,
                                                   PropertyListFormat format) {
    // Serialized before the file is opened for writing, so a value that cannot be represented
    // leaves an existing file as it was.
    auto bytes = serializePropertyList(value, format);
    if (!bytes) return bytes.error();
    if (auto error = writeFileAtomically(path, *bytes, 0644)) {
        return PropertyListError{PropertyListErrorKind::io, "cannot write " + path + ": " + error.message()};
    }
    return std::nullopt;
}

} // namespace daziru::platform

/*
 * Writes number lists and two-number rows as compact JSON text, reads them back and mends damaged
 * text. Decoding tries a direct reader first and turns to the JSON parser when that reader refuses
 * the text, so the two must agree on whatever the reader accepts. Mending parses the text to
 * choose between list and table, then goes through the decoders and encoders, or splits the raw
 * text by hand when it is no array.
 */
#include "platform/ListSerializer.h"

#include "platform/IniFile.h"
#include "platform/NumberChars.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace clutch {

namespace {
void appendNumber(std::string& out, double v) {
    out += formatStoredNumber(v);
}

// Whole numbers and fractions both pass, while a string such as "3" or a boolean is refused. A
// non-finite value is already in `out` when this returns false, so callers reset it.
bool readNumber(const nlohmann::json& j, double& out) {
    if (!j.is_number()) return false;
    out = j.get<double>();
    return std::isfinite(out);
}

// The lists the game reads at every press and every stat refresh are the ones it wrote: no
// blanks, numbers in their shortest form. Those are read here directly, with the very values
// the JSON parser gives them; anything else (blanks, odd numbers, damage) goes to the parser.
class QuickReader {
  public:
    explicit QuickReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    bool eat(char c) {
        if (p_ == end_ || *p_ != c) return false;
        ++p_;
        return true;
    }
    bool atEnd() const { return p_ == end_; }

    // One JSON number, finite, as the parser reads it.
    bool number(double& out) {
        // Scans with `q` and moves `p_` only on success, so a refused number leaves the position
        // where it was. The scan is needed because readNumberText also takes "inf" and ".5", which
        // are not JSON.
        const char* start = p_;
        const char* q = p_;
        bool integer = true;
        if (q != end_ && *q == '-') ++q;
        if (q == end_ || !isDigit(*q)) return false;
        // A leading zero stands alone: in "[01]" the number ends after the 0, the caller finds
        // neither comma nor bracket next, and the parser gets the text.
        if (*q == '0')
            ++q;
        else
            while (q != end_ && isDigit(*q)) ++q;
        if (q != end_ && *q == '.') {
            integer = false;
            ++q;
            if (q == end_ || !isDigit(*q)) return false;
            while (q != end_ && isDigit(*q)) ++q;
        }
        if (q != end_ && (*q == 'e' || *q == 'E')) {
            integer = false;
            ++q;
            if (q != end_ && (*q == '+' || *q == '-')) ++q;
            if (q == end_ || !isDigit(*q)) return false;
            while (q != end_ && isDigit(*q)) ++q;
        }
        const auto v = readNumberText(std::string_view(start, static_cast<std::size_t>(q - start)));
        if (!v || !std::isfinite(*v)) return false;
        out = *v;
        if (integer && out == 0) out = 0; // the parser reads "-0" as the whole number 0
        p_ = q;
        return true;
    }

  private:
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    const char* p_;
    const char* end_;
};

std::optional<std::vector<double>> quickList(std::string_view text) {
    QuickReader r(text);
    std::vector<double> out;
    if (!r.eat('[')) return std::nullopt;
    // "[]" is caught before the loop, which wants a number after the bracket and after each comma;
    // "[1,]" is therefore refused.
    if (!r.eat(']')) {
        do {
            double v;
            if (!r.number(v)) return std::nullopt;
            out.push_back(v);
        } while (r.eat(','));
        if (!r.eat(']')) return std::nullopt;
    }
    if (!r.atEnd()) return std::nullopt;
    return out;
}

std::optional<std::vector<TableRow>> quickTable(std::string_view text) {
    QuickReader r(text);
    std::vector<TableRow> out;
    if (!r.eat('[')) return std::nullopt;
    if (!r.eat(']')) {
        do {
            TableRow row;
            if (!r.eat('[') || !r.number(row[0]) || !r.eat(',') || !r.number(row[1]) || !r.eat(']'))
                return std::nullopt;
            out.push_back(row);
        } while (r.eat(','));
        if (!r.eat(']')) return std::nullopt;
    }
    if (!r.atEnd()) return std::nullopt;
    return out;
}

bool readRow(const nlohmann::json& j, TableRow& out) {
    if (!j.is_array() || j.size() != 2) return false;
    return readNumber(j[0], out[0]) && readNumber(j[1], out[1]);
}

// An array, or a discarded value when the text is not one (never throws).
nlohmann::json parseArray(std::string_view text) {
    auto j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    return j.is_array() ? j : nlohmann::json(nlohmann::json::value_t::discarded);
}
} // namespace

std::string encodeList(const std::vector<double>& list) {
    std::string out = "[";
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) out += ',';
        appendNumber(out, list[i]);
    }
    out += ']';
    return out;
}

std::optional<std::vector<double>> decodeList(std::string_view text, std::size_t* bad) {
    // A quick result has no bad elements, so `bad` stays as it was. The count is added to, not
    // reset, so a caller can sum it over several lists.
    if (auto quick = quickList(text)) return quick;
    const auto j = parseArray(text);
    if (!j.is_array()) return std::nullopt;
    std::vector<double> out;
    out.reserve(j.size());
    for (const auto& e : j) {
        double v = 0;
        if (!readNumber(e, v)) {
            v = 0;
            if (bad) ++*bad;
        }
        out.push_back(v);
    }
    return out;
}

std::string encodeTable(const std::vector<TableRow>& table) {
    std::string out = "[";
    for (size_t i = 0; i < table.size(); ++i) {
        if (i) out += ',';
        out += '[';
        appendNumber(out, table[i][0]);
        out += ',';
        appendNumber(out, table[i][1]);
        out += ']';
    }
    out += ']';
    return out;
}

std::optional<std::vector<TableRow>> decodeTable(std::string_view text, std::size_t* bad) {
    if (auto quick = quickTable(text)) return quick;
    const auto j = parseArray(text);
    if (!j.is_array()) return std::nullopt;
    std::vector<TableRow> out;
    out.reserve(j.size());
    for (const auto& row : j) {
        TableRow r{0, 0};
        if (!readRow(row, r)) {
            // readRow may have filled the first half already: [5,"x"] leaves 5 in r[0], yet the
            // row has to read as [0,0].
            r = {0, 0};
            if (bad) ++*bad;
        }
        out.push_back(r);
    }
    return out;
}

bool wellFormedList(std::string_view text) {
    const auto j = parseArray(text);
    if (!j.is_array()) return false;
    if (j.empty()) return true;
    double d;
    TableRow r;
    // The first element decides the kind and the rest must match it, so "[1,[2,3]]" is refused
    // although each element is fine alone.
    const bool rows = j.front().is_array();
    for (const auto& e : j)
        if (rows ? !readRow(e, r) : !readNumber(e, d)) return false;
    return true;
}

namespace {
// The elements of a list's text that is no JSON array (a stray byte, a list cut short), split
// at the commas outside any row: "[1,zz,[2,3" has the elements "1", "zz" and "[2,3".
std::vector<std::string_view> splitElements(std::string_view text) {
    text.remove_prefix(1); // the opening bracket
    if (!text.empty() && text.back() == ']') text.remove_suffix(1);
    std::vector<std::string_view> out;
    int depth = 0;
    size_t start = 0;
    // Runs one step past the end, where a made-up comma closes the last element even inside an
    // open row such as "[2,3".
    for (size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : ',';
        if (c == '[') ++depth;
        // A stray closing bracket must not take the depth below 0, or the commas after it would no
        // longer split.
        if (c == ']' && depth > 0) --depth;
        if (c == ',' && (depth == 0 || i == text.size())) {
            out.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // A lone "[" gives one empty element, which stands for an empty list, not a list of one.
    if (out.size() == 1 && out.front().find_first_not_of(' ') == std::string_view::npos) out.clear();
    return out;
}

double elementNumber(std::string_view e) {
    return parseStoredNumber(e).value_or(0);
}

TableRow elementRow(std::string_view e) {
    while (!e.empty() && (e.front() == ' ' || e.front() == '[')) e.remove_prefix(1);
    while (!e.empty() && (e.back() == ' ' || e.back() == ']')) e.remove_suffix(1);
    // With the brackets stripped, "[2,3" splits into 2 and 3. A half that does not parse becomes 0
    // and the other is kept, whereas decodeTable clears the whole row for one bad half.
    const size_t comma = e.find(',');
    if (comma == std::string_view::npos) return {0, 0};
    return {elementNumber(e.substr(0, comma)), elementNumber(e.substr(comma + 1))};
}
} // namespace

std::string mendList(std::string_view text) {
    const auto j = parseArray(text);
    if (!j.is_array()) {
        // No JSON array: each element read on its own, a bad one as its new-game value.
        if (text.empty() || text.front() != '[') return {};
        const auto elements = splitElements(text);
        size_t rows = 0;
        for (auto e : elements) rows += e.find('[') != std::string_view::npos;
        if (rows * 2 > elements.size()) {
            std::vector<TableRow> table;
            for (auto e : elements) table.push_back(elementRow(e));
            return encodeTable(table);
        }
        std::vector<double> list;
        for (auto e : elements) list.push_back(elementNumber(e));
        return encodeList(list);
    }
    size_t arrays = 0;
    for (const auto& e : j) arrays += e.is_array();
    // Rows need a strict majority. In [1,[2,3],[4,5]] two of three are arrays, 4 > 3, so a table
    // results and the 1 becomes [0,0]; "[]" stays a list.
    if (arrays * 2 > j.size()) return encodeTable(decodeTable(text).value_or(std::vector<TableRow>{}));
    return encodeList(decodeList(text).value_or(std::vector<double>{}));
}

} // namespace clutch

// Form decoding, whole-number parsing and name sanitizing.
#include "Form.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace clutch::scores {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr char32_t kReplacementChar = 0xFFFD;
constexpr char kNameFiller = ' ';

// Decodes one UTF-8 sequence at text[i]; returns its length, or 0 when the bytes there are not UTF-8
// (overlong forms, surrogates and values past U+10FFFF included).
size_t decodeUtf8(std::string_view text, size_t i, char32_t& cp) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b0 = byte(i);
    size_t len;
    char32_t min;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > text.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Characters that would break a reply or a row on screen: ";" (the reply's field separator), the C0
// and C1 control characters (line breaks among them), DEL, and the Unicode line and paragraph separators.
bool mustReplace(char32_t cp) {
    return cp == ';' || cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029;
}

} // namespace

bool percentDecode(std::string_view in, std::string& out, bool plusIsSpace) {
    out.clear();
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '%') {
            if (i + 2 >= in.size()) return false; // "%" needs two hex digits after it
            const int hi = hexValue(in[i + 1]), lo = hexValue(in[i + 2]);
            if (hi < 0 || lo < 0) return false;
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return true;
}

const std::string* DecodedForm::find(std::string_view name) const {
    for (const auto& f : fields)
        if (f.name == name) return &f.value;
    return nullptr;
}

DecodedForm decodeForm(std::string_view body) {
    DecodedForm form;
    size_t pos = 0;
    while (pos <= body.size()) {
        size_t end = body.find('&', pos);
        if (end == std::string_view::npos) end = body.size();
        std::string_view part = body.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty()) continue; // "a=1&&b=2" and a trailing "&" carry no field
        if (form.fields.size() == kMaxFormFields) {
            form.error = "too many form fields";
            form.fields.clear();
            return form;
        }
        size_t eq = part.find('=');
        FormField field;
        std::string_view rawName = part.substr(0, eq);
        std::string_view rawValue = eq == std::string_view::npos ? std::string_view{} : part.substr(eq + 1);
        if (!percentDecode(rawName, field.name, true) || !percentDecode(rawValue, field.value, true)) {
            form.error = "malformed percent-encoding in the form";
            form.fields.clear();
            return form;
        }
        if (form.find(field.name)) {
            form.error = "a form field is repeated";
            form.fields.clear();
            return form;
        }
        form.fields.push_back(std::move(field));
    }
    form.ok = true;
    return form;
}

std::string encodeFormValue(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size() * 3);
    for (char ch : value) {
        auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out;
}

std::optional<int64_t> parseWholeNumber(std::string_view text) {
    if (text.empty()) return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // Checked at every digit, so the value never overflows whatever the length of the text.
        if (value > kMaxWholeNumber) return std::nullopt;
    }
    return value;
}

namespace {

// Characters no one sees that still change what a name looks like or reads as: zero-width spaces
// and joiners, soft hyphens, tag characters, variation selectors, fillers (Unicode's default
// ignorable code points), and every bidirectional control, isolate and mark, which could make a
// name read backwards or pull the rest of a row along with it.
bool invisible(char32_t cp) {
    const utf8proc_property_t* p = utf8proc_get_property(static_cast<utf8proc_int32_t>(cp));
    if (p->ignorable) return true;
    switch (p->bidi_class) {
    case UTF8PROC_BIDI_CLASS_LRE:
    case UTF8PROC_BIDI_CLASS_LRO:
    case UTF8PROC_BIDI_CLASS_RLE:
    case UTF8PROC_BIDI_CLASS_RLO:
    case UTF8PROC_BIDI_CLASS_PDF:
    case UTF8PROC_BIDI_CLASS_LRI:
    case UTF8PROC_BIDI_CLASS_RLI:
    case UTF8PROC_BIDI_CLASS_FSI:
    case UTF8PROC_BIDI_CLASS_PDI:
        return true;
    default:
        return false;
    }
}

bool isMark(char32_t cp) {
    auto c = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
    return c == UTF8PROC_CATEGORY_MN || c == UTF8PROC_CATEGORY_MC || c == UTF8PROC_CATEGORY_ME;
}

bool isSpace(char32_t cp) {
    return utf8proc_category(static_cast<utf8proc_int32_t>(cp)) == UTF8PROC_CATEGORY_ZS;
}

// The text decomposed (NFD: "é" is "e" and a combining acute accent, so every accent counts as
// a mark) or composed (NFC: the other way round, so two names that look the same are the same
// text). The input is valid UTF-8.
std::string normalized(const std::string& text, utf8proc_option_t form) {
    utf8proc_uint8_t* out = nullptr;
    utf8proc_ssize_t n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                      static_cast<utf8proc_ssize_t>(text.size()), &out,
                                      static_cast<utf8proc_option_t>(UTF8PROC_STABLE | form));
    std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(out, &std::free);
    if (n < 0) return text; // only when memory runs out: the text as it was is still valid
    return std::string(reinterpret_cast<const char*>(out), static_cast<size_t>(n));
}

} // namespace

std::string sanitizeName(std::string_view raw) {
    // Decoded, made safe for a row, and stripped of what cannot be seen.
    std::string visible;
    visible.reserve(raw.size());
    size_t i = 0;
    while (i < raw.size()) {
        char32_t cp;
        size_t len = decodeUtf8(raw, i, cp);
        if (len == 0) {
            cp = kReplacementChar;
            len = 1;
        } else if (mustReplace(cp)) {
            cp = kNameFiller;
        } else if (invisible(cp)) {
            i += len;
            continue;
        }
        appendUtf8(visible, cp);
        i += len;
    }
    // At most kMaxMarksPerBase combining marks on each character, counted decomposed (forty
    // stacked accents would paint over the rows above and below), then composed and cut to
    // kMaxNameChars characters.
    std::string nfd = normalized(visible, UTF8PROC_DECOMPOSE);
    std::string fewMarks;
    fewMarks.reserve(nfd.size());
    size_t marks = 0;
    for (i = 0; i < nfd.size();) {
        char32_t cp;
        i += decodeUtf8(nfd, i, cp);
        marks = isMark(cp) ? marks + 1 : 0;
        if (marks <= kMaxMarksPerBase) appendUtf8(fewMarks, cp);
    }
    std::string nfc = normalized(fewMarks, UTF8PROC_COMPOSE);
    std::string out;
    out.reserve(std::min(nfc.size(), kMaxNameChars * 4));
    size_t chars = 0;
    bool onlySpaces = true;
    for (i = 0; i < nfc.size() && chars < kMaxNameChars; ++chars) {
        char32_t cp;
        size_t len = decodeUtf8(nfc, i, cp);
        if (cp != kNameFiller && !isSpace(cp)) onlySpaces = false;
        out.append(nfc, i, len);
        i += len;
    }
    if (onlySpaces) return std::string(kNoName);
    return out;
}

bool isValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        char32_t cp;
        size_t len = decodeUtf8(text, i, cp);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

} // namespace clutch::scores

#include "platform/host/PreferenceXml.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace nimbrel {

namespace {

// --- text checks ---------------------------------------------------------------------------

void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// pugixml decodes references itself, but it ends a value at a decoded &#0; (its strings are
// NUL-terminated) and leaves unknown entities in place. Android writes &#0; for a NUL in a
// string, and an unknown entity means a damaged file, so the references are decoded here:
// the five XML entities and decimal or hexadecimal character references, nothing else.
bool decodeReferences(std::string_view raw, std::string& out, std::string& error) {
    out.clear();
    out.reserve(raw.size());
    size_t i = 0;
    while (i < raw.size()) {
        const char c = raw[i];
        if (c != '&') {
            out += c;
            ++i;
            continue;
        }
        const size_t semi = raw.find(';', i);
        if (semi == std::string_view::npos || semi - i > 12) {
            error = "an '&' that starts no reference";
            return false;
        }
        const std::string_view ref = raw.substr(i + 1, semi - i - 1);
        i = semi + 1;
        if (ref == "lt") {
            out += '<';
        } else if (ref == "gt") {
            out += '>';
        } else if (ref == "amp") {
            out += '&';
        } else if (ref == "quot") {
            out += '"';
        } else if (ref == "apos") {
            out += '\'';
        } else if (ref.size() >= 2 && ref[0] == '#') {
            const bool hex = ref[1] == 'x';
            const std::string_view digits = ref.substr(hex ? 2 : 1);
            uint32_t cp = 0;
            auto r = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
            if (digits.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size() ||
                cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
                error = "a bad character reference &" + std::string(ref) + ";";
                return false;
            }
            appendUtf8(out, cp);
        } else {
            error = "an unknown entity &" + std::string(ref) + "; (only the XML five are allowed)";
            return false;
        }
    }
    return true;
}

// --- numbers -------------------------------------------------------------------------------

bool parseJavaInt(std::string_view s, int64_t lo, int64_t hi, int64_t& out) {
    // Integer.parseInt / Long.parseLong: an optional sign, digits, nothing else.
    const bool plus = !s.empty() && s[0] == '+';
    if (plus) s.remove_prefix(1);
    if (s.empty() || s[0] == '+' || (plus && s[0] == '-')) return false;
    int64_t v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

// The power of ten of a well-formed decimal's leading digit ("123e5" -> 7, "0.01" -> -2).
long decimalExponent(std::string_view s) {
    const size_t e = s.find_first_of("eE");
    long exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view x = s.substr(e + 1);
        if (!x.empty() && x[0] == '+') x.remove_prefix(1);
        if (std::from_chars(x.data(), x.data() + x.size(), exponent).ec != std::errc())
            exponent = x.starts_with('-') ? -100000 : 100000;
    }
    const std::string_view mantissa = s.substr(0, e);
    const size_t point = std::min(mantissa.find('.'), mantissa.size());
    const size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos) return -100000;
    const long lead =
        first < point ? static_cast<long>(point - first) - 1 : -static_cast<long>(first - point);
    return lead + exponent;
}

size_t lineOf(std::string_view text, ptrdiff_t offset) {
    if (offset < 0) return 0;
    const size_t end = std::min(text.size(), static_cast<size_t>(offset));
    return 1 +
           static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<ptrdiff_t>(end), '\n'));
}

// --- writing -------------------------------------------------------------------------------

// Android's serializer escapes every character below 64 that needs it: all control
// characters as &#N; (tab and line feed included), and " & < > by name.
void appendEscaped(std::string& out, std::string_view s) {
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 32) {
            out += "&#";
            out += std::to_string(c);
            out += ';';
        } else if (c == '"') {
            out += "&quot;";
        } else if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else {
            out += ch;
        }
    }
}

} // namespace

std::string formatJavaFloat(float v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
    if (v == 0.0f) return std::signbit(v) ? "-0.0" : "0.0";
    // The shortest digits that read back to v, then Java's layout: plain between 10^-3 and
    // 10^7, otherwise d.dddE[-]n; always at least one digit after the point.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
    std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));
    const size_t epos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, epos))
        if (c != '.') digits += c;
    int exponent = 0;
    std::from_chars(sci.data() + epos + 1 + (sci[epos + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                    exponent);
    if (digits.size() == 1) {
        // Java never prints fewer than two digits and picks the two-digit decimal nearest to
        // the value, which shows where the shortest one-digit form would not (1.4E-45).
        r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 1);
        if (buf[2] != '0') {
            digits = {buf[0], buf[2]};
            const char* e = std::find(buf, r.ptr, 'e') + 1;
            std::from_chars(e + (*e == '+' ? 1 : 0), r.ptr, exponent);
        }
    }
    std::string out = v < 0 ? "-" : "";
    const float a = std::fabs(v);
    if (a >= 1e-3f && a < 1e7f) {
        if (exponent >= 0) {
            const size_t intDigits = static_cast<size_t>(exponent) + 1;
            if (digits.size() <= intDigits) {
                out += digits + std::string(intDigits - digits.size(), '0') + ".0";
            } else {
                out += digits.substr(0, intDigits) + "." + digits.substr(intDigits);
            }
        } else {
            out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
        }
    } else {
        out += digits.substr(0, 1) + "." + (digits.size() > 1 ? digits.substr(1) : "0") + "E" +
               std::to_string(exponent);
    }
    return out;
}

bool parseJavaFloat(std::string_view s, float& out) {
    // Float.parseFloat trims every character up to and including the blank.
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    float v;
    if (s == "NaN") {
        v = std::numeric_limits<float>::quiet_NaN();
    } else if (s == "Infinity") {
        v = std::numeric_limits<float>::infinity();
    } else {
        if (!s.empty() && std::strchr("fFdD", s.back())) s.remove_suffix(1);
        if (s.empty() || !(std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '.')) return false;
        auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
        // An out-of-range text rounds to infinity or zero in Java; from_chars reports it instead.
        if (r.ec == std::errc::result_out_of_range && r.ptr == s.data() + s.size()) {
            v = decimalExponent(s) > 0 ? std::numeric_limits<float>::infinity() : 0.0f;
        } else if (r.ec != std::errc() || r.ptr != s.data() + s.size()) {
            return false;
        }
    }
    out = negative ? -v : v;
    return true;
}

bool isValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t len = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        const uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

bool readPreferenceXml(std::string_view text, PreferenceMap& out, std::string& error, bool requireUtf8) {
    out.clear();
    if (requireUtf8 && !isValidUtf8(text)) {
        error = "the file is not valid UTF-8";
        return false;
    }
    pugi::xml_document doc;
    // No escapes (decoded above, strictly), white space kept (a string may be blanks only),
    // and the document type kept so that it can be refused.
    const unsigned flags = pugi::parse_cdata | pugi::parse_wconv_attribute | pugi::parse_eol |
                           pugi::parse_ws_pcdata | pugi::parse_doctype;
    const pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size(), flags, pugi::encoding_utf8);
    if (!r) {
        error = "line " + std::to_string(lineOf(text, r.offset)) + ": " + r.description();
        return false;
    }
    auto fail = [&](const pugi::xml_node& n, const std::string& what) {
        error = "line " + std::to_string(lineOf(text, n.offset_debug())) + ": " + what;
        return false;
    };
    pugi::xml_node map;
    for (pugi::xml_node n : doc.children()) {
        if (n.type() == pugi::node_doctype) return fail(n, "a document type declaration is not allowed");
        if (n.type() == pugi::node_element) {
            if (map) return fail(n, "more than one top-level element");
            map = n;
        }
    }
    if (!map) {
        error = "no <map> element (an empty or truncated file)";
        return false;
    }
    if (std::strcmp(map.name(), "map") != 0) return fail(map, "the top-level element is not <map>");

    std::string name, value;
    for (pugi::xml_node e : map.children()) {
        if (e.type() != pugi::node_element) continue;
        const std::string_view tag = e.name();
        const pugi::xml_attribute nameAttr = e.attribute("name");
        if (!nameAttr) return fail(e, "<" + std::string(tag) + "> without a name");
        std::string why;
        if (!decodeReferences(nameAttr.value(), name, why)) return fail(e, why);
        auto attributeValue = [&](std::string& into) {
            const pugi::xml_attribute a = e.attribute("value");
            if (!a) {
                why = "<" + std::string(tag) + " name=\"" + name + "\"> without a value";
                return false;
            }
            return decodeReferences(a.value(), into, why);
        };
        auto textOf = [&](const pugi::xml_node& holder, std::string& into) {
            into.clear();
            std::string part;
            for (pugi::xml_node t : holder.children()) {
                if (t.type() == pugi::node_pcdata) {
                    if (!decodeReferences(t.value(), part, why)) return false;
                    into += part;
                } else if (t.type() == pugi::node_cdata) {
                    into += t.value();
                } else if (t.type() == pugi::node_element) {
                    why = "an element inside <" + std::string(holder.name()) + ">";
                    return false;
                }
            }
            return true;
        };
        if (tag == "string") {
            if (!textOf(e, value)) return fail(e, why);
            out.insert_or_assign(name, PreferenceValue(value));
        } else if (tag == "int" || tag == "long") {
            if (!attributeValue(value)) return fail(e, why);
            int64_t v = 0;
            const bool isInt = tag == "int";
            if (!parseJavaInt(value, isInt ? INT32_MIN : INT64_MIN, isInt ? INT32_MAX : INT64_MAX, v))
                return fail(e, "\"" + value + "\" is not a " + (isInt ? "32" : "64") + "-bit integer");
            out.insert_or_assign(name, isInt ? PreferenceValue(static_cast<int32_t>(v)) : PreferenceValue(v));
        } else if (tag == "float") {
            if (!attributeValue(value)) return fail(e, why);
            float v = 0;
            if (!parseJavaFloat(value, v)) return fail(e, "\"" + value + "\" is not a float");
            out.insert_or_assign(name, PreferenceValue(v));
        } else if (tag == "boolean") {
            if (!attributeValue(value)) return fail(e, why);
            if (value != "true" && value != "false") return fail(e, "\"" + value + "\" is not true or false");
            out.insert_or_assign(name, PreferenceValue(value == "true"));
        } else if (tag == "set") {
            StringSet set;
            for (pugi::xml_node item : e.children()) {
                if (item.type() == pugi::node_pcdata || item.type() == pugi::node_cdata) {
                    if (std::string_view(item.value()).find_first_not_of(" \t\n\r") != std::string_view::npos)
                        return fail(item, "text inside <set> outside a <string>");
                    continue;
                }
                if (item.type() != pugi::node_element) continue;
                if (std::strcmp(item.name(), "string") != 0) return fail(item, "a <set> holds only <string>");
                if (!textOf(item, value)) return fail(item, why);
                set.push_back(value);
            }
            std::sort(set.begin(), set.end());
            set.erase(std::unique(set.begin(), set.end()), set.end());
            out.insert_or_assign(name, PreferenceValue(std::move(set)));
        } else if (tag == "null") {
            // Android never stores a null preference (putting null removes the key).
            out.erase(name);
        } else {
            return fail(e, "an unknown entry <" + std::string(tag) + ">");
        }
    }
    return true;
}

std::string writePreferenceXml(const PreferenceMap& map) {
    std::string out = "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\n";
    if (map.empty()) return out + "<map />\n";
    out += "<map>\n";
    for (const auto& entry : map) {
        // Named apart from the pair: a lambda may not capture a structured binding in clang 14.
        const std::string& key = entry.first;
        const PreferenceValue& value = entry.second;
        auto open = [&](const char* tag) {
            out += "    <";
            out += tag;
            out += " name=\"";
            appendEscaped(out, key);
            out += '"';
        };
        auto scalar = [&](const char* tag, const std::string& v) {
            open(tag);
            out += " value=\"" + v + "\" />\n";
        };
        switch (typeOf(value)) {
        case PreferenceType::Bool:
            scalar("boolean", std::get<bool>(value) ? "true" : "false");
            break;
        case PreferenceType::Int:
            scalar("int", std::to_string(std::get<int32_t>(value)));
            break;
        case PreferenceType::Long:
            scalar("long", std::to_string(std::get<int64_t>(value)));
            break;
        case PreferenceType::Float:
            scalar("float", formatJavaFloat(std::get<float>(value)));
            break;
        case PreferenceType::String:
            open("string");
            out += '>';
            appendEscaped(out, std::get<std::string>(value));
            out += "</string>\n";
            break;
        case PreferenceType::StringSet: {
            const StringSet& set = std::get<StringSet>(value);
            open("set");
            if (set.empty()) {
                out += " />\n";
                break;
            }
            out += ">\n";
            for (const std::string& s : set) {
                out += "        <string>";
                appendEscaped(out, s);
                out += "</string>\n";
            }
            out += "    </set>\n";
            break;
        }
        }
    }
    return out + "</map>\n";
}

} // namespace nimbrel

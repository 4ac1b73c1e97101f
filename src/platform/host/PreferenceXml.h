// The Android side's shared-preferences XML: a <map> of <boolean|int|long|float name value/>,
// <string name>text</string> and <set name><string>..</string></set>, read with pugixml and
// written exactly as Android writes it (layout, escaping, number forms). Text in, text out:
// files and the .bak protocol are in PreferenceFile.h.
//
// The reader is strict about structure (an unknown entry, a bad number, a DTD, an unknown
// entity or malformed UTF-8 fails the whole text: Android's reader fails the same way) and
// lenient where Android's own writer is odd (control characters as &#N;, &#0; included).
#pragma once

#include "platform/host/Preferences.h"

#include <string>
#include <string_view>

namespace nimbrel {

/// Parses a whole file's text into `out` (replaced). False with a message naming the line.
/// Without `requireUtf8` malformed UTF-8 passes through as bytes: only for a writer that is
/// to repair such a file (it must not write those bytes back).
bool readPreferenceXml(std::string_view text, PreferenceMap& out, std::string& error,
                       bool requireUtf8 = true);

/// Well-formed UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
bool isValidUtf8(std::string_view s);

/// The file's text as Android writes it, entries in key order.
std::string writePreferenceXml(const PreferenceMap& map);

/// A float as Java's Float.toString writes it: "3.0", "1.0E-5", "NaN", "-Infinity".
std::string formatJavaFloat(float v);
/// A float as Java's Float.parseFloat reads it (surrounding blanks, sign, exponent, an f or
/// d suffix, NaN, Infinity). False when the text is not a number.
bool parseJavaFloat(std::string_view text, float& out);

} // namespace nimbrel

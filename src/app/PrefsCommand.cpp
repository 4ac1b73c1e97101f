// `nimbrel prefs`: the stand-in for the Android side. Reads and writes the preference file
// exactly as Android's shared preferences do (layout, escaping, the .bak protocol), so that a
// running wallpaper's watcher picks every change up. Values are checked against the type that
// the wallpaper reads each key with; a wrong value leaves the file untouched.
#include "app/Commands.h"

#include "platform/engine/Convert.h"
#include "platform/host/PreferenceFile.h"
#include "platform/host/PreferenceXml.h"
#include "scene/settings.h"
#include "wallpaper/Host.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <iostream>
#include <memory>

namespace nimbrel::app {

namespace {

struct PrefsOptions {
    std::string file;
    std::string type;
    std::vector<std::string> args;
};

const Nimbrel::settings::PreferenceKey* tableKey(std::string_view key) {
    for (const auto& k : Nimbrel::settings::preferenceKeys())
        if (k.key == key) return &k;
    return nullptr;
}

template <class T>
bool parseWhole(const std::string& s, T& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

/// The value for one KEY=VALUE, typed by --type or by the key table; "" or a message.
std::string typedValue(const std::string& key, const std::string& text, const std::string& typeOption,
                       PreferenceValue& out) {
    // Bytes from a shell in another encoding would make a file the reader refuses.
    if (!isValidUtf8(key)) return "the key is not valid UTF-8 (is the shell's locale UTF-8?)";
    PreferenceType type;
    const auto* known = tableKey(key);
    if (!typeOption.empty()) {
        if (!parsePreferenceType(typeOption, type) || type == PreferenceType::StringSet)
            return "unknown type \"" + typeOption + "\" (bool, int, long, float or string)";
    } else if (known) {
        type = known->type;
    } else {
        return "\"" + key + "\" is not a key the wallpaper reads: give its type with --type";
    }
    switch (type) {
    case PreferenceType::Bool:
        if (text != "true" && text != "false") return key + ": \"" + text + "\" is not true or false";
        out = text == "true";
        break;
    case PreferenceType::Int: {
        int32_t v;
        if (!parseWhole(text, v)) return key + ": \"" + text + "\" is not a 32-bit integer";
        out = v;
        break;
    }
    case PreferenceType::Long: {
        int64_t v;
        if (!parseWhole(text, v)) return key + ": \"" + text + "\" is not a 64-bit integer";
        out = v;
        break;
    }
    case PreferenceType::Float: {
        float v;
        if (!parseJavaFloat(text, v)) return key + ": \"" + text + "\" is not a number";
        out = v;
        break;
    }
    case PreferenceType::String: {
        if (!isValidUtf8(text)) return key + ": the value is not valid UTF-8 (is the shell's locale UTF-8?)";
        // The wallpaper's string keys hold whole numbers; an explicit --type lets anything through.
        if (known && typeOption.empty() && !tryParseInt32(text))
            return key + ": \"" + text + "\" is not a whole number in the 32-bit range";
        out = text;
        break;
    }
    case PreferenceType::StringSet:
        break;
    }
    return "";
}

std::string valueText(const PreferenceValue& v) {
    switch (typeOf(v)) {
    case PreferenceType::Bool:
        return std::get<bool>(v) ? "true" : "false";
    case PreferenceType::Int:
        return std::to_string(std::get<int32_t>(v));
    case PreferenceType::Long:
        return std::to_string(std::get<int64_t>(v));
    case PreferenceType::Float:
        return formatJavaFloat(std::get<float>(v));
    case PreferenceType::String:
        return Json(std::get<std::string>(v))
            .dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
    case PreferenceType::StringSet:
        return Json(std::get<StringSet>(v)).dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
    }
    return "";
}

/// A mistake in what was asked or in the store: status 2.
int fail(const std::string& message) {
    std::cerr << message << "\n";
    return 2;
}

/// The machine cannot do the job (a full disk, a read-only folder, a lock): status 1.
int cannot(const std::string& message) {
    fail(message);
    return 1;
}

/// Reads the store. One that the wallpaper refuses only for its size or for bytes that are
/// not UTF-8 is still read (with `refusal` saying why the wallpaper refuses it), so that the
/// command can show it and an unset or a smaller value can repair it.
int load(const std::string& path, PreferenceMap& map, std::string& refusal) {
    std::string error;
    if (loadPreferenceFile(path, map, error) != PreferenceLoad::Failed) return 0;
    std::string repairError;
    if (loadPreferenceFile(path, map, repairError, PREFERENCE_REPAIR_READ) != PreferenceLoad::Failed) {
        refusal = error;
        return 0;
    }
    return fail(error + " (nothing changed; fix or remove the file)");
}

/// For list and get: the contents, with a warning when the wallpaper refuses them.
int loadToShow(const std::string& path, PreferenceMap& map) {
    std::string refusal;
    if (int s = load(path, map, refusal)) return s;
    if (!refusal.empty())
        std::cerr << "warning: the wallpaper refuses this file (" << refusal
                  << "); unset keys or set smaller values to repair it\n";
    return 0;
}

/// Why writing the map would carry on a fault of the file it was read from; "" when none.
std::string storedBytesFault(const PreferenceMap& map) {
    auto valid = [](const PreferenceValue& v) {
        if (const auto* s = std::get_if<std::string>(&v)) return isValidUtf8(*s);
        if (const auto* set = std::get_if<StringSet>(&v))
            return std::all_of(set->begin(), set->end(), [](const std::string& x) { return isValidUtf8(x); });
        return true;
    };
    for (const auto& [key, value] : map) {
        if (!isValidUtf8(key))
            return "a stored key is not valid UTF-8 (" + valueText(PreferenceValue(key)) + "): unset it";
        if (!valid(value)) return key + ": the stored value is not valid UTF-8: set it again or unset it";
    }
    return "";
}

int runList(const PrefsOptions& o) {
    PreferenceMap map;
    if (int s = loadToShow(o.file, map)) return s;
    for (const auto& [key, value] : map)
        std::cout << key << " " << preferenceTypeName(typeOf(value)) << " " << valueText(value) << "\n";
    return 0;
}

int runGet(const PrefsOptions& o) {
    if (o.args.size() != 1) return fail("usage: nimbrel prefs get KEY");
    PreferenceMap map;
    if (int s = loadToShow(o.file, map)) return s;
    const auto it = map.find(o.args[0]);
    if (it == map.end()) {
        std::cerr << "no key \"" << o.args[0] << "\"\n";
        return 1;
    }
    const PreferenceValue& v = it->second;
    std::cout << (typeOf(v) == PreferenceType::String ? std::get<std::string>(v) : valueText(v)) << "\n";
    return 0;
}

/// Loads under the writers' lock, applies `edit`, writes as Android does.
template <class Edit>
int rewrite(const PrefsOptions& o, Edit&& edit) {
    // Android makes its shared_prefs folder on first use; so do we, private to the user.
    std::string error;
    if (!makeStoreFolder(folderOf(o.file), error)) return cannot(error);
    PreferenceWriteLock lock(o.file);
    if (!lock.locked()) return cannot(lock.error() + " (nothing changed)");
    if (!restorePreferenceBackup(o.file, error)) return cannot(error);
    PreferenceMap map;
    std::string refusal;
    if (int s = load(o.file, map, refusal)) return s;
    if (std::string e = edit(map); !e.empty()) return fail(e + " (nothing changed)");
    if (std::string e = storedBytesFault(map); !e.empty()) return fail(e + " (nothing changed)");
    if (std::string e = preferenceContentsFault(map); !e.empty()) return fail(e + " (nothing changed)");
    if (!savePreferenceFile(o.file, map, error)) return cannot(error + " (nothing changed)");
    return 0;
}

int runSet(const PrefsOptions& o) {
    if (o.args.empty()) return fail("usage: nimbrel prefs set KEY=VALUE ...");
    // Every value is checked before anything is written: all of them, or none.
    std::vector<std::pair<std::string, PreferenceValue>> values;
    for (const std::string& a : o.args) {
        const auto eq = a.find('=');
        if (eq == std::string::npos || eq == 0) return fail("expected KEY=VALUE, got \"" + a + "\"");
        PreferenceValue v;
        if (std::string e = typedValue(a.substr(0, eq), a.substr(eq + 1), o.type, v); !e.empty())
            return fail(e + " (nothing changed)");
        // An explicit type the wallpaper does not read the key with is stored as asked, but
        // the wallpaper's typed read would then give the key's default: say so.
        if (const auto* known = tableKey(a.substr(0, eq)); known && typeOf(v) != known->type)
            std::cerr << "warning: the wallpaper reads " << known->key << " as "
                      << preferenceTypeName(known->type) << "; stored as " << preferenceTypeName(typeOf(v))
                      << " it reads the default instead\n";
        values.emplace_back(a.substr(0, eq), std::move(v));
    }
    return rewrite(o, [&](PreferenceMap& map) {
        for (auto& [k, v] : values)
            map.insert_or_assign(k, std::move(v));
        return std::string();
    });
}

int runUnset(const PrefsOptions& o) {
    if (o.args.empty()) return fail("usage: nimbrel prefs unset KEY ...");
    return rewrite(o, [&](PreferenceMap& map) {
        for (const std::string& k : o.args)
            map.erase(k);
        return std::string();
    });
}

} // namespace

void addPrefs(CLI::App& app, int& status) {
    auto o = std::make_shared<PrefsOptions>();
    CLI::App* prefs =
        app.add_subcommand("prefs", "Read and write the preferences, which a running wallpaper follows");
    prefs->add_option("--file", o->file,
                      std::string("Preference file (default: ") + SHOWN_PREFERENCE_PATH + ")");
    prefs->require_subcommand(1);
    auto sub = [&](const char* name, const char* help, int (*run)(const PrefsOptions&),
                   const char* argsHelp) {
        CLI::App* s = prefs->add_subcommand(name, help);
        s->fallthrough();
        if (argsHelp) s->add_option("ARGS", o->args, argsHelp);
        if (std::string_view(name) == "set")
            s->add_option("--type", o->type,
                          "Store type for every value: bool, int, long, float or string "
                          "(default: the type the wallpaper reads the key with)");
        s->callback([o, run, &status] {
            if (o->file.empty()) o->file = defaultPreferencePath();
            status = run(*o);
        });
    };
    sub("list", "Print every stored key with its type and value", &runList, nullptr);
    sub("get", "Print one key's value", &runGet, "KEY");
    sub("set", "Store values, each typed as the wallpaper reads its key", &runSet, "KEY=VALUE ...");
    sub("unset", "Remove keys", &runUnset, "KEY ...");
}

} // namespace nimbrel::app

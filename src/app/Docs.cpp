#include "app/Docs.h"

#include <fmt/format.h>

#include <functional>
#include <vector>

namespace nimbrel::app {

namespace {

struct Command {
    std::string path; ///< "render", "prefs set"; "" for nimbrel itself
    const CLI::App* app;
};

// Every command, depth first, in the order --help lists them.
std::vector<Command> allCommands(const CLI::App& root) {
    std::vector<Command> out;
    std::function<void(const CLI::App&, const std::string&)> walk = [&](const CLI::App& a,
                                                                        const std::string& path) {
        out.push_back({path, &a});
        for (const CLI::App* sub : a.get_subcommands([](const CLI::App*) { return true; }))
            walk(*sub, path.empty() ? sub->get_name() : path + " " + sub->get_name());
    };
    walk(root, "");
    return out;
}

std::vector<const CLI::Option*> namedOptions(const CLI::App& a) {
    return a.get_options([](const CLI::Option* o) { return o->nonpositional(); });
}

std::vector<const CLI::Option*> positionals(const CLI::App& a) {
    return a.get_options([](const CLI::Option* o) { return !o->nonpositional(); });
}

std::vector<const CLI::App*> subcommandsOf(const CLI::App& a) {
    return a.get_subcommands([](const CLI::App*) { return true; });
}

// Text as roff shows it: backslashes, and a line that would start with a request.
std::string roff(const std::string& text) {
    std::string out;
    bool lineStart = true;
    for (char c : text) {
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
        lineStart = c == '\n';
    }
    return out;
}

std::string singleQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string joinedNames(const CLI::App& a, bool withOptions) {
    std::string words;
    for (const CLI::App* sub : subcommandsOf(a))
        words += (words.empty() ? "" : " ") + sub->get_name();
    if (withOptions)
        for (const CLI::Option* o : namedOptions(a))
            words += (words.empty() ? "" : " ") + o->get_name();
    return words;
}

// Options that take a value, whose next word is a file or a free text.
std::string valueOptionsPattern(const std::vector<Command>& commands, const char* separator) {
    std::vector<std::string> names;
    for (const Command& c : commands)
        for (const CLI::Option* o : namedOptions(*c.app))
            if (o->get_expected_max() > 0 &&
                std::find(names.begin(), names.end(), o->get_name()) == names.end())
                names.push_back(o->get_name());
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : separator) + n;
    return out;
}

std::string pathCases(const std::vector<Command>& commands) {
    std::string out;
    for (const Command& c : commands) {
        if (c.path.empty()) continue;
        const size_t space = c.path.rfind(' ');
        const std::string parent = space == std::string::npos ? "" : c.path.substr(0, space);
        out += (out.empty() ? "" : "|") + ("\"" + parent + ":" + c.app->get_name() + "\"");
    }
    return out;
}

} // namespace

std::string manPage(const CLI::App& root, const std::string& version, const std::string& date) {
    std::string m = fmt::format(".TH NIMBREL 1 \"{}\" \"nimbrel {}\" \"User Commands\"\n", date, version);
    m += ".SH NAME\nnimbrel \\- a weather live wallpaper engine\n";
    m += ".SH SYNOPSIS\n.B nimbrel\n.I COMMAND\n[\\fIOPTIONS\\fR] [\\fIARGUMENTS\\fR]\n";
    m += ".SH DESCRIPTION\n" + roff(root.get_description()) +
         ". A 3D landscape under the sky of the user's place and time, with its weather.\n"
         "Each job is a command; \\fBnimbrel\\fR \\fICOMMAND\\fR \\fB\\-\\-help\\fR prints what this page "
         "says of it.\n";
    m += ".SH COMMANDS\n";
    for (const Command& c : allCommands(root)) {
        if (c.path.empty()) continue;
        std::string synopsis = "nimbrel " + c.path + (namedOptions(*c.app).empty() ? "" : " [OPTIONS]");
        if (!subcommandsOf(*c.app).empty()) synopsis += " COMMAND";
        for (const CLI::Option* p : positionals(*c.app))
            synopsis += " [" + p->get_name(true) + "]";
        m += ".SS \"" + roff(synopsis) + "\"\n" + roff(c.app->get_description()) + "\n";
        for (const CLI::Option* o : namedOptions(*c.app)) {
            m += ".TP\n\\fB" + roff(o->get_name()) + "\\fR";
            if (o->get_expected_max() > 0 && !o->get_type_name().empty())
                m += " \\fI" + roff(o->get_type_name()) + "\\fR";
            m += "\n" + roff(o->get_description());
            if (!o->get_default_str().empty()) m += " (default: " + roff(o->get_default_str()) + ")";
            m += "\n";
        }
        for (const CLI::Option* p : positionals(*c.app))
            m += ".TP\n\\fI" + roff(p->get_name(true)) + "\\fR\n" + roff(p->get_description()) + "\n";
        if (!c.app->get_footer().empty()) m += ".PP\n.nf\n" + roff(c.app->get_footer()) + "\n.fi\n";
    }
    if (!root.get_footer().empty()) m += ".SH EXAMPLES\n.nf\n" + roff(root.get_footer()) + "\n.fi\n";
    m += ".SH EXIT STATUS\n"
         ".TP\n0\nThe job was done.\n"
         ".TP\n1\nThe machine could not do it: no display, no OpenGL, no \\fBffmpeg\\fR, a file that "
         "cannot be written (the preferences included), or a key \\fBprefs get\\fR does not find.\n"
         ".TP\n2\nA mistake on the command line, in a script, a scene file, the configuration or the "
         "preference file.\n"
         ".TP\n4\n\\fBweather\\fR: the network or the source's server failed.\n"
         ".TP\n5\n\\fBweather\\fR: the reply was not the source's format, cut off, too large, out of range "
         "or too old.\n"
         ".TP\n130\nA video stopped by Ctrl\\-C (its partial file removed).\n"
         ".TP\n128 + N\n\\fBweather \\-\\-once\\fR stopped by signal N (SIGTERM or SIGINT).\n"
         ".PP\nOn a failure the preferences are left as they were.\n";
    m += ".SH FILES\n"
         "\\fI$XDG_CONFIG_HOME\\fR stands for \\fI~/.config\\fR and \\fI$XDG_CACHE_HOME\\fR for "
         "\\fI~/.cache\\fR when they are not set.\n"
         ".TP\n\\fI$XDG_CONFIG_HOME/nimbrel/shared_prefs/nimbrel_preferences.xml\\fR\n"
         "The preferences, which a running wallpaper follows as they change; \\fBnimbrel prefs\\fR and "
         "\\fBnimbrel weather\\fR write them. The file keeps the layout of Android's shared preferences "
         "(and its \\fI.bak\\fR file while a write is under way), so that a store from the phone's "
         "wallpaper reads as it is.\n"
         ".TP\n\\fI$XDG_CONFIG_HOME/nimbrel/nimbrel.toml\\fR\n"
         "The configuration: its \\fB[weather]\\fR table's place turns on live weather in \\fBrun\\fR and "
         "is the default place of \\fBweather\\fR.\n"
         ".TP\n\\fI$XDG_CACHE_HOME/nimbrel/weather/\\fR\n"
         "The last good reply of each weather source, with its Last\\-Modified and Expires, private to the "
         "user (it holds the place).\n"
         ".TP\n\\fI/usr/lib/systemd/user/nimbrel.service\\fR\n"
         "The user unit that starts \\fBnimbrel run \\-\\-desktop\\fR with the graphical session "
         "(\\fBsystemctl \\-\\-user enable \\-\\-now nimbrel\\fR); \\fI~/.local/share/systemd/user/\\fR for "
         "an install under \\fI~/.local\\fR.\n"
         ".TP\n\\fI/usr/share/nimbrel/autostart/nimbrel.desktop\\fR\n"
         "An XDG autostart entry for a session without systemd, to copy into \\fI~/.config/autostart\\fR.\n";
    m +=
        ".SH SCREEN SAVERS AND LOCK SCREENS\n"
        "\\fBnimbrel saver\\fR draws into the window a screen\\-saver daemon gives it: "
        "\\fB\\-window\\-id\\fR \\fIID\\fR, else \\fBXSCREENSAVER_WINDOW\\fR, else with \\fB\\-root\\fR the "
        "root window. It ends when the window is destroyed or on SIGTERM, and runs beside "
        "\\fBnimbrel run \\-\\-desktop\\fR.\n"
        ".TP\nxscreensaver\nIn the \\fBprograms:\\fR list of \\fI~/.xscreensaver\\fR:\n"
        ".nf\n  GL: \"Nimbrel\"  nimbrel saver \\-root  \\en\\e\n.fi\n"
        ".TP\nxsecurelock\nIt runs a saver by its path, with \\fBXSCREENSAVER_WINDOW\\fR set for each "
        "monitor: "
        "a script \\fI~/.local/bin/nimbrel\\-saver\\fR holding \\fBexec nimbrel saver \"$@\"\\fR, made "
        "executable, and\n"
        ".nf\n  XSECURELOCK_SAVER=$HOME/.local/bin/nimbrel\\-saver xsecurelock\n.fi\n"
        ".TP\nWayland lock screens that host a background program\n"
        "A lock screen such as swaylock\\-plugin runs a wallpaper program under its lock, as a layer\\-shell "
        "client of its own display; without a window, \\fBnimbrel saver\\fR draws a background surface on "
        "each of its outputs:\n"
        ".nf\n  swaylock\\-plugin \\-\\-command 'nimbrel saver'\n.fi\n";
    m += ".SH SEE ALSO\n.BR ffmpeg (1),\n.BR xscreensaver (1),\n.BR xsecurelock (1)\n";
    return m;
}

std::string bashCompletion(const CLI::App& root) {
    const std::vector<Command> commands = allCommands(root);
    std::string s =
        "# bash completion for nimbrel (generated from its --help)\n"
        "_nimbrel() {\n"
        "    local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"${COMP_WORDS[COMP_CWORD-1]}\" path=\"\" w i\n"
        "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        "        w=\"${COMP_WORDS[i]}\"\n"
        "        case \"$path:$w\" in\n"
        "            " +
        pathCases(commands) +
        ") path=\"${path:+$path }$w\" ;;\n"
        "        esac\n"
        "    done\n"
        "    case \"$prev\" in\n"
        "        " +
        valueOptionsPattern(commands, "|") +
        ") return 0 ;;\n"
        "    esac\n"
        "    local words=\"\"\n"
        "    case \"$path\" in\n";
    for (const Command& c : commands)
        s += "        \"" + c.path + "\") words=\"" + joinedNames(*c.app, true) + "\" ;;\n";
    s += "    esac\n"
         "    COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
         "}\n"
         "complete -o default -F _nimbrel nimbrel\n";
    return s;
}

std::string zshCompletion(const CLI::App& root) {
    const std::vector<Command> commands = allCommands(root);
    auto item = [](const std::string& name, const std::string& help) {
        std::string n;
        for (char c : name)
            n += c == ':' ? std::string("\\:") : std::string(1, c);
        return singleQuoted(n + ":" + help);
    };
    std::string s = "#compdef nimbrel\n# zsh completion for nimbrel (generated from its --help)\n"
                    "_nimbrel() {\n"
                    "    local p=\"\" w i\n"
                    "    local -a items\n"
                    "    for ((i = 2; i < CURRENT; i++)); do\n"
                    "        w=${words[i]}\n"
                    "        case \"$p:$w\" in\n"
                    "            (" +
                    pathCases(commands) +
                    ") p=\"${p:+$p }$w\" ;;\n"
                    "        esac\n"
                    "    done\n"
                    "    case ${words[CURRENT-1]} in\n"
                    "        (" +
                    valueOptionsPattern(commands, "|") +
                    ") _files; return ;;\n"
                    "    esac\n"
                    "    case \"$p\" in\n";
    for (const Command& c : commands) {
        s += "        (\"" + c.path + "\") items=(";
        for (const CLI::App* sub : subcommandsOf(*c.app))
            s += " " + item(sub->get_name(), sub->get_description());
        for (const CLI::Option* o : namedOptions(*c.app))
            s += " " + item(o->get_name(), o->get_description());
        s += " ) ;;\n";
    }
    s += "    esac\n"
         "    _describe -t commands nimbrel items\n"
         "    _files\n"
         "}\n"
         "_nimbrel \"$@\"\n";
    return s;
}

std::string fishCompletion(const CLI::App& root) {
    const std::vector<Command> commands = allCommands(root);
    auto quoted = [](const std::string& text) {
        std::string out = "'";
        for (char c : text) {
            if (c == '\'' || c == '\\') out += '\\';
            out += c;
        }
        return out + "'";
    };
    std::string cases;
    for (const Command& c : commands) {
        if (c.path.empty()) continue;
        const size_t space = c.path.rfind(' ');
        cases += " " + quoted((space == std::string::npos ? "" : c.path.substr(0, space)) + ":" +
                              c.app->get_name());
    }
    std::string s = "# fish completion for nimbrel (generated from its --help)\n"
                    "function __nimbrel_path\n"
                    "    set -l path ''\n"
                    "    for w in (commandline -opc)[2..-1]\n"
                    "        switch \"$path:$w\"\n"
                    "            case" +
                    cases +
                    "\n"
                    "                set path (string trim -- \"$path $w\")\n"
                    "        end\n"
                    "    end\n"
                    "    echo $path\n"
                    "end\n"
                    "function __nimbrel_at\n"
                    "    set -l path (__nimbrel_path)\n"
                    "    test \"$path\" = \"$argv[1]\"\n"
                    "end\n";
    for (const Command& c : commands) {
        const std::string at = "complete -c nimbrel -n " + quoted("__nimbrel_at " + quoted(c.path));
        for (const CLI::App* sub : subcommandsOf(*c.app))
            s += at + " -f -a " + quoted(sub->get_name()) + " -d " + quoted(sub->get_description()) + "\n";
        for (const CLI::Option* o : namedOptions(*c.app)) {
            s += at;
            for (const std::string& l : o->get_lnames())
                s += " -l " + l;
            for (const std::string& n : o->get_snames())
                s += " -s " + n;
            s += (o->get_expected_max() > 0 ? " -r" : "") + std::string(" -d ") +
                 quoted(o->get_description()) + "\n";
        }
    }
    return s;
}

} // namespace nimbrel::app

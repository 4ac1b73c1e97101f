/*
 * Builds the settings window and saves each change as soon as a control reports it. A signal
 * handler reads the controls into a heap-allocated Window, then writes the preference store or the
 * configuration file; when the write is refused, it restores the previous values and the reason is
 * shown. A chosen place goes to both files, the configuration first. Place searches run on a
 * worker thread and previews in a child process, each behind a timer that restarts on new input.
 * Their callbacks carry a pointer to the Window, so destroyed cancels them and they test for that
 * before following it.
 */
#include "settings/window/SettingsWindow.h"

#include "platform/host/PreferenceFile.h"
#include "settings/Preview.h"
#include "settings/SettingsModel.h"

#include <adwaita.h>
#include <gtk/gtk.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <vector>

namespace nimbrel::settingsui {

namespace {

constexpr int PREVIEW_WIDTH = 216;
constexpr int PREVIEW_HEIGHT = 384;
// Each change restarts this wait, so a burst of clicks on a spin button draws one still.
constexpr unsigned PREVIEW_DEBOUNCE_MS = 300;

struct Window;

/// One search's state, shared with its worker: the worker may outlive the window.
struct SearchJob {
    // Set on the main thread while the search may be reading it through settings.cancel on the
    // worker's, hence atomic.
    std::atomic<bool> cancel = false;
    std::string name;
    weather::GeocodingSettings settings;
    // A copy of the window's finder, so that the worker does not reach into Window.
    std::function<weather::PlaceSearch(std::string_view, const weather::GeocodingSettings&)> search;
    // Written by the worker and read by searchDone once the task has finished, so it needs no
    // lock.
    weather::PlaceSearch result;
};

// All the state behind one window. It lives on the heap because signal handlers, timers and async
// callbacks keep its address, and destroyed frees it. The widget pointers are borrowed from the
// widget tree; previewCancel and previewChild are owned references; a timer id of 0 means that
// none is pending.
struct Window {
    WindowOptions options;
    GtkWidget* window = nullptr;
    GtkWidget* message = nullptr;
    GtkWidget* placeEntry = nullptr;
    GtkWidget* placeRow = nullptr;
    GtkWidget* searchStatus = nullptr;
    GtkWidget* matches = nullptr;
    GtkWidget* source = nullptr;
    GtkWidget* station = nullptr;
    GtkWidget* refresh = nullptr;
    GtkWidget* fps = nullptr;
    GtkWidget* batteryFps = nullptr;
    GtkWidget* quality = nullptr;
    GtkWidget* followPages = nullptr;
    GtkWidget* snow = nullptr;
    GtkWidget* clock = nullptr;
    GtkWidget* preview = nullptr;
    GtkWidget* previewStatus = nullptr;

    // The values last accepted, or the defaults where a file could not be read. A handler changes
    // them for a save and puts them back if it is refused.
    WallpaperChoices choices;
    ConfigChoices weather;
    std::string geocodingUrl;
    // Runs parallel to the rows of matches: row i shows found[i], so both are filled and cleared
    // together.
    std::vector<weather::PlaceMatch> found;
    bool loading = true; ///< controls are being filled: their signals write nothing

    unsigned searchTimer = 0;
    std::shared_ptr<SearchJob> search;
    unsigned previewTimer = 0;
    GCancellable* previewCancel = nullptr;
    GSubprocess* previewChild = nullptr;
    // Counts the previews started. A callback with an older number is ignored, and the number also
    // names the files in previewFolder.
    uint64_t previewGeneration = 0;
    std::string previewFolder;
};

void showMessage(Window& w, const std::string& text) {
    gtk_label_set_text(GTK_LABEL(w.message), text.c_str());
    gtk_widget_set_visible(w.message, !text.empty());
}

void schedulePreview(Window& w);

// --- writing ---------------------------------------------------------------------------------

/// Writes the store; on failure the message stays up and the file is as it was.
bool saveChoices(Window& w, const ChosenPlace* place = nullptr) {
    std::string error;
    const int64_t now = w.options.nowUtcMs ? w.options.nowUtcMs() : 0;
    // The offset is used only together with a place; without one, writeStore leaves the stored
    // offset alone and this 0 goes nowhere.
    const int offset = place ? placeUtcOffsetHours(*place, now) : 0;
    if (!writeStore(w.options.storePath, w.choices, place, offset, error)) {
        showMessage(w, "Not saved: " + error);
        return false;
    }
    showMessage(w, "");
    schedulePreview(w);
    return true;
}

// A running wallpaper reads its configuration when it starts: ask it to read it again, so that
// a new place's weather comes now rather than at its next start. Nothing running is no error.
void tellRunningWallpaper(const Window& w) {
    const char* argv[] = {w.options.binary.c_str(), "ctl", "reload", nullptr};
    const auto quiet =
        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE);
    // The result is not waited for: dropping the reference does not stop the child, and a failed
    // start is ignored along with its error.
    if (GSubprocess* child = g_subprocess_newv(argv, quiet, nullptr)) g_object_unref(child);
}

// Saves w.weather, which the caller has already changed and must restore when this returns false.
// No preview is scheduled here, because a PreviewRequest carries the place and the wallpaper's
// choices but no source or station; a new place reaches the preview through saveChoices.
bool saveWeather(Window& w) {
    if (std::string e = checkConfigChoices(w.weather); !e.empty()) {
        showMessage(w, "Not saved: " + e);
        return false;
    }
    std::string error;
    if (!writeConfigFile(w.options.configPath, w.weather, error)) {
        showMessage(w, "Not saved: " + error);
        return false;
    }
    tellRunningWallpaper(w);
    showMessage(w, "");
    return true;
}

void showPlace(Window& w) {
    std::string text = "None: the wallpaper uses no network";
    if (w.weather.hasPlace) {
        char coords[64];
        std::snprintf(coords, sizeof coords, "%.4f, %.4f", w.weather.place.place.latitude,
                      w.weather.place.place.longitude);
        text = w.weather.place.name.empty() ? coords : w.weather.place.name + " (" + coords + ")";
        if (!w.weather.place.timeZone.empty()) text += ", " + w.weather.place.timeZone;
    }
    adw_action_row_set_subtitle(ADW_ACTION_ROW(w.placeRow), text.c_str());
}

// Order matters: the configuration is written first, and if it refuses the place, the store is not
// touched and the old place returns. If the store then fails, the new place stays chosen, since
// the configuration already holds it, and saveChoices leaves its message up.
void choosePlace(Window& w, const ChosenPlace& place) {
    ConfigChoices next = w.weather;
    next.hasPlace = true;
    next.place = place;
    const ConfigChoices before = w.weather;
    w.weather = next;
    if (!saveWeather(w)) {
        w.weather = before;
        return;
    }
    saveChoices(w, &w.weather.place);
    showPlace(w);
}

// --- the place search ------------------------------------------------------------------------

void clearMatches(Window& w) {
    // Removing a row makes the next one first, so the loop ends when the list is empty. found goes
    // with the rows, or matchActivated would look up an index in the wrong list.
    while (GtkWidget* row = gtk_widget_get_first_child(w.matches))
        gtk_list_box_remove(GTK_LIST_BOX(w.matches), row);
    w.found.clear();
}

void setSearchStatus(Window& w, const std::string& text) {
    gtk_label_set_text(GTK_LABEL(w.searchStatus), text.c_str());
    gtk_widget_set_visible(w.searchStatus, !text.empty());
}

std::string matchLabel(const Window& w, const weather::PlaceMatch& m) {
    return w.options.finder.label ? w.options.finder.label(m) : m.name;
}

// Runs on the main loop. The old rows go first, so a failed or empty search leaves nothing that
// Enter could take.
void showMatches(Window& w, const weather::PlaceSearch& result) {
    clearMatches(w);
    if (result.status != weather::FetchStatus::Ok) {
        setSearchStatus(w, "The place search failed: " + result.message);
        return;
    }
    if (result.matches.empty()) {
        setSearchStatus(w, "No place of that name");
        return;
    }
    setSearchStatus(w, "");
    w.found = result.matches;
    for (const weather::PlaceMatch& m : w.found) {
        GtkWidget* row = adw_action_row_new();
        adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), m.name.c_str());
        // Empty parts are left out with their separators: region "Île-de-France", country "France"
        // and zone "Europe/Paris" give "Île-de-France, France · Europe/Paris", and a country alone
        // gives just "France".
        std::string where = m.region;
        if (!m.country.empty()) where += (where.empty() ? "" : ", ") + m.country;
        if (!m.timeZone.empty()) where += (where.empty() ? "" : " · ") + m.timeZone;
        adw_action_row_set_subtitle(ADW_ACTION_ROW(row), where.c_str());
        gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(row), true);
        adw_action_row_add_suffix(ADW_ACTION_ROW(row), gtk_image_new_from_icon_name("go-next-symbolic"));
        gtk_accessible_update_property(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                       matchLabel(w, m).c_str(), -1);
        gtk_list_box_append(GTK_LIST_BOX(w.matches), row);
    }
    gtk_widget_set_visible(w.matches, true);
}

// Runs on a worker thread and touches the job only; widgets and Window belong to the main thread.
// The boolean just signals the end, since the answer travels in job->result.
void searchWorker(GTask* task, gpointer, gpointer data, GCancellable*) {
    auto& job = *static_cast<std::shared_ptr<SearchJob>*>(data);
    job->result = job->search(job->name, job->settings);
    g_task_return_boolean(task, true);
}

void searchDone(GObject*, GAsyncResult* result, gpointer data) {
    auto* w = static_cast<Window*>(data);
    // The job is read from the task, not from the window, because the window may be gone. cancel
    // is tested first so that w is followed only while it exists: destroyed sets cancel on the
    // current job before it frees the Window.
    auto& job = *static_cast<std::shared_ptr<SearchJob>*>(g_task_get_task_data(G_TASK(result)));
    // A newer search (or the window's end) made this one stale: its answer is dropped.
    if (job->cancel || job != w->search) return;
    w->search.reset();
    showMatches(*w, job->result);
}

// The timer's callback, run once typing has paused. It clears searchTimer because the source ends
// with G_SOURCE_REMOVE, and cancelSearch must not remove an id that no longer exists.
gboolean startSearch(gpointer data) {
    auto& w = *static_cast<Window*>(data);
    w.searchTimer = 0;
    const std::string text = gtk_editable_get_text(GTK_EDITABLE(w.placeEntry));
    auto job = std::make_shared<SearchJob>();
    job->name = text;
    if (!w.geocodingUrl.empty()) job->settings.url = w.geocodingUrl;
    // The flag lives inside the job it belongs to, and the task's shared_ptr keeps that job alive
    // for as long as the worker runs.
    job->settings.cancel = &job->cancel;
    job->search = w.options.finder.search;
    w.search = job;
    setSearchStatus(w, "Searching…");
    // The window's pointer stays good: the window cancels the job before it goes.
    GTask* task = g_task_new(nullptr, nullptr, searchDone, &w);
    // The task owns a shared_ptr of its own on the heap and deletes it when it is finalised, so
    // w.search may be reset while the worker still runs.
    g_task_set_task_data(task, new std::shared_ptr<SearchJob>(job),
                         [](gpointer p) { delete static_cast<std::shared_ptr<SearchJob>*>(p); });
    g_task_run_in_thread(task, searchWorker);
    g_object_unref(task);
    return G_SOURCE_REMOVE;
}

// Stops a search at either stage: a pending timer is removed, or a running job is flagged and let
// go, and its callback then drops the answer. With nothing pending it changes nothing.
void cancelSearch(Window& w) {
    if (w.searchTimer) g_source_remove(w.searchTimer);
    w.searchTimer = 0;
    if (w.search) w.search->cancel = true;
    w.search.reset();
}

// Runs at every edit. Whatever the last text had started or found is discarded first, so Enter
// cannot choose a match for a text that has changed. Then the text is taken as coordinates, as too
// short, or as a name whose search starts after the pause.
void placeTyped(GtkEditable* editable, gpointer data) {
    auto& w = *static_cast<Window*>(data);
    if (w.loading) return;
    cancelSearch(w);
    clearMatches(w);
    const std::string text = gtk_editable_get_text(editable);
    weather::Place p;
    // Text of numbers alone is coordinates, taken as they stand without a search; a name may
    // still begin with one ("29 Palms").
    const bool numbers = !text.empty() && text.find_first_not_of("0123456789+-., ") == std::string::npos;
    if (numbers) {
        const std::string why = parseCoordinates(text, p);
        setSearchStatus(w, why.empty() ? "Press Enter to take these coordinates" : why);
        return;
    }
    // size counts bytes, so one ASCII letter is too short, while a single "Å", two bytes in UTF-8,
    // is searched.
    if (text.size() < 2) {
        setSearchStatus(w, "");
        return;
    }
    if (!w.options.finder.search) {
        setSearchStatus(w, "This build has no place search: type latitude,longitude (48.85,2.35)");
        return;
    }
    w.searchTimer = g_timeout_add(static_cast<unsigned>(w.options.debounceMs), startSearch, &w);
}

// Coordinates win over matches. Otherwise the first match is taken, and while a search is pending
// or has found nothing, Enter does nothing.
void placeEntered(GtkWidget* entry, gpointer data) {
    auto& w = *static_cast<Window*>(data);
    const std::string text = gtk_editable_get_text(GTK_EDITABLE(entry));
    weather::Place p;
    if (parseCoordinates(text, p).empty()) {
        setSearchStatus(w, "");
        choosePlace(w, ChosenPlace{p, "", ""});
    } else if (!w.found.empty()) {
        const weather::PlaceMatch m = w.found.front();
        choosePlace(w, ChosenPlace{m.place, matchLabel(w, m), m.timeZone});
    }
}

void matchActivated(GtkListBox*, GtkListBoxRow* row, gpointer data) {
    auto& w = *static_cast<Window*>(data);
    const int i = gtk_list_box_row_get_index(row);
    // Row and vector index agree by construction; the test covers a row outside the list (-1) and
    // an index beyond the end.
    if (i < 0 || static_cast<size_t>(i) >= w.found.size()) return;
    const weather::PlaceMatch m = w.found[static_cast<size_t>(i)];
    choosePlace(w, ChosenPlace{m.place, matchLabel(w, m), m.timeZone});
}

// --- the preview -----------------------------------------------------------------------------

struct PreviewRun {
    // Not to be followed until previewDone has ruled out cancellation, as the window may have
    // gone.
    Window* w;
    uint64_t generation;
    std::string png;
};

/// The last line the renderer wrote on stderr: why it drew nothing.
std::string lastLine(const char* text) {
    // Null gives an empty text. Trailing newlines and blanks go first: lines "loading" and "no
    // device", each ended by a newline, give "no device", whereas untrimmed the text after the
    // last newline would be empty.
    std::string t = text ? text : "";
    while (!t.empty() && (t.back() == '\n' || t.back() == ' '))
        t.pop_back();
    const size_t nl = t.rfind('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
}

// Ends one preview. The steps are ordered by what may still exist: the run and the child are there
// in any case, the Window only when the operation was not cancelled, and its fields may change
// only when this is still the newest generation.
void previewDone(GObject* child, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PreviewRun> run(static_cast<PreviewRun*>(data));
    GError* error = nullptr;
    gchar* errText = nullptr;
    // True means that the output was collected, not that the renderer succeeded; its exit status
    // is asked for separately.
    const bool finished =
        g_subprocess_communicate_utf8_finish(G_SUBPROCESS(child), result, nullptr, &errText, &error);
    const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    // A failure to talk to the child explains itself; otherwise the reason is the child's last
    // line on stderr. The text is copied before both buffers are freed.
    std::string why = error ? error->message : lastLine(errText);
    g_free(errText);
    if (error) g_error_free(error);
    if (cancelled) return; // the window went, or a newer request replaced this one
    Window& w = *run->w;
    if (run->generation != w.previewGeneration) return;
    const bool ok = finished && g_subprocess_get_successful(G_SUBPROCESS(child));
    g_clear_object(&w.previewChild);
    if (ok) {
        gtk_picture_set_filename(GTK_PICTURE(w.preview), run->png.c_str());
        gtk_label_set_text(GTK_LABEL(w.previewStatus), "");
    } else {
        gtk_label_set_text(GTK_LABEL(w.previewStatus), ("No preview: " + why).c_str());
    }
}

// Replaces any preview under way with a new one. The old operation is cancelled before its child
// is killed, so previewDone sees a cancellation instead of a failed render to report. Script,
// command line and child follow, and previewDone takes over from there.
gboolean startPreview(gpointer data) {
    auto& w = *static_cast<Window*>(data);
    w.previewTimer = 0;
    if (w.previewCancel) g_cancellable_cancel(w.previewCancel);
    g_clear_object(&w.previewCancel);
    if (w.previewChild) g_subprocess_force_exit(w.previewChild);
    g_clear_object(&w.previewChild);
    const uint64_t generation = ++w.previewGeneration;
    PreviewRequest r;
    r.hasPlace = w.weather.hasPlace;
    r.place = w.weather.place;
    r.choices = w.choices;
    r.nowUtcMs = w.options.nowUtcMs ? w.options.nowUtcMs() : 0;
    // Each request its own file, so a finished older child never overwrites a newer still.
    const std::string stem = w.previewFolder + "/" + std::to_string(generation);
    r.snapshotPath = stem + ".png";
    std::string script;
    if (std::string e = previewScript(r, script); !e.empty()) {
        gtk_label_set_text(GTK_LABEL(w.previewStatus), ("No preview: " + e).c_str());
        return G_SOURCE_REMOVE;
    }
    {
        // The inner block closes the stream, so its buffer is flushed before the child is started
        // to read the script.
        std::ofstream out(stem + ".txt", std::ios::binary);
        out << script;
    }
    const auto args =
        previewCommand(w.options.binary, w.options.storePath, stem + ".txt", PREVIEW_WIDTH, PREVIEW_HEIGHT);
    // argv borrows its pointers from args, which must outlive the spawn, and ends with the null
    // that g_subprocess_newv looks for.
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    GError* error = nullptr;
    // Its stderr is kept, not shown on the window's terminal: its last line says why it failed.
    w.previewChild = g_subprocess_newv(
        argv.data(),
        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_PIPE),
        &error);
    if (!w.previewChild) {
        gtk_label_set_text(GTK_LABEL(w.previewStatus),
                           (std::string("No preview: ") + error->message).c_str());
        g_error_free(error);
        return G_SOURCE_REMOVE;
    }
    w.previewCancel = g_cancellable_new();
    gtk_label_set_text(GTK_LABEL(w.previewStatus), "Drawing…");
    // The PreviewRun passes to previewDone, which deletes it on every path, cancelled or not.
    g_subprocess_communicate_utf8_async(w.previewChild, nullptr, w.previewCancel, previewDone,
                                        new PreviewRun{&w, generation, r.snapshotPath});
    return G_SOURCE_REMOVE;
}

// Without a renderer or a folder there is no preview and this does nothing. Otherwise the wait
// starts anew, so only the last of several quick changes is drawn.
void schedulePreview(Window& w) {
    if (w.options.binary.empty() || w.previewFolder.empty()) return;
    if (w.previewTimer) g_source_remove(w.previewTimer);
    w.previewTimer = g_timeout_add(PREVIEW_DEBOUNCE_MS, startPreview, &w);
}

// --- controls --------------------------------------------------------------------------------

GtkWidget* spinRow(const char* title, const char* subtitle, int lo, int hi, int value, GtkWidget** spin) {
    GtkWidget* row = adw_action_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), title);
    if (subtitle) adw_action_row_set_subtitle(ADW_ACTION_ROW(row), subtitle);
    *spin = gtk_spin_button_new_with_range(lo, hi, 1);
    // The spin button clamps to lo and hi, so a value outside them shows as the nearer end.
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(*spin), value);
    gtk_widget_set_valign(*spin, GTK_ALIGN_CENTER);
    gtk_accessible_update_property(GTK_ACCESSIBLE(*spin), GTK_ACCESSIBLE_PROPERTY_LABEL, title, -1);
    adw_action_row_add_suffix(ADW_ACTION_ROW(row), *spin);
    return row;
}

GtkWidget* switchRow(const char* title, const char* subtitle, bool value, GtkWidget** toggle) {
    GtkWidget* row = adw_action_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), title);
    if (subtitle) adw_action_row_set_subtitle(ADW_ACTION_ROW(row), subtitle);
    *toggle = gtk_switch_new();
    gtk_switch_set_active(GTK_SWITCH(*toggle), value);
    gtk_widget_set_valign(*toggle, GTK_ALIGN_CENTER);
    // The row names its activatable switch for a screen reader; a label of its own would say it twice.
    adw_action_row_add_suffix(ADW_ACTION_ROW(row), *toggle);
    adw_action_row_set_activatable_widget(ADW_ACTION_ROW(row), *toggle);
    return row;
}

GtkWidget* comboRow(const char* title, const std::vector<std::string>& labels, unsigned selected) {
    std::vector<const char*> strings;
    for (const std::string& l : labels)
        strings.push_back(l.c_str());
    strings.push_back(nullptr);
    GtkWidget* row = adw_combo_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), title);
    GtkStringList* model = gtk_string_list_new(strings.data());
    adw_combo_row_set_model(ADW_COMBO_ROW(row), G_LIST_MODEL(model));
    // The row keeps its own reference to the model, and the model its own copies of the strings.
    g_object_unref(model);
    adw_combo_row_set_selected(ADW_COMBO_ROW(row), selected);
    return row;
}

// GTK takes zero-terminated strings, which a string_view does not promise, so each label is copied
// into a std::string.
std::vector<std::string> labelsOf(const std::vector<Choice>& choices) {
    std::vector<std::string> out;
    for (const Choice& c : choices)
        out.emplace_back(c.label);
    return out;
}

void showStation(Window& w) {
    gtk_widget_set_visible(w.station, w.weather.source == "metar");
}

/// Reads every control into the choices, then writes what changed; a refusal puts the old
/// choices back in the model (the control keeps what the user set, with the message beside it).
void wallpaperChanged(Window& w) {
    if (w.loading) return;
    const WallpaperChoices before = w.choices;
    w.choices.framesPerSecond = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(w.fps));
    // With nothing selected GTK returns its invalid position, the largest unsigned value; the cast
    // makes it -1, which checkChoices refuses.
    w.choices.quality = static_cast<int>(adw_combo_row_get_selected(ADW_COMBO_ROW(w.quality)));
    w.choices.followPages = gtk_switch_get_active(GTK_SWITCH(w.followPages));
    w.choices.snow = gtk_switch_get_active(GTK_SWITCH(w.snow));
    w.choices.clock24 = adw_combo_row_get_selected(ADW_COMBO_ROW(w.clock)) == 0;
    if (!saveChoices(w)) w.choices = before;
}

// Reads all the weather controls each time, not just the one that changed. That lets a refused
// state recover: if METAR is refused for want of a valid station, w.weather goes back but the
// drop-down keeps METAR, so the next letter typed in the station field tries both together.
void weatherChanged(Window& w) {
    if (w.loading) return;
    const ConfigChoices before = w.weather;
    const unsigned s = adw_combo_row_get_selected(ADW_COMBO_ROW(w.source));
    if (s < sourceChoices().size()) w.weather.source = std::string(sourceChoices()[s].value);
    w.weather.station = gtk_editable_get_text(GTK_EDITABLE(w.station));
    // "essa" becomes "ESSA". toupper is undefined for most negative values, hence the detour
    // through unsigned char.
    for (char& c : w.weather.station)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    w.weather.refreshMinutes = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(w.refresh));
    w.weather.batteryFps = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(w.batteryFps));
    // Comes before the save, so that the station field appears even when METAR is refused for its
    // station, and the user can type one.
    showStation(w);
    if (!saveWeather(w)) w.weather = before;
}

// Adapts a handler to GTK's signals without extra arguments, such as "changed" and
// "value-changed". The handler is a template argument, which leaves the user data free for the
// Window.
template <void (*F)(Window&)>
void onChange(GObject*, gpointer data) {
    F(*static_cast<Window*>(data));
}
// Property notifications carry a GParamSpec before the user data; connected through onChange, that
// pointer would be taken for the Window.
template <void (*F)(Window&)>
void onNotify(GObject*, GParamSpec*, gpointer data) {
    F(*static_cast<Window*>(data));
}

// The Window's end. The unique_ptr takes over the pointer released by createSettingsWindow and
// frees it on return, so timers must be removed and running operations cancelled before then.
void destroyed(GtkWidget*, gpointer data) {
    std::unique_ptr<Window> w(static_cast<Window*>(data));
    cancelSearch(*w);
    // The search's callback still runs later, for nothing: it holds the job, not the window.
    if (w->previewTimer) g_source_remove(w->previewTimer);
    // The running operation has its own reference to the cancellable, so dropping the window's
    // does not undo the cancellation that previewDone looks for.
    if (w->previewCancel) g_cancellable_cancel(w->previewCancel);
    g_clear_object(&w->previewCancel);
    if (w->previewChild) g_subprocess_force_exit(w->previewChild);
    g_clear_object(&w->previewChild);
    std::error_code ec;
    if (!w->previewFolder.empty()) std::filesystem::remove_all(w->previewFolder, ec);
}

} // namespace

// Loads both files, builds the widgets from what they hold, and only then connects the signals. A
// file that cannot be read does not stop the window: the defaults stay and a note appears at the
// top.
GtkWidget* createSettingsWindow(const WindowOptions& options) {
    auto owned = std::make_unique<Window>();
    Window& w = *owned;
    w.options = options;

    std::vector<std::string> notes;
    PreferenceMap store;
    std::string storeError;
    if (loadPreferenceFile(options.storePath, store, storeError) == PreferenceLoad::Failed)
        notes.push_back("The preference store cannot be read: " + storeError);
    else
        w.choices = choicesFromStore(store, notes);
    ConfigFile config;
    std::string configError;
    if (readConfigFile(options.configPath, config, configError)) {
        w.weather = config.weather;
        w.geocodingUrl = config.geocodingUrl;
    } else {
        notes.push_back("The configuration cannot be read: " + configError);
    }
    if (!options.geocodingUrl.empty()) w.geocodingUrl = options.geocodingUrl;

    w.window = adw_window_new();
    gtk_window_set_title(GTK_WINDOW(w.window), "Nimbrel Settings");
    gtk_window_set_default_size(GTK_WINDOW(w.window), 860, 700);
    GtkWidget* page = adw_preferences_page_new();

    GtkWidget* top = adw_preferences_group_new();
    w.message = gtk_label_new("");
    gtk_widget_add_css_class(w.message, "error");
    gtk_label_set_wrap(GTK_LABEL(w.message), true);
    gtk_label_set_xalign(GTK_LABEL(w.message), 0);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(top), w.message);
    adw_preferences_page_add(ADW_PREFERENCES_PAGE(page), ADW_PREFERENCES_GROUP(top));

    // The place.
    GtkWidget* place = adw_preferences_group_new();
    adw_preferences_group_set_title(ADW_PREFERENCES_GROUP(place), "Place");
    adw_preferences_group_set_description(ADW_PREFERENCES_GROUP(place),
                                          "Where the sky and the weather are. Search by name, or type "
                                          "latitude,longitude and press Enter.");
    w.placeRow = adw_action_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(w.placeRow), "Current place");
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(place), w.placeRow);
    w.placeEntry = adw_entry_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(w.placeEntry), "Find a place");
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(place), w.placeEntry);
    w.searchStatus = gtk_label_new("");
    gtk_label_set_wrap(GTK_LABEL(w.searchStatus), true);
    gtk_label_set_xalign(GTK_LABEL(w.searchStatus), 0);
    gtk_widget_add_css_class(w.searchStatus, "dim-label");
    gtk_widget_set_margin_top(w.searchStatus, 6);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(place), w.searchStatus);
    w.matches = gtk_list_box_new();
    gtk_widget_add_css_class(w.matches, "boxed-list");
    gtk_widget_set_margin_top(w.matches, 6);
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(w.matches), GTK_SELECTION_NONE);
    gtk_accessible_update_property(GTK_ACCESSIBLE(w.matches), GTK_ACCESSIBLE_PROPERTY_LABEL, "Places found",
                                   -1);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(place), w.matches);
    adw_preferences_page_add(ADW_PREFERENCES_PAGE(page), ADW_PREFERENCES_GROUP(place));

    // The weather.
    GtkWidget* weather = adw_preferences_group_new();
    adw_preferences_group_set_title(ADW_PREFERENCES_GROUP(weather), "Weather");
    unsigned sourceIndex = 0;
    for (size_t i = 0; i < sourceChoices().size(); ++i)
        if (sourceChoices()[i].value == w.weather.source) sourceIndex = static_cast<unsigned>(i);
    w.source = comboRow("Weather source", labelsOf(sourceChoices()), sourceIndex);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(weather), w.source);
    w.station = adw_entry_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(w.station), "METAR station (ICAO code, as ESSA)");
    gtk_editable_set_text(GTK_EDITABLE(w.station), w.weather.station.c_str());
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(weather), w.station);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(weather),
                              spinRow("Refresh every", "minutes", MIN_REFRESH_MINUTES, MAX_REFRESH_MINUTES,
                                      w.weather.refreshMinutes, &w.refresh));
    adw_preferences_page_add(ADW_PREFERENCES_PAGE(page), ADW_PREFERENCES_GROUP(weather));

    // The wallpaper.
    GtkWidget* look = adw_preferences_group_new();
    adw_preferences_group_set_title(ADW_PREFERENCES_GROUP(look), "Wallpaper");
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(look),
                              spinRow("Frame rate", "frames a second", MIN_FRAME_RATE, MAX_FRAME_RATE,
                                      w.choices.framesPerSecond, &w.fps));
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(look),
                              spinRow("Frame rate on battery", "frames a second at most; 0: as on mains", 0,
                                      MAX_FRAME_RATE, w.weather.batteryFps, &w.batteryFps));
    // quality is a valid row here: choicesFromStore clamps it, and the default is 2.
    w.quality = comboRow("Quality", labelsOf(qualityChoices()), static_cast<unsigned>(w.choices.quality));
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(look), w.quality);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(look),
                              switchRow("Turn with the workspace", "The view swings as you switch workspaces",
                                        w.choices.followPages, &w.followPages));
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(look),
                              switchRow("Snow on the land", nullptr, w.choices.snow, &w.snow));
    // Row 0 must stay the 24-hour clock, since wallpaperChanged reads the row back by that
    // position.
    w.clock = comboRow("Time format", {"24-hour", "12-hour"}, w.choices.clock24 ? 0 : 1);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(look), w.clock);
    adw_preferences_page_add(ADW_PREFERENCES_PAGE(page), ADW_PREFERENCES_GROUP(look));

    // The preview, beside the settings so that it stays in view while they change.
    GtkWidget* shown = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_widget_set_margin_start(shown, 24);
    gtk_widget_set_margin_top(shown, 24);
    gtk_widget_set_margin_bottom(shown, 24);
    GtkWidget* heading = gtk_label_new("Preview");
    gtk_widget_add_css_class(heading, "heading");
    gtk_label_set_xalign(GTK_LABEL(heading), 0);
    gtk_box_append(GTK_BOX(shown), heading);
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_widget_add_css_class(frame, "card");
    gtk_widget_set_overflow(frame, GTK_OVERFLOW_HIDDEN);
    w.preview = gtk_picture_new();
    gtk_widget_set_size_request(w.preview, PREVIEW_WIDTH, PREVIEW_HEIGHT);
    gtk_picture_set_can_shrink(GTK_PICTURE(w.preview), true);
    gtk_accessible_update_property(GTK_ACCESSIBLE(w.preview), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   "Preview of the wallpaper at the place now", -1);
    gtk_frame_set_child(GTK_FRAME(frame), w.preview);
    gtk_box_append(GTK_BOX(shown), frame);
    w.previewStatus = gtk_label_new("");
    gtk_widget_add_css_class(w.previewStatus, "dim-label");
    gtk_label_set_wrap(GTK_LABEL(w.previewStatus), true);
    gtk_label_set_max_width_chars(GTK_LABEL(w.previewStatus), 28);
    gtk_box_append(GTK_BOX(shown), w.previewStatus);

    GtkWidget* body = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_append(GTK_BOX(body), shown);
    gtk_widget_set_hexpand(page, true);
    gtk_box_append(GTK_BOX(body), page);
    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(content), adw_header_bar_new());
    gtk_widget_set_vexpand(body, true);
    gtk_box_append(GTK_BOX(content), body);
    adw_window_set_content(ADW_WINDOW(w.window), content);

    // Names for the stylesheet and for the window's tests, which find the controls by them.
    const std::pair<GtkWidget*, const char*> names[] = {
        {w.message, "message"},  {w.placeRow, "current-place"},
        {w.placeEntry, "place"}, {w.searchStatus, "search-status"},
        {w.matches, "matches"},  {w.source, "source"},
        {w.station, "station"},  {w.refresh, "refresh"},
        {w.fps, "frame-rate"},   {w.batteryFps, "battery-frame-rate"},
        {w.quality, "quality"},  {w.followPages, "follow-pages"},
        {w.snow, "snow"},        {w.clock, "time-format"},
        {w.preview, "preview"},  {w.previewStatus, "preview-status"}};
    for (const auto& [widget, name] : names)
        gtk_widget_set_name(widget, name);

    std::string notesText;
    for (const std::string& n : notes)
        notesText += (notesText.empty() ? "" : "\n") + n;
    showMessage(w, notesText);
    showPlace(w);
    showStation(w);
    gtk_widget_set_visible(w.searchStatus, false);
    gtk_widget_set_visible(w.matches, false);

    // Connected after the controls have their values, so filling them in saves nothing; the
    // loading flag guards the same.
    g_signal_connect(w.placeEntry, "changed", G_CALLBACK(placeTyped), &w);
    g_signal_connect(w.placeEntry, "entry-activated", G_CALLBACK(placeEntered), &w);
    g_signal_connect(w.matches, "row-activated", G_CALLBACK(matchActivated), &w);
    g_signal_connect(w.source, "notify::selected", G_CALLBACK(onNotify<weatherChanged>), &w);
    g_signal_connect(w.station, "changed", G_CALLBACK(onChange<weatherChanged>), &w);
    g_signal_connect(w.refresh, "value-changed", G_CALLBACK(onChange<weatherChanged>), &w);
    g_signal_connect(w.fps, "value-changed", G_CALLBACK(onChange<wallpaperChanged>), &w);
    g_signal_connect(w.batteryFps, "value-changed", G_CALLBACK(onChange<weatherChanged>), &w);
    g_signal_connect(w.quality, "notify::selected", G_CALLBACK(onNotify<wallpaperChanged>), &w);
    g_signal_connect(w.followPages, "notify::active", G_CALLBACK(onNotify<wallpaperChanged>), &w);
    g_signal_connect(w.snow, "notify::active", G_CALLBACK(onNotify<wallpaperChanged>), &w);
    g_signal_connect(w.clock, "notify::selected", G_CALLBACK(onNotify<wallpaperChanged>), &w);

    if (!options.binary.empty()) {
        // A uniquely named folder for this window, so that two windows do not share files. If it
        // cannot be made, previewFolder stays empty and schedulePreview does nothing.
        gchar* folder = g_dir_make_tmp("nimbrel-preview-XXXXXX", nullptr);
        if (folder) w.previewFolder = folder;
        g_free(folder);
    }
    w.loading = false;
    schedulePreview(w);
    GtkWidget* result = w.window;
    // Ownership passes from owned to the destroy handler, which is what frees the Window.
    g_signal_connect(result, "destroy", G_CALLBACK(destroyed), owned.release());
    return result;
}

int runSettingsApp(const WindowOptions& options, std::ostream& err) {
    // gtk_init, which the application runs at startup, would end the process without a display;
    // this check leaves room for a message and a return value.
    if (!gtk_init_check()) {
        const char* x = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        // An empty variable counts as unset, and the hint appears only when both are.
        err << "cannot open the settings window: no display"
            << ((!x || !*x) && (!wayland || !*wayland) ? " (no DISPLAY or WAYLAND_DISPLAY is set)" : "")
            << "\n";
        return 1;
    }
    // One window per session: a second start raises the open one (through the session bus;
    // without a bus every start has its own window).
    AdwApplication* app = adw_application_new("org.nimbrel.Settings", G_APPLICATION_DEFAULT_FLAGS);
    // Must outlive app, because activate can fire again while it runs; hence the delete after the
    // last unref.
    auto* opts = new WindowOptions(options);
    g_signal_connect(app, "activate", G_CALLBACK(+[](GtkApplication* a, gpointer data) {
                         // A later start arrives here as another activate in the first process.
                         if (GtkWindow* open = gtk_application_get_active_window(a)) {
                             gtk_window_present(open);
                             return;
                         }
                         GtkWidget* window = createSettingsWindow(*static_cast<WindowOptions*>(data));
                         // Registers the window with the application, which keeps running while it
                         // has one and can then find it as the active window at the next activate.
                         gtk_window_set_application(GTK_WINDOW(window), a);
                         gtk_window_present(GTK_WINDOW(window));
                     }),
                     opts);
    char name[] = "nimbrel-settings";
    char* argv[] = {name, nullptr};
    const int status = g_application_run(G_APPLICATION(app), 1, argv);
    g_object_unref(app);
    delete opts;
    return status;
}

} // namespace nimbrel::settingsui

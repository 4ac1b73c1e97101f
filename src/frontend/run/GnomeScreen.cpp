/*
 * Turns a Mutter display state into the pixel size of one picture that spans the logical monitors.
 * The state arrives either as text to parse or as a live D-Bus reply; both routes demand the same
 * GVariant type and then share one calculation. That calculation looks up the current mode of each
 * place's monitor, grows a bounding box around the places, and scales the box to pixels within the
 * side limit. On failure the caller's size stays untouched and the error text is set.
 */
#include "frontend/run/GnomeScreen.h"

#include <gio/gio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>

namespace nimbrel::frontend {

namespace {

// GetCurrentState's reply: the serial, the physical monitors with their modes, the logical
// monitors (x, y, scale, transform, primary, the monitors shown there) and the properties.
constexpr const char* STATE_TYPE = "(ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv})";
constexpr int LAYOUT_PHYSICAL = 2; // layout-mode: places in pixels rather than in scaled units

// Drops one reference; unique_ptr doesn't call it for null, so a failed parse or call needs no
// special case.
struct VariantFree {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};
using Variant = std::unique_ptr<GVariant, VariantFree>;

struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

// `found` is set only together with a positive width and height.
struct Mode {
    bool found = false;
    int width = 0, height = 0;
};

// The current mode of the monitor on `connector`.
Mode currentMode(GVariant* monitors, const char* connector) {
    GVariantIter it;
    g_variant_iter_init(&it, monitors);
    while (Variant monitor{g_variant_iter_next_value(&it)}) {
        const char* name = nullptr;
        Variant id{g_variant_get_child_value(monitor.get(), 0)};
        // The & borrows the string instead of copying it, so `id` has to outlive `name`.
        g_variant_get_child(id.get(), 0, "&s", &name);
        if (g_strcmp0(name, connector) != 0) continue;
        Variant modes{g_variant_get_child_value(monitor.get(), 1)};
        GVariantIter mit;
        g_variant_iter_init(&mit, modes.get());
        while (Variant mode{g_variant_iter_next_value(&mit)}) {
            gint32 w = 0, h = 0;
            g_variant_get_child(mode.get(), 1, "i", &w);
            g_variant_get_child(mode.get(), 2, "i", &h);
            Variant props{g_variant_get_child_value(mode.get(), 6)};
            gboolean current = FALSE;
            if (g_variant_lookup(props.get(), "is-current", "b", &current) && current && w > 0 && h > 0)
                return {true, w, h};
        }
        // The connector matched but has no usable current mode, so searching the other monitors
        // would gain nothing.
        return {};
    }
    return {};
}

// Expects `state` to have STATE_TYPE, since children are fetched by fixed index and format.
bool screenFromState(GVariant* state, ScreenSize& screen, std::string& error) {
    Variant monitors{g_variant_get_child_value(state, 1)};
    Variant logical{g_variant_get_child_value(state, 2)};
    Variant props{g_variant_get_child_value(state, 3)};
    guint32 layout = 1;
    g_variant_lookup(props.get(), "layout-mode", "u", &layout);
    const bool physical = layout == LAYOUT_PHYSICAL;
    int64_t left = std::numeric_limits<int64_t>::max(), top = left;
    int64_t right = std::numeric_limits<int64_t>::min(), bottom = right;
    double largestScale = 1.0;
    int count = 0;
    GVariantIter it;
    g_variant_iter_init(&it, logical.get());
    while (Variant place{g_variant_iter_next_value(&it)}) {
        gint32 x = 0, y = 0;
        gdouble scale = 1.0;
        guint32 transform = 0;
        g_variant_get_child(place.get(), 0, "i", &x);
        g_variant_get_child(place.get(), 1, "i", &y);
        g_variant_get_child(place.get(), 2, "d", &scale);
        g_variant_get_child(place.get(), 3, "u", &transform);
        // Written as a negated range so that NaN is rejected too; the divisions below rely on a
        // nonzero scale.
        if (!(scale >= 0.25 && scale <= 8.0)) continue; // not a scale Mutter would set
        Variant shown{g_variant_get_child_value(place.get(), 5)};
        // Mirrored monitors share the place: the first with a current mode sizes it.
        Mode mode;
        for (gsize i = 0; i < g_variant_n_children(shown.get()) && !mode.found; ++i) {
            const char* connector = nullptr;
            g_variant_get_child(shown.get(), i, "(&ssss)", &connector, nullptr, nullptr, nullptr);
            mode = currentMode(monitors.get(), connector);
        }
        // A place without a current mode neither widens the box nor counts.
        if (!mode.found) continue;
        int64_t w = mode.width, h = mode.height;
        if (transform % 2 == 1) std::swap(w, h); // a quarter turn
        if (!physical) {
            // Places and sizes in scaled units; the picture then takes the sharpest monitor's pixels.
            w = std::llround(static_cast<double>(w) / scale);
            h = std::llround(static_cast<double>(h) / scale);
            // Starting from 1.0, this never shrinks the picture for scales below 1. Example:
            // 3840x2160 at scale 2 covers 1920x1080 units; with a 1920x1080 monitor at scale 1 to
            // its right, the box is 3840x1080 and the picture 7680x2160.
            largestScale = std::max(largestScale, scale);
        }
        // Places may be negative, so both edges are tracked; 64-bit sums keep x + w from
        // overflowing.
        left = std::min<int64_t>(left, x);
        top = std::min<int64_t>(top, y);
        right = std::max<int64_t>(right, x + w);
        bottom = std::max<int64_t>(bottom, y + h);
        ++count;
    }
    // Must come before the subtraction below: with no place counted, the edges still hold their
    // extreme starting values and right - left would overflow.
    if (count == 0) {
        error = "Mutter's display state names no monitor with a current mode";
        return false;
    }
    double w = static_cast<double>(right - left) * largestScale,
           h = static_cast<double>(bottom - top) * largestScale;
    // One divisor for both sides keeps the aspect: 20000x5000 gives about 1.22 and becomes
    // 16384x4096.
    const double over = std::max(w, h) / LARGEST_STILL_SIDE;
    if (over > 1.0) {
        w /= over;
        h /= over;
    }
    // A very flat layout could round to 0 after shrinking, hence the minimum of 1.
    screen.width = std::max(1, static_cast<int>(std::lround(w)));
    screen.height = std::max(1, static_cast<int>(std::lround(h)));
    screen.monitors = count;
    return true;
}

} // namespace

bool screenFromMutterState(const std::string& text, ScreenSize& screen, std::string& error) {
    GError* raw = nullptr;
    Variant state{g_variant_parse(G_VARIANT_TYPE(STATE_TYPE), text.c_str(), nullptr, nullptr, &raw)};
    // Takes ownership of the error; it is null when parsing succeeded.
    const Error failed{raw};
    if (!state) {
        error = std::string("not a display state of Mutter's: ") + failed->message;
        return false;
    }
    return screenFromState(state.get(), screen, error);
}

bool gnomeScreen(ScreenSize& screen, std::string& error) {
    // Without a bus of the session's, GLib would start one of its own through dbus-launch.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if ((!address || !*address) && (!runtime || !std::filesystem::exists(std::string(runtime) + "/bus"))) {
        error = "no session bus (DBUS_SESSION_BUS_ADDRESS)";
        return false;
    }
    GError* raw = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
    if (!bus) {
        const Error failed{raw};
        error = std::string("no session bus: ") + failed->message;
        return false;
    }
    g_dbus_connection_set_exit_on_close(bus, FALSE); // a bus that goes away is no reason to end
    // The call blocks for at most 5 seconds and doesn't start the service if it isn't running. A
    // reply of another type comes back as an error, so the shared calculation sees only the
    // expected layout.
    Variant state{g_dbus_connection_call_sync(
        bus, "org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
        "org.gnome.Mutter.DisplayConfig", "GetCurrentState", nullptr, G_VARIANT_TYPE(STATE_TYPE),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, &raw)};
    g_object_unref(bus);
    const Error failed{raw};
    if (!state) {
        error = std::string("Mutter's display configuration does not answer: ") + failed->message;
        return false;
    }
    return screenFromState(state.get(), screen, error);
}

} // namespace nimbrel::frontend

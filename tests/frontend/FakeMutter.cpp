/*
 * Runs a private dbus-daemon and answers GetCurrentState on it from a second thread. The
 * constructor starts the daemon, then the thread, and waits until `serve` reports through `_ready`
 * whether it got the bus name. From then on the two threads share the state text, guarded by
 * `_mutex`, and two atomics. The destructor stops the loop, and `serve` then undoes its own
 * registration and connection.
 */
#include "frontend/FakeMutter.h"

#include "support/Processes.h"

#include <gio/gio.h>

#include <filesystem>
#include <fstream>

namespace nimbrel::test {

namespace {

// The four out arguments of GetCurrentState below, wrapped in one tuple, since a D-Bus reply body
// is a tuple. The two must change together.
constexpr const char* STATE_TYPE = "(ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv})";

constexpr const char* INTERFACE_XML = R"xml(<node>
  <interface name="org.gnome.Mutter.DisplayConfig">
    <method name="GetCurrentState">
      <arg name="serial" direction="out" type="u"/>
      <arg name="monitors" direction="out" type="a((ssss)a(siiddada{sv})a{sv})"/>
      <arg name="logical_monitors" direction="out" type="a(iiduba(ssss)a{sv})"/>
      <arg name="properties" direction="out" type="a{sv}"/>
    </method>
  </interface>
</node>)xml";

} // namespace

FakeMutter::FakeMutter(const std::string& folder, std::string state) : _state(std::move(state)) {
    const std::string socket = folder + "/bus";
    _daemon = spawn({"/usr/bin/dbus-daemon", "--session", "--nofork", "--address=unix:path=" + socket}, {},
                    folder + "/dbus.log");
    // Returning here leaves `address` empty and the loop and thread unset, which the destructor's
    // checks allow for.
    if (_daemon <= 0 || !waitUntil(10.0, [&] { return std::filesystem::exists(socket); })) return;
    _context = g_main_context_new();
    _loop = g_main_loop_new(_context, FALSE);
    // The strings are captured by value because the thread outlives the constructor's locals.
    _thread = std::thread([this, socket, folder] { serve("unix:path=" + socket, folder + "/mutter.log"); });
    waitUntil(10.0, [&] { return _ready != 0; });
    // On -1, or on 0 after ten seconds without an answer, `address` stays empty.
    if (_ready > 0) address = "unix:path=" + socket;
}

FakeMutter::~FakeMutter() {
    if (_loop) g_main_loop_quit(_loop);
    // Joined before the loop and context are released, as `serve` uses both, and before the daemon
    // ends, so that the connection closes while its bus still runs.
    if (_thread.joinable()) _thread.join();
    if (_loop) g_main_loop_unref(_loop);
    if (_context) g_main_context_unref(_context);
    if (_daemon > 0) terminate(_daemon);
}

void FakeMutter::setState(std::string state) {
    std::lock_guard lock(_mutex);
    _state = std::move(state);
}

void FakeMutter::serve(const std::string& busAddress, const std::string& logPath) {
    std::ofstream log(logPath);
    // GDBus delivers an object's calls to the context that is the thread's default at
    // registration, so this has to come before the object is registered.
    g_main_context_push_thread_default(_context);
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        busAddress.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    GDBusNodeInfo* node = bus ? g_dbus_node_info_new_for_xml(INTERFACE_XML, &error) : nullptr;
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
           GDBusMethodInvocation* invocation, gpointer data) {
            auto* self = static_cast<FakeMutter*>(data);
            std::string state;
            {
                // Held for the copy alone, so parsing and replying never block `setState`.
                std::lock_guard lock(self->_mutex);
                state = self->_state;
            }
            // Counts calls answered with an error too.
            ++self->_calls;
            // Text that doesn't parse as STATE_TYPE gives null, and the caller gets a D-Bus error
            // instead of a hang.
            GVariant* reply =
                g_variant_parse(G_VARIANT_TYPE(STATE_TYPE), state.c_str(), nullptr, nullptr, nullptr);
            if (!reply) {
                g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                           "bad state");
                return;
            }
            g_dbus_method_invocation_return_value(invocation, reply);
            // A parsed variant isn't floating, so returning it doesn't consume this reference.
            g_variant_unref(reply);
        },
        nullptr,
        nullptr,
        {}};
    const guint object =
        node ? g_dbus_connection_register_object(bus, "/org/gnome/Mutter/DisplayConfig", node->interfaces[0],
                                                 &vtable, this, nullptr, &error)
             : 0;
    // Asked for only once the object is registered, so a client that sees the name finds the
    // object behind it.
    GVariant* owned = object
                          ? g_dbus_connection_call_sync(
                                bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                "RequestName", g_variant_new("(su)", "org.gnome.Mutter.DisplayConfig", 4u),
                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error)
                          : nullptr;
    // Each step runs only if the one before succeeded, so `error` is set at most once.
    if (error) log << error->message << "\n";
    g_clear_error(&error);
    // Set before the loop runs; calls arriving in between wait in the context.
    _ready = owned ? 1 : -1;
    if (owned) {
        g_variant_unref(owned);
        g_main_loop_run(_loop);
    }
    if (object) g_dbus_connection_unregister_object(bus, object);
    if (node) g_dbus_node_info_unref(node);
    if (bus) {
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
    }
    g_main_context_pop_thread_default(_context);
}

} // namespace nimbrel::test

// The tray icon on a real session bus, driven by a host of the test's own: a
// StatusNotifierWatcher on a second connection, as a desktop's tray would be.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "shell/app_handle.hpp"
#include "shell/events.hpp"
#include "shell/gtk/tray.hpp"
#include "shell/support/headless.hpp"
#include "test_window.hpp"
#include "tray/tray.hpp"

namespace {

using namespace kelvodrim;
using namespace std::chrono_literals;

// Runs the default GLib main context one non-blocking step at a time, sleeping 1 ms between steps,
// until done holds, and returns false once the limit has passed. With a condition that is always
// false, it simply pumps events for the whole limit.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return true;
}

// Introspection data for the one method a watcher must serve; start_watcher exports the first and
// only interface in it.
constexpr const char* kWatcherXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
  </interface></node>)xml";

// The fake watcher and host: owns org.kde.StatusNotifierWatcher and calls the item.
class Host {
public:
    // Opens a connection of its own to the session bus address, authenticated and registered as a
    // message-bus client, so the watcher is a separate bus peer from the icon.
    Host() {
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        m_bus = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_free(address);
        m_node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    }
    // stop_watcher runs first, so the exported object and the owned name are dropped while the
    // connection is still held.
    ~Host() {
        stop_watcher();
        g_dbus_node_info_unref(m_node);
        g_object_unref(m_bus);
    }

    // Exports the watcher object before claiming the name, so that by the time the name appears on
    // the bus, the registration method is already served.
    void start_watcher() {
        static const GDBusInterfaceVTable vtable{&Host::on_register, nullptr, nullptr, {}};
        m_object = g_dbus_connection_register_object(m_bus, "/StatusNotifierWatcher",
                                                     m_node->interfaces[0], &vtable, this, nullptr,
                                                     nullptr);
        m_owner = g_bus_own_name_on_connection(m_bus, "org.kde.StatusNotifierWatcher",
                                               G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr,
                                               nullptr, nullptr);
    }
    // Zeroing the ids lets this run more than once, as the test and then the destructor both do.
    void stop_watcher() {
        if (m_owner != 0) g_bus_unown_name(m_owner);
        if (m_object != 0) g_dbus_connection_unregister_object(m_bus, m_object);
        m_owner = 0;
        m_object = 0;
    }

    // An asynchronous call pumped to its end: the item answers on this same thread.
    GVariant* call(const char* path, const char* interface, const char* method, GVariant* args) {
        // Filled in by the completion callback; call reads reply only after done is set or the
        // pump gives up.
        struct Pending {
            GVariant* reply = nullptr;
            bool done = false;
        } pending;
        // Addressed to the service name recorded at registration, with a 3000 ms timeout. The item
        // answers through this thread's main context, so only pumping can complete the call.
        g_dbus_connection_call(
            m_bus, item.c_str(), path, interface, method, args, nullptr, G_DBUS_CALL_FLAGS_NONE,
            3000, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* p = static_cast<Pending*>(data);
                p->reply =
                    g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                p->done = true;
            },
            &pending);
        // The method name is streamed into failure messages so a stalled or failed call can be
        // told apart; on either failure the result is null.
        EXPECT_TRUE(pump_until([&] { return pending.done; })) << method;
        EXPECT_NE(pending.reply, nullptr) << method;
        return pending.reply;
    }

    // Reads one StatusNotifierItem property through the standard Properties.Get call and unwraps
    // the (v) reply, leaving the caller to unref the inner value.
    GVariant* property(const char* name) {
        GVariant* reply = call("/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
        if (reply == nullptr) return nullptr;
        GVariant* boxed = nullptr;
        g_variant_get(reply, "(v)", &boxed);
        g_variant_unref(reply);
        return boxed;
    }

    // Every service name passed to RegisterStatusNotifierItem, in order. item keeps the latest
    // one, and call addresses it.
    std::vector<std::string> registrations;
    std::string item;

private:
    // Serves RegisterStatusNotifierItem: it records the item's service name and answers with an
    // empty reply, which completes the item's registration call.
    static void on_register(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                            const gchar*, GVariant* parameters, GDBusMethodInvocation* invocation,
                            gpointer data) {
        auto* self = static_cast<Host*>(data);
        const gchar* service = nullptr;
        // &s borrows the string from parameters, so it is copied into registrations and item
        // before the invocation is answered.
        g_variant_get(parameters, "(&s)", &service);
        self->registrations.emplace_back(service);
        self->item = service;
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    GDBusConnection* m_bus = nullptr;
    GDBusNodeInfo* m_node = nullptr;
    guint m_object = 0;
    guint m_owner = 0;
};

// A 32 by 32 picture, which is 4096 RGBA bytes, all zero except the first pixel.
shell::TrayIconConfig tray_config() {
    shell::TrayIconConfig config;
    config.id = "main-tray";
    config.width = 32;
    config.height = 32;
    config.rgba.assign(32 * 32 * 4, 0);
    // The first pixel tells the byte order: R=1 G=2 B=3 A=4.
    config.rgba[0] = 1;
    config.rgba[1] = 2;
    config.rgba[2] = 3;
    config.rgba[3] = 4;
    config.tooltip = "Kelvodrim \u2014 vaqt kuzatuvi";
    return config;
}

// Takes ownership of value: the text is copied into a std::string before the unref frees it.
std::string string_of(GVariant* value) {
    std::string text = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    return text;
}

class Sni : public ::testing::Test {
protected:
    // The listener is on the window labelled main with callback id 7. If the icon cannot be
    // installed, the test stops here with the install error's message.
    void SetUp() override {
        app.add_window(window);
        app.events().listen("tray:toggle-timer", "main", 7);
        auto installed = shell::gtk::install_tray_icon(app, tray_config());
        ASSERT_TRUE(installed.has_value()) << installed.error().message;
        icon = *installed;
    }
    // Menu ids of dbusmenu's layout, with their labels and types.
    struct Entry {
        int id;
        std::string label;
        std::string type;
    };
    // Fetches the whole menu tree from parent 0 with unlimited depth (-1) and no property filter,
    // then flattens the root's direct children. Each child arrives boxed in a variant.
    std::vector<Entry> layout() {
        GVariant* reply =
            host.call("/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                      g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
        std::vector<Entry> entries;
        if (reply == nullptr) return entries;
        guint revision = 0;
        GVariant* root = nullptr;
        // revision is read only to step past it. root is (id, properties, children), so child
        // index 2 is the children array.
        g_variant_get(reply, "(u@(ia{sv}av))", &revision, &root);
        GVariant* children = g_variant_get_child_value(root, 2);
        for (gsize i = 0; i < g_variant_n_children(children); ++i) {
            GVariant* boxed = g_variant_get_child_value(children, i);
            GVariant* child = g_variant_get_variant(boxed);
            Entry entry{};
            GVariant* props = nullptr;
            // Passing nullptr for the av part skips each entry's own children.
            g_variant_get(child, "(i@a{sv}av)", &entry.id, &props, nullptr);
            const gchar* text = nullptr;
            if (g_variant_lookup(props, "label", "&s", &text)) entry.label = text;
            if (g_variant_lookup(props, "type", "&s", &text)) entry.type = text;
            entries.push_back(entry);
            g_variant_unref(props);
            g_variant_unref(child);
            g_variant_unref(boxed);
        }
        g_variant_unref(children);
        g_variant_unref(root);
        g_variant_unref(reply);
        return entries;
    }
    // Sends dbusmenu's clicked event for one id. It then pumps for 50 ms so the bus delivery
    // lands, and runs the headless loop's queued work, where the emitted event reaches the page
    // callback.
    void click_menu(int id) {
        GVariant* reply =
            host.call("/MenuBar", "com.canonical.dbusmenu", "Event",
                      g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
        if (reply != nullptr) g_variant_unref(reply);
        // The emit reaches the page through the shell's loop.
        pump_until([] { return false; }, 50ms);
        loop->run_pending();
    }

    std::shared_ptr<shell::HeadlessLoop> loop = std::make_shared<shell::HeadlessLoop>();
    shell::AppHandle app = shell::headless_app("dev.kelvodrim.tracker", loop);
    std::shared_ptr<kelvodrim::testing::RecordingWindow> window =
        std::make_shared<kelvodrim::testing::RecordingWindow>("main");
    std::shared_ptr<shell::TrayIcon> icon;
    Host host;
};

// The icon must register by itself whenever the watcher name appears. When the watcher vanishes
// and returns, it must register again under the same service name.
TEST_F(Sni, RegistersWhenAWatcherAppearsAndAgainWhenOneReturns) {
    // No watcher yet: the icon waits quietly.
    pump_until([] { return false; }, 200ms);
    EXPECT_TRUE(host.registrations.empty());

    host.start_watcher();
    ASSERT_TRUE(pump_until([&] { return host.registrations.size() == 1; }));
    // rfind at position 0 is a prefix check: the service name must begin with
    // org.kde.StatusNotifierItem-.
    EXPECT_EQ(host.item.rfind("org.kde.StatusNotifierItem-", 0), 0u) << host.item;

    host.stop_watcher();
    // A 100 ms pause lets the loss of the name reach the icon before the watcher comes back.
    pump_until([] { return false; }, 100ms);
    host.start_watcher();
    ASSERT_TRUE(pump_until([&] { return host.registrations.size() == 2; }));
    EXPECT_EQ(host.registrations[0], host.registrations[1]);
}

TEST_F(Sni, PropertiesCarryTheConfiguredPictureAndTooltip) {
    // The expected Title matches the application name set here, so the name is set before any
    // property is read.
    g_set_application_name("Kelvodrim");  // as the program's run sets it
    host.start_watcher();
    ASSERT_TRUE(pump_until([&] { return !host.item.empty(); }));

    EXPECT_EQ(string_of(host.property("Id")), "main-tray");
    EXPECT_EQ(string_of(host.property("Category")), "ApplicationStatus");
    EXPECT_EQ(string_of(host.property("Status")), "Active");
    EXPECT_EQ(string_of(host.property("Title")), "Kelvodrim");

    GVariant* tooltip = host.property("ToolTip");
    ASSERT_NE(tooltip, nullptr);
    const gchar* title = nullptr;
    // ToolTip is (icon name, icon pixmaps, title, description), so child 2 is the title.
    g_variant_get_child(tooltip, 2, "&s", &title);
    EXPECT_STREQ(title, "Kelvodrim \u2014 vaqt kuzatuvi");
    g_variant_unref(tooltip);

    GVariant* pixmaps = host.property("IconPixmap");
    ASSERT_NE(pixmaps, nullptr);
    ASSERT_EQ(g_variant_n_children(pixmaps), 1u);
    gint32 w = 0;
    gint32 h = 0;
    GVariant* bytes = nullptr;
    g_variant_get_child(pixmaps, 0, "(ii@ay)", &w, &h, &bytes);
    gsize n = 0;
    const auto* data = static_cast<const guint8*>(g_variant_get_fixed_array(bytes, &n, 1));
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 32);
    // 32 × 32 × 4 = 4096: the whole picture arrives, with no padding and nothing missing.
    ASSERT_EQ(n, 4096u);
    // The bytes go out in a different order: the configured first pixel 1,2,3,4 must arrive as
    // 4,1,2,3, that is, alpha first.
    EXPECT_EQ((std::vector<int>{data[0], data[1], data[2], data[3]}),
              (std::vector<int>{4, 1, 2, 3}));
    g_variant_unref(bytes);
    g_variant_unref(pixmaps);

    GVariant* menu = host.property("Menu");
    ASSERT_NE(menu, nullptr);
    EXPECT_STREQ(g_variant_get_string(menu, nullptr), "/MenuBar");
    g_variant_unref(menu);
}

TEST_F(Sni, TheBuiltMenuAndTheClicksReachTheProgram) {
    host.start_watcher();
    ASSERT_TRUE(pump_until([&] { return !host.item.empty(); }));
    // The menu is built after the item has registered, so this covers a menu set on an icon that
    // is already live.
    ASSERT_TRUE(tray::build_tray(app).has_value());

    GVariant* is_menu = host.property("ItemIsMenu");
    ASSERT_NE(is_menu, nullptr);
    // Reported false after build_tray, which turns off showing the menu on a left click.
    EXPECT_FALSE(g_variant_get_boolean(is_menu));
    g_variant_unref(is_menu);

    const auto entries = layout();
    // Four entries, because the separator counts as one.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].label, "Ko'rsatish");
    EXPECT_EQ(entries[1].label, "Timer'ni start/stop (Ctrl+Shift+S)");
    EXPECT_EQ(entries[2].type, "separator");
    EXPECT_EQ(entries[3].label, "Chiqish");

    // The toggle entry must emit tray:toggle-timer with a null payload, delivered once through the
    // window's page callback.
    click_menu(entries[1].id);
    ASSERT_EQ(window->page_calls.size(), 1u);
    EXPECT_EQ(window->page_calls[0].second["event"], "tray:toggle-timer");
    EXPECT_TRUE(window->page_calls[0].second["payload"].is_null());

    // Activate is the left click; ContextMenu and SecondaryActivate do not show the window.
    for (const char* method : {"ContextMenu", "SecondaryActivate"}) {
        g_variant_unref(host.call("/StatusNotifierItem", "org.kde.StatusNotifierItem", method,
                                  g_variant_new("(ii)", 5, 5)));
    }
    EXPECT_TRUE(window->requests.empty());
    g_variant_unref(host.call("/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                              g_variant_new("(ii)", 5, 5)));
    // All three requests arrive in this order even though RecordingWindow fails each one.
    EXPECT_EQ(window->requests, (std::vector<std::string>{"show", "focus", "unminimize"}));

    click_menu(entries[0].id);
    // The show entry asks for the same three requests again: 3 + 3 = 6.
    EXPECT_EQ(window->requests.size(), 6u);
    // No exit code is set until the quit entry; quitting then sets it to 0.
    EXPECT_FALSE(loop->exit_code().has_value());
    click_menu(entries[3].id);
    EXPECT_EQ(loop->exit_code(), 0);
}

}  // namespace

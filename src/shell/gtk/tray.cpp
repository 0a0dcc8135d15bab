/*
 * Publishes a tray icon on the session D-Bus as a StatusNotifierItem, with its menu served by a
 * dbusmenu server. create_status_notifier_icon parses the interface description and builds a
 * StatusNotifierIcon, which asks for the session bus asynchronously. Once the bus arrives, the
 * icon exports its object, takes a bus name made unique by process id and counter, and then
 * watches for the watcher so it can register with it. Host method calls become click events,
 * property reads are answered from the config, and menu activations go to the menu handler.
 * install_tray_icon also stores the icon in the application's TrayIcons state, and the destructor
 * cancels pending calls and undoes each bus step taken.
 */
#include "shell/gtk/tray.hpp"

#include <gio/gio.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <utility>

#include "base/try.hpp"
#include "log/log.hpp"
#include "shell/app_handle.hpp"
#include "shell/callback_guard.hpp"
#include "shell/gtk/gobject.hpp"

namespace kelvodrim::shell::gtk {
namespace {

// The item is exported at this path, while kMenuPath is both where the dbusmenu server lives and
// the value of the Menu property, so the two uses must agree.
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
// Key of the item id string stored on each non-separator menu item; on_item_activated reads it
// back to build the MenuEvent.
constexpr const char* kIdKey = "kelvodrim-menu-id";
constexpr std::string_view kLogTarget = "shell::tray";

// attach exports interfaces[0] of this description, so this must stay the first interface. GDBus
// checks incoming method arguments against it, and property() must answer every property listed
// here.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// Lets unique_ptr release the parsed description with the GLib unref call instead of delete.
struct NodeInfoUnref {
    void operator()(GDBusNodeInfo* info) const noexcept { g_dbus_node_info_unref(info); }
};

// The picture as SNI wants it: ARGB32 in network byte order.
GVariant* pixmap_variant(const TrayIconConfig& config) {
    GVariantBuilder pixmaps;
    g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
    // The product is taken in size_t, so a large width times height does not overflow int; for
    // example, a 22 by 22 icon is 484 pixels and needs 1936 bytes.
    const std::size_t pixels = static_cast<std::size_t>(config.width) * config.height;
    // Non-positive sizes or a buffer of the wrong length give an empty array, so the item has no
    // picture rather than a misread one.
    if (config.width > 0 && config.height > 0 && config.rgba.size() == pixels * 4) {
        std::string argb(pixels * 4, '\0');
        for (std::size_t i = 0; i < pixels; ++i) {
            // Each pixel's bytes R,G,B,A move to A,R,G,B; for example, opaque red ff 00 00 ff
            // becomes ff ff 00 00.
            argb[i * 4 + 0] = static_cast<char>(config.rgba[i * 4 + 3]);
            argb[i * 4 + 1] = static_cast<char>(config.rgba[i * 4 + 0]);
            argb[i * 4 + 2] = static_cast<char>(config.rgba[i * 4 + 1]);
            argb[i * 4 + 3] = static_cast<char>(config.rgba[i * 4 + 2]);
        }
        // The fixed array copies the bytes, so argb may go out of scope; the floating variant is
        // consumed by the builder's @ay.
        GVariant* bytes =
            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
        g_variant_builder_add(&pixmaps, "(ii@ay)", config.width, config.height, bytes);
    }
    return g_variant_builder_end(&pixmaps);
}

class StatusNotifierIcon final : public TrayIcon {
public:
    // Takes ownership of node. The bus lookup gets this as user data and m_cancel, so destroying
    // the icon before it completes makes on_bus see a cancellation instead of a live object.
    StatusNotifierIcon(TrayIconConfig config, AppHandle app, GDBusNodeInfo* node)
        : m_config(std::move(config)),
          m_app(app.core()),
          m_node(node),
          m_menu_on_left_click(m_config.show_menu_on_left_click),
          m_cancel(g_cancellable_new()),
          m_server(dbusmenu_server_new(kMenuPath)),
          m_root(dbusmenu_menuitem_new()) {
        // The root is attached before any menu is set, so set_menu only has to add and remove its
        // children.
        dbusmenu_server_set_root(m_server.get(), m_root.get());
        g_bus_get(G_BUS_TYPE_SESSION, m_cancel.get(), &StatusNotifierIcon::on_bus, this);
    }

    // Cancelling comes first so that a pending bus lookup or registration call finishes as
    // cancelled; the watch, the name and the object export are then undone only if each was set
    // up.
    ~StatusNotifierIcon() override {
        g_cancellable_cancel(m_cancel.get());
        if (m_watch != 0) g_bus_unwatch_name(m_watch);
        if (m_own != 0) g_bus_unown_name(m_own);
        if (m_connection && m_registration != 0)
            g_dbus_connection_unregister_object(m_connection.get(), m_registration);
        drop_items();
    }

    const std::string& id() const noexcept override { return m_config.id; }
    // The handle is empty once the application core is gone, because the pointer is weak.
    AppHandle app_handle() const override { return AppHandle(m_app.lock()); }

    // Every old item is dropped first. If an append fails, the error is returned with the items
    // added so far still shown and m_menu left unchanged. Separators get no id and no handler, so
    // they never produce a menu event.
    std::expected<void, TrayError> set_menu(Menu menu) override {
        drop_items();
        for (const MenuItem& item : menu.items()) {
            GRef<DbusmenuMenuitem> mi(dbusmenu_menuitem_new());
            if (item.kind == MenuItem::Kind::Separator) {
                dbusmenu_menuitem_property_set(mi.get(), DBUSMENU_MENUITEM_PROP_TYPE, "separator");
            } else {
                dbusmenu_menuitem_property_set(mi.get(), DBUSMENU_MENUITEM_PROP_LABEL,
                                               item.text.c_str());
                dbusmenu_menuitem_property_set_bool(mi.get(), DBUSMENU_MENUITEM_PROP_ENABLED,
                                                    item.enabled ? TRUE : FALSE);
                g_object_set_data_full(G_OBJECT(mi.get()), kIdKey, g_strdup(item.id.c_str()),
                                       g_free);
                g_signal_connect(mi.get(), DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                                 G_CALLBACK(&StatusNotifierIcon::on_item_activated), this);
            }
            if (!dbusmenu_menuitem_child_append(m_root.get(), mi.get()))
                return std::unexpected(TrayError{"cannot add the menu item " + item.id});
        }
        m_menu = std::move(menu);
        return {};
    }

    // The signal is sent only on a real change; ItemIsMenu is what the property reports for this
    // flag.
    std::expected<void, TrayError> set_show_menu_on_left_click(bool on) override {
        if (m_menu_on_left_click == on) return {};
        m_menu_on_left_click = on;
        emit_property_changed("ItemIsMenu", g_variant_new_boolean(on ? TRUE : FALSE));
        return {};
    }

    void on_icon_event(IconEventHandler handler) override { m_icon_handler = std::move(handler); }
    void on_menu_event(MenuEventHandler handler) override { m_menu_handler = std::move(handler); }

private:
    // The items outlive neither the menu nor the icon as far as their handlers know.
    void drop_items() {
        // Taking the children detaches them from the root and hands their references to the list;
        // their handlers are disconnected before the unref, in case something else keeps an item
        // alive.
        GList* old = dbusmenu_menuitem_take_children(m_root.get());
        for (GList* l = old; l != nullptr; l = l->next)
            g_signal_handlers_disconnect_by_data(l->data, this);
        g_list_free_full(old, g_object_unref);
    }

    static void on_item_activated(DbusmenuMenuitem* mi, guint, gpointer data) {
        auto* self = static_cast<StatusNotifierIcon*>(data);
        const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(mi), kIdKey));
        // A separator has no id, and without a menu handler a choice is simply dropped.
        if (id == nullptr || !self->m_menu_handler) return;
        // After a throw the choice is dropped; the menu stays.
        guard_c_callback(
            "a tray menu choice", [&] { self->m_menu_handler(self->app_handle(), MenuEvent{id}); },
            [](std::string_view) {});
    }

    // Both events carry the same button, position and icon id; with no icon handler the click is
    // ignored.
    void deliver_click(MouseButton button, int x, int y) {
        if (!m_icon_handler) return;
        // A host's Activate is a whole click: the press, then the release.
        for (ButtonState state : {ButtonState::Down, ButtonState::Up}) {
            TrayIconEvent event;
            event.kind = TrayIconEvent::Kind::Click;
            event.button = button;
            event.state = state;
            event.icon_id = m_config.id;
            event.x = x;
            event.y = y;
            m_icon_handler(*this, std::move(event));
        }
    }

    // Returns a new floating variant, or nullptr for a name not in the description, which
    // on_get_property reports as an unknown property. Icon names are all empty, so the picture is
    // only given as IconPixmap.
    GVariant* property(const char* name) const {
        const std::string_view n(name);
        if (n == "Category") return g_variant_new_string("ApplicationStatus");
        if (n == "Id") return g_variant_new_string(m_config.id.c_str());
        if (n == "Title") {
            // Without a title of its own, the item is named as the application is.
            const char* application = g_get_application_name();
            return g_variant_new_string(
                m_config.title.value_or(application ? application : "").c_str());
        }
        if (n == "Status") return g_variant_new_string("Active");
        if (n == "WindowId") return g_variant_new_int32(0);
        // The three icon-name properties answer an empty string, as the picture comes only from
        // the pixmap.
        if (n == "IconName" || n == "OverlayIconName" || n == "AttentionIconName")
            return g_variant_new_string("");
        if (n == "IconPixmap") return pixmap_variant(m_config);
        if (n == "AttentionIconPixmap")
            return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
        if (n == "ToolTip") {
            GVariant* no_icon = g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
            return g_variant_new("(s@a(iiay)ss)", "", no_icon, m_config.tooltip.c_str(), "");
        }
        if (n == "ItemIsMenu") return g_variant_new_boolean(m_menu_on_left_click ? TRUE : FALSE);
        if (n == "Menu") return g_variant_new_object_path(kMenuPath);
        return nullptr;
    }

    // ref_sink takes ownership of the floating value, so it is freed even when nothing is sent.
    // Before the object is exported the change is simply dropped, and a later property read
    // returns the current value.
    void emit_property_changed(const char* name, GVariant* value) {
        GVariant* owned = g_variant_ref_sink(value);
        if (m_connection && m_registration != 0) {
            GVariantBuilder changed;
            g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
            g_variant_builder_add(&changed, "{sv}", name, owned);
            // The PropertiesChanged body is the interface name, the changed values and an empty
            // list of invalidated names.
            g_dbus_connection_emit_signal(
                m_connection.get(), nullptr, kItemPath, "org.freedesktop.DBus.Properties",
                "PropertiesChanged", g_variant_new("(sa{sv}as)", kItemInterface, &changed, nullptr),
                nullptr);
        }
        g_variant_unref(owned);
    }

    static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* method, GVariant* parameters,
                          GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<StatusNotifierIcon*>(data);
        const std::string_view name(method);
        // Answer first: a handler may end the program.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        // Scroll carries an int and a string, not two ints, so it must return before the (ii) read
        // below.
        if (name == "Scroll") return;
        gint32 x = 0;
        gint32 y = 0;
        // GDBus validates arguments against the description, so every method that reaches this
        // line has the (ii) signature.
        g_variant_get(parameters, "(ii)", &x, &y);
        // Activate maps to Left, ContextMenu to Right, SecondaryActivate to Middle; any other
        // method has been answered and is ignored.
        MouseButton button = MouseButton::Left;
        if (name == "ContextMenu") {
            button = MouseButton::Right;
        } else if (name == "SecondaryActivate") {
            button = MouseButton::Middle;
        } else if (name != "Activate") {
            return;
        }
        // After a throw the click is dropped.
        guard_c_callback(
            "a tray icon click", [&] { self->deliver_click(button, x, y); },
            [](std::string_view) {});
    }

    static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                     const gchar* name, GError** error, gpointer data) {
        // After a throw the host is told the property failed.
        return guard_c_callback(
            "a tray property",
            [&] {
                // The floating reference is returned to GDBus, which takes ownership of it.
                GVariant* value = static_cast<StatusNotifierIcon*>(data)->property(name);
                if (value == nullptr)
                    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY,
                                "no property %s", name);
                return value;
            },
            [&](std::string_view) -> GVariant* {
                g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_FAILED, "property %s failed", name);
                return nullptr;
            });
    }

    static void on_bus(GObject*, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        // On success the connection reference is handed to attach; on failure error is owned by
        // failure and freed on return.
        GDBusConnection* connection = g_bus_get_finish(result, &error);
        GErrorPtr failure(error);
        // After a throw there is no tray icon; the program runs on.
        guard_c_callback(
            "the tray's session bus",
            [&] {
                if (connection != nullptr) {
                    static_cast<StatusNotifierIcon*>(data)->attach(connection);
                } else if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
                    // Cancelled means the icon is gone; touch nothing.
                    KLOG(log::Level::Warn, kLogTarget, "no session bus, no tray icon",
                         {"error", error->message});
                }
            },
            [](std::string_view) {});
    }

    void attach(GDBusConnection* connection) {
        // m_connection takes over the reference returned by g_bus_get_finish.
        m_connection.reset(connection);
        static const GDBusInterfaceVTable vtable{&on_method, &on_get_property, nullptr, {}};
        GError* error = nullptr;
        m_registration = g_dbus_connection_register_object(
            connection, kItemPath, m_node->interfaces[0], &vtable, this, nullptr, &error);
        // If the export fails, no bus name is taken and no host is ever told of the item.
        if (m_registration == 0) {
            KLOG(log::Level::Warn, kLogTarget, "tray item export failed",
                 {"error", error->message});
            g_error_free(error);
            return;
        }
        // The counter keeps names distinct when one process makes several icons; for example, with
        // pid 4242 the second icon is named org.kde.StatusNotifierItem-4242-2.
        static std::atomic<unsigned> serial{0};
        m_bus_name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" +
                     std::to_string(++serial);
        // No name-lost handler is given; only acquisition leads on to watching for the watcher.
        m_own = g_bus_own_name_on_connection(connection, m_bus_name.c_str(),
                                             G_BUS_NAME_OWNER_FLAGS_NONE, &on_name_acquired,
                                             nullptr, this, nullptr);
    }

    static void on_name_acquired(GDBusConnection* connection, const gchar*,
                                 gpointer data) noexcept {
        auto* self = static_cast<StatusNotifierIcon*>(data);
        // This makes sure the watcher is watched at most once for this icon, however many times
        // the name is acquired.
        if (self->m_watch != 0) return;
        self->m_watch =
            g_bus_watch_name_on_connection(connection, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                           &on_watcher_appeared, nullptr, self, nullptr);
    }

    // Every appearance of a watcher (a host started or restarted) gets the item again.
    static void on_watcher_appeared(GDBusConnection* connection, const gchar*, const gchar* owner,
                                    gpointer data) noexcept {
        auto* self = static_cast<StatusNotifierIcon*>(data);
        // The call uses m_cancel so it is cancelled with the icon, and it passes no user data, so
        // on_registered never touches the icon.
        g_dbus_connection_call(
            connection, owner, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
            g_variant_new("(s)", self->m_bus_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
            self->m_cancel.get(), &StatusNotifierIcon::on_registered, nullptr);
    }

    // A successful reply is discarded, a cancellation stays silent, and any other error is only
    // logged.
    static void on_registered(GObject* source, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply != nullptr) {
            g_variant_unref(reply);
            return;
        }
        GErrorPtr failure(error);
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
        guard_c_callback(
            "a tray host's answer",
            [&] {
                KLOG(log::Level::Warn, kLogTarget, "tray host refused the item",
                     {"error", error->message});
            },
            [](std::string_view) {});
    }

    // m_registration, m_own and m_watch stay 0 until their step succeeds, which is how the
    // destructor knows what to undo.
    TrayIconConfig m_config;
    // Weak: the application's state holds the icon.
    std::weak_ptr<AppCore> m_app;
    // Kept for the icon's whole life, because the exported object refers to interfaces[0] of this
    // description.
    std::unique_ptr<GDBusNodeInfo, NodeInfoUnref> m_node;
    bool m_menu_on_left_click;
    // Holds the last menu that was set successfully.
    std::optional<Menu> m_menu;
    IconEventHandler m_icon_handler;
    MenuEventHandler m_menu_handler;
    GRef<GCancellable> m_cancel;
    GRef<DbusmenuServer> m_server;
    GRef<DbusmenuMenuitem> m_root;
    GRef<GDBusConnection> m_connection;
    std::string m_bus_name;
    guint m_registration = 0;
    guint m_own = 0;
    guint m_watch = 0;
};

}  // namespace

std::expected<std::shared_ptr<TrayIcon>, TrayError> create_status_notifier_icon(
    TrayIconConfig config, AppHandle app) {
    // The id is checked first, because each click event carries it and the Id property answers
    // with it.
    if (config.id.empty()) return std::unexpected(TrayError{"tray icon id is empty"});
    GError* error = nullptr;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, &error);
    if (node == nullptr) {
        TrayError failure{std::string("tray interface description: ") + error->message};
        g_error_free(error);
        return std::unexpected(std::move(failure));
    }
    return std::make_shared<StatusNotifierIcon>(std::move(config), std::move(app), node);
}

std::expected<std::shared_ptr<TrayIcon>, TrayError> install_tray_icon(const AppHandle& app,
                                                                      TrayIconConfig config) {
    auto icon = KELVODRIM_TRY(create_status_notifier_icon(std::move(config), app));
    // try_state below relies on this: after manage there is always a TrayIcons to add to.
    app.manage(std::make_shared<TrayIcons>());  // keeps the existing one, if any
    app.try_state<TrayIcons>()->add(icon);
    return icon;
}

}  // namespace kelvodrim::shell::gtk

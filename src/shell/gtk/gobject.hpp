#pragma once
// Owners for GLib and GObject handles, and for signal connections.

#include <glib-object.h>

#include <memory>
#include <vector>

namespace kelvodrim::shell::gtk {

struct GObjectUnref {
    void operator()(gpointer object) const noexcept {
        if (object) g_object_unref(object);
    }
};

// One owner for a GObject reference.
template <class T>
using GRef = std::unique_ptr<T, GObjectUnref>;

// Takes a new reference to an object someone else owns.
template <class T>
GRef<T> add_ref(T* object) {
    return GRef<T>(static_cast<T*>(g_object_ref(object)));
}

struct GBytesUnref {
    void operator()(GBytes* bytes) const noexcept { g_bytes_unref(bytes); }
};
using GBytesRef = std::unique_ptr<GBytes, GBytesUnref>;

struct GErrorFree {
    void operator()(GError* error) const noexcept { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
    void operator()(gpointer memory) const noexcept { g_free(memory); }
};
using GText = std::unique_ptr<gchar, GFree>;

// Signal handlers connected to objects that may go first: each is disconnected when the
// object is still there, and forgotten when it is not.
class SignalConnections {
public:
    SignalConnections() = default;
    SignalConnections(const SignalConnections&) = delete;
    SignalConnections& operator=(const SignalConnections&) = delete;
    ~SignalConnections() { disconnect_all(); }

    void connect(gpointer instance, const char* signal, GCallback handler, gpointer data) {
        auto entry = std::make_unique<Entry>();
        entry->instance = G_OBJECT(instance);
        entry->id = g_signal_connect(instance, signal, handler, data);
        g_object_add_weak_pointer(entry->instance, reinterpret_cast<gpointer*>(&entry->instance));
        m_entries.push_back(std::move(entry));
    }

    void disconnect_all() noexcept {
        for (auto& entry : m_entries) {
            if (!entry->instance) continue;
            g_signal_handler_disconnect(entry->instance, entry->id);
            g_object_remove_weak_pointer(entry->instance,
                                         reinterpret_cast<gpointer*>(&entry->instance));
        }
        m_entries.clear();
    }

private:
    struct Entry {
        GObject* instance = nullptr;
        gulong id = 0;
    };
    // Stable addresses: the weak pointers point into the entries.
    std::vector<std::unique_ptr<Entry>> m_entries;
};

}  // namespace kelvodrim::shell::gtk

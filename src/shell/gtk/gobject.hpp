#pragma once
// One owner for a GObject reference.

#include <glib-object.h>

#include <memory>

namespace kelvodrim::shell::gtk {

struct GObjectUnref {
    void operator()(gpointer object) const noexcept {
        if (object) g_object_unref(object);
    }
};

template <class T>
using GRef = std::unique_ptr<T, GObjectUnref>;

// Takes a new reference to an object someone else owns.
template <class T>
GRef<T> add_ref(T* object) {
    return GRef<T>(static_cast<T*>(g_object_ref(object)));
}

}  // namespace kelvodrim::shell::gtk

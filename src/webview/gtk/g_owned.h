#pragma once

#include <memory>

#include <glib-object.h>
#include <glib.h>

// Owners of the references and allocations that GLib, GTK and WebKit hand over ("transfer full"):
// each is dropped with its library's own release function when the owner goes away. Widgets that a
// container or the toolkit owns are not held here.
namespace pellix::webview::gtk {

template <auto Release>
struct ReleaseWith {
    template <class T>
    void operator()(T* object) const {
        Release(object);
    }
};

template <class T, auto Release>
using GOwned = std::unique_ptr<T, ReleaseWith<Release>>;

// One reference to a GObject (a web context, a user content manager, a response, a loader...).
template <class T>
using GObjectOwned = GOwned<T, g_object_unref>;

using GBytesOwned = GOwned<GBytes, g_bytes_unref>;
using GErrorOwned = GOwned<GError, g_error_free>;
using GCharsOwned = GOwned<gchar, g_free>;
using GStrvOwned = GOwned<gchar*, g_strfreev>;
using GUriOwned = GOwned<GUri, g_uri_unref>;

// Takes over an object whose reference the caller was given.
template <class T>
GObjectOwned<T> adopt(T* object) {
    return GObjectOwned<T>(object);
}

}  // namespace pellix::webview::gtk

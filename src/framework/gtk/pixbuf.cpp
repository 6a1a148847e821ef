#include "framework/gtk/pixbuf.hpp"

namespace korvane::framework::gtk {

GObjectPtr<GdkPixbuf> to_pixbuf(const Image& image) {
    GBytes* bytes = g_bytes_new(image.rgba().data(), image.rgba().size());
    auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
        bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width()),
        static_cast<int>(image.height()), static_cast<int>(image.width() * 4)));
    g_bytes_unref(bytes);
    return pixbuf;
}

}  // namespace korvane::framework::gtk

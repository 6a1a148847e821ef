#pragma once
// The framework's RGBA images as GdkPixbufs, for window icons and the tray.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "framework/gtk/gobject_ptr.hpp"
#include "framework/image.hpp"

namespace korvane::framework::gtk {

GObjectPtr<GdkPixbuf> to_pixbuf(const Image& image);

}  // namespace korvane::framework::gtk

// The desktop program's backend on Linux.

#include "framework/app_builder.hpp"
#include "framework/gtk/gtk_backend.hpp"

namespace korvane::framework {

std::unique_ptr<Backend> make_default_backend() {
    return std::make_unique<gtk::GtkBackend>();
}

}  // namespace korvane::framework

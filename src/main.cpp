// The desktop program: the shell's entry with the embedded local page, on the desktop backend.

#include "config/local_page.hpp"
#include "shell/app_entry.hpp"

int main() {
    korvane::app_entry(korvane::compiled_context(korvane::local_page_assets()));
}

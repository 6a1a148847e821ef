/*
 * Pairs the compiled-in page files with their script hash list in one EmbeddedAssets value.
 */
#include "config/local_page.hpp"

namespace korvane {

framework::EmbeddedAssets local_page_assets() {
    return framework::EmbeddedAssets(LOCAL_PAGE_FILES, LOCAL_PAGE_SCRIPT_HASHES);
}

}  // namespace korvane

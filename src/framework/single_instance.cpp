#include "framework/single_instance.hpp"

#include "framework/app_core.hpp"

namespace korvane::framework {

Result<void> SingleInstancePlugin::initialize(AppHandle& app, const Json& /*settings*/) {
    app.core()->set_second_instance_handler(callback_);
    return app.core()->backend().acquire_single_instance(app.package_info().identifier, app.args());
}

void SingleInstancePlugin::on_exit(AppHandle& app) {
    release(app);
}

void SingleInstancePlugin::release(AppHandle& app) {
    if (!released_.exchange(true)) {
        app.core()->backend().release_single_instance();
    }
}

}  // namespace korvane::framework

#pragma once
// The framework's side of the seam for the Win32 backend's tests: it records what the backend
// reports and answers as the test sets it up.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/backend.hpp"

namespace korvane::testing {

struct PageMessage {
    std::string label;
    std::string page_address;
    std::string request;
    std::function<void(std::string)> reply;
};

struct AskedAuthentication {
    std::string label;
    framework::AuthRequest request;
};

class RecordingEvents : public framework::BackendEvents {
  public:
    bool close_requested(const std::string& label) override {
        close_requests.push_back(label);
        return keep_on_close;
    }
    void window_destroyed(const std::string& label) override { destroyed.push_back(label); }
    bool navigation_requested(const std::string& label, const url::Url& address) override {
        navigations.push_back(label + " " + std::string(address.href()));
        return std::string(address.href()).find("blocked") == std::string::npos;
    }
    void new_window_requested(const std::string& label, const url::Url& address) override {
        new_windows.push_back(label + " " + std::string(address.href()));
    }
    void page_message(const std::string& label, std::string_view page_address,
                      std::string_view request,
                      std::function<void(std::string reply)> reply) override {
        messages.push_back(
            PageMessage{label, std::string(page_address), std::string(request), std::move(reply)});
    }
    std::optional<framework::Credentials> authentication_requested(
        const std::string& label, const framework::AuthRequest& request) override {
        authentications.push_back({label, request});
        if (!request.for_proxy) {
            return std::nullopt;
        }
        return framework::Credentials{"anna", "geheim"};
    }
    framework::LocalResponse local_request(std::string_view path) override {
        local_paths.emplace_back(path);
        return framework::LocalResponse{.status = 200,
                                        .mime_type = "text/html",
                                        .body = "<p>lokal</p>",
                                        .content_security_policy = "default-src 'self'"};
    }
    void menu_item_selected(const std::string& id) override { menu_items.push_back(id); }
    void quit_requested() override { ++quit_requests; }
    void links_opened(const framework::Json& /*payload*/) override {}
    void second_instance(std::vector<std::string> args, std::filesystem::path cwd) override {
        launches.emplace_back(std::move(args), std::move(cwd));
    }

    bool keep_on_close = false;
    std::vector<std::string> close_requests;
    std::vector<std::string> destroyed;
    std::vector<std::string> navigations;
    std::vector<std::string> new_windows;
    std::vector<PageMessage> messages;
    std::vector<AskedAuthentication> authentications;
    std::vector<std::string> local_paths;
    std::vector<std::string> menu_items;
    int quit_requests = 0;
    std::vector<std::pair<std::vector<std::string>, std::filesystem::path>> launches;
};

}  // namespace korvane::testing

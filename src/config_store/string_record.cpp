#include "config_store/string_record.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace korvane {
namespace {

using json = nlohmann::json;

// SAX handler that fills the fields and refuses everything the record does not allow.
// The parser keeps its nesting on a heap stack, so deep input cannot exhaust ours.
class RecordReader final : public nlohmann::json_sax<json> {
  public:
    explicit RecordReader(std::span<const std::string_view> keys)
        : keys_(keys), fields_(keys.size()) {}

    std::vector<RecordField> take() { return std::move(fields_); }

    bool null() override { return scalar(RecordField::State::null, {}); }
    bool boolean(bool) override { return scalar_not_string(); }
    bool number_integer(number_integer_t) override { return scalar_not_string(); }
    bool number_unsigned(number_unsigned_t) override { return scalar_not_string(); }
    bool number_float(number_float_t, const string_t&) override { return scalar_not_string(); }
    bool string(string_t& value) override {
        return scalar(RecordField::State::text, std::move(value));
    }
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override {
        if (depth_ == 0) {
            form_ = Form::object;
        } else if (!inside_skipped()) {
            return false;  // a record value must not be an object
        }
        ++depth_;
        return true;
    }
    bool key(string_t& name) override {
        if (depth_ != 1) {
            return true;
        }
        const auto it = std::find(keys_.begin(), keys_.end(), name);
        current_ = it == keys_.end() ? -1 : static_cast<int>(it - keys_.begin());
        if (current_ >= 0 && fields_[current_].state != RecordField::State::absent) {
            return false;  // a known key given twice
        }
        return true;
    }
    bool end_object() override {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        if (depth_ == 0) {
            form_ = Form::array;
        } else if (!inside_skipped()) {
            return false;
        }
        ++depth_;
        return true;
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

  private:
    enum class Form { none, object, array };

    // Inside the value of an unknown object member: anything goes.
    bool inside_skipped() const { return form_ == Form::object && (depth_ > 1 || current_ < 0); }

    bool scalar(RecordField::State state, std::string value) {
        if (depth_ == 0) {
            return false;  // a bare scalar is no record
        }
        if (inside_skipped()) {
            return true;
        }
        if (form_ == Form::array) {
            if (depth_ != 1 || next_index_ >= fields_.size()) {
                return false;
            }
            fields_[next_index_++] = RecordField{state, std::move(value)};
            return true;
        }
        fields_[current_] = RecordField{state, std::move(value)};
        return true;
    }

    bool scalar_not_string() { return depth_ > 0 && inside_skipped(); }

    std::span<const std::string_view> keys_;
    std::vector<RecordField> fields_;
    Form form_ = Form::none;
    int depth_ = 0;
    int current_ = -1;
    std::size_t next_index_ = 0;
};

}  // namespace

std::optional<std::vector<RecordField>> read_string_record(std::string_view text,
                                                           std::span<const std::string_view> keys) {
    // The JSON library skips a byte-order mark on its own; the stored formats do not allow one.
    if (text.starts_with("\xEF\xBB\xBF")) {
        return std::nullopt;
    }
    RecordReader reader(keys);
    if (!json::sax_parse(text, &reader, json::input_format_t::json, true, false)) {
        return std::nullopt;
    }
    return reader.take();
}

}  // namespace korvane

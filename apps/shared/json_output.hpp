// The programs' JSON text.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace symtoep_apps {

/// j as text, indented by `indent`.  Bytes of the input that are not UTF-8
/// (a file or folder name) become U+FFFD, so that the text is always valid
/// JSON: nlohmann's default would throw, after all the work.
inline std::string json_text(const nlohmann::json& j, int indent = 2) {
  return j.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace symtoep_apps

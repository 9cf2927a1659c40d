#pragma once

// Reading a change request. The page sends each change as a JSON object tagged by its "type";
// an array whose first element names the kind and whose other elements are its fields in
// declaration order is read as well. A change is never written as JSON.

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "common/result.h"
#include "composition/json_reader.h"
#include "library/change.h"

namespace vellum_quills::library {

// The whole change or one line of text; the text carries no position, since the value was
// parsed before.
[[nodiscard]] Result<Change> read_change(const nlohmann::json& json);

// The same rules on a reader node; errors carry the position where the node came from text.
[[nodiscard]] Result<Change, composition::json_reader::ReadError> read_change(const composition::json_reader::Value& value);

}  // namespace vellum_quills::library

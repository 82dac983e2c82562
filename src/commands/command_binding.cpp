/*
 * Spells each ReplyType as the name of its enumerator; the returned views point at string
 * literals, so they stay valid for the whole run.
 */
#include "commands/command_binding.h"

namespace pellix::commands {

std::string_view reply_type_name(ReplyType type) {
    switch (type) {
        case ReplyType::null:
            return "null";
        case ReplyType::boolean:
            return "boolean";
        case ReplyType::number:
            return "number";
        case ReplyType::text:
            return "text";
        case ReplyType::optional_text:
            return "optional_text";
        case ReplyType::text_list:
            return "text_list";
        case ReplyType::json:
            return "json";
    }
    // Reached only by a value outside the enumerators.
    return "json";
}

}  // namespace pellix::commands

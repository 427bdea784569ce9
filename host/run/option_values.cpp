#include "host/run/option_values.h"

#include <optional>

#include "host/input/limits.h"
#include "host/input/printable.h"
#include "host/run/decimal.h"

namespace host {

std::uint64_t option_ms(const std::string& option, const std::string& text)
{
    const std::optional<std::uint64_t> ms = plain_decimal(text, latest_ms);
    if (!ms) {
        throw OptionRefusal{option + ": " + quoted_field(text) + " is not a whole number of milliseconds from 0 to " +
                            std::to_string(latest_ms)};
    }
    return *ms;
}

int option_whole(const std::string& option, const std::string& text, int smallest, int largest)
{
    const std::optional<std::uint64_t> value = plain_decimal(text, static_cast<std::uint64_t>(largest));
    if (!value || *value < static_cast<std::uint64_t>(smallest)) {
        throw OptionRefusal{option + ": " + quoted_field(text) + " is not a whole number from " +
                            std::to_string(smallest) + " to " + std::to_string(largest)};
    }
    return static_cast<int>(*value);
}

}  // namespace host

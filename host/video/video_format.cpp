/*
 * Maps user text to video settings: a "WxH" string to a size, and a file name's extension to a
 * container. The container's default size and description are looked up in its traits row, so a
 * new kind needs no change here.
 */
#include "host/video/video_format.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "host/run/decimal.h"
#include "host/video/container_traits.h"

namespace host {

std::optional<VideoSize> parse_video_size(std::string_view text)
{
    const std::size_t cross = text.find_first_of("xX");
    if (cross == std::string_view::npos) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> width = plain_decimal(text.substr(0, cross), largest_video_side);
    const std::optional<std::uint64_t> height = plain_decimal(text.substr(cross + 1), largest_video_side);
    // "640x480" passes; "641x480" fails as odd and "0x480" as too small. plain_decimal is given
    // the upper limit, so only the lower one is tested here.
    if (!width || !height || *width < 2 || *height < 2 || *width % 2 != 0 || *height % 2 != 0) {
        return std::nullopt;
    }
    return VideoSize{static_cast<int>(*width), static_cast<int>(*height)};
}

std::optional<Container> container_for(const std::string& path)
{
    std::string extension = std::filesystem::path(path).extension().string();
    // tolower is undefined for negative values, hence the unsigned char.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const ContainerTraits& traits : all_container_traits()) {
        if (extension == traits.extension) {
            return traits.container;
        }
    }
    return std::nullopt;
}

VideoSize default_size_for(Container container)
{
    return traits_of(container).default_size;
}

std::string describe(Container container)
{
    return std::string(traits_of(container).description);
}

}  // namespace host

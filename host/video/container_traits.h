// Each kind of video the name of its file can ask for, described once: its
// extension, FFmpeg's muxer and encoders and how they are set up, its
// default size and how messages name it. The encoders run at their fastest
// presets, one thread each (the video has a thread of its own beside the
// drawing).
#pragma once

#include <span>
#include <string_view>

#include "host/video/video_format.h"

namespace host {

// What a container is encoded with, by the names FFmpeg knows the encoders
// by. Tests name an encoder that is not there.
struct Encoders {
    const char* video = nullptr;
    const char* sound = nullptr;  // nullptr: no sound
};

// How the pictures go to the video encoder.
enum class PictureLayout {
    yuv420,           // Y'CbCr 4:2:0 of BT.709 at studio range
    gbr_planes,       // the RGB itself as three planes: green, blue, red
    palette_indices,  // the frame's palette indices and its colour table
};

struct ContainerTraits {
    Container container = Container::mp4;
    std::string_view extension;  // in lower case, with its dot
    const char* format_name = "";
    Encoders encoders;
    PictureLayout pictures = PictureLayout::yuv420;
    const char* video_options = "";  // key=value:key=value, the encoder's own options
    const char* sound_options = "";
    int sound_bit_rate = 0;  // 0: the encoder's own choice
    // Matroska keeps an encoder's delay (Opus's) as a codec delay that its
    // readers take off the sound's timestamps: the sound's packets go in
    // without it, the pictures are not shifted to make room for it.
    bool sound_delay_in_blocks = false;
    // A picture shown for long is coded whole, from no other: the encoder
    // skips what changed little from the frame before, and with no frame
    // after it to make up for that, the frame before would show through
    // for as long as the still lasts.
    bool key_frame_at_stills = false;
    const char* muxer_options = "";  // key=value:key=value, the muxer's own options
    // The last frame's length is told to the muxer (GIF's final delay). The
    // other containers' readers take a frame's length from the next
    // frame's start: their last picture comes once more in the run's last
    // 70 Hz frame.
    bool last_frame_delay = false;
    VideoSize default_size = default_video_size;
    std::string_view description;  // for messages
};

// One row a kind, in the order of the enumeration.
std::span<const ContainerTraits> all_container_traits();
const ContainerTraits& traits_of(Container container);

}  // namespace host

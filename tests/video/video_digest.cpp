// Prints what a video decodes to, a line a frame ("<pts> <crc of the RGB>")
// and one for the sound ("sound <samples> <crc>"), so that two runs'
// videos can be compared from a script.
//
//   video_digest FILE
#include <iostream>

#include "host/run/journal.h"
#include "tests/video/decoded.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: video_digest FILE\n";
        return 2;
    }
    try {
        const test::DecodedVideo video = test::decode_video(argv[1]);
        for (const test::DecodedFrame& frame : video.frames) {
            const std::string_view bytes(reinterpret_cast<const char*>(frame.rgb.data()), frame.rgb.size());
            std::cout << frame.pts << ' ' << host::checksum_text(host::crc32(bytes)) << '\n';
        }
        const std::string_view samples(reinterpret_cast<const char*>(video.samples.data()),
                                       video.samples.size() * sizeof(float));
        std::cout << "sound " << video.samples.size() << ' ' << host::checksum_text(host::crc32(samples)) << '\n';
    } catch (const std::exception& error) {
        std::cerr << "video_digest: " << error.what() << '\n';
        return 1;
    }
    return 0;
}

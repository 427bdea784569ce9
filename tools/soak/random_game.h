// One random game for the soak: a key script a player would never type and
// the headless run's options, all drawn from one seed, so that a game that
// fails can be played again exactly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace soak {

struct RandomGame {
    std::uint64_t seed = 0;
    std::optional<std::string> key_script;  // the --keys file's text; none: no --keys
    std::uint32_t clock_s = 0;
    std::optional<std::uint64_t> until_ms;  // none: the runner's default
    bool wav = false;                       // --wav
    bool end_dumps = false;                 // --snapshot, --vram, --textscreen at end
    std::uint64_t snapshot_ms = 0;          // with end_dumps: one more snapshot then
};

RandomGame random_game(std::uint64_t seed);

// The headless run's arguments, its files named inside directory (key
// script "keys.txt", speaker log "tones.txt", journal "journal.qvxj", and so
// on).
std::vector<std::string> run_arguments(const RandomGame& game, const std::string& directory);

// The same run replayed from the journal it recorded, writing the same
// files (its own journal included) inside directory.
std::vector<std::string> replay_arguments(const RandomGame& game, const std::string& directory,
                                          const std::string& journal);

}  // namespace soak

// The records of the coins file ("/Coins.pepe") and the garage file ("/SaveGame.harambe"),
// to and from MS-NRBF bytes. Pure functions: no file access and no game state here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qv {

struct RichPepe {
    int32_t totalCoins = 0;
    int32_t tickets = 0;
};

struct Harambe {
    std::vector<bool> boughtCars;
    std::vector<bool> boughtMaps;
};

std::vector<uint8_t> encode_rich_pepe(const RichPepe& record);
std::vector<uint8_t> encode_harambe(const Harambe& record);

// Empty, with `error` set, unless the bytes hold a whole record of that class with its
// members and their types. Extra members are ignored (as .NET does); a null array reads
// as empty.
std::optional<RichPepe> decode_rich_pepe(std::span<const uint8_t> bytes, std::string* error = nullptr);
std::optional<Harambe> decode_harambe(std::span<const uint8_t> bytes, std::string* error = nullptr);

}  // namespace qv

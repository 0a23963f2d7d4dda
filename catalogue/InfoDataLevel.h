// One level of the catalogue: the song, its performer, its badge and its price band. Built once by the load.
#pragma once
#include <cstdint>
#include <string>
#include <utility>

namespace kf {

struct InfoDataLevel {
    int32_t idLevel = 0;     // the catalogue's "id": index + 1
    int32_t idShow = 0;      // the number shown before the song's name; equal to idLevel
    std::string nameLevel;   // "name"; also the second half of the chart's resource name
    std::string singer;      // "singer"; also the first half of the chart's resource name
    int32_t status = 0;      // derived badge code, 0 to 3 (2 only for Hot levels)
    int32_t rank = 0;        // "rank", as read
    int32_t price = 0;       // "price", as read
    int32_t typeprice = 0;   // 1 when price < 100 (a Hot level), else 0

    InfoDataLevel() = default;
    InfoDataLevel(int32_t idLevel_, int32_t idShow_, std::string nameLevel_, std::string singer_, int32_t status_,
                  int32_t rank_, int32_t price_, int32_t typeprice_)
        : idLevel(idLevel_), idShow(idShow_), nameLevel(std::move(nameLevel_)), singer(std::move(singer_)),
          status(status_), rank(rank_), price(price_), typeprice(typeprice_) {}

    bool operator==(const InfoDataLevel&) const = default;
};

}  // namespace kf

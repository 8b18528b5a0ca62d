/*
 * Weighs the request's gzip and br preferences against each other, a missing brotli stream
 * counting as 0; equal non-zero weights go to br.
 */
#include "app/asset_encoding.hpp"

#include "http/accept_encoding.hpp"

namespace orvi::app {

AssetCoding pick_asset_coding(const http::Fields& request, bool has_brotli) {
    const int gzip = http::accepted_weight(request, "gzip");
    const int br = has_brotli ? http::accepted_weight(request, "br") : 0;
    if (br > 0 && br >= gzip) return AssetCoding::br;
    if (gzip > 0) return AssetCoding::gzip;
    return AssetCoding::identity;
}

}  // namespace orvi::app

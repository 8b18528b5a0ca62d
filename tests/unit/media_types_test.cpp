#include "http/media_types.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace orvi::http {
namespace {

constexpr std::string_view octet = "application/octet-stream";

struct Case {
    std::string_view name;
    std::string_view type;
};

class MediaTypeFor : public testing::TestWithParam<Case> {};

TEST_P(MediaTypeFor, MapsTheLastExtension) {
    EXPECT_EQ(media_type_for(GetParam().name), GetParam().type) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Extensions, MediaTypeFor,
    testing::Values(
        // The embedded files' types come out exactly, with no charset.
        Case{"index.html", "text/html"}, Case{"editor-component.bundle.js", "text/javascript"},
        Case{"favicon.svg", "image/svg+xml"}, Case{"dir/x.css", "text/css"},
        // Letter case of the name does not matter, nor of the table's own
        // entries (mime.types lists some extensions in capitals).
        Case{"a.JS", "text/javascript"}, Case{"x.Svg", "image/svg+xml"},
        Case{"x.eln", "application/vnd.eln+zip"}, Case{"x.TEICORPUS", "application/tei+xml"},
        // Only the text after the last dot counts.
        Case{"a/b.tar.gz", "application/gzip"}, Case{"..svg", "image/svg+xml"},
        // An extension listed twice keeps the type of its first line.
        Case{"x.csh", "application/x-csh"}, Case{"x.cpt", "application/mac-compactpro"}));

INSTANTIATE_TEST_SUITE_P(NoExtension, MediaTypeFor,
                         testing::Values(Case{"", octet}, Case{"noext", octet},
                                         Case{".hidden", octet}, Case{".svg", octet},
                                         Case{"dir/.svg", octet}, Case{"..", octet},
                                         Case{"a/..", octet}, Case{"a.", octet}, Case{"...", octet},
                                         // The dot must be in the last component.
                                         Case{"dir.html/noext", octet}, Case{"a.js/", octet},
                                         Case{"x.unknownext", octet}, Case{"x.htmlx", octet},
                                         Case{"x.ht", octet}));

}  // namespace
}  // namespace orvi::http

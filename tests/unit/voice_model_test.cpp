/*
 * Builds small model folders from one-byte files and checks which paths model_files picks, or
 * which reason it writes when a piece is missing. The contents play no part in the setup, so the
 * choice is tested by names and folders.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.hpp"
#include "voice/pocketsphinx_engine.hpp"

namespace orvi::voice {
namespace {

// The stream is a temporary, so the file is closed when the statement ends. It does not create
// parent folders, so a table row lists a folder before the files in it.
void touch(const std::filesystem::path& p) {
    std::ofstream(p) << "x";
}

// A model folder is recognised by the usual names; the word model is
// chosen over the phone model beside it, and each missing piece is named.
TEST(VoiceModel, FilesByTheirUsualNames) {
    struct Case {
        const char* name;
        std::vector<const char*> files;  // "dir/" makes a folder
        const char* missing;             // nullptr: found
    };
    const Case cases[] = {
        {"complete",
         {"en-us/", "en-us/mdef", "en-us-phone.lm.bin", "en-us.lm.bin", "words.dict"},
         nullptr},
        {"no acoustic model", {"am/", "en-us.lm.bin", "words.dict"}, "no acoustic model"},
        {"phone model only",
         {"am/", "am/mdef", "en-us-phone.lm.bin", "words.dict"},
         "no language model"},
        {"no dictionary", {"am/", "am/mdef", "x.lm"}, "no dictionary"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder per row, so files of one case cannot complete the next.
        test::TempDir dir("orvi-model");
        for (std::string f : c.files) {
            if (f.ends_with('/'))
                std::filesystem::create_directory(dir.path() / f);
            else
                touch(dir.path() / f);
        }
        std::string why;
        const auto files = model_files(dir.path(), why);
        if (c.missing == nullptr) {
            // ASSERT stops the test here, because the lines below dereference the result.
            ASSERT_TRUE(files) << why;
            // These paths are those of the "complete" row; another row that succeeds would need
            // its own.
            EXPECT_EQ(files->acoustic, dir.path() / "en-us");
            EXPECT_EQ(files->language, dir.path() / "en-us.lm.bin");
            EXPECT_EQ(files->dictionary, dir.path() / "words.dict");
        } else {
            EXPECT_FALSE(files);
            EXPECT_NE(why.find(c.missing), std::string::npos) << why;
        }
    }
    std::string why;
    // A path that does not exist gets the same reason as one that is no directory.
    EXPECT_FALSE(model_files("/nonexistent/model", why));
    EXPECT_NE(why.find("is not a directory"), std::string::npos);
}

}  // namespace
}  // namespace orvi::voice

#include "connector/sha256_file.hpp"

#include <gtest/gtest.h>

#include "platform/paths.hpp"
#include "support/temp_dir.hpp"

namespace korvane {
namespace {

// The system's texts for a missing file and for a folder opened as a file (Wine's are
// English).
#ifdef _WIN32
constexpr const char* NOT_FOUND = "File not found. (os error 2)";
constexpr const char* A_FOLDER = "Access denied. (os error 5)";
#else
constexpr const char* NOT_FOUND = "No such file or directory (os error 2)";
constexpr const char* A_FOLDER = "Is a directory (os error 21)";
#endif

TEST(Sha256File, DigestOfContentAndTheSystemsErrors) {
    testing::TempDir dir;
    testing::write_text(dir / "abc", "abc");
    EXPECT_EQ(sha256_file(dir / "abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // More than one read piece (1 MiB).
    testing::write_text(dir / "big", std::string(1048576 + 3, 'a'));
    EXPECT_EQ(sha256_file(dir / "big"),
              "f5e25b6b994188fdb721357d459785dc479934edfd40f95658a45ab2ce2d8027");
    for (const auto& [path, text] :
         {std::pair(dir / "missing", NOT_FOUND), std::pair(dir.path(), A_FOLDER)}) {
        EXPECT_EQ(sha256_file(path), fail(display_path(path) + ": " + text));
    }
}

}  // namespace
}  // namespace korvane

/*
 * Holds the table of page files compiled into the program against the page build on disk, and
 * tries the step that generates such a table. The build folder is the reference: its files, bytes
 * and script count are compared with what find, decompress, content_type and serve return, so
 * table and folder must come from the same page build. The last test stands apart from that table:
 * it runs the generator script on a tiny page in a temporary folder and searches the C++ text it
 * writes.
 */
#include "panel_core/embedded_assets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "panel_core/app_config.h"
#include "temporary_folder.h"

namespace vellum_quills::embedded_assets {
namespace {

namespace fs = std::filesystem;

const fs::path page_folder = VQ_PAGE_DIST;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error, so a missing file shows up as a failed comparison.
std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Every file of the page build is in the table under its URL path and decompresses to its bytes.
TEST(EmbeddedAssets, EveryRecordDecompressesToTheBuildsFile) {
    std::set<std::string> on_disk;
    for (const auto& entry : fs::recursive_directory_iterator(page_folder)) {
        // Turns a disk path into the form used in the table: assets/a.js below the page folder
        // becomes /assets/a.js, with forward slashes on any platform.
        if (entry.is_regular_file()) on_disk.insert("/" + fs::relative(entry.path(), page_folder).generic_string());
    }
    // Comparing two whole sets catches a file missing from the table as well as a record without a
    // file. A path listed twice would collapse here, but the address check on find then fails for
    // one of the two records.
    std::set<std::string> embedded;
    for (const EmbeddedAsset& asset : ASSETS) {
        SCOPED_TRACE(std::string(asset.path));
        embedded.emplace(asset.path);
        auto bytes = decompress(asset);
        ASSERT_TRUE(bytes) << bytes.error().to_string();
        // The leading slash has to go: joining a folder with an absolute path would discard the
        // folder and read from the root of the disk.
        EXPECT_EQ(*bytes, file_bytes(page_folder / std::string(asset.path.substr(1))));
        EXPECT_EQ(find(asset.path), &asset);
    }
    EXPECT_EQ(embedded, on_disk);
    EXPECT_TRUE(embedded.contains("/index.html"));
}

TEST(EmbeddedAssets, LookupIsExact) {
    // Lookup neither folds case, nor maps the root to index.html, nor strips a query, so a caller
    // has to pass the finished path.
    for (const char* path : {"/INDEX.HTML", "/Index.html", "index.html", "/", "", "/index.html?x=1", "/index.htm",
                             "/assets/", "/assets"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(find(path), nullptr);
        EXPECT_EQ(serve(path), std::unexpected(ServeFailure::not_found));
    }
}

TEST(EmbeddedAssets, ContentTypesByKind) {
    struct Case {
        const char* path;
        const char* type;
    };
    // The type is worked out from the path alone, so these files need not be in the table. The
    // last row shows that a dot in a folder name does not count as the file's extension.
    const Case cases[] = {
        {"/index.html", "text/html; charset=utf-8"},
        {"/assets/index-CAlsOFC3.js", "text/javascript; charset=utf-8"},
        {"/assets/index-DC8cZWXb.css", "text/css; charset=utf-8"},
        {"/assets/geist-latin-BGnTDqni.woff2", "font/woff2"},
        {"/assets/logo.svg", "image/svg+xml"},
        {"/assets/data.bin", "application/octet-stream"},
        {"/assets.js/readme", "application/octet-stream"},
    };
    for (const Case& row : cases) EXPECT_EQ(content_type(row.path), row.type) << row.path;
}

// HTML is served with the policy and the page's script hash in script-src; nothing else carries it.
TEST(EmbeddedAssets, HtmlIsServedWithThePolicy) {
    auto page = serve("/index.html");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->content_type, "text/html; charset=utf-8");
    EXPECT_EQ(page->body, file_bytes(page_folder / "index.html"));
    ASSERT_TRUE(page->content_security_policy);
    const std::string& policy = *page->content_security_policy;

    std::size_t scripts = 0;
    for (const auto& entry : fs::recursive_directory_iterator(page_folder)) {
        if (entry.path().extension() == ".js") ++scripts;
    }
    ASSERT_EQ(SCRIPT_HASHES.size(), scripts);
    std::string script_src = "script-src 'self'";
    for (std::string_view hash : SCRIPT_HASHES) {
        // The length is 8 characters for the opening quote and sha256-, 44 for the base64 of a
        // 32-byte digest, and 1 for the closing quote: 53.
        EXPECT_TRUE(hash.starts_with("'sha256-") && hash.ends_with("='") && hash.size() == 53) << hash;
        script_src += " " + std::string(hash);
    }
    // Searching with the separators on both sides pins the whole directive: another script source
    // after the last hash, or hashes in another order than the list, would fail.
    EXPECT_NE(policy.find("; " + script_src + "; style-src 'self'; "), std::string::npos) << policy;
    EXPECT_TRUE(policy.starts_with("default-src 'self'; ")) << policy;
    EXPECT_TRUE(policy.ends_with("; frame-src 'none'")) << policy;

    for (const EmbeddedAsset& asset : ASSETS) {
        if (asset.path.ends_with(".html")) continue;
        auto served = serve(asset.path);
        ASSERT_TRUE(served);
        EXPECT_FALSE(served->content_security_policy) << asset.path;
    }
}

TEST(EmbeddedAssets, ADamagedStreamIsAnError) {
    // Five bytes that are no valid stream, in a record that claims 10 bytes of content.
    const std::uint8_t garbage[] = {1, 2, 3, 4, 5};
    const EmbeddedAsset damaged{"/broken.js", garbage, 10, {}, {}};
    auto bytes = decompress(damaged);
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().to_string(), "The page file /broken.js is damaged.");
}

}  // namespace
}  // namespace vellum_quills::embedded_assets

namespace vellum_quills::embedded_assets {
namespace {

// The build step on a page with inline code: its hashes go with the HTML file, the script file's
// hash to the list, and every file is kept byte for byte (checked above on the real build).
TEST(EmbedPageStep, HashesInlineScriptsAndStylesAndScriptFiles) {
    testing::TemporaryFolder folder;
    fs::create_directories(folder / "page/assets");
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // the script reads it.
    std::ofstream(folder / "page/index.html")
        << "<!doctype html><script type=\"module\" src=\"/assets/a.js\"></script>"
           "<script>console.log(\"hi\")</script><style>body{color:red}</style>";
    std::ofstream(folder / "page/assets/a.js") << "console.log(\"hi\")";
    const fs::path out = folder / "assets.cpp";
    const std::string command = std::string(VQ_NODE) + " " + VQ_SOURCE_FOLDER "/cmake/embed_page.mjs " +
                                (folder / "page").string() + " " + out.string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string generated = file_bytes(out);
    // One hash serves both checks because the inline script and a.js hold the same text. The outer
    // double quotes belong to the generated C++ literal.
    const std::string hash = "\"'sha256-TMFma7PHrBUjZEUKY/MwBLuX3/HrQe2+A1FmjMS7ppA='\"";
    EXPECT_NE(generated.find("inline_scripts_1[] = {" + hash + "}"), std::string::npos) << generated;
    EXPECT_NE(generated.find("inline_styles_1[] = {\"'sha256-FcQqt3aNlV7AZnGV4zkQRVeCeJOxbMPnQSx258L803E='\"}"),
              std::string::npos);
    EXPECT_NE(generated.find("script_hashes[] = {" + hash + "}"), std::string::npos);
    // 17 is the length of console.log("hi") before compression. Records are numbered with
    // /assets/a.js first, so index.html is asset 1, and its inline hash arrays end in _1.
    EXPECT_NE(generated.find("{\"/assets/a.js\", asset_0, 17, {}, {}}"), std::string::npos);
    EXPECT_NE(generated.find("{\"/index.html\", asset_1, "), std::string::npos);

    // A folder without index.html is refused: the window would have no page.
    fs::remove(folder / "page/index.html");
    // The output of the first run is still there, so the exit status is what shows the refusal.
    EXPECT_NE(std::system(command.c_str()), 0);
}

}  // namespace
}  // namespace vellum_quills::embedded_assets

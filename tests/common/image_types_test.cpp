#include "common/image_types.hpp"

#include <gtest/gtest.h>

namespace penvara {
namespace {

TEST(ImageTypes, ListedImagesByNameInAnyCase) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"/home/u/a.png", "image/png"}, {"/home/u/B.JPG", "image/jpeg"},
        {"x.Svg", "image/svg+xml"},     {"/home/u/a.avif", ""},
        {"/home/u/a.png/b", ""},        {"/home/u/png", ""},
        {"/home/u/a.png.txt", ""},      {"", ""},
    };
    for (const auto& [name, type] : cases) EXPECT_EQ(ListedImageMediaType(name), type) << name;
}

TEST(ImageTypes, StoredOnlyTypesAreKnownButNotListed) {
    ASSERT_NE(FindImageType(".TIFF"), nullptr);
    EXPECT_EQ(FindImageType(".tiff")->mediaType, "image/tiff");
    EXPECT_FALSE(IsImageExtension(".tiff"));
    EXPECT_TRUE(IsImageExtension(".ICO"));
    EXPECT_EQ(FindImageType(".pn"), nullptr);
}

// What a file is, by its first bytes; short and text heads are no image, whatever they start like.
TEST(ImageTypes, ContentDecidesWhatAFileIs) {
    using namespace std::string_view_literals;
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"\x89PNG\r\n\x1a\n...."sv, "image/png"},
        {"\xff\xd8\xff\xe0"sv, "image/jpeg"},
        {"GIF89a", "image/gif"},
        {"RIFF\0\0\0\0WEBPVP8 "sv, "image/webp"},
        {"BM\x36\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0"sv, "image/bmp"},
        {"\0\0\1\0\1\0"sv, "image/x-icon"},
        {"\0\0\0\x1c"
         "ftypavif"sv,
         "image/avif"},
        {"II*\0"sv, "image/tiff"},
        {"\xEF\xBB\xBF  <svg width='1'/>", "image/svg+xml"},
        {"<?xml version='1.0'?><!-- made by hand --><svg/>", "image/svg+xml"},
        {"<?xml version='1.0'?><html/>", ""},
        {"BMW notes for the trip, and more text after it", ""},
        {"RIFF", ""},
        {"\0\0\0\x1c"
         "ftyp"sv,
         ""},
        {"root:x:0:0:root:/root:/bin/bash", ""},
        {"-----BEGIN OPENSSH PRIVATE KEY-----", ""},
        {"", ""},
    };
    for (const auto& [head, type] : cases) EXPECT_EQ(MediaTypeByContent(head), type) << head;
}

}  // namespace
}  // namespace penvara

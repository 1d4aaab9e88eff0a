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

}  // namespace
}  // namespace penvara

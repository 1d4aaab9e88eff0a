// The converter's messages turned into warnings for the user.
#include <gtest/gtest.h>

#include "soft/converter_warnings.hpp"

namespace penvara::soft {
namespace {

TEST(ConverterWarnings, EachWarningOnceInPlainWords) {
    const std::string output =
        "[WARNING] Could not fetch resource missing.png: replacing image with description\n"
        "[WARNING] Could not fetch resource http://localhost:1/a.png: HttpExceptionRequest Request {\n"
        "    host                 = \"localhost\"\n"
        "  }\n"
        "   (ConnectionFailure refused)Replacing image with description.\n"
        "[WARNING] Citeproc: citation nokey not found\n"
        "[WARNING] Citeproc: citation nokey not found\n"
        "pandoc-crossref: unknown label fig:gone\n"
        "pandoc-crossref: duplicate label eq:a\r\n"
        "[INFO] Loaded refs.bib\n"
        "[WARNING] This document format requires a nonempty <title> element.\n"
        "  Defaulting to 'document' as the title.\n"
        "on standard error\n"
        "[WARNING] Duplicate identifier 'intro' at line 3 column 1";
    EXPECT_EQ(ConverterWarnings(output), (std::vector<std::string>{
                                             "无法读取图片：missing.png",
                                             "无法读取图片：http://localhost:1/a.png",
                                             "找不到文献：nokey",
                                             "找不到引用目标：fig:gone",
                                             "引用标签重复：eq:a",
                                             "转换提示：Duplicate identifier 'intro' at line 3 column 1",
                                         }));
    EXPECT_TRUE(ConverterWarnings("").empty());
}

}  // namespace
}  // namespace penvara::soft

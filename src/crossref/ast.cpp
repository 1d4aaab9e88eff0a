/*
 * Reads, checks and builds nodes of the JSON tree, where an element is an object with its name
 * under "t" and its contents under "c". The accessors return references into the caller's tree, so
 * a change made through them edits the document in place, and inserting or erasing nearby can
 * leave such a reference dangling. A shape they do not expect is thrown as BadDocument. Builders
 * return fresh values, and Stringify flattens a subtree recursively.
 */
#include "crossref/ast.hpp"

#include <set>

namespace crossref {

// Callers may pass arrays, strings or null and simply compare the result; only a "t" that is not a
// string throws.
std::string Tag(const Json& node) {
    if (!node.is_object()) return "";
    auto t = node.find("t");
    if (t == node.end()) return "";
    if (!t->is_string()) throw BadDocument("element tag is not a text");
    return t->get<std::string>();
}

void CheckKnown(const std::string& tag) {
    // Built once, on the first call; names match exactly, case included.
    static const std::set<std::string> known = {
        // blocks
        "Plain", "Para", "LineBlock", "CodeBlock", "RawBlock", "BlockQuote", "OrderedList", "BulletList",
        "DefinitionList", "Header", "HorizontalRule", "Table", "Div", "Null",
        // inlines
        "Str", "Emph", "Underline", "Strong", "Strikeout", "Superscript", "Subscript", "SmallCaps", "Quoted", "Cite",
        "Code", "Space", "SoftBreak", "LineBreak", "Math", "RawInline", "Link", "Image", "Note", "Span",
        // metadata
        "MetaMap", "MetaList", "MetaBool", "MetaString", "MetaInlines", "MetaBlocks",
        // the small enumerations inside elements
        "AuthorInText", "SuppressAuthor", "NormalCitation", "AlignLeft", "AlignRight", "AlignCenter", "AlignDefault",
        "ColWidth", "ColWidthDefault", "DisplayMath", "InlineMath", "SingleQuote", "DoubleQuote", "DefaultStyle",
        "Example", "Decimal", "LowerRoman", "UpperRoman", "LowerAlpha", "UpperAlpha", "DefaultDelim", "Period",
        "OneParen", "TwoParens"};
    if (!known.count(tag)) throw BadDocument("unknown element \"" + tag + "\"");
}

Json& Contents(Json& element) {
    // On a value that is not an object, find gives end(), so this also ends in BadDocument.
    auto c = element.find("c");
    if (c == element.end()) throw BadDocument("element " + Tag(element) + " has no contents");
    return *c;
}

Json& Part(Json& element, size_t index) {
    Json& c = Contents(element);
    if (!c.is_array() || c.size() <= index) throw BadDocument("element " + Tag(element) + " is malformed");
    return c[index];
}

Json& Array(Json& value, const char* what) {
    if (!value.is_array()) throw BadDocument(std::string(what) + " is not a list");
    return value;
}

Json& At(Json& list, size_t index, const char* what) {
    if (!list.is_array() || list.size() <= index) throw BadDocument(std::string(what) + " is malformed");
    return list[index];
}

// The reference is mutable, so callers can append to a formula or clear an identifier in place.
std::string& String(Json& value, const char* what) {
    if (!value.is_string()) throw BadDocument(std::string(what) + " is not a text");
    return value.get_ref<std::string&>();
}

// Inner pairs that start with a string make the JSON library build an object here, not nested
// arrays.
Json Str(const std::string& text) { return Json{{"t", "Str"}, {"c", text}}; }
Json Space() { return Json{{"t", "Space"}}; }

// Only ' ' splits; tabs and newlines stay inside a word. Leading and trailing blanks each leave a
// Space.
Json TextInlines(const std::string& text) {
    Json out = Json::array();
    std::string word;
    for (char ch : text) {
        if (ch != ' ') {
            word += ch;
            continue;
        }
        if (!word.empty()) out.push_back(Str(word));
        word.clear();
        // A run of blanks yields one Space: "a  b" becomes Str a, Space, Str b.
        if (out.empty() || Tag(out.back()) != "Space") out.push_back(Space());
    }
    if (!word.empty()) out.push_back(Str(word));
    return out;
}

// Identifier, classes and key-value pairs; all three slots must be present even when empty.
Json Attr(const std::string& id) { return Json::array({id, Json::array(), Json::array()}); }

// Elements not handled below, such as Link, Image or Note, contribute nothing, as does null.
std::string Stringify(const Json& node) {
    if (node.is_string()) return node.get<std::string>();
    if (node.is_array()) {
        std::string out;
        for (const auto& n : node) out += Stringify(n);
        return out;
    }
    const std::string tag = Tag(node);
    if (tag == "Space" || tag == "SoftBreak" || tag == "LineBreak") return " ";
    // A missing "c" becomes null here and so gives "", while the at() calls below throw the
    // library's own exception.
    if (tag == "Str" || tag == "MetaString" || tag == "MetaInlines") return Stringify(node.value("c", Json()));
    if (tag == "Code" || tag == "Math") {
        const Json& c = node.at("c");
        // The first slot holds attributes or the math type, so only the second is text.
        return c.is_array() && c.size() == 2 ? Stringify(c[1]) : "";
    }
    if (tag == "Emph" || tag == "Strong" || tag == "Underline" || tag == "SmallCaps" || tag == "Strikeout" ||
        tag == "Superscript" || tag == "Subscript")
        return Stringify(node.at("c"));
    if (tag == "Span" || tag == "Quoted") {
        const Json& c = node.at("c");
        return c.is_array() && c.size() == 2 ? Stringify(c[1]) : "";
    }
    return "";
}

}  // namespace crossref

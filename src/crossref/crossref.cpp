#include "crossref/crossref.hpp"

#include <map>
#include <optional>

#include "common/json_reader.hpp"
#include "crossref/ast.hpp"

namespace crossref {
namespace {

// Caption titles and reference prefixes; the document's metadata (default.yaml first) may change them.
struct Names {
    std::string figureTitle = "图", tableTitle = "表", figPrefix = "图", tblPrefix = "表", eqnPrefix = "式";
    std::string titleDelim = ":";  // a blank always follows it
};

// "{#eq:id}rest" gives the label "eq:id" and "rest"; anything else gives nothing.
std::optional<std::pair<std::string, std::string>> LabelAtStart(const std::string& text, const std::string& kind) {
    if (text.rfind("{#" + kind, 0) != 0) return std::nullopt;
    size_t close = text.find('}');
    if (close <= 2 + kind.size()) return std::nullopt;
    return std::pair{text.substr(2, close - 2), text.substr(close + 1)};
}

std::string& Identifier(Json& attr) {
    if (!attr.is_array() || attr.size() != 3) throw BadDocument("attributes are malformed");
    return String(attr[0], "identifier");
}

struct Target {
    std::string prefix;
    std::string number;  // as referenced: "1" for figures and tables, "(1)" for equations
};

class Filter {
public:
    Filter(const Json& meta, std::ostream& warnings) : warnings_(warnings) { ReadNames(meta); }

    // First pass: numbers the labelled figures, equations and tables in document order.
    void Number(Json& node) {
        if (node.is_object()) {
            if (auto tag = Tag(node); !tag.empty()) CheckKnown(tag);
            for (auto& [key, value] : node.items())
                if (key != "t") Number(value);
            return;
        }
        if (!node.is_array()) return;
        for (size_t i = 0; i < node.size(); ++i) {
            const std::string tag = Tag(node[i]);
            if (tag == "Math") NumberEquation(node, i);
            else if (tag == "Para" || tag == "Plain") NumberFigure(node[i]);
            else if (tag == "Image") NumberInlineFigure(node[i]);
            else if (tag == "Table" && NumberTable(node[i])) {
                // The table now sits in a Div and has had its one label: only its insides are left. Taken as
                // a table again, each further label in its caption would nest it once more, without bound.
                Number(Part(node[i], 1)[0]);
                continue;
            }
            Number(node[i]);
        }
    }

    // Second pass: replaces references to known labels by numbered links.
    void Resolve(Json& node) {
        if (node.is_object()) {
            for (auto& [key, value] : node.items())
                if (key != "t") Resolve(value);
            return;
        }
        if (!node.is_array()) return;
        for (size_t i = 0; i < node.size(); ++i) {
            if (Tag(node[i]) == "Cite") {
                Json replacement = ResolveCite(node[i]);
                node.erase(node.begin() + static_cast<std::ptrdiff_t>(i));
                node.insert(node.begin() + static_cast<std::ptrdiff_t>(i), replacement.begin(), replacement.end());
                i += replacement.size() - 1;
                continue;
            }
            Resolve(node[i]);
        }
    }

private:
    void ReadNames(const Json& meta) {
        if (!meta.is_object()) throw BadDocument("metadata is not a map");
        for (auto [key, field] : {std::pair{"figureTitle", &names_.figureTitle},
                                  {"tableTitle", &names_.tableTitle},
                                  {"figPrefix", &names_.figPrefix},
                                  {"tblPrefix", &names_.tblPrefix},
                                  {"eqnPrefix", &names_.eqnPrefix},
                                  {"titleDelim", &names_.titleDelim}}) {
            auto v = meta.find(key);
            if (v != meta.end()) *field = Stringify(*v);
        }
    }

    // The next number of its kind; a label defined twice keeps the target of its first definition.
    int Define(const std::string& label, const std::string& prefix, int& counter) {
        const std::string n = std::to_string(++counter);
        if (!targets_.emplace(label, Target{prefix, &counter == &equations_ ? "(" + n + ")" : n}).second)
            warnings_ << "pandoc-crossref: duplicate label " << label << "\n";
        return counter;
    }

    // "图 1: " before a caption.
    Json CaptionStart(const std::string& title, int number) {
        Json inlines = TextInlines(title + " " + std::to_string(number) + names_.titleDelim);
        inlines.push_back(Space());
        return inlines;
    }

    static bool IsFigureImage(Json& image) { return Identifier(Part(image, 0)).rfind("fig:", 0) == 0; }

    // Moves a figure's label from the image to `holder` and numbers its caption.
    void TakeFigure(Json& image, Json& holderAttr) {
        std::string& id = Identifier(Part(image, 0));
        holderAttr = Attr(id);
        int n = Define(id, names_.figPrefix, figures_);
        id.clear();
        Json& caption = Array(Part(image, 1), "figure caption");
        Json start = CaptionStart(names_.figureTitle, n);
        caption.insert(caption.begin(), start.begin(), start.end());
    }

    // A paragraph holding only a labelled image is a figure; it goes into a Div that carries the label.
    void NumberFigure(Json& para) {
        Json& inlines = Array(Contents(para), "paragraph");
        if (inlines.size() != 1 || Tag(inlines[0]) != "Image" || !IsFigureImage(inlines[0])) return;
        Json image = inlines[0];
        Json attr;
        TakeFigure(image, attr);
        Json inner = para;
        inner["c"] = Json::array({image});
        para = Json{{"t", "Div"}, {"c", Json::array({attr, Json::array({inner})})}};
    }

    // A labelled image inside text keeps its place in a Span that carries the label.
    void NumberInlineFigure(Json& image) {
        if (!IsFigureImage(image)) return;
        Json inner = image;
        Json attr;
        TakeFigure(inner, attr);
        image = Json{{"t", "Span"}, {"c", Json::array({attr, Json::array({inner})})}};
    }

    // Display mathematics followed (after optional blanks) by "{#eq:id}": the number goes beside it.
    void NumberEquation(Json& inlines, size_t i) {
        Json& math = inlines[i];
        if (Tag(Part(math, 0)) != "DisplayMath") return;
        size_t j = i + 1;
        while (j < inlines.size() && (Tag(inlines[j]) == "Space" || Tag(inlines[j]) == "SoftBreak")) ++j;
        if (j >= inlines.size() || Tag(inlines[j]) != "Str") return;
        const std::string text = String(Contents(inlines[j]), "text");
        auto label = LabelAtStart(text, "eq:");
        if (!label) return;
        const std::string id = label->first, rest = label->second;
        int n = Define(id, names_.eqnPrefix, equations_);
        String(Part(math, 1), "formula") += "\\qquad(" + std::to_string(n) + ")";
        Json span = Json{{"t", "Span"}, {"c", Json::array({Attr(id), Json::array({math})})}};
        auto first = inlines.begin() + static_cast<std::ptrdiff_t>(i);
        inlines.erase(first + 1, inlines.begin() + static_cast<std::ptrdiff_t>(j) + 1);
        inlines[i] = span;
        if (!rest.empty()) inlines.insert(inlines.begin() + static_cast<std::ptrdiff_t>(i) + 1, Str(rest));
    }

    // A table whose caption ends in "{#tbl:id}": numbered caption, label moved to a Div around it. True when
    // it was labelled and so wrapped.
    bool NumberTable(Json& table) {
        Json& captionBlocks = Array(At(Part(table, 1), 1, "table caption"), "table caption");
        if (captionBlocks.empty()) return false;
        Json& lastBlock = captionBlocks.back();
        const std::string blockTag = Tag(lastBlock);
        if (blockTag != "Plain" && blockTag != "Para") return false;
        Json& inlines = Array(Contents(lastBlock), "caption");
        if (inlines.empty() || Tag(inlines.back()) != "Str") return false;
        auto label = LabelAtStart(String(Contents(inlines.back()), "text"), "tbl:");
        if (!label || !label->second.empty()) return false;
        const std::string id = label->first;
        inlines.erase(inlines.end() - 1);
        while (!inlines.empty() && (Tag(inlines.back()) == "Space" || Tag(inlines.back()) == "SoftBreak"))
            inlines.erase(inlines.end() - 1);
        int n = Define(id, names_.tblPrefix, tables_);
        Json& firstInlines = Array(Contents(captionBlocks.front()), "caption");
        Json start = CaptionStart(names_.tableTitle, n);
        firstInlines.insert(firstInlines.begin(), start.begin(), start.end());
        Json div = Json{{"t", "Div"}, {"c", Json::array({Attr(id), Json::array()})}};
        div["c"][1].push_back(std::move(table));
        table = std::move(div);
        return true;
    }

    static bool IsCrossRef(const std::string& id) {
        return id.rfind("fig:", 0) == 0 || id.rfind("tbl:", 0) == 0 || id.rfind("eq:", 0) == 0;
    }

    // The inlines that stand for a citation element: references become "图 1" links, other citations
    // stay for the citation processor.
    Json ResolveCite(Json& cite) {
        Json& citations = Array(Part(cite, 0), "citations");
        bool any = false, all = true;
        for (auto& c : citations) {
            if (!c.is_object() || !c.contains("citationId")) throw BadDocument("citation is malformed");
            bool ref = IsCrossRef(String(c["citationId"], "citation id"));
            any = any || ref;
            all = all && ref;
        }
        if (!any) return Json::array({cite});
        Json out = Json::array();
        Json rest = Json::array();
        for (auto& c : citations) {
            const std::string id = c["citationId"].get<std::string>();
            if (!IsCrossRef(id)) {
                rest.push_back(c);
                continue;
            }
            if (!out.empty()) {
                out.push_back(Str(","));
                out.push_back(Space());
            }
            AppendReference(out, c, id);
        }
        if (!all) {
            Json kept = cite;
            kept["c"][0] = rest;
            kept["c"][1] = Json::array({Str("[@" + rest[0]["citationId"].get<std::string>() + "]")});
            out.push_back(Space());
            out.push_back(kept);
        }
        return out;
    }

    void AppendReference(Json& out, Json& citation, const std::string& id) {
        for (auto& p : Array(citation["citationPrefix"], "citation prefix")) out.push_back(p);
        if (!citation["citationPrefix"].empty()) out.push_back(Space());
        auto target = targets_.find(id);
        if (target == targets_.end()) {
            warnings_ << "pandoc-crossref: unknown label " << id << "\n";
            out.push_back(Str("??"));
        } else {
            Json text = TextInlines(target->second.prefix + " " + target->second.number);
            // -@fig:id asks for the number alone
            if (Tag(citation["citationMode"]) == "SuppressAuthor") text = Json::array({Str(target->second.number)});
            out.push_back(Json{{"t", "Link"}, {"c", Json::array({Attr(""), text, Json::array({"#" + id, ""})})}});
        }
        for (auto& s : Array(citation["citationSuffix"], "citation suffix")) out.push_back(s);
    }

    std::ostream& warnings_;
    Names names_;
    std::map<std::string, Target> targets_;
    int figures_ = 0, tables_ = 0, equations_ = 0;
};

std::string CheckVersion(const Json& doc) {
    auto v = doc.find("pandoc-api-version");
    if (v == doc.end() || !v->is_array() || v->size() < 2 || !(*v)[0].is_number_integer() ||
        !(*v)[1].is_number_integer())
        return "input has no pandoc-api-version";
    // pandoc-types versions A.B.C.D: A.B is the major version; documents of another one differ in shape.
    if ((*v)[0] != CROSSREF_API_MAJOR || (*v)[1] != CROSSREF_API_MINOR)
        return "unsupported pandoc-api-version " + (*v)[0].dump() + "." + (*v)[1].dump() + " (this filter reads " +
               std::to_string(CROSSREF_API_MAJOR) + "." + std::to_string(CROSSREF_API_MINOR) + ")";
    return "";
}

}  // namespace

FilterResult Run(const std::string& inputJson, std::ostream& warnings, Tree tree) {
    // Every pass over the document (metadata included), copying and writing it recurse once per level, so
    // the depth is bounded while reading, before a deep value exists.
    auto read = penvara::ReadJson<Json>(inputJson);
    if (read.error.text == penvara::kJsonTooDeep) return {"", "malformed document: document nested too deeply"};
    Json& doc = tree == Tree::Free ? read.value : *new Json(std::move(read.value));  // see Tree
    if (!read.Ok() || !doc.is_object()) return {"", "input is not a pandoc JSON document"};
    if (auto e = CheckVersion(doc); !e.empty()) return {"", e};
    if (!doc.contains("blocks") || !doc["blocks"].is_array() || !doc.contains("meta"))
        return {"", "input is not a pandoc JSON document"};
    try {
        Filter filter(doc["meta"], warnings);
        filter.Number(doc["blocks"]);
        filter.Resolve(doc["blocks"]);
    } catch (const BadDocument& e) {
        return {"", std::string("malformed document: ") + e.what()};
    } catch (const Json::exception& e) {
        return {"", std::string("malformed document: ") + e.what()};
    }
    return {doc.dump(), ""};
}

}  // namespace crossref

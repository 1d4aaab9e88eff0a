// The workspace's full-text search as the page calls it: results leave in batches while the search runs.
#include <algorithm>
#include <chrono>

#include <nlohmann/json.hpp>

#include "filemanager/file_manager.hpp"

namespace penvara {
namespace {

constexpr std::int64_t kMaxHitLimit = 10000;
constexpr size_t kBatchHits = 200;
constexpr auto kBatchInterval = std::chrono::milliseconds(50);

// Collects files' hits and sends them as one event once enough hits or enough time gathered. The first
// file with hits goes out alone at once, so the page shows something as soon as there is something.
class HitBatches {
public:
    HitBatches(Context ctx, std::string searchId) : ctx_(ctx), searchId_(std::move(searchId)) {}

    void Add(FileHits&& file) {
        pendingHits_ += file.hits.size();
        nlohmann::json hits = nlohmann::json::array();
        for (const auto& h : file.hits)
            hits.push_back({{"line", h.line},
                            {"column", h.column},
                            {"length", h.length},
                            {"text", h.text},
                            {"textColumn", h.textColumn}});
        files_.push_back({{"path", file.path}, {"hits", std::move(hits)}});
        if (!sentAny_ || pendingHits_ >= kBatchHits || std::chrono::steady_clock::now() - lastSent_ >= kBatchInterval)
            Flush();
    }

    void Flush() {
        if (files_.empty()) return;
        // A path need not be UTF-8; such bytes are replaced rather than failing the whole batch.
        std::string batch =
            nlohmann::json{{"files", std::move(files_)}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        if (ctx_) ctx_->Emit("text-search-results", {searchId_, batch});
        files_ = nlohmann::json::array();
        pendingHits_ = 0;
        sentAny_ = true;
        lastSent_ = std::chrono::steady_clock::now();
    }

private:
    Context ctx_;
    std::string searchId_;
    nlohmann::json files_ = nlohmann::json::array();
    size_t pendingHits_ = 0;
    bool sentAny_ = false;
    std::chrono::steady_clock::time_point lastSent_ = std::chrono::steady_clock::now();
};

}  // namespace

Result<TextSearchSummary> FileManager::SearchText(const std::string& query, const TextSearchOptions& options) {
    const std::uint64_t run = ++textSearchRun_;
    if (query.empty()) return TextSearchSummary{};
    auto compiled = TextQuery::Compile(query, options);
    if (!compiled.Ok()) return Result<TextSearchSummary>::Failure(compiled.error);
    std::string root = GetWorkspace();
    if (root.empty()) return Result<TextSearchSummary>::Failure("no workspace folder is open");

    HitBatches batches(ctx_, options.searchId);
    TextSearchRun how;
    how.limit = std::clamp<std::int64_t>(options.limit, 1, kMaxHitLimit);
    how.cancelled = [&] { return textSearchRun_.load() != run; };
    how.takeFileHits = [&](FileHits&& file) { batches.Add(std::move(file)); };
    TextSearchSummary summary = SearchMarkdownFiles(root, compiled.value, how);
    if (!summary.cancelled) batches.Flush();
    return summary;
}

}  // namespace penvara

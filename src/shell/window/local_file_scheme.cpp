/*
 * Answers local-file requests that WebKit passes on from the custom scheme. The query is cut out
 * of the address, the image is opened, and Finish wraps its stream, status and headers in one
 * response; a path that may not be served gets a 404 with a short text.
 */
#include "shell/window/local_file_scheme.hpp"

#include <gio/gunixinputstream.h>
#include <libsoup/soup.h>

#include <string>

#include "shell/local_file.hpp"

namespace penvara::shell {
namespace {

std::string QueryOf(const char* uri) {
    std::string text = uri ? uri : "";
    const auto start = text.find('?');
    if (start == std::string::npos) return {};
    // Drops a fragment: "x?path=a#b" has its marks at 1 and 8, so 6 characters remain, "path=a".
    // Without a fragment the count is huge and substr stops at the end of the text.
    return text.substr(start + 1, text.find('#', start) - start - 1);
}

void Finish(WebKitURISchemeRequest* request, GInputStream* stream, gint64 length, int status, const char* contentType,
            SoupMessageHeaders* headers) {
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
    webkit_uri_scheme_response_set_status(response, status, nullptr);
    webkit_uri_scheme_response_set_content_type(response, contentType);
    if (headers) webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    // The request keeps its own references, so the caller's stream is released here too; the
    // headers were handed over to the response.
    g_object_unref(response);
    g_object_unref(stream);
}

}  // namespace

bool ServeLocalFileRequest(WebKitURISchemeRequest* request) {
    if (kLocalFileRoute != webkit_uri_scheme_request_get_path(request)) return false;
    auto file = OpenLocalImage(LocalFileRequestPath(QueryOf(webkit_uri_scheme_request_get_uri(request))));
    if (!file) {
        static constexpr char kNotFound[] = "not found\n";
        // The stream does not copy these bytes, so the array is static; the length leaves out the
        // closing NUL.
        Finish(request, g_memory_input_stream_new_from_data(kNotFound, sizeof kNotFound - 1, nullptr),
               sizeof kNotFound - 1, 404, "text/plain; charset=utf-8", nullptr);
        return true;
    }
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const HeaderField& field : kLocalFileHeaders) soup_message_headers_append(headers, field.name, field.value);
    const std::string type(file->ContentType());
    const auto size = static_cast<gint64>(file->Size());
    // Release keeps the holder from closing the descriptor on return, while WebKit may still be
    // reading; TRUE makes the stream close it.
    Finish(request, g_unix_input_stream_new(file->Release(), TRUE), size, 200, type.c_str(), headers);
    return true;
}

}  // namespace penvara::shell

#include "ResourceRequests.h"

#include <string>

ResourceRequests::ResourceRequests() = default;

ResourceRequests::~ResourceRequests()
{
    if (sweepSource != 0)
        g_source_remove (sweepSource);
    for (auto& [id, entry] : pending)
        g_object_unref (entry.request);
}

std::uint32_t ResourceRequests::add (WebKitURISchemeRequest* request)
{
    if (++lastId == 0)
        ++lastId; // 0 is never an id
    // The deadline is monotonic time plus 5 seconds: a request added at 10 s gets its 404 at the
    // first sweep at or after 15 s, up to 250 ms later.
    pending[lastId] = { WEBKIT_URI_SCHEME_REQUEST (g_object_ref (request)), g_get_monotonic_time() + timeoutMicroseconds };

    // The sweep runs only while something waits.
    if (sweepSource == 0)
        sweepSource = g_timeout_add (250, onSweep, this);
    return lastId;
}

void ResourceRequests::answer (std::uint32_t id, bool found, std::string_view mimeType, std::string_view data, std::string_view allowedOrigin)
{
    const auto it = pending.find (id);
    if (it == pending.end())
        return; // already answered with a 404, or never asked

    auto* request = it->second.request;
    // Erased before finishing, so a repeated answer or a later sweep for this id finds nothing and
    // cannot finish the request twice.
    pending.erase (it);

    if (! found)
    {
        finishNotFound (request);
        g_object_unref (request);
        return;
    }

    // g_bytes_new copies the data, so the caller's buffer behind the view need not outlive this
    // call.
    auto* bytes = g_bytes_new (data.data(), data.size());
    auto* stream = g_memory_input_stream_new_from_bytes (bytes);
    auto* response = webkit_uri_scheme_response_new (stream, static_cast<gint64> (data.size()));
    webkit_uri_scheme_response_set_status (response, 200, nullptr);

    // The type goes into the headers too, where the page's fetch() reads it.
    auto* headers = soup_message_headers_new (SOUP_MESSAGE_HEADERS_RESPONSE);
    if (! mimeType.empty())
    {
        const std::string type (mimeType);
        webkit_uri_scheme_response_set_content_type (response, type.c_str());
        soup_message_headers_append (headers, "Content-Type", type.c_str());
    }
    if (! allowedOrigin.empty())
        soup_message_headers_append (headers, "Access-Control-Allow-Origin", std::string (allowedOrigin).c_str());
    webkit_uri_scheme_response_set_http_headers (response, headers); // takes the headers

    webkit_uri_scheme_request_finish_with_response (request, response);
    g_object_unref (response);
    g_object_unref (stream);
    g_bytes_unref (bytes);
    g_object_unref (request);
}

void ResourceRequests::finishNotFound (WebKitURISchemeRequest* request)
{
    // Static storage, because a memory stream given a null destroy function reads these bytes in
    // place.
    static constexpr char body[] = "Not found";
    auto* stream = g_memory_input_stream_new_from_data (body, sizeof (body) - 1, nullptr);
    auto* response = webkit_uri_scheme_response_new (stream, sizeof (body) - 1);
    webkit_uri_scheme_response_set_status (response, 404, "Not Found");
    webkit_uri_scheme_response_set_content_type (response, "text/plain");
    webkit_uri_scheme_request_finish_with_response (request, response);
    g_object_unref (response);
    g_object_unref (stream);
}

gboolean ResourceRequests::onSweep (gpointer self)
{
    auto& requests = *static_cast<ResourceRequests*> (self);
    requests.sweep();
    // The timer keeps running while any request still waits.
    if (! requests.pending.empty())
        return G_SOURCE_CONTINUE;
    requests.sweepSource = 0;
    return G_SOURCE_REMOVE;
}

void ResourceRequests::sweep()
{
    const auto now = g_get_monotonic_time();
    for (auto it = pending.begin(); it != pending.end();)
    {
        if (it->second.deadline > now)
        {
            ++it;
            continue;
        }
        finishNotFound (it->second.request);
        g_object_unref (it->second.request);
        // erase returns the next entry, so the loop goes on from there.
        it = pending.erase (it);
    }
}

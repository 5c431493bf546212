#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <string_view>

// The page's requests for juce:// resources that wait for the component's
// answer. A request the component leaves unanswered for too long gets a 404,
// so a busy or hung host never leaves the page loading forever.
// Main-loop thread only.
class ResourceRequests
{
public:
    ResourceRequests();
    ~ResourceRequests();

    ResourceRequests (const ResourceRequests&) = delete;
    ResourceRequests& operator= (const ResourceRequests&) = delete;

    // Keeps the request and returns the id to ask the component with.
    std::uint32_t add (WebKitURISchemeRequest* request);

    // Finishes the request with this id, if it still waits; the origin, when
    // not empty, may read the answer from another origin.
    void answer (std::uint32_t id, bool found, std::string_view mimeType, std::string_view data, std::string_view allowedOrigin);

    static void finishNotFound (WebKitURISchemeRequest* request);

private:
    static gboolean onSweep (gpointer self);
    void sweep();

    static constexpr gint64 timeoutMicroseconds = 5 * G_USEC_PER_SEC;

    struct Pending
    {
        WebKitURISchemeRequest* request;
        gint64 deadline;
    };

    std::map<std::uint32_t, Pending> pending;
    std::uint32_t lastId = 0;
    guint sweepSource = 0;
};
